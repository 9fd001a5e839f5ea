// The channel settings file, the application options file, the records they
// carry and their start-up fallback.
#include "Channels/ChannelOptions.h"
#include "Channels/Ustavka.h"
#include "Channels/analogOutput.h"
#include "Channels/cChannelLists.h"
#include "Channels/cFreqChannel.h"
#include "Channels/cMathChannel.h"
#include "Channels/cMb_channel.h"
#include "Channels/cRelay.h"
#include "Core/registry.h"
#include "Settings/cAppOptionsFile.h"
#include "Settings/cAppRecords.h"
#include "Settings/cChannelRecords.h"
#include "Settings/cChannelsSettingsFile.h"
#include "Settings/cFileManager.h"
#include "Settings/cModbusChannelRecord.h"
#include "Settings/cSettingsLoader.h"
#include "support/LogCapture.h"
#include "support/TempRoot.h"

#include <QtTest>

namespace {

// The index forms of the records are called with the list's mutex held.
template <typename Fn> bool locked(cRankedMutex& mutex, Fn fn)
{
    // The lock lasts until fn's result has been computed, so a record is checked and applied under
    // one hold. The tests call the unpack functions through this helper and the pack functions
    // directly, without it.
    cRankedLocker locker(&mutex);
    return fn();
}

// Single-line JSON, so a packed record can be spliced into hand-built file text where the count
// and the array must disagree.
QByteArray compact(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Malformed bytes or a top level that is not an object give an empty object, so a later
// value("countFreq").toInt() reads 0 and the comparison fails instead of crashing.
QJsonObject parse(const QByteArray& bytes)
{
    return QJsonDocument::fromJson(bytes).object();
}

// Fills the shared lists once with 24 analog inputs, 36 frequency inputs, 24 analog outputs and 48
// relays. The tests rely on these sizes: 24 and 36 are used as the first index past the end, and
// the written file must report the same counts. The lists hold raw pointers that cleanupTestCase
// deletes.
void makeChannels()
{
    for (int i = 0; i < 24; ++i)
        listAnalogIn.append(new ChannelOptions());
    for (int i = 0; i < 36; ++i)
        listFreq.append(new cFreqChannel());
    for (int i = 0; i < 24; ++i)
        listAnalogOut.append(new analogOutput());
    // The relay takes its own list index as the first argument; 0..47 fits an unsigned char.
    for (int i = 0; i < 48; ++i)
        listRelays.append(new cRelay(static_cast<unsigned char>(i), 0));
}

// Some values are picked to come back changed: Slot 2 is ignored, Period 0.55 packs as 0.5 and
// EnShiftCJ 2 packs as 1. There is no Counter key, and the record is still accepted without it.
const QJsonObject analogRecord { { "Slot", 2 }, { "Type", 1 }, { "Name", "Давление" },
    { "Units", "кПа" }, { "ValueMultiplier", 1.0 }, { "Multiplier", 2.5 },
    { "HigherMeasLimit", 250.0 }, { "LowerMeasLimit", -5.0 }, { "Period", 0.55 }, { "Diapason", 1 },
    { "SubDiapason", 0 }, { "ShiftCJ", 0.0 }, { "EnShiftCJ", 2 }, { "Scheme", 0 }, { "Dempher", 3 },
    { "RegistrationType", 0 }, { "ValueType", 0 }, { "Precision", 2 } };

// HigherLimit and HigherMeasLimit differ on purpose, to show which one wins. Activity is a number
// where a boolean is expected, and TypeImpulse is absent although the packed record has it.
const QJsonObject freqRecord { { "Type", 1 }, { "Name", "Частота" }, { "Units", "кГц" },
    { "HigherLimit", 10.0 }, { "LowerLimit", 1.0 }, { "HigherMeasLimit", 20.0 },
    { "LowerMeasLimit", 2.0 }, { "Period", 1.0 }, { "Dempher", 4.0 }, { "ImpulseWeight", 0.5 },
    { "Function", 2 }, { "ControllObject", 3 }, { "NumberGroup", -1 }, { "NumberMatchChannel", -1 },
    { "NumberUstavka", -1 }, { "NumberRelay", -1 }, { "MessageOn", "вкл" },
    { "MessageOff", "выкл" }, { "Activity", 1 }, { "Mode", true }, { "ActionTimeeoutOn", 300.0 },
    { "ActionTimeeoutOff", 400.0 } };

// The limits 100 and 0 give the span of 100 checked after unpacking. IndexSource 0 with TypeSource
// 1 is a valid source, which the bad copy in recordsRoundTrip breaks by changing the type.
const QJsonObject outRecord { { "Enable", true }, { "Name", "Выход" }, { "HigherLimit", 100.0 },
    { "LowerLimit", 0.0 }, { "IndexSource", 0 }, { "TypeSource", 1 }, { "CurrentValue", 12.0 } };

// The fractions (42.5, 1.5, 0.25) are exact in binary, so they survive a pass through float and
// can be compared for equality. TimeUpdate 700 lies inside the accepted 100..60000; a value
// outside would not come back.
const QJsonObject ustRecord { { "Identifikator", "У1" }, { "UstavkaChannel", 0 },
    { "ChannelType", 1 }, { "TypeFix", 1 }, { "StateHiValue", 42.5 }, { "lowHisteresis", 1.5 },
    { "numRelayUp", 3 }, { "MessInHigh", "выше" }, { "MessNormHigh", "норма" },
    { "KvitirUp", true }, { "TimeUpdate", 700.0 }, { "Kp", 1.0 }, { "Ki", 0.5 }, { "Kd", 0.25 },
    { "dT", 2.0 } };

// Used both for the key-by-key comparison and as the valid record inside the application options
// files, so it has to be accepted as it stands.
const QJsonObject mathRecord { { "Name", "Сумма" }, { "MathString", "x1 + x2" },
    { "MathUnit", "кг" }, { "HigherMeasureLimit", 50.0 }, { "LowerMeasureLimit", 1.0 }, { "X1", 1 },
    { "X2", 2 }, { "X3", 0 }, { "X4", 0 } };

// Compared as a whole object with what pack returns, so a key added to the packed record has to be
// added here too.
const QJsonObject modbusRecord { { "Name", "Расходомер" }, { "UpdatePeriod", 0.5 },
    { "AddressChModbus", 7 }, { "CountRegisterModbus", 2 }, { "Activity", true },
    { "AddressFirst", 100 }, { "Function", 3 }, { "ModbusUnit", "л/с" }, { "IsFloat", 4 },
    { "ByteOrder", 2 }, { "HigherLimitModbus", 10.0 }, { "LowerLimitModbus", 0.0 } };

// Role 2 is the one in which the tests expect Modbus channels to be kept; with 0 and 1 they are
// dropped. The options are shared, so the role is set under their mutex, and it has to be set
// before the file is read or written.
void setRole(int role)
{
    cRankedLocker locker(&mSysOpt);
    systemOptions.TypeModbusRTU = role;
}

} // namespace

// The slots run in the order declared here, with init before each data row. The channel lists live
// for the whole run, so names, counters and output switches carry over from one test to the next.
// The lists of computed channels, setpoints, groups, diagrams and Modbus channels are expected to
// be empty when a test starts, so each test that fills one empties it again.
class tst_appchannelfiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void recordsRoundTrip_data();
    void recordsRoundTrip();
    void requiredKeysRefused_data();
    void requiredKeysRefused();
    void counterSettingsKeepValues();
    void setpointPeriodKeys();
    void channelFileKeepsDisabledChannels();
    void channelFileSections();
    void appOptionsRestart();
    void appOptionsBadCounts_data();
    void appOptionsBadCounts();
    void groupsAndDiagrams();
    void modbusChannels();
    void modbusCounts_data();
    void modbusCounts();
    void fallback_data();
    void fallback();
};

