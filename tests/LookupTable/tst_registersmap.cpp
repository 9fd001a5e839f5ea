/*
 * Checks the register table g_stLookupRegisters and the cRegistersMap lookups that answer from it:
 * name to offset, name or offset to size, and offset to name or whole descriptor. initTestCase has
 * to fill the map before a test queries it. Some tests pin single entries and the answers for
 * unknown keys; others walk the table itself for unique keys, group positions, allowed sizes and
 * gapless runs. An unknown name gives offset 0xFFFF, and that offset in turn gives an empty
 * descriptor, so lookups can be chained.
 */
#include "LookupTable/cRegistersMap.h"

#include <QSet>
#include <QtTest>

class tst_RegistersMap : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { cRegistersMap::initMap(); }
    void offsetByName_data();
    void offsetByName();
    void sizeByName_data();
    void sizeByName();
    void nameByOffset_data();
    void nameByOffset();
    void unknownOffsetDescriptor();
    void namesAndAddressesUnique();
    void tableShape();
    void descriptorsOfKinds_data();
    void descriptorsOfKinds();
    void deviceBlockContiguous();
};

// Offsets are compared as int, so the unsigned 0xFFFF for an unknown name reads 65535 here and not
// -1. The last five rows must miss: a name has to match in full, with the same case and no
// trailing space.
void tst_RegistersMap::offsetByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("offset");
    QTest::newRow("hashRoot") << "hashRoot" << 500;
    QTest::newRow("DataChan") << "DataChan" << 0;
    QTest::newRow("configDeviceType") << "configDeviceType" << 48;
    QTest::newRow("updateSoftware") << "updateSoftware" << 501;
    QTest::newRow("RelayControl") << "RelayControl" << 9000;
    QTest::newRow("chan0Data") << "chan0Data" << 1000;
    QTest::newRow("chan3CorrectionCjValue") << "chan3CorrectionCjValue" << 4032;
    QTest::newRow("chan2SteelStatus") << "chan2SteelStatus" << 7012;
    QTest::newRow("chan0SteelCorrectionjValue") << "chan0SteelCorrectionjValue" << 5021;
    QTest::newRow("chan0MassMelting") << "chan0MassMelting" << 5049;
    QTest::newRow("chan1EMFarray4") << "chan1EMFarray4" << 6627;
    QTest::newRow("chan5ImpulseDuration") << "chan5ImpulseDuration" << 15013;
    QTest::newRow("chan3OutputCurrent") << "chan3OutputCurrent" << 21500;
    QTest::newRow("chan3Status4Row") << "chan3Status4Row" << 22307;
    QTest::newRow("chan0SysFSR") << "chan0SysFSR" << 60001;
    QTest::newRow("chan2DateInternal") << "chan2DateInternal" << 60254;
    QTest::newRow("chan3OCR3x1000") << "chan3OCR3x1000" << 60362;
    QTest::newRow("chan3Date3x1000") << "chan3Date3x1000" << 60366;
    QTest::newRow("prefix only") << "chan0" << 0xFFFF;
    QTest::newRow("lower case") << "hashroot" << 0xFFFF;
    QTest::newRow("empty") << "" << 0xFFFF;
    QTest::newRow("position 6 of a 4AI") << "chan6Data" << 0xFFFF;
    QTest::newRow("trailing space") << "DataChan " << 0xFFFF;
}

void tst_RegistersMap::offsetByName()
{
    QFETCH(QString, name);
    QFETCH(int, offset);
    QCOMPARE(int(cRegistersMap::getOffsetByName(name)), offset);
}

void tst_RegistersMap::sizeByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size");
    QTest::newRow("TEMParray4") << "chan2TEMParray4" << 128;
    QTest::newRow("DataChan") << "DataChan" << 32;
    QTest::newRow("datachan") << "datachan" << 0;
    QTest::newRow("uniqueId") << "uniqueId" << 12;
    QTest::newRow("deviceType") << "deviceType" << 2;
    QTest::newRow("chan1AdditionalParameter1") << "chan1AdditionalParameter1" << 12;
    QTest::newRow("chan0SysOCR") << "chan0SysOCR" << 2;
    QTest::newRow("chan0OCR3x") << "chan0OCR3x" << 4;
    QTest::newRow("unknown") << "nothing" << 0;
}

// Reads the size by two paths, straight from the name and through its offset, and both must agree.
// For the unknown names the second path asks for the size at 0xFFFF, which has to be 0 as well.
void tst_RegistersMap::sizeByName()
{
    QFETCH(QString, name);
    QFETCH(int, size);
    QCOMPARE(int(cRegistersMap::getSizeByName(name)), size);
    const unsigned short offset = cRegistersMap::getOffsetByName(name);
    QCOMPARE(int(cRegistersMap::getSizeByOffset(offset)), size);
}

