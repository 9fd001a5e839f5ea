#include "Archive/cArchiveCodec.h"
#include "CommunicatePC/FtpListCommand.h"
#include "CommunicatePC/FtpRetrCommand.h"
#include "CommunicatePC/FtpServer.h"
#include "CommunicatePC/SslServer.h"
#include "support/ArchiveFixture.h"
#include "support/DrivenClock.h"
#include "support/EventTurns.h"
#include "support/FtpRootFixture.h"
#include "support/HeapInUse.h"
#include "support/LogCapture.h"
#include "support/TempRoot.h"
#include "support/TlsFixture.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QSemaphore>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <memory>
#include <vector>

namespace {

const QString user = QStringLiteral("archive");
const QString password = QStringLiteral("s3cret");
const QString passPhrase = QStringLiteral("key phrase 1");
// Paces of the simulated clients (on the test's clock): one that keeps
// asking, one busy enough to stay inside the idle time.
constexpr int clientPaceMs = 200;
constexpr int busyPaceMs = 500;

QByteArray patternBytes(int size)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 7 + i / 251) & 0xff);
    return b;
}

// A client program run while this thread's event loop keeps serving.
struct ClientRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

ClientRun runClient(const QString& program, const QStringList& args, int timeoutMs = 60000)
{
    QProcess p;
    p.start(program, args);
    ClientRun r;
    if (!p.waitForStarted(10000))
        return r;
    (void)QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, timeoutMs);
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(5000);
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

QByteArray runClientVersion()
{
    QProcess p;
    p.start("curl", { "--version" });
    p.waitForFinished(10000);
    return p.readAllStandardOutput();
}

// Everything a data socket receives until the server closes it.
QByteArray readUntilClosed(QAbstractSocket& data, int timeoutMs = 30000)
{
    QByteArray got;
    (void)QTest::qWaitFor(
        [&] {
            got += data.readAll();
            return data.state() == QAbstractSocket::UnconnectedState;
        },
        timeoutMs);
    return got + data.readAll();
}

// A control connection spoken line by line.
class RawClient
{
public:
    bool open(quint16 port, const QHostAddress& from = QHostAddress())
    {
        if (!from.isNull())
            socket.bind(from);
        socket.connectToHost(QHostAddress::LocalHost, port);
        return QTest::qWaitFor(
                   [&] { return socket.state() == QAbstractSocket::ConnectedState; }, 10000)
            && line().startsWith("220 ");
    }
    QString line(int timeoutMs = 15000)
    {
        if (!QTest::qWaitFor([&] { return socket.canReadLine(); }, timeoutMs))
            return QStringLiteral("<no reply>");
        return QString::fromUtf8(socket.readLine()).trimmed();
    }
    QString cmd(const QString& c)
    {
        socket.write((c + QStringLiteral("\r\n")).toUtf8());
        return line();
    }
    bool startTls()
    {
        if (!cmd(QStringLiteral("AUTH TLS")).startsWith("234 "))
            return false;
        socket.setPeerVerifyMode(QSslSocket::VerifyNone);
        socket.startClientEncryption();
        return QTest::qWaitFor([&] { return socket.isEncrypted(); }, 15000);
    }
    bool login(const QString& u = user, const QString& p = password)
    {
        return startTls() && cmd("USER " + u).startsWith("331 ")
            && cmd("PASS " + p).startsWith("230 ");
    }
    bool closed(int timeoutMs = 15000)
    {
        return QTest::qWaitFor(
            [&] { return socket.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
    }
    // The port of a "227 Entering Passive Mode (h1,h2,h3,h4,p1,p2)." reply.
    static int pasvPort(const QString& reply)
    {
        const QRegularExpressionMatch m
            = QRegularExpression("\\((\\d+),(\\d+),(\\d+),(\\d+),(\\d+),(\\d+)\\)").match(reply);
        return m.hasMatch() ? m.captured(5).toInt() * 256 + m.captured(6).toInt() : -1;
    }

    QSslSocket socket;
};

// PROT C, PASV and a RETR whose data the client reads slowly, so that the
// transfer keeps running; true once it has begun (150). The client's socket
// holds at most clientBuffer bytes unread.
bool beginSlowDownload(RawClient& c, QTcpSocket& data, qint64 clientBuffer = 16 * 1024)
{
    if (!c.cmd("PROT C").startsWith("200 "))
        return false;
    data.setReadBufferSize(clientBuffer);
    data.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    // From the control connection's address: only that one may use the port.
    if (data.state() == QAbstractSocket::UnconnectedState)
        data.bind(c.socket.localAddress());
    data.connectToHost(QHostAddress::LocalHost, quint16(RawClient::pasvPort(c.cmd("PASV"))));
    return QTest::qWaitFor([&] { return data.state() == QAbstractSocket::ConnectedState; }, 10000)
        && c.cmd("RETR data/long.dat")
        == QStringLiteral("150 File status okay; about to open data connection.");
}

// Entries of a /proc folder of this process (its threads, its descriptors).
int procEntries(const char* folder)
{
    return QDir(QString::fromLatin1(folder))
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
        .size();
}

// A thread of this process of that name is still running.
bool threadRunning(const QByteArray& name)
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            return true;
    }
    return false;
}

// Warnings (and worse) on the debug output while it lives, from any thread.
class WarningCapture
{
public:
    WarningCapture()
    {
        QMutexLocker locker(&mutex());
        texts().clear();
        previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext&, const QString& text) {
                QMutexLocker locker(&mutex());
                if (type != QtDebugMsg && type != QtInfoMsg)
                    texts() << text;
            });
    }
    ~WarningCapture() { qInstallMessageHandler(previous); }
    QStringList all() const
    {
        QMutexLocker locker(&mutex());
        return texts();
    }

private:
    static QMutex& mutex()
    {
        static QMutex m;
        return m;
    }
    static QStringList& texts()
    {
        static QStringList t;
        return t;
    }
    QtMessageHandler previous = nullptr;
};

// A client that has logged in, asked for a download and takes nothing of it
// beyond its first byte and a 4 KiB window.
struct SlowReader
{
    RawClient control;
    QTcpSocket data;
    bool start(quint16 port, const QHostAddress& from)
    {
        // Bound first, so that the small window holds from the connect on.
        // Once the first byte is in, the transfer's pace is being watched.
        return control.open(port, from) && control.login() && data.bind(from)
            && (data.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096), true)
            && beginSlowDownload(control, data, 1)
            && QTest::qWaitFor([&] { return data.bytesAvailable() > 0; }, 10000);
    }
};

// 16 readers, 4 addresses x 4, each with its download going.
bool startSlowReaders(std::vector<std::unique_ptr<SlowReader>>& readers, quint16 port)
{
    for (int i = 0; i < 16; ++i) {
        readers.push_back(std::make_unique<SlowReader>());
        if (!readers.back()->start(
                port, QHostAddress(QStringLiteral("127.0.0.%1").arg(10 + i % 4))))
            return false;
    }
    return true;
}

// The last reply of each reader whose control connection is still open;
// displaced counts the others, which made room for another client.
template <typename Reader>
QStringList lastReplies(std::vector<std::unique_ptr<Reader>>& readers, int* displaced)
{
    QStringList replies;
    *displaced = 0;
    for (auto& r : readers) {
        if (r->control.socket.state() == QAbstractSocket::ConnectedState)
            replies << r->control.line();
        else
            ++*displaced;
    }
    return replies;
}

// count empty files in a new folder, named as hour files with now and then
// a capital.
bool makeFolderOf(const QString& folder, int count)
{
    if (!QDir().mkpath(folder))
        return false;
    for (int i = 0; i < count; ++i) {
        QFile f(folder
            + QStringLiteral("/%1_%2.dat")
                  .arg(i % 5 ? "2026" : "Hour")
                  .arg(i, 5, 10, QLatin1Char('0')));
        if (!f.open(QIODevice::WriteOnly))
            return false;
    }
    return true;
}

// A client with the account that asks, once logged in, for a listing it
// then takes one byte a second (reads) or nothing at all, through a 4 KiB
// window; its data channel is clear.
struct ListReader
{
    RawClient control;
    QTcpSocket data;
    bool reads = false;
    bool prepare(quint16 port, const QHostAddress& from)
    {
        return control.open(port, from) && control.login()
            && control.cmd("PROT C").startsWith("200 ") && data.bind(from)
            && (data.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096), true)
            && (data.setReadBufferSize(1), true)
            && (data.connectToHost(
                    QHostAddress::LocalHost, quint16(RawClient::pasvPort(control.cmd("PASV")))),
                QTest::qWaitFor(
                    [&] { return data.state() == QAbstractSocket::ConnectedState; }, 10000));
    }
    bool list(const QString& command)
    {
        return control.cmd(command)
            == QStringLiteral("150 File status okay; about to open data connection.")
            && QTest::qWaitFor([&] { return data.bytesAvailable() > 0; }, 10000);
    }
    // A second of its pace.
    void second()
    {
        if (reads)
            data.read(1);
    }
};

// A client with the account from 127.0.0.2 that fetches a/c/file.txt; false
// when it finds no place ("421") or is not served.
bool honestFetch(quint16 port)
{
    RawClient honest;
    if (!honest.open(port, QHostAddress(QStringLiteral("127.0.0.2"))) || !honest.login()
        || !honest.cmd("PROT C").startsWith("200 "))
        return false;
    QTcpSocket data;
    data.bind(QHostAddress(QStringLiteral("127.0.0.2")));
    data.connectToHost(QHostAddress::LocalHost, quint16(RawClient::pasvPort(honest.cmd("PASV"))));
    if (!QTest::qWaitFor([&] { return data.state() == QAbstractSocket::ConnectedState; }, 10000))
        return false;
    return honest.cmd("RETR a/c/file.txt")
        == QStringLiteral("150 File status okay; about to open data connection.")
        && readUntilClosed(data) == QByteArray("inside a/c")
        && honest.line() == QStringLiteral("226 Closing data connection.");
}

} // namespace

class tst_ftpserver : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void curlClient_data();
    void curlClient();
    void curlResumesDownload();
    void archiveHoursWaitingOffTheCard();
    void lftpWithForcedTls_data();
    void lftpWithForcedTls();
    void refusedInReadOnlyMode_data();
    void refusedInReadOnlyMode();
    void pathsStayUnderRoot_data();
    void pathsStayUnderRoot();
    void linkOutOfRootNotDownloaded();
    void namesListedByNlstAreFetched();
    void blankNamesBesideTheirTwins_data();
    void blankNamesBesideTheirTwins();
    void clientsFetchWhatNlstListed_data();
    void clientsFetchWhatNlstListed();
    void loginRules_data();
    void loginRules();
    void emptyAccountNeverLogsIn_data();
    void emptyAccountNeverLogsIn();
    void plainTextAfterAuthIsDropped();
    void wrongPasswordsHeldPerAddress();
    void parallelGuessesWaitForEachOther();
    void clientCapAndIdleTimeout();
    void notLoggedInClientsLeaveRoom();
    void notLoggedInClientsAreTimed();
    void notLoggedInShareUnderSetLimits();
    void passiveHangersLeaveRoom();
    void runningDownloadKeepsItsPlace();
    void stalledTransferEndsWith426_data();
    void stalledTransferEndsWith426();
    void crawlingDownloadGivesItsPlace();
    void honestClientServedBesideSlowReaders();
    void honestClientServedBesideFreshWave();
    void listingTextAsQDirGivesIt_data();
    void listingTextAsQDirGivesIt();
    void listingReadersHoldNeitherMemoryNorPlaces();
    void takenPortTriedAgainEverySecond();
    void wrongPasswordOfClosedConnectionCounts();
    void wrongPasswordIsNoActivity();
    void waitingLoginKeepsItsPlace();
    void protAndPortRefusals();
    void restOffsets();
    void transferGoesOnWhileThisThreadIsBusy_data();
    void transferGoesOnWhileThisThreadIsBusy();
    void transferThreadsJoined();
    void passiveChannelOnlyForOwnPeer();
    void failedActiveConnectAnswers425();
    void activeChannelWithTls_data();
    void activeChannelWithTls();
    void overlongLineEndsConnection();
    void dataChannelClosedBeforeCommand_data();
    void dataChannelClosedBeforeCommand();
    void listingBrokenOffIsNoSuccess();
    void clientsClosingDataChannelEarly_data();
    void clientsClosingDataChannelEarly();
    void commandsAndRepliesInOrder();
    void quitDuringDownloadWaitsForTransfer();
    void writableServerStoresUpload();
    void servedWhileCreatorThreadIsBlocked_data();
    void servedWhileCreatorThreadIsBlocked();
    void stopsWithClientsInEveryState();
    void keyReadOnceAtStart();
    void deviceKeyMadeByTheServer();

