#include "Core/registry.h"
#include "Drivers/cClock.h"
#include "ExtModbus/cExtModbus.h"
#include "ExtModbus/cExtModbusLookup.h"
#include "support/LogCapture.h"
#include "support/ModbusPeer.h"
#include "support/SlaveRig.h"
#include "support/SlaveSetup.h"
#include "support/TempRoot.h"

#include "Access/cLoginBackoff.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QTcpServer>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <future>

#include <modbus.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

// The Modbus TCP slave against masters not written here.
class tst_extmodbustcp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void requests_data();
    void requests();
    void identity();
    void makerWebSite();
    void writeHandsOnWholeItem();
    void formulaOutsideTheKeyboardRefused_data();
    void formulaOutsideTheKeyboardRefused();
    void loginPerConnection();
    void backoffPerAddress();
    void backoffTableIsBounded();
    void rightPasswordGetsTheNextTurn();
    void brokenClients();
    void portInUse();
    void stalledReaderIsClosed();
    void stalledReaderLearnsOfItsClose();
    void clientLimit();
    void idleClientsAreClosed();
    void partialRequestsAreClosed_data();
    void partialRequestsAreClosed();
    void placesPerAddress();
    void checkingConnectionOutlivesIdleTime();
    void loginGoesToItsOwnConnection();
    void mbpollMaster();
    void fuzzLeavesNoDescriptor();

private:
    static bool waitLevel(ModbusPeer& peer, int timeoutMs);
};

using SlaveSetup::expertPass;
using SlaveSetup::factoryPass;
using SlaveSetup::passwordPdu;
using SlaveSetup::wrongPasswordLines;

void tst_extmodbustcp::initTestCase()
{
    SlaveSetup::prepareAccess();
}

void tst_extmodbustcp::init()
{
    SlaveSetup::setSlaveOptions(0);
}

void tst_extmodbustcp::requests_data()
{
    SlaveSetup::addSharedRequests();
    QTest::newRow("two settings") << QByteArray("03 1388 0002") << 0;
    QTest::newRow("inside an item") << QByteArray("03 0001 0001") << 2;
    QTest::newRow("last coil") << QByteArray("01 002f 0001") << 0;
    QTest::newRow("all coils") << QByteArray("01 0000 0030") << 0;
    QTest::newRow("all discrete inputs") << QByteArray("02 0000 0050") << 0;
    QTest::newRow("quantity 0") << QByteArray("03 0000 0000") << 3;
    QTest::newRow("input quantity 126") << QByteArray("04 0000 007e") << 3;
    QTest::newRow("discrete 2000") << QByteArray("02 0000 07d0") << 2;
    QTest::newRow("freq name and unit") << QByteArray("03 2717 000c") << 0;
    QTest::newRow("freq past unit") << QByteArray("03 2717 000e") << 2;
    QTest::newRow("gap after last holding") << QByteArray("03 336f 0002") << 2;
    QTest::newRow("last holding item") << QByteArray("03 336f 0001") << 0;
    QTest::newRow("gap after last input") << QByteArray("04 0c97 0002") << 2;
    QTest::newRow("steel block in standard") << QByteArray("03 4e20 0001") << 2;
    QTest::newRow("relay write at level 0") << QByteArray("05 0000 ff00") << 1;
    QTest::newRow("display write is free") << QByteArray("06 0064 0001") << 0;
    QTest::newRow("second register") << QByteArray("06 0001 0001") << 2;
    QTest::newRow("write where nothing is") << QByteArray("06 000f 0001") << 2;
    QTest::newRow("write 124 registers") << QByteArray("10 0064 007c f8") << 3;
    QTest::newRow("byte count wrong") << QByteArray("10 0064 0001 04 00010002") << 3;
    QTest::newRow("write coils 1969") << QByteArray("0f 0000 07b1 f7") + QByteArray(494, '0') << 3;
    QTest::newRow("function 7") << QByteArray("07") << 1;
    QTest::newRow("function 0") << QByteArray("00 0000 0001") << 1;
    QTest::newRow("function 17") << QByteArray("11") << 1;
    QTest::newRow("function 43") << QByteArray("2b 0e 01 00") << 1;
    QTest::newRow("function 100") << QByteArray("64 0000 0001") << 1;
    QTest::newRow("too short") << QByteArray("03 00") << 3;
}

void tst_extmodbustcp::requests()
{
    QFETCH(QByteArray, pdu);
    TempRoot root; // a display write saves the system options
    SlaveRig rig(BackendTcp);
    const int port = rig.waitForPort();
    QVERIFY(port > 0);
    ModbusPeer peer = ModbusPeer::tcp(port);
    QVERIFY(peer.isConnected());
    QByteArray reply;
    QTEST(peer.exceptionOf(pdu, &reply), "exception");
    // The same connection goes on being served.
    QCOMPARE(peer.read(4, 6, 1), QVector<quint16>({ 0 }));
}

