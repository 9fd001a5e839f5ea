/*
 * Repeats a step function while a button is held: press runs it at once and sets the next due
 * time, from which due catches up to the given clock time.
 */
#include "Grafika/Models/cSmeltRepeat.h"

void cSmeltRepeat::press(qint64 nowMs, const Step& step)
{
    m_held = true;
    m_count = 0;
    m_interval = firstInterval;
    fire(step);
    m_next = nowMs + m_interval;
}

int cSmeltRepeat::due(qint64 nowMs, const Step& step)
{
    int moved = 0;
    while (m_held && m_next <= nowMs) {
        if (fire(step))
            ++moved;
        // Counting from the due time keeps the pace: after a press at 0, a call at 800 runs the
        // steps of 250, 500 and 750. A refused step moves the time on too, so the loop ends.
        m_next += m_interval;
    }
    return moved;
}

int cSmeltRepeat::untilNext(qint64 nowMs) const
{
    return m_next > nowMs ? int(m_next - nowMs) : 0;
}

bool cSmeltRepeat::fire(const Step& step)
{
    if (!step())
        return false;
    // The eleventh step switches to the fast pace.
    if (m_count == slowSteps)
        m_interval = fastInterval;
    ++m_count;
    return true;
}
