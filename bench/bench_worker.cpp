// Internal-bus worker: exchanges per second against the wire limit and against
// a plain libmodbus master on the same line, idle CPU with an empty queue, and
// the heap after a queue flood. See README.md here.
#include "Drivers/worker.h"
#include "support/Median.h"
#include "support/PtyPair.h"
#include "support/SimBus.h"
#include "support/WorkerRig.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QVector>
#include <QtTest>

#include <algorithm>
#include <ctime>
#include <malloc.h>
#include <memory>
#include <modbus.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr double kBitsPerByte = 10.0; // 8N1
constexpr double kBaud = 115200.0;

double wireUs(int bytes)
{
    return bytes * kBitsPerByte / kBaud * 1e6;
}

double processCpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// One timed round of one master.
struct Round
{
    double rate = 0; // exchanges answered per second
    int answered = 0;
    int dropped = 0; // failed three times (or once, for the plain master)
    double cpuUs = -1; // worker thread CPU per exchange
    double reads = -1; // worker thread read() calls per exchange
    // From the simulator's frame log, medians over the round: the module's
    // time from a request to its reply's first byte, and the master's time
    // from a reply's last byte to the next request.
    double moduleUs = 0;
    double turnaroundUs = 0;
};

void addTimes(const QList<SimFrame>& frames, Round* r)
{
    QVector<double> module, turn;
    for (int i = 1; i < frames.size(); ++i) {
        const SimFrame& a = frames.at(i - 1);
        const SimFrame& b = frames.at(i);
        if (!a.reply && b.reply)
            module << double(b.timeUs - a.timeUs);
        else if (a.reply && !b.reply)
            turn << double(b.timeUs - a.endUs);
    }
    r->moduleUs = median(module);
    r->turnaroundUs = median(turn);
}

// The worker, as the recorder runs it, with n reads spread over the six
// slots. Waits until every request is done with (answered or dropped after
// its attempts), so a reply lost on a loaded machine cannot hold the run.
Round runWorker(SimBus& bus, unsigned short offset, int n)
{
    Round r;
    WorkerRig rig(bus.devicePath());
    rig.start();
    const int warmup = 30;
    for (int i = 0; i < warmup; ++i)
        rig.send(Transaction(READ, quint8(1 + i % 6), offset));
    QDeadlineTimer warm(60000);
    while (rig.w->lineStats().served < warmup && !warm.hasExpired())
        QTest::qWait(20);
    rig.w->resetLineStats();
    bus.markFrames();
    const qint64 cpu0 = rig.threadCpuNs();
    const qint64 reads0 = rig.threadReadCalls();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < n; ++i)
        rig.send(Transaction(READ, quint8(1 + i % 6), offset));
    // Each request is done within its three attempts: generous bounds.
    QDeadlineTimer done(qint64(n) * 300 + 10000);
    while (rig.w->lineStats().served < n && !done.hasExpired())
        QTest::qWait(5);
    const double seconds = clock.nsecsElapsed() / 1e9;
    const worker::LineStats stats = rig.w->lineStats();
    r.answered = int(stats.answered);
    r.dropped = int(stats.served - stats.answered);
    r.rate = stats.answered / seconds;
    r.cpuUs = (rig.threadCpuNs() - cpu0) / 1e3 / qMax<qint64>(1, stats.requests);
    r.reads = double(rig.threadReadCalls() - reads0) / qMax<qint64>(1, stats.requests);
    if (stats.served < n)
        qWarning("worker: only %lld of %d requests done in time", stats.served, n);
    rig.stop();
    addTimes(bus.framesSinceMark(), &r);
    return r;
}