// An offset finds an entry only where that entry starts. DataChan takes 32 bytes, which is
// registers 0 to 15, so offset 1 finds nothing and 16 is already protocolVersion.
void tst_RegistersMap::nameByOffset_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("name");
    QTest::newRow("9000") << 9000 << "RelayControl";
    QTest::newRow("0") << 0 << "DataChan";
    QTest::newRow("16") << 16 << "protocolVersion";
    QTest::newRow("10006") << 10006 << "chan0DigitSignalType";
    QTest::newRow("60362") << 60362 << "chan3OCR3x1000";
    QTest::newRow("49 inside configDeviceType's neighbour gap") << 49 << QString();
    QTest::newRow("1 inside DataChan") << 1 << QString();
    QTest::newRow("65535") << 65535 << QString();
}

void tst_RegistersMap::nameByOffset()
{
    QFETCH(int, offset);
    QFETCH(QString, name);
    const QString found = cRegistersMap::getNameByOffset(quint16(offset));
    QCOMPARE(found, name);
    // QCOMPARE treats a null and an empty QString as equal, so this line is what tells them apart:
    // an unknown offset must give a null name.
    QCOMPARE(found.isNull(), name.isNull());
}

void tst_RegistersMap::unknownOffsetDescriptor()
{
    for (int offset : { 65535, 49, 30000 }) {
        const tLookupRegisters d = cRegistersMap::getDpByOffset(quint16(offset));
        QCOMPARE(int(d.offset), 0xFFFF);
        QVERIFY(d.name.isEmpty());
        QCOMPARE(int(d.type), 0);
        QCOMPARE(int(d.size), 0);
        QCOMPARE(int(d.access), 0);
    }
    // Lookups of unknown entries must not grow the index.
    QCOMPARE(cRegistersMap::getNameByOffset(65535), QString());
    QCOMPARE(int(cRegistersMap::getOffsetByName("chan0")), 0xFFFF);
}

void tst_RegistersMap::namesAndAddressesUnique()
{
    QSet<QString> names;
    QSet<int> offsets;
    // A key used twice would let one entry hide the other in a lookup, so both sets are checked
    // before the entry's own keys go in. The failure message names the second entry of the pair.
    for (int i = 0; i < g_numLookupRegisters; ++i) {
        const tLookupRegisters& r = g_stLookupRegisters[i];
        QVERIFY2(!names.contains(r.name), qPrintable(r.name));
        QVERIFY2(!offsets.contains(r.offset), qPrintable(r.name));
        names.insert(r.name);
        offsets.insert(r.offset);
        // Every descriptor is found again by both keys.
        QCOMPARE(cRegistersMap::getOffsetByName(r.name), r.offset);
        QCOMPARE(cRegistersMap::getNameByOffset(r.offset), r.name);
        const tLookupRegisters d = cRegistersMap::getDpByOffset(r.offset);
        QCOMPARE(d.type, r.type);
        QCOMPARE(d.size, r.size);
        QCOMPARE(d.access, r.access);
    }
}

// The group starts and counts tile the table: 0 + 22 = 22, 22 + 60 = 82, 82 + 140 = 222, and so on
// to 303 + 140 = 443. A register added or removed shifts the first index of the groups after it,
// so the list, the totals and the last index 442 have to change together.
void tst_RegistersMap::tableShape()
{
    QCOMPARE(g_numLookupRegisters, 443);
    // Groups in their order: first index, name, count.
    const struct
    {
        int first;
        const char* name;
        int count;
    } groups[] = {
        { 0, "DataChan", 22 },
        { 22, "chan0Data", 60 },
        { 82, "chan0TempSquare", 140 },
        { 222, "RelayControl", 1 },
        { 223, "chan0MeasureFreq", 36 },
        { 259, "chan0OutputCurrent", 20 },
        { 279, "chan0TempValue", 24 },
        { 303, "chan0SysOCR", 140 },
    };
    int total = 0;
    for (const auto& g : groups) {
        QCOMPARE(g_stLookupRegisters[g.first].name, QString::fromLatin1(g.name));
        total += g.count;
    }
    QCOMPARE(total, 443);
    QCOMPARE(g_stLookupRegisters[442].name, QStringLiteral("chan3Date3x1000"));
    for (int i = 0; i < g_numLookupRegisters; ++i) {
        // Sizes are in bytes and each allowed one is even, so halving them to count 16-bit
        // registers leaves no remainder.
        const int size = g_stLookupRegisters[i].size;
        QVERIFY(size == 2 || size == 4 || size == 12 || size == 32 || size == 128);
    }
}

