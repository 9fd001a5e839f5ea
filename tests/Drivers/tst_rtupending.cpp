/*
 * Checks, with no line attached, how a Modbus RTU request is encoded, how a frame is judged and
 * decoded against it, and how a record of past requests decides whom the master may ask next. The
 * table-driven tests fetch their columns from the matching _data function; the others take one
 * object through a fixed order of calls. A request is built first, then handed a frame or given to
 * the record, which compares frames heard later with what it still holds. Frames are written here
 * without their CRC, and time is passed in as plain numbers, so no test has to wait.
 */
#include "Drivers/cRtuPending.h"
#include "Drivers/cRtuRequest.h"

#include <QtTest>

#include <cstring>

namespace {

QByteArray hex(const char* h)
{
    return QByteArray::fromHex(h);
}

} // namespace

// The RS-485 master's requests, what answers each, and the devices that may
// still answer one of the past.
class tst_rtupending : public QObject
{
    Q_OBJECT

private slots:
    void requests_data();
    void requests();
    void judgement_data();
    void judgement();
    void decoding();
    void lateAnswerFreesItsDevice();
    void boundFreesADeviceThatNeverAnswers();
    void aRepeatIsTheSameQuestion();
};

// The expected bytes leave out the CRC, while replyLength counts the reply's. Rows with empty
// bytes are requests that must come out invalid.
void tst_rtupending::requests_data()
{
    QTest::addColumn<int>("slave");
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("src");
    QTest::addColumn<QByteArray>("bytes"); // empty: no request
    QTest::addColumn<int>("replyLength");
    // Address 100 is 0x0064. The reply holds slave, function and byte count, 2 * 2 data bytes and
    // the CRC: 3 + 4 + 2 = 9.
    QTest::newRow("FC3, two registers at 100")
        << 5 << 3 << 100 << 2 << QByteArray() << hex("050300640002") << 9;
    // Nine coils take two data bytes, so the reply is 3 + 2 + 2 = 7.
    QTest::newRow("FC1, nine coils")
        << 1 << 1 << 20 << 9 << QByteArray() << hex("010100140009") << 7;
    QTest::newRow("FC4, 125 registers")
        << 1 << 4 << 0 << 125 << QByteArray() << hex("01040000007d") << 255;
    // A coil's source is one byte, and 1 goes out as ff00. The reply echoes the six bytes and adds
    // its CRC.
    QTest::newRow("FC5 on") << 3 << 5 << 4 << 1 << hex("01") << hex("03050004ff00") << 8;
    // Register values are handed over in host order and go out high byte first.
    quint16 word = 0xBEEF;
    QTest::newRow("FC6") << 3 << 6 << 9 << 1 << QByteArray(reinterpret_cast<char*>(&word), 2)
                         << hex("03060009beef") << 8;
    // The source has a byte per coil, the request a bit, first coil lowest: coils 0, 3, 4, 5 and 7
    // give 1 + 8 + 16 + 32 + 128 = 0xb9, and the last four give 0xf0.
    QTest::newRow("FC15, sixteen coils")
        << 3 << 15 << 100 << 16 << hex("01000001010100010000000001010101")
        << hex("030f0064001002b9f0") << 8;
    const quint16 words[3] = { 1, 0x8000, 0xFFFF };
    QTest::newRow("FC16, three registers")
        << 3 << 16 << 200 << 3 << QByteArray(reinterpret_cast<const char*>(words), 6)
        << hex("031000c80003060001"
               "8000ffff")
        << 8;
    QTest::newRow("function 7") << 1 << 7 << 0 << 1 << QByteArray() << QByteArray() << 0;
    QTest::newRow("no registers") << 1 << 3 << 0 << 0 << QByteArray() << QByteArray() << 0;
    QTest::newRow("126 registers") << 1 << 3 << 0 << 126 << QByteArray() << QByteArray() << 0;
    // The second register would be 65536, which no 16-bit address can hold.
    QTest::newRow("past register 65535")
        << 1 << 3 << 65535 << 2 << QByteArray() << QByteArray() << 0;
    QTest::newRow("slave 248") << 248 << 3 << 0 << 1 << QByteArray() << QByteArray() << 0;
    QTest::newRow("a write without values")
        << 1 << 6 << 0 << 1 << QByteArray() << QByteArray() << 0;
}

