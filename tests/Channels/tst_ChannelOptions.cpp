/*
 * Exercises one analog channel from its fresh state through unit texts, scaling, sub-ranges,
 * register requests, value conversion, error state and histories. Each test builds its own
 * ChannelOptions, puts it in a state through setters, then compares what it reports. Where
 * requests matter, sendToWorker is connected directly to a TransactionSink, which records the
 * transactions for checking by register name and payload. Time comes from a manual clock that init
 * installs as the shared cClock instance and cleanup takes away again, so it moves when a test
 * advances it.
 */
#include "Channels/ChannelOptions.h"
#include "Core/registry.h"
#include "Drivers/cClock.h"
#include "LookupTable/cRegistersMap.h"
#include "support/AnalogReports.h"
#include "support/TransactionSink.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

namespace {
// QCOMPARE treats a NaN result as equal to an expected NaN, and infinities as equal when their
// signs agree, so these can stand in the data tables as plain expected values.
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// Copies the first n payload words into a vector, so that a single QCOMPARE covers them all. The
// caller must keep n within what the transaction holds.
QVector<quint16> words(const Transaction& t, int n)
{
    QVector<quint16> w;
    for (int i = 0; i < n; ++i)
        w << t.word(i);
    return w;
}
} // namespace

// Qt Test runs the private slots as tests and feeds a slot from the rows of the slot with the same
// name plus _data, so the two must be renamed together and their column names and types must agree
// with the QFETCH lines.
class tst_ChannelOptions : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test knows init and cleanup by name and calls them around each test, and around each data
    // row of a test that has rows.
    void init();
    void cleanup();

    void newInput();
    void unitTexts_data();
    void unitTexts();
    void valueMultiplier_data();
    void valueMultiplier();
    void subRanges_data();
    void subRanges();
    void sendChannelSettingsPayload();
    void sendChannelSettingsWordTwo_data();
    void sendChannelSettingsWordTwo();
    void noRequestsWhileDisabledOrUnassigned();
    void periodicStateRead();
    void valueRoad_data();
    void valueRoad();
    void registrationTypes_data();
    void registrationTypes();
    void errorState_data();
    void errorState();
    void optimalPrecision_data();
    void optimalPrecision();
    void counterHistoryStaysAligned();

private:
    // Owned here, while cClock is handed just the raw pointer; the object must therefore live for
    // as long as it is installed.
    std::unique_ptr<cManualClock> clock;
};

void tst_ChannelOptions::init()
{
    // A new clock per test or row starts at the same instant, so time advanced by one test does
    // not reach the next.
    clock = std::make_unique<cManualClock>(QDateTime(QDate(2026, 3, 1), QTime(10, 0)));
    cClock::setInstance(clock.get());
    // This setting lives outside the fixture, so it is given its value before each test instead of
    // relying on what ran earlier.
    systemOptions.XRange = 300;
}

void tst_ChannelOptions::cleanup()
{
    // The instance is withdrawn before the clock is destroyed; in the other order cClock would be
    // left for a moment with a pointer to a dead object.
    cClock::setInstance(nullptr);
    clock.reset();
}

void tst_ChannelOptions::newInput()
{
    ChannelOptions ch;
    QCOMPARE(ch.units, QStringLiteral("ОТКЛ"));
    QCOMPARE(ch.precision, 2);
    QCOMPARE(ch.dempher, 0);
    QCOMPARE(ch.signalType, quint16(ChannelOptions::MeasureOff));
    // The channel lives on the stack here, so a parent that deletes its children would destroy it
    // a second time.
    QVERIFY(ch.parent() == nullptr);
    QVERIFY(std::isnan(ch.getCurrentValue()));
    QVERIFY(std::isnan(ch.getCurrentCounterValue()));
    QCOMPARE(ch.paramRegisters.size(), 6);
    QCOMPARE(ChannelOptions::listCalibrationRegisters.size(), 35);
    // The size together with the last name catches a list that grew, shrank or had its end
    // changed; a swap in the middle would pass.
    QCOMPARE(ChannelOptions::listCalibrationRegisters.last(), QStringLiteral("Date3x1000"));
    // Enabling is what starts the parameter timer, at 5000 ms, and disabling stops it again.
    ch.setEnable(true);
    QVERIFY(ch.paramTimer().isActive());
    QCOMPARE(ch.paramTimer().interval(), 5000);
    QVERIFY(!ch.updateTimer->isActive()); // the analog input leaves the base timer alone
    ch.setEnable(false);
    QVERIFY(!ch.paramTimer().isActive());
}

