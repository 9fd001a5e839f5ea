#include "cExtModbus.h"

#include "Access/cExpertAccess.h"
#include "Core/cLogCategories.h"
#include "Core/cSystemOptions.h"
#include "Drivers/cPlatformPaths.h"
#include "ExtModbus/cModbusRequestJudge.h"

#include <QDebug>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QThread>

#include <utility>

#include <modbus.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr int tcpRequestSize = 260;
constexpr int rtuRequestSize = 256;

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
    // A crowd guessing passwords takes its own places first.
    m_tcp.setSuspicion([this](const QString& key) { return m_backoff->suspicion(key); });
    m_logins = std::make_unique<cModbusLogins>([this] { m_tcp.wake(); });
}

cExtModbus::~cExtModbus()
{
    closeInterfase();
    m_logins.reset();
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
    if (type == BackendTcp) {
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
    m_opened = linkSettings(type, line, m_edition);

    if (type == BackendTcp) {
        m_tcp.open(m_ctx, line.Port, { line.MaxClients, qMax(1, line.IdleTimeout) * qint64(1000) });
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

void cExtModbus::closeInterfase()
{
    m_tcp.close();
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
            m_tcp.waitForWake(cModbusTcpLoop::longestWaitMs);
            continue;
        }
        if (m_type.load() == BackendTcp)
            m_tcp.serve();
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
    BackendTypes type = BackendTcp;
    modbusSlaveSettings line;
    int edition = EditionStandard;
    {
        cRankedLocker locker(&mSysOpt);
        if (!m_tcpEngine)
            type = systemOptions.TypeModbusRTU == 1 ? BackendRtu : BackendNone;
        line = systemOptions.Modbus;
        edition = systemOptions.TypeRavelstock;
    }
    // The options are applied after every settings change and at start-up:
    // a backend they leave as it is stays open, with the masters on it.
    if (m_ctx && type != BackendNone && linkSettings(type, line, edition) == m_opened)
        return;
    reinit(type);
}

cExtModbus::LinkSettings cExtModbus::linkSettings(
    BackendTypes type, const modbusSlaveSettings& line, int edition)
{
    LinkSettings made;
    made.type = type;
    made.edition = edition;
    if (type == BackendTcp) {
        made.port = line.Port;
        made.maxClients = line.MaxClients;
        made.idleSeconds = line.IdleTimeout;
    } else if (type == BackendRtu) {
        made.device = cPlatformPaths::rs485Device();
        made.baud = line.Baudrate;
        made.parity = line.Parity;
        made.address = line.Addr;
    }
    return made;
}

bool cExtModbus::LinkSettings::operator==(const LinkSettings& other) const
{
    return type == other.type && edition == other.edition && port == other.port
        && maxClients == other.maxClients && idleSeconds == other.idleSeconds
        && device == other.device && baud == other.baud && parity == other.parity
        && address == other.address;
}

void cExtModbus::finish()
{
    m_running = false;
    m_tcp.wake();
}

void cExtModbus::slotReinit()
{
    m_reinit = true;
    m_tcp.wake();
}

void cExtModbus::opened(int connection, quint32 peer)
{
    m_logins->open(connection, peer);
}

void cExtModbus::closed(int connection)
{
    m_logins->close(connection);
}

bool cExtModbus::isHeld(int connection) const
{
    return m_logins->isChecking(connection);
}

bool cExtModbus::answer(int connection, const QByteArray& request)
{
    if (!m_ctx || request.size() > int(m_req.size()))
        return false;
    std::fill(m_req.begin(), m_req.end(), 0);
    memcpy(m_req.data(), request.constData(), size_t(request.size()));
    m_current = connection;
    modbus_set_socket(m_ctx, connection);
    if (reply(request.size()) >= 0)
        return true;
    qCDebug(lcExtModbus) << "Modbus TCP: answer to socket" << connection
                         << "not sent:" << modbus_strerror(errno);
    return false;
}

void cExtModbus::serveRtu()
{
    std::fill(m_req.begin(), m_req.end(), 0);
    m_current = 0;
    const int rc = m_line.receive(m_req.data());
    if (rc > 0) {
        if (m_logins->isChecking(0))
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
        const bool fresh = m_logins->noteAttempt(0, attempt);
        return m_backoff->askTurn(peerAddress(0), fresh) > 0 || m_logins->isChecking(0);
    }
    if (!m_logins->contains(m_current))
        return true;
    const bool fresh = m_logins->noteAttempt(m_current, attempt);
    const quint32 peer = m_logins->peer(m_current);
    // One attempt of an address at a time, so that many connections do not
    // multiply its guesses.
    if (m_logins->isCheckingFrom(peer)) {
        m_backoff->askTurn(peerAddress(peer), fresh);
        return true;
    }
    return m_backoff->askTurn(peerAddress(peer), fresh) > 0;
}

void cExtModbus::startLoginCheck(const QString& password)
{
    const bool line = m_type.load() != BackendTcp;
    if (!line && !m_logins->contains(m_current))
        return;
    if (!m_backoff->beginCheck(peerAddress(line ? 0 : m_logins->peer(m_current))))
        return;
    m_logins->startCheck(m_current, line, password);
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
        if (!d.current)
            continue;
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
