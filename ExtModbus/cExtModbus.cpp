#include "cExtModbus.h"

#include "Access/cExpertAccess.h"
#include "Core/cLogCategories.h"
#include "Core/cSystemOptions.h"
#include "ExtModbus/cModbusRequestJudge.h"

#include <QDebug>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QThread>

#include <utility>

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

namespace {

constexpr int tcpRequestSize = 260;
constexpr int rtuRequestSize = 256;
constexpr int mbapLength = 7;
constexpr int listenRetryMs = 1000;
// Masters connecting at once wait here until the loop accepts them.
constexpr int listenBacklog = 64;
// Accepting rests this long when the process has no descriptor left.
constexpr int acceptPauseMs = 1000;
// The longest sleep of the loop; a stop or re-open wakes it at once.
constexpr int longestWaitMs = 1000;
// Replies queued to a master that does not read them before it is closed.
constexpr int sendBufferBytes = 32 * 1024;
// Descriptors left to the rest of the recorder (archive, log, FTP, PC link):
// a master is not taken in on one of the last ones, whatever the client cap.
constexpr rlim_t descriptorReserve = 64;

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

// The level of the connection whose request this thread answers, for the
// data handler that runs inside the answer.
thread_local unsigned char t_currentLevel = 0;

// The handler's refusal of the item being written (refuseWrite).
thread_local int t_writeRefusal = 0;

class LevelScope
{
public:
    explicit LevelScope(unsigned char level)
        : m_before(t_currentLevel)
    {
        t_currentLevel = level;
    }
    ~LevelScope() { t_currentLevel = m_before; }
    LevelScope(const LevelScope&) = delete;
    LevelScope& operator=(const LevelScope&) = delete;

private:
    unsigned char m_before;
};

bool isPasswordItem(const tExtLookupRegisters* e)
{
    return e && e->area == tExtLookupRegisters::HoldingRegister
        && qstrcmp(e->name, "accessPass") == 0;
}

// Whether every item a register write covers takes its new value (the item's
// check): its bytes are the image's with the written registers laid over them
// (register k is bytes 2k, low, and 2k + 1). values: the request's registers.
bool writeAccepted(
    const tExtLookupRegisters* first, uint16_t address, int qty, const uint8_t* values)
{
    const tExtLookupRegisters* end = cExtModbusLookup::table() + numLookupRegisters;
    for (const tExtLookupRegisters* e = first;
         e < end && e->area == first->area && e->address < address + qty; ++e) {
        if (e->check == mbExtRegRwCheckFunc)
            continue; // takes everything
        unsigned char bytes[256];
        {
            QMutexLocker locker(&mExtModbus);
            memcpy(bytes, g_extModbusDataStorage + e->offset, e->size);
        }
        for (int k = 0; k < e->width(); ++k) {
            const int r = e->address + k - address;
            if (r < 0 || r >= qty)
                continue;
            bytes[2 * k] = values[2 * r + 1];
            bytes[2 * k + 1] = values[2 * r];
        }
        if (!e->check(e, bytes))
            return false;
    }
    return true;
}

} // namespace

cExtModbus::cExtModbus(QObject* parent)
    : QObject(parent)
    , m_attemptSeed(QRandomGenerator::system()->generate())
{
    qRegisterMetaType<tModbusBuffer>("tModbusBuffer");
    cExtModbusLookup::table();
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // A crowd guessing passwords takes its own places first.
    m_admission.setSuspicion([this](const QString& key) { return m_backoff->suspicion(key); });
    m_logins = std::make_unique<cModbusLogins>([this] { wake(); });
}

