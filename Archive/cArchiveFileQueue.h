#pragma once

#include <QByteArray>
#include <QString>
#include <QThread>

#include <condition_variable>
#include <mutex>

class cArchiveFileWork;

// The archive writer's file thread and the list of work the tick hands it, in
// tick order. The work items come from a pool that is refilled as they are
// done and keep their byte buffers, so in the steady state handing a record
// over copies its bytes and allocates nothing (a queued call would allocate an
// event and a functor for every record). When the storage stalls the pool
// grows: records wait in memory, none is dropped.
//
// cArchiveFileQueue (its own thread, "archive files"): runs cArchiveFileWork's
// append / last values / hour change / resumed hour in the order handed
// over; not owned.
class cArchiveFileQueue : public QThread
{
public:
    explicit cArchiveFileQueue(cArchiveFileWork* files, QObject* parent = nullptr);
    // Does what was handed over, then stops.
    ~cArchiveFileQueue() override;

    // Each copies what it is given; callable from one thread (the writer's).
    void appendRecord(const QString& path, const QByteArray& record);
    void writeLastValues(const QString& path, const QByteArray& file);
    void finishHour(const QString& source, const QString& hourName, const QString& current);
    void resumeHour(const QString& current, const QString& hourName);

    // Returns when everything handed over before the call is done (at once
    // when the thread does not run).
    void waitUntilDone();

protected:
    void run() override;

private:
    enum class Kind { Append, LastValues, FinishHour, ResumeHour };
    struct Job
    {
        Kind kind = Kind::Append;
        QString path;
        QString hourName;
        QString current; // the hour a finished hour's job leaves alone
        QByteArray bytes;
        Job* next = nullptr;
    };

    Job* takeFree();
    void push(Job* job);
    void pushBytes(Kind kind, const QString& path, const QByteArray& bytes);
    void pushHour(Kind kind, const QString& path, const QString& hourName,
        const QString& current = QString());
    void doJob(Job* job);

    cArchiveFileWork* m_files;
    std::mutex m_mutex;
    std::condition_variable m_wake; // work or stop for the thread
    std::condition_variable m_done; // a job finished, for waitUntilDone
    Job* m_head = nullptr; // oldest waiting job
    Job* m_tail = nullptr;
    Job* m_free = nullptr; // pool of done jobs
    quint64 m_handed = 0;
    quint64 m_finished = 0;
    bool m_stop = false;
};
