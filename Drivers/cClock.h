#pragma once

#include <QDateTime>
#include <QMutex>

#include <map>
#include <memory>

class QSemaphore;
class QThread;
class cClockTimer;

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
    // A clock that runs the program's timers itself takes a cClockTimer
    // due at that monotonic reading and returns true; the system clock
    // leaves them to the event loop. Both are called with timerLinks() held.
    virtual bool schedule(cClockTimer* timer, qint64 dueMonotonic);
    virtual void unschedule(cClockTimer* timer);

    static QDateTime currentDateTime() { return instance().now(); }
    static qint64 currentMSecsSinceEpoch() { return instance().msecsSinceEpoch(); }
    static qint64 currentMonotonicMSecs() { return instance().monotonicMSecs(); }

protected:
    // One lock for every link between a timer and the clock that runs it:
    // timers and clocks live in different threads.
    static QMutex& timerLinks();
    friend class cClockTimer;
};

// A clock that shows what the test sets. advance* is time passing (the
// monotonic clock moves with it); set() is the clock being set (it does not).
// With driveTimers(true) the cClockTimers started while it is installed run
// on its time: advance fires each one that falls due, in order, at its due
// reading, so a test shows that nothing happened in a window without waiting
// for it. A timer of another thread fires in its own thread: advance posts
// it there and returns once its slots ran (or its object or thread is gone).
class cManualClock : public cClock
{
public:
    explicit cManualClock(const QDateTime& start)
        : m_now(start)
    {
    }
    ~cManualClock() override;
    QDateTime now() const override;
    qint64 msecsSinceEpoch() const override { return now().toMSecsSinceEpoch(); }
    qint64 monotonicMSecs() const override;
    void set(const QDateTime& t);
    void advanceSecs(qint64 s) { advanceMSecs(s * 1000); }
    void advanceMSecs(qint64 ms);

    void driveTimers(bool on);
    bool schedule(cClockTimer* timer, qint64 dueMonotonic) override;
    void unschedule(cClockTimer* timer) override;

private:
    struct Due
    {
        qint64 at;
        quint64 order; // timers due at one reading fire in the order started
        bool operator<(const Due& o) const { return at != o.at ? at < o.at : order < o.order; }
    };
    // Timers of threads that ended fire no more (as with Qt's own timers).
    static void threadEnded(QThread* thread);
    static void watch(QThread* thread);
    void dropTimersOf(QThread* thread);
    void moveTo(qint64 monotonic);

    mutable QMutex m_mutex; // the readings
    QDateTime m_now;
    qint64 m_monotonic = 0;
    // Under timerLinks():
    bool m_drivesTimers = false;
    quint64 m_order = 0;
    std::map<Due, cClockTimer*> m_due;
    cClockTimer* m_firing = nullptr; // posted to its thread, not run yet
    std::shared_ptr<QSemaphore> m_fired;
};
