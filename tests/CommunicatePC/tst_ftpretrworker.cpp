#include "CommunicatePC/FtpRetrWorker.h"
#include "CommunicatePC/SslServer.h"
#include "support/QueuedSpy.h"

#include <QSslSocket>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {

// A file of `size` bytes whose reads fail from byte `failAt` on, as a card
// with a bad sector does.
class FailingFile : public QIODevice
{
public:
    FailingFile(qint64 size, qint64 failAt)
        : total(size)
        , failAt(failAt)
    {
        open(QIODevice::ReadOnly);
    }
    qint64 size() const override { return total; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (pos() >= failAt)
            return -1;
        const qint64 n = qMin(maxSize, failAt - pos());
        memset(data, 'r', size_t(n));
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 total;
    qint64 failAt;
};

} // namespace

class tst_ftpretrworker : public QObject
{
    Q_OBJECT

private slots:
    void endsAsTheSourceAllows_data();
    void endsAsTheSourceAllows();
};

void tst_ftpretrworker::endsAsTheSourceAllows_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("failAt"); // -1: never
    QTest::addColumn<int>("result");
    QTest::newRow("whole file") << qint64(5 * 1024 * 1024 + 7) << qint64(-1)
                                << int(FtpRetrWorker::Done);
    QTest::newRow("empty file") << qint64(0) << qint64(-1) << int(FtpRetrWorker::Done);
    QTest::newRow("read fails in the middle")
        << qint64(5 * 1024 * 1024) << qint64(3 * 1024 * 1024 + 100) << int(FtpRetrWorker::Failed);
    QTest::newRow("first read fails") << qint64(1000) << qint64(0) << int(FtpRetrWorker::Failed);
}

void tst_ftpretrworker::endsAsTheSourceAllows()
{
    QFETCH(qint64, size);
    QFETCH(qint64, failAt);
    QFETCH(int, result);
    SslServer listener(nullptr);
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, listener.serverPort());
    QVERIFY(listener.waitForNewConnection(10000));
    auto* socket = qobject_cast<QSslSocket*>(listener.nextPendingConnection());
    QVERIFY(socket);
    socket->setParent(nullptr);

    auto* worker = new FtpRetrWorker(new FailingFile(size, failAt < 0 ? size : failAt), socket, true);
    QThread thread;
    worker->moveToThread(&thread);
    connect(&thread, &QThread::started, worker, &FtpRetrWorker::start);
    QueuedSpy ended(worker, &FtpRetrWorker::ended);
    thread.start();

    QByteArray got;
    QVERIFY(QTest::qWaitFor(
        [&] {
            got += client.readAll();
            return client.state() == QAbstractSocket::UnconnectedState;
        },
        30000));
    got += client.readAll();
    QTRY_COMPARE(ended.count(), 1);
    QCOMPARE(ended.at(0).at(0).toInt(), result);
    if (result == FtpRetrWorker::Done)
        QCOMPARE(qint64(got.size()), size);
    else
        QVERIFY(got.size() <= failAt);
    QVERIFY(got.count('r') == got.size());

    QMetaObject::invokeMethod(worker, [worker] {
        delete worker;
        QThread::currentThread()->quit();
    });
    QVERIFY(thread.wait(10000));
}

QTEST_GUILESS_MAIN(tst_ftpretrworker)
#include "tst_ftpretrworker.moc"
