/*
 * Checks the holder that pairs a worker object with its QThread: how the pair is set up, joined
 * and destroyed. A probe worker writes what it observes into a Seen record owned by the test
 * function, so the record can still be read once the worker is gone. A semaphore released inside
 * the worker's slot tells the test that the slot was entered before the holder is stopped or
 * destroyed.
 */
#include "Core/cWorkerThread.h"

#include <QPointer>
#include <QSemaphore>
#include <QtTest>

#include <atomic>

namespace {

// What a worker saw when it was deleted, and how its loop ended.
struct Seen
{
    bool deleted = false;
    bool threadObjectAlive = false;
    bool threadFinished = false;
    bool deletedInGuiThread = false;
    // Atomic because the worker's thread writes these two; the plain flags above are set in the
    // worker's destructor.
    std::atomic<bool> loopEnded { false };
    std::atomic<bool> finishedSlotRan { false };
};

class ProbeWorker : public QObject
{
public:
    ProbeWorker(Seen* seen, QSemaphore* running)
        : m_seen(seen)
        , m_running(running)
    {
    }
    ~ProbeWorker() override
    {
        m_seen->deleted = true;
        // QObject::thread() gives null once its QThread has been destroyed, so a non-null result
        // shows that the thread object outlived the worker.
        QThread* own = thread();
        m_seen->threadObjectAlive = own != nullptr;
        m_seen->threadFinished = own && own->isFinished();
        m_seen->deletedInGuiThread
            = QThread::currentThread() == QCoreApplication::instance()->thread();
    }

    // An endless loop like the slave engines': it returns when its thread's
    // interruption is requested.
    void loop()
    {
        // Released from inside the slot, so a test that acquires it knows the loop was entered,
        // not just that start() was called.
        m_running->release();
        while (!QThread::currentThread()->isInterruptionRequested())
            QThread::yieldCurrentThread();
        m_seen->loopEnded = true;
    }
    // The thread runs its event loop; the worker only says it is there.
    void idle() { m_running->release(); }
    void onFinished() { m_seen->finishedSlotRan = true; }

private:
    Seen* m_seen;
    QSemaphore* m_running;
};

} // namespace

// One worker and its thread owned together: the thread is joined before the
// worker goes, and the thread object outlives the worker.
class tst_workerthread : public QObject
{
    Q_OBJECT

private slots:
    void workerIsMovedAndThreadNamed();
    void destructionJoinsThenDeletesWorker_data();
    void destructionJoinsThenDeletesWorker();
    void stopJoinsAndKeepsTheWorker();
    void neverStartedHolderDeletesItsWorker();
};

void tst_workerthread::workerIsMovedAndThreadNamed()
{
    Seen seen;
    QSemaphore running;
    cWorkerThread holder(
        std::make_unique<ProbeWorker>(&seen, &running), QStringLiteral("ExtModbusMaster"));
    // The move must already have happened at construction, since the thread is not started in this
    // test.
    QCOMPARE(holder.object()->thread(), holder.thread());
    QCOMPARE(holder.thread()->objectName(), QStringLiteral("ExtModbusMaster"));
    QCOMPARE(holder.worker<ProbeWorker>(), holder.object());
    QVERIFY(!holder.thread()->isRunning());
}

void tst_workerthread::destructionJoinsThenDeletesWorker_data()
{
    QTest::addColumn<bool>("endlessLoop");
    QTest::newRow("loop ended by the interruption request") << true;
    QTest::newRow("event loop ended by quit") << false;
}

void tst_workerthread::destructionJoinsThenDeletesWorker()
{
    QFETCH(bool, endlessLoop);
    Seen seen;
    QSemaphore running;
    // Becomes null when the thread object is destroyed, which the last check reads after the
    // holder's scope has ended.
    QPointer<QThread> thread;
    {
        cWorkerThread holder(std::make_unique<ProbeWorker>(&seen, &running));
        auto* worker = holder.worker<ProbeWorker>();
        thread = holder.thread();
        connect(thread, &QThread::started, worker,
            endlessLoop ? &ProbeWorker::loop : &ProbeWorker::idle);
        // QThread emits finished from the ending thread, where the worker lives, so the slot runs
        // there before the join returns.
        connect(thread, &QThread::finished, worker, &ProbeWorker::onFinished);
        holder.start(QThread::LowPriority);
        QVERIFY(running.tryAcquire(1, 60000));
        QVERIFY(thread->isRunning());
    }
    QVERIFY(seen.deleted);
    // The idle row never enters loop(), so false is expected there.
    QCOMPARE(seen.loopEnded.load(), endlessLoop);
    QVERIFY(seen.finishedSlotRan);
    QVERIFY(seen.threadObjectAlive);
    QVERIFY(seen.threadFinished);
    QVERIFY(seen.deletedInGuiThread);
    QVERIFY(thread.isNull());
}

void tst_workerthread::stopJoinsAndKeepsTheWorker()
{
    Seen seen;
    QSemaphore running;
    cWorkerThread holder(std::make_unique<ProbeWorker>(&seen, &running));
    connect(holder.thread(), &QThread::started, holder.worker<ProbeWorker>(), &ProbeWorker::loop);
    holder.start();
    QVERIFY(running.tryAcquire(1, 60000));
    holder.stop();
    QVERIFY(holder.thread()->isFinished());
    QVERIFY(seen.loopEnded);
    QVERIFY(!seen.deleted);
    // A second stop, as the destructor makes after it, is harmless.
    holder.stop();
    cWorkerThread::stopThread(nullptr);
}

void tst_workerthread::neverStartedHolderDeletesItsWorker()
{
    Seen seen;
    QSemaphore running;
    {
        cWorkerThread holder(std::make_unique<ProbeWorker>(&seen, &running));
    }
    // No finished signal can come from a thread that never ran, so the worker's deletion must not
    // depend on one.
    QVERIFY(seen.deleted);
    QVERIFY(seen.threadObjectAlive);
    QVERIFY(!seen.loopEnded);
}

QTEST_GUILESS_MAIN(tst_workerthread)
#include "tst_workerthread.moc"
