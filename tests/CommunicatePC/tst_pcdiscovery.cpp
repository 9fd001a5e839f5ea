#include "CommunicatePC/cPcDiscovery.h"
#include "support/DiscoveryDatagrams.h"

#include <QtTest>

// Which discovery datagrams are answered: only the PC program's request, not
// from the answer port or the recorder's own addresses, at most 4 a second
// per address and 32 in all, shared in turns so that a crowd keeps no PC out.
namespace {

// The addresses whose turn has come at nowMs, in their order.
QList<QHostAddress> answersNow(cPcDiscovery& d, qint64 nowMs)
{
    QList<QHostAddress> out;
    for (QHostAddress a = d.takeTurn(nowMs); !a.isNull(); a = d.takeTurn(nowMs))
        out << a;
    return out;
}

// The request is offered and every turn due then taken: whether the sender
// was answered at once.
bool askNow(cPcDiscovery& d, const QHostAddress& sender, quint16 port, qint64 nowMs)
{
    d.offer(sender, port, nowMs);
    return answersNow(d, nowMs).contains(sender);
}

} // namespace

class tst_pcdiscovery : public QObject
{
    Q_OBJECT

private slots:
    void request_data();
    void request();
    void ownAddresses();
    void answerPortNeverAnswered();
    void boundedPerAddressAndInTotal();
    void turns();
    void answeredLongestAgoFirst();
    void crowd_data();
    void crowd();
    void boundedMemory();
    void burstCountsItsWaiting();
    void answeredRememberedTenSeconds();
};

void tst_pcdiscovery::request_data()
{
    addDiscoveryDatagramRows();
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("an answer") << QByteArray("4242 192.168.1.10") << false;
    QTest::newRow("cut short") << QByteArray("Ask Ravelstock I") << false;
    QTest::newRow("more after it") << QByteArray("Ask Ravelstock IP please") << false;
    QTest::newRow("other case") << QByteArray("ask ravelstock ip") << false;
    QTest::newRow("a line end, then zeros") << QByteArray("Ask Ravelstock IP\r\n\0\0", 21) << true;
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
    QVERIFY(!d.offer(QHostAddress("10.0.0.7"), 1001, 0));
    QVERIFY(d.takeTurn(0).isNull());
    QVERIFY(askNow(d, QHostAddress("10.0.0.7"), 50123, 0));
    QVERIFY(!d.offer(QHostAddress(), 50123, 0));
}

void tst_pcdiscovery::boundedPerAddressAndInTotal()
{
    cPcDiscovery d(1001);
    const QHostAddress pc("10.0.0.7");
    for (int i = 0; i < 4; ++i)
        QVERIFY2(askNow(d, pc, 50000, 100 * i), qPrintable(QString::number(i)));
    // At its own bound a request does not even wait for a turn.
    QVERIFY(!d.offer(pc, 50000, 999));
    QCOMPARE(d.nextTurnIn(999), qint64(-1));
    // The first answer is a second old at 1000 ms: one more place.
    QVERIFY(askNow(d, pc, 50000, 1000));
    QVERIFY(!askNow(d, pc, 50000, 1050));

    // 32 in all within a second, whatever the addresses, at most 8 of them
    // within a quarter second.
    cPcDiscovery all(1001);
    int answered = 0;
    for (int a = 1; a <= 40; ++a)
        answered += askNow(all, QHostAddress(QStringLiteral("10.0.1.%1").arg(a)), 50000, 500);
    QCOMPARE(answered, 8);
    // The 32 held back wait for places, a quarter second after the answers.
    QCOMPARE(all.nextTurnIn(600), qint64(150));
    QVERIFY(answersNow(all, 749).isEmpty());
    QCOMPARE(answersNow(all, 750).size(), 8);
    QCOMPARE(answersNow(all, 1000).size(), 8);
    QCOMPARE(answersNow(all, 1250).size(), 8);
    QCOMPARE(all.nextTurnIn(1250), qint64(250));
    QVERIFY(!askNow(all, QHostAddress("10.0.2.1"), 50000, 1499));
    // At 1500 ms the 8 left have waited their second and are dropped; the one
    // that asked at 1499 is answered, alone.
    QCOMPARE(answersNow(all, 1500), QList<QHostAddress> { QHostAddress("10.0.2.1") });
}

