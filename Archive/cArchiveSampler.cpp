/*
 * Takes one archive record from the live channel lists. The sample overload with a QDateTime only
 * works out the record time; the other calls one function per section and stores the counts. Each
 * function holds its own list's mutex just while it reads, so no two list locks are held together
 * here and the sections are read one after another. Physical inputs, outputs and relays end at the
 * first disabled entry, while computed and Modbus channels keep their places.
 */
#include "Archive/cArchiveSampler.h"

#include "Archive/cArchiveCodec.h"
#include "Channels/ChannelOptions.h"
#include "Channels/analogOutput.h"
#include "Channels/cFreqChannel.h"
#include "Channels/cMathChannel.h"
#include "Channels/cMb_channel.h"
#include "Channels/cRelay.h"
#include "Core/registry.h"

#include <limits>

namespace {

// The leading run of enabled channels: module detection enables each list
// from its front, so the run is the channels the present modules carry.
template <typename T>
int leadingRun(const QList<T*>& list, cRankedMutex& mutex, float* values, int capacity)
{
    cRankedLocker lock(&mutex);
    int n = 0;
    for (const T* ch : list) {
        // Stops rather than skips, so index n in the record is also the index in the list.
        // Enabled, enabled, disabled, enabled gives a count of 2.
        if (n >= capacity || !ch || !ch->enabled)
            break;
        values[n++] = float(ch->getCurrentValue());
    }
    return n;
}

// Every channel of the list; a disabled one records no value.
template <typename T>
int everyChannel(const QList<T*>& list, cRankedMutex& mutex, float* values, int capacity)
{
    cRankedLocker lock(&mutex);
    int n = 0;
    for (const T* ch : list) {
        if (n >= capacity)
            break;
        // The NaN holds the place of a disabled or null channel, so later channels keep their
        // index: off, then 5.0, is stored as NaN, 5.0 with a count of 2.
        values[n++] = ch && ch->enabled ? float(ch->getCurrentValue())
                                        : std::numeric_limits<float>::quiet_NaN();
    }
    return n;
}

} // namespace

sTickCh cArchiveSampler::sample(const QDateTime& now)
{
    return sample(quint32(cArchiveCodec::recordTime(now)));
}

sTickCh cArchiveSampler::sample(quint32 time)
{
    sTickCh t;
    t.time = time;
    const int ai = analogInputs(t.analogIn, t.counter, sTickCh::maxAnalogIn);
    // Values and counters share one count because analogInputs fills both arrays in step. The
    // casts need each max constant of sTickCh to stay within 255.
    t.nAnalogIn = quint8(ai);
    t.nCounter = quint8(ai);
    t.nFreq = quint8(frequencyInputs(t.freq, sTickCh::maxFreq));
    t.nAnalogOut = quint8(analogOutputs(t.analogOut, sTickCh::maxAnalogOut));
    t.nRelay = quint8(relays(&t, sTickCh::maxRelay));
    t.nMath = quint8(computedChannels(t.math, sTickCh::maxMath));
    t.nMb = quint8(modbusChannels(t.mb, sTickCh::maxMb));
    return t;
}

int cArchiveSampler::analogInputs(float* values, float* counters, int capacity)
{
    cRankedLocker lock(&mListAnalogIn);
    int n = 0;
    for (const ChannelOptions* ch : listAnalogIn) {
        if (n >= capacity || !ch || !ch->enabled)
            break;
        values[n] = float(ch->getCurrentValue());
        // NaN while the counter is off.
        counters[n] = float(ch->getCurrentCounterValue());
        ++n;
    }
    return n;
}

int cArchiveSampler::frequencyInputs(float* values, int capacity)
{
    return leadingRun(listFreq, mListFreq, values, capacity);
}

int cArchiveSampler::analogOutputs(float* values, int capacity)
{
    return leadingRun(listAnalogOut, mListAnalogOut, values, capacity);
}

int cArchiveSampler::computedChannels(float* values, int capacity)
{
    return everyChannel(listMath, mListMath, values, capacity);
}

int cArchiveSampler::modbusChannels(float* values, int capacity)
{
    return everyChannel(listMbChannels, mListModbus, values, capacity);
}

int cArchiveSampler::relays(sTickCh* tick, int capacity)
{
    cRankedLocker lock(&mListRelay);
    int n = 0;
    for (const cRelay* relay : listRelays) {
        // Same stopping rule as leadingRun, written out because a relay has its own enable flag
        // and its state goes through setRelay.
        if (n >= capacity || !relay || !relay->enable)
            break;
        // The state the module reported, not the one asked for.
        tick->setRelay(n, relay->confirmedState);
        ++n;
    }
    return n;
}
