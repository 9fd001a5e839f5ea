/*
 * Runs the event loop for a bounded number of rounds or timer ticks.
 */
#include "support/EventTurns.h"

#include <QSignalSpy>
#include <QtTest>

void EventTurns::drain(int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::sendPostedEvents();
        // Deferred deletes are asked for by type, as a plain sendPostedEvents() may hold them
        // back.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

bool EventTurns::ticks(QTimer* timer, int n, int timeoutMs)
{
    QSignalSpy spy(timer, &QTimer::timeout);
    return QTest::qWaitFor([&] { return spy.count() >= n; }, timeoutMs);
}