void tst_appchannelfiles::initTestCase()
{
    makeChannels();
}

void tst_appchannelfiles::cleanupTestCase()
{
    // Gives events still posted a turn while the channels exist.
    QCoreApplication::processEvents();
    qDeleteAll(listAnalogIn);
    qDeleteAll(listFreq);
    qDeleteAll(listAnalogOut);
    qDeleteAll(listRelays);
    // qDeleteAll leaves the dangling pointers in the lists, so they are cleared afterwards.
    listAnalogIn.clear();
    listFreq.clear();
    listAnalogOut.clear();
    listRelays.clear();
}

// Only the enabled flags are reset, because packing an analog input depends on its flag. Names,
// limits and counters stay as the previous test left them, so a test must set or remember what it
// compares.
void tst_appchannelfiles::init()
{
    for (ChannelOptions* c : listAnalogIn)
        c->enabled = false;
    for (cFreqChannel* c : listFreq)
        c->enabled = false;
    for (analogOutput* c : listAnalogOut)
        c->enabled = false;
}

void tst_appchannelfiles::recordsRoundTrip_data()
{
    // The kind picks the branch of the switch in recordsRoundTrip: 1 analog input, 2 computed, 3
    // frequency, 5 analog output, 6 setpoint. requiredKeysRefused uses the same numbers.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QJsonObject>("record");
    QTest::newRow("analog input") << 1 << analogRecord;
    QTest::newRow("frequency input") << 3 << freqRecord;
    QTest::newRow("analog output") << 5 << outRecord;
    QTest::newRow("setpoint") << 6 << ustRecord;
    QTest::newRow("computed") << 2 << mathRecord;
}

