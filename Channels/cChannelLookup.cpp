/*
 * Translates a flat, 1-based choice position into a channel kind and index, and answers read-only
 * questions about channels. decodePosition is arithmetic on fixed blocks and does not look at the
 * lists, so a decoded pair may name no channel; exists and currentValue find that out under the
 * list's mutex.
 */
#include "Channels/cChannelLookup.h"

#include "Channels/ChannelOptions.h"
#include "Channels/analogOutput.h"
#include "Channels/cFreqChannel.h"
#include "Channels/cMathChannel.h"
#include "registry.h"

#include <QMutexLocker>

namespace {

// Runs use(channel) under the list's mutex when the index is inside it.
template <typename T, typename Use>
bool withChannel(const QList<T*>& list, QMutex& mutex, int index, Use use)
{
    QMutexLocker locker(&mutex);
    if (index < 0 || index >= list.size() || !list.at(index))
        return false;
    // The const base pointer gives one visitor type for all lists and keeps visitors to reading.
    use(static_cast<const cParrentChannel*>(list.at(index)));
    return true;
}

template <typename Use> bool withChannel(InputTypes kind, int index, Use use)
{
    switch (kind) {
    case TypeAnalog:
    case TypeCounter:
        return withChannel(listAnalogIn, mListAnalogIn, index, use);
    case TypeFreq:
        return withChannel(listFreq, mListFreq, index, use);
    case TypeAnalogOut:
        return withChannel(listAnalogOut, mListAnalogOut, index, use);
    case TypeMath:
        return withChannel(listMath, mListMath, index, use);
    default:
        // Modbus channels join here once their class exists.
        return false;
    }
}

} // namespace

QPair<InputTypes, int> cChannelLookup::decodePosition(int position, bool withoutOutputs)
{
    const QPair<InputTypes, int> none(TypeNone, -1);
    const int c = position - 1;
    if (c < 0)
        return none;
    // Positions 1 to 24 are analog inputs 0 to 23, 25 to 60 are frequency channels 0 to 35, and 61
    // to 84 are outputs 0 to 23 unless these are left out.
    if (c <= 23)
        return { TypeAnalog, c };
    if (c <= 59)
        return { TypeFreq, position - 25 };
    if (!withoutOutputs && c <= 83)
        return { TypeAnalogOut, position - 61 };
    bool master;
    {
        QMutexLocker locker(&mSysOpt);
        master = systemOptions.TypeModbusRTU == 2;
    }
    // Leaving the outputs out moves the later blocks down by 24: math channel 1 is position 92
    // with outputs and 68 without.
    const int modbusFirst = withoutOutputs ? 60 : 84; // c of the first Modbus place
    const int mathFirst = modbusFirst + 6;
    // The six Modbus places stay reserved when the mode is not master, so the math positions do
    // not shift with that setting.
    if (c < mathFirst)
        return master ? QPair<InputTypes, int>(TypeModbus, c - modbusFirst) : none;
    if (c < mathFirst + 8)
        return { TypeMath, c - mathFirst };
    return none;
}

bool cChannelLookup::exists(InputTypes kind, int index)
{
    return withChannel(kind, index, [](const cParrentChannel*) {});
}

bool cChannelLookup::currentValue(InputTypes kind, int index, double* value)
{
    double v = 0;
    const bool found
        = withChannel(kind, index, [&v](const cParrentChannel* c) { v = c->getCurrentValue(); });
    // When no channel is found, the caller's variable keeps its old content; a null value pointer
    // turns the call into an existence test.
    if (found && value)
        *value = v;
    return found;
}
