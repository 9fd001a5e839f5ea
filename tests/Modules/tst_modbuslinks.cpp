#include "Channels/cMb_channel.h"
#include "Core/registry.h"
#include "Drivers/ext_modbus_master.h"
#include "ExtModbus/cExtModbus.h"
#include "Modules/cModbusLinkControl.h"
#include "mainwindow.h"
#include "support/EventTurns.h"
#include "support/MbServer.h"
#include "support/PtyPair.h"
#include "support/QueuedSpy.h"
#include "support/TempRoot.h"

#include <QMutex>
#include <QScopeGuard>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {
void setRole(int role)
{
    cRankedLocker locker(&mSysOpt);
    systemOptions.TypeModbusRTU = role;
    systemOptions.ModbusMaster.Baudrate = 9600;
    systemOptions.ModbusMaster.Parity = 0;
}

// A link thread that takes a while to end after its loop is asked to, as a
// loop that closes its line does.
class SlowToEnd : public QThread
{
    static constexpr unsigned long endingMs = 300;

protected:
    void run() override
    {
        exec();
        msleep(endingMs);
    }
};

QString running(QThread* tcp, QThread* rtu, QThread* master)
{
    return QStringLiteral("%1%2%3")
        .arg(tcp->isRunning() ? 'T' : '-')
        .arg(rtu->isRunning() ? 'R' : '-')
        .arg(master->isRunning() ? 'M' : '-');
}
} // namespace

// The Modbus link threads follow the RS-485 role: the TCP slave always, the
// RTU slave for role 1, the external master for role 2, nothing else for any
// other role; at run time, without a restart.
class tst_modbuslinks : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        setRole(0);
        qunsetenv("RAVELSTOCK_BUS");
        qunsetenv("RAVELSTOCK_RS485");
    }
    void roleSequence_data();
    void roleSequence();
    void rs485LinksTakeTurns_data();
    void rs485LinksTakeTurns();
    void mainWindowSwitchesLinks();
};

void tst_modbuslinks::roleSequence_data()
{
    QTest::addColumn<QList<int>>("roles");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("0 at start") << QList<int> { 0 } << QStringList { "T--" };
    QTest::newRow("1 then 2") << QList<int> { 1, 2 } << QStringList { "TR-", "T-M" };
    QTest::newRow("2 then 0") << QList<int> { 2, 0 } << QStringList { "T-M", "T--" };
    QTest::newRow("3 as 0") << QList<int> { 2, 3 } << QStringList { "T-M", "T--" };
    QTest::newRow("1 again and again")
        << QList<int> { 1, 1, 1 } << QStringList { "TR-", "TR-", "TR-" };
    QTest::newRow("back and forth")
        << QList<int> { 2, 1, 2, 0, 2 } << QStringList { "T-M", "TR-", "T-M", "T--", "T-M" };
    // Switched back before the stopped thread has even ended.
    QTest::newRow("quick return") << QList<int> { 2, 0, 2 } << QStringList { "T-M", "", "T-M" };
}

void tst_modbuslinks::roleSequence()
{
    QFETCH(QList<int>, roles);
    QFETCH(QStringList, expected);
    QThread tcp, rtu, master;
    // Threads left running by a failed check are ended before they go.
    auto joinAll = qScopeGuard([&] {
        for (QThread* t : { &tcp, &rtu, &master }) {
            t->quit();
            t->wait();
        }
    });
    QueuedSpy rtuStarted(&rtu, &QThread::started);
    cModbusLinkControl control;
    control.setThread(cModbusLinkControl::TcpSlave, &tcp);
    control.setThread(cModbusLinkControl::RtuSlave, &rtu);
    control.setThread(cModbusLinkControl::Master, &master);
    for (int i = 0; i < roles.size(); ++i) {
        control.apply(roles.at(i));
        if (!expected.at(i).isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(running(&tcp, &rtu, &master), expected.at(i), 5000);
    }
    if (roles == QList<int> { 1, 1, 1 }) {
        QTRY_COMPARE_WITH_TIMEOUT(rtuStarted.count(), 1, 5000);
        // A second start would come from a queued finished() here.
        EventTurns::drain();
        QCOMPARE(rtuStarted.count(), 1);
    }
    for (QThread* t : { &tcp, &rtu, &master }) {
        // Read before asking whether it runs: a stopped link may end between
        // the two, and an ended thread has no priority.
        const QThread::Priority priority = t->priority();
        if (t->isRunning())
            QCOMPARE(priority, QThread::LowPriority);
    }
    control.shutdown();
}

void tst_modbuslinks::rs485LinksTakeTurns_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("expected");
    QTest::newRow("master to RTU slave") << 2 << 1 << QStringLiteral("M+ M- R+");
    QTest::newRow("RTU slave to master") << 1 << 2 << QStringLiteral("R+ R- M+");
}

