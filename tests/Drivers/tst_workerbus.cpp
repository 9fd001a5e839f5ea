#include "Drivers/worker.h"
#include "support/SimBus.h"
#include "support/WorkerRig.h"

#include <QElapsedTimer>
#include <QtTest>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

// The worker against the slot-module simulator over a socat pseudo-terminal
// pair: what reaches the line, as the simulator's frame log shows it.
namespace {

Transaction request(dir_t dir, unsigned char slot, const char* name, qint32 count = 0)
{
    return busRequest(dir, slot, name, count);
}

QList<SimFrame> requestsOf(const QList<SimFrame>& frames)
{
    QList<SimFrame> out;
    for (const SimFrame& f : frames)
        if (!f.reply)
            out << f;
    return out;
}

// The quiet time before each request is judged as the worker measured it on
// its own clock: a loaded machine only makes it longer, a gap cut short still
// shows. (The simulator's stamps are taken after its writes return, so a busy
// machine post-dates them.)
void verifyQuietBeforeRequests(const worker& w, int atLeast)
{
    // The queue is empty once the last request is taken, a frame gap before
    // it is counted.
    QTRY_VERIFY2_WITH_TIMEOUT(w.lineStats().requests >= atLeast,
        qPrintable(QString::number(w.lineStats().requests)), 10000);
    const worker::LineStats stats = w.lineStats();
    QVERIFY2(stats.shortestQuietUs >= 1750, qPrintable(QString::number(stats.shortestQuietUs)));
}

// Every request the simulator took (of one slot, or all) has been answered.
bool allAnswered(const QList<SimFrame>& frames, int slave = -1)
{
    int requests = 0, replies = 0;
    for (const SimFrame& f : frames) {
        if (slave >= 0 && f.slave != slave)
            continue;
        if (f.reply)
            ++replies;
        else if (f.note == QLatin1String("ok"))
            ++requests;
    }
    return replies == requests;
}

// Four 32-bit constants of one size with a value per slot and register, so
// that a reply handed on for the wrong request shows.
const char* const constantNames[]
    = { "hardwareVersion", "softwareVersion", "serialNumber", "factoryDate" };

quint32 constantValue(int slot, int reg)
{
    return quint32(slot * 1000 + reg * 10 + 7);
}

bool setConstants(SimBus& bus, int slotCount)
{
    for (int slot = 1; slot <= slotCount; ++slot)
        for (int r = 0; r < 4; ++r)
            if (!bus.send(QStringLiteral("set %1 %2 %3")
                              .arg(slot)
                              .arg(constantNames[r])
                              .arg(constantValue(slot, r))))
                return false;
    return true;
}

// Every reply from `from` on carries the value of its own slot and register.
void verifyConstants(const WorkerRig& rig, int from)
{
    for (int i = from; i < rig.replyCount(); ++i) {
        const Transaction tr = rig.reply(i);
        int r = 0;
        while (r < 4 && tr.offset != cRegistersMap::getOffsetByName(constantNames[r]))
            ++r;
        QVERIFY2(r < 4, qPrintable(QString::number(tr.offset)));
        QVERIFY2(tr.uint32At(0) == constantValue(tr.slot, r),
            qPrintable(QStringLiteral("reply %1: slot %2 %3 = %4")
                           .arg(i - from)
                           .arg(tr.slot)
                           .arg(constantNames[r])
                           .arg(tr.uint32At(0))));
    }
}

// Tests that count frames wait longer for a reply than the bus's 25 ms: on a
// loaded machine the simulator may answer late, and the repeat that follows
// would be counted. The two that judge the line's timing use the bus's own.
const int patientResponseUs = 250000;

class Rig : public WorkerRig
{
public:
    explicit Rig(const QString& device, int responseTimeoutUs = patientResponseUs)
        : WorkerRig(device, responseTimeoutUs)
    {
        start();
    }
};

} // namespace

