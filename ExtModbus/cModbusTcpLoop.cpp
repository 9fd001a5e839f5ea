#include "cModbusTcpLoop.h"

#include "Core/cLogCategories.h"
#include "Drivers/cClock.h"

#include <QHostAddress>
#include <QThread>

#include <modbus.h>

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace {

constexpr int tcpRequestSize = 260;
constexpr int mbapLength = 7;
constexpr int listenRetryMs = 1000;
// Masters connecting at once wait here until the loop accepts them.
constexpr int listenBacklog = 64;
// Accepting rests this long when the process has no descriptor left.
constexpr int acceptPauseMs = 1000;
// Answers queued to a master that does not read them before it is closed.
constexpr int sendBufferBytes = 32 * 1024;
// Descriptors left to the rest of the recorder (archive, log, FTP, PC link):
// a master is not taken in on one of the last ones, whatever the client cap.
constexpr rlim_t descriptorReserve = 64;

qint64 now()
{
    return cClock::currentMonotonicMSecs();
}

// The first descriptor number a new master may not have.
int descriptorCeiling()
{
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return INT_MAX;
    return int(qMax<rlim_t>(limit.rlim_cur, 2 * descriptorReserve) - descriptorReserve);
}

QString peerText(const sockaddr_in& a)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    return QString::fromLatin1(text);
}

} // namespace

