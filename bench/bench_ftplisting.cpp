// What a large folder's FTP listing costs the server's thread: the folder
// read in passes of FtpFolderWalk's window (20 000 and 60 000 entries, about
// a year and about seven years of hour files), and the listing's lines,
// made one by one as QDir's entries give them and through the listing
// command on a loopback channel whose client takes everything. Prints the
// time per entry and per line, and the thread's CPU for the whole listing.
#include "CommunicatePC/FtpFolderWalk.h"
#include "CommunicatePC/FtpListCommand.h"
#include "CommunicatePC/SslServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>

namespace {

double threadCpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

bool makeHours(const QString& folder, int count)
{
    if (!QDir().mkpath(folder))
        return false;
    const QDateTime first(QDate(2009, 1, 1), QTime(0, 0), Qt::UTC);
    for (int i = 0; i < count; ++i) {
        QFile f(folder + QLatin1Char('/')
            + first.addSecs(3600LL * i).toString(QStringLiteral("yyyy_MM_dd_HH")) + ".dat");
        if (!f.open(QIODevice::WriteOnly))
            return false;
    }
    return true;
}

} // namespace

class bench_ftplisting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void folderRead_data();
    void folderRead();
    void lines_data();
    void lines();

private:
    QTemporaryDir dir;
};

void bench_ftplisting::initTestCase()
{
    QVERIFY(dir.isValid());
    QVERIFY(makeHours(dir.filePath("20000"), 20000));
    QVERIFY(makeHours(dir.filePath("60000"), 60000));
}

void bench_ftplisting::folderRead_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("20 000 entries") << "20000";
    QTest::newRow("60 000 entries") << "60000";
}

// Every name of the folder through the walk's passes, 2048 entries a turn.
void bench_ftplisting::folderRead()
{
    QFETCH(QString, folder);
    QElapsedTimer t;
    t.start();
    FtpFolderWalk walk(dir.filePath(folder));
    int names = 0;
    int turns = 0;
    while (!walk.atEnd()) {
        if (walk.hasName()) {
            walk.takeName();
            ++names;
        } else {
            walk.advance(FtpListCommand::entriesPerTurn);
            ++turns;
        }
    }
    const double ms = t.nsecsElapsed() / 1e6;
    qInfo().noquote() << QStringLiteral("%1 names in %2 turns: %3 ms, %4 µs a name")
                             .arg(names)
                             .arg(turns)
                             .arg(ms, 0, 'f', 1)
                             .arg(ms * 1000 / names, 0, 'f', 2);
}

void bench_ftplisting::lines_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("20 000 entries") << "20000";
}

// The lines alone, then the whole listing command with its client taking
// everything as it comes.
void bench_ftplisting::lines()
{
    QFETCH(QString, folder);
    const QString path = dir.filePath(folder);
    QElapsedTimer t;
    t.start();
    const QFileInfoList entries = QDir(path).entryInfoList();
    qint64 bytes = 0;
    for (const QFileInfo& e : entries)
        bytes += FtpListCommand::fileListingString(e, false, QDate::currentDate()).size();
    const double linesMs = t.nsecsElapsed() / 1e6;

    SslServer listener(nullptr);
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, listener.serverPort());
    QVERIFY(listener.waitForNewConnection(10000));
    auto* socket = qobject_cast<QSslSocket*>(listener.nextPendingConnection());
    QVERIFY(socket);
    const double cpuBefore = threadCpuSeconds();
    t.restart();
    QPointer<FtpListCommand> list = new FtpListCommand(nullptr, path);
    list->start(socket);
    qint64 got = 0;
    QVERIFY(QTest::qWaitFor(
        [&] {
            got += client.readAll().size();
            return list.isNull() && client.state() == QAbstractSocket::UnconnectedState;
        },
        300000));
    got += client.readAll().size();
    const double commandMs = t.nsecsElapsed() / 1e6;
    const double cpu = threadCpuSeconds() - cpuBefore;
    qInfo().noquote() << QStringLiteral("%1 lines (%2 bytes): %3 µs a line made alone; the "
                                        "listing command %4 ms, %5 µs a line, this thread's "
                                        "CPU %6 s (the client's reads included)")
                             .arg(entries.size())
                             .arg(got)
                             .arg(linesMs * 1000 / entries.size(), 0, 'f', 2)
                             .arg(commandMs, 0, 'f', 0)
                             .arg(commandMs * 1000 / entries.size(), 0, 'f', 2)
                             .arg(cpu, 0, 'f', 2);
    QCOMPARE(got, bytes);
}

QTEST_GUILESS_MAIN(bench_ftplisting)
#include "bench_ftplisting.moc"
