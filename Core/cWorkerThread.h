#pragma once

#include <QString>
#include <QThread>

#include <memory>

// One worker object and the thread it runs in, owned together. The worker is
// moved into the thread at once; the thread is not started. stop() asks the
// worker's loop to end (interruption request), quits the thread's event loop
// and waits for it. The destructor stops the thread, then deletes the worker
// (its thread has ended, so nothing runs in it any more), then the thread.
class cWorkerThread
{
public:
    explicit cWorkerThread(std::unique_ptr<QObject> worker, const QString& name = QString());
    ~cWorkerThread();

    cWorkerThread(const cWorkerThread&) = delete;
    cWorkerThread& operator=(const cWorkerThread&) = delete;

    QThread* thread() const { return m_thread.get(); }
    QObject* object() const { return m_worker.get(); }
    template <typename T> T* worker() const { return static_cast<T*>(m_worker.get()); }

    void start(QThread::Priority priority = QThread::InheritPriority);
    // Ends a thread: asks its loop to stop, quits it and waits. A null or
    // ended thread is left as it is.
    static void stopThread(QThread* thread);
    void stop();

private:
    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<QObject> m_worker;
};