void tst_extmodbustcp::identity()
{
    SlaveRig rig(BackendTcp);
    ModbusPeer peer = ModbusPeer::tcp(rig.waitForPort());
    QVERIFY(peer.isConnected());
    // Versions "1.3", "2.0", "1.184" as bytes, low word first; standard edition.
    QCOMPARE(peer.read(4, 0, 7), QVector<quint16>({ 3 * 256 + 1, 0, 2, 0, 184 * 256 + 1, 0, 0 }));
    QCOMPARE(ModbusPeer::registersText(peer.read(4, 7, 16)), QStringLiteral("Равелсток").toUtf8());
    QCOMPARE(
        ModbusPeer::registersText(peer.read(4, 23, 16)), QStringLiteral("Варденбрук").toUtf8());
    // A register's two characters travel swapped: "RO" is 'O' high, 'R' low.
    const QVector<quint16> model = peer.read(4, 81, 8);
    QCOMPARE(model.value(0), quint16('O' * 256 + 'R'));
    QCOMPARE(ModbusPeer::registersText(model), QByteArray("ROC-3308B-CC+"));
    QCOMPARE(peer.read(4, 75, 1), QVector<quint16>({ 2 }));
    QCOMPARE(peer.read(3, 300, 16), QVector<quint16>(16, quint16('*' * 256 + '*')));
    {
        cRankedLocker locker(&mSysOpt);
        systemOptions.TypeRavelstock = 1;
    }
    rig.reinit();
    QTRY_COMPARE_WITH_TIMEOUT(peer.exceptionOf("04 0190 0001"), -1, 5000); // reconnected below
    // A -1 can also be a time-out of a loaded machine before the re-open: the
    // re-opened listener is the one that answers with the steel edition.
    auto edition = [&rig] { return ModbusPeer::tcp(rig.waitForPort()).read(4, 6, 1); };
    QTRY_COMPARE_WITH_TIMEOUT(edition(), QVector<quint16>({ 1 }), 10000);
    ModbusPeer steel = ModbusPeer::tcp(rig.waitForPort());
    QCOMPARE(steel.read(4, 6, 1), QVector<quint16>({ 1 }));
    QCOMPARE(ModbusPeer::registersText(steel.read(4, 7, 16)),
        QStringLiteral("Равелсток-Сталь").toUtf8());
    // Modules and channel values are out of the steel window.
    QCOMPARE(steel.exceptionOf("04 0190 0001"), 2);
    QCOMPARE(steel.exceptionOf("02 0000 0001"), 2);
    QCOMPARE(steel.exceptionOf("04 012c 0001"), 0);
}

void tst_extmodbustcp::makerWebSite()
{
    SlaveRig rig(BackendTcp);
    ModbusPeer peer = ModbusPeer::tcp(rig.waitForPort());
    QVERIFY(peer.isConnected());
    // Input registers 39..54: the build's default maker address, zero-padded.
    QCOMPARE(ModbusPeer::registersText(peer.read(4, 39, 16)), QByteArray("vardenbruk.example"));
}

void tst_extmodbustcp::writeHandsOnWholeItem()
{
    TempRoot root;
    SlaveRig rig(BackendTcp);
    QList<QPair<QString, QByteArray>> written;
    QObject::connect(
        &rig.engine(), &cExtModbus::signalToWorkerWrite, &rig.engine(),
        [&written](QString name, tModbusBuffer data) {
            written.append({ name, QByteArray(reinterpret_cast<const char*>(data.data), 8) });
        },
        Qt::DirectConnection);
    ModbusPeer peer = ModbusPeer::tcp(rig.waitForPort());
    QVERIFY(peer.isConnected());
    // Free items: the display mode (one register), three of them in one write.
    QCOMPARE(peer.exceptionOf("10 0064 0003 06 0005 0001 0001"), 0);
    rig.stop();
    QCOMPARE(written.size(), 3);
    QCOMPARE(written.at(0).first, QStringLiteral("displayMode"));
    QCOMPARE(written.at(0).second, QByteArray::fromHex("0500000000000000"));
    QCOMPARE(written.at(1).first, QStringLiteral("displayAutoscale"));
    QCOMPARE(written.at(2).first, QStringLiteral("displayArrows"));
}

void tst_extmodbustcp::formulaOutsideTheKeyboardRefused_data()
{
    QTest::addColumn<QByteArray>("formula");
    QTest::addColumn<int>("exception");
    QTest::newRow("x1-x2") << QByteArray("x1-x2") << 0;
    QTest::newRow("sqrt(x1)") << QByteArray("sqrt(x1)") << 0;
    QTest::newRow("x10") << QByteArray("x10") << 3;
    QTest::newRow("x1 > x2") << QByteArray("x1 > x2") << 3;
    QTest::newRow("Math.sin(x1)") << QByteArray("Math.sin(x1)") << 3;
    QTest::newRow("empty") << QByteArray() << 3;
}

void tst_extmodbustcp::formulaOutsideTheKeyboardRefused()
{
    QFETCH(QByteArray, formula);
    QFETCH(int, exception);
    TempRoot root;
    QStringList written; // outlives the engine, which appends to it
    SlaveRig rig(BackendTcp);
    QObject::connect(
        &rig.engine(), &cExtModbus::signalToWorkerWrite, &rig.engine(),
        [&written](QString name, tModbusBuffer) { written.append(name); }, Qt::DirectConnection);
    ModbusPeer peer = ModbusPeer::tcp(rig.waitForPort());
    QVERIFY(peer.isConnected());
    peer.setTimeoutMs(10000);
    QVERIFY(peer.write(300, ModbusPeer::textRegisters(expertPass, 16)));
    QTRY_COMPARE_WITH_TIMEOUT(peer.read(4, 300, 1), QVector<quint16>({ 63 }), 10000);
    // "mathFormula": holding registers 2010..2025, the text's bytes 2k low.
    QByteArray pdu("10 07da 0010 20");
    for (quint16 r : ModbusPeer::textRegisters(formula, 16))
        pdu += ' ' + QByteArray::number(r, 16).rightJustified(4, '0');
    // A taken formula is set in this thread before the answer: the loop turns
    // while the master waits for it.
    auto answer = std::async(std::launch::async, [&peer, pdu] { return peer.exceptionOf(pdu); });
    QVERIFY(QTest::qWaitFor(
        [&answer] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        20000));
    QCOMPARE(answer.get(), exception);
    rig.stop(); // the engine has handed on what it took
    QCOMPARE(written.contains(QStringLiteral("mathFormula")), exception == 0);
}