class tst_workerbus : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void readsAndWritesReachTheirSlot();
    void dataBlockCounts();
    void refusedRequestsStayOffTheLine();
    void silentSlotThreeAttempts();
    void strayByteReplyAcceptedWithoutRetry();
    void strayByteBeforeReadCostsOneRepeat();
    void lineSilenceBetweenFrames();
    void pacedRepliesTakenInFewReads();
    void repliesStayInStepAfterAFault_data();
    void repliesStayInStepAfterAFault();
    void lateRepliesNeverAnswerTheNextRequest();
    void moduleLateBySecondsGivesNoWrongValue_data();
    void moduleLateBySecondsGivesNoWrongValue();
    void lineStatsCountAgainFromAReset();
    void stopModeUntilRestart();
    void lineVanishes();
    void enqueueFromSeveralThreads();

private:
    std::unique_ptr<SimBus> bus;
    std::unique_ptr<Rig> rig;
};

void tst_workerbus::init()
{
    cRegistersMap::initMap();
    bus = std::make_unique<SimBus>(
        QStringList { "1=4AI", "2=8RP", "3=6DI6RO", "4=4AO", "5=4AO", "6=4AI" });
    QVERIFY2(bus->start(), qPrintable(bus->errorString()));
    rig = std::make_unique<Rig>(bus->devicePath());
    QVERIFY(rig->w->hasLine());
    bus->markFrames();
}

void tst_workerbus::cleanup()
{
    rig.reset();
    bus.reset();
}

void tst_workerbus::readsAndWritesReachTheirSlot()
{
    for (unsigned char slot = 1; slot <= 6; ++slot)
        rig->send(request(READ, slot, "deviceType"));
    Transaction mode = request(WRITE, 3, "deviceMode");
    mode.setWord(0, 1);
    rig->send(mode);
    rig->send(request(READ, 3, "deviceMode"));
    QTRY_COMPARE_WITH_TIMEOUT(rig->replyCount(), 8, 20000);

    const int types[] = { 1, 2, 4, 5, 5, 1 };
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(int(rig->reply(i).slot), i + 1);
        QCOMPARE(int(rig->reply(i).word(0)), types[i]);
    }
    QCOMPARE(rig->reply(6).dir, WRITE); // the echo holds what was written
    QCOMPARE(rig->reply(6).word(0), quint16(1));
    QCOMPARE(rig->reply(7).word(0), quint16(1)); // the module keeps it

    const QList<SimFrame> sent = requestsOf(bus->framesSinceMark());
    QCOMPARE(sent.size(), 8);
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(sent.at(i).slave, i + 1);
        QCOMPARE(sent.at(i).function, 3);
        QCOMPARE(sent.at(i).address, 24);
    }
    QCOMPARE(sent.at(6).function, 16);
    QCOMPARE(sent.at(6).slave, 3);
    QCOMPARE(sent.at(6).address, 35);
    QCOMPARE(sent.at(7).function, 3);
}

void tst_workerbus::dataBlockCounts()
{
    rig->send(request(READ, 1, "DataChan"));
    rig->send(request(READ, 1, "DataChan", 38));
    QTRY_COMPARE_WITH_TIMEOUT(rig->replyCount(), 2, 20000);
    const QList<SimFrame> sent = requestsOf(bus->framesSinceMark());
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.at(0).address, 0);
    QCOMPARE(sent.at(0).count, 16);
    QCOMPARE(sent.at(1).address, 0);
    QCOMPARE(sent.at(1).count, 19);
}

void tst_workerbus::refusedRequestsStayOffTheLine()
{
    rig->send(request(READ, 7, "deviceType"));
    rig->send(Transaction(READ, 1, Transaction::noOffset));
    rig->send(request(READ, 1, "hashRoot"));
    rig->send(request(WRITE, 1, "deviceType"));
    rig->send(request(READ, 2, "uptime")); // a good one behind them
    QTRY_COMPARE_WITH_TIMEOUT(rig->replyCount(), 1, 20000);
    QCOMPARE(int(rig->reply(0).offset), 46);
    const QList<SimFrame> sent = requestsOf(bus->framesSinceMark());
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.at(0).slave, 2);
}

