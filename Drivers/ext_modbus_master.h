#pragma once

#include "Drivers/ExtMBPacket.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QWaitCondition>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>

struct _modbus;
class cRtuQuiet;

// The Modbus RTU master of the RS-485 line (RS-485 role 2). Producers in any
// thread hand packets to getTransSlot (Direct connections); the loop of run(),
// in the master's own thread, carries them out one at a time and hands every
// packet back with its result through sendTrans (Direct: listeners run in the
// master's thread).
//
// The line: settings from the master settings at each (re)open, 200 ms
// response time-out, no repetition, at least 3.5 character times of silence
// before a request on a monotonic clock. A reply names neither the register
// nor the request it answers, so after a failed exchange (unless the device
// refused it with an exception reply) the line is drained until it has been
// quiet for the response time-out before anything else is sent, and input
// found waiting before a request is drained the same way (cRtuQuiet): a reply
// that comes late is never taken for the answer to the next request, so a
// channel never shows another channel's registers. A device that does not
// answer thus costs twice the time-out.
//
// Locks (both leaves, never held together): the queue lock guards the queue
// and its overflow flag and is never held during line traffic; the line lock
// guards the libmodbus context.
//
// ext_modbus_master (Drivers/, modbusMaster, thread "ExtModbusMaster"):
// getTransSlot (Direct, any thread) queues under the queue lock; a read equal
// to one still waiting is not queued twice. run() carries packets out one at a
// time and emits sendTrans (Direct) for each. The line is made from the RS-485
// role and the master settings at construction, at every slotRestartModbus that
// finds it closed or made of other settings (device, baud rate, parity), and
// when the thread starts again; off role 2 (or with an unknown parity) there is
// none and packets wait. Before a request: the gap (3.5 characters of 11 bits,
// 1750 µs above 19200), a late reply drained, the rest dropped; after a failed
// exchange the line is drained until quiet for the response time-out (each
// drain at most drainLimitMs beyond it, cut short by finish() or the thread's
// interruption request).
// Counts beyond the payload, unknown functions and addresses past 65535 give -1
// without traffic. The loop ends on finish() or the thread's interruption
// request and then closes the line.
class ext_modbus_master : public QObject
{
    Q_OBJECT
public:
    // An empty port name means the board's RS-485 line.
    explicit ext_modbus_master(QObject* parent = nullptr, QString port = QString());
    ~ext_modbus_master() override;

    // Sets the line up with the current master settings, only while the RS-485
    // role is 2; emits ModbusConnectionError when the port does not open.
    void OpenSerialPort(QString port);
    // One exchange for the packet; also stores the result in it.
    int sendModbusTrans(ExtMBPacket* packet);
    // Function 1-4 read into dest (coils one byte each, registers host-order
    // words), 5, 6, 15, 16 write from src. Coils or registers transferred, or
    // -1 (failure, exception reply, or a request that cannot be made: then
    // nothing is sent).
    int sendModbusRequest(
        int slave, int func, int addr, int num, const uint8_t* src, uint8_t* dest);

    int queueSize() const;
    bool hasLine() const;
    // Silence before a request on the current line, in microseconds.
    int frameGap() const;

    // 3.5 character times of 11 bits at the baud rate, 1750 above 19200.
    static int frameGapFor(int baud);
    // The largest count of a function that fits the packet's payload; 0 for a
    // function the master does not know.
    static int countLimit(int func);

    static constexpr int responseTimeoutMs = 200;
    static constexpr int overflowAbove = 99;
    // A line that keeps sending holds the master at most this long beyond the
    // quiet it waits for, per drain.
    static constexpr int drainLimitMs = 500;

public slots:
    // Queues a copy. A read equal to one still waiting (same device, function,
    // registers and channel) is not queued again, so a slow or dead line
    // cannot grow the queue by repeated polls.
    void getTransSlot(ExtMBPacket packet);
    void run();
    void finish();
    void slotRestartModbus();

signals:
    void sendTrans(ExtMBPacket packet);
    void ModbusConnectionError();

private:
    enum OpenResult { Opened, NotWanted, NoPort, OpenFailed };
    OpenResult openLine(const QString& port);
    void closeLine();
    void reopen();
    // finish() or the thread's interruption request: a drain ends, nothing
    // more is sent.
    bool stopping() const;

    QString m_port;

    mutable QMutex m_queueMutex;
    QWaitCondition m_queueChanged;
    std::deque<ExtMBPacket> m_queue;
    bool m_queueOverflow = false;

    std::atomic<bool> m_running { false };
    std::atomic<bool> m_restartRequest { false };
    std::atomic<bool> m_finishRequest { false };
    // A failed opening in the constructor waits for run() to report it.
    std::atomic<bool> m_pendingConnectionError { false };
    std::atomic<bool> m_lineUp { false };

    mutable QMutex m_lineMutex;
    _modbus* m_ctx = nullptr;
    // What the open line was made of (under the line lock).
    QString m_lineDevice;
    int m_lineBaud = 0;
    int m_lineParity = 0;
    // The line's quiet between exchanges and its frame gap (under the line lock).
    std::unique_ptr<cRtuQuiet> m_quiet;
};
