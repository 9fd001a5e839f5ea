#include "Channels/cAnalogCounter.h"

#include "Drivers/cClock.h"

#include <QThread>

#include <cmath>
#include <limits>

cAnalogCounter::cAnalogCounter(QObject* parent)
    : QObject(parent)
{
    m_tick.setInterval(tickMs);
    connect(&m_tick, &cClockTimer::timeout, this, &cAnalogCounter::checkClose);
}

cAnalogCounter::~cAnalogCounter()
{
    m_tick.stop();
}

double cAnalogCounter::increment(qint64 ms, double value, int delimiter)
{
    return (ms / 1000.0) * value / (delimiter != 0 ? delimiter : 1);
}

void cAnalogCounter::setInputEnabled(bool on)
{
    if (!on) {
        arm(false);
        return;
    }
    bool running;
    {
        QMutexLocker lock(&m_mutex);
        running = m_record.state;
    }
    if (running) {
        restartClock();
        arm(true);
    }
}

void cAnalogCounter::restartClock()
{
    const qint64 now = cClock::currentMonotonicMSecs();
    QMutexLocker lock(&m_mutex);
    m_clockMs = now;
}

void cAnalogCounter::count(double value)
{
    const qint64 now = cClock::currentMonotonicMSecs();
    QMutexLocker lock(&m_mutex);
    if (!m_record.state)
        return;
    // The wall clock would count a date set forward as time measured, and
    // one set back as negative time; the monotonic one passes midnight too.
    qint64 ms = m_clockMs >= 0 ? now - m_clockMs : 0;
    if (ms < 0)
        ms = 0; // readings of two threads taken in the other order
    m_clockMs = now;
    const double step = increment(ms, value, m_record.delimiter);
    // A NaN value stops counting without resetting; an infinite one would
    // poison the day's total for good.
    if (!std::isfinite(step))
        return;
    m_total += step;
    m_record.value = float(m_total);
}

void cAnalogCounter::arm(bool on)
{
    {
        QMutexLocker lock(&m_mutex);
        // A reset moment right now still closes at the first tick; a counter
        // already running keeps the moment it was last judged at, so a
        // settings change never skips a close.
        if (on && !m_armed)
            m_lastTick = cClock::currentDateTime().addMSecs(-1);
        m_armed = on;
    }
    // The Modbus slave and the PC link change counters from their own
    // threads; the tick belongs to the object's thread.
    QMetaObject::invokeMethod(
        this,
        [this, on] {
            if (on && !m_tick.isActive())
                m_tick.start();
            else if (!on)
                m_tick.stop();
        },
        QThread::currentThread() == thread() ? Qt::DirectConnection : Qt::QueuedConnection);
}

void cAnalogCounter::checkClose()
{
    const QDateTime now = cClock::currentDateTime();
    bool due = false;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_armed || !m_record.state)
            return;
        const QDateTime previous = m_lastTick;
        m_lastTick = now;
        // The latest reset moment up to now; passed since the last tick when
        // it lies after it. A clock set back passes none; one set forward
        // over several days closes once.
        QDateTime moment(now.date(), m_record.resetTime);
        if (moment > now)
            moment = moment.addDays(-1);
        if (moment > previous && moment.date() != m_closedDay) {
            m_closedDay = moment.date();
            due = true;
        }
    }
    if (due)
        close();
}

QDateTime cAnalogCounter::nextClose() const
{
    QMutexLocker lock(&m_mutex);
    if (!m_armed || !m_record.state)
        return QDateTime();
    QDateTime moment(m_lastTick.date(), m_record.resetTime);
    while (moment <= m_lastTick || moment.date() == m_closedDay)
        moment = moment.addDays(1);
    return moment;
}

void cAnalogCounter::close()
{
    double closedValue;
    {
        QMutexLocker lock(&m_mutex);
        closedValue = m_total;
        m_total = 0;
        m_record.value = 0;
        m_record.prevValue = float(closedValue);
        m_record.totalValue += closedValue;
    }
    emit closed(closedValue);
}

void cAnalogCounter::apply(const Counter& c, bool inputEnabled)
{
    bool wasOn;
    {
        QMutexLocker lock(&m_mutex);
        wasOn = m_record.state;
    }
    if (inputEnabled && !wasOn && c.state)
        restartClock();
    bool on;
    {
        QMutexLocker lock(&m_mutex);
        m_record.state = c.state;
        // A zero delimiter (also what a record without the key gives) would
        // divide by zero; an invalid time would re-arm the close at once.
        if (c.delimiter != 0)
            m_record.delimiter = c.delimiter;
        if (c.resetTime.isValid() && c.resetTime != m_record.resetTime) {
            m_record.resetTime = c.resetTime;
            // A new reset time is a new moment: today's when it lies ahead
            // (a second close that day), tomorrow's when it has passed. The
            // guard against a clock set back stays for the moments to come.
            m_closedDay = QDate();
            m_lastTick = cClock::currentDateTime().addMSecs(-1);
        }
        m_record.unit = c.unit;
        m_record.name = c.name;
        m_record.prevValue = c.prevValue;
        m_record.totalValue = c.totalValue;
        on = m_record.state;
    }
    arm(inputEnabled && on);
}

void cAnalogCounter::setValue(double v)
{
    QMutexLocker lock(&m_mutex);
    m_total = v;
    m_record.value = float(v);
}

float cAnalogCounter::setPrevValue(double v)
{
    const float stored = float(v);
    QMutexLocker lock(&m_mutex);
    m_record.prevValue = stored;
    return stored;
}

double cAnalogCounter::current(bool inputEnabled) const
{
    QMutexLocker lock(&m_mutex);
    return (inputEnabled && m_record.state) ? m_total : std::numeric_limits<double>::quiet_NaN();
}

double cAnalogCounter::total() const
{
    QMutexLocker lock(&m_mutex);
    return m_total;
}

Counter cAnalogCounter::record() const
{
    QMutexLocker lock(&m_mutex);
    return m_record;
}
