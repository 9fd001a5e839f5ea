/*
 * Measures how quickly and reliably the recorder's Modbus slave answers register reads over TCP
 * and over a pty pair, with libmodbus's own server as the yardstick. The throughput tests write
 * the settings into systemOptions under mSysOpt, start the slave in a SlaveRig, and hand
 * runClients() a function that opens one connection; once the rig is gone, the same load goes to a
 * reference server. Two further tests look at the slave alone: its CPU use when idle and a burst
 * of simultaneous connections. Speeds are only printed, while a failed read from the recorder
 * fails the throughput tests.
 */
#include "Core/cRankedMutex.h"
#include "Core/cSystemOptions.h"
#include "ExtModbus/cExtModbus.h"
#include "support/SlaveRig.h"
#include "support/SocatPty.h"

#include <QtTest>

#include <modbus.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

// Reads of the longest run of whole holding-register items (the setpoint
// block: 92 registers from 1000; no 125-register run of whole items exists)
// against the recorder's slave and against libmodbus's own server answering
// the same reads from a plain mapping, on this machine.
namespace {

constexpr int address = 1000;
constexpr int registers = 92;
constexpr int reads = 1000;

// The figures pool all clients. Failed reads count in perSecond and in p99Ms as well, so the
// speeds mean little unless failures is zero.
struct Result
{
    double perSecond = 0;
    double p99Ms = 0;
    int failures = 0;
};

// Runs one thread per client and returns when all have finished. The open function is called from
// several threads at once, and each context it returns belongs to its thread, which closes and
// frees it. The clock starts before the threads do, so connecting is part of the time.
Result runClients(const std::function<modbus_t*()>& open, int clients)
{
    // Each thread appends only to its own inner vector and the outer one never changes size, so no
    // lock is needed; the lists are merged after the joins.
    std::vector<std::vector<double>> latencies(static_cast<size_t>(clients));
    std::atomic<int> failures { 0 };
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        // The index is captured by value because the loop moves on while the thread runs. The
        // references stay valid since every thread is joined before the function returns.
        threads.emplace_back([&, c] {
            modbus_t* ctx = open();
            if (!ctx) {
                // A client that can't connect counts as 1000 failed reads and adds no latencies.
                failures += reads;
                return;
            }
            uint16_t regs[125];
            for (int i = 0; i < reads; ++i) {
                const auto t0 = std::chrono::steady_clock::now();
                // libmodbus returns the number of registers read, or -1, so anything but 92 is a
                // failure. The time is recorded either way, and a timeout shows up in the p99.
                if (modbus_read_registers(ctx, address, registers, regs) != registers)
                    ++failures;
                latencies[size_t(c)].push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                        .count());
            }
            modbus_close(ctx);
            modbus_free(ctx);
        });
    }
    for (auto& t : threads)
        t.join();
    const double seconds
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::vector<double> all;
    for (auto& l : latencies)
        all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    Result r;
    r.perSecond = all.size() / seconds;
    // With 4000 latencies the index is 3999 * 0.99 = 3959.01, cut to 3959. The empty check also
    // keeps size() - 1 from wrapping round when no client connected.
    r.p99Ms = all.empty() ? 0 : all[size_t(double(all.size() - 1) * 0.99)];
    r.failures = failures;
    return r;
}

// libmodbus's own server: one thread, select over the clients.
class ReferenceTcp
{
public:
    ReferenceTcp()
    {
        // Port 0 lets the system pick a free port, which getsockname() reads back below. The
        // socket is listening before the thread starts, so a client may connect as soon as the
        // constructor returns.
        m_ctx = modbus_new_tcp("127.0.0.1", 0);
        // Holding registers only, 20000 of them from address 0, which covers the 1000 to 1091 that
        // the clients read.
        m_map = modbus_mapping_new(0, 0, 20000, 0);
        m_listen = modbus_tcp_listen(m_ctx, 8);
        sockaddr_in a {};
        socklen_t len = sizeof a;
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { loop(); });
    }
    ~ReferenceTcp()
    {
        // The thread uses the listener, the mapping and the context, so it must have ended before
        // they are released. It notices the flag within about a millisecond, the timeout of its
        // select().
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
        modbus_mapping_free(m_map);
        modbus_free(m_ctx);
    }
    int port() const { return m_port; }

