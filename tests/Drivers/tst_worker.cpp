/*
 * Runs the bus worker against a pseudo-terminal whose far end the test plays by hand: it queues
 * requests, reads the frames that reach the line, writes replies and waits for what the worker
 * hands back. Nearly all tests build their own rig, and a request has its effect on the line only
 * once the rig is started, so some tests fill the queue first. Replies and signals arrive through
 * the test's event loop, hence the waiting macros. Where nothing should happen, a test listens to
 * the line for a limited time or sends a good request behind the refused ones.
 */
#include "Drivers/worker.h"
#include "support/PtyPair.h"
#include "support/QueuedSpy.h"
#include "support/RtuFrames.h"
#include "support/TempRoot.h"
#include "support/WorkerRig.h"

#include <QtTest>

#include <chrono>
#include <memory>
#include <vector>

using namespace RtuFrames;

namespace {

// Debug texts of every thread, for the worker's diagnostics.
class MessageLog
{
public:
    // One log may exist at a time, as the handler finds it through a static pointer. The tests
    // declare it before the rig, so that it is destroyed after the worker it listens to.
    MessageLog()
    {
        // Set before the handler is installed, since a message may come from another thread
        // straight away.
        instance = this;
        previous = qInstallMessageHandler(&MessageLog::handler);
    }
    ~MessageLog()
    {
        // The old handler goes back first, so that new messages no longer look for this object.
        qInstallMessageHandler(previous);
        instance = nullptr;
    }
    int count(const QString& text) const
    {
        QMutexLocker lock(&mutex);
        // Whole texts are compared, so a changed word or number in a message counts as a different
        // one.
        return int(std::count(lines.begin(), lines.end(), text));
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (instance) {
            QMutexLocker lock(&instance->mutex);
            instance->lines.append(text);
        }
        // Debug texts are kept and not printed; warnings and worse also go on to the former
        // handler. The lock has been released by then.
        if (type != QtDebugMsg && instance && instance->previous)
            instance->previous(type, context, text);
    }
    // Qt's message handler is a plain function with no user pointer, so the object has to be
    // reached through a static.
    static inline MessageLog* instance = nullptr;
    QtMessageHandler previous = nullptr;
    mutable QMutex mutex;
    QStringList lines;
};

// The test answers by hand, so it gets more than the bus's 25 ms to do so;
// Rig(device, true) keeps the bus's own wait.
class Rig : public WorkerRig
{
public:
    explicit Rig(const QString& device, bool realTimeout = false)
        : WorkerRig(device, realTimeout ? worker::responseTimeoutUs : 2000000)
    {
    }
};

// A count of 0 asks for the register's own size; other counts are in bytes.
Transaction request(dir_t dir, unsigned char slot, const char* name, qint32 count = 0)
{
    return busRequest(dir, slot, name, count);
}

} // namespace

class tst_worker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readsUseFc03WithTheRightCount_data();
    void readsUseFc03WithTheRightCount();
    void writesUseFc16AndComeBackAsEcho();
    void refusedRequestsNeverReachTheLine();
    void silentSlotCostsThreeAttempts();
    void wrongSlaveAddressIsNoReply();
    void faultyRepliesAreRepeated_data();
    void faultyRepliesAreRepeated();
    void strayByteEchoIsAcceptedAtOnce();
    void lineIsQuietBetweenExchanges();
    void overflowWarningsOncePerCrossing();
    void floodDrains();
    void stopModeHandsTheLineOver();
    void failedLoaderWriteKeepsStopped();
    void connectionErrorReachesLateConnection();
    void noDeviceRunsWithoutLine();
    void deviceVanishingWhileRunning();
};

// The requests name their registers, so the map has to be filled before the first test runs.
void tst_worker::initTestCase()
{
    cRegistersMap::initMap();
}

