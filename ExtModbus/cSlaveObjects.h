#pragma once

#include "Channels/cChannelLists.h"
#include "Core/InputTypes.h"
#include "Core/cRankedMutex.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <type_traits>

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

    // A list resize until its settings file is saved: the objects appended
    // and those taken off the end (last first), still alive.
    template <typename T> struct tResize
    {
        QList<T*> added;
        QList<T*> removed;
    };

    // Grows or shrinks a list of channels or setpoints to wanted (GUI
    // thread): new objects from make(index); the removed ones wait for
    // finishResize().
    template <typename T, typename Make>
    static tResize<T> resize(QList<T*>& list, cRankedMutex& mutex, int wanted, Make make)
    {
        tResize<T> change;
        cRankedLocker locker(&mutex);
        while (list.size() > wanted)
            change.removed.append(list.takeLast());
        while (list.size() < wanted) {
            list.append(make(list.size()));
            if constexpr (std::is_base_of<cParrentChannel, T>::value)
                list.last()->setListMutex(&mutex);
            change.added.append(list.last());
        }
        return change;
    }

    // Once the file is saved the removed objects retire, as the settings
    // files retire them. A file not saved puts the list back as the file
    // holds it: the appended objects retire, the removed ones return.
    template <typename T>
    static void finishResize(
        QList<T*>& list, cRankedMutex& mutex, const tResize<T>& change, bool saved)
    {
        const QList<T*>& gone = saved ? change.removed : change.added;
        if (!saved) {
            cRankedLocker locker(&mutex);
            for (T* object : change.added)
                list.removeOne(object);
            for (auto it = change.removed.crbegin(); it != change.removed.crend(); ++it)
                list.append(*it);
        }
        for (T* object : gone)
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
