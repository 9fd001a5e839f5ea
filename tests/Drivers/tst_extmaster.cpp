#include "Channels/cMb_channel.h"
#include "Core/registry.h"
#include "Drivers/ext_modbus_master.h"
#include "support/MbServer.h"
#include "support/QueuedSpy.h"
#include "support/TempRoot.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QScopeGuard>
#include <QThread>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

void setLine(int role, int baud, int parity)
{
    cRankedLocker locker(&mSysOpt);
    systemOptions.TypeModbusRTU = role;
    systemOptions.ModbusMaster.Baudrate = baud;
    systemOptions.ModbusMaster.Parity = parity;
}

// The master in a thread of its own, as the program runs it; every packet it
// hands back is kept.
class MasterRig
{
public:
    explicit MasterRig(const QString& port)
        : master(new ext_modbus_master(nullptr, port))
    {
        master->moveToThread(&thread);
        QObject::connect(&thread, &QThread::started, master, &ext_modbus_master::run);
        QObject::connect(
            master, &ext_modbus_master::sendTrans, master,
            [this](ExtMBPacket p) {
                QMutexLocker lock(&m_lock);
                m_back.append(p);
            },
            Qt::DirectConnection);
        modbusMaster = master;
        cMb_channel::attachMaster(master);
    }
    ~MasterRig()
    {
        {
            cRankedLocker locker(&mListModbus);
            qDeleteAll(listMbChannels);
            listMbChannels.clear();
        }
        thread.requestInterruption();
        thread.quit();
        thread.wait();
        modbusMaster = nullptr;
        delete master;
    }
    void start() { thread.start(); }

    QVector<ExtMBPacket> back() const
    {
        QMutexLocker lock(&m_lock);
        // A copy of its own: a shared one would be read here while the
        // master's thread appends to it (it does not see the share).
        QVector<ExtMBPacket> copy = m_back;
        copy.detach();
        return copy;
    }
    // Queues the packet (its index marks it) and waits for it to come back.
    ExtMBPacket exchange(ExtMBPacket p, int timeoutMs = 5000)
    {
        p.index = ++m_serial + 1000;
        master->getTransSlot(p);
        ExtMBPacket back = p;
        const bool came = QTest::qWaitFor(
            [&] {
                QMutexLocker lock(&m_lock);
                for (const ExtMBPacket& b : qAsConst(m_back))
                    if (b.index == p.index) {
                        back = b;
                        return true;
                    }
                return false;
            },
            timeoutMs);
        if (!came)
            back.result = -99;
        return back;
    }

    ext_modbus_master* master;
    QThread thread;

private:
    mutable QMutex m_lock;
    QVector<ExtMBPacket> m_back;
    int m_serial = 0;
};

ExtMBPacket packet(int dir, int slave, int func, int addr, int num)
{
    ExtMBPacket p;
    p.dir = dir;
    p.slave = quint8(slave);
    p.func = quint8(func);
    p.addr = addr;
    p.num = quint8(num);
    return p;
}

cMb_channel* addChannel(
    int slave, int func, int addr, int count, int type, int order, unsigned periodMs = 200)
{
    auto* ch = new cMb_channel;
    ch->setSlaveAddress(slave);
    ch->setMbFunction(func);
    ch->setFirstRegister(addr);
    ch->setRegisterCount(count);
    ch->setDataType(type);
    ch->SetByteOrder(order);
    ch->setUpdatePeriodMs(periodMs);
    {
        cRankedLocker locker(&mListModbus);
        ch->setNumber(listMbChannels.size() + 1);
        listMbChannels.append(ch);
    }
    ch->setEnable(true);
    return ch;
}

double valueOf(cMb_channel* ch)
{
    cRankedLocker locker(&mListModbus);
    return ch->getCurrentValue();
}

} // namespace

// The RS-485 master against a libmodbus RTU server on a socat pty pair at
// 9600 baud.
class tst_extmaster : public QObject
{
    Q_OBJECT

private slots:
    void init() { setLine(2, 9600, 0); }
    void cleanup() { setLine(0, 9600, 0); }
    void reads_data();
    void reads();
    void writesReachTheDevice();
    void channelsDecodeOnTheLine();
    void silenceBeforeEachRequest();
    void deadDeviceTimesOutAndGivesNaN();
    void deadDeviceDoesNotHoldUpOthers();
    void exceptionReplyFails();
    void corruptReplyIsDrained();
    void lateDeviceNeverGivesAnotherChannelsValue_data();
    void lateDeviceNeverGivesAnotherChannelsValue();
    void writeAfterALateReplyGetsItsOwnAnswer();
    void lateDeviceBesideAPromptOne_data();
    void lateDeviceBesideAPromptOne();
    void everyChannelOfASilentDeviceShowsNaN();
    void stopEndsTheWaitOnAChatteringLine();
    void refusedWithoutTraffic_data();
    void refusedWithoutTraffic();
    void pollsAreNotQueuedTwice();
    void overflowWarnings();
    void badLineSettings();
    void missingDevice();
    void failedLineReportedOncePerOpening();
    void reopenFollowsRoleAndSettings();
};