// A record applied and packed again gives the same keys and values (the
// conversions of the record aside, checked below).
void tst_appchannelfiles::recordsRoundTrip()
{
    QFETCH(int, kind);
    QFETCH(QJsonObject, record);
    QJsonObject packed;
    switch (kind) {
    case 1:
        // Packing needs the flag: a disabled input packs as an empty object, as the end of this
        // case shows. Unpacking does not; counterSettingsKeepValues applies a record to a disabled
        // input.
        listAnalogIn[4]->enabled = true;
        QVERIFY(locked(mListAnalogIn, [&] { return cChannelRecords::unpackAnalogIn(4, record); }));
        packed = cChannelRecords::packAnalogIn(4);
        // The record says 0.55.
        QCOMPARE(packed.value("Period").toDouble(), 0.5);
        // The record says 2; what is packed is 1.
        QCOMPARE(packed.value("EnShiftCJ").toInt(), 1);
        QCOMPARE(packed.value("Slot").toInt(), 0); // never moved by a record
        QCOMPARE(packed.value("Name").toString(), QStringLiteral("Давление"));
        QCOMPARE(packed.value("Units").toString(), QStringLiteral("кПа"));
        QCOMPARE(packed.value("Multiplier").toDouble(), 2.5);
        QCOMPARE(packed.value("Dempher").toInt(), 3);
        listAnalogIn[4]->enabled = false;
        QCOMPARE(cChannelRecords::packAnalogIn(4), QJsonObject());
        return;
    case 3: {
        listFreq[2]->enabled = true;
        QVERIFY(locked(mListFreq, [&] { return cChannelRecords::unpackFreq(2, record); }));
        packed = cChannelRecords::packFreq(2);
        // The two upper limits become one: the record has HigherLimit 10 and HigherMeasLimit 20,
        // and both keys pack as 20, so the measuring limit wins.
        QCOMPARE(packed.value("HigherMeasLimit").toDouble(), 20.0);
        QCOMPARE(packed.value("HigherLimit").toDouble(), 20.0);
        // The multiplier follows from the unit text of the record, "кГц": one hertz is 0.001 kHz.
        QCOMPARE(listFreq[2]->getFreqMultiplier(), 0.001);
        QCOMPARE(packed.value("Activity").toBool(), false); // 1 is not a boolean
        QCOMPARE(packed.value("Mode").toBool(), true);
        // The record has no such key; it is optional on reading and packed as 0 here.
        QCOMPARE(packed.value("TypeImpulse").toInt(), 0);
        QCOMPARE(packed.value("Dempher").toInt(), 4);
        QCOMPARE(packed.value("MessageOff").toString(), QStringLiteral("выкл"));
        QCOMPARE(packed.value("ActionTimeeoutOff").toDouble(), 400.0);
        return;
    }
    case 5: {
        listAnalogOut[1]->enabled = true;
        QVERIFY(
            locked(mListAnalogOut, [&] { return cChannelRecords::unpackAnalogOut(1, record); }));
        packed = cChannelRecords::packAnalogOut(1);
        QCOMPARE(packed.value("Enable").toBool(), true);
        QCOMPARE(packed.value("IndexSource").toInt(), 0);
        QCOMPARE(packed.value("TypeSource").toInt(), 1);
        // HigherLimit 100 minus LowerLimit 0.
        QCOMPARE(listAnalogOut[1]->sourceSpan, 100.0);
        // An unknown source type does not refuse the record. The source is dropped as a pair
        // instead: index 0 with type 6 becomes index -1 with type 0, so the index never stays
        // behind without its type.
        QJsonObject bad = record;
        bad["TypeSource"] = 6;
        QVERIFY(locked(mListAnalogOut, [&] { return cChannelRecords::unpackAnalogOut(1, bad); }));
        QCOMPARE(cChannelRecords::packAnalogOut(1).value("IndexSource").toInt(), -1);
        QCOMPARE(cChannelRecords::packAnalogOut(1).value("TypeSource").toInt(), 0);
        return;
    }
    case 6: {
        // The record is applied to an existing object, so index 0 must be in the list before
        // unpacking.
        listUstavok.append(new Ustavka());
        QVERIFY(locked(mListUstvok, [&] { return cAppRecords::unpackUstavka(0, record); }));
        packed = cAppRecords::packUstavka(0);
        // Walks the keys of the input, so extra packed keys are allowed, while a missing one
        // yields an undefined value and fails the comparison.
        for (const QString& key : record.keys())
            QCOMPARE(packed.value(key), record.value(key));
        // The test owns this setpoint; taking it out leaves the list empty for the tests that
        // count setpoints.
        delete listUstavok.takeFirst();
        return;
    }
    case 2: {
        // As with the setpoint, the channel must exist before its record can be applied at index
        // 0.
        listMath.append(new cMathChannel());
        QVERIFY(locked(mListMath, [&] { return cAppRecords::unpackMathChannel(0, record); }));
        packed = cAppRecords::packMathChannel(0);
        for (const QString& key : record.keys())
            QCOMPARE(packed.value(key), record.value(key));
        // A formula that fails its trial is accepted, the old one stays.
        QJsonObject bad = record;
        // The formula does not parse. Unpacking still returns true, so its result alone cannot
        // tell whether the new formula is in use.
        bad["MathString"] = "x1 +* (";
        QVERIFY(locked(mListMath, [&] { return cAppRecords::unpackMathChannel(0, bad); }));
        QCOMPARE(cAppRecords::packMathChannel(0).value("MathString").toString(),
            QStringLiteral("x1 + x2"));
        delete listMath.takeFirst();
        return;
    }
    }
}

// Each row names one key to remove from an otherwise good record, so a refusal can come only from
// that key. The keys are samples, not the full list of required ones.
void tst_appchannelfiles::requiredKeysRefused_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("drop");
    for (const char* k : { "Slot", "Multiplier", "Precision", "Period" })
        QTest::addRow("analog %s", k) << 1 << k;
    for (const char* k : { "Type", "ActionTimeeoutOff", "Units" })
        QTest::addRow("freq %s", k) << 3 << k;
    for (const char* k : { "HigherLimit", "TypeSource" })
        QTest::addRow("out %s", k) << 5 << k;
    for (const char* k : { "Identifikator", "TimeUpdate" })
        QTest::addRow("setpoint %s", k) << 6 << k;
    for (const char* k : { "Name", "X4" })
        QTest::addRow("computed %s", k) << 2 << k;
}

// A missing required key or a bad index refuses the record and changes nothing.
void tst_appchannelfiles::requiredKeysRefused()
{
    QFETCH(int, kind);
    QFETCH(QString, drop);
    switch (kind) {
    case 1: {
        QJsonObject r = analogRecord;
        r.remove(drop);
        // Index 7 may hold a name from before, so the name is remembered rather than assumed
        // empty.
        const QString before = listAnalogIn[7]->name;
        QVERIFY(!locked(mListAnalogIn, [&] { return cChannelRecords::unpackAnalogIn(7, r); }));
        QCOMPARE(listAnalogIn[7]->name, before);
        // With 24 inputs the last valid index is 23. The full record is used here and for -1, so
        // the index is the one reason for refusal.
        QVERIFY(!locked(
            mListAnalogIn, [&] { return cChannelRecords::unpackAnalogIn(24, analogRecord); }));
        QVERIFY(!locked(
            mListAnalogIn, [&] { return cChannelRecords::unpackAnalogIn(-1, analogRecord); }));
        break;
    }
    case 3: {
        QJsonObject r = freqRecord;
        r.remove(drop);
        const QString before = listFreq[7]->name;
        QVERIFY(!locked(mListFreq, [&] { return cChannelRecords::unpackFreq(7, r); }));
        QCOMPARE(listFreq[7]->name, before);
        // There are 36 frequency inputs, so 36 is the first index past the end.
        QVERIFY(!locked(mListFreq, [&] { return cChannelRecords::unpackFreq(36, freqRecord); }));
        break;
    }
    case 5: {
        QJsonObject r = outRecord;
        r.remove(drop);
        QVERIFY(!locked(mListAnalogOut, [&] { return cChannelRecords::unpackAnalogOut(7, r); }));
        // The record has Enable true; the output staying off shows that the keys are checked
        // before anything is applied.
        QVERIFY(!listAnalogOut[7]->outputOn);
        QVERIFY(!locked(
            mListAnalogOut, [&] { return cChannelRecords::unpackAnalogOut(24, outRecord); }));
        break;
    }
    case 6: {
        QJsonObject r = ustRecord;
        r.remove(drop);
        listUstavok.append(new Ustavka());
        QVERIFY(!locked(mListUstvok, [&] { return cAppRecords::unpackUstavka(0, r); }));
        // A new setpoint has value 0; the record would have made it 42.5.
        QCOMPARE(listUstavok[0]->getValue(), 0.0);
        // The list holds one setpoint, so index 1 is past the end. Unpacking refuses it, and
        // packing answers with an empty object rather than failing.
        QVERIFY(!locked(mListUstvok, [&] { return cAppRecords::unpackUstavka(1, ustRecord); }));
        QCOMPARE(cAppRecords::packUstavka(1), QJsonObject());
        delete listUstavok.takeFirst();
        break;
    }
    case 2: {
        QJsonObject r = mathRecord;
        r.remove(drop);
        listMath.append(new cMathChannel());
        QVERIFY(!locked(mListMath, [&] { return cAppRecords::unpackMathChannel(0, r); }));
        QVERIFY(!locked(mListMath, [&] { return cAppRecords::unpackMathChannel(1, mathRecord); }));
        // A negative index packs as an empty object too, the same as one past the end.
        QCOMPARE(cAppRecords::packMathChannel(-1), QJsonObject());
        delete listMath.takeFirst();
        break;
    }
    }
}