void tst_worker::readsUseFc03WithTheRightCount_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("registers");
    // Count 0 takes the block's own 32 bytes, 16 registers; the 38 bytes of the next row make 19.
    QTest::newRow("DataChan, own size") << "DataChan" << 0 << 0 << 16;
    QTest::newRow("DataChan, count 38") << "DataChan" << 38 << 0 << 19;
    QTest::newRow("16-bit register") << "deviceType" << 0 << 24 << 1;
    QTest::newRow("float") << "chan1Data" << 0 << 2000 << 2;
    QTest::newRow("128-byte array") << "chan2TEMParray4" << 0 << 7307 << 64;
}

void tst_worker::readsUseFc03WithTheRightCount()
{
    QFETCH(QString, name);
    QFETCH(int, count);
    QFETCH(int, address);
    QFETCH(int, registers);
    PtyPair pty;
    QVERIFY(pty.isValid());
    Rig rig(pty.devicePath());
    rig.start();

    rig.send(request(READ, 3, name.toLatin1().constData(), count));
    QCOMPARE(pty.readFrame().toHex(), readRequest(3, quint16(address), quint16(registers)).toHex());
    QVector<quint16> values;
    // Each register gets a value of its own, 0x0101, 0x0202 and so on, so that a shifted or
    // missing word shows.
    for (int k = 0; k < registers; ++k)
        values.append(quint16(0x0101 * (k + 1)));
    QVERIFY(pty.write(readReply(3, values)));

    QTRY_COMPARE_WITH_TIMEOUT(rig.replyCount(), 1, 10000);
    const Transaction got = rig.reply(0);
    QCOMPARE(int(got.slot), 3);
    QCOMPARE(int(got.offset), address);
    for (int k = 0; k < registers; ++k)
        QCOMPARE(got.word(k), values.at(k));
}

void tst_worker::writesUseFc16AndComeBackAsEcho()
{
    PtyPair pty;
    QVERIFY(pty.isValid());
    Rig rig(pty.devicePath());
    rig.start();

    Transaction tr = request(WRITE, 2, "chan0TransferScaleHighLim");
    tr.setFloat(0, 1.0f);
    rig.send(tr);
    // FC16 even for a single value: address 1030, 2 registers, 4 bytes, the
    // float's low word first.
    const QByteArray expected = withCrc(QByteArray::fromHex("0210040600020400003f80"));
    const QByteArray sent = pty.readFrame();
    QCOMPARE(sent.toHex(), expected.toHex());
    // An FC16 reply repeats the address and quantity but no values, so the 1.0 found below comes
    // from the request itself.
    QVERIFY(pty.write(writeEcho(sent)));

    QTRY_COMPARE_WITH_TIMEOUT(rig.replyCount(), 1, 10000);
    const Transaction got = rig.reply(0);
    QCOMPARE(got.dir, WRITE);
    QCOMPARE(got.floatAt(0), 1.0f);

    Transaction single = request(WRITE, 2, "RelayControl");
    single.setWord(0, 0x00A5);
    rig.send(single);
    const QByteArray sentSingle = pty.readFrame();
    // 0x2328 is register 9000: one register and two data bytes, still sent with FC16. The test
    // ends here without answering.
    QCOMPARE(sentSingle.toHex(), withCrc(QByteArray::fromHex("0210232800010200a5")).toHex());
}

// Bad slots, unknown registers and refused access never produce bus traffic
// or a reply; a good request behind them is served, so they were consumed.
void tst_worker::refusedRequestsNeverReachTheLine()
{
    PtyPair pty;
    QVERIFY(pty.isValid());
    Rig rig(pty.devicePath());
    rig.start();

    rig.send(request(READ, 7, "deviceType"));
    rig.send(request(READ, 0, "deviceType"));
    rig.send(Transaction(READ, 1, Transaction::noOffset));
    rig.send(request(READ, 1, "hashRoot"));
    rig.send(request(WRITE, 1, "deviceType"));
    rig.send(request(READ, 1, "DataChan", 246)); // beyond the payload
    rig.send(request(READ, 1, "deviceMode"));

    // The first frame on the line belongs to the last request, so none of the six before it was
    // sent.
    QCOMPARE(pty.readFrame().toHex(), readRequest(1, 35, 1).toHex());
    QVERIFY(pty.write(readReply(1, { 7 })));
    QTRY_COMPARE_WITH_TIMEOUT(rig.replyCount(), 1, 10000);
    QCOMPARE(int(rig.reply(0).offset), 35);
    QVERIFY(pty.readFrame(300).isEmpty());
}

