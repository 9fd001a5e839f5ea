/*
 * Table-driven tests feed raw Modbus requests to cModbusRequestJudge and check the verdict that
 * comes back. The requests rows hold a PDU in hex, an edition, a login level and the expected
 * exception code, with the names of the items covered where these are checked. Two smaller tables
 * probe the rules for access classes and for quantities directly through isAccess and
 * quantityValid. The judge is called only through static functions and the rows share no state, so
 * their order does not matter.
 */
#include "ExtModbus/cModbusRequestJudge.h"

#include <QtTest>

// Requests judged against the register map without a socket: exception codes
// 01 illegal function, 02 illegal data address, 03 illegal data value.
class tst_modbusrequestjudge : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs each _data slot before the slot it is named after, then calls that slot once
    // for every row, so the name pairs must stay matched.
    void requests_data();
    void requests();
    void access_data();
    void access();
    void quantityLimits_data();
    void quantityLimits();
};

namespace {

// Spaces in the rows only set the fields apart for the reader; they are stripped before decoding,
// so "03 1388 0002" becomes the five bytes 03 13 88 00 02. The parameter is a copy because
// replace() changes it in place.
QByteArray pduOf(QByteArray hex)
{
    hex.replace(' ', "");
    return QByteArray::fromHex(hex);
}

} // namespace

