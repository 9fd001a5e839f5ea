/*
 * Runs a worker object in a thread of its own and takes both down in a fixed order.
 */
#include "Core/cWorkerThread.h"

cWorkerThread::cWorkerThread(std::unique_ptr<QObject> worker, const QString& name)
    : m_thread(std::make_unique<QThread>())
    , m_worker(std::move(worker))
{
    if (!name.isEmpty())
        m_thread->setObjectName(name);
    // Qt moves only an object without a parent, and only from the thread it currently belongs to.
    m_worker->moveToThread(m_thread.get());
}

cWorkerThread::~cWorkerThread()
{
    stop();
    // The worker first: its thread object must outlive it.
    m_worker.reset();
    m_thread.reset();
}

void cWorkerThread::start(QThread::Priority priority)
{
    m_thread->start(priority);
}

void cWorkerThread::stopThread(QThread* thread)
{
    if (!thread)
        return;
    // The request comes first because quit() ends only an event loop, not a worker's own running
    // loop.
    thread->requestInterruption();
    thread->quit();
    thread->wait();
}

void cWorkerThread::stop()
{
    stopThread(m_thread.get());
}
