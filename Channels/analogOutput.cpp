/*
 * Keeps a current in step with a source channel. setSource stores the kind and index of the
 * source, and slotUpdate, run by the inherited timer, reads that channel's value, has currentFor
 * turn it into milliamps and stores the result as this channel's own value. The same result then
 * goes to the bus worker and, when a period has elapsed, into the histories. getValuePercent works
 * from the stored current, not from the source.
 */
#include "Channels/analogOutput.h"

#include "Channels/cChannelLists.h"
#include "LookupTable/cRegistersMap.h"

#include <cmath>

analogOutput::analogOutput(QObject* /*parent*/)
    : QObject(nullptr)
{
    setHigherMeasLimit(20);
    setLowerMeasLimit(4);
    // Until the first update that finds its source, the output reads as a failed signal.
    currentValue = failureLow;
    connect(updateTimer.get(), &cClockTimer::timeout, this, &analogOutput::slotUpdate);
}

analogOutput::~analogOutput()
{
    updateTimer->stop();
    disconnect(updateTimer.get(), nullptr, this, nullptr);
}

void analogOutput::setSource(int index, InputTypes type)
{
    // Cleared before the checks, so a refused call drops the previous source too.
    sourceIndex = -1;
    sourceType = TypeNone;
    const bool kindAllowed
        = type == TypeAnalog || type == TypeMath || type == TypeFreq || type == TypeModbus;
    // The empty visitor only tests that the channel exists now; slotUpdate looks it up again each
    // time.
    if (index < 0 || !kindAllowed
        || !cChannelLists::withChannel(type, index, [](cParrentChannel&) {}))
        return;
    sourceIndex = index;
    sourceType = type;
}

double analogOutput::currentFor(double v) const
{
    // With a source low of 0, a span of 100 and limits of 4 and 20, a value of 50 gives 12 mA. 101
    // gives 20.16, still passed on as it is, while 102 gives 20.32 and so becomes failureHigh.
    double i = (v - sourceLow) / sourceSpan * (higherMeasLimit - lowerMeasLimit) + lowerMeasLimit;
    // A source without a value (NaN, or a span of 0 over a value on the low
    // limit) is a failed signal, not a current the module can drive.
    if (std::isnan(i))
        return failureLow;
    if (i < validLow)
        return failureLow;
    if (i > validHigh)
        return failureHigh;
    return i;
}

void analogOutput::slotUpdate()
{
    if (!enabled || sourceType == TypeNone || sourceIndex < 0)
        return;
    double v = 0;
    // A source that is gone (deleted, or its list shrank) counts as none.
    if (!cChannelLists::withChannel(sourceType, sourceIndex,
            [&v](cParrentChannel& source) { v = source.getCurrentValue(); }))
        return;
    const double i = currentFor(v);
    currentValue = i;
    // Switching the output off stops only the write; the stored current and the histories go on.
    if (outputOn && slot != 0 && slotChannel != -1) {
        Transaction t(WRITE, quint8(slot),
            cRegistersMap::getOffsetByName(QStringLiteral("chan") + QString::number(slotChannel)
                + QStringLiteral("OutputCurrent")));
        if (t.offset != Transaction::noOffset) {
            t.setFloat(0, float(i));
            emit sendToWorker(t);
        }
    }
    const qint64 now = nowMs();
    if (periodElapsed(now))
        appendHistories(now);
}

double analogOutput::getValuePercent() const
{
    // 12 mA between 4 and 20 is 50 %; the failure currents fall outside 0 to 100, 3.2 mA giving -5
    // and 22.8 mA giving 117.5.
    const float span = float(higherMeasLimit - lowerMeasLimit);
    return (currentValue - lowerMeasLimit) / double(span) * 100;
}
