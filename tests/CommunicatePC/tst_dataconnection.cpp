#include "CommunicatePC/DataConnection.h"
#include "CommunicatePC/FtpListCommand.h"
#include "support/DrivenClock.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

class tst_dataconnection : public QObject
{
    Q_OBJECT

private slots:
    void passiveChannelNeverOpened();
};

// PASV and a data command, and the client never connects (a firewall
// drops it): the command ends with 425 once the open time is up, the port
// is closed, and the next data command needs a new PASV.
void tst_dataconnection::passiveChannelNeverOpened()
{
    QTemporaryDir folder;
    DrivenClock clock;
    DataConnection channel(nullptr, FtpTlsCredentials());
    channel.setPeerAddress(QHostAddress::LocalHost);
    channel.setOpenTimeout(300);
    const int port = channel.listen(false);
    QVERIFY(port > 0);
    QStringList replies;
    QPointer<FtpCommand> list = new FtpListCommand(nullptr, folder.path());
    connect(list, &FtpCommand::reply, this, [&replies](const QString& r) { replies << r; });
    QVERIFY(channel.setFtpCommand(list));
    // Waiting for its channel is no transfer: the connection may be idled out
    // or displaced meanwhile.
    QVERIFY(!channel.isTransferring());
    clock.advanceMSecs(299);
    QVERIFY(replies.isEmpty());
    clock.advanceMSecs(1);
    QCOMPARE(replies, QStringList { "425 Can't open data connection." });
    QTRY_VERIFY(list.isNull());
    QVERIFY(!channel.isTransferring());

    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, quint16(port));
    QVERIFY(!late.waitForConnected(10000));
    QCOMPARE(late.error(), QAbstractSocket::ConnectionRefusedError);

    auto* next = new FtpListCommand(nullptr, folder.path());
    QVERIFY(!channel.setFtpCommand(next));
    delete next;
}

QTEST_GUILESS_MAIN(tst_dataconnection)
#include "tst_dataconnection.moc"
