#pragma once

#include "Channels/cChannelLists.h"
#include "Core/InputTypes.h"
#include "Core/cRankedMutex.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>

// How the slave's items reach the live objects. A read finds its object under
// the family's list mutex and reads it there (withElement). A change runs in
// the home object's thread, the GUI thread, and the engine's thread waits for
// it (inGuiThread); only when the object exists, so a write to nothing never
// waits. A channel is changed there through cChannelLists::modify, with its
// list mutex held; other objects are found again under their list mutex,
// which is released before they are changed (the GUI thread deletes objects
// only from its loop).
class cSlaveObjects
{
public:
    explicit cSlaveObjects(QObject* home)
        : m_home(home)
    {
    }

    // Runs fn on element index while the list's mutex is held; false when
    // there is none or ok() refuses it.
    template <typename T, typename Ok, typename Fn>
    static bool withElement(QList<T*>& list, cRankedMutex& mutex, int index, Ok ok, Fn fn)
    {
        cRankedLocker locker(&mutex);
        if (index < 0 || index >= list.size() || !list.at(index) || !ok(*list.at(index)))
            return false;
        fn(*list.at(index));
        return true;
    }

    // Runs fn in the home object's thread (the GUI thread) and waits for it;
    // false when the calling thread is asked to end meanwhile (fn may then
    // still run later, or not at all if the home object is gone). fn must
    // capture nothing by reference.
    bool inGuiThread(std::function<void()> fn) const;

    // Applies fn (returning whether the write was accepted) to element index
    // of a registry list in the GUI thread; false without such an element.
    template <typename T, typename Ok, typename Fn>
    bool apply(QList<T*>* list, cRankedMutex* mutex, int index, Ok ok, Fn fn) const
    {
        // Nothing to wait for when there is no such object.
        if (!withElement(*list, *mutex, index, ok, [](T&) {}))
            return false;
        auto accepted = std::make_shared<bool>(false);
        // Given up (shutdown): the GUI thread may still write the flag later.
        if (!inGuiThread([list, mutex, index, ok, fn, accepted] {
                T* object = nullptr;
                withElement(*list, *mutex, index, ok, [&object](T& o) { object = &o; });
                if (object)
                    *accepted = fn(*object);
            }))
            return false;
        return *accepted;
    }

    // The same for a channel: fn runs in the GUI thread through
    // cChannelLists::modify, with the channel's list mutex held, since the
    // engine and the views read the same fields from their threads.
    template <typename T, typename Ok, typename Fn>
    bool applyToChannel(InputTypes kind, int index, Ok ok, Fn fn) const
    {
        bool present = false;
        cChannelLists::withChannel(
            kind, index, [&](cParrentChannel& c) { present = ok(static_cast<const T&>(c)); });
        if (!present)
            return false;
        auto accepted = std::make_shared<bool>(false);
        if (!inGuiThread([kind, index, ok, fn, accepted] {
                cChannelLists::modifyAs<T>(kind, index, [&](T& c) {
                    if (ok(c))
                        *accepted = fn(c);
                });
            }))
            return false;
        return *accepted;
    }

    // Grows or shrinks a channel list to wanted (GUI thread): new channels
    // from make(index), removed ones retired as the settings files retire
    // them.
    template <typename T, typename Make>
    static void resize(QList<T*>& list, cRankedMutex& mutex, int wanted, Make make)
    {
        QList<T*> removed;
        {
            cRankedLocker locker(&mutex);
            while (list.size() > wanted)
                removed.append(list.takeLast());
            while (list.size() < wanted) {
                list.append(make(list.size()));
                list.last()->setListMutex(&mutex);
            }
        }
        for (T* object : removed)
            cChannelLists::retire(object);
    }

    // The home object, for work handed to the GUI thread without a wait.
    QObject* home() const { return m_home; }

private:
    QObject* m_home;
};

// An ok() for objects that need no check.
template <typename T> bool anyObject(const T&)
{
    return true;
}
