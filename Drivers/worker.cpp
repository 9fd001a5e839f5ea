#include "worker.h"

#include "Core/cLogCategories.h"
#include "cPlatformPaths.h"
#include "cRtuExchange.h"
#include "cRtuLine.h"
#include "cRtuQuiet.h"
#include "rtuFrameCheck.h"

#include <QDebug>
#include <QMutexLocker>
#include <QSerialPortInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <modbus.h>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace {

constexpr int kSlots = 6;
constexpr int kBaud = 115200;
constexpr int kMaxBytes = Transaction::payloadSize;

// Registers of one exchange: the byte size halved, or by type for size 0.
int registerCount(const tLookupRegisters& dp, int bytes)
{
    if (bytes == 0) {
        switch (dp.type) {
        case RegInt16:
            return 1;
        case RegInt32:
        case RegFloat:
            return 2;
        case RegBlock:
            return 6;
        default:
            return -1;
        }
    }
    const int n = bytes / 2;
    return n > 0 ? n : -1;
}

// A frame heard whole, CRC and all, as the line's own check judges it.
bool isIntact(QByteArray frame)
{
    return rtuFrameCheck(reinterpret_cast<uint8_t*>(frame.data()), frame.size()) == 1;
}

} // namespace

worker::worker(QObject* parent, QString portname)
    : QObject(parent)
    , m_quiet(std::make_unique<cRtuQuiet>(frameGapUs, responseTimeoutUs, cRtuLine::drainLimitUs))
{
    cRegistersMap::initMap();
    // Late answers read in the waits free their modules.
    m_quiet->setSink([this](const char* bytes, int n) { hear(bytes, n); });
    // Nobody can be connected yet: run() reports a failure once the owner has
    // connected to the signal and started the thread.
    if (openLine(portname) == OpenFailed)
        m_pendingConnectionError = true;
    m_loaderRegister = cRegistersMap::getOffsetByName(QStringLiteral("updateSoftware"));
}

worker::~worker()
{
    finish();
    QMutexLocker line(&m_lineLock);
    if (m_bus) {
        modbus_close(m_bus);
        modbus_free(m_bus);
        m_bus = nullptr;
    }
}

int worker::queueSize() const
{
    QMutexLocker lock(&m_queueLock);
    return int(m_queue.size());
}

bool worker::hasLine() const
{
    QMutexLocker line(&m_lineLock);
    return m_bus != nullptr && modbus_get_socket(m_bus) >= 0;
}

void worker::setResponseTimeoutUs(int us)
{
    QMutexLocker line(&m_lineLock);
    m_quiet->setResponseTimeoutUs(us);
    if (m_bus)
        modbus_set_response_timeout(m_bus, uint32_t(us / 1000000), uint32_t(us % 1000000));
}

void worker::OpenSerialPort(QString portname)
{
    if (openLine(portname) == OpenFailed)
        emit ModbusConnectionError();
}

worker::OpenResult worker::openLine(const QString& portname)
{
    qCDebug(lcDrivers) << "OpenSerialPort";
    const QString device = portname.isEmpty() ? cPlatformPaths::busDevice() : portname;

    QMutexLocker line(&m_lineLock);
    if (m_bus) {
        modbus_close(m_bus);
        modbus_free(m_bus);
        m_bus = nullptr;
    }
    // A pseudo-terminal or a renamed line is not listed by the enumeration but
    // is a valid line when it exists.
    if (!cPlatformPaths::deviceExists(device) && QSerialPortInfo::availablePorts().isEmpty()) {
        qCDebug(lcDrivers) << "No serial port found";
        qCDebug(lcDrivers) << "Could not find any serial port "
                              "on this computer!";
        return NoPort;
    }
    m_bus = modbus_new_rtu(device.toLocal8Bit().constData(), kBaud, 'N', 8, 1);
    if (m_bus) {
        const int timeoutUs = m_quiet->responseTimeoutUs();
        modbus_set_response_timeout(
            m_bus, uint32_t(timeoutUs / 1000000), uint32_t(timeoutUs % 1000000));
        if (modbus_connect(m_bus) == 0) {
            // Nothing of another line's is awaited here.
            m_reader = cRtuFrameReader();
            m_pending = cRtuPending();
            std::fill(std::begin(m_answeredSlot), std::end(m_answeredSlot), false);
            qCDebug(lcDrivers) << "Port LocalModbus OK";
            return Opened;
        }
    }
    printConnectionFailed();
    return OpenFailed;
}

void worker::printConnectionFailed()
{
    qCDebug(lcDrivers) << "Connection failed";
    qCDebug(lcDrivers) << "Could not connect serial port!";
}

void worker::addTransInQueue(Transaction& tr)
{
    enqueue(tr);
}

