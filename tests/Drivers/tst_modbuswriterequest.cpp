/*
 * Checks the static helpers of cModbusWriteRequest without a device or a connection. The packets
 * it builds are inspected directly in memory. Functions and data types are passed as list indexes,
 * so function 3 stands for Modbus code 16 and type 2 for DWord. The payload and matching tests are
 * table driven: a data slot fills rows, and the test of the same name runs once per row.
 */
#include "Drivers/cModbusWriteRequest.h"

#include <QtTest>

// The one-shot write request: function codes, data types and their counts,
// the payload bytes of each type, the coils of function 15, and which
// executed packet answers it.
class tst_modbuswriterequest : public QObject
{
    Q_OBJECT

private slots:
    void functionsAndTypes();
    // Qt Test pairs a slot with its table by the _data suffix, so both names must change together.
    void payload_data();
    void payload();
    void matching_data();
    void matching();
};

void tst_modbuswriterequest::functionsAndTypes()
{
    QCOMPARE(cModbusWriteRequest::functionCode(0), 5);
    QCOMPARE(cModbusWriteRequest::functionCode(1), 6);
    QCOMPARE(cModbusWriteRequest::functionCode(2), 15);
    QCOMPARE(cModbusWriteRequest::functionCode(3), 16);
    // An index past the last function yields 0 instead of a code.
    QCOMPARE(cModbusWriteRequest::functionCode(4), 0);
    const QStringList two { "Short", "Word" };
    QCOMPARE(cModbusWriteRequest::dataTypes(0), two);
    QCOMPARE(cModbusWriteRequest::dataTypes(1), two);
    const QStringList seven { "Short", "Word", "DWord", "Integer", "Float", "Int64", "Double" };
    QCOMPARE(cModbusWriteRequest::dataTypes(2), seven);
    QCOMPARE(cModbusWriteRequest::dataTypes(3), seven);
    // Counts are in 16-bit units, in the order of the seven names above: DWord at index 2 takes 2,
    // Double at index 6 takes 4.
    const int counts[] = { 1, 1, 2, 2, 2, 4, 4 };
    for (int t = 0; t < 7; ++t)
        QCOMPARE(cModbusWriteRequest::countFor(t), counts[t]);
}

void tst_modbuswriterequest::payload_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("count");
    // Integer types take their value from whole, Float and Double from real; the unused one is 0
    // in each row.
    QTest::addColumn<qint64>("whole");
    QTest::addColumn<double>("real");
    QTest::addColumn<QByteArray>("bytes"); // the start of the payload; the rest is zero
    QTest::newRow("05 value 0") << 0 << 0 << 1 << qint64(0) << 0.0 << QByteArray();
    // Function 05 carries the number as given, so 247 stays f7 and is not turned into an on/off
    // pattern.
    QTest::newRow("05 value 247") << 0 << 0 << 1 << qint64(247) << 0.0 << QByteArray("\xf7", 1);
    QTest::newRow("06 Word 200") << 1 << 1 << 1 << qint64(200) << 0.0 << QByteArray("\xc8", 1);
    QTest::newRow("16 DWord 200: 200 then 0")
        << 3 << 2 << 2 << qint64(200) << 0.0 << QByteArray::fromHex("c8000000");
    QTest::newRow("16 Integer 70000")
        << 3 << 3 << 2 << qint64(70000) << 0.0 << QByteArray::fromHex("70110100");
    // 12.5 is 0x41480000 as a float: the low half 0000 comes first, then 4148 with its low byte
    // first, giving 00 00 48 41.
    QTest::newRow("16 Float 12.5: low half first")
        << 3 << 4 << 2 << qint64(0) << 12.5 << QByteArray::fromHex("00004841");
    QTest::newRow("16 Int64 200") << 3 << 5 << 4 << qint64(200) << 0.0
                                  << QByteArray::fromHex("c800000000000000");
    QTest::newRow("16 Double 1.5: lowest 16 bits first")
        << 3 << 6 << 4 << qint64(0) << 1.5 << QByteArray::fromHex("000000000000f83f");
    // Function 15: one byte per coil, coil k = bit k of the value.
    QTest::newRow("15 Short 5: coils 1 0 1")
        << 2 << 0 << 1 << qint64(5) << 0.0 << QByteArray::fromHex("010001");
    // 201 is binary 11001001, so coils 0, 3, 6 and 7 are set.
    QTest::newRow("15 Word 201 count 2")
        << 2 << 1 << 2 << qint64(201) << 0.0 << QByteArray::fromHex("0100000100000101");
    QTest::newRow("15 Float 2.0 count 4: bit 30 is coil 30")
        << 2 << 4 << 4 << qint64(0) << 2.0 << QByteArray(30, '\0') + QByteArray("\x01", 1);
    // 511 has nine bits set, but a count of 1 covers only 8 coils, so the ninth byte must stay
    // zero.
    QTest::newRow("15 count 1 keeps 8 coils")
        << 2 << 1 << 1 << qint64(511) << 0.0 << QByteArray::fromHex("0101010101010101");
}

