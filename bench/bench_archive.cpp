// Cost of one archive writer tick with the full channel complement: in the
// GUI thread sample every channel, pack and compress; in the file thread
// append with fsync and rewrite the last values with fsync. 1200 ticks are ten minutes of recording
// on the test clock, back to back or paced at the real period, crossing one hour change. Prints
// p50/p99/max per storage: a tmpfs folder and a folder on the disk of the working directory,
// and the heap allocations per tick in the steady state (every thread of the process, the file
// thread's work included; counted by the malloc below, in this program only).
#include "Archive/cArchivator.h"
#include "Channels/ChannelOptions.h"
#include "Channels/cRelay.h"
#include "Core/registry.h"
#include "Drivers/cClock.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cstddef>

// Counting malloc: glibc's own entry points behind the standard names, so every
// allocation of the process (Qt's, zlib's, operator new's) is seen. Not with
// the sanitizers, which bring their own malloc.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define BENCH_COUNTS_ALLOCATIONS 1
namespace {
std::atomic<long> allocations { 0 };
}
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t n)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}
void* memalign(size_t alignment, size_t n)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, n);
}
void* aligned_alloc(size_t alignment, size_t n)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, n);
}
int posix_memalign(void** p, size_t alignment, size_t n)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    *p = __libc_memalign(alignment, n);
    return *p ? 0 : 12; // ENOMEM
}
void free(void* p)
{
    __libc_free(p);
}
}
#else
#define BENCH_COUNTS_ALLOCATIONS 0
namespace {
std::atomic<long> allocations { 0 };
}
#endif

// The test clock kept in milliseconds since 1970: cManualClock converts its
// local time back to UTC on every read, which the system clock never does.
class BenchClock : public cClock
{
public:
    explicit BenchClock(const QDateTime& start)
        : m_ms(start.toMSecsSinceEpoch())
    {
    }
    QDateTime now() const override { return QDateTime::fromMSecsSinceEpoch(m_ms); }
    qint64 msecsSinceEpoch() const override { return m_ms; }
    void advanceMSecs(qint64 ms) { m_ms += ms; }

private:
    qint64 m_ms;
};

class bench_archive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void tick_data();
    void tick();
};

void bench_archive::initTestCase()
{
    for (int i = 0; i < analogInCount; ++i) {
        auto* ch = new ChannelOptions();
        ch->setNumber(i + 1);
        ch->setEnable(true);
        Counter c;
        c.state = true;
        ch->setCounter(c);
        listAnalogIn.append(ch);
    }
    for (int i = 0; i < relayCount; ++i) {
        auto* relay = new cRelay(static_cast<unsigned char>(i), 0);
        relay->setEnable(true);
        relay->setConfirmedState(i % 2);
        listRelays.append(relay);
    }
}

void bench_archive::cleanupTestCase()
{
    qDeleteAll(listAnalogIn);
    listAnalogIn.clear();
    qDeleteAll(listRelays);
    listRelays.clear();
}

void bench_archive::tick_data()
{
    QTest::addColumn<QString>("parent");
    if (QFileInfo(QStringLiteral("/dev/shm")).isDir())
        QTest::newRow("tmpfs") << QStringLiteral("/dev/shm");
    QTest::newRow("disk") << QDir::currentPath();
}

void bench_archive::tick()
{
    QFETCH(QString, parent);
    QTemporaryDir dir(parent + QStringLiteral("/bench_archive-XXXXXX"));
    QVERIFY(dir.isValid());
    const QString oldCwd = QDir::currentPath();
    QDir::setCurrent(dir.path());
    qputenv("RAVELSTOCK_ROOT", dir.path().toLocal8Bit());
    BenchClock clock(QDateTime(QDate(2024, 3, 5), QTime(13, 55)));
    cClock::setInstance(&clock);

    // RAVELSTOCK_BENCH_PACED=1: one tick per 500 ms of real time (ten real minutes).
    const bool paced = qEnvironmentVariableIntValue("RAVELSTOCK_BENCH_PACED") == 1;
    QVector<qint64> ns; // the tick in the GUI thread
    QVector<qint64> fileNs; // the file work it hands over (appends, fsyncs)
    ns.reserve(1200);
    fileNs.reserve(1200);
    // Allocations from the tick's start until its file work is done. The first
    // ticks fill the pools; the hour change (13:59:59.5 -> 14:00) is counted apart.
    const int warmUp = 20;
    long steadyAllocations = 0;
    int steadyTicks = 0;
    long hourChangeAllocations = 0;
    long worstTick = 0;
    {
        cArchivator writer;
        for (int i = 0; i < 1200; ++i) {
            for (int k = 0; k < analogInCount; ++k)
                listAnalogIn.at(k)->setCurrentValue(k + 0.001 * i);
            const bool hourChange = clock.now().time().minute() == 0
                && clock.now().time().second() == 0 && clock.now().time().msec() == 0;
            QElapsedTimer t;
            t.start();
            const long before = allocations.load();
            writer.addTickSek();
            const qint64 tickNs = t.nsecsElapsed();
            writer.waitForFileWork();
            const long made = allocations.load() - before;
            ns.append(tickNs);
            fileNs.append(t.nsecsElapsed() - tickNs);
            if (hourChange) {
                hourChangeAllocations = made;
            } else if (i >= warmUp) {
                steadyAllocations += made;
                ++steadyTicks;
                worstTick = std::max(worstTick, made);
            }
            clock.advanceMSecs(500);
            if (paced)
                QThread::msleep(500);
        }
        writer.waitForFileWork();
    }
    auto report = [](const char* what, QVector<qint64> v) {
        std::sort(v.begin(), v.end());
        auto ms = [&v](double q) { return v.at(int(q * (v.size() - 1))) / 1e6; };
        qInfo("%s %s: p50 %.3f ms, p99 %.3f ms, max %.3f ms (period 500 ms)",
            qPrintable(QString::fromLatin1(QTest::currentDataTag())), what, ms(0.5), ms(0.99),
            ms(1.0));
    };
    report("tick", ns);
    report("file work", fileNs);
    if (BENCH_COUNTS_ALLOCATIONS)
        qInfo("%s allocations: %.2f per tick over %d steady ticks (most in one tick %ld), "
              "hour change tick %ld",
            qPrintable(QString::fromLatin1(QTest::currentDataTag())),
            double(steadyAllocations) / std::max(1, steadyTicks), steadyTicks, worstTick,
            hourChangeAllocations);
    else
        qInfo("allocations not counted in this build (sanitizer malloc)");

    cClock::setInstance(nullptr);
    qunsetenv("RAVELSTOCK_ROOT");
    QDir::setCurrent(oldCwd);
}

QTEST_GUILESS_MAIN(bench_archive)
#include "bench_archive.moc"
