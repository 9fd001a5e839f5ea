#pragma once

#include "Access/cPeerAdmission.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <map>

struct _modbus;

// The Modbus TCP side of a slave engine: the listening socket, the masters
// taken in and the one poll() the engine's thread sleeps in, with a wake-up
// descriptor (re-open, stop, a finished password check) so that it never
// sleeps in a short time-out. Every master is bounded: at most maxClients and
// perAddressShare of one address (cPeerAdmission: a newcomer takes the place
// of the connection idle longest, of its own address when that one is full);
// only a whole request counts as activity, so a master without one for the
// idle time is closed, and a request begun must be whole within
// partialRequestMs; a master whose answers do not drain is closed rather than
// waited on (with a reset when answers are still queued: a FIN would wait
// behind them); the last 64 descriptors of the process are never given to a
// master, and when the process runs out of them the listener rests a second.
// A held connection (its password is being checked) is neither read nor
// timed out: its requests wait in its socket until it is released, and the
// loop sleeps meanwhile. Times are readings of the monotonic clock seam
// (cClock), so a test moves them with a cManualClock.
//
// What answers a request is the Handler, called in the loop's thread; the
// loop has no register map and no logins. Used from one thread, except
// wake() and the two counters.
class cModbusTcpLoop
{
public:
    // What the loop serves. connection: the master's socket, unique while it
    // is open (a number may be reused after closed()).
    class Handler
    {
    public:
        virtual ~Handler() = default;
        // peer: the master's IPv4 address in host order.
        virtual void opened(int connection, quint32 peer) = 0;
        virtual void closed(int connection) = 0;
        // Answers one whole request (MBAP header and PDU) on the connection's
        // socket; false when the answer did not go out whole (the stream is
        // broken and the master is closed).
        virtual bool answer(int connection, const QByteArray& request) = 0;
        // While true the connection is not served nor timed out.
        virtual bool isHeld(int connection) const = 0;
    };

    struct Limits
    {
        int maxClients = 32;
        qint64 idleMs = 120000;
    };

    // Places one peer address may hold, and how long a begun request may
    // take to arrive whole.
    static constexpr int perAddressShare = 4;
    static constexpr int partialRequestMs = 5000;
    // The longest sleep of a turn; wake() ends it at once.
    static constexpr int longestWaitMs = 1000;

    explicit cModbusTcpLoop(Handler& handler);
    ~cModbusTcpLoop();
    cModbusTcpLoop(const cModbusTcpLoop&) = delete;
    cModbusTcpLoop& operator=(const cModbusTcpLoop&) = delete;

    // context: the libmodbus TCP context whose address and port are listened
    // on (not owned; kept until close()). A port in use is retried every
    // second by serve().
    void open(_modbus* context, quint16 port, const Limits& limits);
    // Closes the listener first, then every master (closed() for each).
    void close();
    bool isOpen() const { return m_context != nullptr; }
    // One turn: time-outs, the released connections' waiting requests, then
    // one poll() until a socket, a wake-up or the next timed event.
    void serve();
    // Milliseconds until the next timed event (idle or request time-out of a
    // connection not held, listener retry, end of the accept rest), at most
    // longestWaitMs.
    int nextTimeoutMs() const;

    // Any thread: ends the current or the next sleep.
    void wake();
    // Sleeps on the wake-up descriptor alone (nothing open).
    void waitForWake(int timeoutMs);

    // How suspect a peer address is (cPeerAdmission::setSuspicion).
    void setSuspicion(cPeerAdmission::Suspicion suspicion);
    // The master's address, 0 when the connection is not open.
    quint32 peerOf(int connection) const;

    // Any thread: the port listened on, 0 while there is no listening socket;
    // the masters connected now.
    int listeningPort() const { return m_listenPort.load(); }
    int clientCount() const { return m_clientCount.load(); }

private:
    struct Client
    {
        quint64 serial = 0; // tells a reused socket number from the one it was
        quint32 peer = 0;
        QByteArray pending; // received bytes not yet a whole request
        qint64 partialSince = -1; // clock reading while a request is on its way
        bool held = false; // as the handler last said
    };

    bool openListener();
    void closeListener();
    void drainWake();
    // Follows the handler's holds: a held connection waits in the admission's
    // order, and its idle clock starts again when it is released.
    void updateHeld(int fd, Client& c);
    void closeIdleClients();
    void acceptClient();
    void readClient(int fd);
    // Answers the whole requests received from fd while it is not held.
    void servePending(int fd);
    // Engine: closed by this side (idle, broken stream, answers not
    // drained); Peer: the master ended its side.
    enum class DropKind { Engine, Peer };
    void dropClient(int fd, DropKind kind = DropKind::Engine);

    Handler& m_handler;
    _modbus* m_context = nullptr;
    quint16 m_port = 0;
    Limits m_limits;
    int m_listen = -1;
    qint64 m_listenTried = 0;
    bool m_listenWarned = false;
    qint64 m_acceptPausedAt = -1; // clock reading while accepting rests
    bool m_acceptWarned = false;
    bool m_capWarned = false;
    bool m_replaceWarned = false;
    cPeerAdmission m_admission;
    int m_wakeFd = -1;
    std::map<int, Client> m_clients;
    quint64 m_nextSerial = 1;
    std::atomic<int> m_listenPort { 0 };
    std::atomic<int> m_clientCount { 0 };
};