void tst_modbuswriterequest::payload()
{
    QFETCH(int, function);
    QFETCH(int, type);
    QFETCH(int, count);
    QFETCH(qint64, whole);
    QFETCH(double, real);
    QFETCH(QByteArray, bytes);
    const ExtMBPacket p = cModbusWriteRequest::build(17, function, 300, count, type, whole, real);
    QCOMPARE(p.dir, 1);
    QCOMPARE(int(p.slave), 17);
    QCOMPARE(int(p.func), cModbusWriteRequest::functionCode(function));
    QCOMPARE(p.addr, 300);
    QCOMPARE(int(p.num), count);
    QCOMPARE(p.index, -1);
    QCOMPARE(p.result, 0);
    QByteArray expected = bytes;
    // Padding to the full payload size makes the comparison also catch stray bytes after the
    // expected ones.
    expected.append(QByteArray(ExtMBPacket::payloadSize - bytes.size(), '\0'));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(p.data), ExtMBPacket::payloadSize).toHex(),
        expected.toHex());
}

void tst_modbuswriterequest::matching_data()
{
    QTest::addColumn<int>("dir");
    QTest::addColumn<int>("slave");
    QTest::addColumn<int>("func");
    QTest::addColumn<int>("addr");
    QTest::addColumn<int>("num");
    QTest::addColumn<bool>("matches");
    QTest::newRow("the same write") << 1 << 9 << 16 << 40 << 2 << true;
    QTest::newRow("a read of the same") << 0 << 9 << 16 << 40 << 2 << false;
    QTest::newRow("other device") << 1 << 8 << 16 << 40 << 2 << false;
    QTest::newRow("other function") << 1 << 9 << 6 << 40 << 2 << false;
    QTest::newRow("other register") << 1 << 9 << 16 << 41 << 2 << false;
    QTest::newRow("other count") << 1 << 9 << 16 << 40 << 1 << false;
}

void tst_modbuswriterequest::matching()
{
    QFETCH(int, dir);
    QFETCH(int, slave);
    QFETCH(int, func);
    QFETCH(int, addr);
    QFETCH(int, num);
    QFETCH(bool, matches);
    const ExtMBPacket sent = cModbusWriteRequest::build(9, 3, 40, 2, 2, 1, 0);
    // Starting from a copy keeps the payload and index equal, so only the fields set below can
    // decide the match.
    ExtMBPacket executed = sent;
    executed.dir = dir;
    executed.slave = quint8(slave);
    executed.func = quint8(func);
    executed.addr = addr;
    executed.num = quint8(num);
    // The sent packet has result 0; a different result here shows that the outcome of the
    // execution does not affect matching.
    executed.result = 2;
    QCOMPARE(cModbusWriteRequest::matches(sent, executed), matches);
}

QTEST_MAIN(tst_modbuswriterequest)
#include "tst_modbuswriterequest.moc"
