/*
 * Gives locked access to the channel lists. onList maps a kind to its list and mutex and passes
 * both to a generic lambda, because the lists hold different classes; the public functions differ
 * in what that lambda does under the lock. Visitors run with the mutex held, so they must not call
 * back in here for the same list. TypeCounter and TypeAnalog share one list and mutex, so that
 * rule covers the pair.
 */
#include "Channels/cChannelLists.h"

#include "Channels/ChannelOptions.h"
#include "Channels/analogOutput.h"
#include "Channels/cFreqChannel.h"
#include "Channels/cMathChannel.h"
#include "Channels/cMb_channel.h"
#include "Core/registry.h"

#include <type_traits>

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
        // Checked under the lock, since the list may have shrunk after the caller picked the
        // index.
        if (index >= list.size() || !list.at(index))
            return false;
        // Set before the visitor runs, so the channel already knows its list's mutex when a setter
        // is called on it.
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
    // The returned true only satisfies onList. TypeNone has no mutex, so nothing is checked for
    // it.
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
            // Empty places are skipped but still counted in i, so the visitor gets the true list
            // position.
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
    // Stays 0 for a kind without a list. Empty places count too, so this can exceed the number of
    // visits forEachChannel makes.
    int n = 0;
    onList(kind, [&](auto& list, cRankedMutex& mutex) {
        cRankedLocker locker(&mutex);
        n = list.size();
        return true;
    });
    return n;
}

bool cChannelLists::withObject(InputTypes kind, const QObject* which, const IndexedVisitor& fn)
{
    if (!which)
        return false;
    return onList(kind, [&](auto& list, cRankedMutex& mutex) {
        cRankedLocker locker(&mutex);
        for (int i = 0; i < list.size(); ++i) {
            // The cast turns the list's pointer into its QObject base address, so both sides
            // compare the same part of the object.
            if (list.at(i) && static_cast<const QObject*>(list.at(i)) == which) {
                list.at(i)->setListMutex(&mutex);
                fn(i, *list.at(i));
                return true;
            }
        }
        return false;
    });
}

int cChannelLists::removeObject(InputTypes kind, const QObject* which)
{
    int position = -1;
    if (!which)
        return position;
    onList(kind, [&](auto& list, cRankedMutex& mutex) {
        using Channel = std::remove_pointer_t<std::decay_t<decltype(list.at(0))>>;
        Channel* gone = nullptr;
        {
            cRankedLocker locker(&mutex);
            // Setting gone ends the loop, so the list is not walked on after takeAt has shifted
            // it, and position keeps the place the channel had.
            for (int i = 0; i < list.size() && !gone; ++i) {
                if (list.at(i) && static_cast<const QObject*>(list.at(i)) == which) {
                    position = i;
                    gone = list.takeAt(i);
                }
            }
        }
        // Called after the lock is released, because on the channel's own thread retire runs
        // setEnable(false) at once. It ignores null, the case when nothing matched.
        retire(gone);
        return gone != nullptr;
    });
    return position;
}