private:
    QString url(const QString& path = QString()) const
    {
        return QStringLiteral("ftp://127.0.0.1:%1/%2").arg(server->serverPort()).arg(path);
    }
    QStringList curlBase() const
    {
        return { "--silent", "--show-error", "--ssl-reqd", "--cacert", dir.filePath("cert.pem"),
            "--user", user + ":" + password, "--max-time", "60" };
    }

    QTemporaryDir dir;
    QString root;
    FtpTlsSettings tls;
    FtpServer* server = nullptr;
    QByteArray big;
    QByteArray longFile;
};

void tst_ftpserver::initTestCase()
{
    QVERIFY(dir.isValid());
    if (QStandardPaths::findExecutable("openssl").isEmpty()
        || QStandardPaths::findExecutable("curl").isEmpty()
        || QStandardPaths::findExecutable("lftp").isEmpty())
        QFAIL("openssl, curl and lftp are needed (scripts/setup.sh installs them)");

    // A certificate for 127.0.0.1 and its key, encrypted with a pass phrase.
    QVERIFY(makeCertificate(dir.path(), passPhrase));
    QFile key(dir.filePath("key.pem"));
    QVERIFY(key.open(QIODevice::ReadOnly));
    QVERIFY(key.readAll().contains("BEGIN ENCRYPTED PRIVATE KEY"));
    tls.ftpCertificateFile = dir.filePath("cert.pem");
    tls.ftpKeyFile = dir.filePath("key.pem");
    tls.ftpKeyPassPhrase = passPhrase;

    // The published folder and what lies beside it, with the transfers' files.
    root = makeFtpRoot(dir.path());
    QVERIFY(!root.isEmpty());
    QVERIFY(QDir().mkpath(root + "/data"));
    QVERIFY(QDir().mkpath(root + "/empty"));
    auto put = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    big = patternBytes(3 * 1024 * 1024 + 12345);
    QVERIFY(put(root + "/data/2026_12_15_07.dat", big));
    longFile = patternBytes(40 * 1024 * 1024);
    QVERIFY(put(root + "/data/long.dat", longFile));
    QVERIFY(put(root + "/.hidden", "x"));

    server = new FtpServer(nullptr, root, 0, user, password, true, false, tls);
    QVERIFY(server->isListening());
}

void tst_ftpserver::cleanupTestCase()
{
    delete server;
}

void tst_ftpserver::curlClient_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("expected"); // empty: a listing
    QTest::newRow("list") << QStringList() << QString() << QByteArray();
    QTest::newRow("list, active") << QStringList { "-P", "127.0.0.1" } << QString() << QByteArray();
    QTest::newRow("download") << QStringList() << "data/2026_12_15_07.dat" << QByteArray("big");
    QTest::newRow("download, active")
        << QStringList { "-P", "127.0.0.1" } << "data/2026_12_15_07.dat" << QByteArray("big");
    QTest::newRow("download, clear data channel")
        << QStringList { "--ftp-ssl-control" } << "a/c/file.txt" << QByteArray("inside a/c");
}

void tst_ftpserver::curlClient()
{
    QFETCH(QStringList, extra);
    QFETCH(QString, path);
    QFETCH(QByteArray, expected);
    const QString out = dir.filePath("download.bin");
    QFile::remove(out);
    const ClientRun r
        = runClient("curl", curlBase() + extra + QStringList { "-o", out, url(path) });
    // curl 7.88 fails on every accepted active data connection, whatever the
    // server (fixed in curl 8.0); the raw client and lftp cover active mode.
    if (extra.contains("-P") && r.err.contains("sa_addr inet_ntop() failed")
        && runClientVersion().startsWith("curl 7.88"))
        QSKIP("this curl cannot accept active data connections");
    QVERIFY2(r.exitCode == 0, r.err.right(300).constData());
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray got = f.readAll();
    if (expected.isEmpty()) {
        const QStringList lines
            = QString::fromUtf8(got).split(QRegularExpression("[\r\n]+"), Qt::SkipEmptyParts);
        QStringList names;
        for (const QString& l : lines)
            names << l.section(' ', -1);
        QVERIFY2(names.contains("data") && names.contains("a") && names.contains("escape"),
            got.constData());
        QVERIFY(names.contains(".") && names.contains(".."));
        QVERIFY(!names.contains(".hidden"));
        for (const QString& l : lines) {
            if (l.endsWith(" data"))
                QVERIFY2(l.startsWith("drwx"), qPrintable(l));
            if (l.endsWith(" escape"))
                QVERIFY2(l.startsWith("l"), qPrintable(l));
        }
    } else if (expected == "big") {
        // Compared by cmp as well: byte for byte.
        QFile ref(dir.filePath("big.ref"));
        QVERIFY(ref.open(QIODevice::WriteOnly));
        ref.write(big);
        ref.close();
        QCOMPARE(QProcess::execute("cmp", { out, ref.fileName() }), 0);
    } else {
        QCOMPARE(got, expected);
    }
}

void tst_ftpserver::curlResumesDownload()
{
    const QString out = dir.filePath("resumed.bin");
    QFile part(out);
    QVERIFY(part.open(QIODevice::WriteOnly));
    part.write(big.left(1000));
    part.close();
    const ClientRun r = runClient(
        "curl", curlBase() + QStringList { "-C", "-", "-o", out, url("data/2026_12_15_07.dat") });
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QVERIFY(part.open(QIODevice::ReadOnly));
    QCOMPARE(part.size(), qint64(big.size()));
    QVERIFY(part.readAll() == big);
}

// The archive published from the card while finished hours wait in
// "./archive/" (the card was read-only when they ended): "data/" lists and
// sends each hour whole, its part on the card and the waiting one joined, and
// nothing is written anywhere.
void tst_ftpserver::archiveHoursWaitingOffTheCard()
{
    TempRoot temp;
    QVERIFY(QDir().mkpath(temp.file("/sys/block/mmcblk0")));
    const QString card = temp.file("/sdcard/archive/");
    QVERIFY(QDir().mkpath(card + "data"));
    const ArchiveFixture::Counts counts { 1, 1, 0, 0, 0, 0, 0 };
    const QDateTime h12(QDate(2024, 3, 5), QTime(12, 0));
    const QDateTime h13(QDate(2024, 3, 5), QTime(13, 0));
    // Hour 13: the PC link's copy of its first 152 records on the card, all
    // 314 waiting; hour 12 waits alone; hour 11 is on the card only.
    const QList<sTickCh> hour13
        = ArchiveFixture::series(ArchiveFixture::timeOf(h13), 314, counts, 2000);
    const QByteArray whole13 = ArchiveFixture::bytes(hour13);
    const QByteArray hour12
        = ArchiveFixture::bytes(ArchiveFixture::series(ArchiveFixture::timeOf(h12), 40, counts));
    const QByteArray hour11 = ArchiveFixture::bytes(
        ArchiveFixture::series(ArchiveFixture::timeOf(h12.addSecs(-3600)), 7, counts));
    QVERIFY(ArchiveFixture::write(card + "data/2024_03_05-13.dat", hour13.mid(0, 152)));
    QVERIFY(ArchiveFixture::write("./archive/2024_03_05-13.dat", whole13));
    QVERIFY(ArchiveFixture::write("./archive/2024_03_05-12.dat", hour12));
    QVERIFY(ArchiveFixture::write(card + "data/2024_03_05-11.dat", hour11));
    const QByteArray onCard13 = ArchiveFixture::bytes(hour13.mid(0, 152));

    FtpServer ftp(nullptr, card, 0, user, password, true, false, tls);
    QVERIFY(ftp.isListening());
    const auto at = [&ftp](const QString& path) {
        return QStringLiteral("ftp://127.0.0.1:%1/%2").arg(ftp.serverPort()).arg(path);
    };
    const QString out = dir.filePath("hour.bin");
    const auto fetch = [&](const QStringList& extra, const QString& path) {
        QFile::remove(out);
        const ClientRun r
            = runClient("curl", curlBase() + extra + QStringList { "-o", out, at(path) });
        QFile f(out);
        return r.exitCode == 0 && f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("failed");
    };

    QMap<QString, qint64> listed;
    const QString listing = QString::fromUtf8(fetch({}, "data/"));
    for (const QString& line : listing.split(QRegularExpression("[\r\n]+"), Qt::SkipEmptyParts))
        listed.insert(line.section(' ', -1), line.simplified().section(' ', 3, 3).toLongLong());
    QCOMPARE(listed.value("2024_03_05-13.dat", -1), qint64(whole13.size()));
    QCOMPARE(listed.value("2024_03_05-12.dat", -1), qint64(hour12.size()));
    QCOMPARE(listed.value("2024_03_05-11.dat", -1), qint64(hour11.size()));

    const QByteArray got13 = fetch({}, "data/2024_03_05-13.dat");
    QCOMPARE(cArchiveCodec::readHourRecords(got13).size(), 314);
    QCOMPARE(got13, whole13);
    QCOMPARE(fetch({}, "data/2024_03_05-12.dat"), hour12);
    QCOMPARE(fetch({}, "data/2024_03_05-11.dat"), hour11);
    // From an offset (REST), and the size a client asks first (SIZE).
    QCOMPARE(fetch({ "-r", "1000-" }, "data/2024_03_05-13.dat"), whole13.mid(1000));
    const ClientRun head
        = runClient("curl", curlBase() + QStringList { "-I", at("data/2024_03_05-13.dat") });
    QVERIFY2(head.out.contains("Content-Length: " + QByteArray::number(whole13.size())),
        head.out.constData());

    // Read only: every file as it was, nothing added.
    QFile f13(card + "data/2024_03_05-13.dat");
    QVERIFY(f13.open(QIODevice::ReadOnly));
    QCOMPARE(f13.readAll(), onCard13);
    QCOMPARE(QDir(card + "data").entryList(QDir::Files),
        QStringList({ "2024_03_05-11.dat", "2024_03_05-13.dat" }));
    QCOMPARE(QDir("./archive").entryList(QDir::Files),
        QStringList({ "2024_03_05-12.dat", "2024_03_05-13.dat" }));
}

void tst_ftpserver::lftpWithForcedTls_data()
{
    QTest::addColumn<bool>("passive");
    QTest::newRow("passive") << true;
    QTest::newRow("active") << false;
}

void tst_ftpserver::lftpWithForcedTls()
{
    QFETCH(bool, passive);
    const QString out = dir.filePath("lftp.bin");
    QFile::remove(out);
    const QString script = QStringLiteral(
        "set ftp:ssl-force true; set ftp:ssl-protect-data true; set ftp:passive-mode %7; "
        "set ssl:ca-file %1; set net:max-retries 1; set net:timeout 20; "
        "open -u %2,%3 -p %4 127.0.0.1; cls -1 /; get -O %5 /a/c/file.txt; "
        "get /data/2026_12_15_07.dat -o %6")
                               .arg(dir.filePath("cert.pem"), user, password)
                               .arg(server->serverPort())
                               .arg(dir.path(), out)
                               .arg(passive ? "true" : "false");
    const ClientRun r = runClient("lftp", { "-c", script });
    QVERIFY2(r.exitCode == 0, (r.out + r.err).constData());
    QVERIFY2(r.out.contains("data/") || r.out.contains("data"), r.out.constData());
    QFile small(dir.filePath("file.txt"));
    QVERIFY(small.open(QIODevice::ReadOnly));
    QCOMPARE(small.readAll(), QByteArray("inside a/c"));
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll() == big);
}

void tst_ftpserver::refusedInReadOnlyMode_data()
{
    QTest::addColumn<QString>("command");
    for (const char* c : { "STOR x.txt", "APPE x.txt", "MKD new", "RMD empty", "DELE escape",
             "RNFR a", "RNTO b", "stor lower.txt" })
        QTest::newRow(c) << QString::fromLatin1(c);
}

void tst_ftpserver::refusedInReadOnlyMode()
{
    QFETCH(QString, command);
    RawClient c;
    QVERIFY(c.open(server->serverPort()));
    // Before login the login check answers first.
    QCOMPARE(c.cmd(command), QStringLiteral("530 You must log in first."));
    QVERIFY(c.login());
    QCOMPARE(c.cmd(command), QStringLiteral("550 Can't do that in read-only mode."));
    QVERIFY(QFileInfo(root + "/empty").isDir());
    QVERIFY(!QFileInfo::exists(root + "/new") && !QFileInfo::exists(root + "/x.txt"));
}

void tst_ftpserver::pathsStayUnderRoot_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("sizeReply");
    // The other mappings are tst_ftppaths' cases.
    QTest::newRow("dot-dot") << "../../etc/passwd"
                             << "213 17";
    QTest::newRow("link to a folder outside")
        << "outdir/secret.txt"
        << "550 Requested action not taken; file unavailable.";
    QTest::newRow("sibling by path") << "../pub2/sibling.txt"
                                     << "550 Requested action not taken; file unavailable.";
    QTest::newRow("out through a link and back in") << "outdir/pub/a/c/file.txt"
                                                    << "213 10";
}

