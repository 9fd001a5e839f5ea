#pragma once

#include "Core/InputTypes.h"

#include <QList>

// The rule that fits the channels' update periods to the trend span. Every
// channel keeps span / period points of history; one span shows 600 of them,
// so a channel whose period would put 601 or more points into the span is
// too fast for it. Used wherever a new span is applied (the display page, the
// PC link).
//
// The channel lists are walked in the order analog inputs, frequency inputs,
// analog outputs, computed channels and, only while the RS-485 role is master,
// Modbus channels; each list under its own mutex (cChannelLists).
class cSpanFit
{
public:
    cSpanFit() = delete;

    static constexpr int defaultSpan = 300;
    static constexpr int minSpan = 60;
    static constexpr int maxSpan = 86400;

    // The trend span to use for an "XRange" value: the value itself within
    // minSpan..maxSpan, defaultSpan otherwise (a value from a file, the PC or
    // a Modbus master never gives a zero span).
    static int trendSpan(int xrange);

    // d = span - 600 p (p the period in seconds) in double, rounded to float;
    // too fast when d >= p.
    static bool tooFast(unsigned periodMs, int spanSeconds);

    // The numbers (channel's own 1-based number) of the enabled too-fast
    // channels of one kind, in list order.
    struct KindNumbers
    {
        InputTypes kind = TypeNone;
        QList<int> numbers;
    };
    // Kinds with at least one too-fast channel, in walking order.
    using Check = QList<KindNumbers>;
    static Check check(int spanSeconds, bool withModbus);

    // The span is applied (systemOptions.XRange must already hold it).
    // refit: every too-fast enabled channel of the walked lists gets the
    // period span / 600 (setUpdatePeriod), every other enabled one of them the
    // capacity for its period. Without refit every enabled channel of all
    // five lists, Modbus whatever the role, gets the capacity for its period.
    static void apply(int spanSeconds, bool refit, bool withModbus);
    // check then apply, refitting when a channel is too fast; true when a
    // period changed (the settings files are then stale).
    static bool fit(int spanSeconds, bool withModbus);
};
