/*
 * Pins the register table behind cExtModbusLookup to fixed numbers, so that a moved, resized or
 * renamed entry fails here. tableShape() walks the whole array once and checks what holds between
 * neighbours: unique names, storage offsets without gaps, ascending addresses. entries() looks up
 * sampled entries by name through indexOf() and compares their fields, while resolve() goes the
 * way a request does, from function code, address and edition to an entry or null. The tests share
 * no state of their own and can run in any order.
 */
#include "ExtModbus/cExtModbusLookup.h"

#include <QSet>
#include <QtTest>

// The slave register map as external masters see it.
class tst_extmodbusmap : public QObject
{
    Q_OBJECT
private slots:
    void tableShape();
    // Qt Test pairs a _data() slot with its test by name and runs the test once for each row, so
    // the two have to be renamed together.
    void entries_data();
    void entries();
    void resolve_data();
    void resolve();
};

void tst_extmodbusmap::tableShape()
{
    const tExtLookupRegisters* t = cExtModbusLookup::table();
    // Checked first, since a failed QCOMPARE leaves the test: the fixed indexes below, up to
    // t[2674], are valid only for 2675 entries.
    QCOMPARE(numLookupRegisters, 2675);
    // Compares addresses, not contents: table() has to return the global array itself, not a copy.
    QCOMPARE(&g_extModbusLookupRegisters[0], t);
    // Indexed by e.area, whose values run from 0 to 3; a fifth area would need a larger array.
    int counts[4] = {};
    QSet<QByteArray> names;
    uint64_t offset = 0;
    int previousArea = -1;
    int previousAddress = -1;
    QByteArray previousName;
    for (int i = 0; i < numLookupRegisters; ++i) {
        const tExtLookupRegisters& e = t[i];
        ++counts[e.area];
        // indexOf() is given nothing but a name, so of two entries with the same name one could
        // not be reached.
        QVERIFY2(!names.contains(e.name), e.name);
        names.insert(e.name);
        // Offsets are the running sum of sizes, so entries lie back to back without padding. The
        // 48 coils take one byte each, which puts setpointState1 at offset 48; 80 discrete inputs
        // later ipAddress starts at 128.
        QCOMPARE(e.offset, offset);
        offset += e.size;
        // Only a computed channel's formula is checked before it is taken.
        QCOMPARE(e.check == mbExtRegRwCheckFunc, qstrcmp(e.name, "mathFormula") != 0);
        // Addresses start over in each area, so only neighbours of the same area are compared. The
        // initial -1 keeps the first entry out of the comparison.
        if (e.area == previousArea) {
            // Ascending, the only tie is the frequency block's Unit/ImpWeight.
            const bool tie = int(e.address) == previousAddress
                && QByteArray(e.name).endsWith("ImpWeight") && previousName.endsWith("Unit");
            // A tie passes only with Unit directly before ImpWeight. The order matters to lookups
            // by address: resolve_data() expects freqChan1Unit at 10015.
            QVERIFY2(int(e.address) > previousAddress || tie, e.name);
        }
        previousArea = e.area;
        previousAddress = e.address;
        previousName = e.name;
    }
    // The four counts account for the whole table: 48 + 80 + 2004 + 543 = 2675.
    QCOMPARE(counts[tExtLookupRegisters::Coil], 48);
    QCOMPARE(counts[tExtLookupRegisters::DiscreteInput], 80);
    QCOMPARE(counts[tExtLookupRegisters::HoldingRegister], 2004);
    QCOMPARE(counts[tExtLookupRegisters::InputRegister], 543);
    QCOMPARE(offset, uint64_t(26226));
    QCOMPARE(int(sizeof g_extModbusDataStorage), 26226);
    // Coils first, then discrete inputs, holding and input registers.
    QCOMPARE(QByteArray(t[0].name), QByteArray("relayState1"));
    QCOMPARE(QByteArray(t[48].name), QByteArray("setpointState1"));
    QCOMPARE(t[48].offset, uint64_t(48));
    QCOMPARE(QByteArray(t[128].name), QByteArray("ipAddress"));
    QCOMPARE(t[128].offset, uint64_t(128));
    QCOMPARE(QByteArray(t[2674].name), QByteArray("steelChan12EMFarray4"));
    QCOMPARE(t[2674].offset + t[2674].size, uint64_t(26226));
    QCOMPARE(cExtModbusLookup::firstIndex(tExtLookupRegisters::Coil), 0);
    QCOMPARE(cExtModbusLookup::firstIndex(tExtLookupRegisters::InputRegister), 48);
}

