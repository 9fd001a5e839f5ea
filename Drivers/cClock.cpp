#include "Drivers/cClock.h"

#include "Core/cLogger.h"
#include "Drivers/cClockTimer.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QSemaphore>
#include <QSet>
#include <QThread>

#include <atomic>
#include <vector>

namespace {
cClock systemClock;
std::atomic<cClock*> installed { nullptr };

// The event log stamps its entries through this seam as well.
struct LogTimeSource
{
    LogTimeSource() { cLogger::setTimeSource(&cClock::currentDateTime); }
} logTimeSource;

// Under cClock::timerLinks(): the manual clocks alive, the threads whose end
// they hear of, and those of them that ended.
QSet<cManualClock*>& liveClocks()
{
    static QSet<cManualClock*> clocks;
    return clocks;
}
QSet<QThread*>& watchedThreads()
{
    static QSet<QThread*> threads;
    return threads;
}
QSet<QThread*>& endedThreads()
{
    static QSet<QThread*> threads;
    return threads;
}

// Lets the advancing thread go on once a fire posted to another thread ran,
// or was dropped with its timer.
class FiredWhenGone
{
public:
    explicit FiredWhenGone(std::shared_ptr<QSemaphore> fired)
        : m_fired(std::move(fired))
    {
    }
    ~FiredWhenGone() { m_fired->release(); }
    FiredWhenGone(const FiredWhenGone&) = delete;
    FiredWhenGone& operator=(const FiredWhenGone&) = delete;

private:
    std::shared_ptr<QSemaphore> m_fired;
};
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

QMutex& cClock::timerLinks()
{
    static QMutex links;
    return links;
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
    struct Left
    {
        cClockTimer* timer;
        quint64 generation;
        qint64 ms;
    };
    std::vector<Left> here;
    {
        QMutexLocker links(&timerLinks());
        liveClocks().remove(this);
        const qint64 now = monotonicMSecs();
        for (const auto& d : m_due) {
            cClockTimer* timer = d.second;
            timer->m_clock = nullptr;
            const Left left { timer, ++timer->m_generation, qMax<qint64>(0, d.first.at - now) };
            QThread* thread = timer->thread();
            if (thread == QThread::currentThread())
                here.push_back(left);
            else if (!endedThreads().contains(thread))
                QMetaObject::invokeMethod(
                    timer, [left] { left.timer->detach(left.generation, left.ms); },
                    Qt::QueuedConnection);
        }
        m_due.clear();
    }
    for (const Left& left : here)
        left.timer->detach(left.generation, left.ms);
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

void cManualClock::moveTo(qint64 monotonic)
{
    QMutexLocker lock(&m_mutex);
    m_now = m_now.addMSecs(monotonic - m_monotonic);
    m_monotonic = monotonic;
}

void cManualClock::advanceMSecs(qint64 ms)
{
    const qint64 target = monotonicMSecs() + ms;
    for (;;) {
        cClockTimer* timer = nullptr;
        quint64 generation = 0;
        std::shared_ptr<QSemaphore> fired;
        {
            QMutexLocker links(&timerLinks());
            if (m_due.empty() || m_due.begin()->first.at > target)
                break;
            const auto first = m_due.begin();
            moveTo(first->first.at);
            timer = first->second;
            generation = timer->m_generation;
            m_due.erase(first);
            QThread* thread = timer->thread();
            if (thread != QThread::currentThread()) {
                if (endedThreads().contains(thread)) {
                    timer->m_clock = nullptr;
                    continue;
                }
                // Posted while the lock holds its destructor off; a timer
                // deleted before it runs drops the call, and so releases.
                fired = std::make_shared<QSemaphore>();
                m_firing = timer;
                m_fired = fired;
                auto gone = std::make_shared<FiredWhenGone>(fired);
                QMetaObject::invokeMethod(
                    timer, [timer, generation, gone] { timer->fire(generation); },
                    Qt::QueuedConnection);
            }
        }
        if (!fired) {
            // A slot may start, stop or delete timers; the map is read afresh.
            timer->fire(generation);
            continue;
        }
        fired->acquire();
        QMutexLocker links(&timerLinks());
        // Not run and still there: its thread ended, and it with it.
        if (m_firing)
            m_firing->m_clock = nullptr;
        m_firing = nullptr;
        m_fired.reset();
    }
    moveTo(target);
}

void cManualClock::driveTimers(bool on)
{
    QMutexLocker links(&timerLinks());
    m_drivesTimers = on;
}

bool cManualClock::schedule(cClockTimer* timer, qint64 dueMonotonic)
{
    if (!m_drivesTimers)
        return false;
    for (auto it = m_due.begin(); it != m_due.end(); ++it)
        if (it->second == timer) {
            m_due.erase(it);
            break;
        }
    m_due.emplace(Due { dueMonotonic, m_order++ }, timer);
    liveClocks().insert(this);
    watch(timer->thread());
    return true;
}

void cManualClock::unschedule(cClockTimer* timer)
{
    if (m_firing == timer)
        m_firing = nullptr;
    for (auto it = m_due.begin(); it != m_due.end(); ++it)
        if (it->second == timer) {
            m_due.erase(it);
            return;
        }
}

void cManualClock::watch(QThread* thread)
{
    endedThreads().remove(thread); // started again
    if (watchedThreads().contains(thread))
        return;
    watchedThreads().insert(thread);
    // Direct: these run in the thread that ends, or in the one deleting it.
    QObject::connect(
        thread, &QThread::finished, thread, [thread] { threadEnded(thread); },
        Qt::DirectConnection);
    QObject::connect(
        thread, &QObject::destroyed, thread,
        [thread] {
            QMutexLocker links(&timerLinks());
            watchedThreads().remove(thread);
            endedThreads().remove(thread);
        },
        Qt::DirectConnection);
}

void cManualClock::threadEnded(QThread* thread)
{
    QMutexLocker links(&timerLinks());
    endedThreads().insert(thread);
    for (cManualClock* clock : qAsConst(liveClocks()))
        clock->dropTimersOf(thread);
}

void cManualClock::dropTimersOf(QThread* thread)
{
    for (auto it = m_due.begin(); it != m_due.end();) {
        if (it->second->thread() == thread) {
            it->second->m_clock = nullptr;
            it = m_due.erase(it);
        } else {
            ++it;
        }
    }
    // A fire posted there is never run; the advance goes on.
    if (m_firing && m_firing->thread() == thread)
        m_fired->release();
}
