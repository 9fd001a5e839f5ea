#include "Access/cLoginBackoff.h"

#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

// The wrong-password back-off by peer address, on a clock the test moves.
class tst_loginbackoff : public QObject
{
    Q_OBJECT

private slots:
    void holdGrowsPerAddress_data();
    void holdGrowsPerAddress();
    void runsAndMemory();
    void tableStaysBounded();
    void heldAddressIsNotForgotten();
    void totalOverManyAddresses();
    void crowdTakesOneTurn();
    void burstsLoggedInTotal();
    void checksUnderWayCountAgainstTheBurst();
    void everyHeldAddressStaysHeld();
    void freeTurnGoesToWhoGuessedLeast();
    void freeTurnRanking_data();
    void freeTurnRanking();
    void keptTurnPassesOnWhenUnclaimed();
    void keptTurnBoundary_data();
    void keptTurnBoundary();
    void oneBudgetOverEveryProtocol();
    void oneBudgetFromManyThreads();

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
    // Past ten failures in total every address waits as well.
    QTest::addColumn<qint64>("othersMs");
    QTest::newRow("1") << 1 << qint64(500) << qint64(0);
    QTest::newRow("2") << 2 << qint64(1000) << qint64(0);
    QTest::newRow("4") << 4 << qint64(4000) << qint64(0);
    QTest::newRow("6") << 6 << qint64(16000) << qint64(0);
    QTest::newRow("11") << 11 << qint64(16000) << qint64(3000);
    QTest::newRow("40") << 40 << qint64(16000) << qint64(6000);
}

void tst_loginbackoff::holdGrowsPerAddress()
{
    QFETCH(int, failures);
    QFETCH(qint64, holdMs);
    QFETCH(qint64, othersMs);
    cLoginBackoff b(clock());
    const QHostAddress a(QStringLiteral("192.168.1.7"));
    QCOMPARE(b.heldForMs(a), qint64(0));
    for (int i = 0; i < failures; ++i)
        b.failed(a);
    QCOMPARE(b.heldForMs(a), holdMs);
    // The same address over IPv6-mapped form is the same peer.
    QCOMPARE(b.heldForMs(QHostAddress(QStringLiteral("::ffff:192.168.1.7"))), holdMs);
    QCOMPARE(b.heldForMs(QHostAddress(QStringLiteral("192.168.1.8"))), othersMs);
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
    // A new run of the address after a right password; the burst over all
    // addresses goes on, so it is not one to log.
    QVERIFY(!b.failed(a));
    QCOMPARE(b.failures(a), 1);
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
        // Each address's hold has passed before the next one comes.
        now += 500;
        b.failed(QHostAddress(quint32(0x0a010000 + i)));
    }
    QVERIFY(b.size() <= 256);
    // The oldest went; the newest are still held.
    QCOMPARE(b.failures(first), 0);
    QCOMPARE(b.failures(QHostAddress(quint32(0x0a010000 + 999))), 1);
}

void tst_loginbackoff::heldAddressIsNotForgotten()
{
    cLoginBackoff b(clock());
    // 256 addresses, each held after its wrong passwords.
    for (quint32 i = 0; i < 256; ++i)
        for (int n = 0; n < 6; ++n)
            b.failed(QHostAddress(0x0a020000u + i));
    const QHostAddress first(0x0a020000u);
    QCOMPARE(b.heldForMs(first), qint64(16000));
    // Newcomers do not push a held address out of the table...
    for (quint32 i = 0; i < 100; ++i)
        b.failed(QHostAddress(0x0a030000u + i));
    QCOMPARE(b.size(), 256);
    QCOMPARE(b.failures(first), 6);
    now += 15999;
    QCOMPARE(b.heldForMs(first), qint64(1));
    // ...until its hold has passed.
    now += 1;
    b.failed(QHostAddress(0x0a040000u));
    QCOMPARE(b.size(), 256);
    QCOMPARE(b.failures(QHostAddress(0x0a040000u)), 1);
}

void tst_loginbackoff::totalOverManyAddresses()
{
    // 300 addresses, each guessing as soon as it is let: 10 000 wrong
    // passwords take more than a day, wherever they come from.
    cLoginBackoff b(clock());
    const qint64 start = now;
    int guesses = 0;
    qint64 firstHour = -1;
    for (int round = 0; guesses < 10000 && round < 20000; ++round) {
        for (quint32 i = 0; i < 300 && guesses < 10000; ++i) {
            const QHostAddress peer(0x0a050000u + i);
            if (!b.beginCheck(peer))
                continue;
            b.endCheck();
            b.failed(peer);
            ++guesses;
        }
        if (firstHour < 0 && now - start >= 3600 * 1000)
            firstHour = guesses;
        // On to the next turn of anyone.
        now += qMax<qint64>(100, b.heldForMs(QHostAddress(QStringLiteral("192.0.2.1"))));
    }
    QCOMPARE(guesses, 10000);
    QVERIFY2(now - start >= qint64(24) * 3600 * 1000, qPrintable(QString::number(now - start)));
    // Not more than a few hundred in the first hour.
    QVERIFY2(firstHour > 0 && firstHour < 400, qPrintable(QString::number(firstHour)));
}

