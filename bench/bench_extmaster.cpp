// RS-485 master: six Modbus channels at the shortest period against a server
// paced at 9600 baud for 60 s (RAVELSTOCK_BENCH_SECONDS to change). Prints the
// exchanges per second, the largest queue depth and the largest value age
// (time since a channel last took a reply), and the NaN readings. See
// README.md here.
#include "Channels/cMb_channel.h"
#include "Core/registry.h"
#include "Drivers/ext_modbus_master.h"
#include "support/MbServer.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <cmath>

class bench_extmaster : public QObject
{
    Q_OBJECT

private slots:
    void sixChannelsAtShortestPeriod();
};

void bench_extmaster::sixChannelsAtShortestPeriod()
{
    const int seconds = qEnvironmentVariableIsSet("RAVELSTOCK_BENCH_SECONDS")
        ? qEnvironmentVariableIntValue("RAVELSTOCK_BENCH_SECONDS")
        : 60;
    {
        cRankedLocker locker(&mSysOpt);
        systemOptions.TypeModbusRTU = 2;
        systemOptions.ModbusMaster.Baudrate = 9600;
        systemOptions.ModbusMaster.Parity = 0;
    }
    MbServer server({ 1, 2, 3 }, 9600, true);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    for (int s = 1; s <= 3; ++s)
        QVERIFY(server.set(s, "hr", 0, { 0x3DCC, 0xCCCD, 0x4120, 0x0000 }));

    auto* master = new ext_modbus_master(nullptr, server.devicePath());
    QThread thread;
    master->moveToThread(&thread);
    connect(&thread, &QThread::started, master, &ext_modbus_master::run);
    modbusMaster = master;
    cMb_channel::attachMaster(master);

    // Last accepted reply per channel, in ms of the bench clock.
    QElapsedTimer clock;
    clock.start();
    std::atomic<qint64> lastReply[6];
    for (auto& t : lastReply)
        t = 0;
    std::atomic<int> exchanges { 0 };
    connect(
        master, &ext_modbus_master::sendTrans, master,
        [&](ExtMBPacket p) {
            ++exchanges;
            if (p.result > 0 && p.index >= 0 && p.index < 6)
                lastReply[p.index] = clock.elapsed();
        },
        Qt::DirectConnection);

    QList<cMb_channel*> channels;
    for (int i = 0; i < 6; ++i) {
        auto* ch = new cMb_channel;
        ch->setNumber(i + 1);
        ch->setSlaveAddress(1 + i % 3);
        ch->setMbFunction(3);
        ch->setFirstRegister((i / 3) * 2);
        ch->setRegisterCount(2);
        ch->setDataType(cMb_channel::Float32);
        ch->setUpdatePeriod(0.1);
        channels << ch;
    }
    {
        cRankedLocker locker(&mListModbus);
        listMbChannels = channels;
    }
    thread.start();
    for (cMb_channel* ch : channels)
        ch->setEnable(true);

    int maxQueue = 0;
    qint64 maxAge = 0;
    int nanSamples = 0, samples = 0;
    QTest::qWait(2000); // first replies
    const int startExchanges = exchanges.load();
    QElapsedTimer run;
    run.start();
    while (run.elapsed() < seconds * 1000) {
        QTest::qWait(20);
        maxQueue = qMax(maxQueue, master->queueSize());
        const qint64 now = clock.elapsed();
        for (int i = 0; i < 6; ++i)
            maxAge = qMax(maxAge, now - lastReply[i].load());
        cRankedLocker locker(&mListModbus);
        for (cMb_channel* ch : qAsConst(listMbChannels)) {
            ++samples;
            if (std::isnan(ch->getCurrentValue()))
                ++nanSamples;
        }
    }
    const double rate = (exchanges.load() - startExchanges) * 1000.0 / run.elapsed();
    // Paced at 9600 baud, 11 bits a byte: 8 request + 9 reply bytes = 19.5 ms
    // plus the 4011 us gap per exchange.
    const double wireLimit = 1e6 / (17 * 11 * 1e6 / 9600 + ext_modbus_master::frameGapFor(9600));
    qInfo("exchanges/s %.1f (wire limit %.1f), max queue %d, max value age %lld ms, "
          "NaN readings %d of %d",
        rate, wireLimit, maxQueue, maxAge, nanSamples, samples);
    QVERIFY(maxQueue <= 6);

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

QTEST_MAIN(bench_extmaster)
#include "bench_extmaster.moc"