bool tst_extmodbustcp::waitLevel(ModbusPeer& peer, int timeoutMs)
{
    // The password check runs beside the loop; the connection is answered
    // once it is done.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        if (peer.exceptionOf("03 13ec 0001") == 0)
            return true;
        QTest::qWait(20); // polled with a deadline
    }
    return false;
}

void tst_extmodbustcp::loginPerConnection()
{
    SlaveRig rig(BackendTcp);
    const int port = rig.waitForPort();
    ModbusPeer a = ModbusPeer::tcp(port);
    ModbusPeer b = ModbusPeer::tcp(port);
    QVERIFY(a.isConnected() && b.isConnected());
    a.setTimeoutMs(10000);
    QCOMPARE(a.exceptionOf("03 13ec 0001"), 1);
    QCOMPARE(b.exceptionOf("03 13ec 0001"), 1);

    QVERIFY(a.write(300, ModbusPeer::textRegisters(factoryPass, 16)));
    QVERIFY(waitLevel(a, 10000));
    // The register image keeps no password for another master's read.
    {
        const tExtLookupRegisters& e
            = cExtModbusLookup::table()[cExtModbusLookup::indexOf(QStringLiteral("accessPass"))];
        QMutexLocker locker(&mExtModbus);
        const QByteArray image(
            reinterpret_cast<const char*>(g_extModbusDataStorage + e.offset), int(e.size));
        QCOMPARE(image.size(), 32);
        QVERIFY(!image.contains(QByteArray(factoryPass)));
        QCOMPARE(image, QByteArray(32, '\0'));
    }
    // Level 255 on A grants nothing to B, and each reads its own level.
    QCOMPARE(b.exceptionOf("03 13ec 0001"), 1);
    QCOMPARE(a.read(4, 300, 1), QVector<quint16>({ 255 }));
    QCOMPARE(b.read(4, 300, 1), QVector<quint16>({ 0 }));
    // Class 1 writes want exactly 63: 255 is refused.
    QCOMPARE(a.exceptionOf("10 03fc 0002 04 00003f80"), 1);
    QCOMPARE(a.exceptionOf("06 13ec 0001"), 0);

    b.setTimeoutMs(10000);
    QVERIFY(b.write(300, ModbusPeer::textRegisters(expertPass, 16)));
    QTRY_COMPARE_WITH_TIMEOUT(b.exceptionOf("10 03fc 0002 04 00003f80"), 0, 10000);
    QCOMPARE(b.exceptionOf("03 13ec 0001"), 1);
    QCOMPARE(b.exceptionOf("05 0000 ff00"), 0);
    // The password reads back as stars.
    QCOMPARE(b.read(3, 300, 16), QVector<quint16>(16, quint16('*' * 256 + '*')));

    // The login ends with the connection.
    {
        ModbusPeer gone = std::move(a);
    }
    ModbusPeer again = ModbusPeer::tcp(port);
    QCOMPARE(again.exceptionOf("03 13ec 0001"), 1);
    QCOMPARE(again.read(4, 300, 1), QVector<quint16>({ 0 }));
    QCOMPARE(b.read(4, 300, 1), QVector<quint16>({ 63 }));
}

