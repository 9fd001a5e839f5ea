// Cost of one archive writer tick with the full channel complement: in the
// GUI thread sample every channel, pack and compress; in the file thread
// append with fsync and rewrite the last values with fsync. 1200 ticks are ten minutes of recording
// on the test clock, back to back or paced at the real period, crossing one hour change. Prints
// p50/p99/max per storage: a tmpfs folder and a folder on the disk of the working directory.
#include "Channels/ChannelOptions.h"
#include "Channels/cRelay.h"
#include "Drivers/cClock.h"
#include "Archive/cArchivator.h"
#include "Core/registry.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>

class bench_archive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void tick_data();
    void tick();
};

void bench_archive::initTestCase()
{
    for (int i = 0; i < analogInCount; ++i) {
        auto* ch = new ChannelOptions();
        ch->number = i + 1;
        ch->setEnable(true);
        Counter c;
        c.state = true;
        ch->setCounter(c);
        listAnalogIn.append(ch);
    }
    for (int i = 0; i < relayCount; ++i) {
        auto* relay = new cRelay(static_cast<unsigned char>(i), 0);
        relay->setEnable(true);
        relay->setConfirmedState(i % 2);
        listRelays.append(relay);
    }
}

void bench_archive::cleanupTestCase()
{
    qDeleteAll(listAnalogIn);
    listAnalogIn.clear();
    qDeleteAll(listRelays);
    listRelays.clear();
}

void bench_archive::tick_data()
{
    QTest::addColumn<QString>("parent");
    if (QFileInfo(QStringLiteral("/dev/shm")).isDir())
        QTest::newRow("tmpfs") << QStringLiteral("/dev/shm");
    QTest::newRow("disk") << QDir::currentPath();
}

void bench_archive::tick()
{
    QFETCH(QString, parent);
    QTemporaryDir dir(parent + QStringLiteral("/bench_archive-XXXXXX"));
    QVERIFY(dir.isValid());
    const QString oldCwd = QDir::currentPath();
    QDir::setCurrent(dir.path());
    qputenv("RAVELSTOCK_ROOT", dir.path().toLocal8Bit());
    cManualClock clock(QDateTime(QDate(2024, 3, 5), QTime(13, 55)));
    cClock::setInstance(&clock);

    // RAVELSTOCK_BENCH_PACED=1: one tick per 500 ms of real time (ten real minutes).
    const bool paced = qEnvironmentVariableIntValue("RAVELSTOCK_BENCH_PACED") == 1;
    QVector<qint64> ns; // the tick in the GUI thread
    QVector<qint64> fileNs; // the file work it hands over (appends, fsyncs)
    {
        cArchivator writer;
        for (int i = 0; i < 1200; ++i) {
            for (int k = 0; k < analogInCount; ++k)
                listAnalogIn.at(k)->setCurrentValue(k + 0.001 * i);
            QElapsedTimer t;
            t.start();
            writer.addTickSek();
            ns.append(t.nsecsElapsed());
            writer.waitForFileWork();
            fileNs.append(t.nsecsElapsed() - ns.last());
            clock.advanceMSecs(500);
            if (paced)
                QThread::msleep(500);
        }
        writer.waitForFileWork();
    }
    auto report = [](const char* what, QVector<qint64> v) {
        std::sort(v.begin(), v.end());
        auto ms = [&v](double q) { return v.at(int(q * (v.size() - 1))) / 1e6; };
        qInfo("%s %s: p50 %.3f ms, p99 %.3f ms, max %.3f ms (period 500 ms)",
            qPrintable(QString::fromLatin1(QTest::currentDataTag())), what, ms(0.5), ms(0.99),
            ms(1.0));
    };
    report("tick", ns);
    report("file work", fileNs);

    cClock::setInstance(nullptr);
    qunsetenv("RAVELSTOCK_ROOT");
    QDir::setCurrent(oldCwd);
}

QTEST_GUILESS_MAIN(bench_archive)
#include "bench_archive.moc"