// The unit number matters for voltage alone: 0 and -1 give millivolts, 1 and 7 give volts. Current
// and both temperature types have one text whatever the number, and the remaining types fall back
// to the text of a channel that is off.
void tst_ChannelOptions::unitTexts_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("text");
    QTest::newRow("voltage -1") << 2 << -1 << "мВ";
    QTest::newRow("voltage mV") << 2 << 0 << "мВ";
    QTest::newRow("voltage V") << 2 << 1 << "В";
    QTest::newRow("voltage other") << 2 << 7 << "В";
    QTest::newRow("current") << 1 << 3 << "мА";
    QTest::newRow("thermocouple") << 3 << 0 << "°C";
    QTest::newRow("resistance thermometer") << 4 << 1 << "°C";
    QTest::newRow("off") << 0 << 0 << "ОТКЛ";
    QTest::newRow("resistance") << 5 << 0 << "ОТКЛ";
    QTest::newRow("unknown type") << 99 << 0 << "ОТКЛ";
}

void tst_ChannelOptions::unitTexts()
{
    QFETCH(int, type);
    QFETCH(int, unit);
    QFETCH(QString, text);
    QCOMPARE(ChannelOptions::getNameUnitByParam(quint16(type), unit), text);
    // setSignalType takes no unit number, and on a new channel it yields the text for unit 0, so
    // just those rows can be checked through the units field as well.
    if (unit == 0) {
        ChannelOptions ch;
        ch.setSignalType(quint16(type));
        QCOMPARE(ch.units, text);
    }
}

void tst_ChannelOptions::valueMultiplier_data()
{
    QTest::addColumn<int>("valueType");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("unit");
    QTest::addColumn<double>("multiplier");
    QTest::addColumn<int>("index");
    // On voltage with value type 0 the multiplier turns the unit of the range into the unit shown:
    // a reading of 2 on the volts range shown in mV becomes 2 * 1000 = 2000.
    QTest::newRow("volts range shown in mV") << 0 << 2 << 1 << 0 << 1000.0 << 0;
    QTest::newRow("volts range shown in V") << 0 << 2 << 1 << 1 << 1.0 << 1;
    // The expected number is a float widened to double. It differs from 0.001 by about 5 parts in
    // 100 million, more than QCOMPARE's tolerance for doubles of one part in 10^12, so a plain
    // 0.001 would fail.
    QTest::newRow("mV range shown in V") << 0 << 2 << 0 << 1 << double(0.001f) << 1;
    // A multiplier of 1 does not tell the unit by itself: it reads back as index 1 on the volts
    // range of code 1 and as index 0 here on code 3.
    QTest::newRow("mV range shown in mV") << 0 << 2 << 3 << 0 << 1.0 << 0;
    QTest::newRow("converted voltage") << 2 << 2 << 1 << 0 << 1.0 << 0;
    QTest::newRow("current") << 0 << 1 << 1 << 0 << 1.0 << 0;
    // Unit 1 is asked for, but a type without a choice of unit keeps multiplier 1 and reads back
    // index 0.
    QTest::newRow("thermocouple") << 0 << 3 << 0 << 1 << 1.0 << 0;
}

