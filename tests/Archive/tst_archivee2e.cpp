#include "Archive/cArchivator.h"
#include "Archive/cArchiveCodec.h"
#include "Core/registry.h"
#include "Drivers/cClock.h"
#include "mainwindow.h"
#include "support/CurrentInputs.h"
#include "support/SimBus.h"
#include "support/TempRoot.h"

#include <QtTest>

#include <cmath>

namespace {
// Every record of the current and the finished hours whose time lies in [from, to).
QList<sTickCh> recordsBetween(qint32 from, qint32 to)
{
    QList<sTickCh> out;
    for (const QString& folder :
        { QStringLiteral("./archive/"), QStringLiteral("./archive/data/") }) {
        const QDir dir(folder);
        for (const QString& name : dir.entryList({ QStringLiteral("*.dat") }, QDir::Files)) {
            QFile f(dir.filePath(name));
            if (!f.open(QIODevice::ReadOnly))
                continue;
            for (const sTickCh& t : cArchiveCodec::readHourRecords(f.readAll()))
                if (qint32(t.time) >= from && qint32(t.time) < to)
                    out.append(t);
        }
    }
    return out;
}
} // namespace

// The whole road of an archive record: a simulated 4AI, the bus, the parser,
// the analog inputs and the writer started by the start-up hand-over.
class tst_archivee2e : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { qunsetenv("RAVELSTOCK_BUS"); }
    void oneMinuteOfRecords();
};

void tst_archivee2e::oneMinuteOfRecords()
{
    TempRoot root;
    SimBus bus({ QStringLiteral("1=4AI") });
    QVERIFY2(bus.start(), qPrintable(bus.errorString()));
    qputenv("RAVELSTOCK_BUS", bus.devicePath().toLocal8Bit());
    // 12 mA, below the range, above it, 8 mA.
    for (const char* line : { "value 1 0 12", "value 1 1 3.5", "value 1 2 20.01", "value 1 3 8" })
        QVERIFY(bus.send(QString::fromLatin1(line)));

    MainWindow w;
    QTRY_VERIFY_WITH_TIMEOUT(w.isStartupDone(), 30000);
    QVERIFY(w.archivator() && w.archivator()->isStarted());
    CurrentInputs::configure(0, 4, CurrentInputs::Send::IfEnabled);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(CurrentInputs::value(0) - 50.0) < 1e-3, 40000);
    CurrentInputs::sendSettings(0, 4);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(CurrentInputs::value(3) - 25.0) < 1e-3, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(CurrentInputs::value(2) - 100.0) < 1e-3, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(std::isnan(CurrentInputs::value(1)), 20000);

    // The writer's own timer runs: records arrive in real time.
    const qint32 started = cArchiveCodec::recordTime(cClock::currentDateTime());
    QTRY_VERIFY_WITH_TIMEOUT(recordsBetween(started, started + 3600).size() >= 4, 20000);

    // Then a minute on the test's clock: the tick the timer calls, 120 times
    // 500 ms apart, from a whole second ahead of every real-time record.
    QDateTime start = cClock::currentDateTime().addSecs(5);
    start = start.addMSecs(-start.time().msec());
    cManualClock clock(start);
    struct Restore
    {
        ~Restore() { cClock::setInstance(nullptr); }
    } restore;
    cClock::setInstance(&clock);
    const qint32 from = cArchiveCodec::recordTime(start);
    for (int i = 0; i < 120; ++i) {
        w.archivator()->addTickSek();
        clock.advanceMSecs(500);
    }
    w.archivator()->waitForFileWork();
    const QList<sTickCh> got = recordsBetween(from, from + 60);
    QVERIFY2(got.size() >= 118 && got.size() <= 122, qPrintable(QString::number(got.size())));
    for (const sTickCh& t : got) {
        QCOMPARE(int(t.nAnalogIn), 4);
        QCOMPARE(int(t.nCounter), 4);
        QCOMPARE(t.analogIn[0], 50.0f);
        QVERIFY(std::isnan(t.analogIn[1]));
        QCOMPARE(t.analogIn[2], 100.0f);
        QCOMPARE(t.analogIn[3], 25.0f);
        QVERIFY(std::isnan(t.counter[0])); // counters off
    }
    cClock::setInstance(nullptr);
}

QTEST_MAIN(tst_archivee2e)
#include "tst_archivee2e.moc"
