#include "CommunicatePC/FtpRetrWorker.h"
#include "CommunicatePC/SslServer.h"

#include <QSignalSpy>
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
    void whatTheClientSendsIsDropped();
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
    QSignalSpy ended(worker, &FtpRetrWorker::ended);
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

// A client that sends on its download channel while it does not read: the
// recorder holds at most a small piece of what it sent, and the download
// still ends whole.
void tst_ftpretrworker::whatTheClientSendsIsDropped()
{
    SslServer listener(nullptr);
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    QTcpSocket client;
    client.setReadBufferSize(16 * 1024); // the download waits meanwhile
    client.connectToHost(QHostAddress::LocalHost, listener.serverPort());
    QVERIFY(listener.waitForNewConnection(10000));
    auto* socket = qobject_cast<QSslSocket*>(listener.nextPendingConnection());
    QVERIFY(socket);
    socket->setParent(nullptr);
    const qint64 size = 5 * 1024 * 1024;
    auto* worker = new FtpRetrWorker(new FailingFile(size, size), socket, true);
    QThread thread;
    worker->moveToThread(&thread);
    connect(&thread, &QThread::started, worker, &FtpRetrWorker::start);
    int result = -1;
    connect(
        worker, &FtpRetrWorker::ended, this, [&result](int r) { result = r; },
        Qt::QueuedConnection);
    thread.start();

    // 32 MB, far more than the kernel buffers of both ends hold.
    const QByteArray chunk(1024 * 1024, 'c');
    for (int i = 0; i < 32; ++i)
        client.write(chunk);
    QVERIFY(QTest::qWaitFor([&] { return client.bytesToWrite() == 0; }, 60000));
    qint64 held = -1;
    QMetaObject::invokeMethod(
        worker, [&] { held = socket->bytesAvailable(); }, Qt::BlockingQueuedConnection);
    QVERIFY2(held <= 65536, qPrintable(QString::number(held)));

    client.setReadBufferSize(0);
    QByteArray got;
    QVERIFY(QTest::qWaitFor(
        [&] {
            got += client.readAll();
            return client.state() == QAbstractSocket::UnconnectedState;
        },
        30000));
    got += client.readAll();
    QCOMPARE(qint64(got.size()), size);
    QTRY_COMPARE(result, int(FtpRetrWorker::Done));

    QMetaObject::invokeMethod(worker, [worker] {
        delete worker;
        QThread::currentThread()->quit();
    });
    QVERIFY(thread.wait(10000));
}

QTEST_GUILESS_MAIN(tst_ftpretrworker)
#include "tst_ftpretrworker.moc"
