#include "support/EventTurns.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <memory>

void EventTurns::drain(int rounds)
{
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

bool EventTurns::roundTrip(QObject* inThread, int timeoutMs)
{
    if (inThread->thread() == QThread::currentThread()) {
        drain();
        return true;
    }
    // Shared, so that a call that comes after the time-out finds it alive.
    auto done = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(inThread, [done] { done->release(); }, Qt::QueuedConnection);
    QElapsedTimer clock;
    clock.start();
    // The GUI loop turns meanwhile: the other thread may be waiting for it.
    while (!done->tryAcquire(1, 10)) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents();
    }
    return true;
}

bool EventTurns::ticks(QTimer* timer, int n, int timeoutMs)
{
    QSignalSpy spy(timer, &QTimer::timeout);
    return QTest::qWaitFor([&] { return spy.count() >= n; }, timeoutMs);
}
