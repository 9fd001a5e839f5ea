/*
 * Polls a block of registers from a Modbus slave and turns the reply into the channel's value. The
 * timer drives slotUpdate(), which sends a request to the master; the master's answer reaches
 * dispatchReply(), which offers it to the listed channels, and parsePacket() picks out and decodes
 * what fits. Two flags link the halves: m_outstanding holds back a new poll while one is under
 * way, and replied tells the next poll whether the last one brought a usable value.
 */
#include "Channels/cMb_channel.h"

#include "Core/registry.h"
#include "Drivers/cClock.h"
#include "Drivers/ext_modbus_master.h"

#include <QPointer>

#include <cmath>
#include <cstring>
#include <limits>

namespace {
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// A period of 0 would poll without pause.
constexpr int shortestPeriodMs = 100;

// The QPointer turns null when the master is destroyed, so a new master at the same address is not
// taken for the attached one.
QPointer<ext_modbus_master> attachedMaster;
QMetaObject::Connection attachedReplies;
} // namespace

cMb_channel::cMb_channel(QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<ExtMBPacket>();
    m_timer = connect(updateTimer.get(), &cClockTimer::timeout, this, &cMb_channel::slotUpdate);
    if (modbusMaster) {
        m_toMaster = connect(this, &cMb_channel::sendToWorker, modbusMaster,
            &ext_modbus_master::getTransSlot, Qt::DirectConnection);
        attachMaster(modbusMaster);
    }
}

cMb_channel::~cMb_channel()
{
    updateTimer->stop();
    disconnect(m_timer);
    disconnect(m_toMaster);
}

void cMb_channel::attachMaster(ext_modbus_master* master)
{
    if (!master || attachedMaster == master)
        return;
    // One connection serves all channels, so a reply is dispatched once however many channels
    // exist. The old connection goes first, leaving a single source of replies.
    if (attachedReplies)
        QObject::disconnect(attachedReplies);
    attachedMaster = master;
    attachedReplies = QObject::connect(master, &ext_modbus_master::sendTrans, master,
        &cMb_channel::dispatchReply, Qt::DirectConnection);
}

void cMb_channel::dispatchReply(const ExtMBPacket& packet)
{
    // Removal from the list takes the same mutex, so a channel cannot leave it during this loop.
    cRankedLocker locker(&mListModbus);
    for (cMb_channel* channel : qAsConst(listMbChannels)) {
        if (channel)
            channel->parsePacket(packet);
    }
}

int cMb_channel::boundedCount(int func, int count)
{
    // A function without a limit of its own borrows that of function 3. Request and reply check
    // both use this result, so a configured count of 0 is sent as 1 and also matched as 1.
    int limit = ext_modbus_master::countLimit(func);
    if (limit == 0)
        limit = ext_modbus_master::countLimit(3);
    return qBound(1, count, limit);
}

std::optional<double> cMb_channel::decode(const quint16* words, int dataType, int byteOrder)
{
    switch (dataType) {
    case Int16:
        return double(qint16(words[0]));
    case UInt16:
        return double(words[0]);
    case Int32:
    case UInt32:
    case Float32:
        break;
    default:
        return std::nullopt;
    }
    // The bytes as they travel: A B (first register, high byte first), C D.
    const quint8 a = quint8(words[0] >> 8), b = quint8(words[0]), c = quint8(words[1] >> 8),
                 d = quint8(words[1]);
    // Most significant byte first. Words 0x4148, 0x0000 in order 0 and words 0x0000, 0x4148 in
    // order 3 both give 0x41480000, which is 12.5 as Float32.
    quint8 msb[4];
    switch (byteOrder) {
    case 0:
        msb[0] = a, msb[1] = b, msb[2] = c, msb[3] = d;
        break;
    case 1:
        msb[0] = d, msb[1] = c, msb[2] = b, msb[3] = a;
        break;
    case 2:
        msb[0] = b, msb[1] = a, msb[2] = d, msb[3] = c;
        break;
    case 3:
        msb[0] = c, msb[1] = d, msb[2] = a, msb[3] = b;
        break;
    default:
        return std::nullopt;
    }
    const quint32 v = quint32(msb[0]) << 24 | quint32(msb[1]) << 16 | quint32(msb[2]) << 8 | msb[3];
    if (dataType == Int32)
        return double(qint32(v));
    if (dataType == UInt32)
        return double(v);
    float f;
    std::memcpy(&f, &v, 4);
    return double(f);
}

void cMb_channel::SetByteOrder(int order)
{
    if (order >= 0 && order <= 3)
        byteOrder = order;
}

void cMb_channel::setEnable(bool on)
{
    if (on) {
        // Starting as replied keeps the first poll from reporting a failure that never happened.
        replied = true;
        m_outstanding = false;
        updateTimer->start(qMax(int(updatePeriod), shortestPeriodMs));
        const bool was = enabled;
        enabled = true;
        if (was)
            slotUpdate();
    } else {
        updateTimer->stop();
        {
            currentValue = NaN;
            uploadAtBuffers();
        }
        enabled = false;
    }
}

void cMb_channel::slotUpdate()
{
    if (!enabled)
        return;
    // A poll still under way is given pollLostMs before another is sent. Returning here also
    // leaves replied untouched, so a slow answer does not blank the value early.
    if (m_outstanding.load() && m_pollSentMs >= 0
        && cClock::currentMonotonicMSecs() - m_pollSentMs < pollLostMs)
        return;
    {
        // The previous poll got no usable reply.
        if (!replied.exchange(false)) {
            currentValue = NaN;
            uploadAtBuffers();
        }
    }
    ExtMBPacket packet;
    packet.dir = 0;
    packet.slave = quint8(slaveAddress);
    packet.func = quint8(mbFunction);
    packet.addr = firstRegister;
    packet.num = quint8(boundedCount(mbFunction, registerCount));
    packet.index = number - 1;
    packet.result = 0;
    // Set before the emit: set afterwards, it could overwrite the clearing done by a reply that
    // came back at once.
    m_outstanding = true;
    m_pollSentMs = cClock::currentMonotonicMSecs();
    emit sendToWorker(packet);
}

void cMb_channel::parsePacket(ExtMBPacket packet)
{
    if (packet.dir != 0 || packet.slave != quint8(slaveAddress) || packet.func != quint8(mbFunction)
        || packet.addr != firstRegister
        || packet.num != quint8(boundedCount(mbFunction, registerCount)))
        return;
    // Channels with equal register settings share each other's replies, but only the channel's own
    // poll ends its wait.
    if (packet.index == number - 1)
        m_outstanding = false; // our poll is back, answered or not
    if (packet.result <= 0)
        return;
    const quint16 words[2] = { packet.word(0), packet.word(1) };
    if (const auto v = decode(words, dataType, byteOrder))
        currentValue = *v;
    // A Float32 reply may decode to NaN or infinity; it does not count as an answer.
    if (std::isfinite(currentValue))
        replied = true;
    uploadAtBuffers();
}
