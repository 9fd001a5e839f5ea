#include "ext_modbus_master.h"

#include "Core/cLineSettingsRules.h"
#include "Core/cLogCategories.h"
#include "Core/cSerialParity.h"
#include "Core/cSystemOptions.h"
#include "Drivers/cPlatformPaths.h"
#include "Drivers/cRtuLine.h"
#include "Drivers/cRtuRequest.h"

#include <QDebug>
#include <QMutexLocker>
#include <QSerialPortInfo>
#include <QThread>

#include <algorithm>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <modbus.h>

namespace {

constexpr int payloadWords = ExtMBPacket::payloadSize / 2;

bool sameRead(const ExtMBPacket& a, const ExtMBPacket& b)
{
    return a.dir != 1 && b.dir != 1 && a.slave == b.slave && a.func == b.func && a.addr == b.addr
        && a.num == b.num && a.index == b.index;
}

} // namespace

ext_modbus_master::ext_modbus_master(QObject* parent, QString port)
    : QObject(parent)
    , m_port(port)
{
    qRegisterMetaType<ExtMBPacket>();
    // Nobody is connected yet: run() reports a failure once started.
    const OpenResult opened = openLine(m_port);
    if (opened == OpenFailed || opened == NoPort)
        m_pendingConnectionError = true;
}

ext_modbus_master::~ext_modbus_master()
{
    finish();
    closeLine();
}

int ext_modbus_master::frameGapFor(int baud)
{
    if (baud <= 0)
        baud = 9600;
    if (baud > 19200)
        return 1750;
    return int(std::ceil(3.5 * 11 * 1e6 / baud));
}

int ext_modbus_master::countLimit(int func)
{
    switch (func) {
    case 1:
    case 2:
        return ExtMBPacket::payloadSize; // one byte per coil
    case 3:
    case 4:
    case 16:
        return payloadWords;
    case 15:
        return ExtMBPacket::payloadSize / 8; // groups of eight coils
    case 5:
    case 6:
        return 1;
    default:
        return 0;
    }
}

int ext_modbus_master::queueSize() const
{
    QMutexLocker lock(&m_queueMutex);
    return int(m_queue.size());
}

bool ext_modbus_master::hasLine() const
{
    QMutexLocker line(&m_lineMutex);
    return m_ctx != nullptr;
}

int ext_modbus_master::frameGap() const
{
    QMutexLocker line(&m_lineMutex);
    return m_frameGapUs;
}

void ext_modbus_master::OpenSerialPort(QString port)
{
    const OpenResult opened = openLine(port);
    if (opened == OpenFailed || opened == NoPort)
        emit ModbusConnectionError();
}

ext_modbus_master::OpenResult ext_modbus_master::openLine(const QString& port)
{
    int role = 0;
    modbusMasterSettings settings;
    {
        cRankedLocker locker(&mSysOpt);
        role = systemOptions.TypeModbusRTU;
        settings = systemOptions.ModbusMaster;
    }
    if (role != 2)
        return NotWanted;

    const QString device = port.isEmpty() ? cPlatformPaths::rs485Device() : port;
    // A pseudo-terminal or a renamed line is not listed by the enumeration but
    // is a valid line when it exists.
    if (!cPlatformPaths::deviceExists(device) && QSerialPortInfo::availablePorts().isEmpty()) {
        qCDebug(lcDrivers) << "No serial port found";
        qCDebug(lcDrivers) << "Could not find any serial port "
                              "on this computer!";
        return NoPort;
    }
    if (!cLineSettingsRules::isParity(settings.Parity)) {
        // No line for an unknown parity; requests wait for a valid setting.
        qCDebug(lcDrivers) << "ModbusMaster: unknown parity" << settings.Parity;
        return NotWanted;
    }
    const char parity = cSerialParity::letter(settings.Parity);
    const int stopBits = cSerialParity::stopBits(settings.Parity);

    closeLine();
    QMutexLocker line(&m_lineMutex);
    modbus_t* ctx
        = modbus_new_rtu(device.toLocal8Bit().constData(), settings.Baudrate, parity, 8, stopBits);
    if (ctx) {
        modbus_set_response_timeout(ctx, 0, uint32_t(responseTimeoutMs) * 1000);
        if (modbus_connect(ctx) == 0) {
            m_ctx = ctx;
            m_lineDevice = device;
            m_lineBaud = settings.Baudrate;
            m_lineParity = settings.Parity;
            m_baud = settings.Baudrate > 0 ? settings.Baudrate : 9600;
            m_frameGapUs = frameGapFor(settings.Baudrate);
            m_lastByteUs = cRtuLine::monotonicUs();
            // Nothing of another line's is awaited here.
            m_reader = cRtuFrameReader();
            m_pending = cRtuPending();
            m_lineUp = true;
            qCDebug(lcDrivers) << "Port ModbusMaster OK";
            return Opened;
        }
        modbus_free(ctx);
    }
    qCDebug(lcDrivers) << "Connection failed";
    qCDebug(lcDrivers) << "Could not connect serial port!";
    return OpenFailed;
}