void tst_ftpserver::pathsStayUnderRoot()
{
    QFETCH(QString, path);
    QFETCH(QString, sizeReply);
    RawClient c;
    QVERIFY(c.open(server->serverPort()));
    QVERIFY(c.login());
    QCOMPARE(c.cmd("SIZE " + path), sizeReply);
    QCOMPARE(
        c.cmd("CWD outdir"), QStringLiteral("550 Requested action not taken; file unavailable."));
    QCOMPARE(c.cmd("CWD ../../a\\c"), QStringLiteral("250 Requested file action okay, completed."));
    QCOMPARE(c.cmd("PWD"), QStringLiteral("257 \"/a/c\""));
    QCOMPARE(c.cmd("CDUP"), QStringLiteral("250 Requested file action okay, completed."));
    QCOMPARE(c.cmd("CDUP"), QStringLiteral("250 Requested file action okay, completed."));
    QCOMPARE(c.cmd("CDUP"), QStringLiteral("250 Requested file action okay, completed."));
    QCOMPARE(c.cmd("PWD"), QStringLiteral("257 \"/\""));
}

void tst_ftpserver::linkOutOfRootNotDownloaded()
{
    for (const QString& path : { QStringLiteral("escape"), QStringLiteral("outdir/secret.txt"),
             QStringLiteral("sib/sibling.txt"), QStringLiteral("sibfile") }) {
        const QString out = dir.filePath("escaped.bin");
        QFile::remove(out);
        const ClientRun r = runClient("curl", curlBase() + QStringList { "-o", out, url(path) });
        QVERIFY(r.exitCode != 0);
        QFile f(out);
        const QByteArray got = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        QVERIFY(!got.contains("outside") && !got.contains("beside"));
    }
    const ClientRun r = runClient("curl", curlBase() + QStringList { url("outdir/") });
    QVERIFY(r.exitCode != 0);
    QVERIFY(!r.out.contains("secret.txt"));
}

// NLST gives every name after a blank; the name as given, blank and all,
// is what a client asks for next, alone or behind the path it listed.
void tst_ftpserver::namesListedByNlstAreFetched()
{
    RawClient c;
    QVERIFY(c.open(server->serverPort()));
    QVERIFY(c.login());
    QCOMPARE(c.cmd("PROT C"), QStringLiteral("200 Command okay."));
    const auto transfer = [&c](const QString& command, QByteArray* got) {
        const int port = RawClient::pasvPort(c.cmd("PASV"));
        QTcpSocket data;
        data.connectToHost(QHostAddress::LocalHost, quint16(port));
        if (!QTest::qWaitFor(
                [&] { return data.state() == QAbstractSocket::ConnectedState; }, 10000))
            return QStringLiteral("<no data channel>");
        const QString started = c.cmd(command);
        if (!started.startsWith("150 "))
            return started;
        *got = readUntilClosed(data);
        return c.line();
    };
    QByteArray listing;
    QCOMPARE(transfer("NLST /a/c", &listing), QStringLiteral("226 Closing data connection."));
    QCOMPARE(listing, QByteArray(" .\r\n ..\r\n file.txt\r\n"));
    const QString name = QStringLiteral(" file.txt");
    QCOMPARE(c.cmd("SIZE /a/c/" + name), QStringLiteral("213 10"));
    QByteArray got;
    QCOMPARE(transfer("RETR /a/c/" + name, &got), QStringLiteral("226 Closing data connection."));
    QCOMPARE(got, QByteArray("inside a/c"));
    // A listed folder is entered and listed the same way.
    QCOMPARE(transfer("NLST /a", &listing), QStringLiteral("226 Closing data connection."));
    QVERIFY2(listing.contains("\r\n c\r\n"), listing.constData());
    QCOMPARE(transfer("NLST /a/ c", &listing), QStringLiteral("226 Closing data connection."));
    QVERIFY2(listing.endsWith(" file.txt\r\n"), listing.constData());
    QCOMPARE(c.cmd("CWD / a/ c"), QStringLiteral("250 Requested file action okay, completed."));
    QCOMPARE(c.cmd("SIZE" + QString(" ") + name), QStringLiteral("213 10"));
    QCOMPARE(c.cmd("CWD /"), QStringLiteral("250 Requested file action okay, completed."));
    // Only a name that is not there otherwise; nothing outside the root.
    QCOMPARE(c.cmd("SIZE /a/c/  nothing"),
        QStringLiteral("550 Requested action not taken; file unavailable."));
    QCOMPARE(c.cmd("SIZE / escape"),
        QStringLiteral("550 Requested action not taken; file unavailable."));
    QCOMPARE(c.cmd("SIZE / ../ ../secret.txt"),
        QStringLiteral("550 Requested action not taken; file unavailable."));
}

void tst_ftpserver::blankNamesBesideTheirTwins_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    // A name with its leading blank and the same name without it, both there:
    // each fetches its own file.
    QTest::newRow("with the blank") << "/twins/ a.txt" << QByteArray("with a blank");
    QTest::newRow("without") << "/twins/a.txt" << QByteArray("no blank");
    QTest::newRow("folder as NLST lists it") << "/ twins/ a.txt" << QByteArray("with a blank");
}

void tst_ftpserver::blankNamesBesideTheirTwins()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QVERIFY(makeTwins(root));
    RawClient c;
    QVERIFY(c.open(server->serverPort()));
    QVERIFY(c.login());
    QCOMPARE(c.cmd("SIZE " + name), QStringLiteral("213 %1").arg(content.size()));
    QCOMPARE(c.cmd("PROT C"), QStringLiteral("200 Command okay."));
    QTcpSocket data;
    data.connectToHost(QHostAddress::LocalHost, quint16(RawClient::pasvPort(c.cmd("PASV"))));
    QVERIFY(
        QTest::qWaitFor([&] { return data.state() == QAbstractSocket::ConnectedState; }, 10000));
    QCOMPARE(c.cmd("RETR " + name),
        QStringLiteral("150 File status okay; about to open data connection."));
    QCOMPARE(readUntilClosed(data), content);
    QCOMPARE(c.line(), QStringLiteral("226 Closing data connection."));
}

void tst_ftpserver::clientsFetchWhatNlstListed_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("script");
    // Lists /a/c by NLST, then fetches each name as listed, with its path.
    QTest::newRow("python ftplib") << "python3"
                                   << "import ftplib, ssl\n"
                                      "ctx = ssl.create_default_context(cafile='%1')\n"
                                      "f = ftplib.FTP_TLS(context=ctx, timeout=20)\n"
                                      "f.connect('127.0.0.1', %4)\n"
                                      "f.login('%2', '%3')\n"
                                      "f.prot_p()\n"
                                      "for name in f.nlst('/a/c'):\n"
                                      "    if name.strip() in ('.', '..'):\n"
                                      "        continue\n"
                                      "    print('size', f.size('/a/c/' + name))\n"
                                      "    out = open('%5/' + name.strip(), 'wb')\n"
                                      "    f.retrbinary('RETR /a/c/' + name, out.write)\n"
                                      "    out.close()\n"
                                      "f.quit()\n";
    // curl -l, then each name in its URL (the blank as %20), the whole path
    // in one RETR.
    QTest::newRow("curl")
        << "sh"
        << "base='--silent --show-error --ssl-reqd --cacert %1 --user %2:%3 --max-time 20'\n"
           "curl $base -l ftp://127.0.0.1:%4/a/c/ | tr -d '\\r' | grep -v '^ [.]*$' |\n"
           "while IFS= read -r name; do\n"
           "  url=\"ftp://127.0.0.1:%4/a/c/$(printf '%s' \"$name\" | sed 's/ /\\x2520/g')\"\n"
           "  curl $base --ftp-method nocwd -o \"%5/got$(printf '%s' \"$name\" | tr ' ' _)\" "
           "\"$url\" || exit 1\n"
           "done\n";
    QTest::newRow("lftp") << "lftp"
                          << "set ftp:ssl-force true; set ftp:ssl-protect-data true; "
                             "set ssl:ca-file %1; set net:max-retries 1; set net:timeout 20; "
                             "open -u %2,%3 -p %4 127.0.0.1; cd /a/c; "
                             "nlist > %5/listed.txt; get -O %5 \" file.txt\"";
}

void tst_ftpserver::clientsFetchWhatNlstListed()
{
    QFETCH(QString, program);
    QFETCH(QString, script);
    QTemporaryDir out;
    const ClientRun r = runClient(program,
        { "-c",
            script.arg(dir.filePath("cert.pem"), user, password)
                .arg(server->serverPort())
                .arg(out.path()) });
    QVERIFY2(r.exitCode == 0, (r.out + r.err).right(600).constData());
    QStringList fetched = QDir(out.path()).entryList(QDir::Files);
    fetched.removeAll("listed.txt");
    QCOMPARE(fetched.size(), 1);
    QFile f(out.filePath(fetched.first()));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("inside a/c"));
}

void tst_ftpserver::loginRules_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("lastReply");
    const QString ok = QStringLiteral("230 You are logged in.");
    const QString bad = QStringLiteral("530 User name or password was incorrect.");
    QTest::newRow("right") << QStringList { "USER archive", "PASS s3cret" } << ok;
    QTest::newRow("any letter case of the command")
        << QStringList { "user archive", "pAsS s3cret" } << ok;
    // A PASS without USER and another user are tst_ftplogin's cases.
    QTest::newRow("password case") << QStringList { "USER archive", "PASS S3cret" } << bad;
    QTest::newRow("refused line between")
        << QStringList { "USER archive", "PWD", "PASS s3cret" } << ok;
    QTest::newRow("other command between")
        << QStringList { "USER archive", "FEAT", "PASS s3cret" } << bad;
}

void tst_ftpserver::loginRules()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, lastReply);
    RawClient c;
    QVERIFY(c.open(server->serverPort()));
    // Before TLS neither half of the account is taken.
    QVERIFY(c.cmd("USER archive").startsWith("530 "));
    QVERIFY(c.cmd("PASS s3cret").startsWith("530 "));
    QVERIFY(c.startTls());
    QString last;
    for (const QString& l : lines) {
        last = c.cmd(l);
        if (l == "FEAT") {
            QCOMPARE(last, QStringLiteral("211-Features:"));
            for (const char* feature : { "AUTH TLS", "PBSZ", "PROT", "UTF8" })
                QCOMPARE(c.line(), QString::fromLatin1(feature));
            QCOMPARE(c.line(), QStringLiteral("211 End"));
        }
    }
    QCOMPARE(last, lastReply);
}

void tst_ftpserver::emptyAccountNeverLogsIn_data()
{
    QTest::addColumn<QString>("accountUser");
    QTest::addColumn<QString>("accountPassword");
    // The account without a user, or without either, is tst_ftplogin's.
    QTest::newRow("no password") << "archive" << QString();
}

void tst_ftpserver::emptyAccountNeverLogsIn()
{
    QFETCH(QString, accountUser);
    QFETCH(QString, accountPassword);
    FtpServer open(nullptr, root, 0, accountUser, accountPassword, true, false, tls);
    QVERIFY(open.isListening());
    for (const QStringList& attempt : { QStringList { "USER", "PASS" },
             QStringList { "USER " + accountUser, "PASS " + accountPassword },
             QStringList { "USER " + accountUser, "PASS" } }) {
        RawClient c;
        QVERIFY(c.open(open.serverPort()));
        QVERIFY(c.startTls());
        QVERIFY(c.cmd(attempt[0]).startsWith("331 "));
        QCOMPARE(c.cmd(attempt[1]), QStringLiteral("530 User name or password was incorrect."));
        QCOMPARE(c.cmd("PWD"), QStringLiteral("530 You must log in first."));
    }
}

