#pragma once

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

// The arithmetic of the archive printout, apart from the dialogs and pages:
// the page span, the validation of the settings form with its codes and
// messages, the cutting of a period into pages, the tick count, the printer's
// page range and where a page's arrow labels go. What a page draws of an
// archive record is the viewer's rule (cArchiveGraphRules).
class cPrintPlan
{
public:
    cPrintPlan() = delete;

    // Codes 1 to 9 of the settings form; 10 and 11 guard what no page list
    // can hold (a zero page span, more pages than a printout can carry).
    enum Code {
        Ok = 0,
        FinishBeforeStart = 1,
        PeriodBelowMinute = 2,
        PeriodAboveYear = 3,
        GridAboveRange = 4,
        NoArchivePath = 5,
        NoArchiveFolder = 6,
        NoDecodePath = 7,
        NoDecodeFolder = 8,
        PageAboveDay = 9,
        PageSpanZero = 10,
        TooManyPages = 11,
    };
    static constexpr qint64 maxPeriod = 31104000; // 360 days
    static constexpr int maxPageSpan = 86400;
    static constexpr int maxPages = 400;

    struct Form
    {
        QDateTime start;
        QDateTime finish;
        double stepGridX = 1;
        double rangePageX = 24;
        int unit = 2;
        QString pathViewPrint;
        bool decodeExcel = false;
        QString pathDecodeExcel;
        bool autoScale = true;
    };

    // Seconds in one unit of the selector's item, 0 for no valid item.
    static int unitSeconds(int unit);
    // The whole page value times its unit; the value unscaled for a bad unit.
    static int pageSpan(double value, int unit);
    // The first failed check in the order the form reports them.
    static int validate(const Form& form);
    static QString message(int code);
    // True when no folder exists at the path.
    static bool folderMissing(const QString& path);

    // One pair (start, finish) with auto scale, else pages of span seconds
    // from the start until the finish is covered; empty for a span below 1.
    static QList<QPair<qint32, qint32>> pages(
        const QDateTime& start, const QDateTime& finish, bool autoScale, int span);
    static int tickCount(int rangePageX, int stepGridX);
    // The printer's range [first, last) over count pages.
    static QPair<int, int> printRange(bool allPages, int fromPage, int toPage, int count);
    // The serial number right-aligned in six characters, padded with "0".
    static QString numberDevice(int serial);

    // Room on the right of the time axis for the arrow labels.
    static int offsetTime(double span, bool arrowLegend);
    // Where a curve's last value sits on the value axis.
    static double arrowY(double value, bool relayCurve, double lowerY, double upperY);
    // The tops of the arrow labels of these curve numbers, in their order,
    // down a plot of plotHeight px: each in its slot (number x H / 13 +
    // H / 13 - 70), whole between top and bottom (the plot area, whose
    // edge clips them) and at least labelGap below the label before it,
    // moved no further than that takes.
    static QList<int> labelTops(
        const QList<int>& numbers, int plotHeight, int labelHeight, int top, int bottom);
    static constexpr int labelGap = 2;
};
