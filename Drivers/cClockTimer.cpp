#include "Drivers/cClockTimer.h"

#include "Drivers/cClock.h"

#include <QMutexLocker>

cClockTimer::cClockTimer(QObject* parent)
    : QObject(parent)
    , m_timer(this) // moves to another thread with it
{
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_restoreInterval) {
            m_restoreInterval = false;
            m_timer.setInterval(m_interval);
        }
        emit timeout();
    });
}

cClockTimer::~cClockTimer()
{
    stop();
}

bool cClockTimer::isActive() const
{
    QMutexLocker lock(&cClock::timerLinks());
    return m_clock || m_timer.isActive();
}

void cClockTimer::singleShot(int ms, QObject* context, std::function<void()> f)
{
    auto* once = new cClockTimer(context);
    // Named, so that what a window has put off (its first load) can be told.
    once->setObjectName(QStringLiteral("cClockTimer::singleShot"));
    once->setSingleShot(true);
    connect(once, &cClockTimer::timeout, once, [once, f = std::move(f)] {
        once->deleteLater();
        f();
    });
    once->start(ms);
}

void cClockTimer::start()
{
    m_timer.stop();
    {
        QMutexLocker lock(&cClock::timerLinks());
        unlink();
        cClock& clock = cClock::instance();
        if (clock.schedule(this, clock.monotonicMSecs() + m_interval)) {
            m_clock = &clock;
            return;
        }
    }
    m_restoreInterval = false;
    m_timer.setSingleShot(m_singleShot);
    m_timer.start(m_interval);
}

void cClockTimer::start(int ms)
{
    m_interval = ms;
    start();
}

void cClockTimer::stop()
{
    {
        QMutexLocker lock(&cClock::timerLinks());
        unlink();
    }
    m_timer.stop();
}

void cClockTimer::unlink()
{
    ++m_generation;
    if (m_clock) {
        m_clock->unschedule(this);
        m_clock = nullptr;
    }
}

void cClockTimer::fire(quint64 generation)
{
    {
        QMutexLocker lock(&cClock::timerLinks());
        // Stopped or started anew after the clock took it.
        if (generation != m_generation || !m_clock)
            return;
        cClock* clock = m_clock;
        m_clock = nullptr;
        clock->unschedule(this); // no longer one in flight
        // A repeating timer is due again an interval on (at least 1 ms, so a
        // zero interval cannot hold the clock at one reading).
        if (!m_singleShot && clock->schedule(this, clock->monotonicMSecs() + qMax(1, m_interval)))
            m_clock = clock;
    }
    emit timeout();
}

void cClockTimer::detach(quint64 generation, qint64 leftMs)
{
    {
        QMutexLocker lock(&cClock::timerLinks());
        if (generation != m_generation)
            return;
    }
    // The rest of this period, then the interval.
    m_restoreInterval = !m_singleShot;
    m_timer.setSingleShot(m_singleShot);
    m_timer.start(int(leftMs));
}