void tst_ftpserver::wrongPasswordsHeldPerAddress()
{
    TempRoot temp; // the event log's folder
    LogCapture log;
    DrivenClock clock;
    cLoginBackoff budget([&clock] { return clock.monotonicMSecs() + cLoginBackoff::memoryMs; });
    FtpServer guarded(nullptr, root, 0, user, password, true, false, tls, QString(), &budget);
    const QHostAddress local(QStringLiteral("127.0.0.1"));
    const QString key = cLoginBackoff::key(local);
    // A password sent, and the server done with it for now (counted as an
    // attempt, then a call through its thread).
    const auto sendPass = [&](RawClient& c, const QString& pass) {
        const int before = budget.suspicion(key);
        c.socket.write(("PASS " + pass + "\r\n").toUtf8());
        const bool taken = QTest::qWaitFor([&] { return budget.suspicion(key) > before; }, 15000);
        (void)guarded.isChecking(local);
        return taken;
    };
    // Each guess on a fresh connection: the back-off is the address's, and
    // holds the second guess 0.5 s, the third 1 s.
    for (int i = 0; i < 3; ++i) {
        RawClient c;
        QVERIFY(c.open(guarded.serverPort()));
        QVERIFY(c.startTls());
        QVERIFY(c.cmd("USER " + user).startsWith("331 "));
        QVERIFY(sendPass(c, "wrong" + QString::number(i)));
        if (i > 0)
            clock.advanceMSecs(i == 1 ? 500 : 1000);
        QCOMPARE(c.line(), QStringLiteral("530 User name or password was incorrect."));
    }
    QCOMPARE(guarded.loginBackoff().failures(local), 3);
    QCOMPARE(guarded.loginBackoff().heldForMs(local), qint64(2000));
    // Logged once for the run, not once per guess.
    QCOMPARE(log.texts().filter(QStringLiteral("FTP: неверный пароль")).size(), 1);

    // The right password on a fresh connection waits the hold out, then works.
    RawClient right;
    QVERIFY(right.open(guarded.serverPort()));
    QVERIFY(right.startTls());
    QVERIFY(right.cmd("USER " + user).startsWith("331 "));
    // Held for the 2 s after the third wrong one, and checked at their end.
    QVERIFY(sendPass(right, password));
    clock.advanceMSecs(1999);
    QVERIFY(!guarded.isChecking(local));
    QCOMPARE(guarded.loginBackoff().failures(local), 3);
    clock.advanceMSecs(1);
    QCOMPARE(right.line(), QStringLiteral("230 You are logged in."));
    QCOMPARE(guarded.loginBackoff().failures(local), 0);

    // Another address is not held by this one's guesses.
    RawClient wrong;
    QVERIFY(wrong.open(guarded.serverPort()));
    QVERIFY(wrong.startTls());
    QVERIFY(wrong.cmd("USER x").startsWith("331 "));
    QVERIFY(wrong.cmd("PASS y").startsWith("530 "));
    RawClient other;
    QVERIFY(other.open(guarded.serverPort(), QHostAddress(QStringLiteral("127.0.0.2"))));
    QVERIFY(other.login());
}

void tst_ftpserver::parallelGuessesWaitForEachOther()
{
    TempRoot temp;
    DrivenClock clock;
    cLoginBackoff budget([&clock] { return clock.monotonicMSecs() + cLoginBackoff::memoryMs; });
    FtpServer guarded(nullptr, root, 0, user, password, true, false, tls, QString(), &budget);
    const QHostAddress local(QStringLiteral("127.0.0.1"));
    // Four guesses sent at once on four connections of one address: each
    // waits for the verdict on the one before it, and then for its hold.
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 4; ++i) {
        clients.push_back(std::make_unique<RawClient>());
        QVERIFY(clients.back()->open(guarded.serverPort()));
        QVERIFY(clients.back()->startTls());
        QVERIFY(clients.back()->cmd("USER " + user).startsWith("331 "));
    }
    for (int i = 0; i < 4; ++i)
        clients[i]->socket.write(("PASS guess" + QString::number(i) + "\r\n").toUtf8());
    // The readings at which each verdict is in: time moves on only once the
    // check under way (on the checker's thread) has answered.
    QList<qint64> verdicts;
    QVERIFY(QTest::qWaitFor([&] { return budget.failures(local) == 1; }, 15000));
    verdicts << clock.monotonicMSecs();
    while (verdicts.size() < 4 && clock.monotonicMSecs() < 10000) {
        clock.advanceMSecs(10);
        QTRY_VERIFY(!guarded.isChecking(local));
        while (budget.failures(local) > verdicts.size())
            verdicts << clock.monotonicMSecs();
    }
    QStringList at;
    for (qint64 t : qAsConst(verdicts))
        at << QString::number(t);
    const QByteArray seen = (QStringLiteral("verdicts at ") + at.join(' ') + " ms").toUtf8();
    QVERIFY2(verdicts.size() == 4, seen.constData());
    // Each waits out the hold of the wrong guesses before it: 0.5, 1 and 2 s.
    QVERIFY2(verdicts[1] - verdicts[0] >= 500, seen.constData());
    QVERIFY2(verdicts[2] - verdicts[1] >= 1000, seen.constData());
    QVERIFY2(verdicts[3] - verdicts[2] >= 2000, seen.constData());
    for (auto& c : clients)
        QCOMPARE(c->line(), QStringLiteral("530 User name or password was incorrect."));
}

void tst_ftpserver::clientCapAndIdleTimeout()
{
    DrivenClock clock;
    FtpServer capped(nullptr, root, 0, user, password, true, false, tls);
    capped.setLimits(2, 3000);
    RawClient a, b;
    QVERIFY(a.open(capped.serverPort()));
    QVERIFY(b.open(capped.serverPort()));
    QVERIFY(b.login());
    // A third takes the place of the one idle longest.
    {
        RawClient third;
        QVERIFY(third.open(capped.serverPort()));
        QVERIFY(a.closed());
        QCOMPARE(capped.clientCount(), 2);
    }
    QTRY_COMPARE(capped.clientCount(), 1);
    QVERIFY(a.open(capped.serverPort()));
    // Silent clients are closed after the idle time, to the millisecond (a
    // refused NOOP is no activity); a busy one stays, for longer than that.
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(b.cmd("NOOP"), QStringLiteral("200 Command okay."));
        clock.advanceMSecs(i < 5 ? busyPaceMs : busyPaceMs - 1);
    }
    QCOMPARE(a.cmd("NOOP"), QStringLiteral("530 You must log in first."));
    clock.advanceMSecs(1);
    QCOMPARE(a.line(), QStringLiteral("421 Timeout."));
    QVERIFY(a.closed());
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(b.cmd("NOOP"), QStringLiteral("200 Command okay."));
        clock.advanceMSecs(busyPaceMs);
    }
    QCOMPARE(b.cmd("NOOP"), QStringLiteral("200 Command okay."));
    // Its place is free again.
    QTRY_COMPARE_WITH_TIMEOUT(capped.clientCount(), 1, 10000);
    RawClient c;
    QVERIFY(c.open(capped.serverPort()));
}

void tst_ftpserver::notLoggedInClientsLeaveRoom()
{
    FtpServer capped(nullptr, root, 0, user, password, true, false, tls);
    // 16 clients from 16 addresses that never log in and send NOOP now and then.
    std::vector<std::unique_ptr<RawClient>> idlers;
    for (int i = 0; i < 16; ++i) {
        idlers.push_back(std::make_unique<RawClient>());
        QVERIFY(idlers.back()->open(
            capped.serverPort(), QHostAddress(QStringLiteral("127.0.0.%1").arg(10 + i))));
        QCOMPARE(idlers.back()->cmd(QStringLiteral("NOOP")),
            QStringLiteral("530 You must log in first."));
    }
    // A client with the account gets in, every time.
    for (int round = 0; round < 3; ++round) {
        RawClient honest;
        QVERIFY(honest.open(capped.serverPort(), QHostAddress(QStringLiteral("127.0.0.2"))));
        QVERIFY(honest.login());
        QCOMPARE(honest.cmd(QStringLiteral("NOOP")), QStringLiteral("200 Command okay."));
    }
    // The places of clients not logged in are few.
    QVERIFY(capped.admission().notLoggedInCount() <= 4);
    const auto stillOpen = [&idlers] {
        int open = 0;
        for (auto& c : idlers)
            open += c->socket.state() == QAbstractSocket::ConnectedState ? 1 : 0;
        return open;
    };
    QTRY_VERIFY(stillOpen() <= 4);
}

void tst_ftpserver::notLoggedInClientsAreTimed()
{
    DrivenClock clock;
    FtpServer timed(nullptr, root, 0, user, password, true, false, tls);
    timed.setLimits(16, 1500, 3000);
    // Refused commands are no activity: the idle time of 1.5 s runs on under
    // a client that keeps asking.
    RawClient refused;
    QVERIFY(refused.open(timed.serverPort()));
    for (int i = 0; i < 7; ++i) {
        QCOMPARE(refused.cmd(QStringLiteral("NOOP")), QStringLiteral("530 You must log in first."));
        clock.advanceMSecs(clientPaceMs);
    }
    clock.advanceMSecs(99);
    QCOMPARE(refused.cmd(QStringLiteral("NOOP")), QStringLiteral("530 You must log in first."));
    clock.advanceMSecs(1);
    QCOMPARE(refused.line(), QStringLiteral("421 Timeout."));
    QVERIFY(refused.closed());
    // Accepted commands keep the idle time off, not the 3 s to log in.
    RawClient slow;
    QVERIFY(slow.open(timed.serverPort()));
    QVERIFY(slow.startTls());
    for (int i = 0; i < 14; ++i) {
        QCOMPARE(slow.cmd(QStringLiteral("USER ") + user),
            QStringLiteral("331 User name OK, need password."));
        clock.advanceMSecs(clientPaceMs);
    }
    clock.advanceMSecs(199);
    QCOMPARE(slow.cmd(QStringLiteral("USER ") + user),
        QStringLiteral("331 User name OK, need password."));
    clock.advanceMSecs(1);
    QCOMPARE(slow.line(), QStringLiteral("421 Timeout."));
    QVERIFY(slow.closed());
    // A client that logs in in time stays.
    RawClient quick;
    QVERIFY(quick.open(timed.serverPort()));
    QVERIFY(quick.login());
    for (int i = 0; i < 20; ++i) {
        QCOMPARE(quick.cmd(QStringLiteral("NOOP")), QStringLiteral("200 Command okay."));
        clock.advanceMSecs(clientPaceMs);
    }
    QCOMPARE(quick.cmd(QStringLiteral("NOOP")), QStringLiteral("200 Command okay."));
}

// Room for 8, of which 4 for clients not logged in: a fifth of those takes
// the place of the one idle longest, and the logged-in client keeps its own.
void tst_ftpserver::notLoggedInShareUnderSetLimits()
{
    FtpServer capped(nullptr, root, 0, user, password, true, false, tls);
    capped.setLimits(8, 300000);
    RawClient in;
    QVERIFY(in.open(capped.serverPort(), QHostAddress(QStringLiteral("127.0.0.2"))));
    QVERIFY(in.login());
    std::vector<std::unique_ptr<RawClient>> waiting;
    for (int i = 0; i < 5; ++i) {
        waiting.push_back(std::make_unique<RawClient>());
        QVERIFY(waiting.back()->open(
            capped.serverPort(), QHostAddress(QStringLiteral("127.0.0.%1").arg(10 + i))));
    }
    QVERIFY(waiting.front()->closed());
    QCOMPARE(capped.clientCount(), 5);
    QCOMPARE(in.cmd(QStringLiteral("NOOP")), QStringLiteral("200 Command okay."));
}

// Logged-in clients that send PASV and LIST and never open the data port (a
// firewall in the way) hold no place: a newcomer at the cap is let in, in the
// place of one of them.
void tst_ftpserver::passiveHangersLeaveRoom()
{
    FtpServer capped(nullptr, root, 0, user, password, true, false, tls);
    capped.setLimits(4, 300000);
    std::vector<std::unique_ptr<RawClient>> hangers;
    for (int i = 0; i < 4; ++i) {
        hangers.push_back(std::make_unique<RawClient>());
        RawClient& h = *hangers.back();
        QVERIFY(h.open(capped.serverPort(), QHostAddress(QStringLiteral("127.0.0.10"))));
        QVERIFY(h.login());
        QVERIFY(RawClient::pasvPort(h.cmd(QStringLiteral("PASV"))) > 0);
        // The LIST waits for its channel; the NOOP behind it is answered.
        h.socket.write("LIST\r\nNOOP\r\n");
        QCOMPARE(h.line(), QStringLiteral("200 Command okay."));
    }
    RawClient honest;
    QVERIFY(honest.open(capped.serverPort(), QHostAddress(QStringLiteral("127.0.0.2"))));
    QVERIFY(honest.login());
    QCOMPARE(honest.cmd(QStringLiteral("NOOP")), QStringLiteral("200 Command okay."));
    QTRY_COMPARE(capped.clientCount(), 4);
    int open = 0;
    for (auto& h : hangers)
        open += h->socket.state() == QAbstractSocket::ConnectedState ? 1 : 0;
    QCOMPARE(open, 3);
}

// A download under way keeps its place at the cap: a newcomer takes the
// place of the other client, though the downloading one is idle longer, and
// the download ends whole.
void tst_ftpserver::runningDownloadKeepsItsPlace()
{
    // Its pace is not looked at meanwhile: the clock stands.
    DrivenClock clock;
    FtpServer capped(nullptr, root, 0, user, password, true, false, tls);
    capped.setLimits(2, 300000);
    RawClient downloading;
    QVERIFY(downloading.open(capped.serverPort()));
    QVERIFY(downloading.login());
    QTcpSocket data;
    QVERIFY(beginSlowDownload(downloading, data));
    RawClient other;
    QVERIFY(other.open(capped.serverPort()));
    QVERIFY(other.login());
    RawClient newcomer;
    QVERIFY(newcomer.open(capped.serverPort()));
    QVERIFY(other.closed());
    QCOMPARE(downloading.socket.state(), QAbstractSocket::ConnectedState);
    data.setReadBufferSize(0);
    const QByteArray got = readUntilClosed(data);
    QCOMPARE(got.size(), longFile.size());
    QVERIFY(got == longFile);
    QCOMPARE(downloading.line(), QStringLiteral("226 Closing data connection."));
}

