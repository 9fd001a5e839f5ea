#include "Access/cPeerAdmission.h"

#include "Access/cLoginBackoff.h"

#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>

// Who gets a place on a bounded server, on a clock the test moves.
class tst_peeradmission : public QObject
{
    Q_OBJECT

private slots:
    void newcomer_data();
    void newcomer();
    void onlyActivityCounts();
    void oneAddressCyclesItsOwnPlaces();
    void reconnectingCrowdSparesALogin();
    void addressThatLoggedInGoesLast();
    void arrivalWindowRestarts();
    void guessersGoBeforeAWaitingLogin();
    void freshLoginRanksWithPlacesHeldLong();
    void longestWaitingLoginStays();
    void guessersBackFromALongHoldGoFirst();
    void masterConnectingForEachReadKeepsItsPlace_data();
    void masterConnectingForEachReadKeepsItsPlace();
    void guessersAnsweredAreNotServed();

private:
    qint64 now = 5000;
    cPeerAdmission::Clock clock()
    {
        return [this] { return now; };
    }
};

namespace {

// A connection already there: id, address, seconds since its last activity,
// logged in, pinned (moving data).
struct Held
{
    quint64 id;
    const char* peer;
    int idleS;
    bool loggedIn;
    bool pinned;
};

} // namespace

Q_DECLARE_METATYPE(QVector<Held>)

void tst_peeradmission::newcomer_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("perAddress");
    QTest::addColumn<int>("notLoggedIn");
    QTest::addColumn<QVector<Held>>("held");
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("verdict"); // 0 admit, 1 replace, 2 refuse
    QTest::addColumn<quint64>("leaves");

    const QVector<Held> three { { 1, "10.0.0.1", 30, true, false },
        { 2, "10.0.0.2", 90, true, false }, { 3, "10.0.0.3", 10, true, false } };
    QTest::newRow("room left") << 4 << 4 << 4 << three << "10.0.0.9" << 0 << quint64(0);
    QTest::newRow("full: idle longest goes")
        << 3 << 4 << 3 << three << "10.0.0.9" << 1 << quint64(2);
    QTest::newRow("full: a mover stays")
        << 3 << 4 << 3
        << QVector<Held> { { 1, "10.0.0.1", 30, true, false }, { 2, "10.0.0.2", 90, true, true },
               { 3, "10.0.0.3", 10, true, false } }
        << "10.0.0.9" << 1 << quint64(1);
    QTest::newRow("full: all moving")
        << 2 << 4 << 2
        << QVector<Held> { { 1, "10.0.0.1", 30, true, true }, { 2, "10.0.0.2", 90, true, true } }
        << "10.0.0.9" << 2 << quint64(0);
    // An address at its share makes room among its own places only.
    const QVector<Held> crowd { { 1, "10.0.0.1", 5, true, false },
        { 2, "10.0.0.1", 8, true, false }, { 3, "10.0.0.2", 99, true, false } };
    QTest::newRow("share: own idlest goes")
        << 8 << 2 << 8 << crowd << "10.0.0.1" << 1 << quint64(2);
    QTest::newRow("share: other address") << 8 << 2 << 8 << crowd << "10.0.0.3" << 0 << quint64(0);
    QTest::newRow("share: IPv4 in IPv6 form")
        << 8 << 2 << 8 << crowd << "::ffff:10.0.0.1" << 1 << quint64(2);
    // Connections not logged in have a smaller share; a newcomer takes the
    // place of one of them, never of a logged-in client.
    const QVector<Held> waiting { { 1, "10.0.0.1", 50, true, false },
        { 2, "10.0.0.2", 20, false, false }, { 3, "10.0.0.3", 40, false, false } };
    QTest::newRow("not logged in: idlest waiting goes")
        << 16 << 4 << 2 << waiting << "10.0.0.9" << 1 << quint64(3);
    QTest::newRow("not logged in and share")
        << 16 << 1 << 2 << waiting << "10.0.0.2" << 1 << quint64(2);
    QTest::newRow("share met by a logged-in one")
        << 16 << 1 << 2 << waiting << "10.0.0.1" << 2 << quint64(0);
    // Activity at one clock reading (a clock that stands still) goes in the
    // order it came, whatever the connections' numbers.
    QTest::newRow("equal idleness: the one active first")
        << 2 << 4 << 2
        << QVector<Held> { { 7, "10.0.0.1", 10, true, false }, { 4, "10.0.0.2", 10, true, false } }
        << "10.0.0.9" << 1 << quint64(7);
    QTest::newRow("equal idleness: the one active first, numbers the other way")
        << 2 << 4 << 2
        << QVector<Held> { { 4, "10.0.0.1", 10, true, false }, { 7, "10.0.0.2", 10, true, false } }
        << "10.0.0.9" << 1 << quint64(4);
}

