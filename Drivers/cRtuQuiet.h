#pragma once

#include "Drivers/cRtuLine.h"

#include <QtGlobal>

#include <functional>

struct _modbus;

// The quiet the bus worker keeps on its line between exchanges (under its
// line lock); what its waits read it hears (setSink) for the modules that may
// still answer (cRtuPending). The RS-485 master, whose devices may answer
// seconds late, reads its line itself.
//
// A reply names neither the register nor the request it answers: one that
// comes after its time-out would be taken for the answer to the next request
// of the same slave, function and size. So a request goes out only a frame gap
// after the line went quiet; input found waiting then is a reply later than
// its time-out and the wait after it, and is drained as after a time-out
// (twice at most: a line that keeps sending must not hold the master), what
// is left dropped. After a failed exchange the master drains either until the
// line has been quiet for its response time-out (out of step: no answer in
// time, or the answer to something else; which failures count so is the
// master's rule) or for the frame gap (only the rest of a refused reply can
// follow). Every drain is bounded by its quiet time plus the drain limit, and
// ends early when the stop given says so (shutdown).
class cRtuQuiet
{
public:
    cRtuQuiet(int frameGapUs, int responseTimeoutUs, int drainLimitUs);

    void setFrameGapUs(int us) { m_frameGapUs = us; }
    void setResponseTimeoutUs(int us) { m_responseTimeoutUs = us; }
    int frameGapUs() const { return m_frameGapUs; }
    int responseTimeoutUs() const { return m_responseTimeoutUs; }
    // The quiet a line out of step needs: the response time-out, at least the gap.
    int longQuietUs() const { return qMax(m_frameGapUs, m_responseTimeoutUs); }
    void setStop(std::function<bool()> stop) { m_stop = std::move(stop); }
    // The bytes the waits read go to sink instead of being thrown away (the
    // worker hears late answers in them); what is waiting right before a
    // request is read into it too, and only the rest is dropped.
    void setSink(cRtuLine::Sink sink) { m_sink = std::move(sink); }

    // The line is quiet from now (just opened) or since t (the last byte of
    // an answer, cRtuLine::monotonicUs).
    void quietFromNow();
    void quietSince(qint64 t) { m_quietSinceUs = t; }

    // Right before a request (the slave already set): the frame gap, the
    // drain of a late reply, the drop. Returns the quiet time the line had
    // before the request, in microseconds.
    qint64 beforeRequest(_modbus* ctx);
    // After a failed exchange: the drain, long or short; the line is quiet
    // from its end. Returns the bytes thrown away.
    int afterFailure(_modbus* ctx, bool outOfStep);
    // Drains until the line has been quiet for quietUs; quiet from its end.
    int drain(_modbus* ctx, int quietUs);

private:
    int m_frameGapUs;
    int m_responseTimeoutUs;
    int m_drainLimitUs;
    std::function<bool()> m_stop;
    cRtuLine::Sink m_sink;
    // Monotonic time since which the line is known to be quiet: the last byte
    // of the previous exchange, or the end of a drain. The next request goes
    // out a frame gap after it, on an absolute deadline.
    qint64 m_quietSinceUs = 0;
};
