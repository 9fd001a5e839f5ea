// Internal-bus worker: exchanges per second against the wire limit, idle CPU
// with an empty queue, and the heap after a queue flood. See README.md here.
#include "Drivers/worker.h"
#include "support/PtyPair.h"
#include "support/SimBus.h"
#include "support/WorkerRig.h"

#include <QElapsedTimer>
#include <QtTest>

#include <ctime>
#include <malloc.h>
#include <memory>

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

// Six modules answer with replies paced at 115200 baud; the worker has a full
// queue of reads spread over the six slots.
void bench_worker::exchangesAgainstWireLimit()
{
    QFETCH(QString, name);
    QFETCH(int, replyBytes);
    SimBus bus({ "1=4AI", "2=8RP", "3=6DI6RO", "4=4AO", "5=4AI", "6=6DI6RO" }, true);
    QVERIFY2(bus.start(), qPrintable(bus.errorString()));
    WorkerRig rig(bus.devicePath());
    rig.start();
    const unsigned short offset = cRegistersMap::getOffsetByName(name);

    // Warm-up, then the measured run.
    const int warmup = 30;
    const int n = 1200;
    for (int i = 0; i < warmup; ++i) {
        Transaction tr(READ, quint8(1 + i % 6), offset);
        rig.w->addTransInQueue(tr);
    }
    QTRY_COMPARE_WITH_TIMEOUT(rig.replyCount(), warmup, 60000);
    const qint64 cpu0 = rig.threadCpuNs();
    const qint64 reads0 = rig.threadReadCalls();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < n; ++i) {
        Transaction tr(READ, quint8(1 + i % 6), offset);
        rig.w->addTransInQueue(tr);
    }
    QTRY_COMPARE_WITH_TIMEOUT(rig.replyCount(), warmup + n, 120000);
    const double seconds = clock.nsecsElapsed() / 1e9;
    const double cpuUs = (rig.threadCpuNs() - cpu0) / 1e3;
    const double reads = double(rig.threadReadCalls() - reads0);

    const double limit = 1e6 / (wireUs(8 + replyBytes) + worker::frameGapUs);
    // The simulator paces only its replies; the request crosses the
    // pseudo-terminal at once.
    const double pacedLimit = 1e6 / (wireUs(replyBytes) + worker::frameGapUs);
    const double rate = n / seconds;
    qInfo().noquote() << QStringLiteral("%1: %2 exchanges/s; wire limit %3/s (%4 us wire + %5 us "
                                        "gap): %6 %; limit of the paced reply alone %7/s: %8 %")
                             .arg(name)
                             .arg(rate, 0, 'f', 1)
                             .arg(limit, 0, 'f', 1)
                             .arg(wireUs(8 + replyBytes), 0, 'f', 0)
                             .arg(worker::frameGapUs)
                             .arg(100.0 * rate / limit, 0, 'f', 1)
                             .arg(pacedLimit, 0, 'f', 1)
                             .arg(100.0 * rate / pacedLimit, 0, 'f', 1);
    // The worker thread's own CPU time (thread CPU clock) and read() calls.
    qInfo().noquote() << QStringLiteral("%1: worker thread %2 us CPU and %3 read() calls per "
                                        "exchange, %4 % of a core")
                             .arg(name)
                             .arg(cpuUs / n, 0, 'f', 1)
                             .arg(reads / n, 0, 'f', 1)
                             .arg(100.0 * cpuUs / 1e6 / seconds, 0, 'f', 2);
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