void tst_pcdiscovery::turns()
{
    cPcDiscovery d(1001);
    const QHostAddress a("10.0.0.1"), b("10.0.0.2"), c("10.0.0.3"), pc("10.0.0.9");
    // A quarter second's answers used up at 0 ms: a, b, c and 5 others.
    for (const QHostAddress& x : { a, b, c })
        QVERIFY(askNow(d, x, 50000, 0));
    for (int i = 0; i < 5; ++i)
        QVERIFY(askNow(d, QHostAddress(QStringLiteral("10.0.3.%1").arg(i + 1)), 50000, 0));
    // Held back: a at 100 ms, c at 120, pc (never answered) at 150, b at
    // 200 and again at 240.
    QVERIFY(d.offer(a, 50000, 100));
    QVERIFY(d.offer(c, 50000, 120));
    QVERIFY(d.offer(pc, 50000, 150));
    QVERIFY(d.offer(b, 50000, 200));
    QVERIFY(d.offer(b, 50000, 240));
    QVERIFY(d.takeTurn(249).isNull());
    QCOMPARE(d.nextTurnIn(249), qint64(1));
    // At 250 ms: the address never answered first, then those answered
    // longest ago (a, b, c all at 0 ms: in the order they asked), b's second
    // request once the others have had theirs.
    QCOMPARE(answersNow(d, 250), (QList<QHostAddress> { pc, a, c, b, b }));
    QCOMPARE(d.nextTurnIn(250), qint64(-1));
}

void tst_pcdiscovery::answeredLongestAgoFirst()
{
    cPcDiscovery d(1001);
    const QHostAddress early("10.0.0.1"), late("10.0.0.2");
    QVERIFY(askNow(d, early, 50000, 0));
    QVERIFY(askNow(d, late, 50000, 100));
    // 6 others take the rest of the quarter second at 200 ms.
    for (int i = 0; i < 6; ++i)
        QVERIFY(askNow(d, QHostAddress(QStringLiteral("10.0.3.%1").arg(i + 1)), 50000, 200));
    // late asks first, but early was answered before it.
    QVERIFY(d.offer(late, 50000, 210));
    QVERIFY(d.offer(early, 50000, 220));
    // The answer at 0 ms leaves the quarter second at 250: one place.
    QVERIFY(answersNow(d, 249).isEmpty());
    QCOMPARE(answersNow(d, 250), QList<QHostAddress> { early });
    QVERIFY(answersNow(d, 349).isEmpty());
    QCOMPARE(answersNow(d, 350), QList<QHostAddress> { late });
}

void tst_pcdiscovery::crowd_data()
{
    QTest::addColumn<int>("crowd");
    QTest::addColumn<int>("crowdEveryMs");
    QTest::addColumn<bool>("together"); // the crowd asks at the same moments
    QTest::addColumn<int>("pcEveryMs");
    // An ask of the PC need only be answered when the PC had no answer in
    // this long before it (0: every ask).
    QTest::addColumn<int>("graceMs");
    // And then within this.
    QTest::addColumn<int>("withinMs");
    QTest::newRow("16 addresses 5 a second (80 a second)")
        << 16 << 200 << false << 1000 << 0 << 250;
    QTest::newRow("16 addresses 2.5 a second (40 a second)")
        << 16 << 400 << false << 1000 << 0 << 250;
    QTest::newRow("16 addresses 5 a second, all at once") << 16 << 200 << true << 1000 << 0 << 250;
    QTest::newRow("16 addresses 50 a second, all at once") << 16 << 20 << true << 1000 << 0 << 250;
    QTest::newRow("31 addresses 5 a second") << 31 << 200 << false << 1000 << 0 << 250;
    // More often than its share: an ask a second after the last answer.
    QTest::newRow("16 addresses 5 a second, the PC twice")
        << 16 << 200 << false << 500 << 1000 << 1000;
    QTest::newRow("200 addresses once a second") << 200 << 1000 << false << 1000 << 8000 << 1000;
}