void ext_modbus_master::closeLine()
{
    QMutexLocker line(&m_lineMutex);
    if (m_ctx) {
        modbus_close(m_ctx);
        modbus_free(m_ctx);
        m_ctx = nullptr;
    }
    m_lineUp = false;
}

void ext_modbus_master::reopen()
{
    {
        int role = 0;
        modbusMasterSettings settings;
        {
            cRankedLocker locker(&mSysOpt);
            role = systemOptions.TypeModbusRTU;
            settings = systemOptions.ModbusMaster;
        }
        // The options are applied after every settings change and at
        // start-up: a line they leave as it is stays open.
        const QString device = m_port.isEmpty() ? cPlatformPaths::rs485Device() : m_port;
        QMutexLocker line(&m_lineMutex);
        if (role == 2 && m_ctx && device == m_lineDevice && settings.Baudrate == m_lineBaud
            && settings.Parity == m_lineParity)
            return;
    }
    // The line is made again from the current role and settings; off role 2
    // there is none, and requests wait.
    closeLine();
    OpenSerialPort(m_port);
}

void ext_modbus_master::getTransSlot(ExtMBPacket packet)
{
    QMutexLocker lock(&m_queueMutex);
    if (packet.dir != 1) {
        for (const Queued& queued : m_queue) {
            if (sameRead(queued.packet, packet))
                return;
        }
    }
    const std::size_t n = m_queue.size();
    if (m_queueOverflow && n < std::size_t(overflowAbove + 1)) {
        m_queueOverflow = false;
        qCDebug(lcDrivers) << "Warning: Queue size below 100!!!";
    } else if (!m_queueOverflow && n > std::size_t(overflowAbove)) {
        qCDebug(lcDrivers) << "Warning: Queue is over!!!" << n << "elements";
        m_queueOverflow = true;
    }
    m_queue.push_back({ packet, cRtuLine::monotonicUs() });
    m_queueChanged.wakeOne();
}

bool ext_modbus_master::stopping() const
{
    return m_finishRequest.load() || QThread::currentThread()->isInterruptionRequested();
}

void ext_modbus_master::finish()
{
    m_running = false;
    m_finishRequest = true;
    QMutexLocker lock(&m_queueMutex);
    m_queueChanged.wakeAll();
}

void ext_modbus_master::slotRestartModbus()
{
    m_restartRequest = true;
    QMutexLocker lock(&m_queueMutex);
    m_queueChanged.wakeAll();
}

void ext_modbus_master::run()
{
    m_running = true;
    m_finishRequest = false;
    // A failure of the constructor's opening is reported here, unless a
    // re-open is already asked for (the start-up one): that one opens the
    // line again and reports its own failure, so the operator sees one box.
    const bool pendingError = m_pendingConnectionError.exchange(false);
    if (pendingError && !m_restartRequest.load())
        emit ModbusConnectionError();
    else if (!pendingError && !hasLine())
        m_restartRequest = true; // started again after a stop

    QThread* self = QThread::currentThread();
    while (!m_finishRequest.load() && !self->isInterruptionRequested()) {
        if (m_restartRequest.exchange(false))
            reopen();

        // Only the master's thread frees or awaits a device, so this holds
        // until the packet is picked.
        const std::bitset<256> awaited = awaitedDevices();
        ExtMBPacket packet;
        bool picked = false;
        {
            QMutexLocker lock(&m_queueMutex);
            // Wakes for a packet, a restart or finish; looks at the thread's
            // interruption request at least every 10 ms.
            if (!m_lineUp.load() || m_queue.empty()) {
                if (!m_restartRequest.load() && !m_finishRequest.load())
                    m_queueChanged.wait(&m_queueMutex, 10);
                continue;
            }
            // The first packet whose device is not still awaited, or that has
            // waited for it long enough (it then fails without traffic): one
            // that is waits, in its place, for its device's late answer.
            const qint64 waitedLongEnough = cRtuLine::monotonicUs() - qint64(deviceWaitMs) * 1000;
            const auto next = std::find_if(m_queue.begin(), m_queue.end(), [&](const Queued& q) {
                return !awaited.test(q.packet.slave) || q.sinceUs <= waitedLongEnough;
            });
            if (next != m_queue.end()) {
                packet = next->packet;
                m_queue.erase(next);
                picked = true;
            }
        }
        if (!picked) {
            hearForAWhile();
            continue;
        }
        sendModbusTrans(&packet);
        emit sendTrans(packet);
    }
    // A stopped master holds no line.
    closeLine();
    m_running = false;
}

int ext_modbus_master::sendModbusTrans(ExtMBPacket* packet)
{
    // Reads fill the payload, writes send from it.
    packet->result = sendModbusRequest(
        packet->slave, packet->func, packet->addr, packet->num, packet->data, packet->data);
    return packet->result;
}

