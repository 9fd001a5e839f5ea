#pragma once

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

struct sTickCh;

// The arithmetic of the archive printout, apart from the dialogs and pages:
// the page span, the validation of the settings form with its codes and
// messages, the cutting of a period into pages, the tick count, the printer's
// page range and what a page draws of one archive record.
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

    struct Form {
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
    static QList<QPair<qint32, qint32>> pages(const QDateTime& start, const QDateTime& finish,
        bool autoScale, int span);
    static int tickCount(int rangePageX, int stepGridX);
    // The printer's range [first, last) over count pages.
    static QPair<int, int> printRange(bool allPages, int fromPage, int toPage, int count);
    // The serial number right-aligned in six characters, padded with "0".
    static QString numberDevice(int serial);

    // Seconds since the epoch of a record time (seconds since 2000-01-01
    // 00:00:00 local time).
    static double recordKey(quint32 time);
    // The record's value of (kind, index); false when the record has none.
    static bool value(const sTickCh& tick, int kind, int index, double* out);
    static double relayLevel(const sTickCh& tick, int relay);
    // Room on the right of the time axis for the arrow labels.
    static int offsetTime(double span, bool arrowLegend);
    // Where a curve's last value sits on the value axis.
    static double arrowY(double value, bool relayCurve, double lowerY, double upperY);
    // The auto-scaled value range: widened 1.1 times about its centre, then
    // held between 2 and 199999 in size.
    static QPair<double, double> autoValueRange(double lower, double upper);
};