void tst_modbusrequestjudge::requests_data()
{
    QTest::addColumn<QByteArray>("pdu");
    QTest::addColumn<int>("edition");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("exception");
    // The items a served request covers: how many, the first and the last.
    QTest::addColumn<int>("count");
    // An empty name means the row does not check names, even where count is above 0.
    QTest::addColumn<QString>("firstName");
    QTest::addColumn<QString>("lastName");
    const QString none;

    QTest::newRow("two settings") << QByteArray("03 1388 0002") << 0 << 0 << 0 << 2
                                  << "analogInChan1SignalType"
                                  << "analogInChan1SensorTypeSchema";
    // One register more than the row above: the third one begins an item that does not end within
    // the request, so the whole read is refused rather than cut short.
    QTest::newRow("half a float") << QByteArray("03 1388 0003") << 0 << 0 << 2 << 0 << none << none;
    QTest::newRow("inside an item")
        << QByteArray("03 0001 0001") << 0 << 0 << 2 << 0 << none << none;
    // Coil addresses count from 0 and names from 1: 0x2f is 47, which is relayState48. The next
    // row asks for two from there and runs off the end.
    QTest::newRow("last coil") << QByteArray("01 002f 0001") << 0 << 0 << 0 << 1 << "relayState48"
                               << "relayState48";
    QTest::newRow("no coil 48") << QByteArray("01 002f 0002") << 0 << 0 << 2 << 0 << none << none;
    QTest::newRow("all coils") << QByteArray("01 0000 0030") << 0 << 0 << 0 << 48 << "relayState1"
                               << "relayState48";
    QTest::newRow("all discrete inputs")
        << QByteArray("02 0000 0050") << 0 << 0 << 0 << 80 << "setpointState1"
        << "setpointState80";
    QTest::newRow("discrete in steel")
        << QByteArray("02 0000 0001") << 1 << 0 << 2 << 0 << none << none;
    QTest::newRow("quantity 0") << QByteArray("03 0000 0000") << 0 << 0 << 3 << 0 << none << none;
    // Address 0 with 0x7e = 126 registers: the quantity is judged before the map, so the answer is
    // 03 and not 02.
    QTest::newRow("holding quantity 126")
        << QByteArray("03 0000 007e") << 0 << 0 << 3 << 0 << none << none;
    // The largest quantities pass on to the map, which has no 125 whole
    // items in a row (nor 2000 coils): 02 there, never 03.
    QTest::newRow("holding quantity 125")
        << QByteArray("03 03e8 007d") << 0 << 0 << 2 << 0 << none << none;
    QTest::newRow("holding quantity 126 at an item")
        << QByteArray("03 03e8 007e") << 0 << 0 << 3 << 0 << none << none;
    QTest::newRow("input quantity 125")
        << QByteArray("04 0000 007d") << 0 << 0 << 2 << 0 << none << none;
    QTest::newRow("coils 2000") << QByteArray("01 0000 07d0") << 0 << 0 << 2 << 0 << none << none;
    QTest::newRow("input quantity 126")
        << QByteArray("04 0000 007e") << 0 << 0 << 3 << 0 << none << none;
    QTest::newRow("discrete 2000")
        << QByteArray("02 0000 07d0") << 0 << 0 << 2 << 0 << none << none;
    QTest::newRow("discrete 2001")
        << QByteArray("02 0000 07d1") << 0 << 0 << 3 << 0 << none << none;
    QTest::newRow("coils 2001") << QByteArray("01 0000 07d1") << 0 << 0 << 3 << 0 << none << none;
    // 0x0c = 12 registers hold just two items, so count is in items, not registers. Two more
    // registers, in the next row, no longer end on an item's edge.
    QTest::newRow("freq name and unit")
        << QByteArray("03 2717 000c") << 0 << 0 << 0 << 2 << "freqChan1Name"
        << "freqChan1Unit";
    QTest::newRow("freq past unit")
        << QByteArray("03 2717 000e") << 0 << 0 << 2 << 0 << none << none;
    QTest::newRow("last holding item")
        << QByteArray("03 336f 0001") << 0 << 0 << 0 << 1 << none << none;
    QTest::newRow("gap after last holding")
        << QByteArray("03 336f 0002") << 0 << 0 << 2 << 0 << none << none;
    QTest::newRow("gap after last input")
        << QByteArray("04 0c97 0002") << 0 << 0 << 2 << 0 << none << none;
    QTest::newRow("last input item")
        << QByteArray("04 0c97 0001") << 0 << 0 << 0 << 1 << "analogOutChan24Status"
        << "analogOutChan24Status";
    // The same bytes are judged twice, with only the edition changed: address 0x4e20 = 20000
    // exists in edition 1 and not in edition 0. The row for 1000 below shows the reverse, so
    // neither map contains the other.
    QTest::newRow("steel block in standard")
        << QByteArray("03 4e20 0001") << 0 << 0 << 2 << 0 << none << none;
    QTest::newRow("steel block in steel")
        << QByteArray("03 4e20 0001") << 1 << 0 << 0 << 1 << "steelChan1SensorType"
        << "steelChan1SensorType";
    QTest::newRow("hr 1000 in steel")
        << QByteArray("03 03e8 0001") << 1 << 0 << 2 << 0 << none << none;

    // Functions.
    QTest::newRow("function 7") << QByteArray("07") << 0 << 0 << 1 << 0 << none << none;
    QTest::newRow("function 0") << QByteArray("00 0000 0001") << 0 << 0 << 1 << 0 << none << none;
    QTest::newRow("function 17") << QByteArray("11") << 0 << 0 << 1 << 0 << none << none;
    QTest::newRow("function 43") << QByteArray("2b 0e 01 00") << 0 << 0 << 1 << 0 << none << none;
    QTest::newRow("function 100") << QByteArray("64 0000 0001") << 0 << 0 << 1 << 0 << none << none;
    QTest::newRow("too short") << QByteArray("03 00") << 0 << 0 << 3 << 0 << none << none;
    QTest::newRow("function only") << QByteArray("03") << 0 << 0 << 3 << 0 << none << none;

    // Writes and their lengths.
    QTest::newRow("display write is free")
        << QByteArray("06 0064 0001") << 0 << 0 << 0 << 0 << none << none;
    QTest::newRow("second register")
        << QByteArray("06 0001 0001") << 0 << 0 << 2 << 0 << none << none;
    QTest::newRow("write where nothing is")
        << QByteArray("06 000f 0001") << 0 << 0 << 2 << 0 << none << none;
    // 0x7c = 124 registers need 248 = 0xf8 bytes, so the byte count agrees, but no values follow.
    // The row further down sends them all and still expects 03.
    QTest::newRow("write 124 registers")
        << QByteArray("10 0064 007c f8") << 0 << 0 << 3 << 0 << none << none;
    // The four value bytes match the byte count but not the quantity: one register takes two
    // bytes.
    QTest::newRow("byte count wrong")
        << QByteArray("10 0064 0001 04 00010002") << 0 << 0 << 3 << 0 << none << none;
    QTest::newRow("values missing")
        << QByteArray("10 0064 0001 02 00") << 0 << 0 << 3 << 0 << none << none;
    QTest::newRow("no byte count")
        << QByteArray("10 0064 0001") << 0 << 0 << 3 << 0 << none << none;
    QTest::newRow("display by 16")
        << QByteArray("10 0064 0001 02 0001") << 0 << 0 << 0 << 1 << "displayMode"
        << "displayMode";
    // 1969 coils round up to 247 = 0xf7 bytes, written as 494 hex digits. The length is therefore
    // right and only the quantity can cause the 03.
    QTest::newRow("write coils 1969")
        << QByteArray("0f 0000 07b1 f7") + QByteArray(494, '0') << 0 << 0 << 3 << 0 << none << none;
    // 1968 coils fill exactly 246 bytes and pass the quantity check, then fail on the map with 02.
    // Level 63 may write relays, so the login is not what refuses the request.
    QTest::newRow("write coils 1968") << QByteArray("0f 0000 07b0 f6") + QByteArray(492, '0') << 0
                                      << 63 << 2 << 0 << none << none;
    QTest::newRow("write 123 registers") << QByteArray("10 0064 007b f6") + QByteArray(492, '0')
                                         << 0 << 63 << 2 << 0 << none << none;
    QTest::newRow("write 124 registers with their values")
        << QByteArray("10 0064 007c f8") + QByteArray(496, '0') << 0 << 63 << 3 << 0 << none
        << none;
    QTest::newRow("two relays at 63")
        << QByteArray("0f 0000 0002 01 03") << 0 << 63 << 0 << 2 << "relayState1"
        << "relayState2";
    QTest::newRow("two relays at 0")
        << QByteArray("0f 0000 0002 01 03") << 0 << 0 << 1 << 0 << none << none;

    // Levels and access classes.
    QTest::newRow("relay write at level 0")
        << QByteArray("05 0000 ff00") << 0 << 0 << 1 << 0 << none << none;
    QTest::newRow("relay write at level 63")
        << QByteArray("05 0000 ff00") << 0 << 63 << 0 << 0 << none << none;
    QTest::newRow("relay write at level 255")
        << QByteArray("05 0000 ff00") << 0 << 255 << 1 << 0 << none << none;
    // 127 contains all the bits of 63 and is also larger, so this row fails if the level is ever
    // tested as a minimum or as a bit mask instead of for equality.
    QTest::newRow("relay write at level 127")
        << QByteArray("05 0000 ff00") << 0 << 127 << 1 << 0 << none << none;
    QTest::newRow("setpoint at 63")
        << QByteArray("10 03fc 0002 04 00003f80") << 0 << 63 << 0 << 1 << "setpointValue"
        << "setpointValue";
    QTest::newRow("setpoint at 255")
        << QByteArray("10 03fc 0002 04 00003f80") << 0 << 255 << 1 << 0 << none << none;
    QTest::newRow("setpoint read at 0")
        << QByteArray("03 03fc 0002") << 0 << 0 << 0 << 1 << "setpointValue"
        << "setpointValue";
    // Unlike the setpoint above, this register, 0x13ec = 5100, is closed to reading as well: 0 and
    // 63 are both refused and only 255 gets through.
    QTest::newRow("calibration read at 0")
        << QByteArray("03 13ec 0001") << 0 << 0 << 1 << 0 << none << none;
    QTest::newRow("calibration read at 63")
        << QByteArray("03 13ec 0001") << 0 << 63 << 1 << 0 << none << none;
    QTest::newRow("calibration read at 255")
        << QByteArray("03 13ec 0001") << 0 << 255 << 0 << 1 << none << none;
    QTest::newRow("calibration write at 255")
        << QByteArray("06 13ec 0001") << 0 << 255 << 0 << 0 << none << none;
    QTest::newRow("calibration write at 63")
        << QByteArray("06 13ec 0001") << 0 << 63 << 1 << 0 << none << none;
    // A factory login may write a sensor's connection code as well.
    QTest::newRow("schema write at 255")
        << QByteArray("06 1389 0001") << 0 << 255 << 0 << 0 << none << none;
    QTest::newRow("schema write at 63")
        << QByteArray("06 1389 0001") << 0 << 63 << 0 << 0 << none << none;
    QTest::newRow("schema write at 0")
        << QByteArray("06 1389 0001") << 0 << 0 << 1 << 0 << none << none;
    // Register 5000 sits right beside 5001 from the rows above, yet level 255 is refused here: the
    // wider right belongs to that one item, not to the level.
    QTest::newRow("signal type write at 255")
        << QByteArray("06 1388 0001") << 0 << 255 << 1 << 0 << none << none;
    QTest::newRow("password is free")
        << QByteArray("06 012c 0041") << 0 << 0 << 0 << 0 << none << none;
}

