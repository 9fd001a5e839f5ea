#pragma once

#include <functional>

// Polling with a deadline for a state no signal announces (a file socat
// makes, a port a thread opens): looks every few milliseconds without running
// the event loop, until done() holds or the time is up.
class Poll
{
public:
    static bool until(const std::function<bool()>& done, int timeoutMs, int stepMs = 10);
};