// With the bus's own time-out and no answer, the same request goes out three times and is then
// dropped without a reply.
void tst_worker::silentSlotCostsThreeAttempts()
{
    PtyPair pty;
    QVERIFY(pty.isValid());
    Rig rig(pty.devicePath(), true);
    rig.start();
    rig.send(request(READ, 4, "deviceType"));

    using clock = std::chrono::steady_clock;
    std::vector<clock::time_point> at;
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(pty.readFrame(5000, 3).toHex(), readRequest(4, 24, 1).toHex());
        at.push_back(pty.frameStarted());
    }
    // Far longer than one time-out, so a fourth attempt would be seen here.
    QVERIFY(pty.readFrame(400).isEmpty());
    for (int i = 1; i < 3; ++i) {
        const auto apart = std::chrono::duration_cast<std::chrono::milliseconds>(at[i] - at[i - 1]);
        // The lower limit sits a little under the 25 ms time-out and shows that the worker did
        // wait; the upper one is wide, for a loaded machine.
        QVERIFY2(apart.count() >= 20 && apart.count() < 2000,
            qPrintable(QString::number(apart.count())));
    }
    QCOMPARE(rig.replyCount(), 0);
}

// A well-formed reply from slave 5 does not answer a request to slave 2: it is treated like a
// failed attempt, and after three of them nothing is handed on.
void tst_worker::wrongSlaveAddressIsNoReply()
{
    PtyPair pty;
    QVERIFY(pty.isValid());
    Rig rig(pty.devicePath());
    rig.start();
    rig.send(request(READ, 2, "deviceType"));
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(pty.readFrame().toHex(), readRequest(2, 24, 1).toHex());
        QVERIFY(pty.write(readReply(5, { 1 })));
    }
    QVERIFY(pty.readFrame(400).isEmpty());
    QCOMPARE(rig.replyCount(), 0);
}

void tst_worker::faultyRepliesAreRepeated_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("cutAt"); // bytes sent first; -1 all
    QTest::addColumn<int>("restAfterMs"); // -1: the rest never comes
    QTest::addColumn<int>("attempts");
    QTest::addColumn<int>("replies");
    const QByteArray good = readReply(2, { 1 });
    QByteArray badCrc = good;
    // One flipped bit in the last byte spoils the CRC and leaves the rest of the reply as it was.
    badCrc[badCrc.size() - 1] = char(badCrc.at(badCrc.size() - 1) ^ 0x01);
    // 0x83 is FC3 with the exception bit set, a valid frame that still counts as a failed attempt.
    QTest::newRow("exception") << withCrc(QByteArray::fromHex("028304")) << -1 << -1 << 3 << 0;
    QTest::newRow("another function")
        << withCrc(QByteArray::fromHex("0204020001")) << -1 << -1 << 3 << 0;
    QTest::newRow("bad CRC") << badCrc << -1 << -1 << 3 << 0;
    // A one-register reply has 3 + 2 + 2 = 7 bytes, so a cut at 4 holds back the last data byte
    // and the CRC.
    QTest::newRow("cut short") << good << 4 << -1 << 3 << 0;
    // 100 ms lies within the 500 ms byte time-out, so the first attempt still succeeds.
    QTest::newRow("rest after 100 ms") << good << 4 << 100 << 1 << 1;
}

