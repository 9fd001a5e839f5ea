#include "Drivers/cClock.h"

#include "Core/cLogger.h"

#include <QElapsedTimer>

#include <atomic>

namespace {
cClock systemClock;
std::atomic<cClock*> installed{nullptr};

// The event log stamps its entries through this seam as well.
struct LogTimeSource
{
    LogTimeSource() { cLogger::setTimeSource(&cClock::currentDateTime); }
} logTimeSource;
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

qint64 cClock::monotonicMSecs() const
{
    static const QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}
