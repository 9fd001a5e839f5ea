/*
 * Decides from plain values what the marker list lets the user do, and converts its cells to
 * numbers, times and text, with no state kept between calls. planAdd reads the last row's cell
 * through idOf to number the next marker. Moments as stampOf builds them are what shownInPeriod
 * filters, and its result, one flag per row, has the form step walks over.
 */
#include "Grafika/Models/cMarkerRules.h"

#include <QJsonDocument>
#include <QJsonObject>

cMarkerRules::Enabling cMarkerRules::enabling(int rows, bool expertMode, bool wholeListMode)
{
    Enabling e;
    // An empty list has nothing to change, remove or step through, so adding is the one thing that
    // can be on.
    if (rows <= 0) {
        e.add = expertMode && !wholeListMode;
        return e;
    }
    if (!expertMode) {
        e.navigate = true;
        return e;
    }
    e.remove = true;
    e.wholeList = true;
    if (!wholeListMode) {
        e.add = true;
        e.change = true;
        e.navigate = true;
    }
    return e;
}

int cMarkerRules::idOf(const QString& cell)
{
    bool ok = false;
    const int id = cell.toInt(&ok, 10);
    return ok ? id : 0;
}

QDateTime cMarkerRules::stampOf(const QString& time, const QString& date)
{
    return QDateTime::fromString(
        time + QLatin1Char(' ') + date, QStringLiteral("hh:mm:ss dd.MM.yyyy"));
}

cMarkerRules::AddPlan cMarkerRules::planAdd(int rows, const QString& lastIdCell)
{
    AddPlan plan;
    if (rows <= 0)
        return plan;
    const int last = idOf(lastIdCell);
    // A last id of 998 still gives 999. A cell that is no number reads as 0, so the new marker
    // gets id 1.
    if (last == maxId) {
        plan.idsExhausted = true;
        return plan;
    }
    plan.id = last + 1;
    plan.index = rows;
    // With 299 rows the new marker lands on row 299; with 300 it is row 299 again, the last row of
    // a full list.
    plan.lineAfterReload = rows >= maxMarkers ? maxMarkers - 1 : rows;
    return plan;
}

int cMarkerRules::step(int current, const QVector<bool>& shown, bool up)
{
    const int n = shown.size();
    if (current < 0 || current >= n)
        return current;
    for (int k = 1; k < n; ++k) {
        // Adding n before the remainder keeps it from going negative: going up from row 0 of 5, k
        // = 1 gives row 4.
        const int row = up ? (current - k + n) % n : (current + k) % n;
        if (shown.at(row))
            return row;
    }
    return current;
}

QVector<bool> cMarkerRules::shownInPeriod(
    const QVector<QDateTime>& stamps, const QDateTime& start, const QDateTime& finish)
{
    QVector<bool> shown(stamps.size(), false);
    for (int i = 0; i < stamps.size(); ++i) {
        const QDateTime& t = stamps.at(i);
        shown[i] = t.isValid() && !(t < start) && !(t > finish);
    }
    return shown;
}

QString cMarkerRules::numberText(double value)
{
    // Six significant digits would round a seven-digit count away.
    return QString::number(value, 'g', 15);
}

QString cMarkerRules::markerLine(
    int id, const QString& time, const QString& date, const QMap<int, QString>& fields)
{
    QJsonObject o { { QStringLiteral("ID"), QString::number(id) }, { QStringLiteral("T"), time },
        { QStringLiteral("D"), date } };
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        o.insert(QStringLiteral("F") + QString::number(it.key()), it.value());
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}
