#pragma once

#include "Channels/cParrentChannel.h"
#include "Drivers/ExtMBPacket.h"

#include <QMetaObject>
#include <QObject>

#include <atomic>
#include <optional>

class ext_modbus_master;

// A channel read from an external Modbus device through the RS-485 master:
// one register group (device, function 1-4, first register, count) polled at
// the update period and decoded by data type and byte order.
//
// Threads: polls leave in the GUI thread (update timer); replies arrive in the
// master's thread through dispatchReply, which walks listMbChannels under
// mListModbus, so a channel deleted (under that mutex) in the meantime is
// never reached. The value and the reply flag change under the channel's
// history mutex.
//
// A channel has at most one poll on its way: while the master has not handed
// back the last one (answered or failed), the period passes without a new
// request, so a slow line never piles polls up. A poll not back within
// pollLostMs counts as lost.
//
// cMb_channel (Channels/, listMbChannels under mListModbus): polls from its
// update timer (GUI thread, at least 100 ms), at most one poll on its way (a
// poll not back in pollLostMs counts as lost); decode turns the first two words
// into the value by data type and byte order. Replies reach the channels only
// through cMb_channel::dispatchReply, connected once per master (attachMaster),
// which walks the list under mListModbus; so deleting a channel (under that
// mutex) while a reply arrives is safe. The value and reply flag change under
// the channel's history mutex.
class cMb_channel : public QObject, public cParrentChannel
{
    Q_OBJECT
public:
    enum DataType { Int16 = 0, UInt16 = 1, Int32 = 2, UInt32 = 3, Float32 = 4 };

    explicit cMb_channel(QObject* parent = nullptr);
    ~cMb_channel() override;

    void setEnable(bool on) override;
    // Orders 0-3; any other value keeps the current one.
    void SetByteOrder(int order);
    int GetByteOrder() const { return byteOrder; }

    // The count sent for a function: within 1 and what fits the payload.
    static int boundedCount(int func, int count);
    // The value of a reply's first words; none for an unknown type or order.
    static std::optional<double> decode(const quint16* words, int dataType, int byteOrder);
    // Hands a packet the master carried out to every channel, under mListModbus.
    static void dispatchReply(const ExtMBPacket& packet);
    // Connects a master's replies to dispatchReply once; the constructor does
    // it for modbusMaster.
    static void attachMaster(ext_modbus_master* master);

    static constexpr int pollLostMs = 5000;

    const int& mbFunction = m_mbFunction;
    const int& slaveAddress = m_slaveAddress;
    const int& firstRegister = m_firstRegister;
    const int& registerCount = m_registerCount;
    const int& dataType = m_dataType;
    void setMbFunction(int f) { write(m_mbFunction, f); }
    void setSlaveAddress(int a) { write(m_slaveAddress, a); }
    void setFirstRegister(int r) { write(m_firstRegister, r); }
    void setRegisterCount(int n) { write(m_registerCount, n); }
    void setDataType(int t) { write(m_dataType, t); }
    std::atomic<bool> replied { true };

public slots:
    void slotUpdate() override;
    // Called for every packet the master carried out (see dispatchReply).
    void parsePacket(ExtMBPacket packet);

signals:
    void sendToWorker(ExtMBPacket packet);

private:
    int m_mbFunction = 1;
    int m_slaveAddress = 1;
    int m_firstRegister = 0;
    int m_registerCount = 1;
    int m_dataType = 0;
    int byteOrder = 0;
    std::atomic<bool> m_outstanding { false };
    qint64 m_pollSentMs = -1; // monotonic reading (cClock); GUI thread
    QMetaObject::Connection m_toMaster;
    QMetaObject::Connection m_timer;
};