void tst_extmodbustcp::backoffPerAddress()
{
    TempRoot root;
    LogCapture log;
    std::atomic<qint64> now { 1000000 };
    cLoginBackoff table([&now] { return now.load(); });
    SlaveRig rig(BackendTcp, &table);
    const int port = rig.waitForPort();
    const QHostAddress first(QStringLiteral("127.0.0.1"));
    const QHostAddress second(QStringLiteral("127.0.0.2"));
    ModbusPeer a = ModbusPeer::tcp(port);
    QVERIFY(a.isConnected());
    a.setTimeoutMs(10000);
    QCOMPARE(a.exceptionOf(passwordPdu("0000")), 0);
    QTRY_COMPARE(table.failures(first), 1);

    // A fresh connection of the same address is held as well: its guess is
    // refused unchecked ("busy"), while its other requests are served.
    ModbusPeer fresh = ModbusPeer::tcp(port);
    QVERIFY(fresh.isConnected());
    fresh.setTimeoutMs(10000);
    QCOMPARE(fresh.exceptionOf(passwordPdu("0001")), 6);
    QCOMPARE(a.exceptionOf(passwordPdu("0001")), 6);
    QCOMPARE(fresh.read(4, 6, 1), QVector<quint16>({ 0 }));
    QCOMPARE(table.failures(first), 1);
    // Another address is not held.
    ModbusPeer other = ModbusPeer::tcp(port, "127.0.0.2");
    QVERIFY(other.isConnected());
    other.setTimeoutMs(10000);
    QCOMPARE(other.exceptionOf(passwordPdu("0002")), 0);
    QTRY_COMPARE(table.failures(second), 1);

    // 0.5 s after the first wrong password, then 1 s after the second.
    now += 500;
    QCOMPARE(fresh.exceptionOf(passwordPdu("0003")), 0);
    QTRY_COMPARE(table.failures(first), 2);
    now += 999;
    QCOMPARE(fresh.exceptionOf(passwordPdu("0004")), 6);
    now += 1;
    QCOMPARE(fresh.exceptionOf(passwordPdu("0004")), 0);
    QTRY_COMPARE(table.failures(first), 3);
    // One line for the run of wrong passwords of all addresses, not one per
    // guess nor per address.
    QCOMPARE(wrongPasswordLines(log), 1);
    QCOMPARE(fresh.read(4, 300, 1), QVector<quint16>({ 0 }));

    // A right password after the hold logs in and ends the run.
    now += 2000;
    QCOMPARE(fresh.exceptionOf(passwordPdu(factoryPass)), 0);
    QVERIFY(waitLevel(fresh, 10000));
    QCOMPARE(table.failures(first), 0);
    QVERIFY(log.contains(QStringLiteral("Внешний вход под: Завод"), 2, 4));
    // The next wrong one starts a new run of the address; the run of all
    // addresses goes on, so no new line.
    QCOMPARE(a.exceptionOf(passwordPdu("0005")), 0);
    QTRY_COMPARE(table.failures(first), 1);
    QCOMPARE(wrongPasswordLines(log), 1);
    // The guess of a connection that has gone is counted all the same.
    {
        ModbusPeer gone = ModbusPeer::tcp(port, "127.0.0.2");
        now += 500;
        QCOMPARE(gone.exceptionOf(passwordPdu("0006")), 0);
    }
    QTRY_COMPARE(table.failures(second), 2);
}

void tst_extmodbustcp::backoffTableIsBounded()
{
    std::atomic<qint64> now { 1000000 };
    cLoginBackoff table([&now] { return now.load(); });
    // A table already full of other addresses' failures.
    for (quint32 i = 0; i < 300; ++i) {
        ++now;
        table.failed(QHostAddress(0x0a000000u + i));
    }
    QVERIFY(table.size() <= 256);
    // Their holds, and the one over all addresses, have passed.
    now += 20000;
    SlaveRig rig(BackendTcp, &table);
    ModbusPeer a = ModbusPeer::tcp(rig.waitForPort());
    QVERIFY(a.isConnected());
    a.setTimeoutMs(10000);
    QCOMPARE(a.exceptionOf(passwordPdu("0000")), 0);
    QTRY_COMPARE(table.failures(QHostAddress(QStringLiteral("127.0.0.1"))), 1);
    QVERIFY(table.size() <= 256);
    // Still held although the table was full.
    QCOMPARE(a.exceptionOf(passwordPdu("0001")), 6);
}

void tst_extmodbustcp::rightPasswordGetsTheNextTurn()
{
    TempRoot root;
    std::atomic<qint64> now { 1000000 };
    cLoginBackoff budget([&now] { return now.load(); });
    // After a long run of guesses (on any protocol) the next turn of anyone
    // is 12 s away.
    for (quint32 i = 0; i < 1000; ++i)
        budget.failed(QHostAddress(0x0a300000u + i % 200));
    SlaveRig rig(BackendTcp, &budget);
    const int port = rig.waitForPort();
    ModbusPeer master = ModbusPeer::tcp(port, "127.0.0.2");
    ModbusPeer guesser = ModbusPeer::tcp(port, "127.0.0.3");
    master.setTimeoutMs(10000);
    guesser.setTimeoutMs(10000);
    // Both are refused "busy" meanwhile; the master writes its one password
    // again, the guesser a new one each time.
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(master.exceptionOf(passwordPdu(factoryPass)), 6);
        QCOMPARE(guesser.exceptionOf(passwordPdu("g" + QByteArray::number(i))), 6);
    }
    QCOMPARE(budget.suspicion(QStringLiteral("127.0.0.2")), 0);
    QCOMPARE(budget.suspicion(QStringLiteral("127.0.0.3")), 4);
    // Both go on every 0.5 s, the guesser first each time; the turn in 12 s
    // is the master's.
    const qint64 start = now;
    bool in = false;
    while (!in && now - start < 30000) {
        now += 500;
        QCOMPARE(guesser.exceptionOf(passwordPdu("g" + QByteArray::number(now.load()))), 6);
        in = master.exceptionOf(passwordPdu(factoryPass)) == 0;
    }
    QVERIFY(in);
    QCOMPARE(now - start, qint64(12000));
    QVERIFY(waitLevel(master, 10000));
    QCOMPARE(budget.failures(QHostAddress(QStringLiteral("127.0.0.3"))), 0);
}