// The RTU slave and the master share the RS-485 line: the one that takes it
// over starts only after the other's thread has ended (its loop closes the
// line on the way out), however long that takes.
void tst_modbuslinks::rs485LinksTakeTurns()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, expected);
    // Declared before the threads: their last signals still note here.
    QMutex lock;
    QStringList events;
    QThread tcp;
    SlowToEnd rtu, master;
    auto joinAll = qScopeGuard([&] {
        for (QThread* t : { static_cast<QThread*>(&tcp), static_cast<QThread*>(&rtu),
                 static_cast<QThread*>(&master) }) {
            t->quit();
            t->wait();
        }
    });
    auto note = [&](const char* what) {
        QMutexLocker locker(&lock);
        events << QString::fromLatin1(what);
    };
    connect(
        &rtu, &QThread::started, &rtu, [&] { note("R+"); }, Qt::DirectConnection);
    connect(
        &rtu, &QThread::finished, &rtu, [&] { note("R-"); }, Qt::DirectConnection);
    connect(
        &master, &QThread::started, &master, [&] { note("M+"); }, Qt::DirectConnection);
    connect(
        &master, &QThread::finished, &master, [&] { note("M-"); }, Qt::DirectConnection);
    auto seen = [&] {
        QMutexLocker locker(&lock);
        return events.join(QLatin1Char(' '));
    };

    cModbusLinkControl control;
    control.setThread(cModbusLinkControl::TcpSlave, &tcp);
    control.setThread(cModbusLinkControl::RtuSlave, &rtu);
    control.setThread(cModbusLinkControl::Master, &master);
    control.apply(from);
    QTRY_COMPARE_WITH_TIMEOUT(seen().count(QLatin1Char('+')), 1, 5000);
    control.apply(to);
    QTRY_COMPARE_WITH_TIMEOUT(seen(), expected, 5000);
    QCOMPARE(running(&tcp, &rtu, &master), to == 1 ? QStringLiteral("TR-") : QStringLiteral("T-M"));
    control.shutdown();
}