void tst_loginbackoff::crowdTakesOneTurn()
{
    cLoginBackoff b(clock());
    for (quint32 i = 0; i < 10; ++i)
        b.failed(QHostAddress(0x0a060000u + i));
    // Past the burst, of 300 addresses trying at the same moment only one is
    // checked; the others wait for its answer and the turn after it.
    int begun = 0;
    for (quint32 i = 0; i < 300; ++i)
        begun += b.beginCheck(QHostAddress(0x0a070000u + i)) ? 1 : 0;
    QCOMPARE(begun, 1);
    QVERIFY(b.heldForMs(QHostAddress(QStringLiteral("192.168.5.5"))) > 0);
    // A right password does not give the turn back to a guesser at once...
    b.endCheck();
    b.succeeded(QHostAddress(0x0a070000u));
    QVERIFY(!b.beginCheck(QHostAddress(0x0a070001u)));
    // ...but after 3 s the next one may try.
    now += 3000;
    QVERIFY(b.beginCheck(QHostAddress(0x0a070001u)));
}

void tst_loginbackoff::burstsLoggedInTotal()
{
    cLoginBackoff b(clock());
    QList<int> logged;
    for (quint32 i = 0; i < 120; ++i) {
        now += 20000;
        if (b.failed(QHostAddress(0x0a080000u + i)))
            logged << b.totalFailures();
    }
    // One line for the burst and one at each tenfold count, not one per
    // address.
    QCOMPARE(logged, QList<int>({ 1, 10, 100 }));
    // Ten quiet minutes end the burst: the next failure starts a new one.
    now += 10 * 60 * 1000 + 1;
    QCOMPARE(b.totalFailures(), 0);
    QVERIFY(b.failed(QHostAddress(0x0a080000u)));
    QCOMPARE(b.totalFailures(), 1);
}

void tst_loginbackoff::checksUnderWayCountAgainstTheBurst()
{
    // From a standstill, 300 checks begun at the same moment (none answered
    // yet): the burst and one more go through, no more.
    cLoginBackoff b(clock());
    int begun = 0;
    for (quint32 i = 0; i < 300; ++i)
        begun += b.beginCheck(QHostAddress(0x0a090000u + i)) ? 1 : 0;
    QVERIFY2(begun >= 10 && begun <= 10 + 1, qPrintable(QString::number(begun)));
    QCOMPARE(b.totalFailures(), 0);
}

void tst_loginbackoff::everyHeldAddressStaysHeld()
{
    cLoginBackoff b(clock());
    for (quint32 i = 0; i < 256; ++i)
        for (int n = 0; n < 6; ++n)
            b.failed(QHostAddress(0x0a0a0000u + i));
    for (quint32 i = 0; i < 300; ++i)
        b.failed(QHostAddress(0x0a0b0000u + i));
    QCOMPARE(b.size(), 256);
    // Not just the first: each of the 256 is still held, with its count.
    now += 1000;
    for (quint32 i = 0; i < 256; ++i) {
        const QHostAddress held(0x0a0a0000u + i);
        QCOMPARE(b.failures(held), 6);
        QCOMPARE(b.heldForMs(held), qint64(15000));
    }
}

void tst_loginbackoff::freeTurnGoesToWhoGuessedLeast()
{
    cLoginBackoff b(clock());
    // A long run of wrong passwords: one check of anyone every 12 s.
    for (quint32 i = 0; i < 1000; ++i)
        b.failed(QHostAddress(0x0a0c0000u + (i % 200)));
    now += 16000; // the addresses' own holds have passed
    QVERIFY(b.beginCheck(QHostAddress(0x0a0c0000u)));
    b.endCheck();
    b.failed(QHostAddress(0x0a0c0000u));
    const qint64 turnAt = now + 12000;
    QCOMPARE(b.heldForMs(QHostAddress(QStringLiteral("192.0.2.9"))), qint64(12000));

    // 300 addresses that have not failed yet guess every 200 ms; an honest
    // client asks once, 1 s before the turn, and again every 500 ms.
    const QHostAddress honest(QStringLiteral("192.0.2.9"));
    qint64 honestAt = -1;
    qint64 honestAsked = -1;
    int guesserTurns = 0;
    for (qint64 t = now; t <= turnAt + 30000 && honestAt < 0; t += 100) {
        now = t;
        if ((t - turnAt + 1000) % 200 == 0) {
            for (quint32 i = 0; i < 300; ++i) {
                const QHostAddress guesser(0x0a0d0000u + i);
                if (b.askTurn(guesser, true) == 0 && b.beginCheck(guesser)) {
                    ++guesserTurns;
                    b.endCheck();
                    b.failed(guesser);
                }
            }
        }
        if (t >= turnAt - 1000 && (t - turnAt + 1000) % 500 == 0) {
            const bool first = honestAsked < 0;
            if (first)
                honestAsked = t;
            if (b.askTurn(honest, first) == 0 && b.beginCheck(honest))
                honestAt = t;
        }
    }
    // The next turn is the honest client's: it waited for the one turn, not
    // for 300 guessers.
    QCOMPARE(guesserTurns, 0);
    QCOMPARE(honestAt, turnAt);
    QVERIFY(honestAt - honestAsked <= 12000);
}

