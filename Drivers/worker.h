#pragma once

#include "Drivers/cRtuFrameReader.h"
#include "Drivers/cRtuPending.h"
#include "LookupTable/Transaction.h"
#include "LookupTable/cRegistersMap.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QWaitCondition>

#include <atomic>
#include <deque>
#include <memory>

struct _modbus;
class cRtuQuiet;

// The only Modbus RTU master of the internal bus. Producers in any thread hand
// requests to enqueue() (a plain call, safe from any thread; the
// addTransInQueue slot does the same for the sendToWorker signal routes, which
// must stay Direct connections); the loop of run(), in the
// worker's own thread, carries them out one at a time with FC03 / FC16 and
// hands every answered request on through transReply (a write comes back as
// the echo of the values written). The exchanges (cRtuExchange) wait for a
// reply's first byte up to the response time-out and then sleep through its
// wire time, so that a reply streamed byte by byte is read in a few calls.
//
// A Modbus RTU reply names neither the register nor the request it answers,
// so a reply that comes after its time-out could be taken for the answer to
// the next request of the same slot and size. After an exchange that got an
// answer to something else (another slave, function or size), or no answer in
// time from a module that has answered late before (bytes after a time-out,
// or an answer only to a repeat), the worker therefore waits until the line
// has been quiet for the response time-out before it sends again, retries
// included (when a module is first found late, twice that, for the answer to
// its repeat); a request that finds input waiting drains that too (cRtuQuiet).
// Beyond those waits, a module that has answered since the line was opened
// and then lets a request pass its time-out without a byte (or with another's
// frame) may answer it at any time: it gets no other request until its
// answers have been heard (in those waits, or read in another's place) or for
// awaitLateUs (cRtuPending, as the RS-485 master keeps its devices); the
// repeats of that request are the same question and go out, one answer more
// each to await. A request to it meanwhile is dropped without traffic, as one
// that failed. A request that met another frame on the line (input coming as
// it was written, or another module's frame heard spoiled in its place) owes
// no answer: its module heard it garbled, or answered into the other frame,
// so it is not awaited for it. A slot that has not answered (empty) is not
// awaited: only the probe goes to it, and costs the time-out alone. Before
// each request it notes the quiet time it measured since the previous
// exchange (lineStats).
//
// Locks: the queue lock guards the queue and the overflow flag and is never
// held during bus traffic; the line lock guards the libmodbus context, so that
// slotRestartModbus from another thread never races an exchange. The two are
// never held together.
//
// Bus worker entry: worker::enqueue(const Transaction&), a plain call safe from
// any thread; the addTransInQueue slot (for the sendToWorker / updateParam
// signal routes, Direct connections) calls it.
class worker : public QObject
{
    Q_OBJECT
public:
    // An empty port name means the board's bus line (cPlatformPaths::busDevice).
    explicit worker(QObject* parent = nullptr, QString portname = QString());
    ~worker() override;

    // Number of requests waiting; for diagnostics and tests.
    int queueSize() const;
    bool isStopped() const { return m_stopped.load(); }
    // True while the serial line is open.
    bool hasLine() const;
    // For tests that answer by hand: a longer wait for the first reply byte.
    void setResponseTimeoutUs(int us);

    // The quiet time on the line before each request sent, as the worker
    // measured it on its monotonic clock; any thread.
    struct LineStats
    {
        qint64 requests = 0; // sent on the line, repeats included
        qint64 shortestQuietUs = -1; // -1 before the first request
        qint64 served = 0; // taken from the queue and done with, answered or dropped
        qint64 answered = 0; // handed on through transReply
    };
    LineStats lineStats() const;
    void resetLineStats();

    // Least quiet time between two exchanges.
    static constexpr int frameGapUs = 1750;
    // Response time-out of the bus: the wait for the first byte of a reply.
    static constexpr int responseTimeoutUs = 25000;
    static constexpr int attempts = 3;
    // How long a module may still answer a request that passed its time-out.
    static constexpr int awaitLateUs = 2000000;
    static constexpr int overflowAbove = 99;
    static constexpr int overflowClearedAt = 9;

    // The one way into the queue, from any thread; takes a copy.
    void enqueue(const Transaction& tr);

public slots:
    void OpenSerialPort(QString portname);
    // enqueue() for the producers' sendToWorker signals.
    void addTransInQueue(Transaction& tr);
    void run();
    void slotRestartModbus();
    // Ends the loop of run(); callable from any thread. The owner then quits
    // the thread and waits for it before deleting the worker.
    void finish();

signals:
    void ModbusConnectionError();
    void transReply(Transaction& tr);

private:
    enum OpenResult { Opened, NoPort, OpenFailed };
    OpenResult openLine(const QString& portname);
    static void printConnectionFailed();
    void serve(Transaction& tr);
    // One exchange of `bytes` bytes: number of registers transferred, or -1.
    // *sent: an earlier attempt of this request went out (set once one does).
    int exchange(Transaction& tr, const tLookupRegisters& dp, int bytes, bool* sent);
    // Counts a request sent after quietUs of quiet on the line.
    void noteQuiet(qint64 quietUs);
    // Takes the line lock: drains until the line has been quiet for quietUs.
    void drainLateAnswer(int quietUs);
    // With the line lock held: the frames among bytes read from the line go
    // to the awaited modules; lineQuiet: what cannot be a frame yet is dropped.
    void hear(const char* bytes, int n, bool lineQuiet = false);

    mutable QMutex m_queueLock;
    QWaitCondition m_queueChanged;
    std::deque<Transaction> m_queue;
    bool m_overflow = false;
    bool m_finishRequested = false;
    std::size_t m_queuePeak = 0;

    std::atomic<bool> m_stopped { false };
    // Set while a failure of the constructor's opening waits for run() to
    // report it, by which time the owner has connected to the signal.
    std::atomic<bool> m_pendingConnectionError { false };
    unsigned short m_loaderRegister = Transaction::noOffset;

    mutable QMutex m_lineLock;
    _modbus* m_bus = nullptr;
    // The line's quiet between exchanges and its response time-out (under
    // the line lock).
    std::unique_ptr<cRtuQuiet> m_quiet;
    // Slots whose answers have come late (worker thread only).
    bool m_lateSlot[7] = {};
    // Under the line lock: frames heard, the modules that may still answer,
    // the slots that have answered since the line was opened.
    cRtuFrameReader m_reader;
    cRtuPending m_pending;
    bool m_answeredSlot[7] = {};
    std::atomic<qint64> m_requestsSent { 0 };
    std::atomic<qint64> m_shortestQuietUs { -1 };
    std::atomic<qint64> m_served { 0 };
    std::atomic<qint64> m_answered { 0 };
};