void tst_extmaster::reads_data()
{
    QTest::addColumn<int>("func");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QList<int>>("values");
    QTest::newRow("FC1 coils") << 1 << "co" << QList<int> { 1, 0, 1, 1, 0, 0, 0, 0, 1 };
    QTest::newRow("FC2 discrete inputs") << 2 << "di" << QList<int> { 0, 1, 1 };
    QTest::newRow("FC3 holding registers") << 3 << "hr" << QList<int> { 0x3DCC, 0xCCCD, 7 };
    QTest::newRow("FC4 input registers") << 4 << "ir" << QList<int> { 0xA1B2, 0xC3D4 };
}

void tst_extmaster::reads()
{
    QFETCH(int, func);
    QFETCH(QString, table);
    QFETCH(QList<int>, values);
    MbServer server({ 1 });
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    QVERIFY(server.set(1, table, 20, values));
    MasterRig rig(server.devicePath());
    QVERIFY(rig.master->hasLine());
    rig.start();
    const ExtMBPacket got = rig.exchange(packet(0, 1, func, 20, values.size()));
    QCOMPARE(got.result, values.size());
    for (int i = 0; i < values.size(); ++i) {
        const int v = func <= 2 ? got.data[i] : got.word(i);
        QCOMPARE(v, values.at(i));
    }
}

void tst_extmaster::writesReachTheDevice()
{
    MbServer server({ 3 });
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    MasterRig rig(server.devicePath());
    rig.start();

    ExtMBPacket coil = packet(1, 3, 5, 4, 1);
    coil.data[0] = 1;
    QCOMPARE(rig.exchange(coil).result, 1);
    QCOMPARE(server.get(3, "co", 4, 1), QList<int> { 1 });

    ExtMBPacket reg = packet(1, 3, 6, 9, 1);
    reg.setWord(0, 0xBEEF);
    QCOMPARE(rig.exchange(reg).result, 1);
    QCOMPARE(server.get(3, "hr", 9, 1), QList<int> { 0xBEEF });

    // Two groups of eight coils, one data byte per coil.
    ExtMBPacket coils = packet(1, 3, 15, 100, 2);
    const QList<int> bits { 1, 0, 0, 1, 1, 1, 0, 1, 0, 0, 0, 0, 1, 1, 1, 1 };
    for (int i = 0; i < bits.size(); ++i)
        coils.data[i] = quint8(bits.at(i));
    QCOMPARE(rig.exchange(coils).result, 16);
    QCOMPARE(server.get(3, "co", 100, 16), bits);

    ExtMBPacket regs = packet(1, 3, 16, 200, 3);
    regs.setWord(0, 1);
    regs.setWord(1, 0x8000);
    regs.setWord(2, 0xFFFF);
    QCOMPARE(rig.exchange(regs).result, 3);
    QCOMPARE(server.get(3, "hr", 200, 3), (QList<int> { 1, 0x8000, 0xFFFF }));
}

