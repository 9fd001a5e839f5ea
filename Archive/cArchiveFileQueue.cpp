/*
 * Carries out archive file work on its own thread, in the order it was handed over. A caller takes
 * a Job from the free list, fills it without holding the lock and links it at the tail; run takes
 * jobs from the head, passes them to cArchiveFileWork and returns them to the free list. One mutex
 * guards both lists, the two job counters and the stop flag.
 */
#include "Archive/cArchiveFileQueue.h"

#include "Archive/cArchiveFileWork.h"

#include <cstring>

namespace {

// Room for the largest hour record and last-values file, so that the pool's
// buffers never grow in the steady state.
constexpr int jobBytes = 1024;

} // namespace

cArchiveFileQueue::cArchiveFileQueue(cArchiveFileWork* files, QObject* parent)
    : QThread(parent)
    , m_files(files)
{
    setObjectName(QStringLiteral("archive files"));
}

cArchiveFileQueue::~cArchiveFileQueue()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    // A running thread leaves its loop only when the queue is empty, so wait returns after the
    // jobs already handed over are done.
    m_wake.notify_one();
    wait();
    // Not run (never started): what is left is dropped with the pool.
    for (Job* list : { m_head, m_free }) {
        while (list) {
            Job* next = list->next;
            delete list;
            list = next;
        }
    }
}

// A reused job keeps its old contents, so whoever takes one must set every field its kind uses.
// The pool grows when no job is free, and the allocation happens outside the lock.
cArchiveFileQueue::Job* cArchiveFileQueue::takeFree()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_free) {
            Job* job = m_free;
            m_free = job->next;
            job->next = nullptr;
            return job;
        }
    }
    auto* job = new Job;
    job->bytes.reserve(jobBytes);
    return job;
}

// m_tail is null exactly when the queue is empty, which decides whether the job is linked behind
// another or becomes the head. The job belongs to the queue from here on.
void cArchiveFileQueue::push(Job* job)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_tail)
            m_tail->next = job;
        else
            m_head = job;
        m_tail = job;
        ++m_handed;
    }
    m_wake.notify_one();
}

namespace {

void copyInto(QByteArray* to, const QByteArray& from)
{
    // resize within the reserved capacity keeps the buffer; assignment would
    // share (and later free) the caller's.
    to->resize(from.size());
    if (!from.isEmpty())
        std::memcpy(to->data(), from.constData(), size_t(from.size()));
}

} // namespace

void cArchiveFileQueue::pushBytes(Kind kind, const QString& path, const QByteArray& bytes)
{
    Job* job = takeFree();
    job->kind = kind;
    job->path = path;
    copyInto(&job->bytes, bytes);
    push(job);
}

void cArchiveFileQueue::appendRecord(const QString& path, const QByteArray& record)
{
    pushBytes(Kind::Append, path, record);
}

void cArchiveFileQueue::writeLastValues(const QString& path, const QByteArray& file)
{
    pushBytes(Kind::LastValues, path, file);
}

void cArchiveFileQueue::pushHour(
    Kind kind, const QString& path, const QString& hourName, const QString& current)
{
    Job* job = takeFree();
    job->kind = kind;
    job->path = path;
    job->hourName = hourName;
    job->current = current;
    push(job);
}

void cArchiveFileQueue::finishHour(
    const QString& source, const QString& hourName, const QString& current)
{
    pushHour(Kind::FinishHour, source, hourName, current);
}

void cArchiveFileQueue::resumeHour(const QString& current, const QString& hourName)
{
    pushHour(Kind::ResumeHour, current, hourName);
}

// Waits only for jobs handed over before the call. With 7 handed and 5 finished it returns once 7
// are finished, even if an eighth has arrived; this works because jobs finish in order.
void cArchiveFileQueue::waitUntilDone()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const quint64 target = m_handed;
    m_done.wait(lock, [this, target] { return m_finished >= target || !isRunning(); });
}

// Runs without the mutex, as the job is in neither list meanwhile. What path means depends on the
// kind: the source file for FinishHour, the current one for ResumeHour.
void cArchiveFileQueue::doJob(Job* job)
{
    switch (job->kind) {
    case Kind::Append:
        m_files->appendRecord(job->path, job->bytes);
        break;
    case Kind::LastValues:
        m_files->writeLastValues(job->path, job->bytes);
        break;
    case Kind::FinishHour:
        m_files->finishHour(job->path, job->hourName, job->current);
        job->hourName.clear();
        job->current.clear();
        break;
    case Kind::ResumeHour:
        m_files->resumeHour(job->path, job->hourName);
        job->hourName.clear();
        break;
    }
}

void cArchiveFileQueue::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_head || m_stop; });
        if (!m_head)
            break; // stopped with nothing left
        Job* job = m_head;
        m_head = job->next;
        // Without this the next push would link its job behind one that has left the queue, and it
        // would never be run.
        if (!m_head)
            m_tail = nullptr;
        // File work can be slow, so the lock is released and callers can go on queueing.
        lock.unlock();
        doJob(job);
        lock.lock();
        job->next = m_free;
        m_free = job;
        // Raised only after the work is done, since waitUntilDone takes this count as proof of
        // completion.
        ++m_finished;
        m_done.notify_all();
    }
}
