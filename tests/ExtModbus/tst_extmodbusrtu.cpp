/*
 * Runs the slave engine against Modbus masters over a pseudo-terminal pair: the engine opens end
 * A, named by RAVELSTOCK_RS485, and the RTU masters open end B. Tests that change the global
 * systemOptions do so under mSysOpt, then call reinit() and poll until the change shows. Three
 * tests add a second engine on TCP, which shares the register image but has to keep its own login.
 * Throughout, exceptionOf() gives 0 for a normal answer, the exception code for a refusal and -1
 * for silence.
 */
#include "Access/cLoginBackoff.h"
#include "Core/registry.h"
#include "ExtModbus/cExtModbus.h"
#include "support/LogCapture.h"
#include "support/LoopThreads.h"
#include "support/ModbusPeer.h"
#include "support/SlaveRig.h"
#include "support/SlaveSetup.h"
#include "support/SocatPty.h"
#include "support/TempRoot.h"

#include <QtTest>

#include <atomic>
#include <cerrno>
#include <modbus.h>
#include <mutex>
#include <thread>

// The Modbus RTU slave on the RS-485 line, against masters not written here
// on the far end of a pseudo-terminal pair.
class tst_extmodbusrtu : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void requests_data();
    void requests();
    void onlyItsOwnAddress();
    void broadcastIsNeverAnswered();
    void followsTheRole();
    void lineLoginIsItsOwn();
    void loginsAtOnceStayApart();
    void levelReadsStayApart();
    void lineBackoff();
    void missingDevice();
    void mbpollMaster();

private:
    // One pair serves the whole run; two masters on the line simply open the same end B.
    SocatPty m_line;
};

// Qt Test runs this once before the first test and skips the tests if it fails, so a pair that
// cannot start is reported once, with its own error text.
void tst_extmodbusrtu::initTestCase()
{
    QVERIFY2(m_line.start(), qPrintable(m_line.errorString()));
    qputenv("RAVELSTOCK_RS485", m_line.endA().toLocal8Bit());
    SlaveSetup::prepareAccess();
}

// Runs before each test and each data row. onlyItsOwnAddress() leaves Addr at 5 and
// missingDevice() leaves the variable on a path that is no serial line, while the other tests need
// end A and address 17.
void tst_extmodbusrtu::init()
{
    qputenv("RAVELSTOCK_RS485", m_line.endA().toLocal8Bit());
    SlaveSetup::setSlaveOptions(1);
}

void tst_extmodbusrtu::requests_data()
{
    SlaveSetup::addSharedRequests();
    // Function 4, address 0, quantity 0: the address exists, so the refusal is exception 3,
    // illegal data value, and not 2.
    QTest::newRow("quantity 0") << QByteArray("04 0000 0000") << 3;
    // libmodbus frames a request of an unknown function as function code alone.
    QTest::newRow("function 8") << QByteArray("08") << 1;
    QTest::newRow("function 43") << QByteArray("2b") << 1;
}

void tst_extmodbusrtu::requests()
{
    QFETCH(QByteArray, pdu);
    // Each row gets an engine of its own, which ends with the scope, so a row never talks to one
    // that an earlier request has upset.
    SlaveRig rig(BackendRtu);
    QCOMPARE(rig.initResult(), 0);
    ModbusPeer master = ModbusPeer::rtu(m_line.endB(), 17);
    QVERIFY(master.isConnected());
    QTEST(master.exceptionOf(pdu), "exception");
    // An ordinary read on the same connection shows that the slave still answers in step after the
    // request.
    QCOMPARE(master.read(4, 75, 1), QVector<quint16>({ 2 }));
}

