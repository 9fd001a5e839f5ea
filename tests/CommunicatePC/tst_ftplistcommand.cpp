#include "CommunicatePC/FtpListCommand.h"
#include "support/DrivenClock.h"
#include "support/EventTurns.h"
#include "support/LoopbackChannel.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/socket.h>

// A listing of 3000 entries (about 240 KB) on a data channel whose buffers
// hold a few KB: made as the client takes it, never more than 128 KiB of it
// waiting in the recorder, whole for a client that takes it at its pace, and
// reset with 426 for one that takes nothing.
class tst_ftplistcommand : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void slowClientGetsTheWholeListing_data();
    void slowClientGetsTheWholeListing();
    void clientTakingNothingIsReset();

private:
    QTemporaryDir folder;
};

namespace {

// The recorder's end of a loopback channel with a 16 KiB send buffer, the
// client's with a 4 KiB receive buffer and at most 4 KiB read.
struct Channel : LoopbackChannel
{
    bool open()
    {
        const int sendBuffer = 16 * 1024;
        return LoopbackChannel::open(4096, 4096)
            && ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_SNDBUF, &sendBuffer,
                   sizeof sendBuffer)
            == 0;
    }
    // What waits in the recorder for this channel.
    qint64 waiting() const
    {
        return socket ? socket->bytesToWrite() + socket->encryptedBytesToWrite() : 0;
    }
};

} // namespace

void tst_ftplistcommand::initTestCase()
{
    QVERIFY(folder.isValid());
    for (int i = 0; i < 3000; ++i) {
        QFile f(folder.filePath(QStringLiteral("2026_%1.dat").arg(i, 5, 10, QLatin1Char('0'))));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
}

void tst_ftplistcommand::slowClientGetsTheWholeListing_data()
{
    QTest::addColumn<bool>("nameList");
    QTest::newRow("LIST") << false;
    QTest::newRow("NLST") << true;
}

void tst_ftplistcommand::slowClientGetsTheWholeListing()
{
    QFETCH(bool, nameList);
    Channel channel;
    QVERIFY(channel.open());
    QByteArray expected;
    for (const QFileInfo& e : QDir(folder.path()).entryInfoList())
        expected += FtpListCommand::fileListingString(e, nameList, QDate::currentDate()).toUtf8();
    QVERIFY(expected.size() > 128 * 1024 || nameList);
    QStringList replies;
    QPointer<FtpListCommand> list = new FtpListCommand(nullptr, folder.path(), nameList);
    connect(list, &FtpCommand::reply, this, [&replies](const QString& r) { replies << r; });
    list->start(channel.socket);
    QByteArray got;
    qint64 mostWaiting = 0;
    QVERIFY(QTest::qWaitFor(
        [&] {
            if (list)
                mostWaiting = qMax(mostWaiting, channel.waiting());
            got += channel.client.read(1024);
            return list.isNull() && channel.client.bytesAvailable() == 0
                && channel.client.state() == QAbstractSocket::UnconnectedState;
        },
        60000));
    QCOMPARE(got.size(), expected.size());
    QVERIFY(got == expected);
    QCOMPARE(replies,
        QStringList({ "150 File status okay; about to open data connection.",
            "226 Closing data connection." }));
    QVERIFY2(mostWaiting <= 128 * 1024, qPrintable(QString::number(mostWaiting)));
}

// The client takes what its 4 KiB buffer holds and then nothing: the listing
// crawls within 10 s (its place may go to another client) and is reset 30 s
// after its last progress, answered 426; meanwhile at most 128 KiB of it
// waits in the recorder.
void tst_ftplistcommand::clientTakingNothingIsReset()
{
    DrivenClock clock;
    Channel channel;
    QVERIFY(channel.open());
    channel.client.setReadBufferSize(1);
    QStringList replies;
    QPointer<FtpListCommand> list = new FtpListCommand(nullptr, folder.path());
    connect(list, &FtpCommand::reply, this, [&replies](const QString& r) { replies << r; });
    list->start(channel.socket);
    // Its first lines are out and the buffers between are full.
    QVERIFY(QTest::qWaitFor([&] { return channel.client.bytesAvailable() > 0; }, 10000));
    QVERIFY(QTest::qWaitFor([&] { return channel.waiting() > 0; }, 10000));
    qint64 mostWaiting = channel.waiting();
    int crawlingAt = -1;
    int endedAt = -1;
    for (int s = 1; s <= 90 && endedAt < 0; ++s) {
        clock.advanceMSecs(1000);
        if (list && crawlingAt < 0 && list->isCrawling())
            crawlingAt = s;
        if (replies.size() > 1)
            endedAt = s;
        // The turns a server's thread would run meanwhile.
        EventTurns::drain();
        if (list)
            mostWaiting = qMax(mostWaiting, channel.waiting());
    }
    QVERIFY2(crawlingAt >= 1 && crawlingAt <= 10, qPrintable(QString::number(crawlingAt)));
    // The system may still let a few bytes through now and then before the
    // client's buffer is full to the byte: 30 s from the last of them.
    QVERIFY2(endedAt >= 30 && endedAt <= 90, qPrintable(QString::number(endedAt)));
    QVERIFY2(mostWaiting <= 128 * 1024, qPrintable(QString::number(mostWaiting)));
    QCOMPARE(replies.last(), QStringLiteral("426 Connection closed; transfer aborted."));
    QTRY_VERIFY(list.isNull());
    channel.client.setReadBufferSize(0);
    QTRY_COMPARE(channel.client.state(), QAbstractSocket::UnconnectedState);
}

QTEST_GUILESS_MAIN(tst_ftplistcommand)
#include "tst_ftplistcommand.moc"