void worker::enqueue(const Transaction& tr)
{
    if (m_stopped.load())
        return;
    if (tr.slot == 0 || tr.slot > kSlots)
        return;

    QMutexLocker lock(&m_queueLock);
    if (tr.offset == m_loaderRegister) {
        m_stopped = true;
        m_queue.clear();
    }
    const std::size_t n = m_queue.size();
    if (m_overflow && n <= std::size_t(overflowClearedAt)) {
        m_overflow = false;
        qCDebug(lcDrivers) << "Warning: Queue size below 10!!!";
    } else if (!m_overflow && n > std::size_t(overflowAbove)) {
        qCDebug(lcDrivers) << "Warning: Queue is over!!!" << n << "elements";
        m_overflow = true;
    }
    m_queue.push_back(tr);
    if (m_queue.size() > m_queuePeak)
        m_queuePeak = m_queue.size();
    m_queueChanged.wakeOne();
}

void worker::finish()
{
    QMutexLocker lock(&m_queueLock);
    m_finishRequested = true;
    m_queueChanged.wakeAll();
}

void worker::run()
{
    if (m_pendingConnectionError.exchange(false))
        emit ModbusConnectionError();
#ifdef Q_OS_LINUX
    // The frame gap and the reply waits are deadlines of a few hundred
    // microseconds; the default 50 us of timer slack would be added to each.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif

    for (;;) {
        Transaction tr;
        {
            QMutexLocker lock(&m_queueLock);
            while (m_queue.empty() && !m_finishRequested)
                m_queueChanged.wait(&m_queueLock);
            if (m_finishRequested)
                break;
            tr = m_queue.front();
            m_queue.pop_front();
            // After a flood give the queue's blocks back.
            if (m_queue.empty() && m_queuePeak > 64) {
                std::deque<Transaction>().swap(m_queue);
                m_queuePeak = 0;
            }
        }
        serve(tr);
        ++m_served;
    }
}

void worker::serve(Transaction& tr)
{
    if (tr.slot == 0 || tr.slot > kSlots)
        return;
    const tLookupRegisters dp = cRegistersMap::getDpByOffset(tr.offset);
    if (dp.offset == Transaction::noOffset)
        return;
    // A count replaces the register's own size for this exchange.
    const int bytes = tr.count > 0 ? int(tr.count) : int(dp.size);

    if (!m_stopped.load()) {
        int result = -1;
        int attempt = 0;
        // A repeat of an attempt that went out asks the same question.
        bool sent = false;
        for (; attempt < attempts && result == -1; ++attempt)
            result = exchange(tr, dp, bytes, &sent);
        // Answered at once: the module is in time. Answered only by a repeat:
        // the answer may be the late one of an earlier attempt, and the
        // repeat's own may still come.
        if (result > 0) {
            const bool wasLate = m_lateSlot[tr.slot];
            m_lateSlot[tr.slot] = attempt > 1;
            // Found late just now: the repeat's own answer is still to come.
            if (attempt > 1 && !wasLate)
                drainLateAnswer(2 * m_quiet->longQuietUs());
        }
        if (result > 0) {
            ++m_answered;
            emit transReply(tr);
        }
        return;
    }

    // Stopped: only the loader request goes out, once.
    if (tr.offset != m_loaderRegister)
        return;
    bool sent = false;
    if (exchange(tr, dp, bytes, &sent) <= 0) {
        qCDebug(lcDrivers) << "Error Modbus stop";
        return;
    }
    QMutexLocker line(&m_lineLock);
    if (m_bus)
        modbus_close(m_bus);
    qCDebug(lcDrivers) << "Modbus stop";
}

