/*
 * Turns display settings into the periods, tile layout, indexes and axis ranges of the live views.
 * Each result depends on the arguments alone. refreshIntervalMs goes through trendSpan, so the
 * timer and the axis can work from the same accepted span.
 */
#include "Grafika/Models/cDisplayRules.h"

#include <algorithm>

int cDisplayRules::trendSpan(int xrange)
{
    return cSpanFit::trendSpan(xrange);
}

int cDisplayRules::refreshIntervalMs(int xrange)
{
    // A span of 300 s gives 500 ms. The longest, 86400 s, makes 86400000 before the division,
    // which still fits an int.
    return trendSpan(xrange) * 1000 / trendColumns;
}

int cDisplayRules::groupCycleMs(int cycleSeconds)
{
    if (cycleSeconds <= 0 || cycleSeconds > maxGroupCycle)
        return 0;
    return cycleSeconds * 1000;
}

cDisplayRules::TileMode cDisplayRules::tileMode(int display)
{
    TileMode m;
    switch (display) {
    case 0:
    case 1:
    case 2:
    case 4:
    case 5:
    case 6:
        m.tiles = true;
        m.bars = display < 4;
        m.groupsShown = (display & 3) == 0 ? 3 : 1;
        break;
    default:
        break;
    }
    return m;
}

QPoint cDisplayRules::tileCell(bool bars, int groupSlot, int place)
{
    // Bars use four columns per group and leave the fifth free: slot 1, place 6 lands at column 7,
    // row 1.
    if (bars)
        return QPoint(5 * groupSlot + place % 4, place / 4);
    return QPoint(2 * groupSlot, 1 + place);
}

int cDisplayRules::findEnabled(const QList<bool>& enabled, int from, int step)
{
    const int n = enabled.size();
    if (n == 0)
        return -1;
    // The second modulo handles negatives: with 4 groups, from = -1 starts at 3.
    int i = ((from % n) + n) % n;
    for (int k = 0; k < n; ++k) {
        if (enabled.at(i))
            return i;
        i = ((i + step) % n + n) % n;
    }
    return -1;
}

int cDisplayRules::enabledCount(const QList<bool>& enabled)
{
    return int(std::count(enabled.begin(), enabled.end(), true));
}

cDisplayRules::Range cDisplayRules::autoscale(bool anyGraph, Range rescaled, bool spanSeen)
{
    const auto centred = [](double centre, double size) {
        return Range { centre - size / 2, centre + size / 2 };
    };
    if (!anyGraph)
        return centred(0, 10);
    const double c = (rescaled.lower + rescaled.upper) / 2;
    if (spanSeen) {
        // Data from 0 to 100 becomes -5..105, while 0 to 4 would span 4.4 and is raised to 10,
        // giving -3..7.
        const float s = float(rescaled.upper - rescaled.lower);
        if (1.1 * s > 200002)
            return centred(c, 200002);
        if (1.1 * s < 10)
            return centred(c, 10);
        return centred(c, 1.1 * double(s));
    }
    if (rescaled.upper - rescaled.lower == 1.0)
        return rescaled;
    return centred(c, 10);
}

int cDisplayRules::mnemoIndex(int d, int current, int count)
{
    if (d >= count)
        return 0;
    // Tested before the general negative case, which would send -2 to the last diagram.
    if (d == -2)
        return current >= 0 && current < count ? current : 0;
    if (d < 0)
        return count - 1;
    return d;
}
