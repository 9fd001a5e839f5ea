/*
 * Calls done() before checking the clock, so even a zero time-out gets one look; the calling
 * thread sleeps between looks.
 */
#include "support/Poll.h"

#include <QElapsedTimer>
#include <QThread>

bool Poll::until(const std::function<bool()>& done, int timeoutMs, int stepMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QThread::msleep(static_cast<unsigned long>(stepMs));
    }
    return true;
}