int ext_modbus_master::sendModbusRequest(
    int slave, int func, int addr, int num, const uint8_t* src, uint8_t* dest)
{
    const int limit = countLimit(func);
    if (limit == 0)
        return -1;
    if (func != 5 && func != 6 && (num < 1 || num > limit))
        return -1; // would overrun the payload
    const int items = func == 15 ? num * 8 : (func == 5 || func == 6 ? 1 : num);
    if (addr < 0 || addr + items > 0x10000)
        return -1;
    const cRtuRequest request(slave, func, addr, items, src);
    if (!request.isValid())
        return -1;

    QMutexLocker line(&m_lineMutex);
    if (!m_ctx)
        return -1;
    // A late answer that came meanwhile frees its device.
    readWaiting();
    hearFrames(false);
    if (!m_pending.mayAsk(slave, cRtuLine::monotonicUs()))
        return -1; // its answer could pass for one still awaited
    waitForQuiet();
    if (stopping())
        return -1; // nothing more goes out

    const QByteArray& bytes = request.bytes();
    if (modbus_send_raw_request(
            m_ctx, reinterpret_cast<const uint8_t*>(bytes.constData()), bytes.size())
        < 0)
        return -1; // nothing went out
    const int rc = awaitAnswer(request, cRtuLine::monotonicUs(), dest);
    if (rc == -2) {
        // No valid answer: it may still come.
        m_pending.await(request, cRtuLine::monotonicUs() + qint64(awaitLateMs) * 1000);
        return -1;
    }
    return rc;
}

std::bitset<256> ext_modbus_master::awaitedDevices()
{
    QMutexLocker line(&m_lineMutex);
    return m_pending.awaited(cRtuLine::monotonicUs());
}

void ext_modbus_master::hearForAWhile()
{
    QMutexLocker line(&m_lineMutex);
    if (!m_ctx)
        return;
    constexpr qint64 whileUs = 10000;
    if (cRtuLine::waitForInput(
            m_ctx, cRtuLine::monotonicUs() + whileUs, [this] { return stopping(); })
        && readWaiting() > 0)
        hearFrames(false);
}

qint64 ext_modbus_master::wireUs(int bytes) const
{
    return qint64(bytes) * 11 * 1000000 / m_baud;
}

int ext_modbus_master::readWaiting()
{
    const int n = cRtuLine::readWaiting(
        m_ctx, [this](const char* bytes, int count) { m_reader.append(bytes, count); });
    if (n > 0)
        m_lastByteUs = cRtuLine::monotonicUs();
    return n;
}

void ext_modbus_master::hearFrames(bool lineQuiet)
{
    QByteArray frame;
    while (m_reader.takeFrame(&frame, lineQuiet))
        m_pending.note(frame);
}

void ext_modbus_master::waitForQuiet()
{
    const qint64 limit = cRtuLine::monotonicUs() + qint64(drainLimitMs) * 1000;
    cRtuLine::readUntilQuiet(
        m_ctx, m_frameGapUs, m_lastByteUs, limit,
        [this](const char* bytes, int count) {
            m_reader.append(bytes, count);
            hearFrames(false);
        },
        [this] { return stopping(); }, &m_lastByteUs);
    // A line that kept sending: the rest is no answer to what goes out now.
    hearFrames(true);
}

int ext_modbus_master::awaitAnswer(const cRtuRequest& request, qint64 sentUs, uint8_t* dest)
{
    // The first byte within the time-out; a reply begun is whole within its
    // wire time after it, or goes on while its bytes keep coming.
    const qint64 firstByteBy = sentUs + qint64(responseTimeoutMs) * 1000;
    const qint64 wholeBy = firstByteBy + wireUs(request.replyLength()) + 2 * m_frameGapUs;
    const qint64 byteTimeoutUs = qint64(byteTimeoutMs) * 1000;
    bool heard = false;
    QByteArray frame;
    for (;;) {
        while (m_reader.takeFrame(&frame)) {
            switch (request.judge(frame)) {
            case cRtuRequest::Answer:
                return request.decode(frame, dest);
            case cRtuRequest::Refused:
                return -1; // its own answer: nothing more comes
            case cRtuRequest::NotTheAnswer:
                m_pending.note(frame); // another device's late answer
                break;
            }
        }
        const qint64 now = cRtuLine::monotonicUs();
        qint64 until = heard ? wholeBy : firstByteBy;
        if (now >= until && heard && m_reader.startsFrameOf(request.slave(), request.function()))
            until = qMin(m_lastByteUs, wholeBy) + byteTimeoutUs;
        if (now >= until || stopping())
            return -2;
        if (!cRtuLine::waitForInput(m_ctx, until, [this] { return stopping(); }))
            continue;
        if (readWaiting() <= 0)
            return -2; // the line failed
        heard = true;
    }
}