// Each attempt gets the same faulty reply: refused ones are repeated up to
// three times, a reply whose rest comes within the byte time-out is taken.
void tst_worker::faultyRepliesAreRepeated()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, cutAt);
    QFETCH(int, restAfterMs);
    QFETCH(int, attempts);
    QFETCH(int, replies);
    PtyPair pty;
    QVERIFY(pty.isValid());
    Rig rig(pty.devicePath());
    rig.start();
    rig.send(request(READ, 2, "deviceType"));
    int sent = 0;
    // A reply cut short is given up at libmodbus's byte time-out of 500 ms.
    for (QByteArray req = pty.readFrame(5000, 3); !req.isEmpty(); req = pty.readFrame(2500, 3)) {
        QCOMPARE(req.toHex(), readRequest(2, 24, 1).toHex());
        ++sent;
        QVERIFY(pty.write(cutAt < 0 ? reply : reply.left(cutAt)));
        if (cutAt >= 0 && restAfterMs >= 0) {
            // This holds up the test's thread and not the worker's, so the worker sees a pause in
            // the middle of a frame.
            QThread::msleep(restAfterMs);
            QVERIFY(pty.write(reply.mid(cutAt)));
        }
    }
    QCOMPARE(sent, attempts);
    QCOMPARE(rig.replyCount(), replies);
    if (replies)
        QCOMPARE(rig.reply(0).word(0), quint16(1));
}

// A module that puts 0xFF in front of its echo and loses the last CRC byte is
// understood the first time.
void tst_worker::strayByteEchoIsAcceptedAtOnce()
{
    PtyPair pty;
    QVERIFY(pty.isValid());
    Rig rig(pty.devicePath());
    rig.start();
    Transaction tr = request(WRITE, 5, "deviceMode");
    tr.setWord(0, 2);
    rig.send(tr);
    const QByteArray sent = pty.readFrame();
    // Slave, function, two bytes each of address and quantity, the byte count, two of data and two
    // of CRC make 11.
    QCOMPARE(sent.size(), 11);
    // The extra byte in front and the lost one at the end cancel out, so the worker still receives
    // 8 bytes.
    QVERIFY(pty.write(strayLed(writeEcho(sent))));
    QTRY_COMPARE_WITH_TIMEOUT(rig.replyCount(), 1, 10000);
    QVERIFY(pty.readFrame(300).isEmpty()); // no second attempt
    QCOMPARE(rig.reply(0).word(0), quint16(2));
}

// All requests are queued before the start, so the worker always has the next one ready and
// nothing but its own quiet time keeps the frames apart.
void tst_worker::lineIsQuietBetweenExchanges()
{
    PtyPair pty;
    QVERIFY(pty.isValid());
    Rig rig(pty.devicePath());
    for (int i = 0; i < 8; ++i)
        rig.send(request(READ, quint8(1 + i % 6), "deviceType"));
    rig.start();

    using namespace std::chrono;
    steady_clock::time_point repliedAt;
    for (int i = 0; i < 8; ++i) {
        const QByteArray req = pty.readFrame(5000, 2);
        QCOMPARE(req.size(), 8);
        // Counted from our reply; the worker's quiet time starts later still,
        // once it has read the reply.
        if (i > 0) {
            const auto quiet = duration_cast<microseconds>(pty.frameStarted() - repliedAt);
            // At least 1750 microseconds have to pass. A slow machine can only lengthen the
            // measured gap, so there is no upper limit.
            QVERIFY2(quiet.count() >= 1750, qPrintable(QString::number(quiet.count())));
        }
        // Taken before writing: the reply cannot reach the worker earlier.
        repliedAt = steady_clock::now();
        // The slave address is taken from the request, because the requests go round the slots 1
        // to 6 and begin again.
        QVERIFY(pty.write(readReply(quint8(req.at(0)), { quint16(i) })));
    }
    QTRY_COMPARE_WITH_TIMEOUT(rig.replyCount(), 8, 10000);
}