// The record carries the counter's settings; what was counted stays.
void tst_appchannelfiles::counterSettingsKeepValues()
{
    // Gives the counter three distinct counted values first, so that a reset or a mix-up between
    // them would show after the record is applied.
    ChannelOptions* input = listAnalogIn[9];
    input->setCounterValue(123.5);
    input->setCounterPrevValue(77);
    // The total is set by changing a copy of the whole counter and putting it back; the copy is
    // taken after the two setters, so it carries 123.5 and 77 along.
    Counter c = input->getCounter();
    c.totalValue = 999;
    input->setCounter(c);

    QJsonObject r = analogRecord;
    // Only settings are given here. None of the three counted values is in the record, and they
    // must not fall back to zero.
    r["Counter"] = QJsonObject { { "State", true }, { "Delimiter", 3600 }, { "Unit", "м3" },
        { "Name", "Расход" }, { "ResetTime", "08:30" } };
    QVERIFY(locked(mListAnalogIn, [&] { return cChannelRecords::unpackAnalogIn(9, r); }));
    Counter after = input->getCounter();
    QCOMPARE(after.state, true);
    QCOMPARE(after.delimiter, 3600);
    QCOMPARE(after.unit, QStringLiteral("м3"));
    QCOMPARE(after.resetTime, QTime(8, 30));
    QCOMPARE(after.value, 123.5f);
    QCOMPARE(after.prevValue, 77.0f);
    QCOMPARE(after.totalValue, 999.0);

    // A garbage reset time keeps the one in force.
    r["Counter"] = QJsonObject { { "State", false }, { "ResetTime", "25:99" } };
    // The record is accepted despite the bad time. It also leaves out Delimiter, and the 3600 from
    // the previous record stays in force, so a missing counter key means "unchanged".
    QVERIFY(locked(mListAnalogIn, [&] { return cChannelRecords::unpackAnalogIn(9, r); }));
    QCOMPARE(input->getCounter().resetTime, QTime(8, 30));
    QCOMPARE(input->getCounter().delimiter, 3600);
}

// The setpoint period is read under two spellings. DT is taken when dT is missing; when both are
// present dT wins, so the second record gives 2, not 3.
void tst_appchannelfiles::setpointPeriodKeys()
{
    // One setpoint serves the whole test. Its values carry over from record to record, which the
    // delay checks below depend on.
    listUstavok.append(new Ustavka());
    QJsonObject r = ustRecord;
    r.remove("dT");
    r["DT"] = 3.0;
    QVERIFY(locked(mListUstvok, [&] { return cAppRecords::unpackUstavka(0, r); }));
    QCOMPARE(listUstavok[0]->getDT(), 3.0f);
    r = ustRecord;
    r["DT"] = 3.0;
    QVERIFY(locked(mListUstvok, [&] { return cAppRecords::unpackUstavka(0, r); }));
    QCOMPARE(listUstavok[0]->getDT(), 2.0f);
    // The delay keeps 100..60000 only.
    r["TimeUpdate"] = 50;
    // 50 is below the range: the record is accepted, but the delay stays at the 700 set by the
    // previous record.
    QVERIFY(locked(mListUstvok, [&] { return cAppRecords::unpackUstavka(0, r); }));
    QCOMPARE(listUstavok[0]->getTimeUpdate(), 700.0f);
    // The upper bound itself is accepted.
    r["TimeUpdate"] = 60000;
    QVERIFY(locked(mListUstvok, [&] { return cAppRecords::unpackUstavka(0, r); }));
    QCOMPARE(listUstavok[0]->getTimeUpdate(), 60000.0f);
    // Applying a record does not switch the setpoint on. After a successful file read it is on, as
    // appOptionsRestart checks.
    QVERIFY(!listUstavok[0]->isEnabled());
    delete listUstavok.takeFirst();
}

