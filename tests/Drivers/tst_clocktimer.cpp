/*
 * Tests the clock timer both on the Qt event loop and driven by a manual clock installed as the
 * global instance. In the driven tests an advance walks the monotonic reading through the due
 * readings, and the slots must have run by the time it returns. Tests with a second thread start
 * and stop the timer in the timer's own thread, and some keep that thread busy with clockReaches
 * so that a fire is posted but not yet run. Timers declared after the clock are destroyed before
 * it.
 */
#include "Drivers/cClock.h"
#include "Drivers/cClockTimer.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

// Waits, without an event loop, until the clock shows a reading: the advance
// took the timer due then.
bool clockReaches(const cClock& clock, qint64 at)
{
    // Counts real time, not the manual clock's, so a clock that is never advanced ends the spin
    // after 10 s.
    QDeadlineTimer deadline(10000);
    while (clock.monotonicMSecs() < at) {
        if (deadline.hasExpired())
            return false;
        // Only yields: processing events here would deliver the posted fire that the callers need
        // to keep waiting.
        QThread::yieldCurrentThread();
    }
    return true;
}

} // namespace

// The clock seam's timer: on the event loop by default; run by a test's
// manual clock when it drives timers.
class tst_clocktimer : public QObject
{
    Q_OBJECT
private slots:
    // Runs after each test function, also when a failed check returned early, so no test leaves
    // its clock installed for the next.
    void cleanup() { cClock::setInstance(nullptr); }

    void eventLoopWithoutADrivingClock();
    void eventLoopTimerMovedToAnotherThread();
    void manualClockFiresInOrderAtDueReadings();
    void repeatingTimerEveryInterval();
    void stopAndRestartInsideASlot();
    void singleShotGoneWithItsContext();
    void timersLeftWhenTheClockGoes();
    void timerOfAnotherThreadFiresThere();
    void timerDeletedWhileItsFireIsPosted();
    void timerRestartedWhileItsFireIsPosted_data();
    void timerRestartedWhileItsFireIsPosted();
    void timerWhoseThreadEndsMeanwhile();
};

void tst_clocktimer::eventLoopWithoutADrivingClock()
{
    // A manual clock that does not drive timers leaves them to Qt.
    cManualClock clock(QDateTime(QDate(2026, 1, 1), QTime(10, 0)));
    cClock::setInstance(&clock);
    cClockTimer timer;
    timer.setSingleShot(true);
    QSignalSpy fired(&timer, &cClockTimer::timeout);
    timer.start(10);
    QVERIFY(timer.isActive());
    // A minute on the manual clock must not fire the 10 ms timer. No event loop has run since
    // start either, so the count stays 0 until the spy's wait runs one.
    clock.advanceSecs(60);
    QCOMPARE(fired.count(), 0);
    QVERIFY(fired.wait(5000));
    QVERIFY(!timer.isActive());
}

void tst_clocktimer::eventLoopTimerMovedToAnotherThread()
{
    // Its event loop timer goes with it, and runs in the new thread.
    QThread worker;
    worker.start();
    cClockTimer timer;
    timer.setSingleShot(true);
    // An object can only be moved away by the thread it lives in. Hence the direct call here, and
    // the call made inside the worker when the timer comes back.
    timer.moveToThread(&worker);
    QSemaphore fired;
    std::atomic<bool> inWorker { false };
    // The timer is its own context object, so the slot runs in whichever thread the timer lives in
    // when it fires.
    connect(&timer, &cClockTimer::timeout, &timer, [&] {
        inWorker = QThread::currentThread() == &worker;
        fired.release();
    });
    // Blocks until start() has run in the worker. This connection type would deadlock if the timer
    // still lived in the calling thread.
    QMetaObject::invokeMethod(
        &timer, [&] { timer.start(10); }, Qt::BlockingQueuedConnection);
    QVERIFY(fired.tryAcquire(1, 5000));
    QVERIFY(inWorker);
    // Inside the lambda thread() is that of the test object, so the timer comes home before the
    // worker's event loop is ended.
    QMetaObject::invokeMethod(
        &timer, [&] { timer.moveToThread(thread()); }, Qt::BlockingQueuedConnection);
    worker.quit();
    // The join must come before the end of the function: destroying a QThread that is still
    // running ends the program.
    QVERIFY(worker.wait(10000));
}

