/*
 * Runs a bus worker in its own thread and collects its replies for the test. The constructor only
 * wires the signals and moves the worker; its run() begins once the thread is started. Replies are
 * stored under a mutex, while the thread's CPU time and read calls are looked up through
 * identifiers taken inside that thread.
 */
#include "WorkerRig.h"

#include <QFile>
#include <QMutexLocker>

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

WorkerRig::WorkerRig(const QString& device, int responseTimeoutUs)
    : w(std::make_unique<worker>(nullptr, device))
{
    if (responseTimeoutUs != worker::responseTimeoutUs)
        w->setResponseTimeoutUs(responseTimeoutUs);
    // The direct connection runs the lambda in the emitting thread, hence the mutex shared with
    // replyCount() and reply().
    QObject::connect(
        w.get(), &worker::transReply, w.get(),
        [this](Transaction& tr) {
            QMutexLocker lock(&m_mutex);
            m_replies.push_back(tr);
        },
        Qt::DirectConnection);
    // Before run(), which holds the thread until the end.
    QObject::connect(
        &thread, &QThread::started, w.get(),
        [this] {
            // The flag is set last, since the readers check it before they use the id or the
            // clock.
            m_threadId = int(::syscall(SYS_gettid));
            if (pthread_getcpuclockid(pthread_self(), &m_threadClock) == 0)
                m_threadKnown = true;
        },
        Qt::DirectConnection);
    QObject::connect(&thread, &QThread::started, w.get(), &worker::run);
    w->moveToThread(&thread);
}

WorkerRig::~WorkerRig()
{
    stop();
}

bool WorkerRig::stop()
{
    // The worker is gone after the first stop, so the destructor's call does nothing after an
    // explicit one.
    if (!w)
        return true;
    // finish() comes first: quit() ends only the event loop, which the thread cannot reach while
    // run() holds it.
    w->finish();
    thread.quit();
    const bool ended = thread.wait(10000);
    w.reset();
    return ended;
}

int WorkerRig::replyCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_replies.size());
}

Transaction WorkerRig::reply(int i) const
{
    QMutexLocker lock(&m_mutex);
    return m_replies.at(size_t(i));
}

qint64 WorkerRig::threadCpuNs() const
{
    timespec ts;
    if (!m_threadKnown.load() || clock_gettime(m_threadClock, &ts) != 0)
        return -1;
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

qint64 WorkerRig::threadReadCalls() const
{
    if (!m_threadKnown.load())
        return -1;
    QFile io(QStringLiteral("/proc/self/task/%1/io").arg(m_threadId));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    // The kernel's line "syscr: 42" loses its six-character label and the blank, giving 42.
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("syscr:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

Transaction busRequest(dir_t dir, unsigned char slot, const char* name, qint32 count)
{
    Transaction tr(dir, slot, cRegistersMap::getOffsetByName(QString::fromLatin1(name)));
    tr.count = count;
    return tr;
}