void tst_ChannelOptions::valueMultiplier()
{
    QFETCH(int, valueType);
    QFETCH(int, type);
    QFETCH(int, code);
    QFETCH(int, unit);
    QFETCH(double, multiplier);
    QFETCH(int, index);
    ChannelOptions ch;
    // Value type, range code and signal type all have a say in the multiplier, so they are in
    // place before the unit index is applied.
    ch.setValueType(valueType);
    ch.setSensorAndSchema(code, 0);
    ch.setSignalType(quint16(type));
    ch.setValueMultiplierFromIndex(unit);
    QCOMPARE(ch.valueMultiplier, multiplier);
    QCOMPARE(ch.getIndexFromValueMultiplier(), index);
}

// In the mV and mA rows the hysteresis is a thousandth of the span: ±150 mV spans 300 and gives
// 0.3, 4-20 mA spans 16 and gives 0.016. Rows with hysteresis 0 are those whose type and index
// name no sub-range; subRanges relies on that zero to tell them apart.
void tst_ChannelOptions::subRanges_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<double>("hyst");
    // Unchanged limits stay at the defaults 0..100; the scale is 5..50.
    QTest::newRow("±150 mV") << 2 << 0 << -150.0 << 150.0 << 0.3;
    QTest::newRow("±300 mV") << 2 << 1 << -300.0 << 300.0 << 0.6;
    QTest::newRow("0-1 V in mV") << 2 << 2 << 0.0 << 1000.0 << 1.0;
    QTest::newRow("±1 V in mV") << 2 << 3 << -1000.0 << 1000.0 << 2.0;
    QTest::newRow("0-5 V") << 2 << 4 << 0.0 << 5.0 << 5.0;
    QTest::newRow("0-10 V") << 2 << 5 << 0.0 << 10.0 << 10.0;
    QTest::newRow("±10 V") << 2 << 6 << -10.0 << 10.0 << 20.0;
    QTest::newRow("±30 V") << 2 << 7 << -30.0 << 30.0 << 60.0;
    // One past the last voltage sub-range: the index is stored, but the signal limits are left
    // alone.
    QTest::newRow("voltage index 8") << 2 << 8 << 0.0 << 100.0 << 0.0;
    QTest::newRow("0-20 mA") << 1 << 0 << 0.0 << 20.0 << 0.02;
    QTest::newRow("4-20 mA") << 1 << 1 << 4.0 << 20.0 << 0.016;
    QTest::newRow("0-5 mA") << 1 << 2 << 0.0 << 5.0 << 0.005;
    QTest::newRow("current sqrt") << 1 << 3 << 0.0 << 100.0 << 0.0;
    QTest::newRow("negative index") << 1 << -5 << 0.0 << 100.0 << 0.0;
    QTest::newRow("thermocouple") << 3 << 1 << 0.0 << 100.0 << 0.0;
    QTest::newRow("unknown type") << 42 << 0 << 0.0 << 100.0 << 0.0;
}

void tst_ChannelOptions::subRanges()
{
    QFETCH(int, type);
    QFETCH(int, index);
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(double, hyst);
    ChannelOptions ch;
    // The scale differs from the default signal limits 0..100 at both ends, so the checks below
    // can tell which of the two pairs a getter fell back to.
    ch.setLowerMeasLimit(5);
    ch.setHigherMeasLimit(50);
    // The type goes first because the same index means different sub-ranges by type: index 1 is
    // ±300 mV for voltage and 4-20 mA for current.
    ch.setSignalType(quint16(type));
    ch.setSubDiapason(index);
    QCOMPARE(ch.subDiapason, index);
    QCOMPARE(ch.lowerSignalLimit, low);
    QCOMPARE(ch.higherSignalLimit, high);
    QCOMPARE(ch.getHystInSubDiapason(-1), hyst);
    QCOMPARE(ch.getHystInSubDiapason(index), hyst);
    // An index of -1 asks for the limits now in force on the channel rather than for an entry of
    // the table.
    QCOMPARE(ch.getMinInSubDiapason(-1), low);
    QCOMPARE(ch.getMaxInSubDiapason(-1), high);
    const bool inTable = hyst != 0;
    // Asked for an index that has no entry, the getters answer with the measuring scale, 5 and 50,
    // not with the signal limits 0 and 100 that -1 returned above.
    QCOMPARE(ch.getMinInSubDiapason(index), inTable ? low : 5.0);
    QCOMPARE(ch.getMaxInSubDiapason(index), inTable ? high : 50.0);
}

