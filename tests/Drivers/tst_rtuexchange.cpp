#include "Drivers/cRtuExchange.h"
#include "support/PtyPair.h"
#include "support/RtuFrames.h"

#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <modbus.h>
#include <unistd.h>

using namespace RtuFrames;

// The FC03 / FC16 exchanges of the bus master against libmodbus's own
// modbus_read_registers / modbus_write_registers on one pseudo-terminal: the
// same request bytes, the same verdict and errno for every kind of reply, and
// a reply handed over byte by byte taken in a few reads.
namespace {

using Context = std::unique_ptr<modbus_t, void (*)(modbus_t*)>;

Context openMaster(const QString& path, int slave = 2)
{
    Context ctx(modbus_new_rtu(path.toLocal8Bit().constData(), 115200, 'N', 8, 1), [](modbus_t* c) {
        modbus_close(c);
        modbus_free(c);
    });
    if (!ctx || modbus_connect(ctx.get()) != 0)
        return Context(nullptr, [](modbus_t*) {});
    modbus_set_slave(ctx.get(), slave);
    modbus_set_response_timeout(ctx.get(), 0, 300000);
    modbus_set_byte_timeout(ctx.get(), 0, 300000);
    return ctx;
}

// read() calls of the calling thread so far (one read of its own included).
qint64 threadReadCalls()
{
    const int fd = ::open("/proc/thread-self/io", O_RDONLY);
    if (fd < 0)
        return -1;
    char buf[512] = {};
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    const char* at = n > 0 ? std::strstr(buf, "syscr:") : nullptr;
    return at ? std::atoll(at + 6) : -1;
}

struct Outcome
{
    int rc = 0;
    int error = 0;
    QVector<quint16> values;
    QByteArray request;
    qint64 reads = -1; // read() calls of the exchange
};

// How the module side answers: `first` at once (or paced byte by byte), then
// `rest` after restAfterMs (never when negative).
struct Answer
{
    QByteArray first;
    QByteArray rest;
    int restAfterMs = -1;
    bool paced = false;
};

const uint16_t written[2] = { 0x0102, 0x0304 };

// One exchange in a thread of its own (its errno and read count are its own):
// 2 registers written to 35, or `count` read from 24.
Outcome exchange(
    modbus_t* ctx, PtyPair& pty, bool ours, bool write, const Answer& answer, int count = 2)
{
    Outcome o;
    modbus_flush(ctx);
    std::unique_ptr<QThread> t(QThread::create([&] {
        uint16_t words[16] = {};
        const qint64 idle0 = threadReadCalls();
        const qint64 idle = threadReadCalls() - idle0;
        const qint64 reads0 = threadReadCalls();
        if (write)
            o.rc = ours ? cRtuExchange::writeRegisters(ctx, 115200, 35, 2, written)
                        : modbus_write_registers(ctx, 35, 2, written);
        else
            o.rc = ours ? cRtuExchange::readRegisters(ctx, 115200, 24, count, words)
                        : modbus_read_registers(ctx, 24, count, words);
        o.error = o.rc < 0 ? errno : 0;
        o.reads = threadReadCalls() - reads0 - idle;
        for (int i = 0; i < o.rc && i < 16; ++i)
            o.values << words[i];
    }));
    t->start();
    o.request = pty.readFrame(5000, 3);
    if (!o.request.isEmpty() && !answer.first.isEmpty()) {
        if (answer.paced)
            pty.writePaced(answer.first);
        else
            pty.write(answer.first);
        if (answer.restAfterMs >= 0) {
            QThread::msleep(answer.restAfterMs);
            pty.write(answer.rest);
        }
    }
    t->wait();
    pty.drain();
    return o;
}

QByteArray flipLast(QByteArray frame)
{
    frame[frame.size() - 1] = char(frame.at(frame.size() - 1) ^ 0x10);
    return frame;
}

} // namespace

class tst_rtuexchange : public QObject
{
    Q_OBJECT

private slots:
    void sameAsLibmodbus_data();
    void sameAsLibmodbus();
    void pacedReplyTakenInFewReads_data();
    void pacedReplyTakenInFewReads();
};

