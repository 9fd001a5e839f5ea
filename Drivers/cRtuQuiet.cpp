/*
 * Spaces requests on the line by one shared time, m_quietSinceUs. beforeRequest sleeps until a
 * frame gap after it and drains input that is already there; afterFailure chooses a long or short
 * drain. Both use drain, which sets that time anew when it ends.
 */
#include "Drivers/cRtuQuiet.h"

#include "Drivers/cRtuLine.h"

cRtuQuiet::cRtuQuiet(int frameGapUs, int responseTimeoutUs, int drainLimitUs)
    : m_frameGapUs(frameGapUs)
    , m_responseTimeoutUs(responseTimeoutUs)
    , m_drainLimitUs(drainLimitUs)
{
    quietFromNow();
}

void cRtuQuiet::quietFromNow()
{
    m_quietSinceUs = cRtuLine::monotonicUs();
}

qint64 cRtuQuiet::beforeRequest(_modbus* ctx)
{
    for (int drains = 0;; ++drains) {
        cRtuLine::sleepUntilUs(m_quietSinceUs + m_frameGapUs);
        // Tested after the sleep, so the gap is kept after the second drain as well.
        if (drains == 2 || !cRtuLine::hasInput(ctx))
            break;
        drain(ctx, longQuietUs());
        if (m_stop && m_stop())
            break;
    }
    // Whatever is left (a line that keeps sending) is no answer to this
    // request: heard if there is a hearer, dropped.
    if (m_sink)
        cRtuLine::readWaiting(ctx, m_sink);
    cRtuLine::dropPending(ctx);
    return cRtuLine::monotonicUs() - m_quietSinceUs;
}

int cRtuQuiet::afterFailure(_modbus* ctx, bool outOfStep)
{
    return drain(ctx, outOfStep ? longQuietUs() : m_frameGapUs);
}

int cRtuQuiet::drain(_modbus* ctx, int quietUs)
{
    // With quietUs 1750 and a limit of 60000, the deadline lies 61750 us ahead.
    const int dropped = cRtuLine::readUntilQuiet(
        ctx, quietUs, -1, cRtuLine::monotonicUs() + quietUs + m_drainLimitUs, m_sink, m_stop);
    quietFromNow();
    return dropped;
}
