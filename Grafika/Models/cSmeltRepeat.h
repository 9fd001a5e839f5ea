#pragma once

#include <QtGlobal>

#include <functional>

// The auto-repeat of a held melt-number button, on milliseconds of a clock
// (cClock in the screen, set by hand in tests): one step at the press, ten
// more 250 ms apart, then one every 100 ms. A step that the number's bounds
// refuse is not counted. The screen's timer only wakes the repeat; the steps
// due are taken from the clock, so a late timer never slows the count.
class cSmeltRepeat
{
public:
    static constexpr int firstInterval = 250;
    static constexpr int fastInterval = 100;
    static constexpr int slowSteps = 10;

    using Step = std::function<bool()>; // true when the number moved

    // repeatCount := 0, one step now.
    void press(qint64 nowMs, const Step& step);
    // Runs every step due up to nowMs; returns the steps that moved.
    int due(qint64 nowMs, const Step& step);
    void release() { m_held = false; }

    bool isHeld() const { return m_held; }
    int repeatCount() const { return m_count; }
    int interval() const { return m_interval; }
    // Milliseconds from nowMs to the next step (0 when it is due).
    int untilNext(qint64 nowMs) const;

private:
    bool fire(const Step& step);

    bool m_held = false;
    int m_count = 0;
    int m_interval = firstInterval;
    qint64 m_next = 0;
};