// Many rows take the last channel of a group, where an error in the step between channels has
// grown largest. Addresses count from 0, so relayState48 has 47. Sizes are in bytes, two to a
// register: accessPass with 32 bytes spans 16 registers.
void tst_extmodbusmap::entries_data()
{
    // QFETCH and QTEST need the exact type of the column, which is why the enum and narrow integer
    // fields are cast to int in entries().
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("area");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("access");
    // area: 0 discrete, 1 coil, 2 input, 3 holding; type: 0 bit, 1 u16, 2 u32, 3 float, 4 text
    QTest::newRow("relay 48") << QByteArray("relayState48") << 1 << 47 << 0 << 1 << 1;
    QTest::newRow("setpoint 80") << QByteArray("setpointState80") << 0 << 79 << 0 << 1 << 0;
    QTest::newRow("RS-485 role") << QByteArray("modbusSlaveType") << 3 << 6 << 1 << 2 << 2;
    QTest::newRow("stop bits") << QByteArray("modbusRtuStopbit") << 3 << 13 << 3 << 4 << 1;
    QTest::newRow("display") << QByteArray("displayMode") << 3 << 100 << 1 << 2 << 0;
    QTest::newRow("password") << QByteArray("accessPass") << 3 << 300 << 4 << 32 << 0;
    QTest::newRow("module 6 mode") << QByteArray("module6Mode") << 3 << 321 << 1 << 2 << 1;
    QTest::newRow("over message") << QByteArray("setpointOverMess") << 3 << 1025 << 4 << 64 << 1;
    QTest::newRow("math formula") << QByteArray("mathFormula") << 3 << 2010 << 4 << 32 << 1;
    QTest::newRow("mb unit") << QByteArray("mbChannelUnit") << 3 << 4021 << 4 << 8 << 1;
    QTest::newRow("ai7 unit") << QByteArray("analogInChan7Unit") << 3 << 6216 << 4 << 8 << 1;
    QTest::newRow("ai1 cal read") << QByteArray("analogInChan1NeedReadCalibrations") << 3 << 5100
                                  << 1 << 2 << 2;
    QTest::newRow("ai1 OCR100mV") << QByteArray("analogInChan1OCR100mV") << 3 << 5111 << 2 << 4
                                  << 2;
    QTest::newRow("ai1 OCRinternal")
        << QByteArray("analogInChan1OCRinternal") << 3 << 5153 << 3 << 4 << 2;
    QTest::newRow("ai1 DateInternal")
        << QByteArray("analogInChan1DateInternal") << 3 << 5157 << 2 << 4 << 2;
    QTest::newRow("ai24 last") << QByteArray("analogInChan24Date3x1000") << 3 << 9769 << 2 << 4
                               << 2;
    QTest::newRow("freq12 weight")
        << QByteArray("freqChan12ImpWeight") << 3 << 10565 << 3 << 4 << 1;
    QTest::newRow("ao24 source") << QByteArray("analogOutChan24Source") << 3 << 13167 << 1 << 2
                                 << 1;
    QTest::newRow("steel12 assim")
        << QByteArray("steelChan12Assimilation") << 3 << 20584 << 3 << 4 << 1;
    QTest::newRow("serial") << QByteArray("serialNumber") << 2 << 71 << 2 << 4 << 0;
    QTest::newRow("board model") << QByteArray("motherBoardModel") << 2 << 81 << 4 << 16 << 0;
    QTest::newRow("access type") << QByteArray("accessType") << 2 << 300 << 1 << 2 << 0;
    QTest::newRow("module6 errors") << QByteArray("module6Errors") << 2 << 513 << 2 << 4 << 0;
    QTest::newRow("mb6 status") << QByteArray("modbusChan6Status") << 2 << 1205 << 1 << 2 << 0;
    QTest::newRow("math8 value") << QByteArray("mathChan8Value") << 2 << 1414 << 3 << 4 << 0;
    QTest::newRow("ai24 value") << QByteArray("analogInChan24") << 2 << 2046 << 3 << 4 << 0;
    QTest::newRow("ai24 full") << QByteArray("analogInChan24CounterFullValue") << 2 << 2546 << 3
                               << 4 << 0;
    QTest::newRow("freq36 status") << QByteArray("freqChan36Status") << 2 << 2935 << 1 << 2 << 0;
    QTest::newRow("ao24 status") << QByteArray("analogOutChan24Status") << 2 << 3223 << 1 << 2 << 0;
    // One entry can hold a whole array: 128 bytes of float are 32 values, or 64 registers.
    QTest::newRow("steel1 curve") << QByteArray("steelChan1TEMParray1") << 2 << 5080 << 3 << 128
                                  << 0;
    QTest::newRow("steel12 EMF4") << QByteArray("steelChan12EMFarray4") << 2 << 16592 << 3 << 128
                                  << 0;
}