// The worker is not started at first, so the queue only grows and each warning can be tied to one
// send.
void tst_worker::overflowWarningsOncePerCrossing()
{
    MessageLog log;
    Rig rig(QStringLiteral("/nonexistent/bus"));
    const QString over = QStringLiteral("Warning: Queue is over!!! 100 elements");
    const QString below = QStringLiteral("Warning: Queue size below 10!!!");
    for (int i = 0; i < 100; ++i)
        rig.send(request(READ, 1, "deviceType"));
    QCOMPARE(log.count(over), 0);
    // This is the 101st request and it finds 100 waiting, which is the number in the warning.
    rig.send(request(READ, 1, "deviceType"));
    QCOMPARE(log.count(over), 1);
    for (int i = 0; i < 50; ++i)
        rig.send(request(READ, 1, "deviceType"));
    QCOMPARE(rig.w->queueSize(), 151);
    // The queue has gone on growing to 151, but the limit was crossed once, so no second warning
    // follows.
    QCOMPARE(log.count(QStringLiteral("Warning: Queue is over!!! 101 elements")), 0);
    QCOMPARE(log.count(below), 0);

    rig.start(); // no line: every request fails at once and is dropped
    QTRY_COMPARE_WITH_TIMEOUT(rig.w->queueSize(), 0, 20000);
    // Draining alone prints nothing: the message about a short queue comes with the next request
    // sent, and once only.
    QCOMPARE(log.count(below), 0);
    rig.send(request(READ, 1, "deviceType"));
    QCOMPARE(log.count(below), 1);
    rig.send(request(READ, 1, "deviceType"));
    QCOMPARE(log.count(below), 1);
    QCOMPARE(rig.replyCount(), 0);
}

// Ten thousand requests from two producers drain completely; the queue is
// usable afterwards.
void tst_worker::floodDrains()
{
    // Nothing is read from this log; it keeps the worker's debug texts off the console.
    MessageLog log;
    PtyPair pty;
    QVERIFY(pty.isValid());
    Rig rig(pty.devicePath());
    rig.start();
    // Both threads call send() on the same rig at the same time, 5000 times each.
    auto producer = [&rig] {
        for (int i = 0; i < 5000; ++i)
            rig.send(request(READ, 1, "hashRoot")); // refused without traffic
    };
    std::unique_ptr<QThread> a(QThread::create(producer));
    std::unique_ptr<QThread> b(QThread::create(producer));
    a->start();
    b->start();
    QVERIFY(a->wait(20000));
    QVERIFY(b->wait(20000));
    QTRY_COMPARE_WITH_TIMEOUT(rig.w->queueSize(), 0, 30000);
    QVERIFY(pty.readFrame(200).isEmpty());

    rig.send(request(READ, 1, "deviceType"));
    QCOMPARE(pty.readFrame().toHex(), readRequest(1, 24, 1).toHex());
    QVERIFY(pty.write(readReply(1, { 1 })));
    QTRY_COMPARE_WITH_TIMEOUT(rig.replyCount(), 1, 10000);
}

// A write to updateSoftware stops the worker for other traffic as soon as it is queued. Once the
// write is answered the worker gives up the line, and slotRestartModbus() takes it back.
void tst_worker::stopModeHandsTheLineOver()
{
    MessageLog log;
    PtyPair pty;
    QVERIFY(pty.isValid());
    Rig rig(pty.devicePath());
    for (int i = 0; i < 5; ++i)
        rig.send(request(READ, 1, "deviceType"));
    Transaction loader = request(WRITE, 1, "updateSoftware");
    // The low word goes first, so 0x12345678 appears on the line as 5678 1234.
    loader.setUInt32(0, 0x12345678);
    rig.send(loader);
    QVERIFY(rig.w->isStopped());
    QCOMPARE(rig.w->queueSize(), 1); // the earlier requests are gone
    rig.send(request(READ, 1, "deviceType"));
    // A request sent after the loader write is dropped, and the write stays alone in the queue.
    QCOMPARE(rig.w->queueSize(), 1);

    rig.start();
    const QByteArray sent = pty.readFrame();
    QCOMPARE(sent.toHex(), withCrc(QByteArray::fromHex("011001f500020456781234")).toHex());
    QVERIFY(pty.write(writeEcho(sent)));
    QTRY_COMPARE_WITH_TIMEOUT(log.count(QStringLiteral("Modbus stop")), 1, 10000);
    QVERIFY(!rig.w->hasLine());
    // The write was answered, yet no reply is handed on for it.
    QCOMPARE(rig.replyCount(), 0);

    rig.send(request(READ, 1, "deviceType"));
    QCOMPARE(rig.w->queueSize(), 0);
    QVERIFY(pty.readFrame(300).isEmpty());

    rig.w->slotRestartModbus();
    QVERIFY(!rig.w->isStopped());
    // Checked without waiting: the line is open again when the restart call returns.
    QVERIFY(rig.w->hasLine());
    rig.send(request(READ, 1, "deviceType"));
    QCOMPARE(pty.readFrame().toHex(), readRequest(1, 24, 1).toHex());
    QVERIFY(pty.write(readReply(1, { 1 })));
    QTRY_COMPARE_WITH_TIMEOUT(rig.replyCount(), 1, 10000);
}

