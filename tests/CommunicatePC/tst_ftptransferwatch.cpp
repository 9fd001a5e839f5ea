#include "CommunicatePC/FtpTransferWatch.h"
#include "CommunicatePC/SslServer.h"
#include "support/DrivenClock.h"

#include <QSignalSpy>
#include <QSslSocket>
#include <QtTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// What a transfer's watch counts as taken: what the client's end has
// acknowledged, not what the recorder handed to its system. The recorder
// writes 1000 bytes a second to a client whose 4096-byte receive buffer is
// never read: the system takes every write (its send buffer is far from
// full), yet the client takes nothing once its buffer is full, so the
// transfer crawls within 20 s and is stalled 30 s after the client's last
// byte.
class tst_ftptransferwatch : public QObject
{
    Q_OBJECT

private slots:
    void unacknowledgedBytesAreNoProgress();
};

void tst_ftptransferwatch::unacknowledgedBytesAreNoProgress()
{
    DrivenClock clock;
    SslServer listener(nullptr);
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    const int client = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(client >= 0);
    const int receiveBuffer = 4096;
    QCOMPARE(::setsockopt(client, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer), 0);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(listener.serverPort());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(::connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    QVERIFY(listener.waitForNewConnection(10000));
    auto* socket = qobject_cast<QSslSocket*>(listener.nextPendingConnection());
    QVERIFY(socket);
    const int sendBuffer = 200 * 1024;
    QCOMPARE(::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_SNDBUF, &sendBuffer,
                 sizeof sendBuffer),
        0);

    FtpTransferWatch watch(socket, nullptr);
    QSignalSpy stalled(&watch, &FtpTransferWatch::stalled);
    watch.start();
    int crawlingAt = -1;
    int stalledAt = -1;
    for (int s = 1; s <= 60 && stalledAt < 0; ++s) {
        socket->write(QByteArray(1000, 'x'));
        // The system takes it: its buffers are not full.
        QTRY_COMPARE(socket->bytesToWrite(), qint64(0));
        clock.advanceMSecs(1000);
        if (crawlingAt < 0 && watch.crawling())
            crawlingAt = s;
        if (!stalled.isEmpty())
            stalledAt = s;
    }
    ::close(client);
    const QString seen = QStringLiteral("crawling from %1 s, stalled at %2 s (-1: never in 60 s)")
                             .arg(crawlingAt)
                             .arg(stalledAt);
    qInfo().noquote() << seen;
    QVERIFY2(crawlingAt > 0 && crawlingAt <= 20, qPrintable(seen));
    QVERIFY2(stalledAt >= 30 && stalledAt <= 45, qPrintable(seen));
    delete socket;
}

QTEST_GUILESS_MAIN(tst_ftptransferwatch)
#include "tst_ftptransferwatch.moc"
