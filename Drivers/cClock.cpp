#include "Drivers/cClock.h"

#include <atomic>

namespace {
cClock systemClock;
std::atomic<cClock*> installed{nullptr};
} // namespace

cClock& cClock::instance()
{
    cClock* c = installed.load();
    return c ? *c : systemClock;
}

void cClock::setInstance(cClock* clock)
{
    installed.store(clock);
}
