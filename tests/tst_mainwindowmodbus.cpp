#include "CommunicatePC/FtpServer.h"
#include "Core/registry.h"
#include "ExtModbus/cExtModbus.h"
#include "mainwindow.h"
#include "support/ModbusPeer.h"
#include "support/PtyPair.h"
#include "support/SocatPty.h"
#include "support/TempRoot.h"

#include <QMessageBox>
#include <QThread>
#include <QtTest>

#include <memory>

// The main window's Modbus slaves: both engines and their threads made by
// Init, the TCP one started, the RS-485 one by the role, both re-opened by
// updateSystemOptions with the current settings.
class tst_mainwindowmodbus : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        qunsetenv("RAVELSTOCK_BUS");
        qunsetenv("RAVELSTOCK_RS485");
    }
    void slavesFollowTheSettings();
    void masterLineErrorShownOnce();
};

void tst_mainwindowmodbus::slavesFollowTheSettings()
{
    TempRoot root;
    PtyPair bus;
    QVERIFY(bus.isValid());
    qputenv("RAVELSTOCK_BUS", bus.devicePath().toLocal8Bit());
    SocatPty line;
    QVERIFY2(line.start(), qPrintable(line.errorString()));
    qputenv("RAVELSTOCK_RS485", line.endA().toLocal8Bit());

    auto w = std::make_unique<MainWindow>();
    QTRY_VERIFY_WITH_TIMEOUT(w->tcpSlaveThread() && w->tcpSlaveThread()->isRunning(), 20000);
    // The window's start-up reads the settings files and re-opens the links
    // from them: settings changed before it ends are read over (under load
    // the slave then left the port the test had just found).
    QTRY_VERIFY_WITH_TIMEOUT(w->isStartupDone(), 20000);
    QVERIFY(w->rtuSlaveThread());
    QVERIFY(!w->rtuSlaveThread()->isRunning());
    QCOMPARE(w->tcpSlave()->thread(), w->tcpSlaveThread());
    QCOMPARE(w->tcpSlaveThread()->priority(), QThread::LowPriority);
    // One password budget for every protocol: guesses on FTP, the network
    // and the line draw on the same one.
    QVERIFY(w->ftpServer());
    QCOMPARE(&w->rtuSlave()->loginBackoff(), &w->tcpSlave()->loginBackoff());
    QCOMPARE(&w->ftpServer()->loginBackoff(), &w->tcpSlave()->loginBackoff());

    {
        cRankedLocker locker(&mSysOpt);
        systemOptions.Modbus.Port = 0;
        systemOptions.Modbus.Addr = 17;
        systemOptions.Modbus.Baudrate = 9600;
        systemOptions.Modbus.Parity = 0;
        systemOptions.TypeModbusRTU = 1;
    }
    w->updateSystemOptions();
    // The TCP slave re-opens on the new (free) port and its handler answers.
    QTRY_VERIFY_WITH_TIMEOUT(
        w->tcpSlave()->listeningPort() != 502 && w->tcpSlave()->listeningPort() > 0, 10000);
    ModbusPeer network = ModbusPeer::tcp(w->tcpSlave()->listeningPort());
    QCOMPARE(network.read(4, 0, 2), QVector<quint16>({ 3 * 256 + 1, 0 }));
    // The RS-485 slave starts with the role and answers on the line.
    QTRY_VERIFY_WITH_TIMEOUT(w->rtuSlaveThread()->isRunning(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(w->rtuSlave()->hasContext(), 10000);
    ModbusPeer master = ModbusPeer::rtu(line.endB(), 17);
    QCOMPARE(master.read(4, 75, 1), QVector<quint16>({ 2 }));

    // Role off: the line is closed, the loop stays.
    {
        cRankedLocker locker(&mSysOpt);
        systemOptions.TypeModbusRTU = 0;
    }
    w->updateSystemOptions();
    QTRY_VERIFY_WITH_TIMEOUT(!w->rtuSlave()->hasContext(), 10000);
    master.setTimeoutMs(700);
    QCOMPARE(master.exceptionOf("04 004b 0001"), -1);
    // And back, without a restart.
    {
        cRankedLocker locker(&mSysOpt);
        systemOptions.TypeModbusRTU = 1;
    }
    w->updateSystemOptions();
    QTRY_VERIFY_WITH_TIMEOUT(w->rtuSlave()->hasContext(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(master.exceptionOf("04 004b 0001"), 0, 10000);

    QSignalSpy tcpFinished(w->tcpSlaveThread(), &QThread::finished);
    w.reset(); // joins both slave threads before deleting the engines
    QCOMPARE(tcpFinished.count(), 1);
}

// RS-485 role 2 from the factory parameters and a line that cannot be opened:
// start-up tells the operator once, though the line is tried twice (when the
// master is made and at the first re-open of the links).
void tst_mainwindowmodbus::masterLineErrorShownOnce()
{
    TempRoot root;
    PtyPair bus;
    QVERIFY(bus.isValid());
    qputenv("RAVELSTOCK_BUS", bus.devicePath().toLocal8Bit());
    QVERIFY(root.write(QStringLiteral("rs485-is-a-file"), "x"));
    qputenv("RAVELSTOCK_RS485", root.file(QStringLiteral("rs485-is-a-file")).toLocal8Bit());
    QVERIFY(root.write(QStringLiteral("factoryparams.txt"),
        R"({"SN":1,"TypeModbusRTU":2,"TypeRavelstock":0,"manufactureDate":"2020.07.29"})"));

    MainWindow w;
    QTRY_VERIFY_WITH_TIMEOUT(w.isStartupDone(), 20000);
    QVERIFY(w.masterThread()->isRunning());
    auto boxes = [&w] {
        QList<QMessageBox*> found;
        for (QMessageBox* box : w.findChildren<QMessageBox*>())
            if (box->windowTitle() == QLatin1String("Connection Error extModbus"))
                found << box;
        return found;
    };
    QTRY_COMPARE_WITH_TIMEOUT(boxes().size(), 1, 10000);
    QCOMPARE(boxes().first()->text(), QStringLiteral("Could not connect serial port extModbus!"));
    // Nothing marks the end of the master's start-up; a second box would
    // follow the first within milliseconds.
    QTest::qWait(1000);
    QCOMPARE(boxes().size(), 1);
}

QTEST_MAIN(tst_mainwindowmodbus)
#include "tst_mainwindowmodbus.moc"