void tst_workerbus::silentSlotThreeAttempts()
{
    QVERIFY(bus->send("silent 4"));
    bus->markFrames();
    rig->send(request(READ, 4, "deviceType"));
    rig->send(request(READ, 1, "deviceType"));
    // Both done with: slot 1's answer alone does not say slot 4's attempts
    // are over.
    QTRY_COMPARE_WITH_TIMEOUT(rig->w->lineStats().served, qint64(2), 20000);
    QCOMPARE(rig->replyCount(), 1);
    QCOMPARE(int(rig->reply(0).slot), 1);

    QList<SimFrame> sent = requestsOf(bus->framesSinceMark());
    QCOMPARE(sent.size(), 4);
    sent.erase(
        std::remove_if(sent.begin(), sent.end(), [](const SimFrame& f) { return f.slave == 1; }),
        sent.end());
    QCOMPARE(sent.size(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(sent.at(i).slave, 4);
    for (int i = 1; i < 3; ++i) {
        const qint64 apartUs = sent.at(i).timeUs - sent.at(i - 1).timeUs;
        QVERIFY2(apartUs >= 20000 && apartUs < 2000000, qPrintable(QString::number(apartUs)));
    }
}

// The stray 0xFF in front of a write echo from slot 5 (the address then reads
// as a function code whose reply is 8 bytes long) is accepted the first time.
void tst_workerbus::strayByteReplyAcceptedWithoutRetry()
{
    QVERIFY(bus->send("ff 5"));
    bus->markFrames();
    Transaction mode = request(WRITE, 5, "deviceMode");
    mode.setWord(0, 1);
    rig->send(mode);
    QTRY_COMPARE_WITH_TIMEOUT(rig->replyCount(), 1, 20000);
    // A retry of the write would go out before the next request.
    rig->send(request(READ, 1, "deviceType"));
    QTRY_COMPARE_WITH_TIMEOUT(rig->replyCount(), 2, 20000);
    const QList<SimFrame> frames = bus->framesSinceMark();
    const QList<SimFrame> requests = requestsOf(frames);
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(1).slave, 1);
    bool strayReply = false;
    for (const SimFrame& f : frames)
        strayReply = strayReply || (f.reply && f.note.contains(QLatin1String("ff")));
    QVERIFY(strayReply);
}

// On a read reply the stray byte makes libmodbus expect one byte more than
// arrives: the attempt ends at the byte time-out and the repeat succeeds.
void tst_workerbus::strayByteBeforeReadCostsOneRepeat()
{
    QVERIFY(bus->send("ff 1"));
    bus->markFrames();
    rig->send(request(READ, 1, "deviceType"));
    QTRY_COMPARE_WITH_TIMEOUT(rig->replyCount(), 1, 20000);
    QCOMPARE(int(rig->reply(0).word(0)), 1);
    QCOMPARE(requestsOf(bus->framesSinceMark()).size(), 2);
}

void tst_workerbus::lineSilenceBetweenFrames()
{
    bus.reset();
    rig.reset();
    bus = std::make_unique<SimBus>(QStringList { "1=4AI", "2=8RP", "3=6DI6RO" }, true);
    QVERIFY2(bus->start(), qPrintable(bus->errorString()));
    rig = std::make_unique<Rig>(bus->devicePath(), worker::responseTimeoutUs);
    rig->w->resetLineStats();
    bus->markFrames();
    for (int i = 0; i < 60; ++i)
        rig->send(request(READ, quint8(1 + i % 3), i % 2 ? "DataChan" : "deviceType"));
    QTRY_COMPARE_WITH_TIMEOUT(rig->w->queueSize(), 0, 60000);
    // A loaded machine may make the simulator miss the 25 ms now and then;
    // the worker then repeats.
    QTRY_VERIFY_WITH_TIMEOUT(rig->replyCount() >= 50, 60000);
    verifyQuietBeforeRequests(*rig->w, 60);
}

// Replies handed over byte by byte at wire speed, as by a UART with a small
// FIFO: the worker takes each 37-byte "DataChan" reply in a few reads, not one
// or two per byte.
void tst_workerbus::pacedRepliesTakenInFewReads()
{
    bus.reset();
    rig.reset();
    bus = std::make_unique<SimBus>(QStringList { "1=4AI", "2=8RP", "3=6DI6RO" }, true);
    QVERIFY2(bus->start(), qPrintable(bus->errorString()));
    rig = std::make_unique<Rig>(bus->devicePath());
    rig->send(request(READ, 1, "deviceType"));
    QTRY_COMPARE_WITH_TIMEOUT(rig->replyCount(), 1, 20000);
    rig->w->resetLineStats();
    const qint64 reads0 = rig->threadReadCalls();
    QVERIFY(reads0 >= 0);
    for (int i = 0; i < 60; ++i)
        rig->send(request(READ, quint8(1 + i % 3), "DataChan"));
    QTRY_COMPARE_WITH_TIMEOUT(rig->replyCount(), 61, 60000);
    const qint64 exchanges = rig->w->lineStats().requests;
    const double perExchange = double(rig->threadReadCalls() - reads0) / double(exchanges);
    qInfo("%lld exchanges, %.2f read() calls each", exchanges, perExchange);
    // Three for libmodbus's steps; a byte late now and then adds one.
    QVERIFY2(perExchange < 5.0, qPrintable(QString::number(perExchange)));
}

void tst_workerbus::repliesStayInStepAfterAFault_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("0xFF-led reply short of its last byte") << "ff 1";
    QTest::newRow("reply after the response time-out") << "late 1 40";
    QTest::newRow("reply with a bad CRC") << "badcrc 1";
    QTest::newRow("reply cut short, completed after a pause") << "split 1 600";
    QTest::newRow("reply cut short, completed within the byte time-out") << "split 1 100";
    QTest::newRow("exception reply") << "exception 1";
}