private:
    void loop()
    {
        fd_set watched;
        FD_ZERO(&watched);
        FD_SET(m_listen, &watched);
        int highest = m_listen;
        uint8_t req[MODBUS_TCP_MAX_ADU_LENGTH];
        while (!m_stop) {
            // select() overwrites the set it is given, and on Linux the timeout too, so both are
            // made anew each round from the lasting watched set.
            fd_set ready = watched;
            timeval tv { 0, 1000 };
            if (select(highest + 1, &ready, nullptr, nullptr, &tv) <= 0)
                continue;
            // highest may grow during this loop, but a client just accepted is not in ready and
            // waits for the next round.
            for (int fd = 0; fd <= highest; ++fd) {
                if (!FD_ISSET(fd, &ready))
                    continue;
                if (fd == m_listen) {
                    const int c = accept(m_listen, nullptr, nullptr);
                    if (c >= 0) {
                        FD_SET(c, &watched);
                        highest = std::max(highest, c);
                    }
                    continue;
                }
                // One context serves all clients, so it is pointed at the ready socket before the
                // receive, and the reply then goes to the same client.
                modbus_set_socket(m_ctx, fd);
                const int rc = modbus_receive(m_ctx, req);
                if (rc > 0) {
                    modbus_reply(m_ctx, req, rc, m_map);
                } else if (rc == -1) {
                    ::close(fd);
                    FD_CLR(fd, &watched);
                }
            }
        }
        // Closes the clients still connected at the stop; the listener is left to the destructor.
        for (int fd = 0; fd <= highest; ++fd)
            if (fd != m_listen && FD_ISSET(fd, &watched))
                ::close(fd);
    }
    modbus_t* m_ctx = nullptr;
    modbus_mapping_t* m_map = nullptr;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

class ReferenceRtu
{
public:
    explicit ReferenceRtu(const QString& device)
    {
        m_ctx = modbus_new_rtu(device.toLocal8Bit().constData(), 115200, 'N', 8, 2);
        modbus_set_slave(m_ctx, 17);
        // Without this limit modbus_receive() would wait for a request forever and the
        // destructor's join would never return. With it, a quiet line ends the wait after 200 ms
        // and m_stop is checked again.
        modbus_set_indication_timeout(m_ctx, 0, 200000);
        modbus_connect(m_ctx);
        m_map = modbus_mapping_new(0, 0, 20000, 0);
        m_thread = std::thread([this] {
            uint8_t req[MODBUS_RTU_MAX_ADU_LENGTH];
            while (!m_stop) {
                const int rc = modbus_receive(m_ctx, req);
                // A timeout gives -1 and a request for another slave gives 0; neither needs an
                // answer, so the loop simply goes on.
                if (rc > 0)
                    modbus_reply(m_ctx, req, rc, m_map);
            }
        });
    }
    ~ReferenceRtu()
    {
        m_stop = true;
        m_thread.join();
        modbus_close(m_ctx);
        modbus_mapping_free(m_map);
        modbus_free(m_ctx);
    }

private:
    modbus_t* m_ctx = nullptr;
    modbus_mapping_t* m_map = nullptr;
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

// Returns a connected context that the caller must close and free, or null, which runClients()
// counts as a client whose reads all failed.
modbus_t* tcpClient(int port)
{
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
    if (ctx && modbus_connect(ctx) != 0) {
        modbus_free(ctx);
        return nullptr;
    }
    return ctx;
}

modbus_t* rtuClient(const QString& device)
{
    modbus_t* ctx = modbus_new_rtu(device.toLocal8Bit().constData(), 115200, 'N', 8, 2);
    if (ctx && modbus_connect(ctx) != 0) {
        modbus_free(ctx);
        return nullptr;
    }
    // The address must equal the one in Modbus.Addr and in ReferenceRtu, or nobody would answer.
    // The response timeout of 1 s is twice the libmodbus default.
    modbus_set_slave(ctx, 17);
    modbus_set_response_timeout(ctx, 1, 0);
    return ctx;
}

void print(const char* what, const Result& r)
{
    qInfo("%-34s %8.0f requests/s   p99 %7.2f ms   failures %d", what, r.perSecond, r.p99Ms,
        r.failures);
}

} // namespace

class bench_extmodbus : public QObject
{
    Q_OBJECT
private slots:
    void tcp_data();
    void tcp();
    void rtu();
    void idleCpu();
    void connectBurst();
};

void bench_extmodbus::tcp_data()
{
    QTest::addColumn<int>("clients");
    QTest::newRow("1 client") << 1;
    QTest::newRow("4 clients") << 4;
}