void tst_extmodbustcp::brokenClients()
{
    SlaveRig rig(BackendTcp);
    const int port = rig.waitForPort();
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto rawClient = [&to]() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
        return fd;
    };
    // Half a request, then gone; half a request, then silent; a length that
    // cannot be; random bytes.
    const int gone = rawClient();
    QCOMPARE(::send(gone, "\x00\x01\x00\x00", 4, 0), ssize_t(4));
    ::close(gone);
    const int silent = rawClient();
    QCOMPARE(::send(silent, "\x00\x01\x00\x00\x00\x06\x01\x04", 8, 0), ssize_t(8));
    const int bad = rawClient();
    QCOMPARE(::send(bad, "\x00\x01\x00\x00\xff\xff\x01\x03", 8, 0), ssize_t(8));

    ModbusPeer peer = ModbusPeer::tcp(port);
    for (int i = 0; i < 20; ++i)
        QCOMPARE(peer.read(4, 6, 1), QVector<quint16>({ 0 }));
    // The impossible length closes that connection.
    char byte;
    QTRY_COMPARE_WITH_TIMEOUT(::recv(bad, &byte, 1, MSG_DONTWAIT), ssize_t(0), 5000);
    // The silent one is answered once it completes its request.
    QCOMPARE(::send(silent, "\x00\x06\x00\x01", 4, 0), ssize_t(4));
    char answer[64];
    pollfd p { silent, POLLIN, 0 };
    QCOMPARE(::poll(&p, 1, 5000), 1);
    QCOMPARE(::recv(silent, answer, sizeof answer, MSG_DONTWAIT), ssize_t(11));
    ::close(silent);
    ::close(bad);
}

namespace {

int rawClient(int port, int receiveBuffer = 0, const char* source = nullptr)
{
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer > 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    if (source) {
        sockaddr_in from {};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, source, &from.sin_addr);
        ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
    }
    ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    return fd;
}

// True once the slave has closed fd (end of stream or reset), reading and
// discarding whatever it had sent before.
// The slave's loop reads its idle and request times on this clock: a test
// moves them instead of waiting them out. Made before the engine, gone after.
class LoopClock : public cManualClock
{
public:
    LoopClock()
        : cManualClock(QDateTime(QDate(2026, 3, 1), QTime(10, 0)))
    {
        cClock::setInstance(this);
    }
    ~LoopClock() override { cClock::setInstance(nullptr); }
};

bool closedByPeer(int fd)
{
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got == 0)
            return true;
        if (got < 0)
            return errno != EAGAIN && errno != EWOULDBLOCK;
    }
}

} // namespace

