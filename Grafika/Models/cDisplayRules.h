#pragma once

#include "Channels/cSpanFit.h"

#include <QList>
#include <QPoint>

// The arithmetic of the live views, apart from the widgets: the trend span and
// the refresh period it gives, the group rotation period, the tile kind and
// cells of the group panel, walking the enabled groups, the value axis of the
// autoscale and the diagram index of the mnemonic view.
//
// The display settings come from the settings file, the PC link and the Modbus
// slave; a span or cycle outside what the panel can show is refused here, so
// no view ever starts a 0 ms timer or divides by a zero span.
//
// cDisplayRules (logic, class functions): the trend span to use for "XRange"
// (60..86400 s, else 300: a value from a file, the PC or a Modbus master can
// never give a 0 ms timer or a zero division), the refresh period (span / 600
// columns), the group rotation period (0 for a cycle <= 0 or above 86400 s),
// the tile kind and group count per "Display", the tile cells, walking the
// enabled groups, the autoscale range and the mnemonic index rule. The span
// rule itself is cSpanFit's, which the channels' history capacity reads too.
class cDisplayRules
{
public:
    static constexpr int defaultSpan = cSpanFit::defaultSpan;
    static constexpr int minSpan = cSpanFit::minSpan;
    static constexpr int maxSpan = cSpanFit::maxSpan;
    static constexpr int maxGroupCycle = 86400;
    static constexpr int trendColumns = 600;

    // The trend span to use for an "XRange" value: the value itself within
    // minSpan..maxSpan, defaultSpan otherwise.
    static int trendSpan(int xrange);
    // One refresh per pixel column of the span, in ms (never 0).
    static int refreshIntervalMs(int xrange);
    // The rotation period of the group panel in ms; 0 (no rotation) for 0,
    // a negative value or one above maxGroupCycle seconds.
    static int groupCycleMs(int cycleSeconds);

    // What the group panel shows for a "Display" value.
    struct TileMode
    {
        bool tiles = false; // false: the panel stays empty
        bool bars = false; // bar tiles, else numeric tiles
        int groupsShown = 0; // 1 or 3
    };
    static TileMode tileMode(int display);
    // The grid cell (x column, y row) of place 0..7 of group slot 0..2.
    static QPoint tileCell(bool bars, int groupSlot, int place);

    // From index from (included), walking by step (+1 or -1) and wrapping, the
    // first index whose flag is set; -1 when none is.
    static int findEnabled(const QList<bool>& enabled, int from, int step);
    static int enabledCount(const QList<bool>& enabled);

    // The value axis after a trend refresh with autoscale on. rescaled is the
    // axis range fitted to the data (ignored without graphs); spanSeen tells
    // whether some curve is not flat. Returns (lower, upper).
    struct Range
    {
        double lower = 0;
        double upper = 0;
    };
    static Range autoscale(bool anyGraph, Range rescaled, bool spanSeen);

    // The mnemonic diagram index for reinit(d), with the current index and the
    // number of diagrams (count > 0).
    static int mnemoIndex(int d, int current, int count);
};
