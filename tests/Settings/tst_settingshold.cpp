// The hold the menu puts on the network's settings writers: a writer thread
// waits while it lasts, the hold waits for a writer already inside, and a
// writer that gives up does not enter.
#include "Settings/cSettingsHold.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

class tst_settingshold : public QObject
{
    Q_OBJECT

private slots:
    void writerWaitsForTheRelease()
    {
        cSettingsHold* hold = cSettingsHold::instance();
        QSignalSpy released(hold, &cSettingsHold::released);
        hold->hold();
        hold->hold(); // nested: only the last release counts
        QVERIFY(hold->isHeld());
        std::atomic<bool> wrote { false };
        std::unique_ptr<QThread> writer(QThread::create([&wrote] {
            const cSettingsHold::Writer entry({});
            if (entry.entered())
                wrote = true;
        }));
        writer->start();
        // The writer is parked; nothing else tells when it got there.
        QVERIFY(!writer->wait(200));
        QVERIFY(!wrote);
        hold->release();
        QCOMPARE(released.count(), 0);
        QVERIFY(!writer->wait(100));
        hold->release();
        QCOMPARE(released.count(), 1);
        QVERIFY(writer->wait(10000));
        QVERIFY(wrote);
        QVERIFY(!hold->isHeld());
    }

    void holdWaitsForAWriterInside()
    {
        cSettingsHold* hold = cSettingsHold::instance();
        QSemaphore leave;
        std::atomic<bool> inside { false };
        std::unique_ptr<QThread> writer(QThread::create([&] {
            const cSettingsHold::Writer entry({});
            inside = true;
            leave.acquire();
        }));
        writer->start();
        QTRY_VERIFY(inside);
        hold->hold();
        std::atomic<bool> drained { false };
        std::unique_ptr<QThread> menu(QThread::create([&] {
            hold->waitForWriters();
            drained = true;
        }));
        menu->start();
        QVERIFY(!menu->wait(200));
        QVERIFY(!drained);
        leave.release();
        QVERIFY(menu->wait(10000));
        QVERIFY(drained);
        QVERIFY(writer->wait(10000));
        hold->release();
    }

    void writerGivesUp()
    {
        cSettingsHold* hold = cSettingsHold::instance();
        hold->hold();
        std::atomic<bool> stop { false };
        std::atomic<int> result { -1 };
        std::unique_ptr<QThread> writer(QThread::create([&] {
            const cSettingsHold::Writer entry([&stop] { return stop.load(); });
            result = entry.entered() ? 1 : 0;
        }));
        writer->start();
        stop = true;
        QVERIFY(writer->wait(10000));
        QCOMPARE(result.load(), 0);
        hold->release();
        // A writer that gave up left nothing behind: a hold drains at once.
        hold->hold();
        hold->waitForWriters();
        hold->release();
    }
};

QTEST_GUILESS_MAIN(tst_settingshold)
#include "tst_settingshold.moc"
