/*
 * Checks the limit on simultaneous downloads with real loopback connections, judging by the reply
 * codes and the shared count runningTransfers(). The start lambda connects a client, hands the
 * accepted end to an FtpRetrCommand and records its replies. Since the count is shared by the
 * commands, the test ends by deleting them and expecting zero.
 */
#include "CommunicatePC/FtpRetrCommand.h"
#include "CommunicatePC/SslServer.h"

#include <QFile>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

class tst_ftpretrcommand : public QObject
{
    Q_OBJECT

private slots:
    void atMostSixteenAtOnce();
};

// 17 downloads at once, each with a client that reads slowly: 16 run, the
// 17th is refused with 425, and a place freed is taken again.
void tst_ftpretrcommand::atMostSixteenAtOnce()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("hour.dat");
    {
        // The block closes the file, so its data is written out before a download opens it. 16 MiB
        // is far beyond the small client buffers, which keeps unread downloads running.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.write(QByteArray(16 * 1024 * 1024, 'h')) == 16 * 1024 * 1024);
    }
    SslServer listener(nullptr);
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    struct Run
    {
        std::unique_ptr<QTcpSocket> client;
        QPointer<FtpRetrCommand> command;
        QStringList replies;
    };
    // Held by pointer because the reply handler keeps a Run*, which must stay valid when the
    // vector grows.
    std::vector<std::unique_ptr<Run>> runs;
    const auto start = [&] {
        auto run = std::make_unique<Run>();
        run->client = std::make_unique<QTcpSocket>();
        // Before connect, so that the window the sender sees stays small.
        run->client->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
        run->client->setReadBufferSize(16 * 1024);
        run->client->connectToHost(QHostAddress::LocalHost, listener.serverPort());
        if (!listener.waitForNewConnection(10000))
            return false;
        auto* socket = qobject_cast<QSslSocket*>(listener.nextPendingConnection());
        if (!socket)
            return false;
        run->command = new FtpRetrCommand(nullptr, file);
        Run* r = run.get();
        // Connected before start(), as the 150 is expected to be there when start() returns.
        connect(run->command, &FtpCommand::reply, this,
            [r](const QString& text) { r->replies << text.left(3); });
        run->command->start(socket);
        runs.push_back(std::move(run));
        return true;
    };
    for (int i = 0; i < 17; ++i)
        QVERIFY(start());
    for (int i = 0; i < 16; ++i)
        QCOMPARE(runs[i]->replies, QStringList { "150" });
    QTRY_COMPARE(runs[16]->replies, QStringList { "425" });
    QCOMPARE(FtpRetrCommand::runningTransfers(), 16);

    // One download broken off by its client frees its place.
    runs[0]->client->abort();
    // The broken connection is noticed through the event loop, so this waits; only then can the
    // next start find a place.
    QTRY_COMPARE(FtpRetrCommand::runningTransfers(), 15);
    QVERIFY(start());
    QCOMPARE(runs.back()->replies, QStringList { "150" });
    QCOMPARE(FtpRetrCommand::runningTransfers(), 16);

    // Deleting a command must end its transfer before returning: the count is compared at once,
    // without waiting. A command already gone reads as null here, and deleting null does nothing.
    for (auto& run : runs)
        delete run->command.data();
    QCOMPARE(FtpRetrCommand::runningTransfers(), 0);
}

QTEST_GUILESS_MAIN(tst_ftpretrcommand)
#include "tst_ftpretrcommand.moc"