void tst_extmodbusmap::entries()
{
    QFETCH(QByteArray, name);
    const int i = cExtModbusLookup::indexOf(name.constData());
    // An unknown name gives a negative index, so this check has to come before the table is
    // indexed.
    QVERIFY2(i >= 0, name.constData());
    const tExtLookupRegisters& e = cExtModbusLookup::table()[i];
    QTEST(int(e.area), "area");
    QTEST(int(e.address), "address");
    QTEST(int(e.type), "type");
    QTEST(int(e.size), "size");
    QTEST(int(e.access), "access");
}

// The function code picks the area: 1 and 5 lead to coils, 2 to discrete inputs, 3, 6 and 16 to
// holding registers, 4 to input registers. One address can thus name two entries: 300 is
// accessPass under function 6 and accessType under function 4.
void tst_extmodbusmap::resolve_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("edition");
    QTest::addColumn<QByteArray>("name"); // empty: names nothing

    // With 48 coils counted from 0 the last address is 47, so 48 is the first one past the end.
    QTest::newRow("coil 48") << 1 << 48 << 0 << QByteArray();
    QTest::newRow("coil 47 write") << 5 << 47 << 0 << QByteArray("relayState48");
    QTest::newRow("discrete 80") << 2 << 80 << 0 << QByteArray();
    QTest::newRow("discrete 0") << 2 << 0 << 0 << QByteArray("setpointState1");
    QTest::newRow("discrete 0 steel") << 2 << 0 << 1 << QByteArray();
    // An entry is found by its first address; one that falls inside a wider entry gives nothing.
    QTest::newRow("inside ipAddress") << 3 << 1 << 0 << QByteArray();
    QTest::newRow("hr 5001") << 3 << 5001 << 0 << QByteArray("analogInChan1SensorTypeSchema");
    QTest::newRow("hr 5017") << 3 << 5017 << 0 << QByteArray();
    QTest::newRow("freq Unit") << 3 << 10015 << 0 << QByteArray("freqChan1Unit");
    QTest::newRow("freq Period") << 16 << 10017 << 0 << QByteArray("freqChan1Period");
    // Edition 1 lacks some addresses of edition 0: input 400 is module1Online in edition 0 and
    // nothing in edition 1. The steelChan rows below go the other way, found in edition 1 and null
    // in edition 0.
    QTest::newRow("hr 1000 steel") << 3 << 1000 << 1 << QByteArray();
    QTest::newRow("password steel") << 6 << 300 << 1 << QByteArray("accessPass");
    QTest::newRow("access type steel") << 4 << 300 << 1 << QByteArray("accessType");
    QTest::newRow("ir 400 steel") << 4 << 400 << 1 << QByteArray();
    QTest::newRow("ir 400") << 4 << 400 << 0 << QByteArray("module1Online");
    QTest::newRow("steel hr standard") << 3 << 20000 << 0 << QByteArray();
    QTest::newRow("steel hr") << 3 << 20000 << 1 << QByteArray("steelChan1SensorType");
    QTest::newRow("steel ir standard") << 4 << 5000 << 0 << QByteArray();
    QTest::newRow("steel ir") << 4 << 5000 << 1 << QByteArray("steelChan1TempSquare");
    // A function code that belongs to no area gives null, even at address 0, which other functions
    // do resolve.
    QTest::newRow("fc 7") << 7 << 0 << 0 << QByteArray();
    QTest::newRow("fc 0") << 0 << 0 << 0 << QByteArray();
    QTest::newRow("fc 17") << 17 << 0 << 0 << QByteArray();
    QTest::newRow("ai1 on fc 4") << 4 << 2000 << 0 << QByteArray("analogInChan1");
    QTest::newRow("holding 0 on fc 4") << 4 << 0 << 0 << QByteArray("modbusProtocolVersion");
}

void tst_extmodbusmap::resolve()
{
    QFETCH(int, function);
    QFETCH(int, address);
    QFETCH(int, edition);
    QFETCH(QByteArray, name);
    const tExtLookupRegisters* e = cExtModbusLookup::resolve(uint16_t(address), function, edition);
    // resolve() returns null where nothing matches, so the pointer is tested before its name is
    // read.
    QCOMPARE(e ? QByteArray(e->name) : QByteArray(), name);
}

QTEST_GUILESS_MAIN(tst_extmodbusmap)
#include "tst_extmodbusmap.moc"