void tst_extmodbustcp::stalledReaderIsClosed()
{
    SlaveRig rig(BackendTcp);
    const int port = rig.waitForPort();
    ModbusPeer master = ModbusPeer::tcp(port);
    QVERIFY(master.isConnected());
    master.setTimeoutMs(2000);
    // A master that sends reads of 92 registers and never reads the answers.
    const int stalled = rawClient(port, 4096);
    QTRY_COMPARE(rig.engine().clientCount(), 2);
    const QByteArray request = QByteArray::fromHex("000100000006010303e8005c");
    QElapsedTimer clock;
    clock.start();
    int answered = 0;
    bool dropped = false;
    while (!dropped && clock.elapsed() < 60000) {
        for (int i = 0; i < 50; ++i)
            ::send(
                stalled, request.constData(), size_t(request.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
        // Each send of the old engine waited half a second for the stalled
        // master: this master's reads then ran into their time-out.
        QCOMPARE(master.read(4, 6, 1), QVector<quint16>({ 0 }));
        ++answered;
        dropped = rig.engine().clientCount() == 1;
    }
    QVERIFY2(dropped, qPrintable(QString::number(answered)));
    // The close reaches this side a moment after the slave counts it.
    QTRY_VERIFY_WITH_TIMEOUT(
        closedByPeer(stalled) || ::send(stalled, "x", 1, MSG_NOSIGNAL) < 0, 5000);
    for (int i = 0; i < 20; ++i)
        QCOMPARE(master.read(4, 6, 1), QVector<quint16>({ 0 }));
    ::close(stalled);
}

void tst_extmodbustcp::stalledReaderLearnsOfItsClose()
{
    {
        cRankedLocker locker(&mSysOpt);
        systemOptions.Modbus.IdleTimeout = 1;
    }
    LoopClock clock;
    SlaveRig rig(BackendTcp);
    const int port = rig.waitForPort();
    // A master that stops reading, then stops asking: the slave closes it as
    // idle while answers it has not taken are still queued on the slave's side.
    const int stalled = rawClient(port, 4096);
    QTRY_COMPARE(rig.engine().clientCount(), 1);
    const QByteArray request = QByteArray::fromHex("000100000006010303e8005c");
    int received = -1;
    for (int batch = 0; batch < 100; ++batch) {
        for (int i = 0; i < 10; ++i)
            ::send(
                stalled, request.constData(), size_t(request.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
        QTest::qWait(100); // the master's pace: a batch, then a look at its buffer
        int now = 0;
        QCOMPARE(::ioctl(stalled, FIONREAD, &now), 0);
        if (now == received)
            break; // full here: the last answers wait on the slave's side
        received = now;
    }
    QVERIFY(received > 0);
    QCOMPARE(rig.engine().clientCount(), 1);
    clock.advanceMSecs(999);
    QCOMPARE(rig.engine().clientCount(), 1);
    // Closed at the loop's next turn, within its longest sleep.
    clock.advanceMSecs(1);
    QTRY_COMPARE_WITH_TIMEOUT(rig.engine().clientCount(), 0, 5000);
    // Without reading a byte, the master sees its connection ended; a FIN
    // would wait behind those answers for ever.
    const auto ended = [stalled] {
        pollfd p { stalled, POLLRDHUP, 0 };
        return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLERR | POLLHUP | POLLRDHUP)) != 0;
    };
    QTRY_VERIFY_WITH_TIMEOUT(ended(), 3000);
    ::close(stalled);
}

void tst_extmodbustcp::clientLimit()
{
    {
        cRankedLocker locker(&mSysOpt);
        systemOptions.Modbus.MaxClients = 3;
    }
    LoopClock clock;
    SlaveRig rig(BackendTcp);
    const int port = rig.waitForPort();
    std::vector<ModbusPeer> masters;
    const char* sources[] = { "127.0.0.2", "127.0.0.3", "127.0.0.4" };
    for (const char* source : sources) {
        masters.push_back(ModbusPeer::tcp(port, source));
        QCOMPARE(masters.back().read(4, 6, 1), QVector<quint16>({ 0 }));
        // Requests on different milliseconds of the idle clock: the masters' pace.
        clock.advanceMSecs(5);
    }
    QTRY_COMPARE(rig.engine().clientCount(), 3);
    // The first asks again: the second is now the one idle longest.
    QCOMPARE(masters[0].read(4, 6, 1), QVector<quint16>({ 0 }));
    clock.advanceMSecs(5);
    // A fourth takes the place of the one idle longest, not refused.
    ModbusPeer fourth = ModbusPeer::tcp(port, "127.0.0.5");
    QCOMPARE(fourth.read(4, 6, 1), QVector<quint16>({ 0 }));
    QCOMPARE(masters[1].read(4, 6, 1), QVector<quint16>());
    QCOMPARE(rig.engine().clientCount(), 3);
    QCOMPARE(masters[0].read(4, 6, 1), QVector<quint16>({ 0 }));
    QCOMPARE(masters[2].read(4, 6, 1), QVector<quint16>({ 0 }));
    QCOMPARE(fourth.read(4, 6, 1), QVector<quint16>({ 0 }));
    // A place that becomes free is taken again.
    masters.pop_back();
    QTRY_COMPARE(rig.engine().clientCount(), 2);
    ModbusPeer again = ModbusPeer::tcp(port);
    QCOMPARE(again.read(4, 6, 1), QVector<quint16>({ 0 }));
}

void tst_extmodbustcp::idleClientsAreClosed()
{
    {
        cRankedLocker locker(&mSysOpt);
        systemOptions.Modbus.IdleTimeout = 1;
    }
    LoopClock clock;
    SlaveRig rig(BackendTcp);
    const int port = rig.waitForPort();
    const int silent = rawClient(port);
    ModbusPeer busy = ModbusPeer::tcp(port);
    QTRY_COMPARE(rig.engine().clientCount(), 2);
    // The busy master asks more often than the time-out; the silent one is
    // closed after it, at the loop's next turn.
    for (int i = 0; i < 9; ++i) {
        clock.advanceMSecs(100); // the busy master's pace
        QCOMPARE(busy.read(4, 6, 1), QVector<quint16>({ 0 }));
    }
    QCOMPARE(rig.engine().clientCount(), 2);
    QVERIFY(!closedByPeer(silent));
    clock.advanceMSecs(100);
    QCOMPARE(busy.read(4, 6, 1), QVector<quint16>({ 0 }));
    QTRY_VERIFY(closedByPeer(silent));
    QCOMPARE(rig.engine().clientCount(), 1);
    QCOMPARE(busy.read(4, 6, 1), QVector<quint16>({ 0 }));
    ::close(silent);
}

void tst_extmodbustcp::partialRequestsAreClosed_data()
{
    QTest::addColumn<int>("idleS");
    QTest::addColumn<int>("paceMs");
    // Bytes are no request: the idle time runs on while they trickle in.
    QTest::newRow("idle time") << 1 << 300;
    // A request begun must be whole within a few seconds.
    QTest::newRow("request time") << 120 << 700;
}

void tst_extmodbustcp::partialRequestsAreClosed()
{
    QFETCH(int, idleS);
    QFETCH(int, paceMs);
    {
        cRankedLocker locker(&mSysOpt);
        systemOptions.Modbus.IdleTimeout = idleS;
    }
    LoopClock clock;
    SlaveRig rig(BackendTcp);
    const int port = rig.waitForPort();
    ModbusPeer honest = ModbusPeer::tcp(port, "127.0.0.2");
    QVERIFY(honest.isConnected());
    const int trickler = rawClient(port, 0, "127.0.0.10");
    QTRY_COMPARE(rig.engine().clientCount(), 2);
    // A read of one input register, one byte at a time.
    const QByteArray request = QByteArray::fromHex("000100000006010400060001");
    int sent = 0;
    bool closed = false;
    while (!closed && sent < request.size()) {
        QCOMPARE(::send(trickler, request.constData() + sent, 1, MSG_NOSIGNAL), ssize_t(1));
        ++sent;
        QCOMPARE(honest.read(4, 6, 1), QVector<quint16>({ 0 }));
        clock.advanceMSecs(paceMs);
        // The honest master's second request is answered in a turn that
        // began after the time moved: a time-out due is done by then.
        QCOMPARE(honest.read(4, 6, 1), QVector<quint16>({ 0 }));
        QCOMPARE(honest.read(4, 6, 1), QVector<quint16>({ 0 }));
        closed = closedByPeer(trickler);
    }
    // Closed before its request was whole; the honest master goes on.
    QVERIFY2(closed, qPrintable(QStringLiteral("%1 bytes sent").arg(sent)));
    QVERIFY(sent < request.size());
    QCOMPARE(honest.read(4, 6, 1), QVector<quint16>({ 0 }));
    ::close(trickler);
}

void tst_extmodbustcp::placesPerAddress()
{
    SlaveRig rig(BackendTcp);
    const int port = rig.waitForPort();
    // Six silent connections of one address: the fifth and sixth take the
    // places of that address's first two, not of anyone else's.
    ModbusPeer other = ModbusPeer::tcp(port, "127.0.0.2");
    QCOMPARE(other.read(4, 6, 1), QVector<quint16>({ 0 }));
    std::vector<int> same;
    for (int i = 0; i < 6; ++i) {
        same.push_back(rawClient(port, 0, "127.0.0.1"));
        // One after the other, so that idle longest is the first.
        QTRY_COMPARE(rig.engine().clientCount(), qMin(i + 2, 5));
    }
    QTRY_VERIFY_WITH_TIMEOUT(closedByPeer(same[0]) && closedByPeer(same[1]), 5000);
    for (int i = 2; i < 6; ++i)
        QVERIFY(!closedByPeer(same[i]));
    QCOMPARE(rig.engine().clientCount(), 5);
    QCOMPARE(other.read(4, 6, 1), QVector<quint16>({ 0 }));
    for (int fd : same)
        ::close(fd);
}

namespace {

// Holds the password checker's thread until released.
class CheckerHold
{
public:
    explicit CheckerHold(QObject* checker)
    {
        QMetaObject::invokeMethod(
            checker,
            [this] {
                m_entered.release();
                m_gate.acquire();
            },
            Qt::QueuedConnection);
    }
    ~CheckerHold() { release(); }
    bool entered(int timeoutMs) { return m_entered.tryAcquire(1, timeoutMs); }
    void release()
    {
        if (!m_released)
            m_gate.release();
        m_released = true;
    }

private:
    QSemaphore m_entered;
    QSemaphore m_gate;
    bool m_released = false;
};

} // namespace

void tst_extmodbustcp::checkingConnectionOutlivesIdleTime()
{
    {
        cRankedLocker locker(&mSysOpt);
        systemOptions.Modbus.IdleTimeout = 1;
    }
    LoopClock clock;
    SlaveRig rig(BackendTcp);
    const int port = rig.waitForPort();
    CheckerHold hold(rig.engine().passwordChecker());
    ModbusPeer master = ModbusPeer::tcp(port);
    master.setTimeoutMs(10000);
    QCOMPARE(master.exceptionOf(passwordPdu(factoryPass)), 0);
    QVERIFY(hold.entered(10000));
    // A silent connection that came later is closed as idle; the master
    // waiting for its check is not, however long the check takes.
    const int silent = rawClient(port);
    QTRY_COMPARE(rig.engine().clientCount(), 2);
    clock.advanceMSecs(60000);
    // Closed at the loop's next turn, within its longest sleep.
    QTRY_VERIFY_WITH_TIMEOUT(closedByPeer(silent), 10000);
    QCOMPARE(rig.engine().clientCount(), 1);
    hold.release();
    QVERIFY(waitLevel(master, 10000));
    ::close(silent);
}

void tst_extmodbustcp::loginGoesToItsOwnConnection()
{
    TempRoot root;
    LogCapture log;
    {
        cRankedLocker locker(&mSysOpt);
        systemOptions.Modbus.MaxClients = 1;
    }
    LoopClock clock;
    SlaveRig rig(BackendTcp);
    const int port = rig.waitForPort();
    CheckerHold hold(rig.engine().passwordChecker());
    ModbusPeer first = ModbusPeer::tcp(port, "127.0.0.2");
    first.setTimeoutMs(10000);
    QCOMPARE(first.exceptionOf(passwordPdu(factoryPass)), 0);
    QVERIFY(hold.entered(10000));
    // The next master's socket is made now (this process's sockets share
    // the numbers with the slave's), so that the number the first one had
    // is the lowest free one when the slave takes the next master in.
    const int next = ::socket(AF_INET, SOCK_STREAM, 0);
    // While its check runs, a newcomer takes its place...
    ModbusPeer second = ModbusPeer::tcp(port, "127.0.0.3");
    QCOMPARE(second.read(4, 6, 1), QVector<quint16>({ 0 }));
    // ...and the next one takes the second's, on the first one's number.
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(::connect(next, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    // One request, its answer's bytes.
    const auto ask = [next](const char* hex) {
        const QByteArray request = QByteArray::fromHex(hex);
        if (::send(next, request.constData(), size_t(request.size()), MSG_NOSIGNAL)
            != request.size())
            return QByteArray();
        char answer[64];
        pollfd p { next, POLLIN, 0 };
        if (::poll(&p, 1, 10000) != 1)
            return QByteArray();
        const ssize_t got = ::recv(next, answer, sizeof answer, 0);
        return got > 0 ? QByteArray(answer, int(got)) : QByteArray();
    };
    QCOMPARE(ask("000100000006010400060001").toHex(),
        QByteArray("000100000005010402"
                   "0000"));
    QCOMPARE(rig.engine().clientCount(), 1);
    hold.release();
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("Внешний вход под: Завод"), 2, 4), 10000);
    // The login was the first master's: the next one stays at level 0 and
    // may not read the factory items.
    QCOMPARE(ask("00020000000601040"
                 "12c0001")
                 .toHex(),
        QByteArray("000200000005010402"
                   "0000"));
    QCOMPARE(ask("000300000006010313ec0001").toHex(), QByteArray("000300000003018301"));
    ::close(next);
}

void tst_extmodbustcp::portInUse()
{
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::AnyIPv4, 0));
    const quint16 port = holder.serverPort();
    {
        cRankedLocker locker(&mSysOpt);
        systemOptions.Modbus.Port = port;
    }
    SlaveRig rig(BackendTcp);
    // Its first try to listen is over once it has a context.
    QTRY_VERIFY(rig.engine().hasContext());
    QCOMPARE(rig.engine().listeningPort(), 0);
    holder.close();
    // It listens once the port is free, without a re-initialisation.
    QCOMPARE(rig.waitForPort(10000), int(port));
    ModbusPeer peer = ModbusPeer::tcp(port);
    QCOMPARE(peer.read(4, 75, 1), QVector<quint16>({ 2 }));
}

