#pragma once

#include "Core/Counter.h"
#include "Drivers/cClockTimer.h"

#include <QDate>
#include <QDateTime>
#include <QMutex>
#include <QObject>

// The totalising counter of one analog input: the running value summed in
// double, the record's settings, and the daily close.
//
// Threads: the object lives in its input's thread. count() runs in the parser
// thread; the Modbus slave and the PC link change the settings from theirs.
// Everything is guarded by one leaf mutex (taken after mListAnalogIn, never
// with the input's history mutex held); the close tick belongs to the
// object's thread.
//
// Daily close: a 1 s tick judges wall time (cClock): it closes when a reset
// moment lies between the previous tick and now, and never twice for one day.
// A clock set forward over several days closes once; one set back over the
// reset time does not close again. A reset time moved by the settings arms
// its next moment from now: today's when it lies ahead, even after today's
// close, else tomorrow's. nextClose() shows the next moment.
class cAnalogCounter : public QObject
{
    Q_OBJECT

public:
    static constexpr int tickMs = 1000;

    explicit cAnalogCounter(QObject* parent = nullptr);
    ~cAnalogCounter() override;

    // What a reading adds over ms milliseconds: value seconds per delimiter
    // (a delimiter of 0 counts as 1).
    static double increment(qint64 ms, double value, int delimiter);

    // The input was switched on (a running counter restarts its clock and
    // arms the close) or off (the close stops).
    void setInputEnabled(bool on);
    // Takes every setting but the running value; a zero delimiter and an
    // invalid reset time keep the previous ones.
    void apply(const Counter& c, bool inputEnabled);
    // One reading of the input's value, counted over the time since the
    // previous one. That time is the monotonic clock's (cClock): setting the
    // date forward or back adds or takes nothing.
    void count(double value);

    void setValue(double v);
    // Stores v as the previous period's value; returns it as stored.
    float setPrevValue(double v);
    // The running value; NaN while the input or the counter is off.
    double current(bool inputEnabled) const;
    // The running value whatever the state (the input's history).
    double total() const;
    // A consistent copy of the record.
    Counter record() const;
    // The next reset moment the counter will close at; invalid while the
    // counter does not run.
    QDateTime nextClose() const;
    // Closes the period now: the running value becomes the previous value and
    // joins the total; closed() hands it on.
    void close();
    // The close tick, for tests that wait for its turns.
    cClockTimer* tickTimer() { return &m_tick; }

signals:
    // The period closed with this value.
    void closed(double value);

private:
    void restartClock();
    // Starts (on) or stops the daily close; the tick runs in the object's thread.
    void arm(bool on);
    // One tick: closes once when the wall clock has passed a reset moment
    // since the last tick, never twice for one day.
    void checkClose();

    mutable QMutex m_mutex; // m_record, m_total, the clock, the close state
    Counter m_record; // its running value mirrors m_total
    double m_total = 0; // the running value, summed in double
    qint64 m_clockMs = -1; // monotonic reading of the previous count; -1 = not started
    bool m_armed = false;
    QDateTime m_lastTick; // the wall time the close was last judged at
    QDate m_closedDay; // the day of the reset moment closed last
    // Short tick of the daily close: the close is judged on wall time, so a
    // clock change (date page, hwclock, time sync) never moves it.
    cClockTimer m_tick;
};
