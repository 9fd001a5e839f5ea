#pragma once

#include <QObject>
#include <QTimer>

// Events a test waits for before it checks that something did NOT happen:
// each is ordered after what the test just did, so the check looks once the
// unwanted effect would have come if it were going to.
class EventTurns
{
public:
    // Everything posted to this thread so far runs, and what that posts in
    // turn (deferred deletes and zero timers included), a few rounds deep.
    static void drain(int rounds = 3);
    // The object's thread has taken every event and queued call posted to
    // it before this one; false if it did not within the time.
    static bool roundTrip(QObject* inThread, int timeoutMs = 10000);
    // The timer (of this thread) times out n more times; the event loop runs
    // meanwhile.
    static bool ticks(QTimer* timer, int n, int timeoutMs = 10000);
};
