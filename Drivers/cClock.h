#pragma once

#include <QDateTime>

// Wall-clock time for code whose behaviour depends on the date (daily counter
// closes, hour files). Tests install a clock of their own.
//
// cClock: wall-clock seam; tests install a cManualClock.
class cClock
{
public:
    virtual ~cClock() = default;
    virtual QDateTime now() const { return QDateTime::currentDateTime(); }
    // The same moment as milliseconds since the epoch, without the time-zone
    // work of a local QDateTime (histories and intervals read it often).
    virtual qint64 msecsSinceEpoch() const { return QDateTime::currentMSecsSinceEpoch(); }
    // Milliseconds of a clock that setting the date does not move: the
    // difference of two readings is the time that passed between them.
    virtual qint64 monotonicMSecs() const;

    static cClock& instance();
    // Installs a clock (nullptr restores the system clock); not owned.
    static void setInstance(cClock* clock);
    static QDateTime currentDateTime() { return instance().now(); }
    static qint64 currentMSecsSinceEpoch() { return instance().msecsSinceEpoch(); }
    static qint64 currentMonotonicMSecs() { return instance().monotonicMSecs(); }
};

// A clock that shows what the test sets. advance* is time passing (the
// monotonic clock moves with it); set() is the clock being set (it does not).
class cManualClock : public cClock
{
public:
    explicit cManualClock(const QDateTime& start) : m_now(start) {}
    QDateTime now() const override { return m_now; }
    qint64 msecsSinceEpoch() const override { return m_now.toMSecsSinceEpoch(); }
    qint64 monotonicMSecs() const override { return m_monotonic; }
    void set(const QDateTime& t) { m_now = t; }
    void advanceSecs(qint64 s) { advanceMSecs(s * 1000); }
    void advanceMSecs(qint64 ms)
    {
        m_now = m_now.addMSecs(ms);
        m_monotonic += ms;
    }

private:
    QDateTime m_now;
    qint64 m_monotonic = 0;
};
