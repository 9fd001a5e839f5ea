#include "Archive/cArchivator.h"
#include "Channels/ChannelOptions.h"
#include "Channels/cChannelLists.h"
#include "CommunicatePC/remoteControlServer.h"
#include "Core/registry.h"
#include "Grafika/Models/cChannelSnapshot.h"
#include "Settings/cChannelRecords.h"
#include "support/LoopThreads.h"
#include "support/ModbusPeer.h"
#include "support/PcLinkClient.h"
#include "support/SlaveRig.h"
#include "support/SlaveSetup.h"
#include "support/TempRoot.h"
#include "support/ViewRig.h"

#include <QTimer>
#include <QtTest>

#include <atomic>
#include <thread>

// One analog input changed at the same time from the PC link and from a
// Modbus master, while the parser thread feeds it, the archive records it,
// the views copy it and a second Modbus master reads it. Built in the
// ThreadSanitizer build this is the check that every writer holds the
// channel's list mutex (cChannelLists::modify); in every build it checks the
// channel ends with one whole name that one of the writers sent.
class tst_channelwritese2e : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pcLinkAndModbusWriteWhileRead();
};

void tst_channelwritese2e::initTestCase()
{
    SlaveSetup::prepareAccess();
}

void tst_channelwritese2e::pcLinkAndModbusWriteWhileRead()
{
    TempRoot root;
    QVERIFY(root.isValid());
    SlaveSetup::setSlaveOptions(0);
    {
        cRankedLocker locker(&mSysOpt);
        systemOptions.ChannelSettingsLock = false;
        systemOptions.startTime = QDateTime::currentDateTime();
    }
    ViewRig views;
    views.analogInputs(4);
    views.groups({ true });

    cArchivator archive;
    archive.start();
    SlaveRig slave(BackendTcp);
    const int port = slave.waitForPort(60000);
    QVERIFY(port > 0);
    remoteControlServer server(nullptr, 0, 0, 0);
    server.setDiscoveryInterface(QStringLiteral("lo"));
    remoteServer = &server;
    connect(&archive, &cArchivator::valuesRecorded, &server, &remoteControlServer::sendValues);
    struct Forget
    {
        ~Forget() { remoteServer = nullptr; }
    } forget;
    PcLinkClient pc;
    QVERIFY(pc.handshake(
        server.tcpPort(), [&server] { return server.isConnected(); }, 60000));

    // The names each writer sends; the channel must end with one of them.
    const QStringList pcNames { QStringLiteral("ПК один"), QStringLiteral("ПК два") };
    const QList<QByteArray> mbNames { "Modbus A", "Modbus B" };

    std::atomic<int> mbWrites { 0 };
    std::atomic<int> mbReads { 0 };
    // After what they use: joined first on the way out.
    LoopThreads threads;
    const std::atomic<bool>& stop = threads.stop;
    // The parser thread's part: values into the histories under the list's mutex.
    threads.run([&] {
        double v = 0;
        while (!stop) {
            for (int k = 0; k < 4; ++k)
                cChannelLists::withChannel(TypeAnalog, k, [&v](cParrentChannel& c) {
                    c.setCurrentValue(v);
                    c.uploadAtBuffers();
                });
            v += 0.5;
            std::this_thread::sleep_for(std::chrono::milliseconds(5)); // the parser's pace
        }
    });
    threads.run([&] {
        ModbusPeer peer = ModbusPeer::tcp(port);
        peer.setTimeoutMs(3000);
        peer.write(300, ModbusPeer::textRegisters(SlaveSetup::expertPass, 16));
        for (int i = 0; !stop; ++i) {
            // Name (8 registers at 5008) and unit (4 at 5016) of analog input 1.
            if (peer.write(5008, ModbusPeer::textRegisters(mbNames.at(i % 2), 8))
                && peer.write(5016, ModbusPeer::textRegisters("bar", 4)))
                ++mbWrites;
        }
    });
    threads.run([&] {
        ModbusPeer peer = ModbusPeer::tcp(port);
        peer.setTimeoutMs(3000);
        while (!stop) {
            if (peer.read(3, 5008, 12).size() == 12)
                ++mbReads;
        }
    });
    QTimer viewTimer;
    int snapshots = 0;
    connect(&viewTimer, &QTimer::timeout, [&snapshots] {
        for (int k = 0; k < 4; ++k)
            cChannelSnapshot::take({ TypeAnalog, k },
                cChannelSnapshot::Times | cChannelSnapshot::Values | cChannelSnapshot::Percents);
        ++snapshots;
    });
    viewTimer.start(20);

    QJsonObject record;
    cChannelLists::modifyAs<ChannelOptions>(
        TypeAnalog, 0, [&record](ChannelOptions& c) { record = cChannelRecords::packAnalogIn(c); });
    int pcWrites = 0;
    QElapsedTimer clock;
    clock.start();
    while ((pcWrites < 20 || mbWrites < 20 || mbReads < 20) && clock.elapsed() < 120000) {
        record.insert(QStringLiteral("Name"), pcNames.at(pcWrites % 2));
        record.insert(QStringLiteral("Units"), QStringLiteral("кПа"));
        pc.send(PcLinkClient::message("ChannelSettings", qint32(TypeAnalog), qint32(0),
            QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact))));
        // The archive sends "Values" to the PC meanwhile: no answer to wait for;
        // the loop turns while the link applies the record, at the PC's pace.
        QTest::qWait(20);
        ++pcWrites;
    }
    QVERIFY(threads.join());
    viewTimer.stop();
    archive.waitForFileWork();

    QVERIFY2(mbWrites >= 20, qPrintable(QString::number(mbWrites)));
    QVERIFY2(mbReads >= 20, qPrintable(QString::number(mbReads)));
    QVERIFY(snapshots > 0);
    QString name;
    QString units;
    cChannelLists::withChannel(TypeAnalog, 0, [&](cParrentChannel& c) {
        name = c.name;
        units = c.units;
    });
    QVERIFY2(pcNames.contains(name) || name == QLatin1String("Modbus A")
            || name == QLatin1String("Modbus B"),
        qPrintable(name));
    QVERIFY2(units == QStringLiteral("кПа") || units == QLatin1String("bar"), qPrintable(units));
}

QTEST_MAIN(tst_channelwritese2e)
#include "tst_channelwritese2e.moc"
