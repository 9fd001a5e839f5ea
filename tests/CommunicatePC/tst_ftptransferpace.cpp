#include "CommunicatePC/FtpTransferPace.h"

#include <QtTest>

#include <functional>

// The pace of a download as its watch samples it, once a second: when it is
// ended for taking nothing, and when it crawls (keeps its place no better
// than an idle connection), for clients from a stalled one to a GPRS modem.
class tst_ftptransferpace : public QObject
{
    Q_OBJECT

private slots:
    void stallFallsAtItsMillisecond_data();
    void stallFallsAtItsMillisecond();
    void crawlingClients_data();
    void crawlingClients();
    void youngTransferOnTheWatchsTimes_data();
    void youngTransferOnTheWatchsTimes();
};

// What the client has taken in all by a second (its reading then).
using Taken = std::function<qint64(int second)>;
Q_DECLARE_METATYPE(Taken)

void tst_ftptransferpace::stallFallsAtItsMillisecond_data()
{
    QTest::addColumn<Taken>("taken");
    QTest::addColumn<qint64>("endsAtMs");
    QTest::newRow("nothing ever taken") << Taken([](int) { return 0; }) << qint64(30000);
    QTest::newRow("the buffers filled, then nothing")
        << Taken([](int s) { return s >= 1 ? 4 * 1024 * 1024 : 0; }) << qint64(31000);
    QTest::newRow("last byte at 7 s")
        << Taken([](int s) { return qMin(s, 7) * 100; }) << qint64(37000);
    // A reading below an earlier one (what the system held grew) is no
    // progress.
    QTest::newRow("a lower reading")
        << Taken([](int s) { return s == 3 ? 500 : (s > 3 ? 80 : 0); }) << qint64(33000);
}

void tst_ftptransferpace::stallFallsAtItsMillisecond()
{
    QFETCH(Taken, taken);
    QFETCH(qint64, endsAtMs);
    FtpTransferPace pace(0);
    for (int s = 1; s * 1000 < endsAtMs; ++s) {
        pace.sample(s * 1000, taken(s));
        QVERIFY2(!pace.stalled(s * 1000), qPrintable(QString::number(s)));
    }
    QVERIFY(!pace.stalled(endsAtMs - 1));
    pace.sample(endsAtMs, taken(int(endsAtMs / 1000)));
    QVERIFY(pace.stalled(endsAtMs));
}

void tst_ftptransferpace::crawlingClients_data()
{
    QTest::addColumn<Taken>("taken");
    QTest::addColumn<int>("crawlsFrom"); // the second from which it crawls; -1 never
    // Judged from 2 s on, on what it took after its first second: fewer than
    // 5120 bytes in the last 10 s, or in proportion while younger.
    QTest::newRow("one byte a second") << Taken([](int s) { return s; }) << 2;
    QTest::newRow("stalled from the start") << Taken([](int) { return 0; }) << 2;
    // A burst into the buffers first, as a fresh reader that takes nothing
    // shows: what its system took in the first second is not its pace.
    QTest::newRow("buffers filled, then one byte a second")
        << Taken([](int s) { return s >= 1 ? 4 * 1024 * 1024 + s : 0; }) << 2;
    QTest::newRow("128 KiB in the first second, then nothing")
        << Taken([](int s) { return s >= 1 ? 131072 : 0; }) << 2;
    // Buffers that take three seconds to fill: judged once the burst has
    // left the window.
    QTest::newRow("buffers filled over 3 s, then nothing")
        << Taken([](int s) { return qMin(s, 3) * 50000; }) << 13;
    // A window of 1460 bytes now and then, as a client reading 100 bytes a
    // second opens it.
    QTest::newRow("1460 bytes every 15 s") << Taken([](int s) { return (s / 15) * 1460; }) << 2;
    QTest::newRow("511 bytes a second") << Taken([](int s) { return s * 511; }) << 2;
    QTest::newRow("512 bytes a second") << Taken([](int s) { return s * 512; }) << -1;
    QTest::newRow("GPRS at 2 kB/s") << Taken([](int s) { return s * 2000; }) << -1;
    // A modem slow to start: 600 bytes in its second second, 2 kB/s after.
    QTest::newRow("GPRS slow to start")
        << Taken([](int s) { return s <= 1 ? 100 : (s == 2 ? 700 : 700 + (s - 2) * 2000); }) << -1;
    // Radio pauses of 4 s in every 10 s, 3 kB/s between.
    QTest::newRow("GPRS with pauses")
        << Taken([](int s) { return (s / 10) * 18000 + qMin(s % 10, 6) * 3000; }) << -1;
    // Fast for a minute, then stalled.
    QTest::newRow("stops after 60 s") << Taken([](int s) { return qMin(s, 60) * 100000; }) << 70;
}

void tst_ftptransferpace::crawlingClients()
{
    QFETCH(Taken, taken);
    QFETCH(int, crawlsFrom);
    FtpTransferPace pace(0);
    QVERIFY(!pace.crawling(0));
    for (int s = 1; s <= 90; ++s) {
        pace.sample(s * 1000, taken(s));
        const bool expected = crawlsFrom >= 0 && s >= crawlsFrom;
        QVERIFY2(pace.crawling(s * 1000) == expected,
            qPrintable(QStringLiteral("at %1 s: %2").arg(s).arg(expected ? "crawls" : "keeps up")));
    }
}

void tst_ftptransferpace::youngTransferOnTheWatchsTimes_data()
{
    QTest::addColumn<Taken>("taken"); // by the millisecond here
    QTest::addColumn<bool>("crawlsAt1500");
    QTest::newRow("128 KiB in its first half second, then nothing")
        << Taken([](int ms) { return ms >= 100 ? 131072 : 0; }) << true;
    QTest::newRow("4 MiB, then one byte a second")
        << Taken([](int ms) { return ms >= 100 ? 4194304 + ms / 1000 : 0; }) << true;
    QTest::newRow("GPRS at 2 kB/s") << Taken([](int ms) { return ms * 2; }) << false;
    QTest::newRow("600 bytes a second after its first half second")
        << Taken([](int ms) { return ms < 500 ? 0 : (ms - 500) * 6 / 10; }) << false;
}

// The watch looks first at 0.5 s, then every second: a transfer whose
// client took nothing after its first half second crawls at 1.5 s, and not
// before; one at a modem's pace does not.
void tst_ftptransferpace::youngTransferOnTheWatchsTimes()
{
    QFETCH(Taken, taken);
    QFETCH(bool, crawlsAt1500);
    FtpTransferPace pace(0);
    pace.sample(500, taken(500));
    QVERIFY(!pace.crawling(500));
    QVERIFY(!pace.crawling(1499));
    pace.sample(1500, taken(1500));
    QCOMPARE(pace.crawling(1500), crawlsAt1500);
    for (int ms = 2500; ms <= 9500; ms += 1000) {
        pace.sample(ms, taken(ms));
        QVERIFY2(pace.crawling(ms) == crawlsAt1500, qPrintable(QString::number(ms)));
    }
}

QTEST_GUILESS_MAIN(tst_ftptransferpace)
#include "tst_ftptransferpace.moc"
