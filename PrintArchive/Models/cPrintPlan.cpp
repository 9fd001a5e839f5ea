/*
 * Turns the printout settings into numbers, page lists and verdicts without keeping any state:
 * each result depends on the arguments, except that the folder checks also look at the disk.
 * validate measures the page with the same pageSpan that gives the span in seconds, and message
 * turns its code into the user's text. pages cuts the period by such a span but stops silently at
 * maxPages, so a period that validate has not passed can come back cut short.
 */
#include "PrintArchive/Models/cPrintPlan.h"

#include <QFileInfo>

#include <cmath>

int cPrintPlan::unitSeconds(int unit)
{
    switch (unit) {
    case 0:
        return 1;
    case 1:
        return 60;
    case 2:
        return 3600;
    case 3:
        return 86400;
    default:
        return 0;
    }
}

// The fraction is dropped before scaling, so 1.9 hours gives 3600 seconds, not 6840, and half of
// any valid unit gives 0.
int cPrintPlan::pageSpan(double value, int unit)
{
    const int whole = int(std::trunc(value));
    const int scale = unitSeconds(unit);
    return scale ? whole * scale : whole;
}

// A file at the path counts as missing too, and a relative path is looked up from the working
// directory.
bool cPrintPlan::folderMissing(const QString& path)
{
    return !QFileInfo(path).isDir();
}

// Later groups outrank earlier ones: a folder code overwrites a period code, and a page span above
// one day replaces both. A form with the finish before the start and an empty archive path
// therefore returns NoArchivePath.
int cPrintPlan::validate(const Form& form)
{
    int code = Ok;
    const qint64 period = form.start.secsTo(form.finish);
    if (form.finish < form.start)
        code = FinishBeforeStart;
    else if (period < 60)
        code = PeriodBelowMinute;
    else if (period > maxPeriod)
        code = PeriodAboveYear;
    else if (form.stepGridX > form.rangePageX)
        code = GridAboveRange;

    if (form.pathViewPrint.isEmpty())
        code = NoArchivePath;
    else if (folderMissing(form.pathViewPrint))
        code = NoArchiveFolder;
    else if (form.decodeExcel && form.pathDecodeExcel.isEmpty())
        code = NoDecodePath;
    else if (form.decodeExcel && folderMissing(form.pathDecodeExcel))
        code = NoDecodeFolder;

    const int span = pageSpan(form.rangePageX, form.unit);
    if (span > maxPageSpan)
        return PageAboveDay;
    // With auto scale the whole period is one page, so its span does not matter. The test for Ok
    // keeps an earlier code from being replaced.
    if (code == Ok && !form.autoScale) {
        if (span < 1)
            return PageSpanZero;
        // Rounds the page count up: 7201 seconds at 3600 a page is 10800 / 3600 = 3 pages.
        if ((period + span - 1) / span > maxPages)
            return TooManyPages;
    }
    return code;
}

QString cPrintPlan::message(int code)
{
    switch (code) {
    case FinishBeforeStart:
        return QStringLiteral(
            "Время отсчета больше конечного времени. Архив не может быть выведен.");
    case PeriodBelowMinute:
        return QStringLiteral("Выбран период меньше минуты. Архив не может быть выведен.");
    case PeriodAboveYear:
        return QStringLiteral("Выбран период больше года. Архив не может быть выведен.");
    case GridAboveRange:
        return QStringLiteral(
            "Шаг сетки больше диапазона на странице. Архив не может быть выведен.");
    case NoArchivePath:
        return QStringLiteral("Путь к архиву не указан. Операция с архивом не возможна.");
    case NoArchiveFolder:
        return QStringLiteral(
            "Отсутствует выбранная папка с архивом. Операция с архивом не возможна.");
    case NoDecodePath:
        return QStringLiteral(
            "Путь к преобразованным данным не указан. Операция с архивом не возможна.");
    case NoDecodeFolder:
        return QStringLiteral("Отсутствует выбранная папка для преобразованных данных. Операция с "
                              "архивом не возможна.");
    case PageAboveDay:
        return QStringLiteral("Выбран диапазон на странице больше 24 часов (1-го дня).");
    case PageSpanZero:
        return QStringLiteral("Диапазон на странице равен нулю. Архив не может быть выведен.");
    case TooManyPages:
        return QStringLiteral(
            "Период займёт больше %1 страниц. Увеличьте диапазон на странице или уменьшите период.")
            .arg(maxPages);
    default:
        return QString();
    }
}