void tst_peeradmission::newcomer()
{
    QFETCH(int, total);
    QFETCH(int, perAddress);
    QFETCH(int, notLoggedIn);
    QFETCH(QVector<Held>, held);
    QFETCH(QString, from);
    QFETCH(int, verdict);
    QFETCH(quint64, leaves);

    cPeerAdmission places({ total, perAddress, notLoggedIn }, clock());
    const qint64 at = now;
    for (const Held& h : held) {
        now = at - h.idleS * 1000;
        places.add(h.id, QHostAddress(QString::fromLatin1(h.peer)), h.loggedIn);
        places.setPinned(h.id, h.pinned);
    }
    now = at;
    const cPeerAdmission::Decision d = places.consider(QHostAddress(from));
    QCOMPARE(int(d.verdict), verdict);
    QCOMPARE(d.leaves, leaves);
}

void tst_peeradmission::onlyActivityCounts()
{
    cPeerAdmission places({ 2, 4, 2 }, clock());
    places.add(1, QHostAddress(QStringLiteral("10.0.0.1")));
    now += 1000;
    places.add(2, QHostAddress(QStringLiteral("10.0.0.2")));
    now += 1000;
    QCOMPARE(places.idleMs(1), qint64(2000));
    // The older one asks; the newer one only sends bytes (nothing told).
    places.touch(1);
    QCOMPARE(places.idleMs(1), qint64(0));
    QCOMPARE(places.idleMs(2), qint64(1000));
    QCOMPARE(places.consider(QHostAddress(QStringLiteral("10.0.0.3"))).leaves, quint64(2));
    // Logging in is not activity by itself.
    places.setLoggedIn(2);
    QCOMPARE(places.idleMs(2), qint64(1000));
    QCOMPARE(places.notLoggedInCount(), 1);
    places.remove(2);
    QCOMPARE(places.count(), 1);
    QCOMPARE(int(places.consider(QHostAddress(QStringLiteral("10.0.0.3"))).verdict),
        int(cPeerAdmission::Verdict::Admit));
}

void tst_peeradmission::oneAddressCyclesItsOwnPlaces()
{
    // 1100 connections from one address among 32 places hold 4; an honest
    // master from another address always finds its place.
    cPeerAdmission places({ 32, 4, 32 }, clock());
    const QHostAddress flood(QStringLiteral("10.9.9.9"));
    const QHostAddress honest(QStringLiteral("10.1.1.1"));
    places.add(1, honest);
    for (quint64 id = 2; id < 1102; ++id) {
        now += 10;
        const cPeerAdmission::Decision d = places.consider(flood);
        QVERIFY(d.verdict != cPeerAdmission::Verdict::Refuse);
        QVERIFY(d.leaves != 1);
        if (d.verdict == cPeerAdmission::Verdict::Replace)
            places.remove(d.leaves);
        places.add(id, flood);
    }
    QCOMPARE(places.countOf(flood), 4);
    QVERIFY(places.contains(1));
    QCOMPARE(places.count(), 5);
}