void tst_extmaster::channelsDecodeOnTheLine()
{
    MbServer server({ 1, 2 });
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    QVERIFY(server.set(1, "hr", 0, { 0x3DCC, 0xCCCD }));
    QVERIFY(server.set(1, "ir", 10, { 0xA1B2, 0xC3D4 }));
    QVERIFY(server.set(2, "hr", 5, { 0 }));
    QVERIFY(server.set(2, "co", 0, { 1 }));
    MasterRig rig(server.devicePath());
    rig.start();

    cMb_channel* floatAbcd = addChannel(1, 3, 0, 2, 4, 0);
    cMb_channel* floatCdab = addChannel(1, 3, 0, 2, 4, 3);
    cMb_channel* u32[4];
    for (int order = 0; order < 4; ++order)
        u32[order] = addChannel(1, 4, 10, 2, 3, order);
    cMb_channel* zero = addChannel(2, 3, 5, 1, 1, 0);
    cMb_channel* coil = addChannel(2, 1, 0, 1, 1, 0);

    QTRY_COMPARE_WITH_TIMEOUT(valueOf(floatAbcd), double(0.1f), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(std::fabs(valueOf(floatCdab) - -1.076e8) < 0.001e8, 10000);
    const double expected[4]
        = { double(0xA1B2C3D4u), double(0xD4C3B2A1u), double(0xB2A1D4C3u), double(0xC3D4A1B2u) };
    for (int order = 0; order < 4; ++order)
        QTRY_COMPARE_WITH_TIMEOUT(valueOf(u32[order]), expected[order], 10000);
    QTRY_COMPARE_WITH_TIMEOUT(valueOf(coil), 1.0, 10000);
    // A zero is a value: it never turns into NaN at the next polls.
    auto historyOf = [](cMb_channel* ch) {
        cRankedLocker locker(&mListModbus);
        return ch->getRawBuffer();
    };
    const int before = historyOf(zero).size();
    QTRY_VERIFY_WITH_TIMEOUT(historyOf(zero).size() >= before + 2, 10000);
    QCOMPARE(valueOf(zero), 0.0);
    const QVector<double> history = historyOf(zero);
    QVERIFY(history.size() >= 2);
    for (double v : history)
        QCOMPARE(v, 0.0);
}

void tst_extmaster::silenceBeforeEachRequest()
{
    MbServer server({ 1 });
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    MasterRig rig(server.devicePath());
    rig.start();
    for (int i = 0; i < 20; ++i)
        rig.master->getTransSlot(packet(0, 1, 3, i, 1));
    QTRY_COMPARE_WITH_TIMEOUT(rig.back().size(), 20, 20000);
    const QVector<MbFrame> f = server.frames();
    QCOMPARE(f.size(), 20);
    qint64 shortest = std::numeric_limits<qint64>::max();
    for (int i = 1; i < f.size(); ++i) {
        QVERIFY(f[i - 1].endUs > 0);
        shortest = qMin(shortest, f[i].firstUs - f[i - 1].endUs);
    }
    // 3.5 characters of 11 bits at 9600 baud: 4010 us (and so above 2005).
    QVERIFY2(shortest >= 4010, qPrintable(QString::number(shortest)));
}

void tst_extmaster::deadDeviceTimesOutAndGivesNaN()
{
    MbServer server({ 1 });
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    MasterRig rig(server.devicePath());
    rig.start();
    QElapsedTimer t;
    t.start();
    const ExtMBPacket got = rig.exchange(packet(0, 9, 3, 0, 1));
    const qint64 ms = t.elapsed();
    QCOMPARE(got.result, -1);
    QVERIFY2(ms >= 190 && ms < 3000, qPrintable(QString::number(ms)));

    cMb_channel* ch = addChannel(9, 3, 0, 1, 0, 0, 300);
    QTRY_VERIFY_WITH_TIMEOUT(std::isnan(valueOf(ch)), 10000);
}

void tst_extmaster::deadDeviceDoesNotHoldUpOthers()
{
    MbServer server({ 1 });
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    QVERIFY(server.set(1, "hr", 0, { 11 }));
    MasterRig rig(server.devicePath());
    rig.start();
    cMb_channel* alive = addChannel(1, 3, 0, 1, 0, 0, 300);
    addChannel(9, 3, 0, 1, 0, 0, 300);
    addChannel(10, 3, 0, 1, 0, 0, 300);
    QTRY_COMPARE_WITH_TIMEOUT(valueOf(alive), 11.0, 10000);
    QVERIFY(server.clear());
    auto liveRequests = [&server] {
        int n = 0;
        for (const MbFrame& fr : server.frames())
            n += fr.slave == 1;
        return n;
    };
    QTRY_VERIFY_WITH_TIMEOUT(liveRequests() >= 5, 20000);
    QCOMPARE(valueOf(alive), 11.0);
    const QVector<MbFrame> f = server.frames();
    QVector<qint64> starts;
    for (const MbFrame& fr : f) {
        if (fr.slave == 1) {
            QCOMPARE(fr.note, QStringLiteral("ok"));
            starts << fr.firstUs;
        }
    }
    // Period 300 ms; each poll of the live device waits at most for the two
    // dead ones' 200 ms time-outs and the 200 ms of quiet after each (plus
    // load slack).
    QVERIFY2(starts.size() >= 4, qPrintable(QString::number(starts.size())));
    for (int i = 1; i < starts.size(); ++i)
        QVERIFY2(starts[i] - starts[i - 1] < 300000 + 2 * (200000 + 200000) + 400000,
            qPrintable(QString::number(starts[i] - starts[i - 1])));
}

void tst_extmaster::exceptionReplyFails()
{
    MbServer server({ 1 });
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    QVERIFY(server.set(1, "hr", 0, { 5 }));
    MasterRig rig(server.devicePath());
    rig.start();
    // Beyond the device's 1000 registers: exception 2.
    QCOMPARE(rig.exchange(packet(0, 1, 3, 5000, 1)).result, -1);
    const ExtMBPacket next = rig.exchange(packet(0, 1, 3, 0, 1));
    QCOMPARE(next.result, 1);
    QCOMPARE(int(next.word(0)), 5);
    const QVector<MbFrame> f = server.frames();
    QVERIFY(f.size() >= 1);
    QCOMPARE(f.first().note, QStringLiteral("exception=2"));
}

void tst_extmaster::corruptReplyIsDrained()
{
    // At 1200 baud (gap 32 ms, a byte every 9 ms) the test does not hang on
    // the scheduling of a loaded machine.
    setLine(2, 1200, 0);
    MbServer server({ 1, 2 }, 1200);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    QVERIFY(server.set(2, "hr", 0, { 0x1234, 0x5678 }));
    MasterRig rig(server.devicePath());
    rig.start();
    // A reply with a bad check followed by 30 bytes of noise at wire speed
    // (about 275 ms): the next device's answer must not be mixed with it.
    QVERIFY(server.command("corrupt 1 30") == "ok");
    QCOMPARE(rig.exchange(packet(0, 1, 3, 0, 1)).result, -1);
    const ExtMBPacket next = rig.exchange(packet(0, 2, 3, 0, 2));
    QCOMPARE(next.result, 2);
    QCOMPARE(int(next.word(0)), 0x1234);
    QCOMPARE(int(next.word(1)), 0x5678);
}

void tst_extmaster::lateDeviceNeverGivesAnotherChannelsValue_data()
{
    QTest::addColumn<QList<int>>("addresses"); // of channels A and B
    QTest::addColumn<QList<int>>("types");
    QTest::addColumn<QList<int>>("registersA");
    QTest::addColumn<QList<int>>("registersB");
    QTest::addColumn<QList<double>>("values"); // A's own, B's own
    QTest::addColumn<QList<double>>("wrong"); // A and B reading each other's registers
    QTest::addColumn<int>("lateReplies"); // 0: late until made prompt again
    QTest::newRow("unsigned 16-bit at 100 and 200, late for a while")
        << QList<int> { 100, 200 } << QList<int> { 1, 1 } << QList<int> { 1111 }
        << QList<int> { 2222 } << QList<double> { 1111, 2222 } << QList<double> { 2222, 1111 } << 0;
    // MB1 0.1 as a float, MB3 0xA1B2C3D4 as unsigned 32-bit: each read for
    // the other gave -1.2113584e-18 and 1 036 831 936 (0x3DCCCCCD as stored).
    QTest::newRow("MB1 float and MB3 unsigned 32-bit, late for a while")
        << QList<int> { 0, 10 } << QList<int> { 4, 3 } << QList<int> { 0x3DCC, 0xCCCD }
        << QList<int> { 0xA1B2, 0xC3D4 } << QList<double> { double(0.1f), 2712847316.0 }
        << QList<double> { -1.2113584e-18, 1036831936.0 } << 0;
    // One late reply puts every later one a request behind unless drained.
    QTest::newRow("unsigned 16-bit at 100 and 200, one reply late")
        << QList<int> { 100, 200 } << QList<int> { 1, 1 } << QList<int> { 1111 }
        << QList<int> { 2222 } << QList<double> { 1111, 2222 } << QList<double> { 2222, 1111 } << 1;
}

// Two channels of one device polled in turn, the device answering 300 ms
// after each request (its time-out is 200 ms). A reply names no register:
// taken for the answer to the next request it would give one channel the
// other's registers. Every read while late fails and shows NaN instead, and
// each channel reads its own value within 2 s of the device being prompt.
void tst_extmaster::lateDeviceNeverGivesAnotherChannelsValue()
{
    QFETCH(QList<int>, addresses);
    QFETCH(QList<int>, types);
    QFETCH(QList<int>, registersA);
    QFETCH(QList<int>, registersB);
    QFETCH(QList<double>, values);
    QFETCH(QList<double>, wrong);
    QFETCH(int, lateReplies);
    MbServer server({ 1 });
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    QVERIFY(server.set(1, "hr", addresses[0], registersA));
    QVERIFY(server.set(1, "hr", addresses[1], registersB));
    MasterRig rig(server.devicePath());
    rig.start();
    cMb_channel* channels[2] = {
        addChannel(1, 3, addresses[0], registersA.size(), types[0], 0, 250),
        addChannel(1, 3, addresses[1], registersB.size(), types[1], 0, 250),
    };
    const auto ownValues
        = [&] { return valueOf(channels[0]) == values[0] && valueOf(channels[1]) == values[1]; };
    QTRY_VERIFY_WITH_TIMEOUT(ownValues(), 10000);

    const QString late = QStringLiteral("delay 1 300")
        + (lateReplies > 0 ? QStringLiteral(" %1").arg(lateReplies) : QString());
    QCOMPARE(server.command(late), QStringLiteral("ok"));
    const int lateFrom = rig.back().size();
    QTRY_VERIFY_WITH_TIMEOUT(rig.back().size() >= lateFrom + 12, 30000);
    const bool nanWhileLate = std::isnan(valueOf(channels[0])) && std::isnan(valueOf(channels[1]));
    QElapsedTimer prompt;
    if (lateReplies == 0) {
        QCOMPARE(server.command(QStringLiteral("delay 1 0")), QStringLiteral("ok"));
        prompt.start();
        QTRY_VERIFY_WITH_TIMEOUT(ownValues(), 20000);
    }
    const qint64 promptMs = prompt.isValid() ? prompt.elapsed() : 0;

    int reads = 0, others = 0, failed = 0;
    for (const ExtMBPacket& p : rig.back().mid(lateFrom)) {
        ++reads;
        if (p.result <= 0) {
            ++failed;
            continue;
        }
        const QList<int>& own = p.addr == addresses[0] ? registersA : registersB;
        for (int i = 0; i < own.size(); ++i) {
            if (p.word(i) != own[i]) {
                ++others;
                break;
            }
        }
    }
    // What the channels took: never the other's value.
    int shown = 0;
    for (int c = 0; c < 2; ++c) {
        QVector<double> history;
        {
            cRankedLocker locker(&mListModbus);
            history = channels[c]->getRawBuffer();
        }
        for (double v : qAsConst(history))
            shown += float(v) == float(wrong[c]);
    }
    QVERIFY2(others == 0 && shown == 0,
        qPrintable(QStringLiteral("%1 of %2 reads gave the other channel's registers, %3 values "
                                  "shown")
                       .arg(others)
                       .arg(reads)
                       .arg(shown)));
    if (lateReplies == 0) {
        QVERIFY(nanWhileLate);
        QVERIFY2(promptMs <= 2000, qPrintable(QString::number(promptMs)));
    } else {
        // Only the late reply is lost.
        QCOMPARE(failed, lateReplies);
        QVERIFY(ownValues());
    }
}

// A one-shot write queued right behind a read whose reply comes late: the
// late reply is not the write's answer, the write is done and said to be.
void tst_extmaster::writeAfterALateReplyGetsItsOwnAnswer()
{
    MbServer server({ 1 });
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    QVERIFY(server.set(1, "hr", 0, { 5 }));
    MasterRig rig(server.devicePath());
    rig.start();
    QCOMPARE(server.command(QStringLiteral("delay 1 300 1")), QStringLiteral("ok"));
    ExtMBPacket read = packet(0, 1, 3, 0, 1);
    read.index = 1;
    ExtMBPacket write = packet(1, 1, 6, 9, 1);
    write.index = 2;
    write.setWord(0, 0xBEEF);
    rig.master->getTransSlot(read);
    rig.master->getTransSlot(write);
    QTRY_COMPARE_WITH_TIMEOUT(rig.back().size(), 2, 10000);
    QCOMPARE(rig.back().at(0).result, -1);
    QCOMPARE(rig.back().at(1).result, 1);
    QCOMPARE(server.get(1, "hr", 9, 1), QList<int> { 0xBEEF });
    const ExtMBPacket next = rig.exchange(packet(0, 1, 3, 0, 1));
    QCOMPARE(next.result, 1);
    QCOMPARE(int(next.word(0)), 5);
}

void tst_extmaster::lateDeviceBesideAPromptOne_data()
{
    QTest::addColumn<QString>("late"); // the server's command for unit 5
    QTest::addColumn<QString>("busy"); // what unit 5 does with requests while it works
    QTest::addColumn<int>("lateReplies"); // unit 5's late replies to see before it is prompt
    QTest::newRow("250 ms, queues") << "delay 5 250"
                                    << "queue" << 6;
    QTest::newRow("500 ms, queues") << "delay 5 500"
                                    << "queue" << 4;
    QTest::newRow("1000 ms, loses") << "delay 5 1000"
                                    << "lose" << 3;
    QTest::newRow("1500 ms, queues") << "delay 5 1500"
                                     << "queue" << 3;
    QTest::newRow("3000 ms, queues") << "delay 5 3000"
                                     << "queue" << 2;
    QTest::newRow("3000 ms, loses") << "delay 5 3000"
                                    << "lose" << 2;
    QTest::newRow("250-2500 ms, queues") << "vary 5 250 2500 7"
                                         << "queue" << 5;
    QTest::newRow("250-2500 ms, loses") << "vary 5 250 2500 11"
                                        << "lose" << 5;
}

// Unit 5 holds MBA (float at 100: 0.1) and MBB (float at 200: 1200.0), both
// FC3 of two registers, so their replies look alike; unit 6 on the same line
// stays prompt (it answers in 100 ms, within the time-out). While unit 5 is late, anything from
// just past the 200 ms time-out to 3 s, fixed or drawn per reply, each channel holds its own value
// or NaN, never the other's registers; unit 6 keeps its reads; once unit 5 is
// prompt again each of its channels reads its own value within 15 s.
void tst_extmaster::lateDeviceBesideAPromptOne()
{
    QFETCH(QString, late);
    QFETCH(QString, busy);
    QFETCH(int, lateReplies);
    MbServer server({ 5, 6 });
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    QVERIFY(server.set(5, "hr", 100, { 0x3DCC, 0xCCCD }));
    QVERIFY(server.set(5, "hr", 200, { 0x4496, 0x0000 }));
    QVERIFY(server.set(6, "hr", 0, { 66 }));
    QCOMPARE(server.command(QStringLiteral("delay 6 100")), QStringLiteral("ok"));
    MasterRig rig(server.devicePath());
    rig.start();
    cMb_channel* mba = addChannel(5, 3, 100, 2, 4, 0, 250);
    cMb_channel* mbb = addChannel(5, 3, 200, 2, 4, 0, 250);
    cMb_channel* prompt = addChannel(6, 3, 0, 1, 1, 0, 250);
    const double own[2] = { double(0.1f), 1200.0 };
    const QList<int> ownWords[2] = { { 0x3DCC, 0xCCCD }, { 0x4496, 0x0000 } };
    QTRY_VERIFY_WITH_TIMEOUT(
        valueOf(mba) == own[0] && valueOf(mbb) == own[1] && valueOf(prompt) == 66.0, 10000);

    QCOMPARE(server.command(QStringLiteral("busy 5 ") + busy), QStringLiteral("ok"));
    QVERIFY(server.clear());
    const int lateFrom = rig.back().size();
    QCOMPARE(server.command(late), QStringLiteral("ok"));
    // Long enough for the late replies to meet other requests, and for a
    // dozen of unit 6's.
    auto lateEnough = [&server, lateReplies] {
        int replies5 = 0, asked6 = 0;
        for (const MbFrame& f : server.frames()) {
            replies5 += f.slave == 5 && f.endUs > 0;
            asked6 += f.slave == 6;
        }
        return replies5 >= lateReplies && asked6 >= 12;
    };
    QTRY_VERIFY_WITH_TIMEOUT(lateEnough(), 60000);
    const int promptFrom = rig.back().size();
    QCOMPARE(server.command(QStringLiteral("delay 5 0")), QStringLiteral("ok"));
    QElapsedTimer sincePrompt;
    sincePrompt.start();
    qint64 ownAgainMs[2] = { -1, -1 };
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QVector<ExtMBPacket> back = rig.back();
            for (int i = promptFrom; i < back.size(); ++i) {
                const ExtMBPacket& p = back[i];
                const int c = p.addr == 100 ? 0 : p.addr == 200 ? 1 : -1;
                if (p.slave == 5 && c >= 0 && p.result > 0 && ownAgainMs[c] < 0)
                    ownAgainMs[c] = sincePrompt.elapsed();
            }
            return ownAgainMs[0] >= 0 && ownAgainMs[1] >= 0;
        }(),
        30000);

    // Every read of unit 5 that came back with registers: its own ones.
    const QVector<ExtMBPacket> back = rig.back();
    int others = 0, reads5 = 0, reads6 = 0, kept6 = 0;
    for (int i = lateFrom; i < back.size(); ++i) {
        const ExtMBPacket& p = back[i];
        if (p.slave == 6 && i < promptFrom) {
            ++reads6;
            kept6 += p.result == 1 && p.word(0) == 66;
            continue;
        }
        if (p.slave != 5 || p.result <= 0)
            continue;
        ++reads5;
        const QList<int>& words = ownWords[p.addr == 100 ? 0 : 1];
        others += p.word(0) != words[0] || p.word(1) != words[1];
    }
    // What the channels took: their own value or NaN, nothing else.
    int foreign = 0;
    cMb_channel* channels[2] = { mba, mbb };
    for (int c = 0; c < 2; ++c) {
        QVector<double> history;
        {
            cRankedLocker locker(&mListModbus);
            history = channels[c]->getRawBuffer();
        }
        for (double v : qAsConst(history))
            foreign += !std::isnan(v) && v != own[c];
    }
    const int keptPercent = reads6 > 0 ? 100 * kept6 / reads6 : 0;
    qInfo("%s: %d of %d reads of unit 5 gave other registers, %d foreign values shown; unit 6 "
          "kept %d of %d reads (%d %%); own values again after %lld and %lld ms",
        qPrintable(late), others, reads5, foreign, kept6, reads6, keptPercent, ownAgainMs[0],
        ownAgainMs[1]);
    QCOMPARE(others, 0);
    QCOMPARE(foreign, 0);
    QVERIFY2(keptPercent >= 90, qPrintable(QString::number(keptPercent)));
    QVERIFY2(ownAgainMs[0] <= 15000 && ownAgainMs[1] <= 15000,
        qPrintable(QStringLiteral("%1 %2").arg(ownAgainMs[0]).arg(ownAgainMs[1])));
}