QList<QPair<qint32, qint32>> cPrintPlan::pages(
    const QDateTime& start, const QDateTime& finish, bool autoScale, int span)
{
    QList<QPair<qint32, qint32>> result;
    qint64 period = start.secsTo(finish);
    qint32 pageStart = qint32(start.toSecsSinceEpoch());
    if (autoScale) {
        result.append(qMakePair(pageStart, qint32(pageStart + period)));
        return result;
    }
    if (span < 1)
        return result;
    // Each page keeps the full span, so the last may end after the finish: 5400 seconds at 3600
    // give two pages, the second running 1800 seconds over. A period of zero or less gives none.
    while (period > 0 && result.size() < maxPages) {
        result.append(qMakePair(pageStart, pageStart + span));
        period -= span;
        pageStart += span;
    }
    return result;
}

int cPrintPlan::tickCount(int rangePageX, int stepGridX)
{
    return stepGridX == 0 ? 0 : rangePageX / stepGridX;
}

QPair<int, int> cPrintPlan::printRange(bool allPages, int fromPage, int toPage, int count)
{
    int first = 0;
    int last = count;
    // The input counts from 1 with both ends included, the result from 0 with the end left out:
    // pages 2 to 4 of 10 become [1, 4). A reversed range, or an end of 0 or past the count, falls
    // back to all pages.
    if (!allPages && toPage <= count && toPage != 0 && toPage >= fromPage) {
        first = fromPage > 0 ? fromPage - 1 : 0;
        last = toPage;
    }
    return qMakePair(first, last);
}

QString cPrintPlan::numberDevice(int serial)
{
    return QStringLiteral("%1").arg(serial, 6, 10, QLatin1Char('0'));
}

int cPrintPlan::offsetTime(double span, bool arrowLegend)
{
    return arrowLegend ? int(span / 9) : 0;
}

double cPrintPlan::arrowY(double value, bool relayCurve, double lowerY, double upperY)
{
    constexpr double minRelay = -0.5, maxRelay = 1.5;
    if (!relayCurve)
        return value;
    // Maps -0.5..1.5 onto the whole axis, so on an axis of 0 to 1100 a relay's 0 sits at 275 and
    // its 1 at 825.
    return lowerY + (upperY - lowerY) * (value - minRelay) / (maxRelay - minRelay);
}

QList<int> cPrintPlan::labelTops(
    const QList<int>& numbers, int plotHeight, int labelHeight, int top, int bottom)
{
    const int step = labelHeight + labelGap;
    QList<int> tops;
    for (int number : numbers) {
        const int slot = number * plotHeight / 13 + plotHeight / 13 - 70;
        int y = qMax(top, qMin(slot, bottom - labelHeight));
        if (!tops.isEmpty())
            y = qMax(y, tops.last() + step);
        tops.append(y);
    }
    // A stack pushed past the bottom goes up as far as it must; where even
    // then it does not fit, the first labels keep the top.
    for (int i = tops.size() - 1; i >= 0; --i) {
        // Works upwards from the last label, each limit using the already settled one below. With
        // height 20, top 0 and bottom 100, tops 80 and 102 become 58 and 80.
        const int limit = i == tops.size() - 1 ? bottom - labelHeight : tops.at(i + 1) - step;
        tops[i] = qMax(top, qMin(tops.at(i), limit));
    }
    return tops;
}