void tst_clocktimer::manualClockFiresInOrderAtDueReadings()
{
    cManualClock clock(QDateTime(QDate(2026, 1, 1), QTime(10, 0)));
    clock.driveTimers(true);
    cClock::setInstance(&clock);
    cClockTimer late, early, tie;
    for (cClockTimer* t : { &late, &early, &tie })
        t->setSingleShot(true);
    QList<QPair<QString, qint64>> seen;
    // The name is captured by value because the parameter is gone by the time the slot runs; the
    // clock and the list outlive the connections' use.
    const auto record = [&](const char* name) {
        return [&, name] { seen.append({ QString::fromLatin1(name), clock.monotonicMSecs() }); };
    };
    connect(&late, &cClockTimer::timeout, this, record("late"));
    connect(&early, &cClockTimer::timeout, this, record("early"));
    connect(&tie, &cClockTimer::timeout, this, record("tie"));
    late.start(300);
    early.start(100);
    tie.start(300);

    // One millisecond short of the first due reading: nothing may fire early.
    clock.advanceMSecs(99);
    QVERIFY(seen.isEmpty());
    QVERIFY(early.isActive());
    clock.advanceMSecs(1);
    QCOMPARE(seen, (QList<QPair<QString, qint64>> { { "early", 100 } }));
    QVERIFY(!early.isActive());
    // One advance from 100 to 1100 passes both timers due at 300. Their slots must read 300, not
    // 1100, so the clock has to halt at each due reading; of the two, late was started first and
    // comes first.
    clock.advanceMSecs(1000);
    QCOMPARE(seen,
        (QList<QPair<QString, qint64>> { { "early", 100 }, { "late", 300 }, { "tie", 300 } }));
    QCOMPARE(clock.monotonicMSecs(), qint64(1100));
    // The wall clock moves by the same 1100 ms, from 10:00:00.000 to 10:00:01.100.
    QCOMPARE(clock.now(), QDateTime(QDate(2026, 1, 1), QTime(10, 0, 1, 100)));
}

void tst_clocktimer::repeatingTimerEveryInterval()
{
    cManualClock clock(QDateTime(QDate(2026, 1, 1), QTime(10, 0)));
    clock.driveTimers(true);
    cClock::setInstance(&clock);
    cClockTimer timer;
    QList<qint64> at;
    connect(&timer, &cClockTimer::timeout, this, [&] { at.append(clock.monotonicMSecs()); });
    timer.start(500);
    clock.advanceMSecs(1750);
    // 1750 ms hold three whole intervals; the next fire would be due at 2000.
    QCOMPARE(at, (QList<qint64> { 500, 1000, 1500 }));
    timer.stop();
    clock.advanceMSecs(5000);
    QCOMPARE(at.size(), 3);

    // A zero interval fires once a millisecond, never at one reading forever.
    at.clear();
    // The reading is now 1750 + 5000 = 6750. The first fire is due at once, at 6750, and the 3 ms
    // advance adds 6751, 6752 and 6753, which makes four.
    timer.start(0);
    clock.advanceMSecs(3);
    QCOMPARE(at, (QList<qint64> { 6750, 6751, 6752, 6753 }));
}

