#pragma once

#include "Drivers/worker.h"

#include <QMutex>
#include <QThread>

#include <atomic>
#include <ctime>
#include <memory>
#include <vector>

// The internal-bus worker on a line, in a thread of its own as the main window
// runs it, with every reply it hands on collected. start() starts the thread;
// the destructor stops and joins it.
class WorkerRig
{
public:
    // A test that answers the line by hand may ask for a longer wait for the
    // first reply byte than the bus's 25 ms.
    explicit WorkerRig(const QString& device, int responseTimeoutUs = worker::responseTimeoutUs);
    ~WorkerRig();
    WorkerRig(const WorkerRig&) = delete;
    WorkerRig& operator=(const WorkerRig&) = delete;

    void start() { thread.start(); }
    // Finishes the loop and joins the thread; false if it did not end in time.
    bool stop();
    void send(Transaction tr) { w->addTransInQueue(tr); }
    int replyCount() const;
    Transaction reply(int i) const;

    // The worker thread's own counters once it runs (Linux), -1 before: its
    // CPU time, and the read() calls it made (/proc task io, syscr).
    qint64 threadCpuNs() const;
    qint64 threadReadCalls() const;

    QThread thread;
    std::unique_ptr<worker> w;

private:
    mutable QMutex m_mutex;
    std::vector<Transaction> m_replies;
    std::atomic<bool> m_threadKnown { false };
    int m_threadId = 0;
    clockid_t m_threadClock {};
};

// A request for the register of that name.
Transaction busRequest(dir_t dir, unsigned char slot, const char* name, qint32 count = 0);
