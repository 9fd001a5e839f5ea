// Download speed of the FTP server over loopback (TLS on control and data)
// against openssl s_server serving the same file over HTTPS to the same curl,
// in alternating rounds (RAVELSTOCK_BENCH_ROUNDS, default 3), and what the
// download costs the thread that made the server (the GUI thread in the
// recorder): its CPU from /proc/self/task/<tid>/stat for the whole download
// and for an empty file (the fixed part: login, control connection, its TLS
// handshake), the jitter of a 500 ms tick of that thread (the archive
// writer's period), the CPU of the server's own thread, and the CPU of all
// the server's threads per download against s_server's. The ratio is also
// given with an empty file's time taken off both sides: the FTP login (two
// TLS handshakes, the deliberately slow password check) is a fixed cost
// s_server does not have.
//
// curl is started and waited for from a thread of its own: on the recorder
// the client is another machine, so its start must not count against the
// server's thread.
#include "Access/cOffGuiThread.h"
#include "CommunicatePC/FtpServer.h"
#include "support/Median.h"
#include "support/TlsFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <memory>

#include <ctime>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const QString passPhrase = QStringLiteral("bench phrase");
constexpr qint64 fileSize = 100LL * 1024 * 1024;

quint16 freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

struct Run
{
    double seconds = 0;
    double curlBytesPerSecond = 0;
    int exitCode = -1;
    QByteArray err;
    double helperCpuSeconds = 0; // the thread that started and waited for curl
};

// One curl run from a helper thread, while this thread turns its event loop
// as the program does.
Run runCurl(const QStringList& args)
{
    Run r;
    cOffGuiThread::run([&r, args] {
        QProcess p;
        QElapsedTimer t;
        t.start();
        p.start("curl",
            args
                + QStringList {
                    "--silent", "--show-error", "-o", "/dev/null", "-w", "%{speed_download}" });
        p.waitForFinished(180000);
        r.seconds = t.nsecsElapsed() / 1e9;
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.curlBytesPerSecond = p.readAllStandardOutput().trimmed().toDouble();
        r.err = p.readAllStandardError();
        timespec ts {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        r.helperCpuSeconds = ts.tv_sec + ts.tv_nsec / 1e9;
    });
    return r;
}

// User plus system CPU seconds from a /proc stat file (a thread or a process).
double statCpuSeconds(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = f.readAll();
    // Fields after the command name (which may hold blanks) in parentheses.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    // utime and stime are fields 14 and 15 of the line, 12 and 13 here.
    return (fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

double threadCpuSeconds(long tid)
{
    return statCpuSeconds(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
}

// The CPU of the live threads of this process named `name` (QThread's object
// name becomes the thread's name); 0 when there is none.
double namedThreadsCpuSeconds(const QByteArray& name, int* count = nullptr)
{
    double sum = 0;
    int n = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + "/comm"));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name)
            continue;
        sum += std::max(0.0, statCpuSeconds(tasks.filePath(tid + "/stat")));
        ++n;
    }
    if (count)
        *count = n;
    return sum;
}

// Every thread of this process, ended ones included.
double processCpuSeconds()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec
        + u.ru_stime.tv_usec / 1e6;
}

} // namespace

class bench_ftp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void download100MB();

private:
    QTemporaryDir dir;
};

