#pragma once

#include "Core/InputTypes.h"

#include <QCoreApplication>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <functional>

class cParrentChannel;

// The one way to reach a channel by (kind, index): the kind picks its registry
// list and mutex, and the function runs on the channel while that mutex is
// held, so the object cannot be deleted or the list changed under it. Callers
// hold no registry list mutex themselves (the mutexes are not recursive).
// Kinds whose list is not built yet have no channels.
//
// Every change of a channel's settings (names, units, limits, periods, the
// records of the settings files and the PC link) goes through modify() from
// whichever thread: the PC link, the Modbus slave, the USB import, the
// dialogs. The list mutex is the channel's settings lock; the channel setters
// check it is held in the lock-rank builds (cParrentChannel::checkWriter).
class cChannelLists
{
public:
    using Visitor = std::function<void(cParrentChannel& channel)>;
    using IndexedVisitor = std::function<void(int index, cParrentChannel& channel)>;

    // Runs fn on the channel; false (fn not run) when there is none.
    static bool withChannel(InputTypes kind, int index, const Visitor& fn);
    // The call that changes a channel: withChannel under the name writers use.
    static bool modify(InputTypes kind, int index, const Visitor& fn);
    // modify() for the channel class T of the kind (ChannelOptions for
    // TypeAnalog, cFreqChannel, analogOutput, cMathChannel, cMb_channel).
    template <typename T, typename Fn> static bool modifyAs(InputTypes kind, int index, Fn fn)
    {
        return modify(kind, index, [&fn](cParrentChannel& c) { fn(static_cast<T&>(c)); });
    }
    // Ends the program in the lock-rank builds when this thread does not hold
    // the mutex of the kind's list (the index forms of the settings records).
    static void assertHeld(InputTypes kind);
    // Runs fn on every channel of the kind in list order, under one lock.
    static void forEachChannel(InputTypes kind, const IndexedVisitor& fn);
    // The number of channels of the kind.
    static int channelCount(InputTypes kind);
    // The channel object `which` wherever it now stands in its kind's list
    // (a list may change while a dialog holds on to a channel): fn runs on it
    // under the list's mutex. `which` is only compared, never followed, so a
    // channel already gone is no hazard. False (fn not run) when it is not in
    // the list.
    static bool withObject(InputTypes kind, const QObject* which, const IndexedVisitor& fn);
    // Takes the channel object `which` out of its list and retires it; the
    // position it had, or -1 when it is not in the list.
    static int removeObject(InputTypes kind, const QObject* which);

    // The one way to drop a channel or setpoint taken out of its list: it
    // stops now when this is its thread, else in its thread, and is deleted
    // on a later turn of that thread's loop, after the code that still holds
    // it has returned.
    template <typename T> static void retire(T* object)
    {
        if (!object)
            return;
        auto stop = [object] {
            object->setEnable(false);
            object->deleteLater();
        };
        if (object->thread() == QThread::currentThread())
            stop();
        else
            QMetaObject::invokeMethod(object, stop, Qt::QueuedConnection);
    }

    // Groups and diagrams are plain records the views read in the GUI
    // thread: deleted on a later turn of its loop.
    template <typename T> static void retireRecords(const QList<T*>& records)
    {
        if (records.isEmpty())
            return;
        if (QCoreApplication* app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                app, [records] { qDeleteAll(records); }, Qt::QueuedConnection);
        } else {
            qDeleteAll(records);
        }
    }
};
