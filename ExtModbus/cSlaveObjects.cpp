#include "cSlaveObjects.h"

#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>

bool cSlaveObjects::inGuiThread(std::function<void()> fn) const
{
    if (QThread::currentThread() == m_home->thread()) {
        fn();
        return true;
    }
    // A standard mutex and condition rather than a QSemaphore: the hand-back
    // is then visible to ThreadSanitizer (Qt's own locking is not).
    struct Done
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool ran = false;
    };
    auto done = std::make_shared<Done>();
    QMetaObject::invokeMethod(
        m_home,
        [fn, done] {
            fn();
            std::lock_guard<std::mutex> lock(done->mutex);
            done->ran = true;
            done->changed.notify_one();
        },
        Qt::QueuedConnection);
    // The GUI thread may be waiting for this thread to end: then the wait
    // is given up rather than holding up the shutdown.
    std::unique_lock<std::mutex> lock(done->mutex);
    while (!done->changed.wait_for(
        lock, std::chrono::milliseconds(50), [&done] { return done->ran; })) {
        if (QThread::currentThread()->isInterruptionRequested())
            return false;
    }
    return true;
}