void tst_pcdiscovery::crowd()
{
    QFETCH(int, crowd);
    QFETCH(int, crowdEveryMs);
    QFETCH(bool, together);
    QFETCH(int, pcEveryMs);
    QFETCH(int, graceMs);
    QFETCH(int, withinMs);
    cPcDiscovery d(1001);
    const QHostAddress pc("10.0.0.200");
    QList<QHostAddress> members;
    for (int i = 0; i < crowd; ++i)
        members << QHostAddress(QStringLiteral("10.1.%1.%2").arg(i / 250).arg(i % 250 + 1));
    QHash<QHostAddress, QList<qint64>> answers;
    QList<qint64> all;
    QList<qint64> pcAsks;
    const qint64 endMs = 30000;
    for (qint64 t = 0; t < endMs; ++t) {
        for (int i = 0; i < crowd; ++i) {
            const int offset = together ? 0 : (i * 37) % crowdEveryMs;
            if (t % crowdEveryMs == offset)
                d.offer(members.at(i), 40000, t);
        }
        // The PC starts once the crowd is at it.
        if (t >= 3000 && (t - 3000) % pcEveryMs == 123) {
            pcAsks << t;
            d.offer(pc, 50000, t);
        }
        for (const QHostAddress& a : answersNow(d, t)) {
            answers[a] << t;
            all << t;
        }
        QVERIFY(d.remembered() <= 256);
    }
    QVERIFY(!pcAsks.isEmpty());
    const QList<qint64> toPc = answers.value(pc);
    int late = 0;
    qint64 longest = 0;
    for (const qint64 asked : qAsConst(pcAsks)) {
        if (asked >= endMs - 1000)
            break; // its second is not over
        bool recent = false, answered = false;
        for (const qint64 at : toPc) {
            recent = recent || (at < asked && at > asked - graceMs);
            if (!answered && at >= asked && at < asked + 1000) {
                answered = true;
                longest = qMax(longest, at - asked);
            }
        }
        if (!answered && !recent)
            ++late;
    }
    QCOMPARE(late, 0);
    QVERIFY2(longest <= withinMs, qPrintable(QString::number(longest)));
    // 4 a second to one address, 32 in all, over every second of the run,
    // and 8 in all in every quarter second.
    const auto withinBound = [](const QList<qint64>& times, int bound, qint64 ms) {
        for (int i = bound; i < times.size(); ++i)
            if (times.at(i) - times.at(i - bound) < ms)
                return false;
        return true;
    };
    QVERIFY(withinBound(all, 32, 1000));
    QVERIFY(withinBound(all, 8, 250));
    for (auto it = answers.cbegin(); it != answers.cend(); ++it)
        QVERIFY2(withinBound(it.value(), 4, 1000), qPrintable(it.key().toString()));
    // The crowd is answered too, in its turns.
    QVERIFY(all.size() > 20 * 32);
}

void tst_pcdiscovery::boundedMemory()
{
    cPcDiscovery d(1001);
    const QHostAddress pc("10.0.0.200");
    // 1000 addresses asking once a second each: the table holds 256, the
    // total still answers 32 a second.
    int answered = 0;
    for (qint64 t = 0; t < 5000; ++t) {
        d.offer(QHostAddress(QStringLiteral("10.2.%1.%2").arg(t % 1000 / 250).arg(t % 250 + 1)),
            40000, t);
        answered += answersNow(d, t).size();
        QVERIFY(d.remembered() <= 256);
    }
    QVERIFY(answered <= 5 * 32);
    QVERIFY(answered >= 4 * 32);
    // Once the crowd's requests have had their second, a newcomer is
    // answered at once.
    QVERIFY(askNow(d, pc, 50000, 6000));
    QVERIFY(d.remembered() <= 256);
}