cModbusTcpLoop::cModbusTcpLoop(Handler& handler)
    : m_handler(handler)
    , m_admission({}, [] { return now(); })
{
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

cModbusTcpLoop::~cModbusTcpLoop()
{
    close();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void cModbusTcpLoop::setSuspicion(cPeerAdmission::Suspicion suspicion)
{
    m_admission.setSuspicion(std::move(suspicion));
}

quint32 cModbusTcpLoop::peerOf(int connection) const
{
    const auto it = m_clients.find(connection);
    return it == m_clients.end() ? 0 : it->second.peer;
}

void cModbusTcpLoop::wake()
{
    if (m_wakeFd < 0)
        return;
    const uint64_t one = 1;
    const ssize_t rc = ::write(m_wakeFd, &one, sizeof one);
    Q_UNUSED(rc) // a full counter wakes the loop all the same
}

void cModbusTcpLoop::drainWake()
{
    uint64_t count = 0;
    if (m_wakeFd >= 0 && ::read(m_wakeFd, &count, sizeof count) < 0)
        count = 0;
}

void cModbusTcpLoop::waitForWake(int timeoutMs)
{
    if (m_wakeFd < 0) {
        QThread::msleep(unsigned(timeoutMs));
        return;
    }
    pollfd p { m_wakeFd, POLLIN, 0 };
    if (::poll(&p, 1, timeoutMs) > 0)
        drainWake();
}

void cModbusTcpLoop::open(_modbus* context, quint16 port, const Limits& limits)
{
    close();
    m_context = context;
    m_port = port;
    m_limits = limits;
    m_limits.maxClients = qMax(1, m_limits.maxClients);
    m_admission.setLimits({ m_limits.maxClients, perAddressShare, m_limits.maxClients });
    if (m_context)
        openListener();
}

bool cModbusTcpLoop::openListener()
{
    m_listenTried = now();
    m_listen = modbus_tcp_listen(m_context, listenBacklog);
    if (m_listen < 0) {
        if (!m_listenWarned)
            qCWarning(lcExtModbus) << "Modbus TCP: cannot listen on port" << m_port << ":"
                                   << strerror(errno) << "- retrying every second";
        m_listenWarned = true;
        m_listen = -1;
        return false;
    }
    m_listenWarned = false;
    // poll() said readable, but the master may have gone before accept().
    ::fcntl(m_listen, F_SETFL, ::fcntl(m_listen, F_GETFL) | O_NONBLOCK);
    m_acceptPausedAt = -1;
    sockaddr_in a {};
    socklen_t len = sizeof a;
    if (getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        m_listenPort = ntohs(a.sin_port);
    return true;
}

void cModbusTcpLoop::closeListener()
{
    if (m_listen >= 0)
        ::close(m_listen);
    m_listen = -1;
    m_listenPort = 0;
}

void cModbusTcpLoop::close()
{
    // The listener first: once a master sees its connection closed, the old
    // port is no longer offered.
    closeListener();
    const std::map<int, Client> clients = std::move(m_clients);
    m_clients.clear();
    m_admission.clear();
    m_clientCount = 0;
    for (const auto& [fd, client] : clients) {
        Q_UNUSED(client)
        ::close(fd);
        m_handler.closed(fd);
    }
    m_context = nullptr;
}

void cModbusTcpLoop::updateHeld(int fd, Client& c)
{
    const bool held = m_handler.isHeld(fd);
    if (held == c.held)
        return;
    c.held = held;
    m_admission.setWaiting(c.serial, held);
    // It waited on this side: its idle clock starts at the release.
    if (!held)
        m_admission.touch(c.serial);
}

int cModbusTcpLoop::nextTimeoutMs() const
{
    const qint64 t = now();
    qint64 wait = longestWaitMs;
    if (m_context && m_listen < 0)
        wait = qMin(wait, listenRetryMs - (t - m_listenTried));
    if (m_acceptPausedAt >= 0)
        wait = qMin(wait, acceptPauseMs - (t - m_acceptPausedAt));
    for (const auto& [fd, c] : m_clients) {
        Q_UNUSED(fd)
        // A held connection has no time-out to wait for: it would only spin.
        if (c.held)
            continue;
        wait = qMin(wait, m_limits.idleMs - m_admission.idleMs(c.serial));
        if (c.partialSince >= 0)
            wait = qMin(wait, partialRequestMs - (t - c.partialSince));
    }
    return int(qBound<qint64>(0, wait, longestWaitMs));
}

void cModbusTcpLoop::closeIdleClients()
{
    const qint64 t = now();
    for (auto it = m_clients.begin(); it != m_clients.end();) {
        const int fd = it->first;
        const Client& c = it->second;
        // A connection whose password is being checked waits for the answer.
        bool idle = !c.held && m_admission.idleMs(c.serial) >= m_limits.idleMs;
        const bool late = !c.held && c.partialSince >= 0 && t - c.partialSince >= partialRequestMs;
        // Bytes waiting in the socket are read first: only this loop was late
        // to read them, and they are activity only once they make a request.
        int waiting = 0;
        if ((idle || late) && ::ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0)
            idle = false;
        ++it;
        if (late && waiting == 0) {
            qCDebug(lcExtModbus) << "Modbus TCP: request not completed within" << partialRequestMs
                                 << "ms on socket" << fd;
            dropClient(fd);
        } else if (idle) {
            qCDebug(lcExtModbus) << "Modbus TCP: no request for" << m_limits.idleMs / 1000
                                 << "s on socket" << fd;
            dropClient(fd);
        }
    }
}

void cModbusTcpLoop::serve()
{
    if (!m_context) {
        waitForWake(longestWaitMs);
        return;
    }
    if (m_listen < 0 && now() - m_listenTried >= listenRetryMs)
        openListener();
    if (m_acceptPausedAt >= 0 && now() - m_acceptPausedAt >= acceptPauseMs)
        m_acceptPausedAt = -1;
    for (auto& [fd, client] : m_clients)
        updateHeld(fd, client);
    closeIdleClients();
    // Requests that came behind a held one wait for its release; served once
    // it is released, whether or not more bytes come.
    std::vector<int> ready;
    for (const auto& [fd, client] : m_clients)
        if (!client.held && client.pending.size() >= mbapLength)
            ready.push_back(fd);
    for (int fd : ready)
        if (m_clients.count(fd) && !m_clients[fd].held)
            servePending(fd);

    std::vector<pollfd> watched;
    watched.reserve(m_clients.size() + 2);
    if (m_wakeFd >= 0)
        watched.push_back({ m_wakeFd, POLLIN, 0 });
    if (m_listen >= 0 && m_acceptPausedAt < 0)
        watched.push_back({ m_listen, POLLIN, 0 });
    for (const auto& [fd, client] : m_clients) {
        if (!client.held)
            watched.push_back({ fd, POLLIN, 0 });
    }
    const int n = ::poll(watched.data(), nfds_t(watched.size()), nextTimeoutMs());
    if (n < 0) {
        if (errno == EINTR)
            return;
        qCDebug(lcExtModbus) << "Server select() failure." << strerror(errno);
        // Opened again after the retry time.
        closeListener();
        m_listenTried = now();
        return;
    }
    if (n == 0)
        return;
    for (const pollfd& p : watched) {
        if (p.revents == 0)
            continue;
        if (p.fd == m_wakeFd)
            drainWake();
        else if (p.fd == m_listen)
            acceptClient();
        else if (m_clients.count(p.fd))
            readClient(p.fd);
    }
}

void cModbusTcpLoop::acceptClient()
{
    sockaddr_in a {};
    socklen_t len = sizeof a;
    const int fd
        = ::accept4(m_listen, reinterpret_cast<sockaddr*>(&a), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR || error == ECONNABORTED)
            return;
        // Once per run of failures: a flood must not flood the log too.
        if (!m_acceptWarned)
            qCDebug(lcExtModbus) << "Server accept() error" << strerror(error);
        m_acceptWarned = true;
        if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM)
            m_acceptPausedAt = now();
        return;
    }
    m_acceptWarned = false;
    // Descriptors are handed out lowest first, so a high number means that
    // many are open.
    const QHostAddress peer(ntohl(a.sin_addr.s_addr));
    const cPeerAdmission::Decision place = m_admission.consider(peer);
    if (place.verdict == cPeerAdmission::Verdict::Refuse || fd >= descriptorCeiling()) {
        if (!m_capWarned)
            qCDebug(lcExtModbus) << "Modbus TCP: few descriptors left, new connections are closed";
        m_capWarned = true;
        ::close(fd);
        return;
    }
    m_capWarned = false;
    // Non-blocking with a small send buffer: answers that a master does not
    // read fill it soon, and the master is closed instead of waited on.
    const int yes = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBufferBytes, sizeof sendBufferBytes);
    Client c;
    c.serial = m_nextSerial++;
    c.peer = ntohl(a.sin_addr.s_addr);
    m_clients[fd] = c;
    m_admission.add(c.serial, peer);
    // The newcomer is in before the one it replaces is closed, so the count
    // seen once that one has gone is the count with the newcomer.
    if (place.verdict == cPeerAdmission::Verdict::Replace) {
        // The newcomer may be the one honest master among idle ones.
        if (!m_replaceWarned)
            qCDebug(lcExtModbus) << "Modbus TCP: limit of" << m_limits.maxClients
                                 << "connections, or" << perAddressShare << "of" << peerText(a)
                                 << "reached: the connection idle longest makes room";
        m_replaceWarned = true;
        for (const auto& [other, client] : m_clients) {
            if (client.serial == place.leaves) {
                dropClient(other);
                break;
            }
        }
    } else {
        m_replaceWarned = false;
    }
    m_clientCount = int(m_clients.size());
    qCDebug(lcExtModbus) << "New connection from" << peerText(a) << ntohs(a.sin_port) << "on socket"
                         << fd;
    m_handler.opened(fd, c.peer);
}