// A device that stops answering: its first request's answer may still come,
// so its other channel's request is not sent; that channel too shows NaN
// within a few polls instead of its last value.
void tst_extmaster::everyChannelOfASilentDeviceShowsNaN()
{
    MbServer server({ 5 });
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    QVERIFY(server.set(5, "hr", 100, { 0x3DCC, 0xCCCD }));
    QVERIFY(server.set(5, "hr", 200, { 0x4496, 0x0000 }));
    MasterRig rig(server.devicePath());
    rig.start();
    cMb_channel* mba = addChannel(5, 3, 100, 2, 4, 0, 250);
    cMb_channel* mbb = addChannel(5, 3, 200, 2, 4, 0, 250);
    QTRY_VERIFY_WITH_TIMEOUT(valueOf(mba) == double(0.1f) && valueOf(mbb) == 1200.0, 10000);
    QCOMPARE(server.command(QStringLiteral("delay 5 60000")), QStringLiteral("ok"));
    QElapsedTimer t;
    t.start();
    QTRY_VERIFY_WITH_TIMEOUT(std::isnan(valueOf(mba)) && std::isnan(valueOf(mbb)), 10000);
    // The 200 ms time-out, a second's wait for the device, two periods.
    QVERIFY2(t.elapsed() < 2500, qPrintable(QString::number(t.elapsed())));
}

