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

    static cClock& instance();
    // Installs a clock (nullptr restores the system clock); not owned.
    static void setInstance(cClock* clock);
    static QDateTime currentDateTime() { return instance().now(); }
    static qint64 currentMSecsSinceEpoch() { return instance().msecsSinceEpoch(); }
};

// A clock that shows what the test sets.
class cManualClock : public cClock
{
public:
    explicit cManualClock(const QDateTime& start) : m_now(start) {}
    QDateTime now() const override { return m_now; }
    qint64 msecsSinceEpoch() const override { return m_now.toMSecsSinceEpoch(); }
    void set(const QDateTime& t) { m_now = t; }
    void advanceSecs(qint64 s) { m_now = m_now.addSecs(s); }
    void advanceMSecs(qint64 ms) { m_now = m_now.addMSecs(ms); }

private:
    QDateTime m_now;
};