void tst_ftpserver::stalledTransferEndsWith426_data()
{
    QTest::addColumn<QString>("prot");
    QTest::newRow("clear") << "PROT C";
    QTest::newRow("TLS") << "PROT P";
}

// A client that takes nothing of its download once the buffers between are
// full: the download ends with 426 after 30 s without progress, not before,
// and its thread and channel go; the control connection stays.
void tst_ftpserver::stalledTransferEndsWith426()
{
    QFETCH(QString, prot);
    DrivenClock clock;
    FtpServer own(nullptr, root, 0, user, password, true, false, tls);
    RawClient c;
    QVERIFY(c.open(own.serverPort()));
    QVERIFY(c.login());
    QCOMPARE(c.cmd(prot), QStringLiteral("200 Command okay."));
    QSslSocket data;
    data.setReadBufferSize(16 * 1024);
    data.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    data.connectToHost(QHostAddress::LocalHost, quint16(RawClient::pasvPort(c.cmd("PASV"))));
    QVERIFY(
        QTest::qWaitFor([&] { return data.state() == QAbstractSocket::ConnectedState; }, 10000));
    QCOMPARE(c.cmd("RETR data/long.dat"),
        QStringLiteral("150 File status okay; about to open data connection."));
    if (prot == "PROT P") {
        data.setPeerVerifyMode(QSslSocket::VerifyNone);
        data.startClientEncryption();
    }
    // Once the first bytes are in, the transfer's pace is being watched.
    QVERIFY(QTest::qWaitFor([&] { return data.bytesAvailable() > 0; }, 15000));
    for (int s = 0; s < 29; ++s)
        clock.advanceMSecs(1000);
    clock.advanceMSecs(999);
    // Anything ended by now would be answered before these.
    QCOMPARE(c.cmd("NOOP"), QStringLiteral("200 Command okay."));
    QCOMPARE(c.cmd("NOOP"), QStringLiteral("200 Command okay."));
    QCOMPARE(data.state(), QAbstractSocket::ConnectedState);
    // Its last progress came as the buffers between filled: ended 30 s after.
    qint64 endedAt = -1;
    while (endedAt < 0 && clock.monotonicMSecs() < 90000) {
        clock.advanceMSecs(1000);
        c.socket.write("NOOP\r\n");
        for (QString l = c.line(); l != QStringLiteral("200 Command okay."); l = c.line()) {
            QCOMPARE(l, QStringLiteral("426 Connection closed; transfer aborted."));
            endedAt = clock.monotonicMSecs();
        }
    }
    QVERIFY2(endedAt >= 30000, qPrintable(QString::number(endedAt)));
    QTRY_COMPARE(FtpRetrCommand::runningTransfers(), 0);
    // Its channel was reset: what the client had is all it gets.
    data.setReadBufferSize(0);
    QVERIFY(readUntilClosed(data).size() < longFile.size());
    QCOMPARE(c.cmd("NOOP"), QStringLiteral("200 Command okay."));
}

// At the cap, a download keeps its place in its first second though its
// client takes nothing; from its second second on, having taken nothing
// after its first, it is displaced as an idle connection would be, and its
// thread goes.
void tst_ftpserver::crawlingDownloadGivesItsPlace()
{
    DrivenClock clock;
    FtpServer capped(nullptr, root, 0, user, password, true, false, tls);
    capped.setLimits(2, 300000);
    SlowReader crawler;
    QVERIFY(crawler.start(quint16(capped.serverPort()), QHostAddress(QStringLiteral("127.0.0.1"))));
    RawClient idle;
    QVERIFY(idle.open(capped.serverPort()));
    QVERIFY(idle.login());
    clock.advanceMSecs(1000);
    RawClient first;
    QVERIFY(first.open(capped.serverPort()));
    QVERIFY(idle.closed());
    QCOMPARE(crawler.control.socket.state(), QAbstractSocket::ConnectedState);
    QVERIFY(first.login());
    clock.advanceMSecs(1000);
    // The newcomer at 2 s: the crawler goes, though the other client has
    // been idle about as long.
    QCOMPARE(first.cmd("NOOP"), QStringLiteral("200 Command okay."));
    RawClient second;
    QVERIFY(second.open(capped.serverPort()));
    QVERIFY(crawler.control.closed());
    QTRY_COMPARE(FtpRetrCommand::runningTransfers(), 0);
    QCOMPARE(first.socket.state(), QAbstractSocket::ConnectedState);
    QVERIFY(second.login());
}

// 16 readers, 4 addresses x 4, each downloading a large file and taking
// nothing, hold every place: a client with the account is served beside them
// all the same, the readers' transfers end with 426 after 30 s without
// progress, and every thread and descriptor of theirs goes.
void tst_ftpserver::honestClientServedBesideSlowReaders()
{
    DrivenClock clock;
    FtpServer own(nullptr, root, 0, user, password, true, false, tls);
    QTRY_VERIFY(own.isTlsReady());
    const int threadsBefore = procEntries("/proc/self/task");
    const int fdsBefore = procEntries("/proc/self/fd");
    {
        std::vector<std::unique_ptr<SlowReader>> readers;
        QVERIFY(startSlowReaders(readers, quint16(own.serverPort())));
        QCOMPARE(own.clientCount(), 16);
        QCOMPARE(FtpRetrCommand::runningTransfers(), 16);
        for (int s = 0; s < 15; ++s)
            clock.advanceMSecs(1000);
        for (int round = 0; round < 2; ++round) {
            RawClient honest;
            QVERIFY(honest.open(own.serverPort(), QHostAddress(QStringLiteral("127.0.0.2"))));
            QVERIFY(honest.login());
            QCOMPARE(honest.cmd("PROT C"), QStringLiteral("200 Command okay."));
            QTcpSocket data;
            data.bind(QHostAddress(QStringLiteral("127.0.0.2")));
            data.connectToHost(
                QHostAddress::LocalHost, quint16(RawClient::pasvPort(honest.cmd("PASV"))));
            QVERIFY(QTest::qWaitFor(
                [&] { return data.state() == QAbstractSocket::ConnectedState; }, 10000));
            QCOMPARE(honest.cmd("RETR a/c/file.txt"),
                QStringLiteral("150 File status okay; about to open data connection."));
            QCOMPARE(readUntilClosed(data), QByteArray("inside a/c"));
            QCOMPARE(honest.line(), QStringLiteral("226 Closing data connection."));
        }
        // The system may still have let a few bytes through while the honest
        // client was served: 30 s from then is at 45 s.
        for (int s = 0; s < 45; ++s)
            clock.advanceMSecs(1000);
        int displaced = 0;
        for (const QString& reply : lastReplies(readers, &displaced))
            QCOMPARE(reply, QStringLiteral("426 Connection closed; transfer aborted."));
        for (auto& r : readers) {
            if (r->control.socket.state() != QAbstractSocket::ConnectedState)
                continue;
            r->data.setReadBufferSize(0);
            QVERIFY(readUntilClosed(r->data).size() < longFile.size());
        }
        QVERIFY(displaced >= 1 && displaced <= 2);
        QTRY_COMPARE(FtpRetrCommand::runningTransfers(), 0);
    }
    QTRY_COMPARE(own.clientCount(), 0);
    // At most as many as before: a thread of the process that was idle then
    // (a pool's) may have ended meanwhile.
    QTRY_VERIFY2(procEntries("/proc/self/task") <= threadsBefore,
        qPrintable(QStringLiteral("%1 threads, %2 before")
                       .arg(procEntries("/proc/self/task"))
                       .arg(threadsBefore)));
    QTRY_VERIFY2(procEntries("/proc/self/fd") <= fdsBefore,
        qPrintable(QStringLiteral("%1 descriptors, %2 before")
                       .arg(procEntries("/proc/self/fd"))
                       .arg(fdsBefore)));
}

// A fresh wave of 16 readers (4 addresses x 4) whose downloads take nothing
// after their first byte and a 4 KiB window: a client with the account that
// tries every second from the wave's start is served by its third try, 2 s
// on, and every time after.
void tst_ftpserver::honestClientServedBesideFreshWave()
{
    DrivenClock clock;
    FtpServer own(nullptr, root, 0, user, password, true, false, tls);
    QTRY_VERIFY(own.isTlsReady());
    std::vector<std::unique_ptr<SlowReader>> readers;
    QVERIFY(startSlowReaders(readers, quint16(own.serverPort())));
    QCOMPARE(FtpRetrCommand::runningTransfers(), 16);
    int servedAt = -1;
    QStringList tries;
    for (int s = 0; s <= 12 && servedAt < 0; ++s) {
        const bool served = honestFetch(quint16(own.serverPort()));
        tries << QStringLiteral("%1 s: %2").arg(s).arg(served ? "served" : "refused");
        if (served)
            servedAt = s;
        else
            clock.advanceMSecs(1000);
    }
    qInfo().noquote() << "honest client beside a fresh wave:" << tries.join(", ");
    QVERIFY2(servedAt >= 0 && servedAt <= 2, qPrintable(tries.join(", ")));
    for (int round = 0; round < 3; ++round) {
        clock.advanceMSecs(1000);
        QVERIFY2(honestFetch(quint16(own.serverPort())), qPrintable(QString::number(round)));
    }
    readers.clear();
    QTRY_COMPARE(FtpRetrCommand::runningTransfers(), 0);
}

void tst_ftpserver::listingTextAsQDirGivesIt_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("path"); // below the root
    QTest::addColumn<QString>("prot");
    QTest::newRow("LIST of the root") << "LIST"
                                      << ""
                                      << "PROT P";
    QTest::newRow("NLST of the root") << "NLST"
                                      << ""
                                      << "PROT C";
    QTest::newRow("LIST of 9000 entries") << "LIST"
                                          << "many"
                                          << "PROT P";
    QTest::newRow("NLST of 9000 entries") << "NLST"
                                          << "many"
                                          << "PROT C";
    QTest::newRow("LIST of one file") << "LIST"
                                      << "a/c/file.txt"
                                      << "PROT C";
}

// The listing's text, byte for byte, is what its lines give for the entries
// of QDir's listing of that path, in its order: for a folder of many entries
// too, over a clear or a protected channel.
void tst_ftpserver::listingTextAsQDirGivesIt()
{
    QFETCH(QString, command);
    QFETCH(QString, path);
    QFETCH(QString, prot);
    const QString many = root + "/many";
    if (path == "many")
        QVERIFY(makeFolderOf(many, 9000));
    const QString local = path.isEmpty() ? root : root + "/" + path;
    const QFileInfo info(local);
    const QFileInfoList entries
        = info.isDir() ? QDir(local).entryInfoList() : QFileInfoList { info };
    const QDate today = QDate::currentDate();
    QByteArray expected;
    for (const QFileInfo& e : entries)
        expected += FtpListCommand::fileListingString(e, command == "NLST", today).toUtf8();

    RawClient c;
    QVERIFY(c.open(server->serverPort()));
    QVERIFY(c.login());
    QCOMPARE(c.cmd(prot), QStringLiteral("200 Command okay."));
    QSslSocket data;
    data.connectToHost(QHostAddress::LocalHost, quint16(RawClient::pasvPort(c.cmd("PASV"))));
    QVERIFY(
        QTest::qWaitFor([&] { return data.state() == QAbstractSocket::ConnectedState; }, 10000));
    QCOMPARE(c.cmd(command + " " + path),
        QStringLiteral("150 File status okay; about to open data connection."));
    if (prot == "PROT P") {
        data.setPeerVerifyMode(QSslSocket::VerifyNone);
        data.startClientEncryption();
    }
    const QByteArray got = readUntilClosed(data, 60000);
    QCOMPARE(c.line(60000), QStringLiteral("226 Closing data connection."));
    QCOMPARE(got.count('\n'), entries.size());
    QCOMPARE(got, expected);
    if (path == "many")
        QVERIFY(QDir(many).removeRecursively());
}