void tst_modbusrequestjudge::requests()
{
    QFETCH(QByteArray, pdu);
    QFETCH(int, edition);
    QFETCH(int, level);
    QFETCH(int, count);
    QFETCH(QString, firstName);
    QFETCH(QString, lastName);
    const QByteArray bytes = pduOf(pdu);
    // The engine's request buffer is zero-filled past the request.
    QByteArray buffer = bytes;
    // The judge still gets the length of bytes, not of buffer, so a short request stays short; the
    // zeros only keep a read past its end inside the array.
    buffer.append(260, '\0');
    const cModbusRequestJudge::Verdict v
        = cModbusRequestJudge::judge(reinterpret_cast<const uint8_t*>(buffer.constData()),
            bytes.size(), edition, uint8_t(level));
    // QTEST compares with the named column of the current row, which is why exception is not
    // fetched above.
    QTEST(v.exception, "exception");
    // Checked for refused requests too, which must leave both lists empty. A failed comparison
    // returns from the slot, so first() and last() below are not reached on an empty list.
    QCOMPARE(v.names.size(), count);
    QCOMPARE(v.sizes.size(), count);
    if (!firstName.isEmpty()) {
        QCOMPARE(v.names.first(), firstName);
        QCOMPARE(v.names.last(), lastName);
    }
    if (v.exception == 0) {
        // A served request must point to its first item even when names is empty, as for a 06
        // write. The check also guards the dereference in the next line.
        QVERIFY(v.first);
        QCOMPARE(int(v.first->address), int(v.address));
        // Going through uint8_t keeps a byte of 0x80 or above from turning negative where char is
        // signed.
        QCOMPARE(v.function, int(uint8_t(bytes[0])));
    }
}

