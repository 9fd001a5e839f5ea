#include "CommunicatePC/cPcDiscovery.h"

#include <QtTest>

// Which discovery datagrams are answered: only the PC program's request, not
// from the answer port or the recorder's own addresses, at most 4 a second
// per address and 32 in all.
class tst_pcdiscovery : public QObject
{
    Q_OBJECT

private slots:
    void request_data();
    void request();
    void ownAddresses();
    void answerPortNeverAnswered();
    void boundedPerAddressAndInTotal();
};

void tst_pcdiscovery::request_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("answered");
    QTest::newRow("the request") << QByteArray("Ask Ravelstock IP") << true;
    QTest::newRow("with a line end") << QByteArray("Ask Ravelstock IP\r\n") << true;
    QTest::newRow("with its zero") << QByteArray("Ask Ravelstock IP\0", 18) << true;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("an answer") << QByteArray("4242 192.168.1.10") << false;
    QTest::newRow("cut short") << QByteArray("Ask Ravelstock I") << false;
    QTest::newRow("more after it") << QByteArray("Ask Ravelstock IP please") << false;
    QTest::newRow("other case") << QByteArray("ask ravelstock ip") << false;
}

void tst_pcdiscovery::request()
{
    QFETCH(QByteArray, datagram);
    QFETCH(bool, answered);
    QCOMPARE(cPcDiscovery::isRequest(datagram), answered);
}

void tst_pcdiscovery::ownAddresses()
{
    const QList<QHostAddress> own { QHostAddress("127.0.0.1"), QHostAddress("10.0.0.5"),
        QHostAddress("fe80::1") };
    QVERIFY(cPcDiscovery::isOwnAddress(QHostAddress("10.0.0.5"), own));
    QVERIFY(cPcDiscovery::isOwnAddress(QHostAddress("::ffff:10.0.0.5"), own));
    QVERIFY(cPcDiscovery::isOwnAddress(QHostAddress("127.0.0.1"), own));
    QVERIFY(cPcDiscovery::isOwnAddress(QHostAddress("fe80::1"), own));
    QVERIFY(!cPcDiscovery::isOwnAddress(QHostAddress("10.0.0.6"), own));
    QVERIFY(!cPcDiscovery::isOwnAddress(QHostAddress("127.0.0.2"), own));
}

void tst_pcdiscovery::answerPortNeverAnswered()
{
    cPcDiscovery d(1001);
    // Another recorder's answer port, or a forged sender on it: answering
    // there would start an endless exchange.
    QVERIFY(!d.admit(QHostAddress("10.0.0.7"), 1001, 0));
    QVERIFY(d.admit(QHostAddress("10.0.0.7"), 50123, 0));
    QVERIFY(!d.admit(QHostAddress(), 50123, 0));
}

void tst_pcdiscovery::boundedPerAddressAndInTotal()
{
    cPcDiscovery d(1001);
    const QHostAddress pc("10.0.0.7");
    for (int i = 0; i < 4; ++i)
        QVERIFY2(d.admit(pc, 50000, 100 * i), qPrintable(QString::number(i)));
    QVERIFY(!d.admit(pc, 50000, 999));
    // The first answer is a second old at 1000 ms: one more place.
    QVERIFY(d.admit(pc, 50000, 1000));
    QVERIFY(!d.admit(pc, 50000, 1050));

    // 32 in all within a second, whatever the addresses.
    cPcDiscovery all(1001);
    int answered = 0;
    for (int a = 1; a <= 40; ++a)
        answered += all.admit(QHostAddress(QStringLiteral("10.0.1.%1").arg(a)), 50000, 500) ? 1 : 0;
    QCOMPARE(answered, 32);
    QVERIFY(!all.admit(QHostAddress("10.0.2.1"), 50000, 1499));
    QVERIFY(all.admit(QHostAddress("10.0.2.1"), 50000, 1500));
}

QTEST_GUILESS_MAIN(tst_pcdiscovery)
#include "tst_pcdiscovery.moc"