// 16 clients (4 addresses x 4) list a folder of 15 000 entries (about 1.2 MB
// of listing each), half of them taking one byte a second, half nothing:
// their listings hold under 8 MB of the heap together while they read, a
// client with the account is served beside them from 2 s on, each listing
// has ended (or its client made room) once its client has taken nothing for
// 30 s, and the heap is given back when they are gone.
void tst_ftpserver::listingReadersHoldNeitherMemoryNorPlaces()
{
    const QString many = root + "/many15k";
    QVERIFY(makeFolderOf(many, 15000));
    DrivenClock clock;
    FtpServer own(nullptr, root, 0, user, password, true, false, tls);
    QTRY_VERIFY(own.isTlsReady());
    qint64 heapBefore = 0;
    qint64 heapReading = 0;
    {
        std::vector<std::unique_ptr<ListReader>> readers;
        for (int i = 0; i < 16; ++i) {
            readers.push_back(std::make_unique<ListReader>());
            readers.back()->reads = i % 2 == 1;
            QVERIFY(readers.back()->prepare(quint16(own.serverPort()),
                QHostAddress(QStringLiteral("127.0.0.%1").arg(10 + i % 4))));
        }
        heapBefore = heapInUse();
        for (auto& r : readers)
            QVERIFY(r->list("LIST many15k"));
        // Ordered after every listing's first turns: a command of each.
        for (auto& r : readers)
            QCOMPARE(r->control.cmd("NOOP"), QStringLiteral("200 Command okay."));
        heapReading = heapInUse();
        int refused = 0;
        for (int s = 1; s <= 6; ++s) {
            for (auto& r : readers)
                r->second();
            clock.advanceMSecs(1000);
            if (s >= 2)
                refused += honestFetch(quint16(own.serverPort())) ? 0 : 1;
            heapReading = qMax(heapReading, heapInUse());
        }
        qInfo().noquote() << QStringLiteral("16 listing readers: heap %1 kB before, %2 kB while "
                                            "they read; honest client refused %3 of 5")
                                 .arg(heapBefore / 1024)
                                 .arg(heapReading / 1024)
                                 .arg(refused);
        QCOMPARE(refused, 0);
        QVERIFY2(heapReading - heapBefore < 8 * 1024 * 1024,
            qPrintable(QString::number((heapReading - heapBefore) / 1024)));
        // Nothing taken for 30 s: reset and answered 426.
        for (int s = 0; s < 40; ++s) {
            for (auto& r : readers)
                r->second();
            clock.advanceMSecs(1000);
        }
        // 226 where the system took the rest of the listing into its
        // buffers, 426 where it could not.
        int displaced = 0;
        for (const QString& reply : lastReplies(readers, &displaced))
            QVERIFY2(reply == QStringLiteral("426 Connection closed; transfer aborted.")
                    || reply == QStringLiteral("226 Closing data connection."),
                qPrintable(reply));
        QVERIFY2(displaced <= 5, qPrintable(QString::number(displaced)));
    }
    QTRY_COMPARE(own.clientCount(), 0);
    const qint64 heapAfter = heapInUse();
    qInfo().noquote() << QStringLiteral("heap after they left: %1 kB").arg(heapAfter / 1024);
    QVERIFY2(heapAfter - heapBefore < 1024 * 1024,
        qPrintable(QString::number((heapAfter - heapBefore) / 1024)));
    QVERIFY(QDir(many).removeRecursively());
}

// Another program holds the port: the server tries it again once a second,
// says so once, and serves as soon as the port is free.
void tst_ftpserver::takenPortTriedAgainEverySecond()
{
    WarningCapture warnings;
    const auto cannotListen
        = [&warnings] { return warnings.all().filter(QStringLiteral("cannot listen")).size(); };
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::AnyIPv4, 0));
    const quint16 port = holder.serverPort();
    DrivenClock clock;
    FtpServer taken(nullptr, root, port, user, password, true, false, tls);
    QTRY_VERIFY(taken.isTlsReady());
    QVERIFY(!taken.isListening());
    QCOMPARE(taken.serverPort(), 0);
    // Tried at start and at each second since, said once.
    for (int s = 0; s < 6; ++s)
        clock.advanceMSecs(1000);
    QVERIFY(!taken.isListening());
    QCOMPARE(cannotListen(), 1);
    clock.advanceMSecs(500);
    holder.close();
    // Nothing but the next try takes the free port.
    (void)taken.isChecking(QHostAddress::LocalHost);
    EventTurns::drain();
    QVERIFY(!taken.isListening());
    clock.advanceMSecs(499);
    QVERIFY(!taken.isListening());
    clock.advanceMSecs(1);
    QVERIFY(taken.isListening());
    QCOMPARE(taken.serverPort(), int(port));
    RawClient honest;
    QVERIFY(honest.open(port));
    QVERIFY(honest.login());
    QCOMPARE(honest.cmd("NOOP"), QStringLiteral("200 Command okay."));
    QCOMPARE(cannotListen(), 1);
}

void tst_ftpserver::wrongPasswordOfClosedConnectionCounts()
{
    TempRoot temp;
    FtpServer guarded(nullptr, root, 0, user, password, true, false, tls);
    const QHostAddress local(QStringLiteral("127.0.0.1"));
    // The checker's thread is held until the client has gone.
    QSemaphore entered;
    QSemaphore gate;
    QMetaObject::invokeMethod(
        guarded.passwordChecker(),
        [&] {
            entered.release();
            gate.acquire();
        },
        Qt::QueuedConnection);
    QVERIFY(entered.tryAcquire(1, 10000));
    {
        RawClient c;
        QVERIFY(c.open(guarded.serverPort()));
        QVERIFY(c.startTls());
        QVERIFY(c.cmd("USER " + user).startsWith("331 "));
        c.socket.write("PASS wrong\r\n");
        QTRY_VERIFY(guarded.isChecking(local));
        c.socket.abort();
    }
    QTRY_COMPARE(guarded.clientCount(), 0);
    gate.release();
    // Leaving early does not dodge the back-off.
    QTRY_COMPARE(guarded.loginBackoff().failures(local), 1);
    QVERIFY(guarded.loginBackoff().heldForMs(local) > 0);
}

void tst_ftpserver::wrongPasswordIsNoActivity()
{
    TempRoot temp;
    std::atomic<qint64> now { 1000000 };
    cLoginBackoff budget([&now] { return now.load(); });
    FtpServer server(nullptr, root, 0, user, password, true, false, tls, QString(), &budget);
    server.setLimits(2, FtpServer::defaultIdleTimeoutMs);
    // Two clients of one address; the first is the first to have gone quiet...
    RawClient guesser;
    QVERIFY(guesser.open(server.serverPort()));
    QVERIFY(guesser.startTls());
    QVERIFY(guesser.cmd("USER " + user).startsWith("331 "));
    RawClient other;
    QVERIFY(other.open(server.serverPort()));
    QVERIFY(other.startTls());
    QVERIFY(other.cmd("USER " + user).startsWith("331 "));
    // ...and stays so while it keeps sending wrong passwords.
    for (int i = 0; i < 3; ++i) {
        now += 20000; // past the address's hold
        QCOMPARE(guesser.cmd("PASS wrong" + QString::number(i)),
            QStringLiteral("530 User name or password was incorrect."));
    }
    const cPeerAdmission::Decision d
        = server.admission().consider(QHostAddress(QStringLiteral("127.0.0.1")));
    QCOMPARE(int(d.verdict), int(cPeerAdmission::Verdict::Replace));
    QCOMPARE(d.leaves, quint64(1));
}

void tst_ftpserver::waitingLoginKeepsItsPlace()
{
    TempRoot temp;
    std::atomic<qint64> now { 1000000 };
    cLoginBackoff budget([&now] { return now.load(); });
    // The recorder's budget after a long run of guesses (on any protocol):
    // the next turn of anyone in 12 s.
    for (quint32 i = 0; i < 1000; ++i)
        budget.failed(QHostAddress(0x0a200000u + i % 200));
    FtpServer server(nullptr, root, 0, user, password, true, false, tls, QString(), &budget);
    RawClient login;
    QVERIFY(login.open(server.serverPort(), QHostAddress(QStringLiteral("127.0.0.2"))));
    QVERIFY(login.startTls());
    QVERIFY(login.cmd("USER " + user).startsWith("331 "));
    login.socket.write(("PASS " + password + "\r\n").toUtf8());
    QTRY_COMPARE(budget.waitingCount(), 1);
    // Newcomers from 8 addresses take the 4 places before login meanwhile:
    // the waiting password keeps its place.
    std::vector<std::unique_ptr<RawClient>> crowd;
    for (int i = 0; i < 8; ++i) {
        crowd.push_back(std::make_unique<RawClient>());
        QVERIFY(crowd.back()->open(
            server.serverPort(), QHostAddress(QStringLiteral("127.0.0.%1").arg(30 + i))));
    }
    QCOMPARE(login.socket.state(), QAbstractSocket::ConnectedState);
    QVERIFY(!login.socket.canReadLine());
    // At the turn it is checked and logs in.
    now += 12000;
    QCOMPARE(login.line(20000), QStringLiteral("230 You are logged in."));
}

void tst_ftpserver::plainTextAfterAuthIsDropped()
{
    RawClient c;
    QVERIFY(c.open(server->serverPort()));
    // Lines sent in clear behind AUTH TLS never count as sent under TLS.
    c.socket.write("AUTH TLS\r\nUSER archive\r\n");
    QVERIFY(c.line().startsWith("234 "));
    c.socket.setPeerVerifyMode(QSslSocket::VerifyNone);
    c.socket.startClientEncryption();
    QVERIFY(QTest::qWaitFor([&] { return c.socket.isEncrypted(); }, 15000));
    QCOMPARE(c.cmd("PASS s3cret"), QStringLiteral("530 User name or password was incorrect."));
}

void tst_ftpserver::protAndPortRefusals()
{
    RawClient c;
    QVERIFY(c.open(server->serverPort()));
    QVERIFY(c.login());
    QCOMPARE(c.cmd("PBSZ 0"), QStringLiteral("200 Command okay."));
    QCOMPARE(c.cmd("PBSZ 1"), QStringLiteral("502 Command not implemented."));
    QCOMPARE(c.cmd("PROT X"), QStringLiteral("502 Command not implemented."));
    QCOMPARE(c.cmd("prot p"), QStringLiteral("200 Command okay."));
    QCOMPARE(c.cmd("AUTH SSL"), QStringLiteral("502 Command not implemented."));
    QCOMPARE(c.cmd("PORT 10,0,0,7,200,10"), QStringLiteral("502 Command not implemented."));
    QCOMPARE(c.cmd("LIST"), QStringLiteral("425 Can't open data connection."));
    QCOMPARE(c.cmd("PORT 127,0,0,1,200"), QStringLiteral("502 Command not implemented."));
    // Every one of the six numbers is a byte; a larger one is not wrapped.
    for (const char* wrapping :
        { "PORT 127,0,0,1,999,999", "PORT 127,0,0,1,256,0", "PORT 127,0,0,1,4,256",
            "PORT 127,0,0,257,4,1", "PORT 383,0,0,1,4,1", "PORT 127,0,0,1,99999999999,1" })
        QCOMPARE(c.cmd(wrapping), QStringLiteral("501 Syntax error in parameters or arguments."));
    QCOMPARE(c.cmd("RETR a/c/file.txt"), QStringLiteral("425 Can't open data connection."));
    QCOMPARE(c.cmd("SYST"), QStringLiteral("215 UNIX"));
    QCOMPARE(c.cmd("XYZ"), QStringLiteral("502 Command not implemented."));
}

void tst_ftpserver::restOffsets()
{
    const QString pending = "350 Requested file action pending further information.";
    const QString refused = "501 Syntax error in parameters or arguments.";
    const QString done = "226 Closing data connection.";
    const QString unavailable = "550 Requested action not taken; file unavailable.";
    const QByteArray whole = "inside a/c"; // the file's 10 bytes
    struct Row
    {
        const char* rest;
        QString restReply;
        QByteArray data;
        QStringList finals; // any of them
    };
    const Row rows[] = {
        { "3", pending, "ide a/c", { done } },
        { "10", pending, "", { done } },
        { "1000", pending, "", { done } }, // past the end
        // The largest 64-bit offset: the seek fails (nothing sent, 550) or,
        // where a file system takes it, lies past the end (nothing, 226).
        { "9223372036854775807", pending, "", { unavailable, done } },
        // A refused offset is not in force: the client was told, RETR
        // starts at 0.
        { "9223372036854775808", refused, whole, { done } },
        { "99999999999999999999", refused, whole, { done } },
        { "abc", refused, whole, { done } },
        { "4abc", refused, whole, { done } },
        { "-4", refused, whole, { done } },
        { "", refused, whole, { done } },
    };
    RawClient c;
    QVERIFY(c.open(server->serverPort()));
    QVERIFY(c.login());
    QCOMPARE(c.cmd("PROT C"), QStringLiteral("200 Command okay."));
    for (const Row& row : rows) {
        const QString rest = QString::fromLatin1(row.rest);
        const int port = RawClient::pasvPort(c.cmd("PASV"));
        QTcpSocket channel;
        channel.connectToHost(QHostAddress::LocalHost, quint16(port));
        QVERIFY(QTest::qWaitFor(
            [&] { return channel.state() == QAbstractSocket::ConnectedState; }, 10000));
        QCOMPARE(c.cmd(("REST " + rest).trimmed()), row.restReply);
        const QString started = c.cmd("RETR a/c/file.txt");
        QString final;
        if (started.startsWith("150 ")) {
            QCOMPARE(readUntilClosed(channel), row.data);
            final = c.line();
        } else {
            // No transfer at all: the refusal came in place of 150.
            QVERIFY2(row.data.isEmpty(), row.rest);
            final = started;
            QVERIFY(readUntilClosed(channel).isEmpty());
        }
        QVERIFY2(row.finals.contains(final), qPrintable(rest + ": " + started + " / " + final));
    }
}

