// Every object's settings survive a restart: a core is configured, both
// settings files are written, the core and every object go, a fresh core
// reads the files at start-up and holds the same settings, the counters
// included (brought back from the archive writer's counter files).
#include "Archive/cArchiveCodec.h"
#include "Channels/ChannelOptions.h"
#include "Channels/Ustavka.h"
#include "Channels/analogOutput.h"
#include "Channels/cFreqChannel.h"
#include "Channels/cMathChannel.h"
#include "Channels/cMb_channel.h"
#include "Channels/cRelay.h"
#include "Core/registry.h"
#include "Drivers/cClock.h"
#include "Modules/cRecorderCore.h"
#include "Settings/cAppOptionsFile.h"
#include "Settings/cAppRecords.h"
#include "Settings/cChannelRecords.h"
#include "Settings/cChannelsSettingsFile.h"
#include "Settings/cFileManager.h"
#include "Settings/cModbusChannelRecord.h"
#include "Settings/cSettingsLoader.h"
#include "support/TempRoot.h"

#include <QtTest>

#include <memory>

namespace {

// Noon, so that ten minutes earlier is still the same day. The counter day file written below is
// named after this date, so the two must change together.
const QDateTime now(QDate(2024, 3, 5), QTime(12, 0), Qt::LocalTime);

// Spreads values by k so that settings landing on the wrong input show up. For k = 5 this gives
// Slot 2, Multiplier 6, limits 105 and -5, Dempher 0, Precision 1, a counter that is on, Delimiter
// 360 and ResetTime 05:15. The remainders keep the cycling fields in range, for instance the hour
// below 12.
QJsonObject analogRecord(int k)
{
    return { { "Slot", 1 + k / 4 }, { "Type", 1 }, { "Name", QStringLiteral("Вход %1").arg(k) },
        { "Units", "кПа" }, { "ValueMultiplier", 1.0 }, { "Multiplier", 1.0 + k },
        { "HigherMeasLimit", 100.0 + k }, { "LowerMeasLimit", -1.0 * k }, { "Period", 1.0 },
        { "Diapason", 1 }, { "SubDiapason", 0 }, { "ShiftCJ", 0.0 }, { "EnShiftCJ", k % 2 },
        { "Scheme", 0 }, { "Dempher", k % 5 }, { "RegistrationType", 0 }, { "ValueType", 0 },
        { "Precision", k % 4 },
        { "Counter",
            QJsonObject { { "State", k % 3 != 0 }, { "Delimiter", 60 * (k + 1) }, { "Unit", "м3" },
                { "Name", QStringLiteral("Счётчик %1").arg(k) },
                { "ResetTime", QTime(k % 12, 15).toString("hh:mm") } } } };
}

// Type cycles through 1 to 3 and Dempher through 0 to 3, while the name and HigherMeasLimit differ
// for every k, so two inputs with an equal Type are still told apart.
QJsonObject freqRecord(int k)
{
    return { { "Type", 1 + k % 3 }, { "Name", QStringLiteral("Частота %1").arg(k) },
        { "Units", "Гц" }, { "HigherLimit", 10.0 }, { "LowerLimit", 1.0 },
        { "HigherMeasLimit", 20.0 + k }, { "LowerMeasLimit", 2.0 }, { "Period", 1.0 },
        { "Dempher", 1.0 * (k % 4) }, { "ImpulseWeight", 0.5 }, { "Function", 0 },
        { "ControllObject", 0 }, { "NumberGroup", -1 }, { "NumberMatchChannel", -1 },
        { "NumberUstavka", -1 }, { "NumberRelay", -1 }, { "MessageOn", "вкл" },
        { "MessageOff", "выкл" }, { "Activity", k % 2 == 0 }, { "Mode", true },
        { "ActionTimeeoutOn", 300.0 }, { "ActionTimeeoutOff", 400.0 } };
}

// The remainder keeps IndexSource within the 24 analogue inputs that the test expects, however
// many outputs there are.
QJsonObject outRecord(int k)
{
    return { { "Enable", k % 2 == 0 }, { "Name", QStringLiteral("Выход %1").arg(k) },
        { "HigherLimit", 100.0 }, { "LowerLimit", 0.0 }, { "IndexSource", k % 24 },
        { "TypeSource", 1 }, { "CurrentValue", 12.0 } };
}

QJsonObject mathRecord(int k)
{
    return { { "Name", QStringLiteral("Сумма %1").arg(k) }, { "MathString", "x1 + x2" },
        { "MathUnit", "кг" }, { "HigherMeasureLimit", 50.0 + k }, { "LowerMeasureLimit", 1.0 },
        { "X1", 1 + k }, { "X2", 2 }, { "X3", 0 }, { "X4", 0 } };
}

// Meant for a small count: the test makes two channels, giving Function 3 and 4, IsFloat 4 and 3,
// ByteOrder 0 and 1. With a larger k, IsFloat would run down to zero and below, so look at these
// expressions before raising the count.
QJsonObject modbusRecord(int k)
{
    return { { "Name", QStringLiteral("Расходомер %1").arg(k) }, { "UpdatePeriod", 0.5 + k },
        { "AddressChModbus", 7 + k }, { "CountRegisterModbus", 2 }, { "Activity", k == 0 },
        { "AddressFirst", 100 * k }, { "Function", 3 + k }, { "ModbusUnit", "л/с" },
        { "IsFloat", 4 - k }, { "ByteOrder", k }, { "HigherLimitModbus", 10.0 },
        { "LowerLimitModbus", 0.0 } };
}

// The fractions (42.5, 1.5, 0.25) have exact binary forms, so they come back equal even if a value
// passes through a float on the way.
QJsonObject ustRecord(int k)
{
    return { { "Identifikator", QStringLiteral("У%1").arg(k) }, { "UstavkaChannel", k },
        { "ChannelType", 1 }, { "TypeFix", 1 }, { "StateHiValue", 42.5 + k },
        { "lowHisteresis", 1.5 }, { "numRelayUp", k }, { "MessInHigh", "выше" },
        { "MessNormHigh", "норма" }, { "KvitirUp", k % 2 == 0 }, { "TimeUpdate", 700.0 },
        { "Kp", 1.0 }, { "Ki", 0.5 }, { "Kd", 0.25 }, { "dT", 2.0 } };
}

// Makes count objects in a list under its mutex and applies record(k) to each.
template <typename T, typename Record, typename Unpack>
void fill(QList<T*>& list, cRankedMutex* mutex, int count, Record record, Unpack unpack)
{
    // Held for the whole loop, so the list is not seen with an object whose record has not been
    // applied yet.
    cRankedLocker locker(mutex);
    for (int k = 0; k < count; ++k) {
        T* object = new T();
        // Numbers start at 1 while the records are built from the zero-based k.
        object->setNumber(k + 1);
        // Appended before unpacking: the list holds the object from here on, so a record that
        // fails to unpack leaves nothing outside the reach of deleteAll. The QVERIFY below ends
        // only this helper, not the test.
        list.append(object);
        QVERIFY(unpack(*object, record(k)));
    }
}

template <typename T> void deleteAll(QList<T*>& list, cRankedMutex* mutex)
{
    QList<T*> taken;
    {
        // Only the swap happens under the mutex. The objects are destroyed after it is released,
        // so a destructor that takes the same mutex does not block on it, and anyone else looking
        // at the list finds it already empty.
        cRankedLocker locker(mutex);
        taken.swap(list);
    }
    qDeleteAll(taken);
}

template <typename T, typename Pack>
QJsonArray packAll(const QList<T*>& list, cRankedMutex* mutex, Pack pack)
{
    // The objects must neither vanish nor move while they are packed. The array follows the list's
    // order, so the comparison is by position as well as by content.
    cRankedLocker locker(mutex);
    QJsonArray a;
    for (const T* object : list)
        a.append(pack(*object));
    return a;
}

QJsonArray ints(const QList<int>& values)
{
    QJsonArray a;
    for (int v : values)
        a.append(v);
    return a;
}

// Every setting of every object, as one comparable value.
QJsonObject snapshot()
{
    // Uses the packers of the settings records and adds values such as counted, on and number by
    // hand, so those are compared whether or not a packer includes them. Anything missing from
    // this object is not covered by the restart test.
    QJsonObject s;
    s["analogIn"] = packAll(listAnalogIn, &mListAnalogIn, [](const ChannelOptions& c) {
        QJsonObject o = cChannelRecords::packAnalogIn(c);
        const Counter counter = c.getCounter();
        // These come back from the archive's counter files and not from the options files, so they
        // are compared next to the settings.
        o["counted"] = QJsonArray { counter.value, counter.prevValue, counter.totalValue };
        return o;
    });
    s["freq"] = packAll(
        listFreq, &mListFreq, [](const cFreqChannel& c) { return cChannelRecords::packFreq(c); });
    s["analogOut"] = packAll(listAnalogOut, &mListAnalogOut,
        [](const analogOutput& c) { return cChannelRecords::packAnalogOut(c); });
    s["relays"] = packAll(
        listRelays, &mListRelay, [](const cRelay& r) { return QJsonValue(r.inverse.load()); });
    s["math"] = packAll(listMath, &mListMath, [](const cMathChannel& c) {
        QJsonObject o = cAppRecords::packMathChannel(c);
        o["on"] = c.enabled.load();
        o["number"] = c.number;
        return o;
    });
    s["modbus"] = packAll(listMbChannels, &mListModbus, [](const cMb_channel& c) {
        QJsonObject o = cModbusChannelRecord::pack(c);
        o["number"] = c.number;
        return o;
    });
    s["setpoints"] = packAll(listUstavok, &mListUstvok, [](const Ustavka& u) {
        QJsonObject o = cAppRecords::packUstavka(u);
        o["on"] = u.isEnabled();
        return o;
    });
    QJsonArray groups;
    for (const GroupChannels* g : qAsConst(listGroup)) {
        // Every place of the group is listed, not only those the test filled, so a channel turning
        // up in the wrong place is noticed.
        QJsonArray places;
        for (const auto& p : g->channels)
            places.append(QJsonArray { int(p.first), p.second });
        groups.append(
            QJsonObject { { "on", g->enabled }, { "name", g->name }, { "places", places } });
    }
    s["groups"] = groups;
    s["diagrams"] = packAll(listMnemoChemas, &mListMnemoChemas, [](const Mnemoschema& m) {
        QJsonArray rects;
        // QRect's right and bottom are the last points inside it: QRect(10, 20, 30, 40) becomes
        // 10, 20, 39, 59. Both snapshots use the same form, so this does not affect the
        // comparison.
        for (const QRect& r : m.channelsRect)
            rects.append(QJsonArray { r.left(), r.top(), r.right(), r.bottom() });
        QJsonArray types, widgets, marks;
        for (InputTypes t : m.types)
            types.append(int(t));
        for (WidgetTypes w : m.widgetTypes)
            widgets.append(int(w));
        for (const QPoint& p : m.ustavkiPos)
            marks.append(QJsonArray { p.x(), p.y() });
        return QJsonObject { { "name", m.name }, { "file", m.fileName },
            { "channels", ints(m.channels) }, { "types", types }, { "widgets", widgets },
            { "rects", rects }, { "setpoints", ints(m.ustavki) }, { "marks", marks } };
    });
    return s;
}

// Both cores are built through this one sequence, so the objects that record k is applied to exist
// again at the same position after the restart.
void startCore(cRecorderCore* core)
{
    core->createModules();
    core->createRelays();
    core->createAnalogInputs();
    core->createFrequencyInputs();
    core->createAnalogOutputs();
}

} // namespace