// Sending the settings produces four writes in a fixed order: the block that starts at the signal
// type, then the cold junction correction, the low limit and the high limit. The checks go by
// position, so a changed order fails too.
void tst_ChannelOptions::sendChannelSettingsPayload()
{
    ChannelOptions ch;
    TransactionSink sink;
    // A direct connection runs record inside the emit, so the transactions are in the sink once
    // the call returns and no event loop is needed. It is made before the setters run, which means
    // the total of four also shows that they send nothing themselves.
    connect(
        &ch, &ChannelOptions::sendToWorker, &sink, &TransactionSink::record, Qt::DirectConnection);
    // The position picks the register names, here those beginning with chan1, while the slot
    // travels in the transaction itself.
    ch.setSlotChannel(1);
    ch.setSlot(2);
    ch.setEnable(true);
    ch.setSignalType(ChannelOptions::MeasureTC);
    ch.setSensorAndSchema(5, 0);
    ch.enableColdJunction(1);
    ch.setShiftColdJunction(1.5);
    ch.setLowerMeasLimit(0);
    ch.setHigherMeasLimit(1200);
    ch.sendChannelSettings();

    const QList<Transaction> got = sink.all();
    QCOMPARE(got.size(), 4);
    for (const Transaction& t : got) {
        QCOMPARE(t.dir, WRITE);
        QCOMPARE(int(t.slot), 2);
    }
    QCOMPARE(got[0].offset, cRegistersMap::getOffsetByName("chan1SignalType"));
    QCOMPARE(got[0].count, 14);
    // Word 0 is the signal type, 3, and word 1 the sensor code, 5. The scheme was set to 0, so the
    // 1 in word 2 can come only from the cold junction switch.
    QCOMPARE(words(got[0], 7), (QVector<quint16> { 3, 5, 1, 0, 0, 0, 0 }));
    QCOMPARE(got[1].offset, cRegistersMap::getOffsetByName("chan1CorrectionCjValue"));
    // The write of a single float goes out with a count of 0, unlike the block before it.
    QCOMPARE(got[1].count, 0);
    QCOMPARE(got[1].floatAt(0), 1.5f);
    QCOMPARE(got[2].offset, cRegistersMap::getOffsetByName("chan1TransferSignalLowLim"));
    QCOMPARE(got[2].count, 0);
    QCOMPARE(got[2].floatAt(0), 0.0f);
    QCOMPARE(got[3].offset, cRegistersMap::getOffsetByName("chan1TransferSignalHighLim"));
    QCOMPARE(got[3].floatAt(0), 1200.0f);
}

// Word 2 has a different source by type: the wiring scheme for a resistance thermometer, the cold
// junction switch for a thermocouple, and 0 for voltage and current. The rows set the source that
// must be ignored to 1 wherever 0 is expected, so taking the wrong one shows.
void tst_ChannelOptions::sendChannelSettingsWordTwo_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("scheme");
    QTest::addColumn<int>("coldJunction");
    QTest::addColumn<int>("word2");
    QTest::newRow("resistance thermometer, 4 wires") << 4 << 1 << 1 << 1;
    QTest::newRow("resistance thermometer, 3 wires") << 4 << 0 << 1 << 0;
    QTest::newRow("thermocouple, compensation off") << 3 << 1 << 0 << 0;
    QTest::newRow("voltage") << 2 << 1 << 1 << 0;
    QTest::newRow("current") << 1 << 1 << 1 << 0;
}

