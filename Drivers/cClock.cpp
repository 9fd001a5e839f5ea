#include "Drivers/cClock.h"

#include "Core/cLogger.h"
#include "Drivers/cClockTimer.h"

#include <QElapsedTimer>

#include <atomic>

namespace {
cClock systemClock;
std::atomic<cClock*> installed { nullptr };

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

bool cClock::schedule(cClockTimer*, qint64)
{
    return false;
}

void cClock::unschedule(cClockTimer*) { }

cManualClock::~cManualClock()
{
    // Timers still due go on by the event loop for what they had left.
    std::map<Due, cClockTimer*> left;
    {
        QMutexLocker lock(&m_mutex);
        left.swap(m_due);
    }
    for (const auto& d : left)
        d.second->detach(qMax<qint64>(0, d.first.at - m_monotonic));
}

QDateTime cManualClock::now() const
{
    QMutexLocker lock(&m_mutex);
    return m_now;
}

qint64 cManualClock::monotonicMSecs() const
{
    QMutexLocker lock(&m_mutex);
    return m_monotonic;
}

void cManualClock::set(const QDateTime& t)
{
    QMutexLocker lock(&m_mutex);
    m_now = t;
}

void cManualClock::advanceMSecs(qint64 ms)
{
    qint64 target;
    {
        QMutexLocker lock(&m_mutex);
        target = m_monotonic + ms;
    }
    for (;;) {
        cClockTimer* timer = nullptr;
        {
            QMutexLocker lock(&m_mutex);
            if (m_due.empty() || m_due.begin()->first.at > target)
                break;
            const auto first = m_due.begin();
            m_now = m_now.addMSecs(first->first.at - m_monotonic);
            m_monotonic = first->first.at;
            timer = first->second;
            m_due.erase(first);
        }
        // A slot may start, stop or delete timers; the map is read afresh.
        timer->fire();
    }
    QMutexLocker lock(&m_mutex);
    m_now = m_now.addMSecs(target - m_monotonic);
    m_monotonic = target;
}

bool cManualClock::schedule(cClockTimer* timer, qint64 dueMonotonic)
{
    QMutexLocker lock(&m_mutex);
    if (!m_drivesTimers)
        return false;
    for (auto it = m_due.begin(); it != m_due.end(); ++it)
        if (it->second == timer) {
            m_due.erase(it);
            break;
        }
    m_due.emplace(Due { dueMonotonic, m_order++ }, timer);
    return true;
}

void cManualClock::unschedule(cClockTimer* timer)
{
    QMutexLocker lock(&m_mutex);
    for (auto it = m_due.begin(); it != m_due.end(); ++it)
        if (it->second == timer) {
            m_due.erase(it);
            return;
        }
}