// Written before the modules are found, the file still holds every channel;
// read back, each record lands on the channel it came from.
void tst_appchannelfiles::channelFileKeepsDisabledChannels()
{
    TempRoot root;
    // Uses the last frequency input and the last output, indexes 35 and 23, so a file that stops
    // short or shifts the records by one would be noticed.
    cChannelLists::modify(TypeAnalog, 3, [](cParrentChannel& c) { c.setName("Четвёртый"); });
    cChannelLists::modify(TypeFreq, 35, [](cParrentChannel& c) { c.setName("Последний"); });
    cChannelLists::modify(TypeAnalogOut, 23, [](cParrentChannel& c) { c.setName("Выход 24"); });
    listRelays[47]->inverse = true;
    QCOMPARE(cChannelsSettingsFile::write("./options.txt"), 0);
    const QJsonObject o = parse(root.read("options.txt"));
    // The counts are the full list sizes although init disabled these channels. packAnalogIn alone
    // gives an empty object for a disabled input, so the file must not be built by skipping
    // disabled ones: the configuration would be lost.
    QCOMPARE(o.value("countAnalogIn").toInt(), 24);
    QCOMPARE(o.value("countFreq").toInt(), 36);
    QCOMPARE(o.value("countAnalogOut").toInt(), 24);
    QCOMPARE(o.value("countRelaysType").toInt(), 48);
    QCOMPARE(o.value("RelaysType").toArray().at(47).toBool(), true);

    // Overwrites what was saved, so the checks after the read cannot pass on values still in
    // memory.
    cChannelLists::modify(TypeAnalog, 3, [](cParrentChannel& c) { c.setName("x"); });
    cChannelLists::modify(TypeFreq, 35, [](cParrentChannel& c) { c.setName("x"); });
    cChannelLists::modify(TypeAnalogOut, 23, [](cParrentChannel& c) { c.setName("x"); });
    listRelays[47]->inverse = false;
    QCOMPARE(cChannelsSettingsFile::read("./options.txt"), 0);
    QCOMPARE(listAnalogIn[3]->name, QStringLiteral("Четвёртый"));
    QCOMPARE(listFreq[35]->name, QStringLiteral("Последний"));
    QCOMPARE(listAnalogOut[23]->name, QStringLiteral("Выход 24"));
    QVERIFY(listRelays[47]->inverse);
}

void tst_appchannelfiles::channelFileSections()
{
    TempRoot root;
    // Switches all 24 outputs on first, so that the read has to turn off those the file does not
    // list.
    cChannelLists::forEachChannel(TypeAnalogOut,
        [](int, cParrentChannel& c) { static_cast<analogOutput&>(c).setOutputOn(true); });
    cChannelLists::modify(TypeFreq, 0, [](cParrentChannel& c) { c.setName("до"); });
    // Three frequency records for a count of 4: that section is not applied.
    QJsonArray outs { outRecord, outRecord, outRecord, outRecord };
    QJsonArray freqs { freqRecord, freqRecord, freqRecord };
    QVERIFY(root.write("options.txt",
        compact({ { "countFreq", 4 }, { "channelsFreq", freqs }, { "countAnalogOut", 4 },
            { "channelsAnalogOut", outs }, { "countAnalogIn", 0 }, { "countRelaysType", 2 },
            { "RelaysType", QJsonArray { true, "x" } } })));
    // Both relays start opposite to the expected result, so each check proves a change. The
    // element "x" is not a boolean and reads as false.
    listRelays[0]->inverse = false;
    listRelays[1]->inverse = true;
    // 8 reports a fault in the file, yet the sections that are in order still take effect: each is
    // judged separately.
    QCOMPARE(cChannelsSettingsFile::read("./options.txt"), 8);
    QCOMPARE(listFreq[0]->name, QStringLiteral("до"));
    // The file has four output records, so outputs 0..3 are on and 4..23 are off.
    for (int k = 0; k < 24; ++k)
        QCOMPARE(listAnalogOut[k]->outputOn, k < 4);
    QVERIFY(listRelays[0]->inverse);
    QVERIFY(!listRelays[1]->inverse);

    // Non-object elements and absurd counts are faults, nothing crashes.
    QVERIFY(root.write("options.txt",
        compact({ { "countAnalogIn", 2 }, { "channelsAnalogIn", QJsonArray { 1, "a" } },
            { "countFreq", 1000000 }, { "countAnalogOut", -3 } })));
    QCOMPARE(cChannelsSettingsFile::read("./options.txt"), 8);
    QVERIFY(root.write("options.txt", "{}"));
    // Missing counts are not a fault; an empty object is an acceptable file.
    QCOMPARE(cChannelsSettingsFile::read("./options.txt"), 0);
}