void tst_extmodbusrtu::onlyItsOwnAddress()
{
    SlaveRig rig(BackendRtu);
    ModbusPeer stranger = ModbusPeer::rtu(m_line.endB(), 5);
    // Silence can only be established by waiting it out, so a short timeout bounds the cost of
    // each expected -1.
    stranger.setTimeoutMs(700);
    QCOMPARE(stranger.exceptionOf("04 0000 0001"), -1);
    ModbusPeer master = ModbusPeer::rtu(m_line.endB(), 17);
    QCOMPARE(master.read(4, 0, 2), QVector<quint16>({ 3 * 256 + 1, 0 }));
    // Another configured address takes effect at the next re-open.
    {
        // The inner block releases mSysOpt before reinit() is called.
        cRankedLocker locker(&mSysOpt);
        systemOptions.Modbus.Addr = 5;
    }
    rig.reinit();
    // The new address is polled for because the re-open takes time. Once it answers, silence at 17
    // means that the address has moved, not that the line is down.
    QTRY_VERIFY_WITH_TIMEOUT(stranger.read(4, 0, 2) == QVector<quint16>({ 3 * 256 + 1, 0 }), 10000);
    master.setTimeoutMs(700);
    QCOMPARE(master.exceptionOf("04 0000 0001"), -1);
}

void tst_extmodbusrtu::broadcastIsNeverAnswered()
{
    SlaveRig rig(BackendRtu);
    // Address 0 is the Modbus broadcast address. Replies from several slaves would collide on the
    // line, so none may answer it.
    ModbusPeer everyone = ModbusPeer::rtu(m_line.endB(), 0);
    everyone.setTimeoutMs(700);
    // A refused write, an unknown function, a read: silence for each.
    QCOMPARE(everyone.exceptionOf("05 0000 ff00"), -1);
    QCOMPARE(everyone.exceptionOf("08"), -1);
    QCOMPARE(everyone.exceptionOf("04 0000 0001"), -1);
    ModbusPeer master = ModbusPeer::rtu(m_line.endB(), 17);
    // An answer at 17 proves that the silence above came from the address and not from a dead
    // line.
    QCOMPARE(master.read(4, 75, 1), QVector<quint16>({ 2 }));
}

void tst_extmodbusrtu::followsTheRole()
{
    SlaveRig rig(BackendRtu);
    ModbusPeer master = ModbusPeer::rtu(m_line.endB(), 17);
    master.setTimeoutMs(700);
    QCOMPARE(master.exceptionOf("04 0006 0001"), 0);
    // Round 0 tries role 0 and round 1 role 2; either has to close the line. Going back to role 1
    // each time also shows that the device can be opened again after a close.
    for (int round = 0; round < 2; ++round) {
        {
            cRankedLocker locker(&mSysOpt);
            systemOptions.TypeModbusRTU = round == 0 ? 0 : 2;
        }
        rig.reinit();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.engine().hasContext(), 5000);
        QCOMPARE(rig.engine().backend(), BackendNone);
        QCOMPARE(master.exceptionOf("04 0006 0001"), -1);
        {
            cRankedLocker locker(&mSysOpt);
            systemOptions.TypeModbusRTU = 1;
        }
        rig.reinit();
        QTRY_VERIFY_WITH_TIMEOUT(rig.engine().hasContext(), 5000);
        // The context may exist before the slave answers, so the first answer is polled for as
        // well.
        QTRY_COMPARE_WITH_TIMEOUT(master.exceptionOf("04 0006 0001"), 0, 5000);
    }
}

void tst_extmodbusrtu::lineLoginIsItsOwn()
{
    SlaveRig line(BackendRtu);
    SlaveRig tcp(BackendTcp);
    ModbusPeer master = ModbusPeer::rtu(m_line.endB(), 17);
    ModbusPeer network = ModbusPeer::tcp(tcp.waitForPort());
    QVERIFY(master.isConnected() && network.isConnected());
    // 0x13ec is 5100, analogInChan1NeedReadCalibrations in the register map. Without a login its
    // read is refused with exception 1, so this request tells whether a login is in force.
    QCOMPARE(master.exceptionOf("03 13ec 0001"), 1);
    // Sixteen registers of two bytes fill the 32 bytes of accessPass at holding address 300.
    QVERIFY(master.write(300, ModbusPeer::textRegisters("8642", 16)));
    // Until the check is done the line answers "busy".
    QTRY_COMPARE_WITH_TIMEOUT(master.exceptionOf("03 13ec 0001"), 0, 10000);
    // The line is logged in by now, so a login shared between the engines would show here as 0.
    QCOMPARE(network.exceptionOf("03 13ec 0001"), 1);
    // Every master on the line shares the line's login.
    ModbusPeer second = ModbusPeer::rtu(m_line.endB(), 17);
    QCOMPARE(second.exceptionOf("03 13ec 0001"), 0);
}

