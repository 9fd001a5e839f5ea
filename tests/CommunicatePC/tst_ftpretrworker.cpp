#include "CommunicatePC/FtpRetrWorker.h"
#include "support/LoopbackChannel.h"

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

// One download: the recorder's end of a loopback connection handed to a
// worker in a thread of its own, the client's end read here. The worker and
// its thread go with it.
class Download : public QObject
{
public:
    bool start(QIODevice* source, qint64 clientBuffer = 0)
    {
        if (!channel.open(clientBuffer))
            return false;
        socket = channel.socket;
        socket->setParent(nullptr);
        worker = new FtpRetrWorker(source, socket, true);
        worker->moveToThread(&thread);
        connect(&thread, &QThread::started, worker, &FtpRetrWorker::start);
        // Handed over in this thread: nothing here is touched by the worker's.
        connect(
            worker, &FtpRetrWorker::ended, this, [this](int r) { result = r; },
            Qt::QueuedConnection);
        thread.start();
        return true;
    }
    // Everything the client gets until the worker closes the channel.
    QByteArray readToEnd()
    {
        client.setReadBufferSize(0);
        QByteArray got;
        (void)QTest::qWaitFor(
            [&] {
                got += client.readAll();
                return client.state() == QAbstractSocket::UnconnectedState;
            },
            30000);
        return got + client.readAll();
    }
    ~Download() override
    {
        if (!worker)
            return;
        QMetaObject::invokeMethod(worker, [w = worker] {
            delete w;
            QThread::currentThread()->quit();
        });
        thread.wait(10000);
    }

    LoopbackChannel channel;
    QTcpSocket& client = channel.client;
    QSslSocket* socket = nullptr; // the recorder's end, in the worker's thread
    FtpRetrWorker* worker = nullptr;
    QThread thread;
    int result = -1;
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
    Download d;
    QVERIFY(d.start(new FailingFile(size, failAt < 0 ? size : failAt)));
    const QByteArray got = d.readToEnd();
    QTRY_COMPARE(d.result, result);
    if (result == FtpRetrWorker::Done)
        QCOMPARE(qint64(got.size()), size);
    else
        QVERIFY(got.size() <= failAt);
    QVERIFY(got.count('r') == got.size());
}

// A client that sends on its download channel while it does not read: the
// recorder holds at most a small piece of what it sent, and the download
// still ends whole.
void tst_ftpretrworker::whatTheClientSendsIsDropped()
{
    const qint64 size = 5 * 1024 * 1024;
    Download d;
    // The client reads 16 KiB and then nothing: the download waits meanwhile.
    QVERIFY(d.start(new FailingFile(size, size), 16 * 1024));
    // 32 MB, far more than the kernel buffers of both ends hold.
    const QByteArray chunk(1024 * 1024, 'c');
    for (int i = 0; i < 32; ++i)
        d.client.write(chunk);
    QVERIFY(QTest::qWaitFor([&] { return d.client.bytesToWrite() == 0; }, 60000));
    qint64 held = -1;
    QMetaObject::invokeMethod(
        d.worker, [&] { held = d.socket->bytesAvailable(); }, Qt::BlockingQueuedConnection);
    QVERIFY2(held <= 65536, qPrintable(QString::number(held)));
    QCOMPARE(qint64(d.readToEnd().size()), size);
    QTRY_COMPARE(d.result, int(FtpRetrWorker::Done));
}

QTEST_GUILESS_MAIN(tst_ftpretrworker)
#include "tst_ftpretrworker.moc"