void cModbusTcpLoop::dropClient(int fd, DropKind kind)
{
    qCDebug(lcExtModbus) << "Connection closed on socket" << fd;
    // A FIN queues behind the answers still in the socket, which a master
    // that does not read never takes: it would not learn of the close, and
    // the kernel would keep the orphan. Those answers are of no use to a
    // master being dropped, so the close is abortive (a reset at once).
    int queued = 0;
    if (kind == DropKind::Engine && ::ioctl(fd, SIOCOUTQ, &queued) == 0 && queued > 0) {
        const linger abort { 1, 0 };
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    const auto it = m_clients.find(fd);
    if (it != m_clients.end()) {
        m_admission.remove(it->second.serial,
            kind == DropKind::Peer ? cPeerAdmission::Leaving::ByItself
                                   : cPeerAdmission::Leaving::Dropped);
        m_clients.erase(it);
    }
    // Counted before the close: whoever sees the connection end sees the
    // count without it.
    m_clientCount = int(m_clients.size());
    ::close(fd);
    m_handler.closed(fd);
}

void cModbusTcpLoop::readClient(int fd)
{
    Client& c = m_clients[fd];
    char chunk[tcpRequestSize * 4];
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        // The master ended: what it has not read yet still reaches it.
        dropClient(fd, DropKind::Peer);
        return;
    }
    if (got < 0)
        return;
    if (c.pending.isEmpty())
        c.partialSince = now();
    c.pending.append(chunk, int(got));
    servePending(fd);
}

void cModbusTcpLoop::servePending(int fd)
{
    // Whole requests only; a partial one waits for the rest without holding
    // up the other clients.
    while (m_clients.count(fd)) {
        Client& c = m_clients[fd];
        if (c.held || c.pending.size() < mbapLength)
            return;
        const auto* b = reinterpret_cast<const uint8_t*>(c.pending.constData());
        const int length = (b[4] << 8) | b[5]; // unit id + PDU
        if (length < 2 || length > tcpRequestSize - 6) {
            dropClient(fd);
            return;
        }
        const int total = 6 + length;
        if (c.pending.size() < total)
            return;
        const QByteArray request = c.pending.left(total);
        c.pending.remove(0, total);
        // A whole request is the only activity; the next one starts now.
        m_admission.touch(c.serial);
        c.partialSince = c.pending.isEmpty() ? -1 : now();
        if (!m_handler.answer(fd, request) && m_clients.count(fd)) {
            // The answer did not go out whole (send buffer full, peer gone):
            // the stream is broken for this master; the others go on.
            dropClient(fd);
            return;
        }
        // A password written may hold the connection from here on.
        const auto it = m_clients.find(fd);
        if (it != m_clients.end()) {
            // Answered: a master that connects for each read ranks as one
            // that stays, not as a crowd coming back.
            m_admission.setServed(it->second.serial);
            updateHeld(fd, it->second);
        }
    }
}