// After a refused or late reply the rest of its bytes must not be taken for
// the next answer: replies of one slave and one size (four 32-bit constants
// with a value per slot and register) each carry their own value, and the
// line is quiet for the frame gap before every request.
void tst_workerbus::repliesStayInStepAfterAFault()
{
    QFETCH(QString, fault);
    rig.reset();
    bus.reset();
    bus = std::make_unique<SimBus>(
        QStringList { "1=4AI", "2=8RP", "3=6DI6RO", "4=4AO", "5=4AO", "6=4AI" }, true);
    QVERIFY2(bus->start(), qPrintable(bus->errorString()));
    QVERIFY(setConstants(*bus, 6));
    rig = std::make_unique<Rig>(bus->devicePath(), worker::responseTimeoutUs);

    QVERIFY(bus->send(fault));
    rig->send(request(READ, 1, "serialNumber"));
    QTRY_COMPARE_WITH_TIMEOUT(rig->w->queueSize(), 0, 20000);
    // Every late or repeated reply is on the line (or thrown away) by now: a
    // faulty module's replies have no end to wait for.
    QTest::qWait(1500);
    const int before = rig->replyCount();
    bus->markFrames();

    rig->w->resetLineStats();
    for (int i = 0; i < 100; ++i) {
        const int slot = 1 + (i / 4) % 6;
        rig->send(request(READ, quint8(slot), constantNames[i % 4]));
    }
    QTRY_COMPARE_WITH_TIMEOUT(rig->w->queueSize(), 0, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(rig->replyCount() - before >= 95, 30000);
    QTest::qWait(300); // the last replies of the faulty module settle
    verifyConstants(*rig, before);
    verifyQuietBeforeRequests(*rig->w, 100);
}

// A module that always answers later than the 25 ms time-out: each reply
// then comes while the worker waits for the answer to a later request of the
// same slot and size. No reply may be handed on as the answer to a request
// it does not belong to; once the module is quick again every read is right.
void tst_workerbus::lateRepliesNeverAnswerTheNextRequest()
{
    rig.reset();
    bus.reset();
    bus = std::make_unique<SimBus>(QStringList { "1=4AI", "2=8RP" }, true);
    QVERIFY2(bus->start(), qPrintable(bus->errorString()));
    QVERIFY(setConstants(*bus, 2));
    // The worker's waits follow its response time-out: at 150 ms the same
    // rules as at the bus's 25 ms, with room for a loaded machine. A reply
    // 190 ms after its request is past the time-out and comes well within
    // the quiet time the worker then waits for (150 ms, 300 ms when it
    // first finds the module late); at 25 ms the same case left a simulator
    // running 18 ms late no room.
    rig = std::make_unique<Rig>(bus->devicePath(), 150000);
    QVERIFY(bus->send("delay 1 190"));
    bus->markFrames();
    rig->w->resetLineStats();
    for (int i = 0; i < 8; ++i)
        rig->send(request(READ, 1, constantNames[i % 4]));
    rig->send(request(READ, 2, "serialNumber"));
    // The worker is done with all nine (answered or dropped), and the module
    // has sent the late answer of every request it took.
    QTRY_COMPARE_WITH_TIMEOUT(rig->w->lineStats().served, qint64(9), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(allAnswered(bus->framesSinceMark()), 10000);
    verifyConstants(*rig, 0);
    if (QTest::currentTestFailed())
        return;

    QVERIFY(bus->send("delay 1 0"));
    const int before = rig->replyCount();
    for (int r = 0; r < 4; ++r)
        rig->send(request(READ, 1, constantNames[r]));
    QTRY_COMPARE_WITH_TIMEOUT(rig->w->lineStats().served, qint64(13), 20000);
    QCOMPARE(rig->replyCount() - before, 4);
    verifyConstants(*rig, 0);
}

void tst_workerbus::moduleLateBySecondsGivesNoWrongValue_data()
{
    QTest::addColumn<int>("lateMs");
    // Around the time-out and the wait after it (25 + 25 ms), where the late
    // reply meets the next request or the neighbour's.
    QTest::newRow("45 ms") << 45;
    QTest::newRow("50 ms") << 50;
    QTest::newRow("52 ms") << 52;
    QTest::newRow("75 ms") << 75;
    QTest::newRow("100 ms") << 100;
    QTest::newRow("500 ms") << 500;
    QTest::newRow("1500 ms") << 1500;
}

// A module found on the bus that turns later than the bus's 25 ms time-out
// and the waits after it, up to 1.5 s, beside a prompt one: reads of four
// constants of one size in turn, each late reply of slot 1 coming while the
// worker waits for a later request's. No reply is handed on for a request it
// does not answer; slot 2 keeps its reads; once slot 1 is prompt again it
// reads its own values.
void tst_workerbus::moduleLateBySecondsGivesNoWrongValue()
{
    QFETCH(int, lateMs);
    rig.reset();
    bus.reset();
    bus = std::make_unique<SimBus>(QStringList { "1=4AI", "2=8RP" }, true);
    QVERIFY2(bus->start(), qPrintable(bus->errorString()));
    QVERIFY(setConstants(*bus, 2));
    rig = std::make_unique<Rig>(bus->devicePath(), worker::responseTimeoutUs);
    for (int r = 0; r < 4; ++r)
        rig->send(request(READ, 1, constantNames[r]));
    QTRY_COMPARE_WITH_TIMEOUT(rig->replyCount(), 4, 10000);
    QVERIFY(bus->send(QStringLiteral("delay 1 %1").arg(lateMs)));
    const int rounds = 40;
    for (int i = 0; i < rounds; ++i) {
        rig->send(request(READ, 1, constantNames[i % 4]));
        rig->send(request(READ, 2, constantNames[i % 4]));
    }
    QTRY_COMPARE_WITH_TIMEOUT(rig->w->lineStats().served, qint64(4 + 2 * rounds), 60000);
    int fromSlot2 = 0;
    for (int i = 0; i < rig->replyCount(); ++i)
        fromSlot2 += rig->reply(i).slot == 2;
    verifyConstants(*rig, 0);
    QVERIFY2(fromSlot2 >= rounds * 9 / 10, qPrintable(QString::number(fromSlot2)));
    if (QTest::currentTestFailed())
        return;

    // Prompt again: asked until each constant has come (a request while the
    // module may still answer an old one is dropped).
    QVERIFY(bus->send(QStringLiteral("delay 1 0")));
    const int before = rig->replyCount();
    QElapsedTimer prompt;
    prompt.start();
    auto ownAgain = [&] {
        int slot1 = 0;
        for (int i = before; i < rig->replyCount(); ++i)
            slot1 += rig->reply(i).slot == 1;
        if (slot1 < 4 && rig->w->queueSize() == 0)
            rig->send(request(READ, 1, constantNames[slot1]));
        return slot1 >= 4;
    };
    QTRY_VERIFY_WITH_TIMEOUT(ownAgain(), 20000);
    verifyConstants(*rig, 0);
    QVERIFY2(prompt.elapsed() < 5000, qPrintable(QString::number(prompt.elapsed())));
}

// After a reset every count starts from nothing: two answers and a silent
// slot's three attempts are two answers, three requests served and five sent.
void tst_workerbus::lineStatsCountAgainFromAReset()
{
    for (int i = 0; i < 3; ++i)
        rig->send(request(READ, 1, "deviceType"));
    QTRY_COMPARE_WITH_TIMEOUT(rig->w->lineStats().answered, qint64(3), 20000);
    rig->w->resetLineStats();
    const worker::LineStats cleared = rig->w->lineStats();
    QCOMPARE(cleared.requests, qint64(0));
    QCOMPARE(cleared.served, qint64(0));
    QCOMPARE(cleared.answered, qint64(0));
    QCOMPARE(cleared.shortestQuietUs, qint64(-1));

    QVERIFY(bus->send("silent 6"));
    rig->send(request(READ, 1, "deviceType"));
    rig->send(request(READ, 6, "deviceType"));
    rig->send(request(READ, 2, "deviceType"));
    QTRY_COMPARE_WITH_TIMEOUT(rig->w->lineStats().served, qint64(3), 20000);
    const worker::LineStats stats = rig->w->lineStats();
    QCOMPARE(stats.answered, qint64(2));
    QCOMPARE(stats.requests, qint64(5));
    QVERIFY(stats.shortestQuietUs >= 1750);
}

void tst_workerbus::stopModeUntilRestart()
{
    rig->send(request(READ, 1, "deviceType"));
    QTRY_COMPARE_WITH_TIMEOUT(rig->replyCount(), 1, 20000);
    bus->markFrames();

    Transaction loader = request(WRITE, 1, "updateSoftware");
    loader.setUInt32(0, 1);
    rig->send(loader);
    QVERIFY(rig->w->isStopped());
    QVERIFY(bus->waitForFrame(
        [](const SimFrame& f) { return !f.reply && f.function == 16 && f.address == 501; }));
    QTRY_VERIFY_WITH_TIMEOUT(!rig->w->hasLine(), 10000);
    rig->send(request(READ, 1, "deviceType"));
    // A stopped worker sends nothing, so nothing later marks it: a few of its
    // turns are given to it.
    QTest::qWait(300);
    QCOMPARE(requestsOf(bus->framesSinceMark()).size(), 1);
    QCOMPARE(rig->replyCount(), 1);

    // The module's loader took the write; it goes back to Modbus here, as
    // after an update.
    QVERIFY(bus->send("loader off"));
    rig->w->slotRestartModbus();
    QVERIFY(!rig->w->isStopped());
    rig->send(request(READ, 1, "deviceType"));
    QTRY_COMPARE_WITH_TIMEOUT(rig->replyCount(), 2, 20000);
    QCOMPARE(requestsOf(bus->framesSinceMark()).size(), 2);
}

void tst_workerbus::lineVanishes()
{
    rig->send(request(READ, 1, "deviceType"));
    QTRY_COMPARE_WITH_TIMEOUT(rig->replyCount(), 1, 20000);
    bus.reset(); // socat and the simulator go
    for (int i = 0; i < 20; ++i)
        rig->send(request(READ, 1, "deviceType"));
    QTRY_COMPARE_WITH_TIMEOUT(rig->w->queueSize(), 0, 30000);
    QCOMPARE(rig->replyCount(), 1);
}

// Producers in three threads call enqueue() without any connection: every
// request is carried out once.
void tst_workerbus::enqueueFromSeveralThreads()
{
    std::vector<std::unique_ptr<QThread>> producers;
    for (int p = 0; p < 3; ++p) {
        producers.emplace_back(QThread::create([this, p] {
            for (int i = 0; i < 10; ++i)
                rig->w->enqueue(request(READ, quint8(1 + p), "deviceType"));
        }));
        producers.back()->start();
    }
    for (auto& t : producers)
        QVERIFY(t->wait(10000));
    QTRY_COMPARE_WITH_TIMEOUT(rig->replyCount(), 30, 30000);
    int perSlot[4] = {};
    for (int i = 0; i < 30; ++i)
        ++perSlot[rig->reply(i).slot];
    QCOMPARE(perSlot[1], 10);
    QCOMPARE(perSlot[2], 10);
    QCOMPARE(perSlot[3], 10);
}

QTEST_GUILESS_MAIN(tst_workerbus)
#include "tst_workerbus.moc"