void tst_peeradmission::reconnectingCrowdSparesALogin()
{
    // 16 addresses that never log in hold the 4 places before login and
    // connect again the moment they lose theirs (a newcomer every 40 ms); a
    // client that arrived among them keeps its place while it logs in.
    cPeerAdmission places({ 16, 4, 4 }, clock());
    const auto crowd
        = [](int n) { return QHostAddress(QStringLiteral("127.0.0.%1").arg(11 + n % 16)); };
    quint64 id = 1;
    QHash<quint64, int> holder; // place -> crowd member
    for (int n = 0; n < 4; ++n) {
        holder.insert(id, n);
        places.add(id++, crowd(n));
        now += 40;
    }
    // The members without a place connect again in turn, one every 40 ms.
    int next = 4;
    const auto reconnect = [&] {
        now += 40;
        while (std::find(holder.cbegin(), holder.cend(), next % 16) != holder.cend())
            ++next;
        const int member = next++ % 16;
        const cPeerAdmission::Decision d = places.consider(crowd(member));
        places.remove(d.leaves);
        holder.remove(d.leaves);
        holder.insert(id, member);
        places.add(id++, crowd(member));
        return d;
    };
    // Two seconds of it before the client comes, then five seconds more.
    for (int step = 0; step < 50; ++step)
        QCOMPARE(int(reconnect().verdict), int(cPeerAdmission::Verdict::Replace));
    const cPeerAdmission::Decision in = places.consider(QHostAddress(QStringLiteral("127.0.0.2")));
    QCOMPARE(int(in.verdict), int(cPeerAdmission::Verdict::Replace));
    places.remove(in.leaves);
    holder.remove(in.leaves);
    const quint64 login = id++;
    places.add(login, QHostAddress(QStringLiteral("127.0.0.2")));
    for (int step = 0; step < 125; ++step) {
        const cPeerAdmission::Decision d = reconnect();
        QVERIFY(d.verdict == cPeerAdmission::Verdict::Replace);
        QVERIFY2(d.leaves != login,
            qPrintable(QStringLiteral("the login lost its place at step %1").arg(step)));
    }
    QVERIFY(places.contains(login));
    QCOMPARE(places.notLoggedInCount(), 4);
}

void tst_peeradmission::addressThatLoggedInGoesLast()
{
    // A client that logs in every 3 s connects more often than each of 16
    // addresses that never log in and come back every 6 s; once it has
    // logged in, its next connection, still logging in, is not the one to go.
    cPeerAdmission places({ 16, 4, 4 }, clock());
    const QHostAddress client(QStringLiteral("127.0.0.2"));
    const auto crowd
        = [](int n) { return QHostAddress(QStringLiteral("127.0.0.%1").arg(11 + n % 16)); };
    quint64 id = 1;
    int member = 0;
    const auto arrive = [&](const QHostAddress& peer) {
        const cPeerAdmission::Decision d = places.consider(peer);
        if (d.verdict == cPeerAdmission::Verdict::Replace)
            places.remove(d.leaves);
        places.add(id, peer);
        return std::make_pair(d, id++);
    };
    for (int cycle = 0; cycle < 25; ++cycle) {
        for (int n = 0; n < 7; ++n) {
            now += 375;
            arrive(crowd(member++));
        }
        now += 375;
        const quint64 mine = arrive(client).second;
        now += 10;
        const cPeerAdmission::Decision d = arrive(crowd(member++)).first;
        if (cycle == 0)
            QVERIFY(d.verdict == cPeerAdmission::Verdict::Replace);
        else
            QVERIFY2(d.leaves != mine,
                qPrintable(QStringLiteral("lost its place in cycle %1").arg(cycle)));
        if (places.contains(mine)) {
            places.setLoggedIn(mine);
            places.remove(mine);
        }
    }
}

void tst_peeradmission::arrivalWindowRestarts()
{
    cPeerAdmission places({ 2, 4, 2 }, clock());
    const QHostAddress often(QStringLiteral("127.0.0.20"));
    const QHostAddress once(QStringLiteral("127.0.0.21"));
    const QHostAddress newcomer(QStringLiteral("127.0.0.22"));
    now = 0;
    places.add(10, once); // the idlest
    now = 1000;
    for (quint64 id = 1; id <= 5; ++id)
        places.add(id, often);
    for (quint64 id = 2; id <= 5; ++id)
        places.remove(id);
    // The address that came five times goes first...
    now = 10999;
    QCOMPARE(places.consider(newcomer).leaves, quint64(1));
    // ...however long its connection has been here: it has not been away.
    now = 30000;
    QCOMPARE(places.consider(newcomer).leaves, quint64(1));
    // Back 9999 ms after it left, it is the same visitor.
    places.remove(1);
    now = 39999;
    places.add(7, often);
    QCOMPARE(places.consider(newcomer).leaves, quint64(7));
    // Away for 10 s, it counts from 1 again: the idlest goes.
    places.remove(7);
    now = 49999;
    places.add(8, often);
    QCOMPARE(places.consider(newcomer).leaves, quint64(10));
    // Two arrivals of the other address now weigh more than the old ones,
    // though its connection is the less idle.
    now = 50000;
    places.add(11, once);
    places.remove(11);
    places.touch(10);
    QCOMPARE(places.consider(newcomer).leaves, quint64(10));
}

