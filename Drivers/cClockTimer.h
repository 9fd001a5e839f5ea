#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class cClock;

// A timer on the program's clock seam (cClock): the event loop's QTimer,
// unless the installed clock runs timers itself (a test's cManualClock),
// which then fires it as its time passes. The clock is asked at each start.
// Like a QTimer it is started, stopped and fired in its object's thread.
class cClockTimer : public QObject
{
    Q_OBJECT
public:
    explicit cClockTimer(QObject* parent = nullptr);
    ~cClockTimer() override;

    void setInterval(int ms) { m_interval = ms; }
    int interval() const { return m_interval; }
    void setSingleShot(bool on) { m_singleShot = on; }
    bool isSingleShot() const { return m_singleShot; }
    bool isActive() const;

    // Calls f once, ms from now, unless context is gone by then.
    static void singleShot(int ms, QObject* context, std::function<void()> f);

public slots:
    void start();
    void start(int ms);
    void stop();

signals:
    void timeout();

private:
    friend class cManualClock;
    // From the clock that runs it, in this object's thread: the start of
    // that generation is due now; or the clock went away with ms left.
    void fire(quint64 generation);
    void detach(quint64 generation, qint64 leftMs);
    void unlink(); // under cClock::timerLinks()

    QTimer m_timer;
    // Under cClock::timerLinks(): the clock it is due on, if not the event
    // loop, and the count of starts and stops, which tells a fire posted
    // before a restart from one of the start in force.
    cClock* m_clock = nullptr;
    quint64 m_generation = 0;
    int m_interval = 0;
    bool m_singleShot = false;
    bool m_restoreInterval = false; // running out a period left by a clock
};
