#include "Access/cLoginBackoff.h"

#include <QtTest>

// The wrong-password back-off by peer address, on a clock the test moves.
class tst_loginbackoff : public QObject
{
    Q_OBJECT

private slots:
    void holdGrowsPerAddress_data();
    void holdGrowsPerAddress();
    void runsAndMemory();
    void tableStaysBounded();

private:
    qint64 now = 1000000;
    cLoginBackoff::Clock clock()
    {
        return [this] { return now; };
    }
};

void tst_loginbackoff::holdGrowsPerAddress_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<qint64>("holdMs");
    QTest::newRow("1") << 1 << qint64(500);
    QTest::newRow("2") << 2 << qint64(1000);
    QTest::newRow("4") << 4 << qint64(4000);
    QTest::newRow("6") << 6 << qint64(16000);
    QTest::newRow("40") << 40 << qint64(16000);
}

void tst_loginbackoff::holdGrowsPerAddress()
{
    QFETCH(int, failures);
    QFETCH(qint64, holdMs);
    cLoginBackoff b(clock());
    const QHostAddress a(QStringLiteral("192.168.1.7"));
    QCOMPARE(b.heldForMs(a), qint64(0));
    for (int i = 0; i < failures; ++i)
        b.failed(a);
    QCOMPARE(b.heldForMs(a), holdMs);
    // The same address over IPv6-mapped form is the same peer.
    QCOMPARE(b.heldForMs(QHostAddress(QStringLiteral("::ffff:192.168.1.7"))), holdMs);
    // Another address is not held.
    QCOMPARE(b.heldForMs(QHostAddress(QStringLiteral("192.168.1.8"))), qint64(0));
    now += holdMs - 1;
    QCOMPARE(b.heldForMs(a), qint64(1));
    now += 1;
    QCOMPARE(b.heldForMs(a), qint64(0));
}

void tst_loginbackoff::runsAndMemory()
{
    cLoginBackoff b(clock());
    const QHostAddress a(QStringLiteral("10.0.0.1"));
    QVERIFY(b.failed(a)); // starts a run: logged
    QVERIFY(!b.failed(a));
    QVERIFY(!b.failed(a));
    QCOMPARE(b.failures(a), 3);
    b.succeeded(a);
    QCOMPARE(b.failures(a), 0);
    QCOMPARE(b.heldForMs(a), qint64(0));
    QVERIFY(b.failed(a)); // a new run after a right password
    // Ten minutes without a failure end the run.
    now += 10 * 60 * 1000 + 1;
    QCOMPARE(b.failures(a), 0);
    QVERIFY(b.failed(a));
    QCOMPARE(b.heldForMs(a), qint64(500));
}

void tst_loginbackoff::tableStaysBounded()
{
    cLoginBackoff b(clock());
    const QHostAddress first(QStringLiteral("10.1.0.0"));
    b.failed(first);
    for (int i = 1; i < 1000; ++i) {
        ++now;
        b.failed(QHostAddress(quint32(0x0a010000 + i)));
    }
    QVERIFY(b.size() <= 256);
    // The oldest went; the newest are still held.
    QCOMPARE(b.failures(first), 0);
    QCOMPARE(b.failures(QHostAddress(quint32(0x0a010000 + 999))), 1);
}

QTEST_GUILESS_MAIN(tst_loginbackoff)
#include "tst_loginbackoff.moc"
