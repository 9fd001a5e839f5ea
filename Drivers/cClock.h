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

    static cClock& instance();
    // Installs a clock (nullptr restores the system clock); not owned.
    static void setInstance(cClock* clock);
    static QDateTime currentDateTime() { return instance().now(); }
};

// A clock that shows what the test sets.
class cManualClock : public cClock
{
public:
    explicit cManualClock(const QDateTime& start) : m_now(start) {}
    QDateTime now() const override { return m_now; }
    void set(const QDateTime& t) { m_now = t; }
    void advanceSecs(qint64 s) { m_now = m_now.addSecs(s); }
    void advanceMSecs(qint64 ms) { m_now = m_now.addMSecs(ms); }

private:
    QDateTime m_now;
};
