/*
 * Lists steel measurement files by the parts of their names and turns the content of one into
 * curves and texts. Each choice narrows the next list, from technology through month and day to
 * time, and fileName joins the four choices into a file name again. Reading goes through
 * fromObject, which also takes an object from elsewhere. The range and gesture functions work on
 * numbers alone, and nothing is kept between calls.
 */
#include "Grafika/Models/cSteelArchiveModel.h"

#include "Archive/cSteelMeasureFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString nameFormat = QStringLiteral("yyyy_MM_dd-hh_mm_ss");
// The length of a text in nameFormat, which timeOf cuts from the right end of the base name; the
// two must change together.
constexpr int nameTimeLength = 19;
const double nan = std::numeric_limits<double>::quiet_NaN();

QString baseName(const QString& fileName)
{
    return fileName.section(QLatin1Char('.'), 0, 0);
}

// Sorting as text gives the order of time because the parts have a fixed width and the largest
// unit comes first: "2024.10" precedes "2024.09" here. The empty text of an unreadable time goes
// last.
QStringList newestFirst(QStringList texts)
{
    texts.removeDuplicates();
    std::sort(texts.begin(), texts.end());
    std::reverse(texts.begin(), texts.end());
    return texts;
}

// The stamp is the beginning of a time in nameFormat: "2024_05" takes a month, "2024_05_17" one
// day. A name without a readable time gives an empty text and so matches no such stamp. The order
// of filesOf is kept.
QStringList filesOfDay(const QString& folder, const QString& technology, const QString& stamp)
{
    QStringList out;
    for (const QString& name : cSteelMeasureFile::filesOf(folder, technology))
        if (cSteelArchiveModel::timeOf(name).toString(nameFormat).startsWith(stamp))
            out << name;
    return out;
}

QString monthStamp(const QString& month)
{
    QString m = month;
    return m.replace(QLatin1Char('.'), QLatin1Char('_'));
}

QVector<double> curve(const QJsonArray& archives, int element)
{
    // Starting with NaN makes a short or missing list end in gaps, not in zeros.
    QVector<double> points(cSteelArchiveModel::curvePoints, nan);
    const QJsonArray values
        = archives.at(element).toObject().value(QLatin1String("values")).toArray();
    // Entries past the 160th are not drawn: a curve holds 160 points.
    for (int i = 0; i < values.size() && i < points.size(); ++i) {
        const QString text = values.at(i).toString();
        if (text == QLatin1String("nan"))
            continue;
        bool ok = false;
        const double v = text.toDouble(&ok);
        // Text that is neither "nan" nor a number counts as 0. Entries have to be strings, as a
        // bare JSON number gives an empty text here and so 0 too.
        points[i] = ok ? v : 0.0;
    }
    return points;
}

} // namespace

QString cSteelArchiveModel::technologyOf(const QString& fileName)
{
    // "steel_Group 1-2024_05_17-10_20_30" has "Group 1-2024" as its second piece, which the cut at
    // "-" leaves as "Group 1". A name without "_" gives an empty text.
    return baseName(fileName).split(QLatin1Char('_')).value(1).section(QLatin1Char('-'), 0, 0);
}

QDateTime cSteelArchiveModel::timeOf(const QString& fileName)
{
    return QDateTime::fromString(baseName(fileName).right(nameTimeLength), nameFormat);
}

QStringList cSteelArchiveModel::technologies(const QString& folder)
{
    QDir dir(folder);
    dir.setNameFilters({ QStringLiteral("steel_*.json") });
    dir.setFilter(QDir::Files);
    // With the newest file first, keeping the first occurrence of each technology below is enough
    // to order the result.
    dir.setSorting(QDir::Time | QDir::IgnoreCase);
    QStringList out;
    for (const QString& name : dir.entryList()) {
        const QString t = technologyOf(name);
        if (!out.contains(t))
            out << t;
    }
    return out;
}

QStringList cSteelArchiveModel::months(const QString& folder, const QString& technology)
{
    QStringList out;
    for (const QString& name : cSteelMeasureFile::filesOf(folder, technology))
        out << timeOf(name).toString(QStringLiteral("yyyy.MM"));
    return newestFirst(out);
}

QStringList cSteelArchiveModel::days(
    const QString& folder, const QString& technology, const QString& month)
{
    QStringList out;
    for (const QString& name : filesOfDay(folder, technology, monthStamp(month)))
        out << timeOf(name).toString(QStringLiteral("dd"));
    return newestFirst(out);
}

QStringList cSteelArchiveModel::times(
    const QString& folder, const QString& technology, const QString& month, const QString& day)
{
    // Entries are not made unique here, so two files with the same time give two lines.
    QStringList out;
    const QString stamp = monthStamp(month) + QLatin1Char('_') + day;
    for (const QString& name : filesOfDay(folder, technology, stamp))
        out << timeOf(name).toString(QStringLiteral("hh:mm:ss"));
    return out;
}

