#include "Drivers/cClock.h"
#include "ExtModbus/cModbusTcpLoop.h"

#include <QtTest>

#include <modbus.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <vector>

// The Modbus TCP loop alone, served turn by turn in the test's thread, with
// masters on loopback sockets and a handler that echoes each request; its
// time-outs run on a manual clock.
class tst_modbustcploop : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void acceptsAndAnswers();
    void places_data();
    void places();
    void timeOuts_data();
    void timeOuts();
    void heldConnectionWaits();
    void closedPeer();
};

namespace {

// A read of one input register; the first 8 of its 12 bytes are a request
// begun.
const QByteArray wholeRequest = QByteArray::fromHex("000100000006010400060001");

class EchoHandler : public cModbusTcpLoop::Handler
{
public:
    void opened(int connection, quint32 peer) override
    {
        open.insert(connection);
        peers.push_back(peer);
    }
    void closed(int connection) override
    {
        open.erase(connection);
        ++closes;
    }
    bool answer(int connection, const QByteArray& request) override
    {
        ++answers;
        return ::send(connection, request.constData(), size_t(request.size()), MSG_NOSIGNAL)
            == request.size();
    }
    bool isHeld(int connection) const override { return held.count(connection) != 0; }

    std::set<int> open;
    std::vector<quint32> peers;
    std::set<int> held;
    int closes = 0;
    int answers = 0;
};

// One master's socket.
class Master
{
public:
    Master(int port, const char* source = "127.0.0.1")
        : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in from {};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, source, &from.sin_addr);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons(uint16_t(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    }
    ~Master() { ::close(m_fd); }
    Master(const Master&) = delete;
    Master& operator=(const Master&) = delete;

    bool isConnected() const { return m_connected; }
    bool send(const QByteArray& bytes) const
    {
        return ::send(m_fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    }
    // The bytes that came back, waiting at most timeoutMs for the first.
    QByteArray received(int timeoutMs = 5000) const
    {
        pollfd p { m_fd, POLLIN, 0 };
        if (::poll(&p, 1, timeoutMs) != 1)
            return {};
        char chunk[1024];
        const ssize_t got = ::recv(m_fd, chunk, sizeof chunk, MSG_DONTWAIT);
        return got > 0 ? QByteArray(chunk, int(got)) : QByteArray();
    }
    // The loop's side ended the connection: an end of stream or a reset,
    // waited for at most timeoutMs after what is still unread.
    bool isClosed(int timeoutMs = 0) const
    {
        char chunk[1024];
        for (;;) {
            pollfd p { m_fd, POLLIN | POLLRDHUP, 0 };
            if (::poll(&p, 1, timeoutMs) != 1)
                return false;
            const ssize_t got = ::recv(m_fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (got == 0)
                return true;
            if (got < 0)
                return errno != EAGAIN && errno != EWOULDBLOCK;
        }
    }

private:
    int m_fd;
    bool m_connected = false;
};

struct ContextFree
{
    void operator()(modbus_t* c) const { modbus_free(c); }
};

} // namespace

// The loop under test, listening on an ephemeral loopback port.
class LoopRig
{
public:
    explicit LoopRig(int maxClients = 32, qint64 idleMs = 120000)
        : context(modbus_new_tcp("127.0.0.1", 0))
        , loop(handler)
    {
        loop.open(context.get(), 0, { maxClients, idleMs });
    }
    int port() const { return loop.listeningPort(); }
    // Turns until the condition holds; each sleeps until a socket is ready.
    template <typename Condition> bool serveUntil(Condition condition, int turns = 20)
    {
        for (int i = 0; i < turns; ++i) {
            if (condition())
                return true;
            loop.serve();
        }
        return condition();
    }
    // One turn that does not wait: what is due now is done.
    void turn()
    {
        loop.wake();
        loop.serve();
    }

    EchoHandler handler;
    std::unique_ptr<modbus_t, ContextFree> context;
    cModbusTcpLoop loop;
};

namespace {
std::unique_ptr<cManualClock> g_clock;
}

void tst_modbustcploop::init()
{
    g_clock = std::make_unique<cManualClock>(QDateTime(QDate(2026, 3, 1), QTime(10, 0)));
    cClock::setInstance(g_clock.get());
}

void tst_modbustcploop::cleanup()
{
    cClock::setInstance(nullptr);
    g_clock.reset();
}

void tst_modbustcploop::acceptsAndAnswers()
{
    LoopRig rig;
    QVERIFY(rig.port() != 0);
    Master master(rig.port(), "127.0.0.7");
    QVERIFY(master.isConnected());
    QVERIFY(rig.serveUntil([&] { return rig.loop.clientCount() == 1; }));
    QCOMPARE(rig.handler.peers, std::vector<quint32>({ 0x7f000007 }));
    const int connection = *rig.handler.open.begin();
    QCOMPARE(rig.loop.peerOf(connection), quint32(0x7f000007));
    // Two requests in one segment, the second split over two: each is
    // answered once whole.
    QVERIFY(master.send(wholeRequest + wholeRequest.left(8)));
    QVERIFY(rig.serveUntil([&] { return rig.handler.answers == 1; }));
    QCOMPARE(master.received(), wholeRequest);
    QVERIFY(master.send(wholeRequest.mid(8)));
    QVERIFY(rig.serveUntil([&] { return rig.handler.answers == 2; }));
    QCOMPARE(master.received(), wholeRequest);
    // An impossible length closes the connection.
    QVERIFY(master.send(QByteArray::fromHex("00010000ffff01")));
    QVERIFY(rig.serveUntil([&] { return rig.handler.closes == 1; }));
    QVERIFY(master.isClosed(5000));
    QCOMPARE(rig.handler.answers, 2);
    QCOMPARE(rig.loop.clientCount(), 0);
}

void tst_modbustcploop::places_data()
{
    QTest::addColumn<int>("maxClients");
    // The masters' source addresses, in the order they connect.
    QTest::addColumn<QStringList>("sources");
    // Those the loop closes to make room.
    QTest::addColumn<QList<int>>("closed");

    const QString a = QStringLiteral("127.0.0.1");
    const QString b = QStringLiteral("127.0.0.2");
    const QString c = QStringLiteral("127.0.0.3");
    const QString d = QStringLiteral("127.0.0.4");
    QTest::newRow("overall cap: the one idle longest leaves")
        << 3 << QStringList { a, b, c, d } << QList<int> { 0 };
    QTest::newRow("one address holds 4 places")
        << 32 << QStringList { a, a, a, a, a, a } << QList<int> { 0, 1 };
    QTest::newRow("a full address makes room of its own")
        << 32 << QStringList { b, a, a, a, a, a } << QList<int> { 1 };
    QTest::newRow("overall cap, one address crowds")
        << 3 << QStringList { a, a, a, b } << QList<int> { 0 };
    QTest::newRow("under both caps nobody leaves")
        << 5 << QStringList { a, a, a, a, b } << QList<int> {};
}

void tst_modbustcploop::places()
{
    QFETCH(int, maxClients);
    QFETCH(QStringList, sources);
    QFETCH(QList<int>, closed);
    LoopRig rig(maxClients);
    std::vector<std::unique_ptr<Master>> masters;
    for (const QString& source : sources) {
        const int before = rig.handler.peers.size();
        masters.push_back(std::make_unique<Master>(rig.port(), qPrintable(source)));
        QVERIFY(masters.back()->isConnected());
        QVERIFY(rig.serveUntil([&] { return int(rig.handler.peers.size()) == before + 1; }));
        // One after the other on the idle clock.
        g_clock->advanceMSecs(10);
    }
    QCOMPARE(rig.loop.clientCount(), sources.size() - closed.size());
    QCOMPARE(rig.handler.closes, closed.size());
    for (int i = 0; i < int(masters.size()); ++i)
        QCOMPARE(masters[i]->isClosed(closed.contains(i) ? 5000 : 0), closed.contains(i));
}

void tst_modbustcploop::timeOuts_data()
{
    QTest::addColumn<int>("idleS");
    // Sent right after the connection is taken in.
    QTest::addColumn<QByteArray>("first");
    // When a whole request follows (-1: none).
    QTest::addColumn<int>("requestAtMs");
    // When the loop closes the connection.
    QTest::addColumn<int>("closedAtMs");

    const QByteArray none;
    const QByteArray begun = wholeRequest.left(8);
    QTest::newRow("silent master: 120 s idle") << 120 << none << -1 << 120000;
    QTest::newRow("a request begun: 5 s") << 120 << begun << -1 << 5000;
    QTest::newRow("a request begun after a whole one: 5 s")
        << 120 << wholeRequest + begun << -1 << 5000;
    QTest::newRow("bytes are no activity") << 1 << begun << -1 << 1000;
    QTest::newRow("a whole request restarts the idle time") << 1 << none << 600 << 1600;
}

void tst_modbustcploop::timeOuts()
{
    QFETCH(int, idleS);
    QFETCH(QByteArray, first);
    QFETCH(int, requestAtMs);
    QFETCH(int, closedAtMs);
    LoopRig rig(32, idleS * 1000);
    Master master(rig.port());
    QVERIFY(rig.serveUntil([&] { return rig.loop.clientCount() == 1; }));
    if (!first.isEmpty()) {
        QVERIFY(master.send(first));
        // One turn reads what came, whole or not.
        rig.loop.serve();
        QCOMPARE(rig.handler.answers, first.size() >= wholeRequest.size() ? 1 : 0);
    }
    if (requestAtMs >= 0) {
        g_clock->advanceMSecs(requestAtMs);
        QVERIFY(master.send(wholeRequest));
        QVERIFY(rig.serveUntil([&] { return rig.handler.answers == 1; }));
        QCOMPARE(master.received(), wholeRequest);
    }
    g_clock->advanceMSecs(closedAtMs - 1 - qMax(0, requestAtMs));
    rig.turn();
    QCOMPARE(rig.handler.closes, 0);
    QVERIFY(rig.loop.nextTimeoutMs() <= 1);
    g_clock->advanceMSecs(1);
    rig.turn();
    QCOMPARE(rig.handler.closes, 1);
    QCOMPARE(rig.loop.clientCount(), 0);
    QVERIFY(master.isClosed(5000));
}

void tst_modbustcploop::heldConnectionWaits()
{
    LoopRig rig(32, 1000);
    Master master(rig.port());
    QVERIFY(rig.serveUntil([&] { return rig.loop.clientCount() == 1; }));
    const int connection = *rig.handler.open.begin();
    // Its password is being checked: the next request waits in its socket,
    // the idle time does not run, and the loop sleeps its longest.
    rig.handler.held.insert(connection);
    QVERIFY(master.send(wholeRequest));
    rig.turn();
    g_clock->advanceMSecs(60000);
    rig.turn();
    QCOMPARE(rig.handler.answers, 0);
    QCOMPARE(rig.handler.closes, 0);
    QCOMPARE(rig.loop.nextTimeoutMs(), 1000);
    // A silent newcomer is closed at its idle time meanwhile.
    Master silent(rig.port());
    QVERIFY(rig.serveUntil([&] { return rig.loop.clientCount() == 2; }));
    g_clock->advanceMSecs(1000);
    rig.turn();
    QVERIFY(silent.isClosed(5000));
    QCOMPARE(rig.loop.clientCount(), 1);
    // Released: its request is answered in the next turn, and its idle
    // time starts at the release.
    rig.handler.held.clear();
    rig.turn();
    QCOMPARE(rig.handler.answers, 1);
    QCOMPARE(master.received(), wholeRequest);
    g_clock->advanceMSecs(999);
    rig.turn();
    QCOMPARE(rig.loop.clientCount(), 1);
    g_clock->advanceMSecs(1);
    rig.turn();
    QCOMPARE(rig.loop.clientCount(), 0);
    QVERIFY(master.isClosed(5000));
}

void tst_modbustcploop::closedPeer()
{
    LoopRig rig;
    auto gone = std::make_unique<Master>(rig.port());
    Master stays(rig.port());
    QVERIFY(rig.serveUntil([&] { return rig.loop.clientCount() == 2; }));
    // A master that sent a request and left: its place is freed, the other
    // is served on.
    QVERIFY(gone->send(wholeRequest));
    gone.reset();
    QVERIFY(rig.serveUntil([&] { return rig.handler.closes == 1; }));
    QCOMPARE(rig.loop.clientCount(), 1);
    const int answered = rig.handler.answers;
    QVERIFY(stays.send(wholeRequest));
    QVERIFY(rig.serveUntil([&] { return rig.handler.answers == answered + 1; }));
    QCOMPARE(stays.received(), wholeRequest);
    // Closing the loop closes the rest, the listener first.
    rig.loop.close();
    QCOMPARE(rig.loop.listeningPort(), 0);
    QCOMPARE(rig.handler.closes, 2);
    QVERIFY(rig.handler.open.empty());
    QVERIFY(stays.isClosed(5000));
}

QTEST_GUILESS_MAIN(tst_modbustcploop)
#include "tst_modbustcploop.moc"