// Configure, write, drop everything, read: every object comes back.
void tst_appchannelfiles::appOptionsRestart()
{
    TempRoot root;
    for (int k = 0; k < 2; ++k) {
        listMath.append(new cMathChannel());
        QJsonObject r = mathRecord;
        // The names М0 and М1 tell the two channels apart, so a swapped order would show.
        r["Name"] = QStringLiteral("М%1").arg(k);
        QVERIFY(locked(mListMath, [&] { return cAppRecords::unpackMathChannel(k, r); }));
    }
    listUstavok.append(new Ustavka());
    QVERIFY(locked(mListUstvok, [&] { return cAppRecords::unpackUstavka(0, ustRecord); }));
    auto* g = new GroupChannels();
    g->enabled = true;
    g->name = "Печь";
    g->channels[2] = qMakePair(TypeFreq, 5);
    listGroup.append(g);
    // The diagram keeps parallel lists: channels, types, widgetTypes and channelsRect share one
    // index, as do ustavki and ustavkiPos. The lists of a group must keep equal lengths.
    auto* m = new Mnemoschema();
    m->name = "Схема";
    m->channels = { 3 };
    m->types = { TypeAnalog };
    m->widgetTypes = { WidgetValueBar };
    m->channelsRect = { QRect(10, 20, 30, 40) };
    m->ustavki = { 0 };
    m->ustavkiPos = { QPoint(5, 6) };
    listMnemoChemas.append(m);
    QCOMPARE(cAppOptionsFile::write("./appoptions.txt"), 0);
    const QByteArray first = root.read("appoptions.txt");
    const QJsonObject o = parse(first);
    // The rectangles are stored as four arrays, one per coordinate, and element i of each belongs
    // to channel i. QRect(10, 20, 30, 40) becomes 10, 20, 30 and 40 in PosX, PosY, Width and
    // Height.
    QCOMPARE(o.value("mnemoSchem").toArray().at(0).toObject().value("ChannelsRect").toObject(),
        QJsonObject({ { "PosX", QJsonArray { 10 } }, { "PosY", QJsonArray { 20 } },
            { "Width", QJsonArray { 30 } }, { "Height", QJsonArray { 40 } } }));
    // The role has not been set to master here, so the Modbus keys are left out.
    QVERIFY(!o.contains("CountModbus"));

    // A QPointer turns null when its object is destroyed, so the old channel can be followed after
    // the list has let go of it.
    QPointer<cMathChannel> oldMath = listMath.at(0);
    QCOMPARE(cAppOptionsFile::read("./appoptions.txt"), 0);
    // The read replaces the objects; appending to those already there would give 4.
    QCOMPARE(listMath.size(), 2);
    QCOMPARE(listMath.at(1)->name, QStringLiteral("М1"));
    // Numbers start at 1, so index 1 carries number 2.
    QCOMPARE(listMath.at(1)->number, 2);
    QVERIFY(listMath.at(0)->enabled);
    QVERIFY(listUstavok.at(0)->isEnabled());
    QCOMPARE(listGroup.at(0)->channels.at(2), qMakePair(TypeFreq, 5));
    // QRect counts its bottom edge inclusively: 20 + 40 - 1 = 59.
    QCOMPARE(listMnemoChemas.at(0)->channelsRect.at(0).bottom(), 59);
    // The replaced channel is stopped now and gone after the event loop ran.
    QVERIFY(oldMath && !oldMath->enabled);
    QTRY_VERIFY(oldMath.isNull());
    QCOMPARE(cAppOptionsFile::write("./appoptions.txt"), 0);
    // Writing what was just read gives the same bytes, so no value drifts or is lost over a
    // restart.
    QCOMPARE(root.read("appoptions.txt"), first);

    // A file without counts empties the lists. This checks that rule and also clears up for the
    // tests that follow.
    QVERIFY(root.write("appoptions.txt", "{}"));
    QCOMPARE(cAppOptionsFile::read("./appoptions.txt"), 0);
    QVERIFY(listMath.isEmpty() && listUstavok.isEmpty() && listGroup.isEmpty());
    QVERIFY(listMnemoChemas.isEmpty());
    QCoreApplication::processEvents();
}

// The files are put together as text because their counts must disagree with their arrays. The
// second column is the number of setpoints made: a count within the limit makes that many objects
// even if the records are unusable, while one beyond it makes none.
void tst_appchannelfiles::appOptionsBadCounts_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("setpoints");
    const QByteArray rec = compact(ustRecord);
    QTest::newRow("count 3, two records")
        << QByteArray("{\"countUst\":3,\"ustavki\":[" + rec + "," + rec + "]}") << 3;
    // The count decides, not the array: with 0 the extra record is skipped and the file is not
    // faulty.
    QTest::newRow("count 0, records ignored")
        << QByteArray("{\"countUst\":0,\"ustavki\":[" + rec + "]}") << 0;
    QTest::newRow("a million") << QByteArray("{\"countUst\":1000000}") << 0;
    QTest::newRow("81 setpoints") << QByteArray("{\"countUst\":81}") << 0;
    QTest::newRow("negative") << QByteArray("{\"countUst\":-2,\"ustavki\":[]}") << 0;
    QTest::newRow("not objects") << QByteArray("{\"countUst\":2,\"ustavki\":[1,\"x\"]}") << 2;
    // This row and the next put the excess in other sections; the setpoints stay at 0 because the
    // file does not mention them.
    QTest::newRow("nine computed") << QByteArray("{\"countMath\":9}") << 0;
    QTest::newRow("eleven groups") << QByteArray("{\"countGrp\":11}") << 0;
}

void tst_appchannelfiles::appOptionsBadCounts()
{
    QFETCH(QByteArray, file);
    QFETCH(int, setpoints);
    TempRoot root;
    QVERIFY(root.write("appoptions.txt", file));
    const int result = cAppOptionsFile::read("./appoptions.txt");
    // The expected result depends on the row's name: the row containing "ignored" must read as 0
    // and the others as 8. Renaming a row can change what is expected.
    QCOMPARE(result, QByteArray(QTest::currentDataTag()).contains("ignored") ? 0 : 8);
    QCOMPARE(listUstavok.size(), setpoints);
    // Setpoints made for a faulty section exist but stay off, even when the array holds good
    // records: with count 3 and two records, none of the three runs.
    for (Ustavka* u : listUstavok)
        QVERIFY(!u->isEnabled());
    QVERIFY(listMath.isEmpty());
    QVERIFY(listGroup.isEmpty());
    QVERIFY(root.write("appoptions.txt", "{}"));
    QCOMPARE(cAppOptionsFile::read("./appoptions.txt"), 0);
    QCoreApplication::processEvents();
}