void tst_modbuslinks::mainWindowSwitchesLinks()
{
    TempRoot root;
    PtyPair bus;
    QVERIFY(bus.isValid());
    qputenv("RAVELSTOCK_BUS", bus.devicePath().toLocal8Bit());
    MbServer line({ 4 });
    QVERIFY2(line.start(), qPrintable(line.errorString()));
    QVERIFY(line.set(4, "hr", 1, { 321 }));
    qputenv("RAVELSTOCK_RS485", line.devicePath().toLocal8Bit());

    auto w = std::make_unique<MainWindow>();
    QTRY_VERIFY_WITH_TIMEOUT(w->isStartupDone() || w->masterThread(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(w->tcpSlaveThread() && w->tcpSlaveThread()->isRunning(), 20000);
    QThread* tcp = w->tcpSlaveThread();
    QThread* rtu = w->rtuSlaveThread();
    QThread* master = w->masterThread();
    QCOMPARE(master->objectName(), QStringLiteral("ExtModbusMaster"));
    QVERIFY(modbusMaster);
    QCOMPARE(modbusMaster->thread(), master);
    QCOMPARE(running(tcp, rtu, master), QStringLiteral("T--"));

    setRole(2);
    w->updateSystemOptions();
    QTRY_COMPARE_WITH_TIMEOUT(running(tcp, rtu, master), QStringLiteral("T-M"), 5000);
    QCOMPARE(master->priority(), QThread::LowPriority);
    QTRY_VERIFY_WITH_TIMEOUT(modbusMaster->hasLine(), 5000);
    auto* ch = new cMb_channel;
    ch->setSlaveAddress(4);
    ch->setMbFunction(3);
    ch->setFirstRegister(1);
    ch->setDataType(1);
    ch->setUpdatePeriodMs(200);
    {
        cRankedLocker locker(&mListModbus);
        ch->setNumber(1);
        listMbChannels.append(ch);
    }
    ch->setEnable(true);
    auto value = [ch] {
        cRankedLocker locker(&mListModbus);
        return ch->getCurrentValue();
    };
    QTRY_COMPARE_WITH_TIMEOUT(value(), 321.0, 10000);

    // Off: the master stops and lets go of the line; the channel shows NaN.
    setRole(0);
    w->updateSystemOptions();
    QTRY_COMPARE_WITH_TIMEOUT(running(tcp, rtu, master), QStringLiteral("T--"), 5000);
    QVERIFY(!modbusMaster->hasLine());
    QTRY_VERIFY_WITH_TIMEOUT(std::isnan(value()), 15000);

    setRole(1);
    w->updateSystemOptions();
    QTRY_COMPARE_WITH_TIMEOUT(running(tcp, rtu, master), QStringLiteral("TR-"), 5000);
    setRole(3);
    w->updateSystemOptions();
    QTRY_COMPARE_WITH_TIMEOUT(running(tcp, rtu, master), QStringLiteral("T--"), 5000);

    // Master again: the line re-opens and values flow again.
    QVERIFY(line.set(4, "hr", 1, { 654 }));
    setRole(2);
    w->updateSystemOptions();
    QTRY_COMPARE_WITH_TIMEOUT(running(tcp, rtu, master), QStringLiteral("T-M"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(value(), 654.0, 10000);

    // Straight from master to RTU slave: the slave's thread starts only once
    // the master has ended and let go of the line, seen at the moment the
    // control starts it. (The slave's started() runs its loop, and the
    // master's finished() is delivered to the control while later slots of
    // it still run, so neither is a place to look.)
    QString atSlaveStart;
    auto seenAtStart = connect(
        w->linkControl(), &cModbusLinkControl::starting, this, [&](cModbusLinkControl::Link link) {
            if (link != cModbusLinkControl::RtuSlave)
                return;
            atSlaveStart = QStringLiteral("master %1, line %2")
                               .arg(master->isRunning() ? "running" : "ended")
                               .arg(modbusMaster->hasLine() ? "open" : "closed");
        });
    setRole(1);
    w->updateSystemOptions();
    QTRY_COMPARE_WITH_TIMEOUT(atSlaveStart, QStringLiteral("master ended, line closed"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(running(tcp, rtu, master), QStringLiteral("TR-"), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(w->rtuSlave()->hasContext(), 5000);
    disconnect(seenAtStart);
    setRole(2);
    w->updateSystemOptions();
    QTRY_COMPARE_WITH_TIMEOUT(running(tcp, rtu, master), QStringLiteral("T-M"), 5000);

    {
        cRankedLocker locker(&mListModbus);
        qDeleteAll(listMbChannels);
        listMbChannels.clear();
    }
    QSignalSpy finished(master, &QThread::finished);
    w.reset(); // joins the link threads before deleting the master
    QCOMPARE(finished.count(), 1);
    QVERIFY(!modbusMaster);
}

QTEST_MAIN(tst_modbuslinks)
#include "tst_modbuslinks.moc"