void tst_ChannelOptions::sendChannelSettingsWordTwo()
{
    QFETCH(int, type);
    QFETCH(int, scheme);
    QFETCH(int, coldJunction);
    QFETCH(int, word2);
    ChannelOptions ch;
    TransactionSink sink;
    connect(
        &ch, &ChannelOptions::sendToWorker, &sink, &TransactionSink::record, Qt::DirectConnection);
    ch.setSlotChannel(3);
    ch.setSlot(6);
    ch.setEnable(true);
    // Start from a resistance thermometer on 4 wires, then change the type:
    // the image must not keep the old scheme word.
    ch.setSignalType(ChannelOptions::MeasureTermoResistance);
    // Scheme 1 is the value that would linger: for the voltage, current and thermocouple rows a
    // leftover 1 in word 2 differs from the expected 0.
    ch.setSensorAndSchema(2, 1);
    ch.setSignalType(quint16(type));
    ch.setSensorAndSchema(7, scheme);
    ch.enableColdJunction(coldJunction);
    ch.sendChannelSettings();
    // Picks the block write by its register, so the float writes of the same call do not matter
    // here.
    const QList<Transaction> got = sink.of("chan3SignalType");
    QCOMPARE(got.size(), 1);
    QCOMPARE(words(got[0], 3), (QVector<quint16> { quint16(type), 7, quint16(word2) }));
    unsigned short image[6];
    // The image begins after the signal type, so its word 0 is word 1 of the write and its word 1
    // is word 2.
    ch.getAdditionalParametr1(image);
    QCOMPARE(image[0], quint16(7));
    QCOMPARE(image[1], quint16(word2));
}

// Walks one channel through three states in which it must stay silent: assigned but disabled,
// enabled with slot 0, and enabled at a position without registers. The sink is never emptied, so
// a single stray request fails the next size check.
void tst_ChannelOptions::noRequestsWhileDisabledOrUnassigned()
{
    ChannelOptions ch;
    TransactionSink sink;
    connect(
        &ch, &ChannelOptions::sendToWorker, &sink, &TransactionSink::record, Qt::DirectConnection);
    ch.setSlotChannel(0);
    ch.setSignalType(ChannelOptions::MeasureCurrent);
    // Twelve bytes give room for six 16-bit words, as many as the image in the test above; the
    // bytes not listed are zero.
    unsigned char block[12] = { 1, 2, 3 };
    ch.setSlot(1); // disabled
    ch.sendChannelSettings();
    ch.updateParam();
    ch.slotUpdate();
    ch.setAdditionalParametr1(block);
    ch.setAdditionalParametr2(block);
    ch.writeCalibration("SysOCR", 1);
    // The slot goes back to 0 before the channel is enabled, so up to the first check it is at no
    // point both enabled and assigned.
    ch.setSlot(0); // enabled but unassigned
    ch.setEnable(true);
    ch.sendChannelSettings();
    ch.updateParam();
    ch.slotUpdate();
    QCOMPARE(sink.size(), 0);
    // Assigned to a position that has no registers: nothing leaves either.
    ch.setSlot(1);
    ch.setSlotChannel(7);
    ch.sendChannelSettings();
    ch.updateParam();
    QCOMPARE(sink.size(), 0);
}

void tst_ChannelOptions::periodicStateRead()
{
    ChannelOptions ch;
    TransactionSink sink;
    connect(
        &ch, &ChannelOptions::sendToWorker, &sink, &TransactionSink::record, Qt::DirectConnection);
    ch.setSlotChannel(2);
    ch.setSlot(4);
    ch.setEnable(true);
    // updateParam asks for the state registers whatever the signal type, while slotUpdate asks for
    // the measured value and needs a type that measures. With the type still off, the two calls
    // together leave one transaction.
    ch.updateParam();
    ch.slotUpdate(); // signal type off: no data read
    QCOMPARE(sink.size(), 1);
    const Transaction t = sink.all().first();
    QCOMPARE(t.dir, READ);
    QCOMPARE(int(t.slot), 4);
    QCOMPARE(t.offset, cRegistersMap::getOffsetByName("chan2DataFlags"));
    QCOMPARE(t.count, 24);
    // Once a type is chosen the same slotUpdate call reads the data register, a single value with
    // count 0.
    ch.setSignalType(ChannelOptions::MeasureVoltage);
    ch.slotUpdate();
    QCOMPARE(sink.of("chan2Data").size(), 1);
    QCOMPARE(sink.of("chan2Data").first().count, 0);
}