void tst_appchannelfiles::groupsAndDiagrams()
{
    TempRoot root;
    // Three entries of type 1: the first two name channels 0 and 1, and the third has the
    // impossible index -5.
    const QJsonObject g1 { { "Enabled", true }, { "Name", "А" },
        { "Types", QJsonArray { 1, 1, 1 } }, { "Channels", QJsonArray { 0, 1, -5 } } };
    // Enabled is a string, not a boolean, and there is no name; the group is still made, switched
    // off and with a default name.
    const QJsonObject g2 { { "Enabled", "yes" }, { "Types", QJsonArray {} },
        { "Channels", QJsonArray {} } };
    // Four channels, but Width has only three elements, so the rectangles cannot be matched to the
    // channels.
    const QJsonObject d { { "Name", "Д" }, { "FileName", "f.png" }, { "Ustavki", QJsonArray {} },
        { "PossitionUst", QJsonObject {} }, { "Channels", QJsonArray { 1, 2, 3, 4 } },
        { "Types", QJsonArray { 1, 1, 1, 1 } }, { "WidgetTypes", QJsonArray { 0, 0, 0, 0 } },
        { "ChannelsRect",
            QJsonObject { { "PosX", QJsonArray { 0, 0, 0, 0 } },
                { "PosY", QJsonArray { 0, 0, 0, 0 } }, { "Width", QJsonArray { 1, 1, 1 } },
                { "Height", QJsonArray { 1, 1, 1, 1 } } } } };
    QVERIFY(root.write("appoptions.txt",
        compact({ { "countGrp", 2 }, { "groups", QJsonArray { g1, g2 } }, { "countMnemoSchem", 1 },
            { "mnemoSchem", QJsonArray { d } } })));
    QCOMPARE(cAppOptionsFile::read("./appoptions.txt"), 8);
    QCOMPARE(listGroup.size(), 2);
    QCOMPARE(listGroup[0]->channels.at(1), qMakePair(TypeAnalog, 1));
    // A bad index clears its own slot only; slot 1 beside it keeps its channel. Slot 3, beyond the
    // arrays, is empty in the same way.
    QCOMPARE(listGroup[0]->channels.at(2), qMakePair(TypeNone, -1));
    QCOMPARE(listGroup[0]->channels.at(3), qMakePair(TypeNone, -1));
    QCOMPARE(listGroup[1]->name, QStringLiteral("Группа"));
    QVERIFY(!listGroup[1]->enabled);
    QCOMPARE(listMnemoChemas[0]->name, QStringLiteral("Д"));
    QCOMPARE(listMnemoChemas[0]->fileName, QStringLiteral("f.png"));
    // With one array too short no channel is kept, not even the three that have all values. The
    // name and the picture file are kept.
    QVERIFY(listMnemoChemas[0]->channels.isEmpty());
    QVERIFY(root.write("appoptions.txt", "{}"));
    QCOMPARE(cAppOptionsFile::read("./appoptions.txt"), 0);
    QCoreApplication::processEvents();
}

// Modbus channels are kept only while the RS-485 line is the master; a read
// in any role replaces the ones there.
void tst_appchannelfiles::modbusChannels()
{
    TempRoot root;
    // Must come before the read, which looks at the role to decide whether to take the channels.
    setRole(2);
    // Differs from the first record in four keys, so that two channels sharing or swapping values
    // would be noticed.
    QJsonObject second = modbusRecord;
    second["Name"] = "Второй";
    second["Activity"] = false;
    second["Function"] = 4;
    second["ByteOrder"] = 1;
    const QJsonObject file { { "CountModbus", 2 },
        { "ModbusChannels", QJsonArray { modbusRecord, second } } };
    QVERIFY(root.write("appoptions.txt", compact(file)));
    QCOMPARE(cAppOptionsFile::read("./appoptions.txt"), 0);
    QCOMPARE(listMbChannels.size(), 2);
    QCOMPARE(listMbChannels[0]->number, 1);
    QCOMPARE(listMbChannels[1]->number, 2);
    QCOMPARE(listMbChannels[1]->name, QStringLiteral("Второй"));
    // The switch comes from Activity: true in the first record, false in the second.
    QVERIFY(listMbChannels[0]->enabled);
    QVERIFY(!listMbChannels[1]->enabled);
    QCOMPARE(cModbusChannelRecord::pack(0), modbusRecord);
    QCOMPARE(cModbusChannelRecord::pack(1), second);
    // There are two channels, so index 2 is past the end and packs as an empty object.
    QCOMPARE(cModbusChannelRecord::pack(2), QJsonObject());

    QCOMPARE(cAppOptionsFile::write("./appoptions.txt"), 0);
    const QJsonObject written = parse(root.read("appoptions.txt"));
    QCOMPARE(written.value("CountModbus").toInt(), 2);
    QCOMPARE(written.value("ModbusChannels").toArray(), file.value("ModbusChannels").toArray());

    // A record without a required key: that channel keeps its made name.
    QJsonObject cut = second;
    cut.remove("AddressFirst");
    // Follows the first channel, whose record stays good: even a channel with an unchanged record
    // is replaced by a new object.
    QPointer<cMb_channel> old = listMbChannels[0];
    QVERIFY(root.write("appoptions.txt",
        compact({ { "CountModbus", 2 }, { "ModbusChannels", QJsonArray { modbusRecord, cut } } })));
    QCOMPARE(cAppOptionsFile::read("./appoptions.txt"), 8);
    QCOMPARE(listMbChannels.size(), 2);
    // The default name is built from the channel's number, which starts at 1; the "Второй" of the
    // incomplete record is not taken.
    QCOMPARE(listMbChannels[1]->name, QStringLiteral("Modbus 2"));
    QVERIFY(!listMbChannels[1]->enabled);
    // The replaced channel stopped polling at once and goes on a later turn.
    QVERIFY(old && !old->enabled);
    QTRY_VERIFY(old.isNull());

    // Another role: the file's channels are not taken, the list is emptied,
    // and a write leaves both keys out.
    setRole(0);
    QVERIFY(root.write("appoptions.txt", compact(file)));
    QCOMPARE(cAppOptionsFile::read("./appoptions.txt"), 0);
    QVERIFY(listMbChannels.isEmpty());
    QCOMPARE(cAppOptionsFile::write("./appoptions.txt"), 0);
    const QJsonObject roleZero = parse(root.read("appoptions.txt"));
    QVERIFY(!roleZero.contains("CountModbus"));
    QVERIFY(!roleZero.contains("ModbusChannels"));
    QCoreApplication::processEvents();
}

