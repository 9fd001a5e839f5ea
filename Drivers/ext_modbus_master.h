#pragma once

#include "Drivers/ExtMBPacket.h"
#include "Drivers/cRtuFrameReader.h"
#include "Drivers/cRtuPending.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QWaitCondition>

#include <atomic>
#include <bitset>
#include <cstdint>
#include <deque>

struct _modbus;

// The Modbus RTU master of the RS-485 line (RS-485 role 2). Producers in any
// thread hand packets to getTransSlot (Direct connections); the loop of run(),
// in the master's own thread, carries them out one at a time and hands every
// packet back with its result through sendTrans (Direct: listeners run in the
// master's thread).
//
// The line: settings from the master settings at each (re)open, 200 ms
// response time-out, no repetition, at least 3.5 character times of silence
// before a request on a monotonic clock. The master reads the line itself:
// every frame it hears is cut out by its own shape and CRC (cRtuFrameReader),
// whenever it comes. A reply names neither the register nor the request it
// answers, so a device whose request got no valid answer may still answer it
// and gets no other request until that answer (or its exception) has been
// heard, or for awaitLateMs at most (cRtuPending); a request to it meanwhile
// waits in the queue, in its place, while the master serves other devices and
// listens to the line, and fails without traffic after deviceWaitMs. Only a frame that begins after
// the request went out can answer it; a late frame of another device heard meanwhile frees that
// device, and the wait goes on for this one's own answer. So a channel shows
// its own registers or NaN for a device up to awaitLateMs late, and a prompt
// device keeps its reads beside a late one.
//
// Locks (both leaves, never held together): the queue lock guards the queue
// and its overflow flag and is never held during line traffic; the line lock
// guards the libmodbus context, the frame reader and the awaited devices.
//
// ext_modbus_master (Drivers/, modbusMaster, thread "ExtModbusMaster"):
// getTransSlot (Direct, any thread) queues under the queue lock; a read equal
// to one still waiting is not queued twice. run() carries packets out one at a
// time and emits sendTrans (Direct) for each. The line is made from the RS-485
// role and the master settings at construction, at every slotRestartModbus that
// finds it closed or made of other settings (device, baud rate, parity), and
// when the thread starts again; off role 2 (or with an unknown parity) there is
// none and packets wait. Before a request: what came meanwhile is read and
// heard, the gap (3.5 characters of 11 bits, 1750 µs above 19200) is waited
// for (at most drainLimitMs on a line that keeps sending, cut short by
// finish() or the thread's interruption request, as every wait is).
// Counts beyond the payload, unknown functions, addresses past 65535 and
// slaves past 247 give -1 without traffic. The loop ends on finish() or the
// thread's interruption request and then closes the line.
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
    // A line that keeps sending holds the master at most this long before a
    // request.
    static constexpr int drainLimitMs = 500;
    // How long after a failed exchange its device may still answer it; a
    // device later than that counts as lost, and is asked again.
    static constexpr int awaitLateMs = 5000;
    // A reply begun within the time-out may go on coming this long past its
    // wire time while its bytes keep coming (libmodbus's byte time-out).
    static constexpr int byteTimeoutMs = 500;
    // A packet whose device may still answer an earlier request waits in the
    // queue this long from its queueing for the device to be free; then it
    // fails without traffic (a channel shows NaN at its next poll).
    static constexpr int deviceWaitMs = 1000;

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
    // finish() or the thread's interruption request: a wait ends, nothing
    // more is sent.
    bool stopping() const;
    // The devices that may still answer an earlier request (line lock).
    std::bitset<256> awaitedDevices();
    // Every packet waits for its device: reads and hears the line for a few
    // milliseconds (line lock).
    void hearForAWhile();
    // With the line lock held. Reads what is waiting into the frame reader:
    // the bytes read, -1 when the line failed.
    int readWaiting();
    // Hands every whole frame of the reader to the awaited devices; lineQuiet:
    // what cannot be a frame yet is dropped (cRtuFrameReader::takeFrame).
    void hearFrames(bool lineQuiet);
    // The gap since the line's last byte, every frame before it heard; what
    // is left then began before the request and answers nothing.
    void waitForQuiet();
    // Waits for the request's answer: the number transferred into dest, -1
    // when refused (an exception reply), -2 without a valid answer (none in
    // time, a garbled one, the line failed, or stopped).
    int awaitAnswer(const cRtuRequest& request, qint64 sentUs, uint8_t* dest);
    // Wire time of n bytes at the line's rate, 11 bits a byte.
    qint64 wireUs(int bytes) const;

    QString m_port;

    mutable QMutex m_queueMutex;
    QWaitCondition m_queueChanged;
    struct Queued
    {
        ExtMBPacket packet;
        qint64 sinceUs = 0; // monotonic, when queued
    };
    std::deque<Queued> m_queue;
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
    // Under the line lock: the line's rate and gap, the monotonic time of the
    // last byte heard (or of the opening), what it brought, who may still
    // answer.
    int m_baud = 9600;
    int m_frameGapUs = 1750;
    qint64 m_lastByteUs = 0;
    cRtuFrameReader m_reader;
    cRtuPending m_pending;
};