// A device that keeps sending (a bad reply and some 5000 bytes of noise, about
// 5.7 s at 9600 baud): the wait for a quiet line is bounded, so the failed
// exchange comes back, and a stop (shutdown, or the RS-485 role handed to the
// slave) ends the next wait at once instead of after it.
void tst_extmaster::stopEndsTheWaitOnAChatteringLine()
{
    MbServer server({ 1 });
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    MasterRig rig(server.devicePath());
    rig.start();
    QCOMPARE(server.command(QStringLiteral("corrupt 1 5000")), QStringLiteral("ok"));
    QElapsedTimer t;
    t.start();
    QCOMPARE(rig.exchange(packet(0, 1, 3, 0, 1)).result, -1);
    // The time-out, the quiet it waits for and the 500 ms bound (and load).
    QVERIFY2(t.elapsed() < 2500, qPrintable(QString::number(t.elapsed())));
    // The next request (to another device: this one may still answer) finds
    // the line still sending, and waits.
    rig.master->getTransSlot(packet(0, 2, 3, 1, 1));
    QTRY_COMPARE_WITH_TIMEOUT(rig.master->queueSize(), 0, 5000);
    t.restart();
    rig.thread.requestInterruption();
    rig.thread.quit();
    QVERIFY(rig.thread.wait(10000));
    QVERIFY2(t.elapsed() < 300, qPrintable(QString::number(t.elapsed())));
    QVERIFY(!rig.master->hasLine());
}