// When the loader write gets no answer, the worker stays stopped but keeps the line, unlike after
// a write that succeeded.
void tst_worker::failedLoaderWriteKeepsStopped()
{
    MessageLog log;
    PtyPair pty;
    QVERIFY(pty.isValid());
    Rig rig(pty.devicePath(), true);
    rig.start();
    rig.send(request(WRITE, 2, "updateSoftware"));
    QVERIFY(!pty.readFrame().isEmpty());
    QVERIFY(pty.readFrame(400).isEmpty()); // sent once, never repeated
    QTRY_COMPARE_WITH_TIMEOUT(log.count(QStringLiteral("Error Modbus stop")), 1, 10000);
    QVERIFY(rig.w->isStopped());
    QVERIFY(rig.w->hasLine());
}

// A plain file can be opened but is no serial line, so connecting fails. The spy is attached after
// the worker has been built and must still get the error, once.
void tst_worker::connectionErrorReachesLateConnection()
{
    TempRoot root;
    QVERIFY(root.write(QStringLiteral("not-a-tty"), "x"));
    Rig rig(root.file(QStringLiteral("not-a-tty")));
    QueuedSpy spy(rig.w.get(), &worker::ModbusConnectionError);
    rig.start();
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 10000);
    QVERIFY(!rig.w->hasLine());
    // A second report would follow the first within milliseconds; nothing
    // later marks its absence.
    QTest::qWait(100);
    QCOMPARE(spy.count(), 1);
    // A restart tries the same path again and reports its failure anew.
    rig.w->slotRestartModbus();
    QTRY_COMPARE(spy.count(), 2);
}

// Without a device the worker still takes requests off the queue, drops them without a reply and
// can be stopped.
void tst_worker::noDeviceRunsWithoutLine()
{
    Rig rig(QStringLiteral("/nonexistent/bus"));
    QVERIFY(!rig.w->hasLine());
    rig.start();
    rig.send(request(READ, 1, "deviceType"));
    QTRY_COMPARE_WITH_TIMEOUT(rig.w->queueSize(), 0, 10000);
    QCOMPARE(rig.replyCount(), 0);
    QVERIFY(rig.stop());
}

void tst_worker::deviceVanishingWhileRunning()
{
    // Held by pointer so that the line can be taken away while the rig is still running.
    auto pty = std::make_unique<PtyPair>();
    QVERIFY(pty->isValid());
    Rig rig(pty->devicePath());
    rig.start();
    rig.send(request(READ, 1, "deviceType"));
    QVERIFY(!pty->readFrame().isEmpty());
    QVERIFY(pty->write(readReply(1, { 1 })));
    QTRY_COMPARE_WITH_TIMEOUT(rig.replyCount(), 1, 10000);

    pty.reset();
    for (int i = 0; i < 20; ++i)
        rig.send(request(READ, 1, "deviceType"));
    // With the far end gone each request has to fail by itself; a worker stuck on the dead line
    // would leave the queue filled.
    QTRY_COMPARE_WITH_TIMEOUT(rig.w->queueSize(), 0, 20000);
    QCOMPARE(rig.replyCount(), 1);
    QVERIFY(rig.stop());
}

QTEST_GUILESS_MAIN(tst_worker)
#include "tst_worker.moc"