void tst_peeradmission::guessersGoBeforeAWaitingLogin()
{
    // The password budget's count of each address's guesses.
    QHash<QString, int> guesses;
    cPeerAdmission places({ 16, 4, 4 }, clock());
    places.setSuspicion([&guesses](const QString& key) { return guesses.value(key); });
    const QHostAddress login(QStringLiteral("127.0.0.2"));
    // The login arrived first and its password waits for its turn.
    places.add(1, login);
    places.setWaiting(1, true);
    for (quint64 n = 0; n < 3; ++n) {
        now += 100;
        places.add(2 + n, QHostAddress(QStringLiteral("127.0.0.%1").arg(30 + n)));
    }
    // Newcomers from addresses that arrived once and never guessed: the
    // waiting login, idlest of all, is not the one to go.
    now += 100;
    QCOMPARE(places.consider(QHostAddress(QStringLiteral("127.0.0.40"))).leaves, quint64(2));
    // Addresses that have guessed often go first, the freshest of them too.
    guesses.insert(QStringLiteral("127.0.0.32"), 40);
    QCOMPARE(places.consider(QHostAddress(QStringLiteral("127.0.0.40"))).leaves, quint64(4));
    // Once its check is answered (wrong) it is the idlest again.
    places.setWaiting(1, false);
    guesses.remove(QStringLiteral("127.0.0.32"));
    QCOMPARE(places.consider(QHostAddress(QStringLiteral("127.0.0.40"))).leaves, quint64(1));
}

void tst_peeradmission::freshLoginRanksWithPlacesHeldLong()
{
    // Guessers hold the 4 places before login for longer than the 10 s
    // window, their passwords waiting for a turn; one has guessed once more.
    // A client that has just come, still before its password, is not the
    // one to go when the next guesser comes: an address is not away while
    // its connection is here, so each guesser counts its one arrival as the
    // client does, and the guess decides.
    QHash<QString, int> guesses;
    cPeerAdmission places({ 16, 4, 4 }, clock());
    places.setSuspicion([&guesses](const QString& key) { return guesses.value(key); });
    for (quint64 n = 1; n <= 3; ++n) {
        places.add(n, QHostAddress(QStringLiteral("127.0.1.%1").arg(n)));
        places.setWaiting(n, true);
    }
    guesses.insert(QStringLiteral("127.0.1.2"), 1);
    now += 11000;
    places.add(4, QHostAddress(QStringLiteral("127.0.5.4")));
    now += 2;
    QCOMPARE(places.consider(QHostAddress(QStringLiteral("127.0.1.9"))).leaves, quint64(2));
    // An address that has come again within the window goes first.
    for (quint64 id : { 5, 6 }) {
        places.add(id, QHostAddress(QStringLiteral("127.0.1.3")));
        places.remove(id);
    }
    guesses.clear();
    QCOMPARE(places.consider(QHostAddress(QStringLiteral("127.0.1.9"))).leaves, quint64(3));
}

