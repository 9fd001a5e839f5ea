/*
 * Takes a channel's readings into its current value and, as the update period allows, into four
 * histories. setCurrentValue reads the clock once, periodElapsed compares it with the newest
 * entry, nextEntry computes the new entry without holding the mutex, and appendEntry puts it into
 * the rings under buffersMutex. The four rings are appended together with one capacity, so an
 * index means the same sample in each. A switch-off noted by storeEnabled makes the next append
 * record a run start, which historyAfter hands on to trends.
 */
#include "Channels/cParrentChannel.h"

#include "Channels/cSpanFit.h"
#include "Channels/mathresolver.h"
#include "Core/cRankedMutex.h"
#include "Core/cSystemOptions.h"
#include "Drivers/cClock.h"

#include <cmath>
#include <limits>

namespace {
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// Longest period accepted: one day. Keeps the conversion to whole
// milliseconds defined for absurd inputs.
constexpr double maxPeriodMs = 86400000.0;
} // namespace

cParrentChannel::cParrentChannel()
    : updateTimer(std::make_unique<cClockTimer>())
{
    // Equal to the default of m_updatePeriod; setUpdatePeriod changes the period and leaves this
    // interval alone.
    updateTimer->setInterval(500);
}

cParrentChannel::~cParrentChannel()
{
    updateTimer->stop();
}

void cParrentChannel::setEnable(bool on)
{
    if (on)
        updateTimer->start();
    else
        updateTimer->stop();
    storeEnabled(on);
}

void cParrentChannel::storeEnabled(bool on)
{
    // exchange returns the former flag, so only a change from on to off ends the run; a repeated
    // off does nothing.
    if (enabled.exchange(on) && !on) {
        QMutexLocker lock(&buffersMutex);
        m_runEnded = true;
    }
}

void cParrentChannel::setCurrentValue(double v)
{
    currentValue = v;
    const qint64 now = nowMs();
    if (periodElapsed(now))
        appendHistories(now);
}

double cParrentChannel::getCurrentValue() const
{
    return enabled ? currentValue.load() : NaN;
}

double cParrentChannel::getValuePercent() const
{
    if (valueType == 1)
        return getCurrentValue();
    // Equal limits give NaN instead of a division by zero. With limits 0 and 200 a value of 50
    // gives 25; a disabled channel gives NaN through getCurrentValue().
    const float span = float(higherMeasLimit - lowerMeasLimit);
    if (span == 0)
        return NaN;
    return (getCurrentValue() - lowerMeasLimit) / double(span) * 100;
}

bool cParrentChannel::isError() const
{
    return false;
}

void cParrentChannel::slotUpdate() { }

void cParrentChannel::checkWriter() const
{
    if (const cRankedMutex* mutex = m_listMutex.load())
        mutex->assertHeld("changing a channel");
}

void cParrentChannel::setUpdatePeriod(double seconds)
{
    checkWriter();
    // Rounding up keeps a product that lands a hair below a whole millisecond from losing 100 ms
    // in the cut below. 1.25 s becomes 1250, then 1200; 0.05 s becomes 50, then 0, which lets each
    // reading into the histories.
    double ms = std::ceil(seconds * 1000);
    if (!(ms > 0))
        ms = 0; // also NaN and negative periods
    else if (ms > maxPeriodMs)
        ms = maxPeriodMs;
    const unsigned a = unsigned(ms);
    m_updatePeriod = a - a % 100;
    m_bufferSize = capacityFor(m_updatePeriod, cSpanFit::trendSpan(systemOptions.XRange));
}

int cParrentChannel::capacityFor(unsigned periodMs, int trendSpanSeconds)
{
    if (periodMs == 0)
        return 600;
    // Truncated: 300 s at 500 ms gives 600 entries, at 700 ms 428.
    return int(trendSpanSeconds / (periodMs / 1000.0));
}

double cParrentChannel::getAverageValue() const
{
    QVector<double> h = getRawBuffer();
    return h.isEmpty() ? NaN : mathresolver::dGetAverageValue(h);
}

double cParrentChannel::getMaximumValue() const
{
    QVector<double> h = getRawBuffer();
    return h.isEmpty() ? NaN : mathresolver::dGetMaximumValue(h);
}

double cParrentChannel::getMinimumValue() const
{
    QVector<double> h = getRawBuffer();
    return mathresolver::dGetMinimumValue(h);
}

double cParrentChannel::getDempheredValue() const
{
    if (dempher <= 1)
        return currentValue;
    QVector<double> last;
    {
        QMutexLocker lock(&buffersMutex);
        last = valuesBuffer.tail(dempher);
    }
    return mathresolver::dGetDempheredValue(last, dempher);
}

QPair<double, double> cParrentChannel::getDiapasonSignal() const
{
    return qMakePair(lowerMeasLimit, higherMeasLimit);
}

