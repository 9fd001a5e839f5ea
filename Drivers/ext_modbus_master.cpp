#include "ext_modbus_master.h"

#include "Core/cLineSettingsRules.h"
#include "Core/cLogCategories.h"
#include "Core/cSerialParity.h"
#include "Core/cSystemOptions.h"
#include "Drivers/cPlatformPaths.h"
#include "Drivers/cRtuQuiet.h"

#include <QDebug>
#include <QMutexLocker>
#include <QSerialPortInfo>
#include <QThread>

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
    // The gap is the line's once it is opened.
    , m_quiet(std::make_unique<cRtuQuiet>(1750, responseTimeoutMs * 1000, drainLimitMs * 1000))
{
    qRegisterMetaType<ExtMBPacket>();
    // A drain ends when the master is asked to stop (shutdown, another role).
    m_quiet->setStop([this] { return stopping(); });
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
    return m_quiet->frameGapUs();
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
            m_quiet->setFrameGapUs(frameGapFor(settings.Baudrate));
            m_quiet->quietFromNow();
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
        for (const ExtMBPacket& queued : m_queue) {
            if (sameRead(queued, packet))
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
    m_queue.push_back(packet);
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

        ExtMBPacket packet;
        {
            QMutexLocker lock(&m_queueMutex);
            // Wakes for a packet, a restart or finish; looks at the thread's
            // interruption request at least every 10 ms.
            if (!m_lineUp.load() || m_queue.empty()) {
                if (!m_restartRequest.load() && !m_finishRequest.load())
                    m_queueChanged.wait(&m_queueMutex, 10);
                continue;
            }
            packet = m_queue.front();
            m_queue.pop_front();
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

    QMutexLocker line(&m_lineMutex);
    if (!m_ctx)
        return -1;
    if (modbus_set_slave(m_ctx, slave) != 0)
        return -1;

    // The gap; whatever came after the last exchange belongs to no request
    // of ours.
    m_quiet->beforeRequest(m_ctx);
    if (stopping())
        return -1; // nothing more goes out

    uint16_t words[payloadWords] = {};
    int rc = -1;
    switch (func) {
    case 1:
        rc = modbus_read_bits(m_ctx, addr, num, dest);
        break;
    case 2:
        rc = modbus_read_input_bits(m_ctx, addr, num, dest);
        break;
    case 3:
    case 4:
        rc = func == 3 ? modbus_read_registers(m_ctx, addr, num, words)
                       : modbus_read_input_registers(m_ctx, addr, num, words);
        if (rc > 0)
            std::memcpy(dest, words, size_t(rc) * 2);
        break;
    case 5:
        rc = modbus_write_bit(m_ctx, addr, src[0] ? 1 : 0);
        break;
    case 6: {
        uint16_t w = 0;
        std::memcpy(&w, src, 2);
        rc = modbus_write_register(m_ctx, addr, w);
        break;
    }
    case 15:
        rc = modbus_write_bits(m_ctx, addr, items, src);
        break;
    case 16:
        std::memcpy(words, src, size_t(num) * 2);
        rc = modbus_write_registers(m_ctx, addr, num, words);
        break;
    }
    if (rc < 0) {
        // Unless the device refused the request (an exception reply, whole),
        // its answer may still come: no answer in time, a reply cut or
        // garbled, or one to something else. Without a wait for the response
        // time-out it would be read as the answer to the next request.
        const int error = errno;
        const bool refused = error >= EMBXILFUN && error <= EMBXGTAR;
        m_quiet->afterFailure(m_ctx, !refused);
        return -1;
    }
    m_quiet->quietFromNow();
    return rc;
}