void tst_ftpserver::transferGoesOnWhileThisThreadIsBusy_data()
{
    QTest::addColumn<bool>("protect");
    QTest::newRow("clear") << false;
    QTest::newRow("TLS") << true;
}

void tst_ftpserver::transferGoesOnWhileThisThreadIsBusy()
{
    // The server was made in this thread; while this thread reads the data
    // with blocking calls and never returns to its event loop, only a
    // transfer running elsewhere can deliver the 40 MB.
    QFETCH(bool, protect);
    RawClient c;
    QVERIFY(c.open(server->serverPort()));
    QVERIFY(c.login());
    QCOMPARE(c.cmd(protect ? "PROT P" : "PROT C"), QStringLiteral("200 Command okay."));
    const int port = RawClient::pasvPort(c.cmd("PASV"));
    QSslSocket channel;
    channel.setPeerVerifyMode(QSslSocket::VerifyNone);
    channel.connectToHost(QHostAddress::LocalHost, quint16(port));
    QVERIFY(
        QTest::qWaitFor([&] { return channel.state() == QAbstractSocket::ConnectedState; }, 10000));
    QCOMPARE(c.cmd("RETR data/long.dat"),
        QStringLiteral("150 File status okay; about to open data connection."));
    if (protect) {
        channel.startClientEncryption();
        QVERIFY(channel.waitForEncrypted(15000));
    }
    QByteArray got;
    QElapsedTimer t;
    t.start();
    while (got.size() < longFile.size() && t.elapsed() < 30000) {
        if (channel.bytesAvailable() || channel.waitForReadyRead(1000))
            got += channel.readAll();
    }
    QCOMPARE(got.size(), longFile.size());
    QVERIFY(got == longFile);
    QCOMPARE(c.line(), QStringLiteral("226 Closing data connection."));
}

void tst_ftpserver::transferThreadsJoined()
{
    QCOMPARE(FtpRetrCommand::runningTransfers(), 0);
    auto own = std::make_unique<FtpServer>(nullptr, root, 0, user, password, true, false, tls);
    // Two slow downloads: one ends with its control connection, the other
    // with the server.
    auto slowDownload = [&](RawClient& c, QTcpSocket& channel) {
        return c.open(own->serverPort()) && c.login() && beginSlowDownload(c, channel);
    };
    RawClient first;
    QTcpSocket firstChannel;
    QVERIFY(slowDownload(first, firstChannel));
    auto second = std::make_unique<RawClient>();
    QTcpSocket secondChannel;
    QVERIFY(slowDownload(*second, secondChannel));
    QTRY_COMPARE(FtpRetrCommand::runningTransfers(), 2);

    second.reset(); // its control connection closes
    QTRY_COMPARE(FtpRetrCommand::runningTransfers(), 1);
    QVERIFY(readUntilClosed(secondChannel, 10000).size() < longFile.size());
    QCOMPARE(secondChannel.state(), QAbstractSocket::UnconnectedState);

    own.reset(); // shutdown: the last thread is joined right here
    QCOMPARE(FtpRetrCommand::runningTransfers(), 0);
    QVERIFY(readUntilClosed(firstChannel, 10000).size() < longFile.size());
    QVERIFY(first.closed());
}

void tst_ftpserver::passiveChannelOnlyForOwnPeer()
{
    RawClient c;
    QVERIFY(c.open(server->serverPort()));
    QVERIFY(c.login());
    QCOMPARE(c.cmd("PROT C"), QStringLiteral("200 Command okay."));
    const QString pasv = c.cmd("PASV");
    QVERIFY2(pasv.startsWith("227 Entering Passive Mode (127,0,0,1,"), qPrintable(pasv));
    const int port = RawClient::pasvPort(pasv);
    QVERIFY(port > 0);

    // Another host (another loopback address) is turned away.
    QTcpSocket stranger;
    QVERIFY(stranger.bind(QHostAddress("127.0.0.2")));
    stranger.connectToHost(QHostAddress::LocalHost, quint16(port));
    QVERIFY(QTest::qWaitFor(
        [&] { return stranger.state() == QAbstractSocket::UnconnectedState; }, 10000));
    QVERIFY(stranger.readAll().isEmpty());

    // The client itself still gets its channel.
    QTcpSocket data;
    data.connectToHost(QHostAddress::LocalHost, quint16(port));
    QVERIFY(
        QTest::qWaitFor([&] { return data.state() == QAbstractSocket::ConnectedState; }, 10000));
    QCOMPARE(c.cmd("RETR a/c/file.txt"),
        QStringLiteral("150 File status okay; about to open data connection."));
    QCOMPARE(readUntilClosed(data), QByteArray("inside a/c"));
    QCOMPARE(c.line(), QStringLiteral("226 Closing data connection."));
}

void tst_ftpserver::failedActiveConnectAnswers425()
{
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    RawClient c;
    QVERIFY(c.open(server->serverPort()));
    QVERIFY(c.login());
    QCOMPARE(
        c.cmd(QStringLiteral("PORT 127,0,0,1,%1,%2").arg(closedPort / 256).arg(closedPort % 256)),
        QStringLiteral("200 Command okay."));
    QCOMPARE(c.cmd("RETR a/c/file.txt"), QStringLiteral("425 Can't open data connection."));
    // The connection is still usable.
    QCOMPARE(c.cmd("NOOP"), QStringLiteral("200 Command okay."));
}

void tst_ftpserver::activeChannelWithTls_data()
{
    QTest::addColumn<bool>("handshake");
    QTest::newRow("handshake") << true;
    QTest::newRow("broken handshake") << false;
}

void tst_ftpserver::activeChannelWithTls()
{
    QFETCH(bool, handshake);
    SslServer listener(nullptr);
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    const quint16 port = listener.serverPort();
    RawClient c;
    QVERIFY(c.open(server->serverPort()));
    QVERIFY(c.login());
    QCOMPARE(c.cmd("PROT P"), QStringLiteral("200 Command okay."));
    QCOMPARE(c.cmd(QStringLiteral("PORT 127,0,0,1,%1,%2").arg(port / 256).arg(port % 256)),
        QStringLiteral("200 Command okay."));
    // The client accepts only after 150, as curl does.
    QCOMPARE(
        c.cmd("LIST /a/c"), QStringLiteral("150 File status okay; about to open data connection."));
    QVERIFY(QTest::qWaitFor([&] { return listener.hasPendingConnections(); }, 15000));
    auto* data = qobject_cast<QSslSocket*>(listener.nextPendingConnection());
    QVERIFY(data);
    if (!handshake) {
        data->write("not a TLS hello\r\n");
        QCOMPARE(c.line(), QStringLiteral("425 Can't open data connection."));
        // One reply only: a second would come before the answer to this.
        QVERIFY(!c.socket.canReadLine());
        QCOMPARE(c.cmd("NOOP"), QStringLiteral("200 Command okay."));
        return;
    }
    data->setPeerVerifyMode(QSslSocket::VerifyNone);
    data->startClientEncryption();
    const QByteArray got = readUntilClosed(*data);
    QVERIFY2(got.endsWith(" file.txt\r\n"), got.constData());
    QCOMPARE(c.line(), QStringLiteral("226 Closing data connection."));
}

void tst_ftpserver::overlongLineEndsConnection()
{
    RawClient c;
    QVERIFY(c.open(server->serverPort()));
    c.socket.write(QByteArray(100000, 'A'));
    QCOMPARE(c.line(), QStringLiteral("500 Command line too long."));
    QVERIFY(c.closed());
}

void tst_ftpserver::dataChannelClosedBeforeCommand_data()
{
    QTest::addColumn<QString>("prot");
    QTest::newRow("clear") << QStringLiteral("PROT C");
    QTest::newRow("TLS") << QStringLiteral("PROT P");
}

// The client opens the passive channel and closes it before any data command:
// the server drops the socket from inside that socket's own error signal.
void tst_ftpserver::dataChannelClosedBeforeCommand()
{
    QFETCH(QString, prot);
    RawClient c;
    QVERIFY(c.open(server->serverPort()));
    QVERIFY(c.login());
    QCOMPARE(c.cmd(prot), QStringLiteral("200 Command okay."));
    for (int round = 0; round < 8; ++round) {
        const int port = RawClient::pasvPort(c.cmd("PASV"));
        QVERIFY(port > 0);
        QTcpSocket data;
        data.connectToHost(QHostAddress::LocalHost, quint16(port));
        QVERIFY(QTest::qWaitFor(
            [&] { return data.state() == QAbstractSocket::ConnectedState; }, 10000));
        data.abort();
        // Time for the server's thread to see the close first (nothing of it
        // shows outside the server). On a busy machine the LIST may come
        // before it: the transfer then begins and fails on the closed channel.
        QTest::qWait(100);
        const QString answer = c.cmd("LIST");
        if (answer.startsWith(QLatin1String("150 ")))
            QCOMPARE(c.line(), QStringLiteral("425 Can't open data connection."));
        else
            QCOMPARE(answer, QStringLiteral("425 Can't open data connection."));
        QCOMPARE(c.cmd("NOOP"), QStringLiteral("200 Command okay."));
    }
}

// The client takes the "150" and resets the channel while the listing is
// still being sent: the listing did not reach it, so the last reply is no
// "226".
void tst_ftpserver::listingBrokenOffIsNoSuccess()
{
    const QString many = root + "/many";
    QVERIFY(QDir().mkpath(many));
    for (int i = 0; i < 20000; ++i) {
        QFile f(many + QStringLiteral("/%1.dat").arg(i, 5, 10, QLatin1Char('0')));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    RawClient c;
    QVERIFY(c.open(server->serverPort()));
    QVERIFY(c.login());
    QCOMPARE(c.cmd("PROT C"), QStringLiteral("200 Command okay."));
    const int port = RawClient::pasvPort(c.cmd("PASV"));
    QVERIFY(port > 0);
    QTcpSocket data;
    data.connectToHost(QHostAddress::LocalHost, quint16(port));
    QVERIFY(
        QTest::qWaitFor([&] { return data.state() == QAbstractSocket::ConnectedState; }, 10000));
    QCOMPARE(
        c.cmd("LIST many"), QStringLiteral("150 File status okay; about to open data connection."));
    data.abort();
    QCOMPARE(c.line(30000), QStringLiteral("425 Can't open data connection."));
    QCOMPARE(c.cmd("NOOP"), QStringLiteral("200 Command okay."));
    QVERIFY(QDir(many).removeRecursively());
}

void tst_ftpserver::clientsClosingDataChannelEarly_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("script");
    // lftp opens the data channel before STOR and closes it on the refusal.
    QTest::newRow("lftp put then ls")
        << "lftp"
        << "set ftp:ssl-force true; set ftp:ssl-protect-data true; set ftp:passive-mode true; "
           "set ssl:ca-file %1; set net:max-retries 1; set net:timeout 10; "
           "open -u %2,%3 -p %4 127.0.0.1; put %5 -o up.txt; ls /a/c";
    // Python's ftplib: storbinary after the 550 of its first try.
    QTest::newRow("python storbinary after 550")
        << "python3"
        << "import ftplib, io, ssl\n"
           "ctx = ssl.create_default_context(cafile='%1')\n"
           "f = ftplib.FTP_TLS(context=ctx, timeout=10)\n"
           "f.connect('127.0.0.1', %4)\n"
           "f.login('%2', '%3')\n"
           "f.prot_p()\n"
           "for i in range(3):\n"
           "    try:\n"
           "        f.storbinary('STOR up.txt', io.BytesIO(b'x'))\n"
           "    except ftplib.error_perm as e:\n"
           "        print(e)\n"
           "    except ftplib.error_temp as e:\n"
           "        print(e)\n"
           "print(f.nlst('/a/c'))\n"
           "f.quit()  # %5\n";
}