void tst_extmaster::refusedWithoutTraffic_data()
{
    QTest::addColumn<int>("dir");
    QTest::addColumn<int>("func");
    QTest::addColumn<int>("addr");
    QTest::addColumn<int>("num");
    QTest::newRow("function 7") << 0 << 7 << 0 << 1;
    QTest::newRow("200 registers") << 0 << 3 << 0 << 200;
    QTest::newRow("123 registers") << 0 << 4 << 0 << 123;
    QTest::newRow("245 coils") << 0 << 1 << 0 << 245;
    QTest::newRow("31 coil groups") << 1 << 15 << 0 << 31;
    QTest::newRow("123 registers written") << 1 << 16 << 0 << 123;
    QTest::newRow("no registers") << 0 << 3 << 0 << 0;
    QTest::newRow("past the last register") << 0 << 3 << 65535 << 2;
    QTest::newRow("negative address") << 0 << 3 << -1 << 1;
}

void tst_extmaster::refusedWithoutTraffic()
{
    QFETCH(int, dir);
    QFETCH(int, func);
    QFETCH(int, addr);
    QFETCH(int, num);
    MbServer server({ 1 });
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    MasterRig rig(server.devicePath());
    rig.start();
    QCOMPARE(rig.exchange(packet(dir, 1, func, addr, num)).result, -1);
    // The largest counts that fit are still served.
    QCOMPARE(rig.exchange(packet(0, 1, 3, 0, 122)).result, 122);
    QCOMPARE(rig.exchange(packet(0, 1, 1, 0, 244)).result, 244);
    const QVector<MbFrame> f = server.frames();
    QCOMPARE(f.size(), 2);
}