void tst_extmodbusrtu::loginsAtOnceStayApart()
{
    SlaveRig line(BackendRtu);
    SlaveRig tcp(BackendTcp);
    const int port = tcp.waitForPort();
    QVERIFY(port > 0);

    // The two masters send their passwords at the same moment, round after
    // round, each switching between the two passwords out of step with the
    // other, and each must get its own level every time: the two engines
    // share one register image. Up to 200 rounds; a slow machine stops
    // after a minute, with at least 20 done.
    constexpr int rounds = 200;
    constexpr int fewest = 20;
    std::atomic<bool> enough { false };
    std::atomic<int> begun[2] { { 0 }, { 0 } };
    std::atomic<int> done[2] { { 0 }, { 0 } };
    std::atomic<bool> failed { false };
    std::mutex wrongMutex;
    QString wrong;
    const auto loginLoop = [&](ModbusPeer& master, int me, const char* who) {
        const char* passwords[] = { SlaveSetup::factoryPass, SlaveSetup::expertPass };
        const quint16 levels[] = { 255, 63 };
        for (int i = 0; i < rounds && !failed && !enough; ++i) {
            begun[me] = i + 1;
            // Neither master starts round i before the other has reached it, which makes the two
            // logins overlap. The flags are tested here too, or a loop whose partner has stopped
            // would spin forever.
            while (begun[1 - me] < i + 1 && !failed && !enough)
                std::this_thread::yield(); // the other master's turn to be ready
            if (failed || enough)
                break;
            // In round 0 the line (me 0) takes index 0 and expects 255 while the network (me 1)
            // takes index 1 and expects 63; in round 1 they swap.
            const int k = (i + me) % 2;
            QString got = QStringLiteral("no answer");
            if (master.write(300, ModbusPeer::textRegisters(passwords[k], 16))) {
                QElapsedTimer clock;
                clock.start();
                // "Busy" (no value) or the level before, until the check is done.
                while (clock.elapsed() < 10000) {
                    const QVector<quint16> level = master.read(4, 300, 1);
                    // The level before is 0 in the first round and the other password's level
                    // later, as each master alternates. In round 1 the line expects 63 and reads
                    // past 255; any other value ends the wait and is judged below.
                    if (level.size() == 1 && level.at(0) != (i == 0 ? 0 : levels[1 - k])) {
                        got = QString::number(level.at(0));
                        break;
                    }
                }
            }
            // A failed write, ten seconds without a new level and a level that is not this
            // master's own all end up here.
            if (got != QString::number(levels[k])) {
                // Both loops can fail at the same time, and wrong is a plain QString.
                std::lock_guard<std::mutex> locker(wrongMutex);
                wrong = QStringLiteral("%1, round %2: level %3 for %4")
                            .arg(QLatin1String(who))
                            .arg(i)
                            .arg(got)
                            .arg(levels[k]);
                failed = true;
                return;
            }
            done[me] = i + 1;
        }
    };
    // Declared after everything the loops capture by reference, so it is destroyed before any of
    // that.
    LoopThreads threads;
    threads.run([&] {
        // Each peer is created and used on its own thread alone; the loops share only the atomics
        // and the guarded text.
        ModbusPeer master = ModbusPeer::rtu(m_line.endB(), 17);
        master.setTimeoutMs(10000);
        loginLoop(master, 0, "line");
    });
    threads.run([&] {
        ModbusPeer master = ModbusPeer::tcp(port);
        master.setTimeoutMs(10000);
        loginLoop(master, 1, "network");
    });
    (void)QTest::qWaitFor(
        [&] { return failed || (done[0] == rounds && done[1] == rounds); }, 60000);
    // Has to be set before join(): it ends both loops, even one waiting for its partner. Running
    // out of time is no failure in itself, as the count of finished rounds decides below.
    enough = true;
    QVERIFY(threads.join());
    std::lock_guard<std::mutex> locker(wrongMutex);
    QVERIFY2(!failed, qPrintable(wrong));
    QVERIFY2(done[0] >= fewest && done[1] >= fewest,
        qPrintable(QStringLiteral("%1 and %2 rounds").arg(done[0]).arg(done[1])));
}

