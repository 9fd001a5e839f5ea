#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class cClock;

// A timer on the program's clock seam (cClock): the event loop's QTimer,
// unless the installed clock runs timers itself (a test's cManualClock),
// which then fires it as its time passes. The clock is asked at each start.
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
    // From the clock that runs it: due now; or going away with ms left.
    void fire();
    void detach(qint64 leftMs);

    QTimer m_timer;
    cClock* m_clock = nullptr; // the clock it is due on, if not the event loop
    int m_interval = 0;
    bool m_singleShot = false;
    bool m_restoreInterval = false; // running out a period left by a clock
};
