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
    // 10 s to show its pace, then fewer than 5120 bytes in the last 10 s.
    QTest::newRow("one byte a second") << Taken([](int s) { return s; }) << 10;
    QTest::newRow("stalled from the start") << Taken([](int) { return 0; }) << 10;
    // A burst into the buffers first: it crawls once the burst has left the
    // window.
    QTest::newRow("buffers filled, then one byte a second")
        << Taken([](int s) { return s >= 1 ? 4 * 1024 * 1024 + s : 0; }) << 11;
    // A window of 1460 bytes now and then, as a client reading 100 bytes a
    // second opens it.
    QTest::newRow("1460 bytes every 15 s") << Taken([](int s) { return (s / 15) * 1460; }) << 10;
    QTest::newRow("511 bytes a second") << Taken([](int s) { return s * 511; }) << 10;
    QTest::newRow("512 bytes a second") << Taken([](int s) { return s * 512; }) << -1;
    QTest::newRow("GPRS at 2 kB/s") << Taken([](int s) { return s * 2000; }) << -1;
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

QTEST_GUILESS_MAIN(tst_ftptransferpace)
#include "tst_ftptransferpace.moc"