void tst_rtupending::requests()
{
    QFETCH(int, slave);
    QFETCH(int, function);
    QFETCH(int, address);
    QFETCH(int, count);
    QFETCH(QByteArray, src);
    QFETCH(QByteArray, bytes);
    QFETCH(int, replyLength);
    // A default-constructed QByteArray is null, yet its constData() still points at a terminator,
    // so a missing source must be turned into a null pointer here.
    const cRtuRequest r(slave, function, address, count,
        src.isNull() ? nullptr : reinterpret_cast<const uint8_t*>(src.constData()));
    QCOMPARE(r.bytes(), bytes);
    QCOMPARE(r.isValid(), !bytes.isEmpty());
    if (r.isValid())
        QCOMPARE(r.replyLength(), replyLength);
}

void tst_rtupending::judgement_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("verdict");
    const int no = cRtuRequest::NotTheAnswer, yes = cRtuRequest::Answer,
              refused = cRtuRequest::Refused;
    // A read names no register: any of the same size answers.
    QTest::newRow("FC3, its size") << 3 << 100 << 2
                                   << hex("0503044496"
                                          "0000")
                                   << yes;
    // Two registers make a byte count of 4; this frame announces 2.
    QTest::newRow("FC3, another size") << 3 << 100 << 2 << hex("0503021234") << no;
    QTest::newRow("FC3, another device") << 3 << 100 << 2
                                         << hex("0603044496"
                                                "0000")
                                         << no;
    QTest::newRow("FC3, FC4's reply") << 3 << 100 << 2
                                      << hex("0504044496"
                                             "0000")
                                      << no;
    // An exception carries the function with its top bit set, 0x83 for FC3, and then a code.
    QTest::newRow("FC3, its exception") << 3 << 100 << 2 << hex("058302") << refused;
    QTest::newRow("FC3, FC4's exception") << 3 << 100 << 2 << hex("058402") << no;
    QTest::newRow("FC1, nine coils") << 1 << 0 << 9
                                     << hex("05010201"
                                            "01")
                                     << yes;
    // Nine coils need two data bytes and this frame has one.
    QTest::newRow("FC1, one byte of coils") << 1 << 0 << 9
                                            << hex("050101"
                                                   "01")
                                            << no;
    QTest::newRow("FC6, its echo") << 6 << 9 << 1 << hex("05060009beef") << yes;
    // A write's reply names its register, so 10 (0x000a) is not taken for 9.
    QTest::newRow("FC6, another register") << 6 << 9 << 1 << hex("0506000abeef") << no;
    QTest::newRow("FC16, its quantity") << 16 << 200 << 3 << hex("051000c80003") << yes;
    QTest::newRow("FC16, another quantity") << 16 << 200 << 3 << hex("051000c80002") << no;
}

// Each row is asked of slave 5, so a frame that starts with 06 comes from another device.
void tst_rtupending::judgement()
{
    QFETCH(int, function);
    QFETCH(int, address);
    QFETCH(int, count);
    QFETCH(QByteArray, frame);
    QFETCH(int, verdict);
    // 0xBEEF in host order (little-endian), then room for three registers.
    const uint8_t src[6] = { 0xEF, 0xBE };
    const cRtuRequest r(5, function, address, count, src);
    QVERIFY(r.isValid());
    QCOMPARE(int(r.judge(frame)), verdict);
}

void tst_rtupending::decoding()
{
    uint8_t dest[16] = {};
    const cRtuRequest registers(5, 3, 100, 2);
    // The result counts registers, not bytes, and the values land in dest in host order.
    QCOMPARE(registers.decode(hex("0503043dcccccd"), dest), 2);
    quint16 w[2];
    std::memcpy(w, dest, 4);
    QCOMPARE(w[0], quint16(0x3DCC));
    QCOMPARE(w[1], quint16(0xCCCD));
    const cRtuRequest coils(5, 1, 0, 9);
    // 0x0d is binary 1101 and sets coils 0, 2 and 3; the 0x01 after it sets coil 8. Each coil
    // fills a whole byte of dest.
    QCOMPARE(coils.decode(hex("0501020d01"), dest), 9);
    const uint8_t bits[9] = { 1, 0, 1, 1, 0, 0, 0, 0, 1 };
    QCOMPARE(QByteArray(reinterpret_cast<char*>(dest), 9),
        QByteArray(reinterpret_cast<const char*>(bits), 9));
    // A frame with one register does not fit a request for two, which gives -1 and not a partial
    // count.
    QCOMPARE(registers.decode(hex("0503021234"), dest), -1);
}