class tst_settingsrestart : public QObject
{
    Q_OBJECT

private slots:
    void everyObjectSurvivesARestart();
};

// Configures a first core and the users' objects, takes a snapshot, writes the files, destroys
// everything, starts again from the files and compares a second snapshot with the first. The order
// matters: the files need the live objects, and the second start needs empty lists.
void tst_settingsrestart::everyObjectSurvivesARestart()
{
    TempRoot root;
    cManualClock clock(now);
    // Installed before the core exists, so whatever asks cClock during creation or loading gets
    // the fixed time.
    cClock::setInstance(&clock);
    {
        cRankedLocker locker(&mSysOpt);
        systemOptions.TypeModbusRTU = 2;
    }

    auto core = std::make_unique<cRecorderCore>();
    startCore(core.get());
    {
        cRankedLocker locker(&mListAnalogIn);
        for (int k = 0; k < listAnalogIn.size(); ++k) {
            QVERIFY(cChannelRecords::unpackAnalogIn(k, analogRecord(k)));
            ChannelOptions* input = listAnalogIn.at(k);
            // The counter is handed out as a copy, so the total has to go back through setCounter.
            // Input k = 3 ends up with value 5.5 and total 103; these are exact as floats, so the
            // comparison needs no tolerance.
            input->setCounterValue(1.5 * k + 1);
            Counter c = input->getCounter();
            c.totalValue = 100.0f + float(k);
            input->setCounter(c);
        }
    }
    {
        cRankedLocker locker(&mListFreq);
        for (int k = 0; k < listFreq.size(); ++k)
            QVERIFY(cChannelRecords::unpackFreq(k, freqRecord(k)));
    }
    {
        cRankedLocker locker(&mListAnalogOut);
        for (int k = 0; k < listAnalogOut.size(); ++k)
            QVERIFY(cChannelRecords::unpackAnalogOut(k, outRecord(k)));
    }
    {
        cRankedLocker locker(&mListRelay);
        for (int k = 0; k < listRelays.size(); ++k)
            listRelays.at(k)->inverse = k % 3 == 0;
    }
    fill(listMath, &mListMath, 3, mathRecord, [](cMathChannel& c, const QJsonObject& r) {
        // The enabled state is set apart from the record, and the snapshot reads it back as "on".
        c.setEnable(true);
        return cAppRecords::unpackMathChannel(c, r);
    });
    fill(listMbChannels, &mListModbus, 2, modbusRecord,
        [](cMb_channel& c, const QJsonObject& r) { return cModbusChannelRecord::unpack(c, r); });
    {
        cRankedLocker locker(&mListUstvok);
        for (int k = 0; k < 3; ++k) {
            // The setpoint is appended first because unpackUstavka finds it by its index in
            // listUstavok. This is why fill(), which passes the object itself, is not used here.
            listUstavok.append(new Ustavka());
            QVERIFY(cAppRecords::unpackUstavka(k, ustRecord(k)));
            listUstavok.at(k)->setEnable(true);
        }
    }
    for (int k = 0; k < 2; ++k) {
        auto* g = new GroupChannels();
        // One group is on and one is off. Group 0 fills places 0 and 7, group 1 places 1 and 7, so
        // both the flag and the position of a channel are put to the test.
        g->enabled = k == 0;
        g->name = QStringLiteral("Печь %1").arg(k);
        g->channels[k] = qMakePair(TypeFreq, 5);
        g->channels[7] = qMakePair(TypeMath, 2);
        listGroup.append(g);
    }
    {
        auto* m = new Mnemoschema();
        m->name = "Схема";
        m->fileName = "pech.png";
        // The lists run in parallel: channels, types, widgetTypes and channelsRect have two
        // entries each, ustavki and ustavkiPos one each. Add to one and the others of its set must
        // grow as well.
        m->channels = { 3, 1 };
        m->types = { TypeAnalog, TypeModbus };
        m->widgetTypes = { WidgetValueBar, WidgetValueBar };
        m->channelsRect = { QRect(10, 20, 30, 40), QRect(0, 0, 1, 1) };
        m->ustavki = { 2 };
        m->ustavkiPos = { QPoint(5, 6) };
        cRankedLocker locker(&mListMnemoChemas);
        listMnemoChemas.append(m);
    }
    // Taken while the first core is alive; after the restart it is the only trace of the old state
    // to compare with.
    const QJsonObject before = snapshot();

    // What the archive writer leaves: the last values ten minutes ago and
    // today's counter day file with the totals.
    sTickCh tick;
    tick.time = cArchiveCodec::recordTime(now.addSecs(-600));
    tick.nCounter = 24;
    QByteArray rows;
    // The two parts of a counter go to different files: value into the last-values record,
    // totalValue into a row of the day file, numbered from 1. This has to run before the core is
    // destroyed, since the inputs are the source.
    for (int k = 0; k < 24; ++k) {
        const Counter c = listAnalogIn.at(k)->getCounter();
        tick.counter[k] = c.value;
        rows += cArchiveCodec::counterRow(
            cArchiveCodec::counterRowTexts(now, k + 1, c.name, 0, c.totalValue, c.unit));
    }
    QVERIFY(root.write("archive/counters/lastSavedValue.dat", cArchiveCodec::lastValuesFile(tick)));
    QVERIFY(root.write("archive/counters/2024_03_05.dat", rows));

    // Both files are written while the objects still exist; 0 means the write succeeded.
    QCOMPARE(cAppOptionsFile::write(QStringLiteral("./appoptions.txt")), 0);
    QCOMPARE(cChannelsSettingsFile::write(QStringLiteral("./options.txt")), 0);

    // Stop: the core and everything it made go, then the users' objects.
    core.reset();
    // The users' objects do not go with the core, so they are removed list by list. Any left over
    // would mix with those read from the files.
    deleteAll(listMath, &mListMath);
    deleteAll(listMbChannels, &mListModbus);
    deleteAll(listUstavok, &mListUstvok);
    qDeleteAll(listGroup);
    listGroup.clear();
    deleteAll(listMnemoChemas, &mListMnemoChemas);
    // Proves that the first core took its inputs along. Otherwise the second snapshot could be
    // describing survivors instead of what was read.
    QCOMPARE(snapshot().value("analogIn").toArray().size(), 0);

    // Start: a fresh core, and the files read as the main window reads them.
    core = std::make_unique<cRecorderCore>();
    // The core's objects have to exist before the files are loaded, because the channel records
    // are applied by index to inputs and outputs already in the lists.
    startCore(core.get());
    // An empty message means the main file itself was accepted; a fallback to the backup or the
    // defaults would leave a text here.
    QCOMPARE(cSettingsLoader::load(cSettingsLoader::appOptions()).message, QString());
    QCOMPARE(cSettingsLoader::load(cSettingsLoader::channelsSettings()).message, QString());
    const QJsonObject after = snapshot();
    // Compared group by group, so a failure names the group and prints both versions instead of
    // one huge object.
    for (const QString& key : before.keys()) {
        const auto text = [&key](const QJsonObject& o) {
            return QJsonDocument(o.value(key).toArray()).toJson(QJsonDocument::Compact);
        };
        QVERIFY2(after.value(key) == before.value(key),
            qPrintable(key + ": " + text(after) + "\nwas " + text(before)));
    }
    // Two empty arrays would also compare equal, so the sizes are pinned: 2 Modbus channels as
    // made by fill, and 24 analogue inputs.
    QCOMPARE(after.value("modbus").toArray().size(), 2);
    QCOMPARE(after.value("analogIn").toArray().size(), 24);

    core.reset();
    // The second load made the users' objects anew. This time the options reader is given a file
    // with no objects in it, in place of the deleteAll calls above.
    QVERIFY(root.write("appoptions.txt", "{}"));
    QCOMPARE(cAppOptionsFile::read(QStringLiteral("./appoptions.txt")), 0);
    QCoreApplication::processEvents();
    // Objects passed to deleteLater are not destroyed by processEvents when no event loop is
    // running, so their deferred deletions are sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The clock is a local variable, so the global pointer to it must be cleared before this
    // function returns.
    cClock::setInstance(nullptr);
}

// The test class is declared in this .cpp with Q_OBJECT, so its generated .moc has to be included
// at the end of the same file.
QTEST_MAIN(tst_settingsrestart)
#include "tst_settingsrestart.moc"
