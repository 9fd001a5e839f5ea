#include "Drivers/worker.h"
#include "support/SimBus.h"
#include "support/WorkerRig.h"

#include <QtTest>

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

class Rig : public WorkerRig
{
public:
    explicit Rig(const QString& device)
        : WorkerRig(device)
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
    void stopModeUntilRestart();
    void lineVanishes();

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
    QTRY_COMPARE_WITH_TIMEOUT(rig->replyCount(), 1, 20000);
    QCOMPARE(int(rig->reply(0).slot), 1);

    const QList<SimFrame> sent = requestsOf(bus->framesSinceMark());
    QCOMPARE(sent.size(), 4);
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
    QTest::qWait(200);
    const QList<SimFrame> frames = bus->framesSinceMark();
    QCOMPARE(requestsOf(frames).size(), 1);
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
    rig = std::make_unique<Rig>(bus->devicePath());
    bus->markFrames();
    for (int i = 0; i < 60; ++i)
        rig->send(request(READ, quint8(1 + i % 3), i % 2 ? "DataChan" : "deviceType"));
    QTRY_COMPARE_WITH_TIMEOUT(rig->w->queueSize(), 0, 60000);
    // A loaded machine may make the simulator miss the 25 ms now and then;
    // the worker then repeats, and the late reply proves nothing.
    QTRY_VERIFY_WITH_TIMEOUT(rig->replyCount() >= 50, 60000);
    QTest::qWait(200);

    const QList<SimFrame> frames = bus->framesSinceMark();
    const qint64 stampSlackUs = 300;
    qint64 requestAt = -1;
    qint64 lineFreeSince = -1;
    int checked = 0;
    int shortOnes = 0;
    for (const SimFrame& f : frames) {
        if (f.reply) {
            const bool inTime = requestAt >= 0 && f.timeUs - requestAt < worker::responseTimeoutUs;
            lineFreeSince = inTime ? f.endUs : -1;
        } else {
            if (lineFreeSince >= 0) {
                // The simulator stamps a reply's end after its write returns,
                // so a busy machine can post-date it a little; the exact bound
                // is checked in tst_worker, where the test stamps its replies.
                const qint64 quiet = f.timeUs - lineFreeSince;
                QVERIFY2(
                    quiet >= worker::frameGapUs - stampSlackUs, qPrintable(QString::number(quiet)));
                shortOnes += quiet < worker::frameGapUs ? 1 : 0;
                ++checked;
            }
            requestAt = f.timeUs;
            lineFreeSince = -1;
        }
    }
    QVERIFY2(checked >= 45, qPrintable(QString::number(checked)));
    QVERIFY2(shortOnes * 10 <= checked, qPrintable(QString::number(shortOnes)));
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
    QTest::qWait(300);
    QCOMPARE(requestsOf(bus->framesSinceMark()).size(), 1);
    QCOMPARE(rig->replyCount(), 1);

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

QTEST_GUILESS_MAIN(tst_workerbus)
#include "tst_workerbus.moc"