// A plain libmodbus master on the same line: modbus_read_registers in a
// loop, the same 25 ms response time-out, and (gapUs > 0) a sleep of the
// frame gap after each exchange, as a straightforward program keeps it.
Round runPlainMaster(SimBus& bus, int address, int registers, int n, int gapUs)
{
    Round r;
    modbus_t* ctx = modbus_new_rtu(bus.devicePath().toLocal8Bit().constData(), 115200, 'N', 8, 1);
    if (!ctx || modbus_connect(ctx) != 0) {
        qWarning("plain master: cannot open the line");
        if (ctx)
            modbus_free(ctx);
        return r;
    }
    modbus_set_response_timeout(ctx, 0, uint32_t(worker::responseTimeoutUs));
    modbus_flush(ctx);
    bus.markFrames();
    // In a thread of its own, as the worker runs; this thread keeps serving
    // its events meanwhile, as it does while the worker runs.
    std::atomic<bool> finished { false };
    std::thread master([&] {
        uint16_t words[MODBUS_MAX_READ_REGISTERS];
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < n; ++i) {
            modbus_set_slave(ctx, 1 + i % 6);
            if (modbus_read_registers(ctx, address, registers, words) == registers) {
                ++r.answered;
            } else if (r.dropped++ == 0) {
                qWarning("plain master: %s", modbus_strerror(errno));
            }
            if (gapUs > 0)
                usleep(useconds_t(gapUs));
        }
        r.rate = r.answered / (clock.nsecsElapsed() / 1e9);
        finished = true;
    });
    while (!finished)
        QTest::qWait(20);
    master.join();
    modbus_close(ctx);
    modbus_free(ctx);
    addTimes(bus.framesSinceMark(), &r);
    if (qEnvironmentVariableIsSet("BENCH_DUMP"))
        for (const SimFrame& f : bus.framesSinceMark().mid(0, 12))
            qInfo("%s t=%lld end=%lld slave=%d note=%s len=%d", f.reply ? "tx" : "rx", f.timeUs,
                f.endUs, f.slave, qPrintable(f.note), int(f.raw.size()));
    return r;
}

} // namespace

class bench_worker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { cRegistersMap::initMap(); }
    void exchangesAgainstWireLimit_data();
    void exchangesAgainstWireLimit();
    void idleCpu();
    void heapAfterFlood();
};

void bench_worker::exchangesAgainstWireLimit_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("replyBytes");
    // Request: address, function, start, count, CRC = 8 bytes. Reply: address,
    // function, byte count, data, CRC.
    QTest::newRow("DataChan") << "DataChan" << 5 + 32;
    QTest::newRow("deviceType") << "deviceType" << 5 + 2;
}