// The three value types follow different rules. Type 2 maps the sub-range onto the scale: 12 mA on
// 4-20 lies at (12 - 4) / 16 = 0.5, which is 50 on a scale of 0..100. Type 1 uses the scale limits
// as the signal span and gives a percentage.
void tst_ChannelOptions::valueRoad_data()
{
    QTest::addColumn<int>("valueType");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("sub");
    QTest::addColumn<double>("scaleLow");
    QTest::addColumn<double>("scaleHigh");
    QTest::addColumn<double>("coefficient");
    QTest::addColumn<double>("reading");
    QTest::addColumn<double>("expected");
    // Value type 0: the multiplied reading, no range rules.
    QTest::newRow("real, passes anything") << 0 << 1 << 1 << 0.0 << 100.0 << 1.0 << 1e6 << 1e6;
    QTest::newRow("real, infinite") << 0 << 1 << 1 << 0.0 << 100.0 << 1.0 << Inf << Inf;
    QTest::newRow("real, NaN") << 0 << 1 << 1 << 0.0 << 100.0 << 1.0 << NaN << NaN;
    // Value type 2 on 4-20 mA (hysteresis 0.016), scale 0..100.
    QTest::newRow("converted middle") << 2 << 1 << 1 << 0.0 << 100.0 << 1.0 << 12.0 << 50.0;
    // 3.99 is 0.01 below the range, inside the hysteresis of 0.016, so it is held at the low end
    // of the scale.
    QTest::newRow("converted clamped low") << 2 << 1 << 1 << 0.0 << 100.0 << 1.0 << 3.99 << 0.0;
    // 3.98 is 0.02 below the range, more than 0.016, so the result is NaN rather than a clamped
    // value.
    QTest::newRow("converted below hysteresis")
        << 2 << 1 << 1 << 0.0 << 100.0 << 1.0 << 3.98 << NaN;
    QTest::newRow("converted clamped high") << 2 << 1 << 1 << 0.0 << 100.0 << 1.0 << 20.01 << 100.0;
    QTest::newRow("converted above hysteresis")
        << 2 << 1 << 1 << 0.0 << 100.0 << 1.0 << 20.02 << NaN;
    // The coefficient acts after the conversion: 12 becomes 50, then 50 * 2 = 100. Applied to the
    // reading first, it would give 24, outside the range, and the result would be NaN.
    QTest::newRow("converted with coefficient")
        << 2 << 1 << 1 << 0.0 << 100.0 << 2.0 << 12.0 << 100.0;
    QTest::newRow("converted NaN") << 2 << 1 << 1 << 0.0 << 100.0 << 1.0 << NaN << NaN;
    QTest::newRow("converted infinite") << 2 << 1 << 1 << 0.0 << 100.0 << 1.0 << -Inf << NaN;
    // With both ends of the scale at 7 the span is 0, and a reading within the range gives 7.
    QTest::newRow("converted equal scale") << 2 << 1 << 1 << 7.0 << 7.0 << 1.0 << 12.0 << 7.0;
    // A thermocouple has no sub-range, so the signal limits stay 0..100 with hysteresis 0, and
    // 100.1 is rejected instead of being clamped.
    QTest::newRow("converted, no sub-range: no hysteresis")
        << 2 << 3 << 0 << 0.0 << 10.0 << 1.0 << 100.1 << NaN;
    // Value type 1: percent of the scale limits given in signal units.
    QTest::newRow("percent") << 1 << 1 << 1 << 4.0 << 20.0 << 3.0 << 12.0 << 50.0;
    // 25 lies above the upper limit of 20 and would be about 131 percent; it is reported as NaN.
    QTest::newRow("percent beyond") << 1 << 1 << 1 << 4.0 << 20.0 << 1.0 << 25.0 << NaN;
    QTest::newRow("percent, equal scale") << 1 << 1 << 1 << 4.0 << 4.0 << 1.0 << 12.0 << Inf;
}

