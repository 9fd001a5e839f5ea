#include "Drivers/cRtuExchange.h"
#include "Drivers/cRtuLine.h"
#include "Drivers/cRtuQuiet.h"
#include "support/PtyPair.h"
#include "support/RtuFrames.h"

#include <QElapsedTimer>
#include <QtTest>

#include <memory>
#include <modbus.h>
#include <thread>

using namespace RtuFrames;

// The line recovery of the RTU masters against a device that keeps sending,
// on one pseudo-terminal: a drain lasts while bytes come, and what a line that
// keeps sending leaves after the waits before a request never answers it.
namespace {

using Context = std::unique_ptr<modbus_t, void (*)(modbus_t*)>;

Context openMaster(const QString& path)
{
    Context ctx(modbus_new_rtu(path.toLocal8Bit().constData(), 115200, 'N', 8, 1), [](modbus_t* c) {
        modbus_close(c);
        modbus_free(c);
    });
    if (!ctx || modbus_connect(ctx.get()) != 0)
        return Context(nullptr, [](modbus_t*) {});
    modbus_set_slave(ctx.get(), 1);
    modbus_set_response_timeout(ctx.get(), 1, 0);
    return ctx;
}

// The device's pace: frames `every` apart for `lasting` from now.
void chatter(PtyPair& pty, const QByteArray& frame, std::chrono::milliseconds every,
    std::chrono::milliseconds lasting)
{
    const auto end = std::chrono::steady_clock::now() + lasting;
    while (std::chrono::steady_clock::now() < end) {
        pty.write(frame);
        std::this_thread::sleep_for(every); // the simulated device's pace
    }
}

} // namespace

class tst_rtuline : public QObject
{
    Q_OBJECT

private slots:
    void drainLastsWhileBytesCome_data();
    void drainLastsWhileBytesCome();
    void restOfAChatteringLineIsNoAnswer_data();
    void restOfAChatteringLineIsNoAnswer();
};

void tst_rtuline::drainLastsWhileBytesCome_data()
{
    QTest::addColumn<bool>("reader"); // the bytes to a reader, not thrown away
    QTest::newRow("thrown away (drainUntilQuiet)") << false;
    QTest::newRow("to a reader (readUntilQuiet)") << true;
}

// A reply still coming a byte every 20 ms for 300 ms: a drain that waits for
// 200 ms of quiet ends only 200 ms after its last byte, with all 15 bytes,
// not 200 ms after it began.
void tst_rtuline::drainLastsWhileBytesCome()
{
    QFETCH(bool, reader);
    PtyPair pty;
    QVERIFY(pty.isValid());
    Context ctx = openMaster(pty.devicePath());
    QVERIFY(ctx);
    std::thread device([&pty] {
        for (int i = 0; i < 15; ++i) {
            pty.write(QByteArray(1, char(0xA5 ^ i)));
            std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the device's pace
        }
    });
    QByteArray heard;
    QElapsedTimer t;
    t.start();
    const int got = reader
        ? cRtuLine::readUntilQuiet(ctx.get(), 200000, -1, cRtuLine::monotonicUs() + 5000000,
            [&heard](const char* b, int n) { heard.append(b, n); })
        : cRtuLine::drainUntilQuiet(ctx.get(), 200000, 5000000);
    const qint64 ms = t.elapsed();
    device.join();
    QCOMPARE(got, 15);
    if (reader)
        QCOMPARE(heard.size(), 15);
    QVERIFY(!cRtuLine::hasInput(ctx.get()));
    QVERIFY2(ms >= 470, qPrintable(QString::number(ms)));
}

void tst_rtuline::restOfAChatteringLineIsNoAnswer_data()
{
    QTest::addColumn<bool>("hearer"); // the waits' bytes read into a hearer
    QTest::newRow("thrown away") << false;
    QTest::newRow("heard") << true;
}

// The bus worker's waits before a request on a line that keeps sending a
// reply of another register (2222) every 50 ms: two drains of at most 300 ms
// (200 ms of quiet wanted, 100 ms beyond), each followed by the 200 ms gap;
// the sending stops 1100 ms in, inside the last gap. What came then is read
// or thrown away: the request's answer is the device's own (1111), not that
// rest.
void tst_rtuline::restOfAChatteringLineIsNoAnswer()
{
    QFETCH(bool, hearer);
    PtyPair pty;
    QVERIFY(pty.isValid());
    Context ctx = openMaster(pty.devicePath());
    QVERIFY(ctx);
    cRtuQuiet quiet(200000, 100000, 100000);
    QByteArray heard;
    if (hearer)
        quiet.setSink([&heard](const char* b, int n) { heard.append(b, n); });
    quiet.quietFromNow();
    QByteArray request;
    std::thread device([&pty, &request] {
        chatter(pty, readReply(1, { 2222 }), std::chrono::milliseconds(50),
            std::chrono::milliseconds(1100));
        request = pty.readFrame(5000);
        pty.write(readReply(1, { 1111 }));
    });
    QElapsedTimer t;
    t.start();
    quiet.beforeRequest(ctx.get());
    const qint64 ms = t.elapsed();
    uint16_t value = 0;
    const int rc = cRtuExchange::readRegisters(ctx.get(), 115200, 7, 1, &value);
    device.join();
    QCOMPARE(request, readRequest(1, 7, 1));
    QVERIFY2(ms >= 1100, qPrintable(QString::number(ms)));
    QCOMPARE(rc, 1);
    QCOMPARE(int(value), 1111);
    if (hearer) // 22 replies of 7 bytes, give or take the pace
        QVERIFY2(heard.size() >= 7 * 18, qPrintable(QString::number(heard.size())));
}

QTEST_GUILESS_MAIN(tst_rtuline)
#include "tst_rtuline.moc"
