#include "Drivers/rtuFrameCheck.h"
#include "support/PtyPair.h"
#include "support/RtuFrames.h"

#include <QtTest>

#include <cerrno>
#include <memory>
#include <modbus.h>

using namespace RtuFrames;

class tst_rtuFrameCheck : public QObject
{
    Q_OBJECT

private slots:
    void judgement_data();
    void judgement();
    void patchedLibraryUsesIt();
};

void tst_rtuFrameCheck::judgement_data()
{
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QByteArray>("handedOn");

    const QByteArray reply = QByteArray::fromHex("0103020005");
    const QByteArray good = withCrc(reply);
    const char crcLow = good.at(good.size() - 2);
    const QByteArray stray = QByteArray(1, char(0xFF)) + reply + crcLow;
    QTest::newRow("stray 0xFF, first CRC byte right") << stray << true << reply + crcLow + crcLow;
    QTest::newRow("plain good frame") << good << true << good;

    QByteArray badCrc = good;
    badCrc[badCrc.size() - 1] = char(badCrc.at(badCrc.size() - 1) ^ 0x01);
    QTest::newRow("second CRC byte wrong") << badCrc << false << badCrc;

    QByteArray strayBad = stray;
    strayBad[strayBad.size() - 1] = char(crcLow ^ 0x80);
    QTest::newRow("stray 0xFF, first CRC byte wrong")
        << strayBad << false << reply + char(crcLow ^ 0x80) + char(crcLow ^ 0x80);

    // A whole frame behind the stray byte passes too: the CRC over a frame and
    // its first CRC byte always ends in the second CRC byte.
    const QByteArray strayFull = QByteArray(1, char(0xFF)) + good;
    QTest::newRow("stray 0xFF before a whole frame") << strayFull << true << good + good.right(1);

    QTest::newRow("lone 0xFF") << QByteArray(1, char(0xFF)) << false << QByteArray(1, char(0xFF));
    QTest::newRow("too short for a CRC")
        << QByteArray::fromHex("0103ff") << false << QByteArray::fromHex("0103ff");
}

void tst_rtuFrameCheck::judgement()
{
    QFETCH(QByteArray, received);
    QFETCH(bool, accepted);
    QFETCH(QByteArray, handedOn);
    QByteArray buf = received;
    QCOMPARE(rtuFrameCheck(reinterpret_cast<uint8_t*>(buf.data()), buf.size()) == 1, accepted);
    QCOMPARE(buf.size(), received.size());
    if (!handedOn.isEmpty())
        QCOMPARE(buf, handedOn);
}

// The project's libmodbus judges replies with the function above: a write
// echo led by a stray 0xFF and short of its last CRC byte is accepted; a real
// CRC error is still one.
void tst_rtuFrameCheck::patchedLibraryUsesIt()
{
#if defined(RAVELSTOCK_MODBUS_SYSTEM)
    QSKIP("configured with RAVELSTOCK_SYSTEM_MODBUS; scripts/test.sh builds the patched one");
#elif !defined(RAVELSTOCK_MODBUS_PATCHED)
    QFAIL("neither the patched libmodbus nor the system one was configured");
#endif
    PtyPair pty;
    QVERIFY(pty.isValid());
    std::unique_ptr<modbus_t, void (*)(modbus_t*)> owner(
        modbus_new_rtu(pty.devicePath().toLocal8Bit().constData(), 115200, 'N', 8, 1),
        [](modbus_t* c) {
            modbus_close(c);
            modbus_free(c);
        });
    modbus_t* ctx = owner.get();
    QVERIFY(ctx);
    QCOMPARE(modbus_connect(ctx), 0);
    modbus_set_response_timeout(ctx, 2, 0);
    // Slave 5: with the stray byte in front, libmodbus reads the address as a
    // write function code and so expects exactly the 8 bytes that arrive.
    QCOMPARE(modbus_set_slave(ctx, 5), 0);
    const uint16_t value = 0x1234;

    int err = 0;
    auto exchange = [&](const QByteArray& reply) {
        int rc = -2;
        QThread* t = QThread::create([&] {
            rc = modbus_write_registers(ctx, 35, 1, &value);
            err = errno;
        });
        t->start();
        const QByteArray request = pty.readFrame();
        if (!reply.isEmpty() && request.size() >= 6)
            pty.write(reply);
        t->wait();
        delete t;
        return rc;
    };

    const QByteArray echo = QByteArray::fromHex("051000230001");
    QCOMPARE(exchange(withCrc(echo)), 1);
    QCOMPARE(exchange(strayLed(withCrc(echo))), 1);
    QByteArray corrupt = withCrc(echo);
    corrupt[corrupt.size() - 1] = char(corrupt.at(corrupt.size() - 1) ^ 0x10);
    QCOMPARE(exchange(corrupt), -1);
    QCOMPARE(err, EMBBADCRC);
}

QTEST_GUILESS_MAIN(tst_rtuFrameCheck)
#include "tst_rtuFrameCheck.moc"
