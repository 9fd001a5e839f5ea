/*
 * Matches channel histories to the trend span. fit first looks for channels with too many points
 * in the span, then apply either lengthens their periods or only sets new capacities; both passes
 * reach the channels through cChannelLists::forEachChannel.
 */
#include "Channels/cSpanFit.h"

#include "Channels/cChannelLists.h"
#include "Channels/cParrentChannel.h"

namespace {

constexpr int pointsPerSpan = 600;

QList<InputTypes> walked(bool withModbus)
{
    QList<InputTypes> kinds { TypeAnalog, TypeFreq, TypeAnalogOut, TypeMath };
    if (withModbus)
        kinds << TypeModbus;
    return kinds;
}

} // namespace

int cSpanFit::trendSpan(int xrange)
{
    return xrange >= minSpan && xrange <= maxSpan ? xrange : defaultSpan;
}

bool cSpanFit::tooFast(unsigned periodMs, int spanSeconds)
{
    const double p = periodMs / 1000.0;
    // For a 300 s span, 500 ms gives d = 0 and passes, while 400 ms gives 300 - 240 = 60, which is
    // at least 0.4, and is too fast.
    const float d = float(spanSeconds - pointsPerSpan * p);
    return double(d) >= p;
}

cSpanFit::Check cSpanFit::check(int spanSeconds, bool withModbus)
{
    Check result;
    for (InputTypes kind : walked(withModbus)) {
        KindNumbers k;
        k.kind = kind;
        cChannelLists::forEachChannel(kind, [&](int, cParrentChannel& c) {
            if (c.enabled && tooFast(c.updatePeriod, spanSeconds))
                k.numbers << c.number;
        });
        if (!k.numbers.isEmpty())
            result << k;
    }
    return result;
}

void cSpanFit::apply(int spanSeconds, bool refit, bool withModbus)
{
    const QList<InputTypes> kinds = refit ? walked(withModbus) : walked(true);
    for (InputTypes kind : kinds)
        cChannelLists::forEachChannel(kind, [&](int, cParrentChannel& c) {
            if (!c.enabled)
                return;
            // setUpdatePeriod sets the capacity too, but from systemOptions.XRange and not from
            // spanSeconds, so the two have to agree.
            if (refit && tooFast(c.updatePeriod, spanSeconds))
                c.setUpdatePeriod(spanSeconds / double(pointsPerSpan));
            else
                c.setBufferSize(cParrentChannel::capacityFor(c.updatePeriod, spanSeconds));
        });
}

bool cSpanFit::fit(int spanSeconds, bool withModbus)
{
    const bool refit = !check(spanSeconds, withModbus).isEmpty();
    apply(spanSeconds, refit, withModbus);
    return refit;
}