void tst_extmaster::pollsAreNotQueuedTwice()
{
    // No line (role 0): polls wait, one per channel.
    setLine(0, 9600, 0);
    ext_modbus_master master(nullptr, QStringLiteral("/nonexistent"));
    for (int i = 0; i < 50; ++i) {
        ExtMBPacket a = packet(0, 1, 3, 0, 1);
        a.index = 0;
        master.getTransSlot(a);
        ExtMBPacket b = a;
        b.index = 1; // another channel of the same group
        master.getTransSlot(b);
    }
    QCOMPARE(master.queueSize(), 2);
    // Writes are never merged.
    for (int i = 0; i < 3; ++i)
        master.getTransSlot(packet(1, 1, 6, 0, 1));
    QCOMPARE(master.queueSize(), 5);
}

void tst_extmaster::overflowWarnings()
{
    setLine(0, 9600, 0);
    ext_modbus_master master(nullptr, QStringLiteral("/nonexistent"));
    for (int i = 0; i < 100; ++i)
        master.getTransSlot(packet(1, 1, 6, i, 1));
    QTest::ignoreMessage(QtDebugMsg, "Warning: Queue is over!!! 100 elements");
    master.getTransSlot(packet(1, 1, 6, 100, 1));
    master.getTransSlot(packet(1, 1, 6, 101, 1)); // once only
    QCOMPARE(master.queueSize(), 102);
}

