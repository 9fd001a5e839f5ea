#include "Channels/cChannelLists.h"

#include "Channels/ChannelOptions.h"
#include "Channels/analogOutput.h"
#include "Channels/cFreqChannel.h"
#include "Channels/cMathChannel.h"
#include "Channels/cMb_channel.h"
#include "Core/registry.h"

namespace {

// Hands the kind's list and its mutex to fn; false when the kind has none.
// A channel kind joins with one line here once its class exists.
template <typename Fn> bool onList(InputTypes kind, Fn&& fn)
{
    switch (kind) {
    case TypeAnalog:
    case TypeCounter: // a counter shares its analog input's object
        return fn(listAnalogIn, mListAnalogIn);
    case TypeMath:
        return fn(listMath, mListMath);
    case TypeFreq:
        return fn(listFreq, mListFreq);
    case TypeAnalogOut:
        return fn(listAnalogOut, mListAnalogOut);
    case TypeModbus:
        return fn(listMbChannels, mListModbus);
    case TypeNone:
        break;
    }
    return false;
}

} // namespace

bool cChannelLists::withChannel(InputTypes kind, int index, const Visitor& fn)
{
    if (index < 0)
        return false;
    return onList(kind, [&](auto& list, cRankedMutex& mutex) {
        cRankedLocker locker(&mutex);
        if (index >= list.size() || !list.at(index))
            return false;
        list.at(index)->setListMutex(&mutex);
        fn(*list.at(index));
        return true;
    });
}

bool cChannelLists::modify(InputTypes kind, int index, const Visitor& fn)
{
    return withChannel(kind, index, fn);
}

void cChannelLists::assertHeld(InputTypes kind)
{
    onList(kind, [](auto&, cRankedMutex& mutex) {
        mutex.assertHeld("changing a channel by its index");
        return true;
    });
}

void cChannelLists::forEachChannel(InputTypes kind, const IndexedVisitor& fn)
{
    onList(kind, [&](auto& list, cRankedMutex& mutex) {
        cRankedLocker locker(&mutex);
        for (int i = 0; i < list.size(); ++i) {
            if (list.at(i)) {
                list.at(i)->setListMutex(&mutex);
                fn(i, *list.at(i));
            }
        }
        return true;
    });
}

int cChannelLists::channelCount(InputTypes kind)
{
    int n = 0;
    onList(kind, [&](auto& list, cRankedMutex& mutex) {
        cRankedLocker locker(&mutex);
        n = list.size();
        return true;
    });
    return n;
}

bool cChannelLists::fitPeriodsToSpan(int span, bool modbusMaster)
{
    QList<InputTypes> kinds { TypeAnalog, TypeFreq, TypeAnalogOut, TypeMath };
    if (modbusMaster)
        kinds << TypeModbus;
    auto tooFast = [span](const cParrentChannel& c) {
        const float p = c.updatePeriod / 1000.0f;
        return float(span) - 600.0f * p >= p;
    };
    bool any = false;
    for (InputTypes kind : kinds)
        forEachChannel(kind, [&](int, cParrentChannel& c) {
            if (c.enabled && tooFast(c))
                any = true;
        });
    for (InputTypes kind : kinds)
        forEachChannel(kind, [&](int, cParrentChannel& c) {
            if (!c.enabled)
                return;
            if (any && tooFast(c))
                c.setUpdatePeriod(span / 600.0);
            else
                c.bufferSize = cParrentChannel::capacityFor(c.updatePeriod, span);
        });
    return any;
}