// Rows with role 2 check the count against the array. With 0 or 1 the section is not judged at
// all, so even a count of a million reads as 0.
void tst_appchannelfiles::modbusCounts_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("names"); // the channels afterwards
    const QByteArray rec = compact(modbusRecord);
    // Six channels are accepted and seven are refused outright, leaving the list empty.
    QTest::newRow("six") << 2
                         << QByteArray("{\"CountModbus\":6,\"ModbusChannels\":[" + rec + "," + rec
                                + "," + rec + "," + rec + "," + rec + "," + rec + "]}")
                         << 0
                         << QStringList { "Расходомер", "Расходомер", "Расходомер", "Расходомер",
                                "Расходомер", "Расходомер" };
    QTest::newRow("seven") << 2 << QByteArray("{\"CountModbus\":7}") << 8 << QStringList();
    QTest::newRow("a million") << 2 << QByteArray("{\"CountModbus\":1000000}") << 8
                               << QStringList();
    QTest::newRow("negative") << 2 << QByteArray("{\"CountModbus\":-1,\"ModbusChannels\":[]}") << 8
                              << QStringList();
    QTest::newRow("not objects") << 2
                                 << QByteArray("{\"CountModbus\":2,\"ModbusChannels\":[1,\"x\"]}")
                                 << 8 << QStringList { "Modbus 1", "Modbus 2" };
    // One good record for a count of 3 is not used even for the first channel: all three keep
    // their default names.
    QTest::newRow("count 3, one record")
        << 2 << QByteArray("{\"CountModbus\":3,\"ModbusChannels\":[" + rec + "]}") << 8
        << QStringList { "Modbus 1", "Modbus 2", "Modbus 3" };
    QTest::newRow("role 0, a million")
        << 0 << QByteArray("{\"CountModbus\":1000000}") << 0 << QStringList();
    QTest::newRow("role 1, records")
        << 1 << QByteArray("{\"CountModbus\":1,\"ModbusChannels\":[" + rec + "]}") << 0
        << QStringList();
}

void tst_appchannelfiles::modbusCounts()
{
    QFETCH(int, role);
    QFETCH(QByteArray, file);
    QFETCH(int, result);
    QFETCH(QStringList, names);
    TempRoot root;
    setRole(role);
    QVERIFY(root.write("appoptions.txt", file));
    QCOMPARE(cAppOptionsFile::read("./appoptions.txt"), result);
    QStringList got;
    // qAsConst keeps the loop from detaching the shared list.
    for (const cMb_channel* c : qAsConst(listMbChannels))
        got << c->name;
    QCOMPARE(got, names);
    for (const cMb_channel* c : qAsConst(listMbChannels))
        QCOMPARE(c->enabled.load(), result == 0);
    // Clears the list in the master role and then returns to role 0, so the following tests
    // neither find Modbus channels nor read them.
    setRole(2);
    QVERIFY(root.write("appoptions.txt", "{}"));
    QCOMPARE(cAppOptionsFile::read("./appoptions.txt"), 0);
    setRole(0);
    QCoreApplication::processEvents();
}

void tst_appchannelfiles::fallback_data()
{
    // "-" means the file is not created, which differs from an empty text: that creates a file of
    // zero length.
    QTest::addColumn<QByteArray>("main"); // "-" missing
    QTest::addColumn<QByteArray>("backup");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("channels"); // computed channels afterwards
    const QByteArray good = "{\"countMath\":1,\"mathChannels\":[" + compact(mathRecord) + "]}";
    QTest::newRow("good") << good << QByteArray("-") << QString() << 1;
    // The count is 2 with no records, which is a fault; the backup then supplies one channel, so
    // the result is 1 and not 2.
    QTest::newRow("damaged main, good backup")
        << QByteArray("{\"countMath\":2}") << good
        << QString("Файл настроек приложения содержит ошибки") << 1;
    QTest::newRow("missing main, good backup")
        << QByteArray("-") << good << QString("Файл настроек приложения не существует") << 1;
    QTest::newRow("all missing") << QByteArray("-") << QByteArray("-")
                                 << QString("Резервный файл настроек приложения не существует")
                                 << 0;
    // The backup is faulty as well, but its count of 1 still makes one channel, so something is in
    // memory and the message names the backup.
    QTest::newRow("empty main, damaged backup")
        << QByteArray("") << QByteArray("{\"countMath\":1}")
        << QString("Резервный файл настроек приложения содержит ошибки") << 1;
}

void tst_appchannelfiles::fallback()
{
    QFETCH(QByteArray, main);
    QFETCH(QByteArray, backup);
    QFETCH(QString, message);
    QFETCH(int, channels);
    TempRoot root;
    // Has to exist before the load so that the message logged there is caught.
    LogCapture log;
    if (main != "-")
        QVERIFY(root.write("appoptions.txt", main));
    if (backup != "-")
        QVERIFY(root.write("appoptions.txt.backup", backup));
    const cSettingsLoader::Outcome out = cSettingsLoader::load(cSettingsLoader::appOptions());
    QCOMPARE(out.message, message);
    QCOMPARE(listMath.size(), channels);
    if (message.isEmpty()) {
        // After a clean load rewrite stays at -1 and no backup file appears.
        QCOMPARE(out.rewrite, -1);
        QVERIFY(!QFile::exists("appoptions.txt.backup"));
    } else {
        QVERIFY(log.entries().contains({ message, 8, 4 }));
        // The main file now holds what is in memory.
        QCOMPARE(parse(root.read("appoptions.txt")).value("countMath").toInt(), channels);
        // A good backup is never replaced by the damaged main file.
        if (out.served == cSettingsLoader::Served::Backup)
            QCOMPARE(root.read("appoptions.txt.backup"), backup);
    }
    // Empties the list of computed channels before the next data row counts them.
    QVERIFY(root.write("appoptions.txt", "{}"));
    QCOMPARE(cAppOptionsFile::read("./appoptions.txt"), 0);
    QCoreApplication::processEvents();

    // The channel file joins the same way.
    QVERIFY(root.write("options.txt", "{\"countFreq\":3}"));
    QVERIFY(root.write("options.txt.backup", "{\"countFreq\":3}"));
    QCOMPARE(cSettingsLoader::load(cSettingsLoader::channelsSettings()).message,
        QStringLiteral("Резервный файл настроек каналов содержит ошибки"));
    // The main file is written anew from memory with all 36 inputs, not the 3 the damaged files
    // claimed.
    QCOMPARE(parse(root.read("options.txt")).value("countFreq").toInt(), 36);
}

// Supplies main with the application object that the event processing above needs. The moc output
// is included below because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(tst_appchannelfiles)
#include "tst_appchannelfiles.moc"
