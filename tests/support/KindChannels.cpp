/*
 * Creates channels in the five registry lists and empties those lists again. The kind picks a list
 * together with its mutex, and two templates do the adding and deleting for all of them. One mutex
 * is held at a time, so no lock order arises between the lists.
 */
#include "support/KindChannels.h"

#include "Channels/ChannelOptions.h"
#include "Channels/analogOutput.h"
#include "Channels/cFreqChannel.h"
#include "Channels/cMathChannel.h"
#include "Channels/cMb_channel.h"
#include "Core/cRankedMutex.h"
#include "Core/registry.h"

namespace {

template <typename T> T* append(QList<T*>& list, cRankedMutex& mutex)
{
    // Constructed before the lock is taken, so the constructor runs without it.
    auto* c = new T;
    cRankedLocker locker(&mutex);
    list << c;
    return c;
}

template <typename T> void drop(QList<T*>& list, cRankedMutex& mutex)
{
    // The pointers are swapped out under the lock and deleted after it, so destructors run
    // unlocked and other threads find an empty list.
    QList<T*> gone;
    {
        cRankedLocker locker(&mutex);
        gone.swap(list);
    }
    qDeleteAll(gone);
}

} // namespace

cParrentChannel* KindChannels::add(InputTypes kind, int number, unsigned periodMs, bool enabled)
{
    cParrentChannel* c = nullptr;
    switch (kind) {
    case TypeAnalog:
        c = append(listAnalogIn, mListAnalogIn);
        break;
    case TypeFreq:
        c = append(listFreq, mListFreq);
        break;
    case TypeAnalogOut:
        c = append(listAnalogOut, mListAnalogOut);
        break;
    case TypeMath:
        c = append(listMath, mListMath);
        break;
    case TypeModbus:
        c = append(listMbChannels, mListModbus);
        break;
    // Any other kind adds nothing and returns null.
    default:
        return nullptr;
    }
    c->setNumber(number);
    c->setUpdatePeriodMs(periodMs);
    c->enabled = enabled;
    return c;
}

void KindChannels::clear()
{
    drop(listAnalogIn, mListAnalogIn);
    drop(listFreq, mListFreq);
    drop(listAnalogOut, mListAnalogOut);
    drop(listMath, mListMath);
    drop(listMbChannels, mListModbus);
}