void tst_loginbackoff::freeTurnRanking_data()
{
    // Two addresses wait for the same free turn: A and B, their wrong
    // passwords and their attempts, and which of them asked first.
    QTest::addColumn<int>("wrongA");
    QTest::addColumn<int>("attemptsA");
    QTest::addColumn<int>("wrongB");
    QTest::addColumn<int>("attemptsB");
    QTest::addColumn<bool>("bFirst");
    QTest::addColumn<bool>("aWins");
    QTest::newRow("fewer wrong passwords, more attempts") << 1 << 4 << 3 << 1 << true << true;
    QTest::newRow("more wrong passwords, fewer attempts") << 3 << 1 << 1 << 4 << false << false;
    QTest::newRow("same wrong passwords, fewer attempts") << 2 << 1 << 2 << 4 << true << true;
    QTest::newRow("same both, waiting longer") << 2 << 2 << 2 << 2 << false << true;
    QTest::newRow("same both, waiting shorter") << 2 << 2 << 2 << 2 << true << false;
}

void tst_loginbackoff::freeTurnRanking()
{
    QFETCH(int, wrongA);
    QFETCH(int, attemptsA);
    QFETCH(int, wrongB);
    QFETCH(int, attemptsB);
    QFETCH(bool, bFirst);
    QFETCH(bool, aWins);
    cLoginBackoff b(clock());
    const QHostAddress a(QStringLiteral("192.0.2.30"));
    const QHostAddress other(QStringLiteral("192.0.2.31"));
    // The burst is spent elsewhere; then A's and B's wrong passwords.
    for (quint32 i = 0; i < 10; ++i)
        b.failed(QHostAddress(0x0a120000u + i));
    for (int i = 0; i < wrongA; ++i)
        b.failed(a);
    for (int i = 0; i < wrongB; ++i)
        b.failed(other);
    // Their own holds pass; one more failure elsewhere starts the 3 s wait
    // of all addresses, during which both ask.
    now += 16000;
    b.failed(QHostAddress(0x0a12000au));
    QCOMPARE(b.heldForMs(a), qint64(3000));
    // Each attempt is held: nobody's turn is chosen yet.
    const auto allHeld = [&](const QHostAddress& peer, int attempts) {
        bool held = true;
        for (int i = 0; i < attempts; ++i)
            held = b.askTurn(peer, true) > 0 && held;
        return held;
    };
    now += 1500;
    QVERIFY(bFirst ? allHeld(other, attemptsB) : allHeld(a, attemptsA));
    now += 1000;
    QVERIFY(bFirst ? allHeld(a, attemptsA) : allHeld(other, attemptsB));
    QCOMPARE(b.waitingCount(), 2);
    // The wait is over: the one that ranks first gets the turn, the other
    // is held while it is kept.
    now += 500;
    const QHostAddress& winner = aWins ? a : other;
    const QHostAddress& loser = aWins ? other : a;
    QVERIFY(!b.beginCheck(loser));
    QVERIFY(b.heldForMs(loser) > 0);
    QVERIFY(b.beginCheck(winner));
}

void tst_loginbackoff::keptTurnPassesOnWhenUnclaimed()
{
    cLoginBackoff b(clock());
    for (quint32 i = 0; i < 10; ++i)
        b.failed(QHostAddress(0x0a0e0000u + i));
    const QHostAddress quiet(QStringLiteral("192.0.2.20"));
    const QHostAddress busy(QStringLiteral("192.0.2.21"));
    // The quiet address has asked once, the busy one many times: the free
    // turn is kept for the quiet one...
    QCOMPARE(b.askTurn(quiet, true), qint64(0));
    for (int i = 0; i < 5; ++i)
        b.askTurn(busy, true);
    QVERIFY(b.heldForMs(busy) > 0);
    QVERIFY(!b.beginCheck(busy));
    // Its first attempt is not held against an address; each further one is.
    QCOMPARE(b.suspicion(QStringLiteral("192.0.2.20")), 0);
    QCOMPARE(b.suspicion(QStringLiteral("192.0.2.21")), 4);
    QCOMPARE(b.waitingCount(), 2);
    // ...for 2 s. Gone since (it did not ask again), the turn passes on.
    now += 1999;
    QVERIFY(!b.beginCheck(busy));
    now += 1;
    QVERIFY(b.beginCheck(busy));
    QCOMPARE(b.waitingCount(), 0);
}