QString cSteelArchiveModel::fileName(
    const QString& technology, const QString& month, const QString& day, const QString& time)
{
    // "2024.05", "17" and "10:20:30" become "2024_05_17-10_20_30", which timeOf can read back.
    const QDateTime t
        = QDateTime::fromString(month + QLatin1Char('.') + day + QLatin1Char(' ') + time,
            QStringLiteral("yyyy.MM.dd hh:mm:ss"));
    return QStringLiteral("steel_") + technology + QLatin1Char('-')
        + (t.isValid() ? t.toString(nameFormat) : QString()) + QStringLiteral(".json");
}

bool cSteelArchiveModel::read(const QString& path, Measurement* m)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Broken JSON gives an empty object, so *m is still overwritten and the result is true; only a
    // failed open leaves *m untouched.
    const QJsonDocument doc = QJsonDocument::fromJson(file.readLine());
    *m = fromObject(doc.object());
    return true;
}

cSteelArchiveModel::Measurement cSteelArchiveModel::fromObject(const QJsonObject& o)
{
    Measurement m;
    const QJsonArray archives = o.value(QLatin1String("Archives")).toArray();
    // The curves are told apart by their position in "Archives" alone: emf first, temp second.
    m.emf = curve(archives, 0);
    m.temp = curve(archives, 1);
    // Both curves hold 160 points whatever the file has, so the times run from 0 to 15.9 s.
    const int length = std::max(m.emf.size(), m.temp.size());
    for (int i = 0; i < length; ++i)
        m.time << i * pointSeconds;

    // Pairing keys with member pointers lets one loop apply the same no-data rule to all six
    // texts.
    const struct
    {
        const char* key;
        QString Measurement::*field;
    } fields[] = { { "Smelt", &Measurement::smelt }, { "Temp", &Measurement::temperature },
        { "Eds", &Measurement::emfValue }, { "OxActivity", &Measurement::ox },
        { "MassAl", &Measurement::al }, { "Carbon", &Measurement::carbon } };
    for (const auto& f : fields) {
        // A missing key or one that is no text empties its field.
        const QString text = o.value(QLatin1String(f.key)).toString();
        // An empty text stays empty and does not become the no-data text.
        m.*f.field
            = text == QLatin1String("nan") || text == QLatin1String("32767") ? noData() : text;
    }
    // A status that is not a string holding an integer turns into 0 and so shows the default text.
    if (o.contains(QLatin1String("Status")))
        m.status = statusText(o.value(QLatin1String("Status")).toString().toInt());
    return m;
}

QString cSteelArchiveModel::statusText(int status)
{
    switch (status) {
    case 3:
        return QStringLiteral("ОШИБКА ТП");
    case 4:
        return QStringLiteral("ОШИБКА ЗК");
    case 5:
        return QStringLiteral("НЕТ ПЛ.ТП.");
    case 6:
        return QStringLiteral("НЕТ ПЛ.ЗК.");
    case 7:
        return QStringLiteral("НЕТ ПЛ.");
    case 8:
        return QStringLiteral("ЕСТЬ ПЛ.");
    case 9:
        return QStringLiteral("ОБР. ТП.");
    case 11:
        return QStringLiteral("ВЫС. ЗН.");
    case 12:
        return QStringLiteral("НИЗ. ЗН.");
    // Takes 10 as well as whatever lies below 3 or above 12.
    default:
        return QStringLiteral("ОШИБКА");
    }
}

cSteelArchiveModel::Range cSteelArchiveModel::withSpan(Range r, double span)
{
    const double c = r.centre();
    return { c - span / 2, c + span / 2 };
}

cSteelArchiveModel::Range cSteelArchiveModel::boundedRange(Range fitted, double low, double high)
{
    // A fit of 1500 to 1600 becomes 1495 to 1605; with low = 200 it then grows to 1450 to 1650.
    // The lower bound also gives a flat curve, whose span is 0, a visible range.
    Range r = withSpan(fitted, fitted.span() * 1.1);
    if (r.span() > high)
        r = withSpan(r, high);
    else if (r.span() < low)
        r = withSpan(r, low);
    return r;
}

cSteelArchiveModel::Gesture cSteelArchiveModel::gestureAt(int x, int y, int width, int height)
{
    // On a graph of 800 × 400 the left strip is 80 px wide and the bottom one begins at y = 360.
    // In the lower left corner, where they meet, no gesture applies.
    const int strip = width / 10;
    const double bottom = 0.9 * height;
    if (x < strip && y < bottom)
        return Gesture::ValueZoom;
    if (x > strip && y < bottom)
        return Gesture::Pan;
    if (x > strip && y > bottom)
        return Gesture::TimeZoom;
    return Gesture::None;
}

double cSteelArchiveModel::zoomFactor(int distance)
{
    // A distance of 200 gives 1.21 and one of -200 gives 0.81, so the sign decides between growing
    // and shrinking.
    const double f = 1 + distance / 2000.0;
    return f * f;
}