void tst_peeradmission::longestWaitingLoginStays()
{
    // A client's password has waited 5 s for its turn; guessers beside it
    // have theirs answered and send the next, so their last activity is
    // newer. When the next guesser comes, a guesser goes, the one that began
    // to wait last, not the client that waits longest.
    cPeerAdmission places({ 16, 4, 4 }, clock());
    for (quint64 n = 1; n <= 3; ++n)
        places.add(n, QHostAddress(QStringLiteral("127.0.1.%1").arg(n)));
    now += 11000;
    places.add(4, QHostAddress(QStringLiteral("127.0.5.2")));
    places.touch(4);
    places.setWaiting(4, true);
    for (quint64 n = 1; n <= 3; ++n) {
        now += 1500;
        places.touch(n);
        places.setWaiting(n, true);
    }
    QCOMPARE(places.consider(QHostAddress(QStringLiteral("127.0.1.9"))).leaves, quint64(3));
    // One no longer waiting (its answer came) goes before them all.
    places.setWaiting(1, false);
    QCOMPARE(places.consider(QHostAddress(QStringLiteral("127.0.1.9"))).leaves, quint64(1));
}

void tst_peeradmission::guessersBackFromALongHoldGoFirst()
{
    // Guessers held their places for 20 s, were closed, and came back at
    // once; their new passwords wait for a turn. A client that has just come
    // is not the one to go when the next guesser comes: they are back.
    cPeerAdmission places({ 16, 4, 4 }, clock());
    now = 0;
    for (quint64 n = 1; n <= 3; ++n)
        places.add(n, QHostAddress(QStringLiteral("127.0.1.%1").arg(n)));
    now = 20000;
    for (quint64 n = 1; n <= 3; ++n) {
        places.remove(n);
        now += 100;
        places.add(10 + n, QHostAddress(QStringLiteral("127.0.1.%1").arg(n)));
        places.setWaiting(10 + n, true);
    }
    now = 20485;
    places.add(4, QHostAddress(QStringLiteral("127.0.5.4")));
    now = 20500;
    places.touch(4);
    now = 20515;
    QCOMPARE(places.consider(QHostAddress(QStringLiteral("127.0.1.9"))).leaves, quint64(13));
}

void tst_peeradmission::masterConnectingForEachReadKeepsItsPlace_data()
{
    QTest::addColumn<int>("crowd");
    QTest::addColumn<bool>("crowdAnswered");
    QTest::addColumn<int>("periodMs");
    QTest::addColumn<int>("backMinMs");
    QTest::addColumn<int>("backMaxMs");
    // A crowd bigger than the 32 places: members closed come back after a
    // while (a trickler learns of it at its next byte) or at once.
    QTest::newRow("40 tricklers, a read every 1.5 s") << 40 << false << 1500 << 2000 << 6000;
    QTest::newRow("33 tricklers, a read every 100 ms") << 33 << false << 100 << 2000 << 6000;
    QTest::newRow("100 tricklers back at once, every 9 s") << 100 << false << 9000 << 0 << 20;
    QTest::newRow("40 tricklers back in 0.5-2 s, every 400 ms")
        << 40 << false << 400 << 500 << 2000;
    QTest::newRow("40 masters read once and hold, every 1.5 s") << 40 << true << 1500 << 0 << 50;
    QTest::newRow("64 masters read once and hold, every 200 ms") << 64 << true << 200 << 0 << 10;
}