void tst_clocktimer::stopAndRestartInsideASlot()
{
    cManualClock clock(QDateTime(QDate(2026, 1, 1), QTime(10, 0)));
    clock.driveTimers(true);
    cClock::setInstance(&clock);
    cClockTimer watchdog, other;
    watchdog.setSingleShot(true);
    int watchdogFired = 0;
    connect(&watchdog, &cClockTimer::timeout, this, [&] { ++watchdogFired; });
    // Each tick of other restarts the watchdog: it never runs out.
    connect(&other, &cClockTimer::timeout, this, [&] { watchdog.start(250); });
    watchdog.start(250);
    other.start(200);
    // The watchdog is first due at 250, but the tick at 200 moves that to 450, the tick at 400 to
    // 650, and so on up to the tick at 2000.
    clock.advanceMSecs(2000);
    QCOMPARE(watchdogFired, 0);
    other.stop();
    // The tick at 2000 left the watchdog due at 2250. With other stopped nothing postpones it, and
    // this advance ends exactly there.
    clock.advanceMSecs(250);
    QCOMPARE(watchdogFired, 1);

    // A slot that deletes the timer it is called by.
    auto* once = new cClockTimer;
    once->setSingleShot(true);
    // The pointer is captured by value. Whoever emits the timeout must not touch the timer after
    // the slot returns.
    connect(once, &cClockTimer::timeout, this, [once] { delete once; });
    QPointer<cClockTimer> watch(once);
    once->start(10);
    clock.advanceMSecs(10);
    QVERIFY(watch.isNull());
}

void tst_clocktimer::singleShotGoneWithItsContext()
{
    cManualClock clock(QDateTime(QDate(2026, 1, 1), QTime(10, 0)));
    clock.driveTimers(true);
    cClock::setInstance(&clock);
    int kept = 0, gone = 0;
    QObject keeper;
    auto* leaving = new QObject;
    // A single shot hands back no timer to stop, so the context object's lifetime is the way to
    // cancel it, as the deletion of leaving shows.
    cClockTimer::singleShot(100, &keeper, [&] { ++kept; });
    cClockTimer::singleShot(100, leaving, [&] { ++gone; });
    delete leaving;
    clock.advanceMSecs(100);
    QCOMPARE(kept, 1);
    QCOMPARE(gone, 0);
    // A further second shows that the shot did not repeat.
    clock.advanceMSecs(1000);
    QCOMPARE(kept, 1);
}

void tst_clocktimer::timersLeftWhenTheClockGoes()
{
    // Declared outside the inner scope so that it outlives the clock it is started on.
    cClockTimer timer;
    timer.setSingleShot(true);
    QSignalSpy fired(&timer, &cClockTimer::timeout);
    {
        cManualClock clock(QDateTime(QDate(2026, 1, 1), QTime(10, 0)));
        clock.driveTimers(true);
        cClock::setInstance(&clock);
        timer.start(1000);
        clock.advanceMSecs(990);
        // The clock is uninstalled while it still exists, so no pointer to a destroyed clock stays
        // behind and the timer has to go on without it.
        cClock::setInstance(nullptr);
    }
    // The 10 ms it had left run on the event loop.
    QVERIFY(timer.isActive());
    QVERIFY(fired.wait(5000));
    QCOMPARE(fired.count(), 1);
}

void tst_clocktimer::timerOfAnotherThreadFiresThere()
{
    cManualClock clock(QDateTime(QDate(2026, 1, 1), QTime(10, 0)));
    clock.driveTimers(true);
    cClock::setInstance(&clock);
    QThread worker;
    worker.start();
    cClockTimer once, ticks, here;
    once.setSingleShot(true);
    here.setSingleShot(true);
    once.moveToThread(&worker);
    ticks.moveToThread(&worker);
    // Slots in the worker and in the test thread both append to the list, so each access takes
    // this lock.
    QMutex seenLock;
    QList<QPair<QString, qint64>> seen;
    const auto record = [&](const char* name, cClockTimer* timer) {
        connect(timer, &cClockTimer::timeout, timer, [&, name] {
            const QString where = QThread::currentThread() == &worker ? "worker" : "test";
            QMutexLocker lock(&seenLock);
            seen.append({ QString::fromLatin1(name) + "@" + where, clock.monotonicMSecs() });
        });
    };
    record("once", &once);
    record("ticks", &ticks);
    record("here", &here);
    // Started in their own thread, as a QTimer must be.
    QMetaObject::invokeMethod(
        &once, [&] { once.start(100); }, Qt::BlockingQueuedConnection);
    QMetaObject::invokeMethod(
        &ticks, [&] { ticks.start(200); }, Qt::BlockingQueuedConnection);
    here.start(150);
    // Returns a copy made under the lock, so the comparisons never read the list while a slot
    // appends to it.
    const auto seenNow = [&] {
        QMutexLocker lock(&seenLock);
        return seen;
    };

    clock.advanceMSecs(99);
    QVERIFY(seenNow().isEmpty());
    // Each slot ran in its timer's thread, at its due reading, before the
    // advance returned; the test thread's timer in between, in order.
    clock.advanceMSecs(1);
    QCOMPARE(seenNow(), (QList<QPair<QString, qint64>> { { "once@worker", 100 } }));
    // Goes from 100 to 600, end included, so the tick due at exactly 600 belongs to this advance.
    clock.advanceMSecs(500);
    QCOMPARE(seenNow(),
        (QList<QPair<QString, qint64>> { { "once@worker", 100 }, { "here@test", 150 },
            { "ticks@worker", 200 }, { "ticks@worker", 400 }, { "ticks@worker", 600 } }));
    QMetaObject::invokeMethod(
        &ticks, [&] { ticks.stop(); }, Qt::BlockingQueuedConnection);
    clock.advanceMSecs(1000);
    QCOMPARE(seenNow().size(), 5);

    // Timers go back to this thread before theirs ends.
    QMetaObject::invokeMethod(
        &once,
        [&] {
            // Both timers live in the worker, so one call running there can move both. Here too
            // thread() is the test object's.
            once.moveToThread(thread());
            ticks.moveToThread(thread());
        },
        Qt::BlockingQueuedConnection);
    worker.quit();
    QVERIFY(worker.wait(10000));
}