void tst_loginbackoff::keptTurnBoundary_data()
{
    // Milliseconds since the turn was given; whether another address may
    // take it then.
    QTest::addColumn<qint64>("afterMs");
    QTest::addColumn<bool>("kept");
    QTest::newRow("1999 ms") << qint64(1999) << true;
    QTest::newRow("2000 ms") << qint64(2000) << false;
    QTest::newRow("2001 ms") << qint64(2001) << false;
}

void tst_loginbackoff::keptTurnBoundary()
{
    QFETCH(qint64, afterMs);
    QFETCH(bool, kept);
    cLoginBackoff b(clock());
    for (quint32 i = 0; i < 10; ++i)
        b.failed(QHostAddress(0x0a130000u + i));
    const QHostAddress quiet(QStringLiteral("192.0.2.40"));
    const QHostAddress busy(QStringLiteral("192.0.2.41"));
    // The turn is given to the quiet address, which keeps asking (so it has
    // not gone) but does not take it.
    const qint64 given = now;
    QCOMPARE(b.askTurn(quiet, true), qint64(0));
    QVERIFY(!b.beginCheck(busy));
    for (const qint64 at : { qint64(1000), qint64(1900) }) {
        now = given + at;
        QCOMPARE(b.askTurn(quiet, false), qint64(0));
        QVERIFY(!b.beginCheck(busy));
    }
    now = given + afterMs;
    QCOMPARE(b.heldForMs(busy), kept ? 2000 - afterMs : qint64(0));
    QCOMPARE(b.beginCheck(busy), !kept);
}

void tst_loginbackoff::oneBudgetOverEveryProtocol()
{
    // FTP clients, Modbus TCP masters and the RS-485 line (the null address)
    // guessing at once on the one budget, each as soon as it is let: 10 000
    // wrong passwords over all of them take at least a day.
    cLoginBackoff b(clock());
    QVector<QHostAddress> peers;
    for (quint32 i = 0; i < 150; ++i)
        peers << QHostAddress(0x0a0f0000u + i) << QHostAddress(0x0a100000u + i);
    peers << QHostAddress();
    const qint64 start = now;
    int guesses = 0;
    for (int round = 0; guesses < 10000 && round < 40000; ++round) {
        for (const QHostAddress& peer : qAsConst(peers)) {
            if (guesses >= 10000)
                break;
            if (b.askTurn(peer, true) > 0 || !b.beginCheck(peer))
                continue;
            b.endCheck();
            b.failed(peer);
            ++guesses;
        }
        now += qMax<qint64>(100, b.heldForMs(QHostAddress(QStringLiteral("192.0.2.1"))));
    }
    QCOMPARE(guesses, 10000);
    const qint64 took = now - start;
    QVERIFY2(took >= qint64(24) * 3600 * 1000, qPrintable(QString::number(took)));
    qInfo("10 000 guesses over all protocols: %.1f h, %.3f a second", took / 3600000.0,
        10000.0 * 1000 / took);
}

void tst_loginbackoff::oneBudgetFromManyThreads()
{
    // Three engines' threads at the same moment (the clock stands still):
    // the burst and one more are checked over all of them, and every
    // failure is counted.
    std::atomic<qint64> t { 1000000 };
    cLoginBackoff b([&t] { return t.load(); });
    std::atomic<int> begun { 0 };
    std::vector<std::thread> engines;
    for (quint32 e = 0; e < 3; ++e) {
        engines.emplace_back([&b, &begun, e] {
            for (quint32 i = 0; i < 2000; ++i) {
                const QHostAddress peer(0x0a110000u + e * 0x10000u + i);
                b.askTurn(peer, true);
                if (!b.beginCheck(peer))
                    continue;
                ++begun;
                b.failed(peer);
                b.endCheck();
            }
        });
    }
    for (std::thread& e : engines)
        e.join();
    QVERIFY2(begun >= 10 && begun <= 10 + 1, qPrintable(QString::number(begun.load())));
    QCOMPARE(b.totalFailures(), begun.load());
}

QTEST_GUILESS_MAIN(tst_loginbackoff)
#include "tst_loginbackoff.moc"