QVector<double> cParrentChannel::getTimeBuffer() const
{
    QMutexLocker lock(&buffersMutex);
    return timeBuffer.toVector();
}

QVector<double> cParrentChannel::getPercentBuffer() const
{
    QMutexLocker lock(&buffersMutex);
    return percentBuffer.toVector();
}

QVector<double> cParrentChannel::getValuesBuffer() const
{
    QMutexLocker lock(&buffersMutex);
    return dempher >= 2 ? dempheredBuffer.toVector() : valuesBuffer.toVector();
}

cParrentChannel::HistoryTail cParrentChannel::historyAfter(
    double afterSeconds, int seenAtAfter, bool counter) const
{
    QMutexLocker lock(&buffersMutex);
    HistoryTail t;
    const cHistoryRing* values
        = counter ? counterHistory() : (dempher >= 2 ? &dempheredBuffer : &valuesBuffer);
    t.size = timeBuffer.size();
    if (t.size == 0)
        return t;
    t.first = timeBuffer.at(0);
    t.last = timeBuffer.last();
    int n = 0;
    // Times are compared from the newest entry back, so the cost follows the number of new samples
    // and not the history length.
    while (n < t.size && timeBuffer.at(t.size - 1 - n) > afterSeconds)
        ++n;
    // Samples may share one time. With times 1, 2, 3, 3, afterSeconds 3 and seenAtAfter 1, n is 0
    // and same is 2, so one sample is still new.
    int same = 0;
    while (n + same < t.size && timeBuffer.at(t.size - 1 - n - same) == afterSeconds)
        ++same;
    n += qMax(0, same - seenAtAfter);
    while (t.atLast < t.size && timeBuffer.at(t.size - 1 - t.atLast) == t.last)
        ++t.atLast;
    // A counter history asked of a channel that has none: the size and times are filled in, the
    // sample lists stay empty.
    if (!values)
        return t;
    n = qMin(n, values->size());
    t.times = timeBuffer.tail(n);
    t.values = values->tail(n);
    if (!t.times.isEmpty())
        for (double start : m_runStarts)
            if (start >= t.times.first())
                t.runStarts.append(start);
    return t;
}

QVector<double> cParrentChannel::getRawBuffer() const
{
    QMutexLocker lock(&buffersMutex);
    return valuesBuffer.toVector();
}

int cParrentChannel::historySize() const
{
    QMutexLocker lock(&buffersMutex);
    return timeBuffer.size();
}

void cParrentChannel::uploadAtBuffers()
{
    appendHistories(nowMs());
}

cParrentChannel::HistoryEntry cParrentChannel::nextEntry(qint64 nowMs) const
{
    HistoryEntry e;
    e.value = currentValue;
    e.time = nowMs / 1000.0;
    e.percent = getValuePercent();
    // The damped value over the last readings, this one included.
    if (dempher <= 1) {
        e.damped = e.value;
    } else {
        // dempher - 1 stored values and the new one make a window of dempher: for 4, three from
        // the ring and this reading.
        QVector<double> last;
        {
            QMutexLocker lock(&buffersMutex);
            last = valuesBuffer.tail(dempher - 1);
        }
        last.append(e.value);
        e.damped = mathresolver::dGetDempheredValue(last, dempher);
    }
    return e;
}

void cParrentChannel::appendEntry(const HistoryEntry& e, cHistoryRing* alongside, double extra)
{
    QMutexLocker lock(&buffersMutex);
    if (m_runEnded && !timeBuffer.isEmpty())
        m_runStarts.append(e.time);
    m_runEnded = false;
    // Read once, so that the rings are trimmed alike and stay aligned.
    const int cap = bufferSize;
    valuesBuffer.append(e.value, cap);
    dempheredBuffer.append(e.damped, cap);
    timeBuffer.append(e.time, cap);
    percentBuffer.append(e.percent, cap);
    if (alongside)
        alongside->append(extra, cap);
    // A run that now starts the history has nothing before it to break from.
    while (!m_runStarts.isEmpty() && m_runStarts.first() <= timeBuffer.at(0))
        m_runStarts.removeFirst();
}

void cParrentChannel::appendHistories(qint64 nowMs)
{
    appendEntry(nextEntry(nowMs));
}

bool cParrentChannel::periodElapsed(qint64 nowMs) const
{
    if (updatePeriod == 0)
        return true;
    QMutexLocker lock(&buffersMutex);
    if (timeBuffer.isEmpty())
        return true;
    // Entry times are in seconds, nowMs in milliseconds. The comparison is strict: at a period of
    // 500 an entry exactly 500 ms old still holds the reading back.
    return double(nowMs) - timeBuffer.last() * 1000 > updatePeriod;
}

qint64 cParrentChannel::nowMs()
{
    return cClock::currentMSecsSinceEpoch();
}