void tst_clocktimer::timerDeletedWhileItsFireIsPosted()
{
    cManualClock clock(QDateTime(QDate(2026, 1, 1), QTime(10, 0)));
    clock.driveTimers(true);
    cClock::setInstance(&clock);
    std::atomic<int> fired { 0 };
    std::atomic<bool> reached { false };
    // started holds the test back until the timer is armed at reading 0; leave keeps the thread
    // from processing events until the first count has been checked.
    QSemaphore started, leave;
    // A thread busy when its timer falls due deletes the timer instead of
    // running the fire posted to it.
    std::unique_ptr<QThread> busy(QThread::create([&] {
        auto timer = std::make_unique<cClockTimer>();
        timer->setSingleShot(true);
        // Connected without a context object, so the lambda would run directly in the thread that
        // emits the timeout.
        QObject::connect(timer.get(), &cClockTimer::timeout, [&] { ++fired; });
        timer->start(100);
        started.release();
        reached = clockReaches(clock, 100);
        timer.reset();
        leave.acquire();
        // Delivers whatever is still posted to this thread. A fire that survived the timer's
        // deletion would raise the count checked after the join.
        QCoreApplication::processEvents();
    }));
    busy->start();
    QVERIFY(started.tryAcquire(1, 10000));
    // This call has to return although the fire it waits for never runs.
    clock.advanceMSecs(100);
    QVERIFY(reached);
    QCOMPARE(fired.load(), 0);
    leave.release();
    QVERIFY(busy->wait(10000));
    QCOMPARE(fired.load(), 0);
}

void tst_clocktimer::timerRestartedWhileItsFireIsPosted_data()
{
    QTest::addColumn<bool>("singleShot");
    QTest::addColumn<int>("restartMs");
    // Readings of its fires up to 500 ms.
    QTest::addColumn<QList<qint64>>("fires");
    // The restart happens at reading 100, so the first fire falls at 100 + restartMs: 200, 400,
    // 200 and 150 in the four rows. Repeating timers then go on at the new interval up to and
    // including 500.
    QTest::newRow("single shot, same interval") << true << 100 << QList<qint64> { 200 };
    QTest::newRow("single shot, longer interval") << true << 300 << QList<qint64> { 400 };
    QTest::newRow("repeating, same interval")
        << false << 100 << QList<qint64> { 200, 300, 400, 500 };
    QTest::newRow("repeating, shorter interval")
        << false << 50 << QList<qint64> { 150, 200, 250, 300, 350, 400, 450, 500 };
}