void tst_extmodbustcp::mbpollMaster()
{
    SlaveRig rig(BackendTcp);
    const QString port = QString::number(rig.waitForPort());
    QString out;
    const int rc = ModbusPeer::mbpoll({ "-m", "tcp", "-p", port, "-a", "1", "-0", "-1", "-t", "3",
                                          "-r", "0", "-c", "7", "127.0.0.1" },
        &out);
    QVERIFY2(rc == 0, qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("[0]: \t769")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("[4]: \t47105")), qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("[6]: \t0")), qPrintable(out));
    // A read into the float after the two settings is refused.
    QVERIFY(ModbusPeer::mbpoll({ "-m", "tcp", "-p", port, "-0", "-1", "-t", "4", "-r", "5000", "-c",
                                   "3", "127.0.0.1" },
                &out)
        != 0);
    QVERIFY2(
        out.contains(QStringLiteral("Illegal data address"), Qt::CaseInsensitive), qPrintable(out));
    // Writes: the display mode is free, a relay is not at level 0.
    QCOMPARE(ModbusPeer::mbpoll(
                 { "-m", "tcp", "-p", port, "-0", "-1", "-t", "4", "-r", "100", "127.0.0.1", "3" },
                 &out),
        0);
    QVERIFY(
        ModbusPeer::mbpoll(
            { "-m", "tcp", "-p", port, "-0", "-1", "-t", "0", "-r", "0", "127.0.0.1", "1" }, &out)
        != 0);
    QVERIFY2(
        out.contains(QStringLiteral("Illegal function"), Qt::CaseInsensitive), qPrintable(out));
}