void tst_ftpserver::clientsClosingDataChannelEarly()
{
    QFETCH(QString, program);
    QFETCH(QString, script);
    const QString source = dir.filePath("up.src");
    QFile up(source);
    QVERIFY(up.open(QIODevice::WriteOnly));
    up.write("upload");
    up.close();
    const QString text = script.arg(dir.filePath("cert.pem"), user, password)
                             .arg(server->serverPort())
                             .arg(source);
    for (int round = 0; round < 4; ++round) {
        const ClientRun r = runClient(program, { "-c", text });
        QVERIFY2(r.out.contains("file.txt"), (r.out + r.err).constData());
    }
    // The long-running server still serves a fresh client.
    RawClient c;
    QVERIFY(c.open(server->serverPort()));
    QVERIFY(c.login());
    QCOMPARE(c.cmd("NOOP"), QStringLiteral("200 Command okay."));
}

void tst_ftpserver::commandsAndRepliesInOrder()
{
    RawClient c;
    QVERIFY(c.open(server->serverPort()));
    QVERIFY(c.login());
    // Two lines in one packet, each answered.
    c.socket.write("NOOP\r\nPWD\r\n");
    QCOMPARE(c.line(), QStringLiteral("200 Command okay."));
    QCOMPARE(c.line(), QStringLiteral("257 \"/\""));
    QCOMPARE(c.cmd("TYPE I"), QStringLiteral("200 Command okay."));
    QCOMPARE(c.cmd("OPTS utf8 on"), QStringLiteral("200 Command okay."));
    QCOMPARE(
        c.cmd("SIZE data"), QStringLiteral("550 Requested action not taken; file unavailable."));
    QCOMPARE(c.cmd("REST 1000"),
        QStringLiteral("350 Requested file action pending further information."));
    QCOMPARE(c.cmd("QUIT"), QStringLiteral("221 Quitting..."));
    QVERIFY(c.closed());
}

void tst_ftpserver::quitDuringDownloadWaitsForTransfer()
{
    RawClient c;
    QVERIFY(c.open(server->serverPort()));
    QVERIFY(c.login());
    QTcpSocket data;
    QVERIFY(beginSlowDownload(c, data));
    QCOMPARE(c.cmd("QUIT"), QStringLiteral("221 Quitting..."));
    // A close right after the answer would be seen in the next turns.
    EventTurns::drain();
    QVERIFY(c.socket.state() == QAbstractSocket::ConnectedState);
    data.setReadBufferSize(0);
    const QByteArray got = readUntilClosed(data);
    QCOMPARE(got.size(), longFile.size());
    QVERIFY(got == longFile);
    QCOMPARE(c.line(), QStringLiteral("226 Closing data connection."));
    QVERIFY(c.closed());
}

void tst_ftpserver::writableServerStoresUpload()
{
    QTemporaryDir upload;
    FtpServer writable(nullptr, upload.path(), 0, user, password, false, false, tls);
    const QString source = dir.filePath("upload.src");
    QFile f(source);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(patternBytes(200000));
    f.close();
    const ClientRun r = runClient("curl",
        curlBase()
            + QStringList { "-T", source,
                QStringLiteral("ftp://127.0.0.1:%1/up.bin").arg(writable.serverPort()) });
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QCOMPARE(QProcess::execute("cmp", { source, upload.filePath("up.bin") }), 0);
    // Outside its root even a writable server puts nothing.
    RawClient c;
    QVERIFY(c.open(writable.serverPort()));
    QVERIFY(c.login());
    QVERIFY(c.cmd("MKD ../../made").startsWith("257 "));
    QVERIFY(QFileInfo(upload.filePath("made")).isDir());
    QCOMPARE(c.cmd("DELE up.bin"), QStringLiteral("250 Requested file action okay, completed."));
}

void tst_ftpserver::servedWhileCreatorThreadIsBlocked_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("path");
    QTest::newRow("passive, TLS data") << QStringList() << "data/2026_12_15_07.dat";
    QTest::newRow("clear data") << QStringList { "--ftp-ssl-control" } << "data/2026_12_15_07.dat";
    QTest::newRow("listing") << QStringList() << "data/";
}

// Greeting, TLS handshakes, login, listing and download while the thread that
// made the server never returns to its event loop: the recorder's GUI thread
// carries none of it.
void tst_ftpserver::servedWhileCreatorThreadIsBlocked()
{
    QFETCH(QStringList, extra);
    QFETCH(QString, path);
    // Warnings come from the server's threads.
    auto warnings = std::make_unique<WarningCapture>();
    const QString out = dir.filePath("blocked.bin");
    QFile::remove(out);
    QProcess p;
    p.start("curl",
        curlBase() + extra
            + QStringList { "--max-time", "20", "-o", out,
                QStringLiteral("ftp://127.0.0.1:%1/%2").arg(server->serverPort()).arg(path) });
    // Blocking: this thread's events wait until curl has ended.
    const bool finished = p.waitForFinished(40000);
    const QStringList warned = warnings->all();
    warnings.reset();
    if (!finished)
        p.kill();
    QVERIFY(finished);
    const QByteArray err = p.readAllStandardError();
    QVERIFY2(p.exitCode() == 0, err.right(300).constData());
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray got = f.readAll();
    if (path.endsWith('/'))
        QVERIFY2(got.contains(" 2026_12_15_07.dat") && got.contains(" long.dat"),
            got.left(300).constData());
    else
        QVERIFY(got == big);
    // Nothing of the server touched an object of another thread.
    QVERIFY2(warned.isEmpty(), qPrintable(warned.join('\n')));
}

// A server stopped with a client before its login, one whose password is
// being checked, one logged in and idle, one in the middle of a download and
// one inside its TLS handshake: every connection and thread goes, nothing is
// left to report or leak.
void tst_ftpserver::stopsWithClientsInEveryState()
{
    QCOMPARE(FtpRetrCommand::runningTransfers(), 0);
    auto own = std::make_unique<FtpServer>(nullptr, root, 0, user, password, true, false, tls);
    QVERIFY(own->isListening());
    const quint16 port = quint16(own->serverPort());
    RawClient fresh;
    QVERIFY(fresh.open(port));
    RawClient idle;
    QVERIFY(idle.open(port, QHostAddress(QStringLiteral("127.0.0.2"))));
    QVERIFY(idle.login());
    RawClient downloading;
    QVERIFY(downloading.open(port, QHostAddress(QStringLiteral("127.0.0.3"))));
    QVERIFY(downloading.login());
    QCOMPARE(downloading.cmd("PROT P"), QStringLiteral("200 Command okay."));
    QSslSocket channel;
    channel.setPeerVerifyMode(QSslSocket::VerifyNone);
    channel.setReadBufferSize(16 * 1024);
    // From the control connection's address, the only one let in.
    channel.bind(QHostAddress(QStringLiteral("127.0.0.3")));
    channel.connectToHost(
        QHostAddress::LocalHost, quint16(RawClient::pasvPort(downloading.cmd("PASV"))));
    QVERIFY(
        QTest::qWaitFor([&] { return channel.state() == QAbstractSocket::ConnectedState; }, 10000));
    const QString started = downloading.cmd("RETR data/long.dat");
    QVERIFY2(started.startsWith("150 "), qPrintable(started));
    channel.startClientEncryption();
    QVERIFY(channel.waitForEncrypted(15000));
    QTRY_COMPARE(FtpRetrCommand::runningTransfers(), 1);
    // AUTH TLS answered, the client never says hello.
    RawClient handshaking;
    QVERIFY(handshaking.open(port, QHostAddress(QStringLiteral("127.0.0.4"))));
    QVERIFY(handshaking.cmd("AUTH TLS").startsWith("234 "));

    // The checker's thread is held while a password waits for it.
    QSemaphore entered;
    QSemaphore gate;
    QMetaObject::invokeMethod(
        own->passwordChecker(),
        [&] {
            entered.release();
            gate.acquire();
        },
        Qt::QueuedConnection);
    QVERIFY(entered.tryAcquire(1, 10000));
    RawClient checking;
    QVERIFY(checking.open(port));
    QVERIFY(checking.startTls());
    QVERIFY(checking.cmd("USER " + user).startsWith("331 "));
    checking.socket.write(("PASS " + password + "\r\n").toUtf8());
    QTRY_VERIFY(own->isChecking(QHostAddress(QStringLiteral("127.0.0.1"))));
    QCOMPARE(own->clientCount(), 5);

    // Its answer comes while the server goes, or after.
    gate.release();
    own.reset();
    QCOMPARE(FtpRetrCommand::runningTransfers(), 0);
    for (RawClient* c : { &fresh, &checking, &idle, &downloading, &handshaking })
        QVERIFY(c->closed());
    QVERIFY(readUntilClosed(channel, 10000).size() < longFile.size());
    // The listener is closed: the port can be taken again.
    QTcpServer again;
    QVERIFY(again.listen(QHostAddress::AnyIPv4, port));
}

// Key and certificate are read, and the key decrypted, once at start: with
// both files gone, handshakes on the control and the data channel still work.
void tst_ftpserver::keyReadOnceAtStart()
{
    QTemporaryDir keys;
    FtpTlsSettings copied { keys.filePath("cert.pem"), keys.filePath("key.pem"), passPhrase };
    QVERIFY(QFile::copy(tls.ftpCertificateFile, copied.ftpCertificateFile));
    QVERIFY(QFile::copy(tls.ftpKeyFile, copied.ftpKeyFile));
    FtpServer own(nullptr, root, 0, user, password, true, false, copied);
    const auto protectedListing = [&own] {
        RawClient c;
        if (!c.open(own.serverPort()) || !c.login() || !c.cmd("PROT P").startsWith("200 "))
            return QByteArray("<no login>");
        QSslSocket data;
        data.setPeerVerifyMode(QSslSocket::VerifyNone);
        data.connectToHost(QHostAddress::LocalHost, quint16(RawClient::pasvPort(c.cmd("PASV"))));
        if (!data.waitForConnected(10000) || !c.cmd("NLST /a/c").startsWith("150 "))
            return QByteArray("<no channel>");
        data.startClientEncryption();
        const QByteArray got = readUntilClosed(data);
        return c.line() == QStringLiteral("226 Closing data connection.") ? got : "<no 226>";
    };
    QCOMPARE(protectedListing(), QByteArray(" .\r\n ..\r\n file.txt\r\n"));
    QVERIFY(QFile::remove(copied.ftpKeyFile));
    QVERIFY(QFile::remove(copied.ftpCertificateFile));
    QCOMPARE(protectedListing(), QByteArray(" .\r\n ..\r\n file.txt\r\n"));
}

// A server given a folder for the device's own key makes it in a thread of
// its own while the thread that created the server never returns to its
// event loop; a client is then served over TLS, and the next start takes
// the same key.
void tst_ftpserver::deviceKeyMadeByTheServer()
{
    QTemporaryDir device;
    const QString folder = device.filePath("ssl");
    QByteArray key;
    for (int start = 0; start < 2; ++start) {
        FtpServer own(nullptr, root, 0, user, password, true, false, FtpTlsSettings(), folder);
        QVERIFY(own.isListening());
        // curl is started once the key is made and its thread has ended:
        // under ThreadSanitizer a fork that meets a thread's end can leave
        // the child hanging before it runs curl (seen under load: curl never
        // ran in 70 s). Waited for without events, as curl is.
        const auto keyDone
            = [&own] { return own.isTlsReady() && !threadRunning(QByteArrayLiteral("FtpTlsKey")); };
        QElapsedTimer waited;
        waited.start();
        while (!keyDone() && waited.elapsed() < 60000)
            QThread::msleep(20);
        QVERIFY(keyDone());
        const QString out = device.filePath("got.txt");
        QFile::remove(out);
        QProcess p;
        p.start("curl",
            { "--silent", "--show-error", "--ssl-reqd", "--insecure", "--user",
                user + ":" + password, "--max-time", "60", "-o", out,
                QStringLiteral("ftp://127.0.0.1:%1/a/c/file.txt").arg(own.serverPort()) });
        // Blocking: this thread's events wait until curl has ended.
        const bool finished = p.waitForFinished(70000);
        if (!finished)
            p.kill();
        QVERIFY2(finished, p.readAllStandardError().right(300).constData());
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().right(300).constData());
        QFile got(out);
        QVERIFY(got.open(QIODevice::ReadOnly));
        QCOMPARE(got.readAll(), QByteArray("inside a/c"));
        QVERIFY(own.isTlsReady());
        const FtpTlsSettings made = own.tlsSettings();
        QCOMPARE(QFileInfo(made.ftpKeyFile).absolutePath(), QFileInfo(folder).absoluteFilePath());
        QFile keyFile(made.ftpKeyFile);
        QVERIFY(keyFile.open(QIODevice::ReadOnly));
        if (start == 0)
            key = keyFile.readAll();
        else
            QCOMPARE(keyFile.readAll(), key);
    }
    QVERIFY(key.contains("ENCRYPTED PRIVATE KEY"));
}

QTEST_GUILESS_MAIN(tst_ftpserver)
#include "tst_ftpserver.moc"