void tst_extmaster::badLineSettings()
{
    MbServer server({ 1 });
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    setLine(2, 9600, 5);
    MasterRig rig(server.devicePath());
    QVERIFY(!rig.master->hasLine());
    rig.start();
    rig.master->getTransSlot(packet(0, 1, 3, 0, 1));
    // Nothing to wait for: the request must stay queued. A few polls of the
    // master's thread are enough to see it would have gone.
    QTest::qWait(300);
    QCOMPARE(rig.master->queueSize(), 1);
    QVERIFY(server.frames().isEmpty());
    // A valid parity at the next re-open: the waiting request goes out.
    setLine(2, 9600, 2);
    rig.master->slotRestartModbus();
    QTRY_COMPARE_WITH_TIMEOUT(rig.back().size(), 1, 10000);
    QCOMPARE(rig.back().first().result, 1);
}

void tst_extmaster::missingDevice()
{
    TempRoot root;
    ext_modbus_master* master = new ext_modbus_master(nullptr, root.file("no-such-tty"));
    QVERIFY(!master->hasLine());
    QThread thread;
    master->moveToThread(&thread);
    QueuedSpy error(master, &ext_modbus_master::ModbusConnectionError);
    QObject::connect(&thread, &QThread::started, master, &ext_modbus_master::run);
    thread.start();
    QTRY_COMPARE_WITH_TIMEOUT(error.count(), 1, 5000);
    thread.requestInterruption();
    thread.quit();
    QVERIFY(thread.wait(5000));
    delete master;
}

// The line that cannot be opened is tried when the master is made and again
// at the re-open that comes with the first start: one report for the two.
// Every later re-open reports its own failure.
void tst_extmaster::failedLineReportedOncePerOpening()
{
    TempRoot root;
    QVERIFY(root.write(QStringLiteral("not-a-tty"), "x"));
    ext_modbus_master* master = new ext_modbus_master(nullptr, root.file("not-a-tty"));
    QVERIFY(!master->hasLine());
    QThread thread;
    master->moveToThread(&thread);
    QueuedSpy error(master, &ext_modbus_master::ModbusConnectionError);
    QObject::connect(&thread, &QThread::started, master, &ext_modbus_master::run);
    auto stop = qScopeGuard([&] {
        thread.requestInterruption();
        thread.quit();
        thread.wait(5000);
        delete master;
    });
    master->slotRestartModbus();
    thread.start();
    QTRY_COMPARE_WITH_TIMEOUT(error.count(), 1, 5000);
    // A second report would follow the first within milliseconds.
    QTest::qWait(300);
    QCOMPARE(error.count(), 1);
    master->slotRestartModbus();
    QTRY_COMPARE_WITH_TIMEOUT(error.count(), 2, 5000);
    thread.requestInterruption();
    thread.quit();
    QVERIFY(thread.wait(5000));
    QCOMPARE(error.count(), 2);
}

void tst_extmaster::reopenFollowsRoleAndSettings()
{
    MbServer server({ 1 });
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    MasterRig rig(server.devicePath());
    rig.start();
    // 9600 baud: at least 2005 us of silence (3.5 characters of 11 bits: 4011).
    const int gap9600 = rig.master->frameGap();
    QVERIFY2(gap9600 >= 2005, qPrintable(QString::number(gap9600)));
    setLine(1, 9600, 0);
    rig.master->slotRestartModbus();
    QTRY_VERIFY_WITH_TIMEOUT(!rig.master->hasLine(), 5000);
    setLine(2, 19200, 1);
    rig.master->slotRestartModbus();
    QTRY_VERIFY_WITH_TIMEOUT(rig.master->hasLine(), 5000);
    // The re-open takes the new baud rate: 19200 gives a shorter gap, never
    // below 1750 us.
    const int gap19200 = rig.master->frameGap();
    QVERIFY2(gap19200 >= 1750 && gap19200 < gap9600, qPrintable(QString::number(gap19200)));
    QCOMPARE(rig.exchange(packet(0, 1, 3, 0, 1)).result, 1);
}

QTEST_MAIN(tst_extmaster)
#include "tst_extmaster.moc"