// Type does not settle size: type 3 occurs with 4 and 128 bytes, type 4 with 32 and 12, so a row
// has to give both.
void tst_RegistersMap::descriptorsOfKinds_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("access");
    QTest::newRow("DataChan") << "DataChan" << 4 << 32 << 1;
    QTest::newRow("hashRoot") << "hashRoot" << 1 << 2 << 2;
    QTest::newRow("updateSoftware") << "updateSoftware" << 2 << 4 << 2;
    QTest::newRow("deviceMode") << "deviceMode" << 1 << 2 << 3;
    QTest::newRow("RelayControl") << "RelayControl" << 1 << 2 << 3;
    QTest::newRow("chan2SignalType") << "chan2SignalType" << 1 << 2 << 3;
    QTest::newRow("chan2RawData") << "chan2RawData" << 2 << 4 << 1;
    QTest::newRow("chan1SensorType") << "chan1SensorType" << 2 << 4 << 3;
    QTest::newRow("chan1HiTemp") << "chan1HiTemp" << 3 << 4 << 3;
    QTest::newRow("chan0TEMParray0") << "chan0TEMParray0" << 3 << 128 << 1;
    QTest::newRow("chan4DigitalAdditionalParameter")
        << "chan4DigitalAdditionalParameter" << 4 << 12 << 3;
    QTest::newRow("chan2OutputCurrentFlag") << "chan2OutputCurrentFlag" << 1 << 2 << 1;
    QTest::newRow("chan1OxValue") << "chan1OxValue" << 3 << 4 << 3;
    QTest::newRow("chan0OCR3x") << "chan0OCR3x" << 3 << 4 << 0;
    QTest::newRow("chan0FSR3x") << "chan0FSR3x" << 2 << 4 << 0;
    QTest::newRow("chan1FSRinternal") << "chan1FSRinternal" << 3 << 4 << 0;
    QTest::newRow("chan1DateInternal") << "chan1DateInternal" << 2 << 4 << 0;
    QTest::newRow("chan3SysOCR") << "chan3SysOCR" << 1 << 2 << 0;
}

void tst_RegistersMap::descriptorsOfKinds()
{
    QFETCH(QString, name);
    QFETCH(int, type);
    QFETCH(int, size);
    QFETCH(int, access);
    // The descriptor is reached from the name through its offset. A misspelt name in a row gives
    // 0xFFFF and so an empty descriptor, which fails at the name comparison before the numbers are
    // looked at.
    const tLookupRegisters d = cRegistersMap::getDpByOffset(cRegistersMap::getOffsetByName(name));
    QCOMPARE(d.name, name);
    QCOMPARE(int(d.type), type);
    QCOMPARE(int(d.size), size);
    QCOMPARE(int(d.access), access);
}

void tst_RegistersMap::deviceBlockContiguous()
{
    // Runs that producers read or write in one request: each register starts
    // where the one before it in table order ends.
    const struct
    {
        // A run can be shorter than its group in tableShape: the one from DataChan covers 20 of 22
        // entries, the one from chan0Data 15 of 60.
        const char* first;
        int count;
    } runs[] = { { "DataChan", 20 }, { "chan0Data", 15 }, { "chan2TempSquare", 35 },
        { "chan5MeasureFreq", 6 }, { "chan1OutputCurrent", 5 }, { "chan3TempValue", 6 },
        { "chan0SysOCR", 35 } };
    for (const auto& run : runs) {
        int i = 0;
        // If no entry has the name, i ends at g_numLookupRegisters and the check below fails. The
        // same check keeps the loop over j inside the table.
        while (i < g_numLookupRegisters && g_stLookupRegisters[i].name != QLatin1String(run.first))
            ++i;
        QVERIFY(i + run.count <= g_numLookupRegisters);
        // Starts at the second entry, so j - 1 stays in the run and the step into the run is not
        // tested. DataChan at 0 with 32 bytes puts the next register at 0 + 32 / 2 = 16.
        for (int j = i + 1; j < i + run.count; ++j)
            QCOMPARE(int(g_stLookupRegisters[j].offset),
                g_stLookupRegisters[j - 1].offset + g_stLookupRegisters[j - 1].size / 2);
    }
}

QTEST_GUILESS_MAIN(tst_RegistersMap)
#include "tst_registersmap.moc"