void tst_ChannelOptions::valueRoad()
{
    QFETCH(int, valueType);
    QFETCH(int, type);
    QFETCH(int, sub);
    QFETCH(double, scaleLow);
    QFETCH(double, scaleHigh);
    QFETCH(double, coefficient);
    QFETCH(double, reading);
    QFETCH(double, expected);
    ChannelOptions ch;
    ch.setEnable(true);
    ch.setValueType(valueType);
    ch.setSignalType(quint16(type));
    // The sub-range is chosen after the signal type, since the type decides what the index means.
    ch.setSubDiapason(sub);
    ch.setLowerMeasLimit(scaleLow);
    ch.setHigherMeasLimit(scaleHigh);
    ch.multiplier = coefficient;
    ch.setCurrentValue(reading);
    QCOMPARE(ch.getCurrentValue(), expected);
    // convertSignalToValue leaves the coefficient out, so for value type 2 the test applies it.
    // The percent row has coefficient 3 and still expects 50, which shows that type 1 ignores it.
    QCOMPARE(ch.convertSignalToValue(reading) * (valueType == 2 ? coefficient : 1.0), expected);
    // The raw buffer takes the reading even when the converted result is NaN.
    QCOMPARE(ch.getRawBuffer().size(), 1);
    // Nothing has reported a state to this channel, so an error here can come from the value
    // alone. NaN is an error; infinity is not.
    QCOMPARE(ch.isError(), std::isnan(expected));
    if (valueType == 1)
        QCOMPARE(ch.getValuePercent(), expected);
}

// The registration type decides which figure is drawn from the history 1, 2, 3, 4: the last one,
// the mean 10 / 4 = 2.5, the least, the greatest, or the span 4 - 1 = 3. A number outside these
// types acts like the first.
void tst_ChannelOptions::registrationTypes_data()
{
    QTest::addColumn<int>("registration");
    QTest::addColumn<QVector<double>>("readings");
    QTest::addColumn<double>("expected");
    const QVector<double> h { 1, 2, 3, 4 };
    QTest::newRow("instantaneous") << 0 << h << 4.0;
    QTest::newRow("average") << 1 << h << 2.5;
    QTest::newRow("minimum") << 2 << h << 1.0;
    QTest::newRow("maximum") << 3 << h << 4.0;
    QTest::newRow("span is max - min") << 4 << h << 3.0;
    QTest::newRow("span of a steady value") << 4 << QVector<double> { 50, 50 } << 0.0;
    QTest::newRow("span of an empty history") << 4 << QVector<double> {} << 0.0;
    // An empty history has no average, hence NaN, while the span of an empty history is 0.
    QTest::newRow("average of an empty history") << 1 << QVector<double> {} << NaN;
    QTest::newRow("maximum after NaN") << 3 << QVector<double> { 1, NaN, 3 } << 3.0;
    // The place of a NaN matters: one in the middle does not spoil the maximum in the row above,
    // one at the start makes the span NaN.
    QTest::newRow("span with NaN first") << 4 << QVector<double> { NaN, 1 } << NaN;
    QTest::newRow("outside the types: instantaneous") << 9 << h << 4.0;
}

void tst_ChannelOptions::registrationTypes()
{
    QFETCH(int, registration);
    QFETCH(QVector<double>, readings);
    QFETCH(double, expected);
    ChannelOptions ch;
    ch.setEnable(true);
    // The clock stands still in this test, so the readings share one instant. With a period of 0
    // they all enter the history, without which the average of the four would not come out as 2.5.
    ch.setUpdatePeriod(0);
    ch.registrationType = registration;
    // qAsConst keeps the range loop from detaching the vector, which Qt shares implicitly.
    for (double r : qAsConst(readings))
        ch.setCurrentValue(r);
    QCOMPARE(ch.getCurrentValue(), expected);
    // A disabled channel answers NaN whatever the history holds.
    ch.setEnable(false);
    QVERIFY(std::isnan(ch.getCurrentValue()));
}