void tst_extmodbusrtu::levelReadsStayApart()
{
    SlaveRig line(BackendRtu);
    SlaveRig tcp(BackendTcp);
    ModbusPeer master = ModbusPeer::rtu(m_line.endB(), 17);
    ModbusPeer network = ModbusPeer::tcp(tcp.waitForPort());
    QVERIFY(master.isConnected() && network.isConnected());
    master.setTimeoutMs(10000);
    network.setTimeoutMs(10000);
    QVERIFY(master.write(300, ModbusPeer::textRegisters(SlaveSetup::factoryPass, 16)));
    QVERIFY(network.write(300, ModbusPeer::textRegisters(SlaveSetup::expertPass, 16)));
    QTRY_COMPARE_WITH_TIMEOUT(master.read(4, 300, 1), QVector<quint16>({ 255 }), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(network.read(4, 300, 1), QVector<quint16>({ 63 }), 10000);

    // Both read their level at once, over and over; each answer is its own
    // connection's, though both engines refresh the same item.
    std::atomic<int> lineWrong { 0 };
    std::atomic<int> networkWrong { 0 };
    std::atomic<int> finished { 0 };
    LoopThreads threads;
    // A read that fails returns something other than the one expected value, so it counts as wrong
    // too. The levels 255 and 63 differ, which makes a mix-up visible on either side.
    const auto reads = [&](ModbusPeer& peer, quint16 level, std::atomic<int>& wrong) {
        for (int i = 0; i < 2000 && !threads.stop; ++i)
            if (peer.read(4, 300, 1) != QVector<quint16>({ level }))
                ++wrong;
        ++finished;
    };
    threads.run([&] { reads(master, 255, lineWrong); });
    threads.run([&] { reads(network, 63, networkWrong); });
    const bool ended = QTest::qWaitFor([&] { return finished == 2; }, 120000);
    // The threads are joined before ended is judged, so a timeout cannot leave the test while they
    // still use its local counters.
    QVERIFY(threads.join());
    QVERIFY(ended);
    QCOMPARE(lineWrong.load(), 0);
    QCOMPARE(networkWrong.load(), 0);
}

void tst_extmodbusrtu::lineBackoff()
{
    TempRoot root;
    LogCapture log;
    std::atomic<qint64> now { 1000000 };
    // The back-off reads its time from now, so the test steps through holds without sleeping.
    // Clock, table and engine are declared in this order because each uses the one before and must
    // be destroyed first.
    cLoginBackoff table([&now] { return now.load(); });
    SlaveRig line(BackendRtu, &table);
    ModbusPeer master = ModbusPeer::rtu(m_line.endB(), 17);
    // A serial line has no host address; its failures are counted under a default-constructed
    // QHostAddress.
    QVERIFY(master.isConnected());
    // The line is one peer: every master on it shares its back-off.
    const QHostAddress theLine;
    const auto guess = [&master](const char* text) {
        QVERIFY(master.write(300, ModbusPeer::textRegisters(text, 16)));
    };
    guess("0000");
    QTRY_COMPARE(table.failures(theLine), 1);
    // The count can rise before the line has stopped answering "busy". Waiting for a normal answer
    // makes sure that the 6 below comes from the hold and not from the check still running.
    QTRY_COMPARE_WITH_TIMEOUT(master.exceptionOf("04 0006 0001"), 0, 5000);
    // Held: a password is refused unchecked with "busy"; other requests are
    // served; the count does not grow.
    const QByteArray pdu = SlaveSetup::passwordPdu("1111");
    QCOMPARE(master.exceptionOf(pdu), 6);
    QCOMPARE(table.failures(theLine), 1);
    ModbusPeer second = ModbusPeer::rtu(m_line.endB(), 17);
    QCOMPARE(second.exceptionOf(pdu), 6);
    // A step of 500 is enough to end the hold after the first failure: the next guess is checked
    // and counted as the second.
    now += 500;
    guess("0001");
    QTRY_COMPARE(table.failures(theLine), 2);
    QTRY_COMPARE_WITH_TIMEOUT(master.exceptionOf("04 0006 0001"), 0, 5000);
    QCOMPARE(master.exceptionOf(pdu), 6);
    // Two guesses have failed by now, yet the log holds a single wrong-password line.
    QCOMPARE(SlaveSetup::wrongPasswordLines(log), 1);
    // After the hold the right password logs the line in.
    now += 1000;
    guess("8642");
    QTRY_COMPARE_WITH_TIMEOUT(master.exceptionOf("03 13ec 0001"), 0, 10000);
    // A successful login clears the count, so a later mistake starts from the first failure again.
    QCOMPARE(table.failures(theLine), 0);
    QCOMPARE(master.read(4, 300, 1), QVector<quint16>({ 255 }));
}

void tst_extmodbusrtu::missingDevice()
{
    qputenv("RAVELSTOCK_RS485", QByteArray("/nonexistent/ttyS1"));
    cExtModbus engine;
    // An absent device is no error for init(): it returns 0 and leaves the engine without a
    // context.
    QCOMPARE(engine.init(BackendRtu), 0);
    QVERIFY(!engine.hasContext());
    // A device that exists but is no serial line does not open.
    QTemporaryFile notALine;
    QVERIFY(notALine.open());
    qputenv("RAVELSTOCK_RS485", notALine.fileName().toLocal8Bit());
    // The temporary file exists but cannot be set up as a serial port, which gives -1, again
    // without a context.
    QCOMPARE(engine.reinit(BackendRtu), -1);
    QVERIFY(!engine.hasContext());
}

void tst_extmodbusrtu::mbpollMaster()
{
    SlaveRig rig(BackendRtu);
    QString out;
    // Here the master is the mbpoll program. -0 makes addresses count from 0, -1 polls once and -t
    // 3 selects input registers, so register 0 has to print 769, the 3 * 256 + 1 of
    // onlyItsOwnAddress().
    const int rc
        = ModbusPeer::mbpoll({ "-m", "rtu", "-b", "9600", "-P", "none", "-s", "2", "-a", "17", "-0",
                                 "-1", "-t", "3", "-r", "0", "-c", "2", m_line.endB() },
            &out);
    QVERIFY2(rc == 0, qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("[0]: \t769")), qPrintable(out));
    // -t 4 selects holding registers. Address 1 lies inside ipAddress and so names no entry; the
    // slave refuses it and mbpoll has to end with a nonzero code.
    QVERIFY(ModbusPeer::mbpoll({ "-m", "rtu", "-b", "9600", "-P", "none", "-s", "2", "-a", "17",
                                   "-0", "-1", "-t", "4", "-r", "1", "-c", "1", m_line.endB() },
                &out)
        != 0);
    QVERIFY2(
        out.contains(QStringLiteral("Illegal data address"), Qt::CaseInsensitive), qPrintable(out));
}

QTEST_GUILESS_MAIN(tst_extmodbusrtu)
#include "tst_extmodbusrtu.moc"