void bench_extmodbus::tcp()
{
    QFETCH(int, clients);
    {
        cRankedLocker locker(&mSysOpt);
        systemOptions.Modbus.Port = 0;
        systemOptions.TypeRavelstock = 0;
    }
    Result ours;
    {
        // The rig lives only in this block, so the slave is gone before the reference server
        // starts and the two never compete for the processor.
        SlaveRig rig(BackendTcp);
        const int port = rig.waitForPort();
        ours = runClients([port] { return tcpClient(port); }, clients);
    }
    Result reference;
    {
        ReferenceTcp server;
        const int port = server.port();
        reference = runClients([port] { return tcpClient(port); }, clients);
    }
    qInfo("TCP, %d client(s), %d reads of %d registers each:", clients, reads, registers);
    print("  recorder slave", ours);
    print("  libmodbus server", reference);
    QCOMPARE(ours.failures, 0);
}

void bench_extmodbus::rtu()
{
    SocatPty line;
    QVERIFY2(line.start(), qPrintable(line.errorString()));
    {
        cRankedLocker locker(&mSysOpt);
        systemOptions.Modbus.Addr = 17;
        systemOptions.Modbus.Baudrate = 115200;
        systemOptions.Modbus.Parity = 0;
        systemOptions.TypeModbusRTU = 1;
    }
    // Set before the rig is built so that the slave finds its end of the pty pair; the client
    // opens the other end.
    qputenv("RAVELSTOCK_RS485", line.endA().toLocal8Bit());
    Result ours;
    {
        SlaveRig rig(BackendRtu);
        const QString device = line.endB();
        ours = runClients([device] { return rtuClient(device); }, 1);
    }
    Result reference;
    {
        // Opens the same end of the line that the slave used, which is why the rig had to be
        // destroyed first.
        ReferenceRtu server(line.endA());
        const QString device = line.endB();
        reference = runClients([device] { return rtuClient(device); }, 1);
    }
    qInfo("RTU over a pty pair, %d reads of %d registers:", reads, registers);
    print("  recorder slave", ours);
    print("  libmodbus server", reference);
    QCOMPARE(ours.failures, 0);
}

namespace {

double processCpuSeconds()
{
    // User plus system time of all threads in the process, so the slave's own threads are
    // included.
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec)
        + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

} // namespace

// The TCP slave with no master for 10 s: the process's CPU time (this thread
// only sleeps meanwhile) as a share of one core.
void bench_extmodbus::idleCpu()
{
    {
        cRankedLocker locker(&mSysOpt);
        systemOptions.Modbus.Port = 0;
        systemOptions.TypeRavelstock = 0;
    }
    SlaveRig rig(BackendTcp);
    // Waiting for the port first keeps the cost of starting the slave out of the measurement.
    QVERIFY(rig.waitForPort() > 0);
    // An unset, non-numeric or non-positive value falls back to 10 s.
    const double seconds = qEnvironmentVariableIntValue("BENCH_SECONDS") > 0
        ? qEnvironmentVariableIntValue("BENCH_SECONDS")
        : 10;
    const double cpu0 = processCpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    // The real duration is measured because a sleep may overrun. For example, 0.05 s of CPU time
    // over 10 s prints as 0.5 %.
    const double wall
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    qInfo("TCP slave idle: %.3f %% of a core over %.0f s",
        100 * (processCpuSeconds() - cpu0) / wall, wall);
}

// 16 masters connect at the same moment (libmodbus clients, 0.5 s to connect
// and to answer) and read once each.
void bench_extmodbus::connectBurst()
{
    {
        cRankedLocker locker(&mSysOpt);
        systemOptions.Modbus.Port = 0;
        systemOptions.TypeRavelstock = 0;
    }
    SlaveRig rig(BackendTcp);
    const int port = rig.waitForPort();
    QVERIFY(port > 0);
    constexpr int masters = 16;
    std::atomic<int> ready { 0 };
    std::atomic<int> lost { 0 };
    std::vector<std::thread> threads;
    for (int i = 0; i < masters; ++i) {
        threads.emplace_back([&] {
            modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
            modbus_set_response_timeout(ctx, 0, 500000);
            // Each thread prepares its context, counts itself and spins until all 16 have done so.
            // The connects then start together instead of being spread out by thread creation.
            ++ready;
            while (ready.load() < masters)
                std::this_thread::yield();
            uint16_t regs[125];
            // The read is skipped when the connect fails, so a master is counted as lost at most
            // once.
            if (modbus_connect(ctx) != 0
                || modbus_read_registers(ctx, address, registers, regs) != registers)
                ++lost;
            // Holds the connection a little longer, so that early finishers don't free their
            // places while others are still being served.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            modbus_close(ctx);
            modbus_free(ctx);
        });
    }
    for (std::thread& t : threads)
        t.join();
    // The losses are reported but not asserted.
    qInfo("TCP, %d masters connecting at once: %d lost", masters, lost.load());
}

QTEST_GUILESS_MAIN(bench_extmodbus)
#include "bench_extmodbus.moc"