// Six modules answer with replies paced at 115200 baud. Per round the worker
// (a full queue of reads spread over the six slots), then on the same line a
// plain libmodbus master with the frame gap and one without any; seven rounds
// (BENCH_ROUNDS) alternate, so the load of the machine falls on all three
// alike. Prints each round and the medians.
void bench_worker::exchangesAgainstWireLimit()
{
    QFETCH(QString, name);
    QFETCH(int, replyBytes);
    SimBus bus({ "1=4AI", "2=8RP", "3=6DI6RO", "4=4AO", "5=4AI", "6=6DI6RO" }, true);
    QVERIFY2(bus.start(), qPrintable(bus.errorString()));
    const unsigned short offset = cRegistersMap::getOffsetByName(name);
    const tLookupRegisters dp = cRegistersMap::getDpByOffset(offset);
    const int registers = (replyBytes - 5) / 2;
    const int rounds = qMax(1, qEnvironmentVariableIntValue("BENCH_ROUNDS") ?: 7);
    const int n = qMax(60, qEnvironmentVariableIntValue("BENCH_EXCHANGES") ?: 600);

    const double limit = 1e6 / (wireUs(8 + replyBytes) + worker::frameGapUs);
    QVector<double> ours, plainGap, plainBare, ratioGap, ratioBare, cpu, reads, turn, plainTurn;
    int dropped = 0;
    for (int k = 0; k < rounds; ++k) {
        const Round w = runWorker(bus, offset, n);
        const Round g = runPlainMaster(bus, dp.offset, registers, n, worker::frameGapUs);
        const Round b = runPlainMaster(bus, dp.offset, registers, n, 0);
        dropped += w.dropped;
        ours << 100.0 * w.rate / limit;
        plainGap << 100.0 * g.rate / limit;
        plainBare << 100.0 * b.rate / limit;
        ratioGap << (g.rate > 0 ? w.rate / g.rate : 0);
        ratioBare << (b.rate > 0 ? w.rate / b.rate : 0);
        cpu << w.cpuUs;
        reads << w.reads;
        turn << w.turnaroundUs;
        plainTurn << g.turnaroundUs;
        qInfo().noquote() << QStringLiteral(
            "%1 round %2: worker %3/s = %4 % (%5 dropped, module %6 us, reply "
            "end to next request %7 us); plain libmodbus with the gap %8/s = "
            "%9 % (%10), without %11/s = %12 % (%13)")
                                 .arg(name)
                                 .arg(k + 1)
                                 .arg(w.rate, 0, 'f', 1)
                                 .arg(100.0 * w.rate / limit, 0, 'f', 1)
                                 .arg(w.dropped)
                                 .arg(w.moduleUs, 0, 'f', 0)
                                 .arg(w.turnaroundUs, 0, 'f', 0)
                                 .arg(g.rate, 0, 'f', 1)
                                 .arg(100.0 * g.rate / limit, 0, 'f', 1)
                                 .arg(QStringLiteral("%1 us, %2 failed")
                                          .arg(g.turnaroundUs, 0, 'f', 0)
                                          .arg(g.dropped))
                                 .arg(b.rate, 0, 'f', 1)
                                 .arg(100.0 * b.rate / limit, 0, 'f', 1)
                                 .arg(QStringLiteral("%1 us, %2 failed")
                                          .arg(b.turnaroundUs, 0, 'f', 0)
                                          .arg(b.dropped));
    }
    qInfo().noquote() << QStringLiteral(
        "%1: median of %2 rounds: worker %3 % of the wire limit %4/s (%5 us wire + %6 us gap); "
        "plain libmodbus with the gap %7 %, without %8 %; worker / plain with the gap %9, "
        "/ plain without %10; reply end to next request %11 us (plain with the gap %12 us); "
        "%13 requests dropped in all")
                             .arg(name)
                             .arg(rounds)
                             .arg(median(ours), 0, 'f', 1)
                             .arg(limit, 0, 'f', 1)
                             .arg(wireUs(8 + replyBytes), 0, 'f', 0)
                             .arg(worker::frameGapUs)
                             .arg(median(plainGap), 0, 'f', 1)
                             .arg(median(plainBare), 0, 'f', 1)
                             .arg(median(ratioGap), 0, 'f', 2)
                             .arg(median(ratioBare), 0, 'f', 2)
                             .arg(median(turn), 0, 'f', 0)
                             .arg(median(plainTurn), 0, 'f', 0)
                             .arg(dropped);
    // The worker thread's own CPU time (thread CPU clock) and read() calls.
    qInfo().noquote() << QStringLiteral("%1: worker thread %2 us CPU and %3 read() calls per "
                                        "exchange (medians)")
                             .arg(name)
                             .arg(median(cpu), 0, 'f', 1)
                             .arg(median(reads), 0, 'f', 1);
}

// The worker thread waits for work without waking up.
void bench_worker::idleCpu()
{
    PtyPair pty;
    QVERIFY(pty.isValid());
    WorkerRig rig(pty.devicePath());
    rig.start();
    QTest::qWait(500);
    const double cpu0 = processCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    QThread::sleep(5);
    const double cpu = processCpuSeconds() - cpu0;
    const double wall = clock.nsecsElapsed() / 1e9;
    qInfo().noquote() << QStringLiteral("idle: %1 ms CPU in %2 s (%3 % of one core)")
                             .arg(cpu * 1e3, 0, 'f', 2)
                             .arg(wall, 0, 'f', 2)
                             .arg(100.0 * cpu / wall, 0, 'f', 3);
}

// 10 000 queued requests, then drained: the heap in use goes back to where it
// was (mallinfo2; meaningless under AddressSanitizer).
void bench_worker::heapAfterFlood()
{
    WorkerRig rig(QStringLiteral("/nonexistent/bus"));
    const unsigned short offset = cRegistersMap::getOffsetByName(QStringLiteral("deviceType"));
    const size_t before = mallinfo2().uordblks;
    for (int i = 0; i < 10000; ++i) {
        Transaction tr(READ, 1, offset);
        rig.w->addTransInQueue(tr);
    }
    const size_t peak = mallinfo2().uordblks;
    rig.thread.start();
    QTRY_COMPARE_WITH_TIMEOUT(rig.w->queueSize(), 0, 60000);
    QTest::qWait(100);
    const size_t after = mallinfo2().uordblks;
    qInfo().noquote() << QStringLiteral("heap in use: %1 KiB before, %2 KiB with 10000 queued, "
                                        "%3 KiB after draining")
                             .arg(before / 1024)
                             .arg(peak / 1024)
                             .arg(after / 1024);
}

QTEST_GUILESS_MAIN(bench_worker)
#include "bench_worker.moc"