void tst_clocktimer::timerRestartedWhileItsFireIsPosted()
{
    QFETCH(bool, singleShot);
    QFETCH(int, restartMs);
    cManualClock clock(QDateTime(QDate(2026, 1, 1), QTime(10, 0)));
    clock.driveTimers(true);
    cClock::setInstance(&clock);
    QThread worker;
    worker.start();
    cClockTimer timer;
    timer.setSingleShot(singleShot);
    timer.moveToThread(&worker);
    // The timer comes back to this thread before its own ends, also when a
    // check fails.
    const auto join = qScopeGuard([&] {
        QMetaObject::invokeMethod(
            &timer,
            [&] {
                timer.stop();
                timer.moveToThread(thread());
            },
            Qt::BlockingQueuedConnection);
        worker.quit();
        worker.wait(10000);
    });
    QMutex seenLock;
    QList<qint64> seen;
    connect(&timer, &cClockTimer::timeout, &timer, [&] {
        QMutexLocker lock(&seenLock);
        seen.append(clock.monotonicMSecs());
    });
    const auto seenNow = [&] {
        QMutexLocker lock(&seenLock);
        return seen;
    };
    QMetaObject::invokeMethod(
        &timer, [&] { timer.start(100); }, Qt::BlockingQueuedConnection);
    // Its thread is busy when the timer falls due at 100 ms, and restarts it
    // before the fire posted to it runs: that fire is of the old start.
    QSemaphore busy;
    std::atomic<bool> reached { false };
    // Queued without blocking, because this thread must go on to advance the clock while the
    // lambda spins waiting for reading 100.
    QMetaObject::invokeMethod(
        &timer,
        [&] {
            busy.release();
            reached = clockReaches(clock, 100);
            // Runs in the timer's own thread while the old fire is still in its event queue, so
            // the restart has to make that fire void.
            timer.start(restartMs);
        },
        Qt::QueuedConnection);
    QVERIFY(busy.tryAcquire(1, 10000));
    clock.advanceMSecs(100);
    QVERIFY(reached);
    QCOMPARE(seenNow(), QList<qint64>());
    QVERIFY(timer.isActive());
    // Stops one millisecond before the new due reading, for example at 100 + 299 = 399 for 300 ms.
    // A stale fire would show up here.
    clock.advanceMSecs(restartMs - 1);
    QCOMPARE(seenNow(), QList<qint64>());
    // Covers the rest up to reading 500: with 300 ms it is 500 - 100 - 299 = 101, from 399 on.
    clock.advanceMSecs(500 - 100 - (restartMs - 1));
    QTEST(seenNow(), "fires");
}

void tst_clocktimer::timerWhoseThreadEndsMeanwhile()
{
    cManualClock clock(QDateTime(QDate(2026, 1, 1), QTime(10, 0)));
    clock.driveTimers(true);
    cClock::setInstance(&clock);
    std::atomic<int> fired { 0 };
    std::atomic<bool> reached { false };
    // Created inside the thread but owned here, so the timer outlives its thread and can be
    // queried afterwards.
    std::unique_ptr<cClockTimer> timer;
    QSemaphore started;
    // The thread ends with the fire posted to it and never run: the advance
    // goes on, and the timer is no longer due.
    std::unique_ptr<QThread> ending(QThread::create([&] {
        timer = std::make_unique<cClockTimer>();
        QObject::connect(timer.get(), &cClockTimer::timeout, [&] { ++fired; });
        timer->start(100);
        started.release();
        // Once the clock shows 100 the function returns without processing events, and the posted
        // fire is lost with the thread.
        reached = clockReaches(clock, 100);
    }));
    ending->start();
    QVERIFY(started.tryAcquire(1, 10000));
    clock.advanceMSecs(100);
    QVERIFY(ending->wait(10000));
    QVERIFY(reached);
    QCOMPARE(fired.load(), 0);
    // The timer was never made single shot, so a normal fire would have left it active; losing its
    // thread must disarm it.
    QVERIFY(!timer->isActive());
    clock.advanceMSecs(1000);
    QCOMPARE(fired.load(), 0);
    timer.reset();
}

QTEST_GUILESS_MAIN(tst_clocktimer)
#include "tst_clocktimer.moc"