// The flags are codes and not a bit mask: 2 is an error while 3 is not, although 3 contains the
// bit of 2. Each of the three words can raise the error without the others, and so can a NaN
// value.
void tst_ChannelOptions::errorState_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("error");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("isError");
    QTest::newRow("normal") << 1 << 0 << 0 << 5.0 << false;
    QTest::newRow("line break") << 2 << 0 << 0 << 5.0 << true;
    QTest::newRow("below the limit alone") << 3 << 0 << 0 << 5.0 << false;
    QTest::newRow("above the limit alone") << 4 << 0 << 0 << 5.0 << false;
    QTest::newRow("channel error") << 5 << 0 << 0 << 5.0 << true;
    QTest::newRow("invalid configuration") << 1 << 2 << 0 << 5.0 << true;
    QTest::newRow("status error with a valid value") << 1 << 3 << 0 << 5.0 << true;
    QTest::newRow("error bits") << 1 << 0 << 4 << 5.0 << true;
    QTest::newRow("NaN value") << 1 << 0 << 0 << NaN << true;
}

void tst_ChannelOptions::errorState()
{
    QFETCH(int, flags);
    QFETCH(int, status);
    QFETCH(int, error);
    QFETCH(double, value);
    QFETCH(bool, isError);
    ChannelOptions ch;
    AnalogReports::state(ch, quint16(flags), quint16(status), quint16(error));
    // Written straight to the field, past setCurrentValue and its conversion, so that just the
    // reported words and this value decide. The channel is not enabled either; isError does not
    // depend on that here.
    ch.currentValue = value;
    QCOMPARE(ch.isError(), isError);
}

// A percentage gets 2 digits whatever the type, even for current, which otherwise gets 3. For
// voltage the digits follow the range code: 1 for code 0 and 2 for code 1.
void tst_ChannelOptions::optimalPrecision_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("valueType");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("precision");
    QTest::newRow("current") << 1 << 0 << 0 << 3;
    QTest::newRow("current percent") << 1 << 1 << 0 << 2;
    QTest::newRow("voltage code 0") << 2 << 2 << 0 << 1;
    QTest::newRow("voltage code 1") << 2 << 0 << 1 << 2;
    QTest::newRow("voltage percent") << 2 << 1 << 0 << 2;
    QTest::newRow("thermocouple") << 3 << 0 << 4 << 1;
    QTest::newRow("resistance thermometer") << 4 << 0 << 1 << 2;
    QTest::newRow("off") << 0 << 0 << 0 << 2;
}

void tst_ChannelOptions::optimalPrecision()
{
    QFETCH(int, type);
    QFETCH(int, valueType);
    QFETCH(int, code);
    QFETCH(int, precision);
    ChannelOptions ch;
    ch.setSignalType(quint16(type));
    ch.setValueType(valueType);
    ch.setSensorAndSchema(code, 0);
    QCOMPARE(ch.optimalPrecision(), precision);
}

// The counter history gets an entry whenever the time history does, even with the counter off, so
// one index serves both. Readings fall at 0, 300, ... 2100 ms, and those at 0, 600, 1200 and 1800
// ms are kept, which makes four.
void tst_ChannelOptions::counterHistoryStaysAligned()
{
    ChannelOptions ch;
    ch.setEnable(true);
    for (int i = 0; i < 8; ++i) {
        ch.setCurrentValue(i);
        clock->advanceMSecs(300); // every other reading enters the histories
    }
    QCOMPARE(ch.getTimeBuffer().size(), 4);
    QCOMPARE(ch.getCounterBuffer().size(), 4);
    QCOMPARE(ch.getCounterBuffer(), (QVector<double> { 0, 0, 0, 0 })); // counter off
}

// Supplies main with a QCoreApplication, which gives the timers what they need without a GUI. The
// moc include below is required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_ChannelOptions)
#include "tst_ChannelOptions.moc"