void tst_peeradmission::masterConnectingForEachReadKeepsItsPlace()
{
    // A master that opens a connection for every read (and comes back
    // sooner than 10 s) is answered each time beside a crowd that holds
    // every place: a member coming back while the master's request is on
    // its way, or its answer, never takes the master's place. Ticks of 10 ms
    // over 60 s; the master's request is whole 20 ms after it connects, it
    // leaves 30 ms after.
    QFETCH(int, crowd);
    QFETCH(bool, crowdAnswered);
    QFETCH(int, periodMs);
    QFETCH(int, backMinMs);
    QFETCH(int, backMaxMs);
    cPeerAdmission places({ 32, 4, 32 }, clock());
    const QHostAddress master(QStringLiteral("127.0.0.2"));
    const auto member = [](int n) { return QHostAddress(QStringLiteral("127.0.1.%1").arg(n)); };
    QRandomGenerator random(quint32(crowd * 7919 + periodMs));
    QVector<quint64> placeOf(crowd, 0); // 0: out
    QVector<qint64> backAt(crowd, 0);
    QHash<quint64, int> memberOf;
    quint64 id = 1;
    quint64 mine = 0;
    qint64 mineSince = 0;
    int reads = 0;
    const qint64 start = now;
    const auto arrive = [&](const QHostAddress& peer) {
        const cPeerAdmission::Decision d = places.consider(peer);
        if (d.verdict == cPeerAdmission::Verdict::Refuse)
            return quint64(0);
        if (d.verdict == cPeerAdmission::Verdict::Replace) {
            if (d.leaves == mine) {
                places.remove(mine);
                mine = 0;
            } else {
                const int m = memberOf.take(d.leaves);
                placeOf[m] = 0;
                backAt[m] = now + random.bounded(backMinMs, backMaxMs + 1);
                places.remove(d.leaves);
            }
        }
        places.add(id, peer);
        return id++;
    };
    const auto memberArrives = [&](int m) {
        const quint64 place = arrive(member(m));
        QVERIFY(place != 0);
        placeOf[m] = place;
        memberOf.insert(place, m);
        if (crowdAnswered) {
            places.touch(place);
            places.setServed(place);
        }
    };
    int nextOut = 0;
    while (now - start < 60000) {
        now += 10;
        const qint64 t = now - start;
        for (int m = 0; m < crowd; ++m) {
            if (placeOf[m] == 0 && backAt[m] <= now)
                memberArrives(m);
        }
        if (t >= 2000 && (t - 2000) % periodMs == 0) {
            QVERIFY2(mine == 0, "the master's last connection is still there");
            mine = arrive(master);
            QVERIFY(mine != 0);
            mineSince = now;
        }
        if (!mine && mineSince != 0) {
            QFAIL(qPrintable(QStringLiteral("the master lost its place %1 ms after it came, "
                                            "after %2 reads")
                                 .arg(now - mineSince)
                                 .arg(reads)));
        }
        if (!mine)
            continue;
        // The worst moment: a member comes back while the master is here.
        for (int tries = 0; tries < crowd; ++tries) {
            const int m = nextOut++ % crowd;
            if (placeOf[m] == 0) {
                memberArrives(m);
                break;
            }
        }
        if (!mine)
            continue;
        if (now - mineSince == 20) {
            places.touch(mine);
            places.setServed(mine);
            ++reads;
        } else if (now - mineSince >= 30) {
            places.remove(mine, cPeerAdmission::Leaving::ByItself);
            mine = 0;
            mineSince = 0;
        }
    }
    QCOMPARE(reads, int((60000 - 2000 - 1) / periodMs) + 1);
}

void tst_peeradmission::guessersAnsweredAreNotServed()
{
    // Modbus guessers are answered (their password writes) and close by
    // themselves, yet each of their connections counts: a guesser that came
    // six times goes before an address dropped three times, and the master
    // that connected for each of six reads stays.
    QHash<QString, int> guesses;
    cPeerAdmission places({ 3, 4, 3 }, clock());
    places.setSuspicion([&guesses](const QString& key) { return guesses.value(key); });
    const QHostAddress guesser(QStringLiteral("127.0.1.1"));
    const QHostAddress dropped(QStringLiteral("127.0.1.2"));
    const QHostAddress master(QStringLiteral("127.0.0.2"));
    guesses.insert(cLoginBackoff::key(guesser), 1);
    quint64 id = 1;
    for (int n = 0; n < 6; ++n) {
        for (const QHostAddress& peer : { guesser, master }) {
            places.add(id, peer);
            now += 10;
            places.touch(id);
            places.setServed(id);
            if (n < 5)
                places.remove(id, cPeerAdmission::Leaving::ByItself);
            ++id;
        }
    }
    const quint64 guesserNow = id - 2;
    const quint64 masterNow = id - 1;
    for (int n = 0; n < 4; ++n) {
        places.add(id, dropped);
        if (n < 3)
            places.remove(id);
        ++id;
    }
    now += 100;
    QCOMPARE(places.consider(QHostAddress(QStringLiteral("127.0.1.9"))).leaves, guesserNow);
    places.remove(guesserNow);
    places.add(id, QHostAddress(QStringLiteral("127.0.1.9")));
    QCOMPARE(places.consider(QHostAddress(QStringLiteral("127.0.1.10"))).leaves, id - 1);
    QVERIFY(places.contains(masterNow));
}

QTEST_GUILESS_MAIN(tst_peeradmission)
#include "tst_peeradmission.moc"
