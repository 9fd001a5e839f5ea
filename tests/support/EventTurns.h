#pragma once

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
    // The timer (of this thread) times out n more times; the event loop runs
    // meanwhile.
    static bool ticks(QTimer* timer, int n, int timeoutMs = 10000);
};
