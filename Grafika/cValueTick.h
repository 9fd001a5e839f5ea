#pragma once

#include "Drivers/cClockTimer.h"

#include <QObject>

// The 250 ms refresh of the live value tiles, one timer for all of them: the
// tiles of a screen refresh in one pass of the event loop, so what they
// change is repainted in one backing-store flush and the loop wakes once per
// tick instead of once per tile. It runs while at least one tile lives.
// GUI thread only; the one instance belongs to the application object.
class cValueTick : public QObject
{
    Q_OBJECT
public:
    static constexpr int periodMs = 250;

    // Connects receiver's slot to the tick and keeps the timer running for it
    // until release() (or the receiver's destruction).
    template <typename Receiver, typename Slot> static void subscribe(Receiver* receiver, Slot slot)
    {
        cValueTick* t = instance();
        if (!t)
            return;
        connect(t, &cValueTick::tick, receiver, slot);
        t->hold(receiver);
    }
    static void release(QObject* receiver);
    // Number of receivers now held; for tests.
    static int users();
    static bool isActive();

signals:
    void tick();

private:
    explicit cValueTick(QObject* parent);
    static cValueTick* instance();
    void hold(QObject* receiver);
    void drop(QObject* receiver);

    cClockTimer m_timer;
    QList<QObject*> m_users;
};
