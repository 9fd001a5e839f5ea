#include "Channels/ChannelOptions.h"
#include "Channels/cRelay.h"
#include "CommunicatePC/remoteControlServer.h"
#include "Core/cLogger.h"
#include "Core/registry.h"
#include "Modules/cDevice.h"
#include "Modules/cModuleComplement.h"
#include "Modules/parserObject.h"
#include "mainwindow.h"
#include "support/RegistryCleanup.h"
#include "support/SimBus.h"
#include "support/TempRoot.h"

#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

// Start-up builds the module objects, relays and the parser thread, and the
// program detects the desktop run's modules over the simulated bus.
class tst_mainwindowdevices : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { qunsetenv("RAVELSTOCK_BUS"); }
    void detectsDefaultComplement();
    void modulesAskedAtStart();
    void lifetimeOverTwoWindows();
};

void tst_mainwindowdevices::detectsDefaultComplement()
{
    TempRoot root;
    SimBus sim({ QStringLiteral("1=4AI"), QStringLiteral("2=8RP"), QStringLiteral("3=6DI6RO"),
        QStringLiteral("4=4AO") });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    qputenv("RAVELSTOCK_BUS", sim.devicePath().toLocal8Bit());

    auto w = std::make_unique<MainWindow>();
    QTRY_VERIFY_WITH_TIMEOUT(w->parser(), 20000);
    QCOMPARE(listDevice.size(), 6);
    for (int i = 0; i < 6; ++i)
        QCOMPARE(int(listDevice.at(i)->slot), i + 1);
    QCOMPARE(listRelays.size(), 48);
    QCOMPARE(int(listRelays.at(47)->number), 47);
    QCOMPARE(int(RelayControlOffset), 9000);
    QThread* parserThread = w->parser()->thread();
    QVERIFY(parserThread != QThread::currentThread());
    QVERIFY(parserThread->isRunning());

    // Every slot is asked at start-up.
    QTRY_COMPARE_WITH_TIMEOUT(slotTypes, (QList<int> { 1, 2, 4, 5, 0, 0 }), 30000);
    for (int slot = 1; slot <= 4; ++slot) {
        QCOMPARE(int(listDevice.at(slot - 1)->deviceType), slot == 3 ? 4 : slot == 4 ? 5 : slot);
        QVERIFY(listDevice.at(slot - 1)->online);
    }
    for (int i = 0; i < 14; ++i)
        QVERIFY(listRelays.at(i)->enable);
    QVERIFY(!listRelays.at(14)->enable);
    // Slots 5 and 6 stay silent: the search for modules ends once their
    // watchdogs have asked them again (6 s and a detection step).
    QTRY_VERIFY_WITH_TIMEOUT(!cModuleComplement::searching(), 15000);

    QSignalSpy finished(parserThread, &QThread::finished);
    w.reset(); // joins the parser thread
    QCOMPARE(finished.count(), 1);

    // The event log names the modules found (the shutdown wrote it out).
    const QString logText = QString::fromUtf8(root.read(QStringLiteral("Log.txt")));
    for (int slot = 1; slot <= 4; ++slot)
        QVERIFY2(
            logText.contains(QStringLiteral("Модуль %1 включен").arg(slot)), qPrintable(logText));
    QVERIFY(!logText.contains(QStringLiteral("выключен")));
}

// Every slot is asked at start-up, not when its watchdog first expires: with
// the watchdog period stretched to ten minutes the modules are still found,
// and their channels are live once start-up is done.
void tst_mainwindowdevices::modulesAskedAtStart()
{
    TempRoot root;
    SimBus sim({ QStringLiteral("1=4AI"), QStringLiteral("2=8RP") });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    qputenv("RAVELSTOCK_BUS", sim.devicePath().toLocal8Bit());
    cDevice::setTimeScale(100.0);
    struct ScaleReset
    {
        ~ScaleReset() { cDevice::setTimeScale(1.0); }
    } reset;

    auto w = std::make_unique<MainWindow>();
    QTRY_COMPARE_WITH_TIMEOUT(slotTypes, (QList<int> { 1, 2, 0, 0, 0, 0 }), 30000);
    {
        cRankedLocker locker(&mListAnalogIn);
        for (int i = 0; i < 4; ++i)
            QVERIFY(listAnalogIn.at(i)->enabled);
    }
    w.reset();
}

// What one window leaves behind for the next (tests, a restart of the view):
// no dangling PC link server, entries queued while the threads end are
// written, the module list is filled under its mutex while the parser runs,
// and slots are numbered 1 to 6 each time.
void tst_mainwindowdevices::lifetimeOverTwoWindows()
{
    TempRoot root;
    deleteRegistryObjects();
    auto w = std::make_unique<MainWindow>();
    QVERIFY(remoteServer);

    // Holds the module list while Init runs: it must wait for the mutex.
    std::atomic<int> sizeWhileHeld { -1 };
    std::atomic<bool> holding { false };
    std::unique_ptr<QThread> holder(QThread::create([&] {
        cRankedLocker locker(&mListDev);
        holding = true;
        // Past Init (a second after the window is made); nothing marks Init
        // waiting on the mutex.
        QThread::msleep(2500);
        sizeWhileHeld = listDevice.size();
    }));
    holder->start();
    QTRY_VERIFY_WITH_TIMEOUT(holding.load(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(w->parser(), 20000);
    QVERIFY(holder->wait(20000));
    QCOMPARE(sizeWhileHeld.load(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(listDevice.size(), 6, 20000);

    connect(
        w->parser(), &QObject::destroyed, this,
        [] { myLogger->addMess(QStringLiteral("разбор завершён"), 2, 5); }, Qt::DirectConnection);
    w.reset();
    QCOMPARE(remoteServer, nullptr);
    const QString logText = QString::fromUtf8(root.read(QStringLiteral("Log.txt")));
    QVERIFY2(logText.contains(QStringLiteral("Завершение программы")), qPrintable(logText));
    QVERIFY2(logText.contains(QStringLiteral("разбор завершён")), qPrintable(logText));

    deleteRegistryObjects();
    w = std::make_unique<MainWindow>();
    QTRY_COMPARE_WITH_TIMEOUT(listDevice.size(), 6, 20000);
    for (int i = 0; i < 6; ++i)
        QCOMPARE(int(listDevice.at(i)->slot), i + 1);
    w.reset();
    deleteRegistryObjects();
}

QTEST_MAIN(tst_mainwindowdevices)
#include "tst_mainwindowdevices.moc"
