#include "Channels/ChannelOptions.h"
#include "Core/registry.h"
#include "Drivers/worker.h"
#include "mainwindow.h"
#include "support/PtyPair.h"
#include "support/RtuFrames.h"
#include "support/TempRoot.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QtTest>

#include <memory>

// The main window's internal-bus worker: created by Init on the board's bus
// line, in a thread of its own, and joined at shutdown.
class tst_mainwindowbus : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { qunsetenv("RAVELSTOCK_BUS"); }
    void workerServesTheBusLine();
    void connectionErrorShownAfterInit();
};

void tst_mainwindowbus::workerServesTheBusLine()
{
    TempRoot root;
    PtyPair pty;
    QVERIFY(pty.isValid());
    qputenv("RAVELSTOCK_BUS", pty.devicePath().toLocal8Bit());

    auto w = std::make_unique<MainWindow>();
    QTRY_VERIFY_WITH_TIMEOUT(w->busWorker(), 20000);
    worker* bus = w->busWorker();
    QVERIFY(bus->thread() != QThread::currentThread());
    QVERIFY(bus->thread()->isRunning());
    QVERIFY(bus->hasLine());

    // Other objects may poll the line too; ours must come by.
    auto reachesLine = [&pty](const QByteArray& expected) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20000)
            if (pty.readFrame(1000, 3).contains(expected))
                return true;
        return false;
    };
    Transaction tr(READ, 6, cRegistersMap::getOffsetByName(QStringLiteral("uptime")));
    bus->addTransInQueue(tr);
    QVERIFY(reachesLine(RtuFrames::readRequest(6, 46, 2)));

    // An analog input's requests go to the same queue.
    QTRY_COMPARE_WITH_TIMEOUT(listAnalogIn.size(), 24, 20000);
    Transaction fromInput(READ, 5, cRegistersMap::getOffsetByName(QStringLiteral("chan1Status")));
    emit listAnalogIn.at(4)->sendToWorker(fromInput);
    QVERIFY(reachesLine(RtuFrames::readRequest(5, 2007, 1)));

    // A firmware update stops the bus (the loader write, then the line is
    // let go); the menu's restart reaches the worker, whose thread never runs
    // an event loop.
    Transaction loader(WRITE, 6, cRegistersMap::getOffsetByName(QStringLiteral("updateSoftware")));
    bus->addTransInQueue(loader);
    QByteArray request;
    QElapsedTimer t;
    t.start();
    auto isLoaderWrite = [](const QByteArray& f) {
        return f.size() >= 8 && quint8(f[0]) == 6 && quint8(f[1]) == 16 && quint8(f[2]) == 0x01
            && quint8(f[3]) == 0xF5;
    };
    while (t.elapsed() < 20000 && !isLoaderWrite(request))
        request = pty.readFrame(1000, 3);
    QVERIFY(isLoaderWrite(request));
    QVERIFY(pty.write(RtuFrames::writeEcho(request)));
    QTRY_VERIFY_WITH_TIMEOUT(bus->isStopped(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!bus->hasLine(), 10000);
    emit w->signalRestartModbus();
    QTRY_VERIFY_WITH_TIMEOUT(!bus->isStopped(), 5000);
    bus->addTransInQueue(tr);
    QVERIFY(reachesLine(RtuFrames::readRequest(6, 46, 2)));

    QThread* thread = bus->thread();
    QSignalSpy finished(thread, &QThread::finished);
    w.reset(); // joins the worker thread before deleting the worker
    QCOMPARE(finished.count(), 1);
}

void tst_mainwindowbus::connectionErrorShownAfterInit()
{
    TempRoot root;
    QVERIFY(root.write(QStringLiteral("bus-is-a-file"), "x"));
    qputenv("RAVELSTOCK_BUS", root.file(QStringLiteral("bus-is-a-file")).toLocal8Bit());
    MainWindow w;
    QTRY_VERIFY_WITH_TIMEOUT(w.isStartupDone(), 20000);
    QMessageBox* box = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((box = w.findChild<QMessageBox*>()) != nullptr, 10000);
    QCOMPARE(box->text(), QStringLiteral("Could not connect serial port!"));
    QCOMPARE(box->windowTitle(), QStringLiteral("Connection Error"));
    QVERIFY(box->isVisible());
}

QTEST_MAIN(tst_mainwindowbus)
#include "tst_mainwindowbus.moc"