void bench_ftp::initTestCase()
{
    QVERIFY(dir.isValid());
    QVERIFY(makeCertificate(dir.path(), passPhrase));
    QVERIFY(QDir().mkpath(dir.filePath("pub")));
    QFile f(dir.filePath("pub/big.dat"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    for (int i = 0; i < block.size(); ++i)
        block[i] = char((i * 131) ^ (i >> 9));
    for (qint64 written = 0; written < fileSize; written += block.size())
        QVERIFY(f.write(block) == block.size());
    QFile e(dir.filePath("pub/empty.dat"));
    QVERIFY(e.open(QIODevice::WriteOnly));
}

void bench_ftp::download100MB()
{
    const int rounds = qEnvironmentVariableIntValue("RAVELSTOCK_BENCH_ROUNDS") > 0
        ? qEnvironmentVariableIntValue("RAVELSTOCK_BENCH_ROUNDS")
        : 3;
    FtpTlsSettings tls { dir.filePath("cert.pem"), dir.filePath("key.pem"), passPhrase };
    FtpServer server(nullptr, dir.filePath("pub"), 0, "bench", "bench-pass", true, false, tls);
    QVERIFY(server.isListening());
    const QStringList ftpTls { "--ssl-reqd", "--cacert", dir.filePath("cert.pem"), "--user",
        "bench:bench-pass" };
    auto ftpUrl = [&](const char* file) {
        return QStringLiteral("ftp://127.0.0.1:%1/%2").arg(server.serverPort()).arg(file);
    };

    // The same file, the same client, openssl's own TLS server.
    const quint16 port = freePort();
    QProcess sServer;
    sServer.setWorkingDirectory(dir.filePath("pub"));
    sServer.start("openssl",
        { "s_server", "-quiet", "-WWW", "-accept", QString::number(port), "-cert",
            dir.filePath("cert.pem"), "-key", dir.filePath("key.pem"), "-pass",
            "pass:" + passPhrase });
    QVERIFY(sServer.waitForStarted(10000));
    QVERIFY(QTest::qWaitFor(
        [&] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            return probe.waitForConnected(200);
        },
        20000));
    const QString sServerStat = QStringLiteral("/proc/%1/stat").arg(sServer.processId());
    const QString httpsUrl = QStringLiteral("https://127.0.0.1:%1/big.dat").arg(port);
    const QString httpsEmptyUrl = QStringLiteral("https://127.0.0.1:%1/empty.dat").arg(port);

    // The archive tick stand-in: a default 500 ms timer of this thread.
    QVector<double> intervals;
    QElapsedTimer clock;
    qint64 last = -1;
    QTimer tick;
    tick.setInterval(500);
    connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (last >= 0)
            intervals.append((now - last) / 1e6);
        last = now;
    });

    const long guiTid = long(syscall(SYS_gettid));
    const QByteArray serverThread("FtpServer");
    QVector<double> ratios, ftpSeconds, httpsSeconds, guiShares, guiBytesShares;
    QVector<double> guiFixed, serverFixed, emptySeconds, httpsEmptySeconds, dataRatios;
    QVector<double> ftpServerCpu, sServerCpu;
    double guiTotal = 0, ftpTotal = 0, serverThreadTotal = 0;
    int serverThreads = 0;
    for (int round = 0; round < rounds; ++round) {
        // What a download costs apart from its bytes: an empty file the same way.
        const double guiEmpty0 = threadCpuSeconds(guiTid);
        const double serverEmpty0 = namedThreadsCpuSeconds(serverThread);
        const Run empty = runCurl(ftpTls + QStringList { ftpUrl("empty.dat") });
        QVERIFY2(empty.exitCode == 0, empty.err.constData());
        emptySeconds.append(empty.seconds);
        guiFixed.append(threadCpuSeconds(guiTid) - guiEmpty0);
        serverFixed.append(namedThreadsCpuSeconds(serverThread) - serverEmpty0);

        const double gui0 = threadCpuSeconds(guiTid);
        const double server0 = namedThreadsCpuSeconds(serverThread, &serverThreads);
        const double process0 = processCpuSeconds();
        last = -1;
        clock.start();
        tick.start();
        const Run ftp = runCurl(ftpTls + QStringList { ftpUrl("big.dat") });
        tick.stop();
        const double gui = threadCpuSeconds(guiTid) - gui0;
        serverThreadTotal += namedThreadsCpuSeconds(serverThread) - server0;
        // The server's threads: all of this process but this thread and curl's starter.
        ftpServerCpu.append(processCpuSeconds() - process0 - gui - ftp.helperCpuSeconds);
        QVERIFY2(ftp.exitCode == 0, ftp.err.constData());

        const Run httpsEmpty = runCurl({ "--cacert", dir.filePath("cert.pem"), httpsEmptyUrl });
        QVERIFY2(httpsEmpty.exitCode == 0, httpsEmpty.err.constData());
        httpsEmptySeconds.append(httpsEmpty.seconds);

        const double s0 = statCpuSeconds(sServerStat);
        const Run https = runCurl({ "--cacert", dir.filePath("cert.pem"), httpsUrl });
        sServerCpu.append(statCpuSeconds(sServerStat) - s0);
        QVERIFY2(https.exitCode == 0, https.err.constData());

        ftpSeconds.append(ftp.seconds);
        httpsSeconds.append(https.seconds);
        ratios.append(https.seconds / ftp.seconds);
        dataRatios.append((https.seconds - httpsEmpty.seconds) / (ftp.seconds - empty.seconds));
        guiShares.append(gui / ftp.seconds);
        guiBytesShares.append(std::max(0.0, gui - guiFixed.last()) / ftp.seconds);
        guiTotal += gui;
        ftpTotal += ftp.seconds;
        qInfo("round %d: FTP %.2f s, s_server %.2f s (FTP / s_server %.0f %%); GUI thread "
              "%.3f s CPU (%.2f %% of a core), %.3f s for an empty file",
            round + 1, ftp.seconds, https.seconds, 100.0 * ratios.last(), gui,
            100.0 * guiShares.last(), guiFixed.last());
    }
    sServer.kill();
    sServer.waitForFinished(5000);

    // The same with a clear data channel (TLS on the control channel only).
    const Run clear = runCurl({ "--ftp-ssl-control", "--cacert", dir.filePath("cert.pem"), "--user",
        "bench:bench-pass", ftpUrl("big.dat") });
    QVERIFY2(clear.exitCode == 0, clear.err.constData());

    const double mb = fileSize / 1e6;
    qInfo("FTP (TLS data):      %.1f MB/s (median %.2f s of %d)", mb / median(ftpSeconds),
        median(ftpSeconds), rounds);
    qInfo("FTP (clear data):    %.1f MB/s (%.2f s)", mb / clear.seconds, clear.seconds);
    qInfo("openssl s_server:    %.1f MB/s (median %.2f s)", mb / median(httpsSeconds),
        median(httpsSeconds));
    qInfo("FTP / s_server:      %.0f %% (median of the rounds; %.0f .. %.0f %%)",
        100.0 * median(ratios), 100.0 * *std::min_element(ratios.begin(), ratios.end()),
        100.0 * *std::max_element(ratios.begin(), ratios.end()));
    qInfo("FTP / s_server, an empty file's time taken off both: %.0f %% (%.0f .. %.0f %%); "
          "an empty file takes FTP %.2f s, s_server %.2f s (medians)",
        100.0 * median(dataRatios), 100.0 * *std::min_element(dataRatios.begin(), dataRatios.end()),
        100.0 * *std::max_element(dataRatios.begin(), dataRatios.end()), median(emptySeconds),
        median(httpsEmptySeconds));
    qInfo("CPU per download:    FTP server %.3f s, s_server %.3f s (medians)", median(ftpServerCpu),
        median(sServerCpu));
    qInfo("An empty file's download costs the GUI thread %.3f s CPU and the FTP server thread "
          "%.3f s (medians)",
        median(guiFixed), median(serverFixed));
    qInfo("GUI thread during a TLS download: %.2f %% of a core (median; all rounds %.3f s of "
          "%.2f s), the bytes %.2f %%",
        100.0 * median(guiShares), guiTotal, ftpTotal, 100.0 * median(guiBytesShares));
    if (serverThreads > 0)
        qInfo("FTP server thread during the TLS downloads: %.3f s CPU (%.1f %% of a core)",
            serverThreadTotal, 100.0 * serverThreadTotal / ftpTotal);
    if (!intervals.isEmpty()) {
        const auto [lo, hi] = std::minmax_element(intervals.begin(), intervals.end());
        double worst = 0;
        for (double v : intervals)
            worst = std::max(worst, std::abs(v - 500.0));
        qInfo("500 ms tick during the last transfer: %d ticks, %.1f .. %.1f ms, worst deviation "
              "%.1f ms",
            int(intervals.size()), *lo, *hi, worst);
    } else {
        qInfo("500 ms tick: the last transfer took less than two ticks");
    }
}

QTEST_GUILESS_MAIN(bench_ftp)
#include "bench_ftp.moc"