cExtModbus::~cExtModbus()
{
    closeInterfase();
    m_logins.reset();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

QObject* cExtModbus::passwordChecker() const
{
    return m_logins->checker();
}

unsigned char cExtModbus::currentLevel()
{
    return t_currentLevel;
}

void cExtModbus::refuseWrite(int exceptionCode)
{
    t_writeRefusal = exceptionCode;
}

void cExtModbus::wake()
{
    if (m_wakeFd < 0)
        return;
    const uint64_t one = 1;
    const ssize_t rc = ::write(m_wakeFd, &one, sizeof one);
    Q_UNUSED(rc) // a full counter wakes the loop all the same
}

void cExtModbus::drainWake()
{
    uint64_t count = 0;
    if (m_wakeFd >= 0 && ::read(m_wakeFd, &count, sizeof count) < 0)
        count = 0;
}

void cExtModbus::waitForWake(int timeoutMs)
{
    if (m_wakeFd < 0) {
        QThread::msleep(unsigned(timeoutMs));
        return;
    }
    pollfd p { m_wakeFd, POLLIN, 0 };
    if (::poll(&p, 1, timeoutMs) > 0)
        drainWake();
}

int cExtModbus::init(BackendTypes type)
{
    m_type = type;
    if (type == BackendNone)
        return 1;
    if (type == BackendTcp)
        m_tcpEngine = true;

    for (int a = 0; a < 4; ++a)
        m_counts[a] = cExtModbusLookup::countOf(a);

    modbusSlaveSettings line;
    {
        cRankedLocker locker(&mSysOpt);
        line = systemOptions.Modbus;
        m_edition = systemOptions.TypeRavelstock;
    }
    m_maxClients = qMax(1, line.MaxClients);
    m_admission.setLimits({ m_maxClients, perAddressShare, m_maxClients });
    m_idleMs = qMax(1, line.IdleTimeout) * qint64(1000);

    if (type == BackendTcp) {
        m_port = line.Port;
        m_ctx = modbus_new_tcp(nullptr, line.Port);
        m_req.assign(tcpRequestSize, 0);
    } else if (m_line.create(line)) {
        m_ctx = m_line.context();
        m_req.assign(rtuRequestSize, 0);
    }
    if (!m_ctx) {
        m_req.clear();
        return 0;
    }
    m_header = modbus_get_header_length(m_ctx);
    m_hasContext = true;

    if (type == BackendTcp) {
        openListener();
        return 0;
    }
    if (!m_line.connect()) {
        m_ctx = nullptr;
        m_hasContext = false;
        m_req.clear();
        return -1;
    }
    qCDebug(lcExtModbus) << "Port OK";
    m_current = 0;
    return 0;
}

int cExtModbus::reinit(BackendTypes type)
{
    closeInterfase();
    return init(type);
}

bool cExtModbus::openListener()
{
    m_listenRetry.start();
    m_listen = modbus_tcp_listen(m_ctx, listenBacklog);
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
    m_acceptPause.invalidate();
    sockaddr_in a {};
    socklen_t len = sizeof a;
    if (getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        m_listenPort = ntohs(a.sin_port);
    return true;
}

void cExtModbus::closeListener()
{
    if (m_listen >= 0)
        ::close(m_listen);
    m_listen = -1;
    m_listenPort = 0;
}

void cExtModbus::closeInterfase()
{
    // The listener first: once a master sees its connection closed, the old
    // port is no longer offered.
    closeListener();
    for (auto& [fd, client] : m_clients) {
        Q_UNUSED(client)
        ::close(fd);
        m_logins->close(fd);
    }
    m_clients.clear();
    m_admission.clear();
    m_clientCount = 0;
    if (m_ctx) {
        // The context's socket is one of the clients (closed above) or the
        // serial line.
        if (m_ctx == m_line.context()) {
            m_line.close();
        } else {
            modbus_set_socket(m_ctx, -1);
            modbus_close(m_ctx);
            modbus_free(m_ctx);
        }
        m_ctx = nullptr;
    }
    m_hasContext = false;
    m_req.clear();
}

void cExtModbus::run()
{
    m_running = true;
    QThread* self = QThread::currentThread();
    while (m_running.load() && !self->isInterruptionRequested()) {
        if (m_reinit.exchange(false))
            reopen();
        collectLoginChecks();
        if (!m_ctx || m_req.empty()) {
            waitForWake(longestWaitMs);
            continue;
        }
        if (m_type.load() == BackendTcp)
            serveTcp();
        else if (m_type.load() == BackendRtu)
            serveRtu();
    }
    // A re-open request that came with the stop still closes or re-opens the line.
    if (m_reinit.exchange(false))
        reopen();
    m_running = false;
}

void cExtModbus::reopen()
{
    if (m_tcpEngine) {
        reinit(BackendTcp);
        return;
    }
    int role = 0;
    {
        cRankedLocker locker(&mSysOpt);
        role = systemOptions.TypeModbusRTU;
    }
    reinit(role == 1 ? BackendRtu : BackendNone);
}

void cExtModbus::finish()
{
    m_running = false;
    wake();
}

void cExtModbus::slotReinit()
{
    m_reinit = true;
    wake();
}

bool cExtModbus::isHeld(const Client& c) const
{
    return c.checking;
}

int cExtModbus::nextTimeoutMs() const
{
    qint64 wait = longestWaitMs;
    if (m_listen < 0)
        wait = qMin(wait, listenRetryMs - m_listenRetry.elapsed());
    if (m_acceptPause.isValid())
        wait = qMin(wait, acceptPauseMs - m_acceptPause.elapsed());
    for (const auto& [fd, c] : m_clients) {
        Q_UNUSED(fd)
        wait = qMin(wait, m_idleMs - m_admission.idleMs(c.serial));
        if (c.partialSince.isValid())
            wait = qMin(wait, partialRequestMs - c.partialSince.elapsed());
    }
    return int(qBound<qint64>(0, wait, longestWaitMs));
}

void cExtModbus::closeIdleClients()
{
    for (auto it = m_clients.begin(); it != m_clients.end();) {
        const int fd = it->first;
        const Client& c = it->second;
        // A connection whose password is being checked waits for the answer.
        bool idle = !c.checking && m_admission.idleMs(c.serial) >= m_idleMs;
        const bool late = !c.checking && c.partialSince.isValid()
            && c.partialSince.hasExpired(partialRequestMs);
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
            qCDebug(lcExtModbus) << "Modbus TCP: no request for" << m_idleMs / 1000 << "s on socket"
                                 << fd;
            dropClient(fd);
        }
    }
}

void cExtModbus::serveTcp()
{
    if (m_listen < 0 && m_listenRetry.hasExpired(listenRetryMs))
        openListener();
    if (m_acceptPause.isValid() && m_acceptPause.hasExpired(acceptPauseMs))
        m_acceptPause.invalidate();
    closeIdleClients();
    // Requests that came behind a password write wait for its check; served
    // once it is done, whether or not more bytes come.
    std::vector<int> ready;
    for (const auto& [fd, client] : m_clients)
        if (!isHeld(client) && client.pending.size() >= mbapLength)
            ready.push_back(fd);
    for (int fd : ready)
        if (m_clients.count(fd) && !isHeld(m_clients[fd]))
            servePending(fd);

    std::vector<pollfd> watched;
    watched.reserve(m_clients.size() + 2);
    if (m_wakeFd >= 0)
        watched.push_back({ m_wakeFd, POLLIN, 0 });
    if (m_listen >= 0 && !m_acceptPause.isValid())
        watched.push_back({ m_listen, POLLIN, 0 });
    for (const auto& [fd, client] : m_clients) {
        if (!isHeld(client))
            watched.push_back({ fd, POLLIN, 0 });
    }
    const int n = ::poll(watched.data(), nfds_t(watched.size()), nextTimeoutMs());
    if (n < 0) {
        if (errno == EINTR)
            return;
        qCDebug(lcExtModbus) << "Server select() failure." << strerror(errno);
        // Opened again after the retry time.
        closeListener();
        m_listenRetry.start();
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

void cExtModbus::acceptClient()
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
            m_acceptPause.start();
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
    if (place.verdict == cPeerAdmission::Verdict::Replace) {
        // The newcomer may be the one honest master among idle ones.
        if (!m_replaceWarned)
            qCDebug(lcExtModbus) << "Modbus TCP: limit of" << m_maxClients << "connections, or"
                                 << perAddressShare << "of" << peerText(a)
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
    // Non-blocking with a small send buffer: replies that a master does not
    // read fill it soon, and the master is closed instead of waited on.
    const int yes = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBufferBytes, sizeof sendBufferBytes);
    Client c;
    c.serial = m_nextSerial++;
    c.peer = ntohl(a.sin_addr.s_addr);
    m_clients[fd] = c;
    m_admission.add(c.serial, peer);
    m_clientCount = int(m_clients.size());
    qCDebug(lcExtModbus) << "New connection from" << peerText(a) << ntohs(a.sin_port) << "on socket"
                         << fd;
    m_logins->open(fd);
}

void cExtModbus::dropClient(int fd, DropKind kind)
{
    qCDebug(lcExtModbus) << "Connection closed on socket" << fd;
    // A FIN queues behind the replies still in the socket, which a master
    // that does not read never takes: it would not learn of the close, and
    // the kernel would keep the orphan. Those replies are of no use to a
    // master being dropped, so the close is abortive (a reset at once).
    int queued = 0;
    if (kind == DropKind::Engine && ::ioctl(fd, SIOCOUTQ, &queued) == 0 && queued > 0) {
        const linger abort { 1, 0 };
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    }
    ::close(fd);
    const auto it = m_clients.find(fd);
    if (it != m_clients.end()) {
        m_admission.remove(it->second.serial);
        m_clients.erase(it);
    }
    m_clientCount = int(m_clients.size());
    m_logins->close(fd);
}

void cExtModbus::readClient(int fd)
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
        c.partialSince.start();
    c.pending.append(chunk, int(got));
    servePending(fd);
}

void cExtModbus::servePending(int fd)
{
    Client& c = m_clients[fd];
    // Whole requests only; a partial one waits for the rest without holding
    // up the other clients.
    while (c.pending.size() >= mbapLength && !isHeld(m_clients[fd])) {
        const auto* b = reinterpret_cast<const uint8_t*>(c.pending.constData());
        const int length = (b[4] << 8) | b[5]; // unit id + PDU
        if (length < 2 || length > tcpRequestSize - 6) {
            dropClient(fd);
            return;
        }
        const int total = 6 + length;
        if (c.pending.size() < total)
            break;
        std::fill(m_req.begin(), m_req.end(), 0);
        memcpy(m_req.data(), b, size_t(total));
        c.pending.remove(0, total);
        // A whole request is the only activity; the next one starts now.
        m_admission.touch(c.serial);
        if (c.pending.isEmpty())
            c.partialSince.invalidate();
        else
            c.partialSince.start();
        m_current = fd;
        modbus_set_socket(m_ctx, fd);
        if (reply(total) < 0 && m_clients.count(fd)) {
            // The answer did not go out whole (send buffer full, peer gone):
            // the stream is broken for this master; the others go on.
            qCDebug(lcExtModbus) << "Modbus TCP: answer to socket" << fd
                                 << "not sent:" << modbus_strerror(errno);
            dropClient(fd);
        }
        if (!m_clients.count(fd))
            return;
    }
}

void cExtModbus::serveRtu()
{
    std::fill(m_req.begin(), m_req.end(), 0);
    m_current = 0;
    const int rc = m_line.receive(m_req.data());
    if (rc > 0) {
        if (m_lineChecking)
            exception(MODBUS_EXCEPTION_SLAVE_OR_SERVER_BUSY);
        else
            reply(rc);
    }
}

int cExtModbus::exception(int code)
{
    // Nobody answers a broadcast on the line, not even with an exception.
    if (m_type.load() == BackendRtu && m_req[0] == 0)
        return 0;
    const int rc = modbus_reply_exception(m_ctx, m_req.data(), unsigned(code));
    if (rc < 0)
        qCDebug(lcExtModbus) << "rc -1";
    return rc;
}

const tExtLookupRegisters* cExtModbus::getLookupElementByOffsetAndFunc(
    unsigned short address, unsigned char function) const
{
    return cExtModbusLookup::resolve(address, function, m_edition);
}

int cExtModbus::getIndexFirstMapElement(int area) const
{
    return cExtModbusLookup::firstIndex(area);
}

int cExtModbus::reply(int length)
{
    if (!m_ctx || length <= m_header || length > int(m_req.size()))
        return -1;
    const LevelScope level(m_logins->level(m_current));
    const int h = m_header;
    const uint8_t* req = m_req.data();
    // The RTU length counts the CRC.
    const int pdu = length - h - (m_type.load() == BackendRtu ? 2 : 0);
    m_logins->ensure(m_current);
    const cModbusRequestJudge::Verdict verdict
        = cModbusRequestJudge::judge(req + h, pdu, m_edition, currentLevel());
    if (verdict.exception != 0)
        return exception(verdict.exception);
    const int fc = verdict.function;
    const uint16_t address = verdict.address;
    const int qty = verdict.quantity;
    const tExtLookupRegisters* first = verdict.first;
    const int end = address + qty;
    const QStringList& names = verdict.names;
    const bool write = cModbusRequestJudge::isWrite(fc);

    // A held peer's password is refused before it reaches the image.
    if ((fc == MODBUS_FC_WRITE_SINGLE_REGISTER && isPasswordItem(first))
        || (fc == MODBUS_FC_WRITE_MULTIPLE_REGISTERS
            && names.contains(QLatin1String("accessPass")))) {
        const QByteArray written(reinterpret_cast<const char*>(req + h), length - h);
        if (passwordHeld((quint64(1) << 32) | qHash(written, m_attemptSeed)))
            return exception(MODBUS_EXCEPTION_SLAVE_OR_SERVER_BUSY);
    }

    if ((fc == MODBUS_FC_WRITE_SINGLE_REGISTER || fc == MODBUS_FC_WRITE_MULTIPLE_REGISTERS)
        && !writeAccepted(
            first, address, qty, req + h + (fc == MODBUS_FC_WRITE_SINGLE_REGISTER ? 3 : 6)))
        return exception(MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE);

    if (!write) {
        m_fresh.clear();
        emit signalActualizeParam(names, verdict.sizes);
    }

    const bool bits = fc == MODBUS_FC_READ_COILS || fc == MODBUS_FC_READ_DISCRETE_INPUTS
        || fc == MODBUS_FC_WRITE_SINGLE_COIL || fc == MODBUS_FC_WRITE_MULTIPLE_COILS;
    int rc = -1;
    std::vector<WrittenItem> written;
    {
        modbus_mapping_t* map = nullptr;
        switch (fc) {
        case MODBUS_FC_READ_COILS:
        case MODBUS_FC_WRITE_SINGLE_COIL:
        case MODBUS_FC_WRITE_MULTIPLE_COILS:
            map = modbus_mapping_new_start_address(address, unsigned(qty), 0, 0, 0, 0, 0, 0);
            break;
        case MODBUS_FC_READ_DISCRETE_INPUTS:
            map = modbus_mapping_new_start_address(0, 0, address, unsigned(qty), 0, 0, 0, 0);
            break;
        case MODBUS_FC_READ_INPUT_REGISTERS:
            map = modbus_mapping_new_start_address(0, 0, 0, 0, 0, 0, address, unsigned(qty));
            break;
        default:
            map = modbus_mapping_new_start_address(0, 0, 0, 0, address, unsigned(qty), 0, 0);
            break;
        }
        if (!map)
            return -1;
        const unsigned char* image = g_extModbusDataStorage + first->offset;
        // The items of a request lie back to back in the image, as in the table.
        const qint64 room = extModbusDataStorageSize - qint64(first->offset);
        uint8_t* bitTab
            = fc == MODBUS_FC_READ_DISCRETE_INPUTS ? map->tab_input_bits : map->tab_bits;
        uint16_t* regTab
            = fc == MODBUS_FC_READ_INPUT_REGISTERS ? map->tab_input_registers : map->tab_registers;
        // A read answers with the values its own refresh gave: the other
        // engine may have refreshed the same items since, for its own
        // connection (the login level differs).
        const int freshSize = !write && m_freshOffset == first->offset ? m_fresh.size() : 0;
        const auto* fresh = reinterpret_cast<const unsigned char*>(m_fresh.constData());
        const auto byteAt = [&](int j) { return j < freshSize ? fresh[j] : image[j]; };
        {
            QMutexLocker locker(&mExtModbus);
            for (int i = 0; i < qty; ++i) {
                if (bits) {
                    if (i < room)
                        bitTab[i] = byteAt(i) ? 1 : 0;
                } else if (2 * i + 1 < room) {
                    regTab[i] = uint16_t(byteAt(2 * i) | (byteAt(2 * i + 1) << 8));
                }
            }
        }
        // A write is taken before it is answered, so that a value the
        // recorder does not take, or a file it cannot save, is answered as
        // such rather than echoed as done.
        if (write) {
            if (!takeRequestValues(fc, qty, bitTab, regTab)) {
                modbus_mapping_free(map);
                return exception(MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE);
            }
            QMutexLocker locker(&mExtModbus);
            unsigned char* out = g_extModbusDataStorage + first->offset;
            for (int i = 0; i < qty; ++i) {
                if (bits) {
                    if (i < room)
                        out[i] = bitTab[i] ? 1 : 0;
                } else if (2 * i + 1 < room) {
                    out[2 * i] = uint8_t(regTab[i] & 0xFF);
                    out[2 * i + 1] = uint8_t(regTab[i] >> 8);
                }
            }
            // Taken under the same lock: the other engine writes this image
            // too, and its master's values (or password) are not this one's.
            written = takeWritten(address, end, fc);
        }
        int refusal = 0;
        for (const WrittenItem& item : written) {
            // The items after a refused one are not taken either.
            refusal = applyWritten(item);
            if (refusal != 0)
                break;
        }
        // The mapping is this request's own copy: the other engine need not
        // wait while this one sends (an RTU answer takes a while on the line).
        rc = refusal != 0 ? exception(refusal) : modbus_reply(m_ctx, m_req.data(), length, map);
        if (rc == -1)
            qCDebug(lcExtModbus) << "rc -1";
        modbus_mapping_free(map);
    }
    return rc;
}

bool cExtModbus::takeRequestValues(
    int function, int quantity, uint8_t* bits, uint16_t* registers) const
{
    // The request was checked whole (quantity, byte count) before.
    const uint8_t* pdu = m_req.data() + m_header;
    switch (function) {
    case MODBUS_FC_WRITE_SINGLE_COIL: {
        const int value = (pdu[3] << 8) | pdu[4];
        if (value != 0xFF00 && value != 0)
            return false;
        bits[0] = value ? 1 : 0;
        return true;
    }
    case MODBUS_FC_WRITE_SINGLE_REGISTER:
        registers[0] = uint16_t((pdu[3] << 8) | pdu[4]);
        return true;
    case MODBUS_FC_WRITE_MULTIPLE_COILS:
        for (int i = 0; i < quantity; ++i)
            bits[i] = (pdu[6 + i / 8] >> (i % 8)) & 1;
        return true;
    case MODBUS_FC_WRITE_MULTIPLE_REGISTERS:
        for (int i = 0; i < quantity; ++i)
            registers[i] = uint16_t((pdu[6 + 2 * i] << 8) | pdu[7 + 2 * i]);
        return true;
    default:
        return false;
    }
}

bool cExtModbus::isAccess(unsigned char function, unsigned char accessClass)
{
    m_logins->ensure(m_current);
    return cModbusRequestJudge::isAccess(function, accessClass, m_logins->level(m_current));
}

std::vector<cExtModbus::WrittenItem> cExtModbus::takeWritten(
    uint16_t address, int end, int function)
{
    std::vector<WrittenItem> items;
    int position = address;
    while (position < end) {
        const tExtLookupRegisters* e
            = getLookupElementByOffsetAndFunc(uint16_t(position), uint8_t(function));
        const bool holding = e && e->area == tExtLookupRegisters::HoldingRegister;
        if (!holding && !(e && e->area == tExtLookupRegisters::Coil))
            break;
        WrittenItem item { e, {} };
        unsigned char* p = g_extModbusDataStorage + e->offset;
        memcpy(item.bytes.data, p, qMin<size_t>(e->size, sizeof item.bytes.data));
        // The register image keeps no password for a later read.
        if (isPasswordItem(e))
            memset(p, 0, e->size);
        items.push_back(item);
        const int step = holding ? e->size / 2 : e->size;
        if (step <= 0)
            break;
        position += step;
    }
    return items;
}

int cExtModbus::applyWritten(const WrittenItem& item)
{
    const tExtLookupRegisters* e = item.entry;
    if (isPasswordItem(e)) {
        const char* p = reinterpret_cast<const char*>(item.bytes.data);
        const int size = int(qMin<size_t>(e->size, sizeof item.bytes.data));
        startLoginCheck(QString::fromUtf8(QByteArray(p, int(qstrnlen(p, uint(size))))));
        return 0;
    }
    t_writeRefusal = 0;
    emit signalToWorkerWrite(QString::fromLatin1(e->name), item.bytes);
    const int refusal = t_writeRefusal;
    t_writeRefusal = 0;
    return refusal;
}

QHostAddress cExtModbus::peerAddress(quint32 peer) const
{
    // The RS-485 line is one peer, kept apart from every network address.
    return m_type.load() == BackendTcp ? QHostAddress(peer) : QHostAddress();
}

bool cExtModbus::passwordHeld(quint64 attempt)
{
    // Each new password is an attempt of its own: an address that keeps
    // guessing waits behind the addresses that try less.
    if (m_type.load() != BackendTcp) {
        const bool fresh = std::exchange(m_lineAttempt, attempt) != attempt;
        return m_backoff->askTurn(peerAddress(0), fresh) > 0 || m_lineChecking;
    }
    const auto it = m_clients.find(m_current);
    if (it == m_clients.end())
        return true;
    const bool fresh = std::exchange(it->second.lastAttempt, attempt) != attempt;
    const quint32 peer = it->second.peer;
    // One attempt of an address at a time, so that many connections do not
    // multiply its guesses.
    for (const auto& [fd, c] : m_clients) {
        Q_UNUSED(fd)
        if (c.checking && c.peer == peer) {
            m_backoff->askTurn(peerAddress(peer), fresh);
            return true;
        }
    }
    return m_backoff->askTurn(peerAddress(peer), fresh) > 0;
}

void cExtModbus::startLoginCheck(const QString& password)
{
    cModbusLogins::Check pending;
    pending.connection = m_current;
    if (m_type.load() == BackendTcp) {
        auto it = m_clients.find(m_current);
        if (it == m_clients.end() || !m_backoff->beginCheck(peerAddress(it->second.peer)))
            return;
        it->second.checking = true;
        m_admission.setWaiting(it->second.serial, true);
        pending.peer = it->second.peer;
        pending.serial = it->second.serial;
    } else {
        if (!m_backoff->beginCheck(peerAddress(0)))
            return;
        m_lineChecking = true;
    }
    m_logins->startCheck(pending, password);
}

void cExtModbus::collectLoginChecks()
{
    for (const cModbusLogins::Finished& d : m_logins->finished()) {
        const cModbusLogins::Check& pending = d.check;
        // Counted for the address even when the connection has gone since.
        const QHostAddress peer = peerAddress(pending.peer);
        m_backoff->endCheck();
        if (d.matched) {
            m_backoff->succeeded(peer);
            cExpertAccess::logExtRequest(true, d.login.first);
        } else if (m_backoff->failed(peer)) {
            // One line for a burst of wrong passwords from all addresses,
            // and one more at each tenfold count.
            cExpertAccess::logExtFailures(m_backoff->totalFailures());
        }
        bool current = false;
        if (pending.serial != 0) {
            auto c = m_clients.find(pending.connection);
            if (c != m_clients.end() && c->second.serial == pending.serial) {
                current = true;
                c->second.checking = false;
                m_admission.setWaiting(pending.serial, false);
                // It waited on this side: its idle clock starts at the answer.
                m_admission.touch(pending.serial);
            }
        } else if (m_type.load() != BackendTcp) {
            current = true;
            m_lineChecking = false;
        }
        if (!current)
            continue;
        m_logins->set(pending.connection, d.login);
        tModbusBuffer stars {};
        memset(stars.data, '*', 32);
        stars.data[accessLevelByte] = d.login.second;
        const LevelScope level(d.login.second);
        emit signalToWorkerWrite(QStringLiteral("accessPass"), stars);
    }
}

void cExtModbus::updateData(QStringList names, tModbusBuffer data)
{
    if (names.isEmpty())
        return;
    const int first = cExtModbusLookup::indexOf(names.first());
    if (first < 0)
        return;
    const tExtLookupRegisters* table = cExtModbusLookup::table();
    QMutexLocker locker(&mExtModbus);
    int at = 0;
    for (int i = 0; i < names.size() && first + i < numLookupRegisters; ++i) {
        const tExtLookupRegisters& e = table[first + i];
        if (at + e.size > int(sizeof data.data))
            break;
        memcpy(g_extModbusDataStorage + e.offset, data.data + at, e.size);
        at += e.size;
    }
    // This engine's own refresh, for the read it is answering.
    m_fresh = QByteArray(reinterpret_cast<const char*>(data.data), at);
    m_freshOffset = table[first].offset;
}