// Until its late answer is heard, a device gets no request whose answer would
// look the same; what another device or another request sends frees nothing.
void tst_rtupending::lateAnswerFreesItsDevice()
{
    cRtuPending pending;
    // The second argument is the time at which waiting for the answer ends.
    pending.await(cRtuRequest(5, 3, 100, 2), 5000000);
    QVERIFY(!pending.mayAsk(5, 1000000));
    QVERIFY(pending.mayAsk(6, 1000000));
    QVERIFY(pending.awaited(1000000).test(5));
    QVERIFY(!pending.note(hex("0603044496"
                              "0000"))); // unit 6's
    QVERIFY(!pending.note(hex("0503021234"))); // another size of unit 5
    QVERIFY(!pending.note(hex("0583"))); // no frame
    QVERIFY(!pending.mayAsk(5, 4999999));
    QVERIFY(pending.note(hex("0503044496"
                             "0000")));
    // The time is far short of 5000000, so the answer freed the device and not the bound.
    QVERIFY(pending.mayAsk(5, 1000001));
    QVERIFY(pending.awaited(1000001).none());

    // An exception is its answer too.
    pending.await(cRtuRequest(5, 6, 9, 1, reinterpret_cast<const uint8_t*>("\xef\xbe")), 5000000);
    QVERIFY(!pending.mayAsk(5, 0));
    // 0x86 is FC6 with the exception bit set.
    QVERIFY(pending.note(hex("058604")));
    QVERIFY(pending.mayAsk(5, 0));
}

// Each request has its own bound, and the device is free at that very time, not one tick later: at
// 5000000 slave 5 is free while slave 7 is held until 6000000.
void tst_rtupending::boundFreesADeviceThatNeverAnswers()
{
    cRtuPending pending;
    pending.await(cRtuRequest(5, 3, 100, 2), 5000000);
    pending.await(cRtuRequest(7, 4, 0, 1), 6000000);
    // A broadcast is never answered, so never awaited.
    pending.await(cRtuRequest(0, 6, 0, 1, reinterpret_cast<const uint8_t*>("\x01\x00")), 9000000);
    std::bitset<256> held = pending.awaited(5000000);
    QCOMPARE(int(held.count()), 1);
    QVERIFY(held.test(7));
    QVERIFY(pending.mayAsk(5, 5000000));
    QVERIFY(!pending.mayAsk(7, 5999999));
    QVERIFY(pending.mayAsk(7, 6000000));
    // Once forgotten, its answer frees nothing.
    QVERIFY(!pending.note(hex("0503044496"
                              "0000")));
}

// The bus worker repeats a request that got no answer: the repeat may go out,
// and the module is free once each one sent has had its answer.
void tst_rtupending::aRepeatIsTheSameQuestion()
{
    cRtuPending pending;
    // Both requests read two registers of slave 1 and differ in address alone. A read's reply
    // carries no address, so their answers cannot be told apart.
    const cRtuRequest first(1, 3, 24, 2);
    const cRtuRequest other(1, 3, 26, 2);
    pending.await(first, 2000000); // its time-out passed without a byte
    QVERIFY(pending.mayAsk(first, 0));
    QVERIFY(!pending.mayAsk(other, 0));
    QVERIFY(pending.awaitsRepeatOf(first));
    QVERIFY(!pending.awaitsRepeatOf(other));
    pending.await(first, 2000000); // the repeat goes out
    pending.await(first, 2000000); // and the third attempt
    // Three were sent and one is settled, which leaves two answers to come.
    pending.answered(first); // the third got an answer: two more may come
    QVERIFY(!pending.mayAsk(other, 0));
    // The frame fits, but one more answer is due: note() gives true here once the device is free,
    // not for each match.
    QVERIFY(!pending.note(hex("01030400010002")));
    QVERIFY(!pending.mayAsk(other, 0));
    QVERIFY(pending.note(hex("01030400010002")));
    QVERIFY(pending.mayAsk(other, 0));
    // Another question's answer counts for nothing.
    pending.await(first, 2000000);
    pending.answered(other);
    QVERIFY(!pending.mayAsk(other, 0));
}

QTEST_GUILESS_MAIN(tst_rtupending)
#include "tst_rtupending.moc"