int worker::exchange(Transaction& tr, const tLookupRegisters& dp, int bytes, bool* sent)
{
    const int access = dp.access & 3;
    if ((tr.dir == READ && access == AccessWrite) || (tr.dir == WRITE && access == AccessRead))
        return -1;
    // A count beyond the payload would overrun it.
    const int registers = registerCount(dp, bytes);
    if (registers < 0 || registers * 2 > kMaxBytes)
        return -1;

    QMutexLocker line(&m_lineLock);
    if (m_bus == nullptr)
        return -1;
    modbus_set_slave(m_bus, tr.slot);
    const qint64 quietUs = m_quiet->beforeRequest(m_bus);
    // What began before the request answers nothing.
    hear(nullptr, 0, true);
    const cRtuRequest request(
        tr.slot, tr.dir == READ ? 3 : 16, dp.offset, registers, tr.dir == READ ? nullptr : tr.data);
    const qint64 now = cRtuLine::monotonicUs();
    // A repeat of the question awaited: one answer more may come.
    const bool repeat = *sent && m_pending.awaitsRepeatOf(request);
    if (!repeat && !m_pending.mayAsk(tr.slot, now))
        return -1; // its answer could pass for one still awaited
    noteQuiet(quietUs);
    *sent = true;
    if (repeat)
        m_pending.await(request, now + awaitLateUs);

    uint16_t words[Transaction::payloadWords];
    int rc;
    qint64 lastByteUs = 0;
    cRtuExchange::Heard heard;
    if (tr.dir == READ) {
        rc = cRtuExchange::readRegisters(
            m_bus, kBaud, dp.offset, registers, words, &lastByteUs, &heard);
        if (rc > 0)
            std::memcpy(tr.data, words, size_t(rc) * 2);
    } else {
        std::memcpy(words, tr.data, size_t(registers) * 2);
        rc = cRtuExchange::writeRegisters(
            m_bus, kBaud, dp.offset, registers, words, &lastByteUs, &heard);
    }
    const int error = errno;
    // Nothing came, or another's frame came instead: the answer may still
    // come. Otherwise the module answered (or refused, or spoiled its answer).
    const bool another = !heard.frame.isEmpty()
        && request.judge(heard.frame.chopped(2)) == cRtuRequest::NotTheAnswer;
    const bool answered = rc > 0 || (!heard.nothing && !another);
    if (another)
        hear(heard.frame.constData(), heard.frame.size());
    // Another module's frame spoiled on the line within this exchange met
    // this request or its answer (input coming as the request was written
    // is such a frame too): either way no answer to it is still to come,
    // and a prompt module is not held for one. An intact frame of another
    // means the line was free for this one's answer: it may still come.
    const bool collided = rc <= 0 && (heard.collided || (another && !isIntact(heard.frame)));
    if (collided && repeat)
        m_pending.answered(request);
    if (answered) {
        m_answeredSlot[tr.slot] = true;
        if (repeat)
            m_pending.answered(request);
    } else if (!repeat && m_answeredSlot[tr.slot] && !collided) {
        // An empty slot is never awaited: only its module's probe goes to
        // it, whose late answer would answer the same question.
        m_pending.await(request, cRtuLine::monotonicUs() + awaitLateUs);
    }
    if (rc <= 0) {
        // No answer in time, or the answer to something else: ours may still
        // come, and must not meet the next request. Otherwise only the rest
        // of a refused reply is left to go.
        // A module that never answers (an empty slot) costs the time-out
        // alone; one known to answer late gets the long wait.
        const bool timedOut = error == ETIMEDOUT;
        const bool outOfStep
            = error == EMBBADSLAVE || error == EMBBADDATA || (timedOut && m_lateSlot[tr.slot]);
        if (m_quiet->afterFailure(m_bus, outOfStep) > 0 && timedOut)
            m_lateSlot[tr.slot] = true; // its answer came after the time-out
        return -1;
    }
    // The gap is counted from the reply's last byte, not from when this
    // thread got round to it.
    m_quiet->quietSince(lastByteUs);
    return rc;
}

void worker::hear(const char* bytes, int n, bool lineQuiet)
{
    m_reader.append(bytes, n);
    QByteArray frame;
    while (m_reader.takeFrame(&frame, lineQuiet)) {
        m_pending.note(frame);
        const int slave = static_cast<unsigned char>(frame.at(0));
        if (slave >= 1 && slave <= kSlots)
            m_answeredSlot[slave] = true;
    }
}

void worker::drainLateAnswer(int quietUs)
{
    QMutexLocker line(&m_lineLock);
    if (!m_bus)
        return;
    m_quiet->drain(m_bus, quietUs);
}

void worker::noteQuiet(qint64 quietUs)
{
    ++m_requestsSent;
    qint64 shortest = m_shortestQuietUs.load();
    while ((shortest < 0 || quietUs < shortest)
        && !m_shortestQuietUs.compare_exchange_weak(shortest, quietUs)) { }
}

worker::LineStats worker::lineStats() const
{
    LineStats s;
    s.requests = m_requestsSent.load();
    s.shortestQuietUs = m_shortestQuietUs.load();
    s.served = m_served.load();
    s.answered = m_answered.load();
    return s;
}

void worker::resetLineStats()
{
    m_requestsSent = 0;
    m_shortestQuietUs = -1;
    m_served = 0;
    m_answered = 0;
}

void worker::slotRestartModbus()
{
    qCDebug(lcDrivers) << "slotRestartModbus";
    {
        QMutexLocker line(&m_lineLock);
        if (m_bus) {
            modbus_close(m_bus);
            if (modbus_connect(m_bus) == 0) {
                m_reader = cRtuFrameReader();
                m_pending = cRtuPending();
                std::fill(std::begin(m_answeredSlot), std::end(m_answeredSlot), false);
                qCDebug(lcDrivers) << "Port LocalModbus OK";
                m_stopped = false;
                return;
            }
        }
    }
    printConnectionFailed();
    emit ModbusConnectionError();
}