namespace {

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                   .size());
}

} // namespace

void tst_extmodbustcp::fuzzLeavesNoDescriptor()
{
    // A round of fuzzed frames (wrong passwords among them), broken off
    // anywhere: once the masters have gone the engine holds the descriptors
    // it held before, none more.
    TempRoot root;
    SlaveRig rig(BackendTcp);
    const int port = rig.waitForPort();
    QVERIFY(port > 0);
    ModbusPeer honest = ModbusPeer::tcp(port);
    QCOMPARE(honest.read(4, 6, 1), QVector<quint16>({ 0 }));
    QTRY_COMPARE(rig.engine().clientCount(), 1);
    const int before = openDescriptors();
    QRandomGenerator random(65);
    for (int round = 0; round < 300; ++round) {
        const int fd = rawClient(port);
        QByteArray frames;
        for (int f = 0; f < 20; ++f) {
            const int kind = random.bounded(4);
            QByteArray pdu;
            if (kind == 0) {
                // A password write, wrong.
                pdu = QByteArray::fromHex("10012c001020")
                    + QByteArray(32, char('a' + random.bounded(26)));
            } else {
                const int fcs[] = { 1, 2, 3, 4, 5, 6, 15, 16, 0, 43, 0x81 };
                pdu.append(char(fcs[random.bounded(11)]));
                const int n = random.bounded(12);
                for (int i = 0; i < n; ++i)
                    pdu.append(char(random.bounded(256)));
            }
            QByteArray mbap(7, 0);
            mbap[1] = char(f);
            mbap[4] = char((pdu.size() + 1) >> 8);
            mbap[5] = char((pdu.size() + 1) & 0xff);
            mbap[6] = char(random.bounded(2) ? 1 : 255);
            frames += mbap + pdu;
        }
        if (random.bounded(5) == 0)
            frames.truncate(random.bounded(frames.size()));
        ::send(fd, frames.constData(), size_t(frames.size()), MSG_NOSIGNAL);
        char sink[4096];
        pollfd p { fd, POLLIN, 0 };
        if (::poll(&p, 1, 20) > 0)
            ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
        ::close(fd);
    }
    QTRY_COMPARE_WITH_TIMEOUT(rig.engine().clientCount(), 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(openDescriptors(), before, 10000);
}

QTEST_GUILESS_MAIN(tst_extmodbustcp)
#include "tst_extmodbustcp.moc"
