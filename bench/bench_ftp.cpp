// Download speed of the FTP server over loopback (TLS on control and data)
// against openssl s_server serving the same file over HTTPS to the same curl,
// and the jitter of a 500 ms GUI-thread tick (the archive writer's period)
// while the transfer runs in the same event loop, and the CPU share of this
// (the GUI) thread during the download, from /proc/self/task/<tid>/stat.
#include "CommunicatePC/FtpServer.h"
#include "support/TlsFixture.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>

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
};

Run runCurl(const QStringList& args)
{
    QProcess p;
    QElapsedTimer t;
    // A real event loop, as the program runs (QTest::qWaitFor sleeps 10 ms
    // between its passes, which would throttle the server).
    QEventLoop loop;
    QObject::connect(&p, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop,
        &QEventLoop::quit);
    QObject::connect(&p, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    t.start();
    p.start("curl",
        args
            + QStringList {
                "--silent", "--show-error", "-o", "/dev/null", "-w", "%{speed_download}" });
    loop.exec();
    p.waitForFinished(1000);
    Run r;
    r.seconds = t.nsecsElapsed() / 1e9;
    r.exitCode = p.exitCode();
    r.curlBytesPerSecond = p.readAllStandardOutput().trimmed().toDouble();
    r.err = p.readAllStandardError();
    return r;
}

// User plus system CPU seconds of one thread of this process.
double threadCpuSeconds(long tid)
{
    QFile f(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = f.readAll();
    // Fields after the command name (which may hold blanks) in parentheses.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    // utime and stime are fields 14 and 15 of the line, 12 and 13 here.
    return (fields.at(11).toLongLong() + fields.at(12).toLongLong())
        / double(sysconf(_SC_CLK_TCK));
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
    FtpTlsSettings tls { dir.filePath("cert.pem"), dir.filePath("key.pem"), passPhrase };
    FtpServer server(nullptr, dir.filePath("pub"), 0, "bench", "bench-pass", true, false, tls);
    QVERIFY(server.isListening());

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
    clock.start();
    tick.start();

    // What a download costs this thread apart from its bytes (curl's start,
    // the control connection, its TLS handshake): an empty file the same way.
    const long guiTid = long(syscall(SYS_gettid));
    const double emptyBefore = threadCpuSeconds(guiTid);
    const Run empty = runCurl(
        { "--ssl-reqd", "--cacert", dir.filePath("cert.pem"), "--user", "bench:bench-pass",
            QStringLiteral("ftp://127.0.0.1:%1/empty.dat").arg(server.serverPort()) });
    QVERIFY2(empty.exitCode == 0, empty.err.constData());
    const double guiOverhead = threadCpuSeconds(guiTid) - emptyBefore;
    const double guiCpuBefore = threadCpuSeconds(guiTid);
    const Run ftp = runCurl(
        { "--ssl-reqd", "--cacert", dir.filePath("cert.pem"), "--user", "bench:bench-pass",
            QStringLiteral("ftp://127.0.0.1:%1/big.dat").arg(server.serverPort()) });
    const double guiCpu = threadCpuSeconds(guiTid) - guiCpuBefore;
    tick.stop();
    QVERIFY2(ftp.exitCode == 0, ftp.err.constData());
    // The same with a clear data channel (TLS on the control channel only).
    const Run clear = runCurl(
        { "--ftp-ssl-control", "--cacert", dir.filePath("cert.pem"), "--user", "bench:bench-pass",
            QStringLiteral("ftp://127.0.0.1:%1/big.dat").arg(server.serverPort()) });
    QVERIFY2(clear.exitCode == 0, clear.err.constData());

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
    const Run https = runCurl({ "--cacert", dir.filePath("cert.pem"),
        QStringLiteral("https://127.0.0.1:%1/big.dat").arg(port) });
    sServer.kill();
    sServer.waitForFinished(5000);
    QVERIFY2(https.exitCode == 0, https.err.constData());

    const double mb = fileSize / 1e6;
    qInfo("FTP (TLS data):      %.1f MB/s (%.2f s; curl says %.1f MB/s)", mb / ftp.seconds,
        ftp.seconds, ftp.curlBytesPerSecond / 1e6);
    qInfo("FTP (clear data):    %.1f MB/s (%.2f s)", mb / clear.seconds, clear.seconds);
    qInfo("openssl s_server:    %.1f MB/s (%.2f s; curl says %.1f MB/s)", mb / https.seconds,
        https.seconds, https.curlBytesPerSecond / 1e6);
    qInfo("FTP / s_server:      %.0f %%", 100.0 * https.seconds / ftp.seconds);
    qInfo("GUI thread during the TLS download: %.3f s CPU of %.2f s (%.1f %% of a core); "
          "an empty file's download costs it %.3f s, so the bytes take %.1f %% of a core",
        guiCpu, ftp.seconds, 100.0 * guiCpu / ftp.seconds, guiOverhead,
        100.0 * std::max(0.0, guiCpu - guiOverhead) / ftp.seconds);
    if (!intervals.isEmpty()) {
        const auto [lo, hi] = std::minmax_element(intervals.begin(), intervals.end());
        double worst = 0;
        for (double v : intervals)
            worst = std::max(worst, std::abs(v - 500.0));
        qInfo("500 ms tick during the transfer: %d ticks, %.1f .. %.1f ms, worst deviation %.1f ms",
            int(intervals.size()), *lo, *hi, worst);
    } else {
        qInfo("500 ms tick: the transfer took less than two ticks");
    }
}

QTEST_GUILESS_MAIN(bench_ftp)
#include "bench_ftp.moc"