void tst_modbusrequestjudge::access_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("accessClass");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("free write") << 16 << 0 << 0 << true;
    // Class 0 is granted whatever the function, even one that judge() itself refuses with 01.
    QTest::newRow("free, unknown function") << 43 << 0 << 0 << true;
    for (int fc : { 1, 2, 3, 4 })
        QTest::addRow("class 1 read %d", fc) << fc << 1 << 0 << true;
    // Writes to class 1 need exactly 63: one below is refused, and so are the higher levels 127
    // and 255.
    for (int fc : { 5, 6, 15, 16 }) {
        QTest::addRow("class 1 write %d at 63", fc) << fc << 1 << 63 << true;
        QTest::addRow("class 1 write %d at 62", fc) << fc << 1 << 62 << false;
        QTest::addRow("class 1 write %d at 127", fc) << fc << 1 << 127 << false;
        QTest::addRow("class 1 write %d at 255", fc) << fc << 1 << 255 << false;
    }
    // Function 7 is neither a read nor a write from the lists above, so even the level that may
    // write gets no access.
    QTest::newRow("class 1 function 7") << 7 << 1 << 63 << false;
    QTest::newRow("class 2 read at 255") << 3 << 2 << 255 << true;
    QTest::newRow("class 2 write at 255") << 16 << 2 << 255 << true;
    QTest::newRow("class 2 read at 63") << 3 << 2 << 63 << false;
    // Level 255, which opens class 2, does not open class 3 even for a read.
    QTest::newRow("class 3 at 255") << 3 << 3 << 255 << false;
}

void tst_modbusrequestjudge::access()
{
    QFETCH(int, function);
    QFETCH(int, accessClass);
    QFETCH(int, level);
    QTEST(cModbusRequestJudge::isAccess(uint8_t(function), uint8_t(accessClass), uint8_t(level)),
        "allowed");
}

void tst_modbusrequestjudge::quantityLimits_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("quantity");
    QTest::addColumn<bool>("valid");
    // Each limit is tested on both sides. 2000 bits and the 125 registers below both come to 250
    // bytes of data.
    for (int fc : { 1, 2 }) {
        QTest::addRow("%02d: 0", fc) << fc << 0 << false;
        QTest::addRow("%02d: 1", fc) << fc << 1 << true;
        QTest::addRow("%02d: 2000", fc) << fc << 2000 << true;
        QTest::addRow("%02d: 2001", fc) << fc << 2001 << false;
    }
    for (int fc : { 3, 4 }) {
        QTest::addRow("%02d: 0", fc) << fc << 0 << false;
        QTest::addRow("%02d: 1", fc) << fc << 1 << true;
        QTest::addRow("%02d: 125", fc) << fc << 125 << true;
        QTest::addRow("%02d: 126", fc) << fc << 126 << false;
    }
    // Writes have lower limits than reads: 1968 coils and 123 registers both come to 246 bytes of
    // values.
    QTest::newRow("15: 0") << 15 << 0 << false;
    QTest::newRow("15: 1968") << 15 << 1968 << true;
    QTest::newRow("15: 1969") << 15 << 1969 << false;
    QTest::newRow("16: 0") << 16 << 0 << false;
    QTest::newRow("16: 123") << 16 << 123 << true;
    QTest::newRow("16: 124") << 16 << 124 << false;
}

void tst_modbusrequestjudge::quantityLimits()
{
    QFETCH(int, function);
    QFETCH(int, quantity);
    QTEST(cModbusRequestJudge::quantityValid(function, quantity), "valid");
}

// No application object is created: the slots only call static functions and need no event loop.
QTEST_APPLESS_MAIN(tst_modbusrequestjudge)
#include "tst_modbusrequestjudge.moc"