// Ten requests from one address read in one pass, before any turn: the
// address's bound counts what waits as well as what was answered, so 4 wait
// and are answered, and no turn stays due that its bound would not let it
// take (the server's timer would fire every millisecond for a second).
void tst_pcdiscovery::burstCountsItsWaiting()
{
    cPcDiscovery d(1001);
    const QHostAddress pc("10.0.0.7");
    int waiting = 0;
    for (int i = 0; i < 10; ++i)
        waiting += d.offer(pc, 50000, 0);
    QCOMPARE(waiting, 4);
    QCOMPARE(answersNow(d, 0).size(), 4);
    QCOMPARE(d.nextTurnIn(0), qint64(-1));
    QCOMPARE(d.nextTurnIn(500), qint64(-1));
    // The same while the total holds the answers back: a quarter second's
    // 8 taken by others, then the PC asks 10 times.
    cPcDiscovery held(1001);
    for (int i = 0; i < 8; ++i)
        QVERIFY(askNow(held, QHostAddress(QStringLiteral("10.0.3.%1").arg(i + 1)), 50000, 0));
    waiting = 0;
    for (int i = 0; i < 10; ++i)
        waiting += held.offer(pc, 50000, 10 + 10 * i);
    QCOMPARE(waiting, 4);
    QCOMPARE(answersNow(held, 250), (QList<QHostAddress> { pc, pc, pc, pc }));
    QCOMPARE(held.nextTurnIn(250), qint64(-1));
}

// An address answered is remembered for 10 s, so it goes after one never
// answered; only one answered 10 s ago or more is forgotten. Seen with all
// 256 places taken, when a newcomer needs one.
void tst_pcdiscovery::answeredRememberedTenSeconds()
{
    cPcDiscovery d(1001);
    const auto crowd = [](int i) { return QHostAddress(QStringLiteral("10.4.0.%1").arg(i)); };
    // 256 addresses answered once each, 8 every quarter second: the first 8
    // at 0 ms, the last 8 at 7750 ms.
    for (int i = 0; i < 256; ++i)
        QVERIFY2(askNow(d, crowd(i), 50000, (i / 8) * 250), qPrintable(QString::number(i)));
    QCOMPARE(d.remembered(), 256);
    // At 8500 ms every one of them was answered within the last 10 s: a
    // newcomer takes the place of one answered at 0 ms, the others stay.
    for (int n = 1; n <= 8; ++n) {
        QVERIFY(askNow(d, QHostAddress(QStringLiteral("10.5.0.%1").arg(n)), 50000, 8500));
        QCOMPARE(d.remembered(), 256);
    }
    // The quarter second's answers are taken: crowd(200), answered at
    // 6250 ms, asks at 8600, a newcomer at 8610. The newcomer goes first.
    const QHostAddress newcomer("10.5.0.9");
    QVERIFY(d.offer(crowd(200), 50000, 8600));
    QVERIFY(d.offer(newcomer, 50000, 8610));
    QCOMPARE(d.remembered(), 256);
    QCOMPARE(answersNow(d, 8750), (QList<QHostAddress> { newcomer, crowd(200) }));
    // 10 s after 7750 ms the last of the first answers are 10 s old: a
    // newcomer then finds them all forgotten but the later ones.
    QVERIFY(askNow(d, QHostAddress("10.5.0.10"), 50000, 17750));
    QCOMPARE(d.remembered(), 1 + 8 + 2);
}

QTEST_GUILESS_MAIN(tst_pcdiscovery)
#include "tst_pcdiscovery.moc"