void tst_rtuexchange::sameAsLibmodbus_data()
{
    QTest::addColumn<int>("slave");
    QTest::addColumn<bool>("write");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("cutAt"); // bytes sent first; -1 all
    QTest::addColumn<int>("restAfterMs"); // -1: the rest never comes
    QTest::addColumn<int>("rc");
    QTest::addColumn<int>("error");

    const QByteArray good = withCrc(QByteArray::fromHex("02030400010002"));
    const QByteArray echo = withCrc(QByteArray::fromHex("021000230002"));
    QTest::newRow("read") << 2 << false << good << -1 << -1 << 2 << 0;
    QTest::newRow("read, exception 2")
        << 2 << false << withCrc(QByteArray::fromHex("028302")) << -1 << -1 << -1 << int(EMBXILADD);
    QTest::newRow("read, unknown exception code")
        << 2 << false << withCrc(QByteArray::fromHex("028320")) << -1 << -1 << -1 << int(EMBBADEXC);
    QTest::newRow("read, exception to another function")
        << 2 << false << withCrc(QByteArray::fromHex("028402")) << -1 << -1 << -1 << int(EMBBADEXC);
    QTest::newRow("read, another slave")
        << 2 << false << withCrc(QByteArray::fromHex("05030400010002")) << -1 << -1 << -1
        << int(EMBBADSLAVE);
    QTest::newRow("read, another function")
        << 2 << false << withCrc(QByteArray::fromHex("02040400010002")) << -1 << -1 << -1
        << int(EMBBADDATA);
    QTest::newRow("read, one register more")
        << 2 << false << withCrc(QByteArray::fromHex("020306000100020003")) << -1 << -1 << -1
        << int(EMBBADDATA);
    QTest::newRow("read, bad CRC")
        << 2 << false << flipLast(good) << -1 << -1 << -1 << int(EMBBADCRC);
    QTest::newRow("read, led by a stray 0xFF")
        << 2 << false << strayLed(good) << -1 << -1 << -1 << int(EMBBADCRC);
    QTest::newRow("read, cut short") << 2 << false << good << 5 << -1 << -1 << int(ETIMEDOUT);
    QTest::newRow("read, rest after 30 ms") << 2 << false << good << 5 << 30 << 2 << 0;
    QTest::newRow("read, no answer")
        << 2 << false << QByteArray() << -1 << -1 << -1 << int(ETIMEDOUT);
    QTest::newRow("write") << 2 << true << echo << -1 << -1 << 2 << 0;
    QTest::newRow("write, exception 4")
        << 2 << true << withCrc(QByteArray::fromHex("029004")) << -1 << -1 << -1 << int(EMBXSFAIL);
    QTest::newRow("write, echo of another count")
        << 2 << true << withCrc(QByteArray::fromHex("021000230001")) << -1 << -1 << -1
        << int(EMBBADDATA);
    // libmodbus does not compare the echoed address.
    QTest::newRow("write, echo of another address")
        << 2 << true << withCrc(QByteArray::fromHex("021000240002")) << -1 << -1 << 2 << 0;
    // Slave 5: behind the stray byte its address reads as a write function
    // code, so exactly the bytes that arrive are expected.
    QTest::newRow("write, echo led by a stray 0xFF")
        << 5 << true << strayLed(withCrc(QByteArray::fromHex("051000230002"))) << -1 << -1 << 2
        << 0;
    QTest::newRow("write, echo cut short") << 2 << true << echo << 6 << -1 << -1 << int(ETIMEDOUT);
}

void tst_rtuexchange::sameAsLibmodbus()
{
    QFETCH(int, slave);
    QFETCH(bool, write);
    QFETCH(QByteArray, reply);
    QFETCH(int, cutAt);
    QFETCH(int, restAfterMs);
    QFETCH(int, rc);
    QFETCH(int, error);
    PtyPair pty;
    QVERIFY(pty.isValid());
    Context ctx = openMaster(pty.devicePath(), slave);
    QVERIFY(ctx);
    Answer answer;
    answer.first = cutAt < 0 ? reply : reply.left(cutAt);
    answer.rest = cutAt < 0 ? QByteArray() : reply.mid(cutAt);
    answer.restAfterMs = cutAt < 0 ? -1 : restAfterMs;

    const Outcome lib = exchange(ctx.get(), pty, false, write, answer);
    const Outcome own = exchange(ctx.get(), pty, true, write, answer);
    QCOMPARE(lib.rc, rc);
    QCOMPARE(lib.error, error);
    QCOMPARE(own.request.toHex(), lib.request.toHex());
    QCOMPARE(own.rc, lib.rc);
    QCOMPARE(own.error, lib.error);
    QCOMPARE(own.values, lib.values);
    if (rc == 2 && !write)
        QCOMPARE(own.values, (QVector<quint16> { 1, 2 }));
}

void tst_rtuexchange::pacedReplyTakenInFewReads_data()
{
    QTest::addColumn<bool>("write");
    QTest::newRow("read") << false;
    QTest::newRow("write") << true;
}

// Handed over byte by byte at 115200 baud, a reply is read in the few steps
// of libmodbus's frame parsing (three for these functions), not per byte: a
// 37-byte read reply and an 8-byte write echo.
// The least of five exchanges, so a busy machine's late bytes do not count.
void tst_rtuexchange::pacedReplyTakenInFewReads()
{
    QFETCH(bool, write);
    PtyPair pty;
    QVERIFY(pty.isValid());
    Context ctx = openMaster(pty.devicePath());
    QVERIFY(ctx);
    Answer answer;
    answer.paced = true;
    QVector<quint16> values;
    for (int k = 0; k < 16; ++k)
        values << quint16(k);
    answer.first = write ? withCrc(QByteArray::fromHex("021000230002")) : readReply(2, values);
    const int count = write ? 2 : 16;

    qint64 fewest[2] = { -1, -1 }; // libmodbus's, ours
    for (int ours = 0; ours < 2; ++ours) {
        for (int i = 0; i < 5; ++i) {
            const Outcome o = exchange(ctx.get(), pty, ours == 1, write, answer, count);
            QCOMPARE(o.rc, count);
            QVERIFY(o.reads > 0);
            if (fewest[ours] < 0 || o.reads < fewest[ours])
                fewest[ours] = o.reads;
        }
    }
    qInfo("read() calls per exchange, fewest of five: libmodbus %lld, ours %lld", fewest[0],
        fewest[1]);
    QVERIFY2(fewest[1] <= 3, qPrintable(QString::number(fewest[1])));
}

QTEST_GUILESS_MAIN(tst_rtuexchange)
#include "tst_rtuexchange.moc"
