#pragma once

#include "Drivers/worker.h"

#include <QMutex>
#include <QThread>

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

    QThread thread;
    std::unique_ptr<worker> w;

private:
    mutable QMutex m_mutex;
    std::vector<Transaction> m_replies;
};

// A request for the register of that name.
Transaction busRequest(dir_t dir, unsigned char slot, const char* name, qint32 count = 0);
