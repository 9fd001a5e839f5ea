/*
 * Plays the module's side of a steel measurement and checks how the input object reacts. A rig
 * records the requests the object sends and answers them from register values, so a test decides
 * which replies arrive, come twice, come late or never. Phase 0 polls the status, phase 1
 * measures, and phase 2 reads eight results one by one and then the curve blocks together, after
 * which the file is stored in the background. In measurement mode the relays follow the last
 * status read. Each test gets a new temporary root and a manual clock.
 */
#include "Channels/cRelay.h"
#include "Channels/cSteel.h"
#include "Core/registry.h"
#include "Drivers/cClock.h"
#include "LookupTable/cRegistersMap.h"
#include "support/LogCapture.h"
#include "support/SteelRig.h"
#include "support/TempRoot.h"

#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// NaN is unequal even to itself, which makes a technology value holding it a special case for the
// read-back comparison.
const float noValue = std::numeric_limits<float>::quiet_NaN();

// Order of a full read-out with the oxygen probe: the first eight are asked one after another, the
// last ten together in one tick. Tests rely on the split at index 8.
const QStringList readout { "TempSquare", "PrimaryActivity", "SteelResultCjValue", "OxActivity",
    "MassAl", "Carbon", "SteelStatus", "SteelError", "TEMParray0", "TEMParray1", "TEMParray2",
    "TEMParray3", "TEMParray4", "EMFarray0", "EMFarray1", "EMFarray2", "EMFarray3", "EMFarray4" };

QByteArray golden()
{
    QFile f(QStringLiteral(RAVELSTOCK_SOURCE_DIR)
        + QStringLiteral("/tests/support/steel/steel_Group 2-2020_07_29-14_05_09.json"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Four relays on a present module, indexes 0..3 of listRelays.
struct Relays
{
    Relays()
    {
        // Tests address the relays by list index, so the list has to be empty before this runs.
        // setEnable is needed because a disabled relay drops every request.
        cRankedLocker locker(&mListRelay);
        for (int i = 0; i < 4; ++i) {
            auto* r = new cRelay(quint8(i), 1);
            r->setEnable(true);
            listRelays.append(r);
        }
    }
    ~Relays()
    {
        cRankedLocker locker(&mListRelay);
        // The list holds plain pointers, so the relays are deleted before the list is cleared. The
        // destructor also runs when a failed check returns early, which keeps these relays out of
        // the next test.
        qDeleteAll(listRelays);
        listRelays.clear();
    }
    // "b r m t" as 0/1.
    QString states() const
    {
        cRankedLocker locker(&mListRelay);
        QString out;
        for (cRelay* r : listRelays)
            out += r->requestedState ? QLatin1Char('1') : QLatin1Char('0');
        return out;
    }
    void set(const QString& bits)
    {
        // bits needs at least four characters, in the same order as states().
        cRankedLocker locker(&mListRelay);
        for (int i = 0; i < 4; ++i)
            listRelays.at(i)->setState(bits.at(i) == QLatin1Char('1'));
    }
};

void useRelays(cSteel& s)
{
    // Each output gets the list index equal to its own position; -1 would mean no relay.
    for (int k = 0; k < 4; ++k)
        s.relays[k] = qint8(k);
}

// Runs the measurement up to phase 2 (status 2, then endStatus).
void measure(SteelRig& rig, int endStatus)
{
    // Three ticks: the first reads status 2 and starts the phase, the second is the temperature's
    // turn, the third reads endStatus. That must be one of the codes that end a measurement (3 to
    // 9, 11, 12), or the last check fails.
    rig.setStatus(2);
    rig.tickAndAnswer();
    QCOMPARE(rig.steel->phase, 1);
    rig.tickAndAnswer(); // temperature
    rig.loadSimulatorResult(endStatus);
    rig.tickAndAnswer(); // status: the end
    QCOMPARE(rig.steel->phase, 2);
}

// Ticks until the read-out is over (at most n ticks).
int finish(SteelRig& rig, int n = 40)
{
    int ticks = 0;
    // The limit keeps a stuck read-out from hanging the test; the caller sees that case by phase
    // still being 2.
    while (rig.steel->phase == 2 && ticks < n) {
        rig.tickAndAnswer();
        ++ticks;
    }
    return ticks;
}

} // namespace

class tst_steel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void configurationOnEnable();
    void configurationOfDisabledInput();
    void readBack_data();
    void readBack();
    void readBackOnlyAfterAStatus_data();
    void readBackOnlyAfterAStatus();
    void nanTechnologyValueIsNotRewrittenForever();
    void phaseTransitions_data();
    void phaseTransitions();
    void wholeMeasurement();
    void technologyWithoutProbe();
    void statusNineEndsWithBreakRelay();
    void relayOutputs_data();
    void relayOutputs();
    void resultPulse();
    void watchdogResendsAndGivesUp();
    void readoutWaitsForTheProbeCurves();
    void duplicatedAndLateRepliesDoNotHang();
    void statusSeenTwiceStoresOneMeasurement();
    void status255AndFillerValues();
    void leavingTheMenuKeepsTheReadout();
    void diagnosticsReadsInTurn();
    void disablingReleasesPauseAndRelays();
    void readoutResumesAfterReenable();

private:
    std::unique_ptr<TempRoot> m_root;
    std::unique_ptr<cManualClock> m_clock;
};

void tst_steel::init()
{
    m_root.reset(new TempRoot);
    m_clock.reset(new cManualClock(QDateTime(QDate(2020, 7, 29), QTime(14, 5, 9))));
    cClock::setInstance(m_clock.get());
}

void tst_steel::cleanup()
{
    // Storing may still be running on the pool, so it finishes and its queued signals are handled
    // before the clock and the temporary directory disappear.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    // cClock was given a bare pointer, so it lets go of the clock before the clock is destroyed.
    cClock::setInstance(nullptr);
    m_clock.reset();
    m_root.reset();
}

void tst_steel::configurationOnEnable()
{
    SteelRig rig(1); // "Group 2"
    // Enabling sends the first of the three writes by itself; sendSteelConfig adds the other two.
    rig.enable(2, 2);
    {
        cRankedLocker locker(&mListSteel);
        rig.steel->sendSteelConfig();
    }
    QCOMPARE(rig.names(),
        QStringList(
            { "w:VerificationRead", "w:SteelCorrectionjValue", "w:SteelAdditionalParameter1" }));
    QCOMPARE(int(rig.requests.at(0).word(0)), 7);
    QCOMPARE(int(rig.requests.at(0).slot), 2);
    const Transaction& block = rig.requests.at(1);
    // Fifteen values of four bytes make 60. Value i starts at word 2 * i, so value 6 sits at word
    // 12; it is an integer, and its 0 in the table is not used.
    QCOMPARE(block.count, 60);
    QCOMPARE(int(block.offset), 7021);
    const float expected[] = { 0, 7, 10, 2, 1300, 1800, 0, 8, 2, 30, 1535, 80, 20, 100, 100 };
    for (int i = 0; i < 15; ++i) {
        if (i == 6)
            QCOMPARE(block.int32At(12), 1);
        else
            QCOMPARE(block.floatAt(2 * i), expected[i]);
    }
    const Transaction& couple = rig.requests.at(2);
    QCOMPARE(couple.count, 0);
    QCOMPARE(couple.block(0, 12), QByteArray::fromHex("030000000000000000000000"));
}

void tst_steel::configurationOfDisabledInput()
{
    SteelRig rig(0);
    // Only the slot is set and the input stays disabled, so the call must return without a
    // request.
    rig.steel->moduleSlot = 3;
    rig.steel->sendSteelConfig();
    QVERIFY(rig.requests.isEmpty());
}

void tst_steel::readBack_data()
{
    QTest::addColumn<QString>("changed"); // register changed in the module
    QTest::addColumn<QStringList>("writes");
    QTest::newRow("all equal") << QString() << QStringList();
    QTest::newRow("HiTemp") << "HiTemp" << QStringList { "w:HiTemp" };
    QTest::newRow("SensorType") << "SensorType" << QStringList { "w:SensorType" };
    QTest::newRow("MassMelting") << "MassMelting" << QStringList { "w:MassMelting" };
    QTest::newRow("thermocouple words")
        << "SteelAdditionalParameter1" << QStringList { "w:SteelAdditionalParameter1" };
    // This register and the next may differ without a repair: a changed value in them is left as
    // the module has it.
    QTest::newRow("VerificationRead") << "VerificationRead" << QStringList();
    QTest::newRow("SteelCorrectionjValue") << "SteelCorrectionjValue" << QStringList();
}

void tst_steel::readBack()
{
    QFETCH(QString, changed);
    QFETCH(QStringList, writes);
    SteelRig rig(1);
    rig.enable(2, 0);
    {
        cRankedLocker locker(&mListSteel);
        rig.steel->sendSteelConfig();
    }
    // Puts the written values into the rig's registers, so that the change below is the single
    // difference.
    rig.answer(); // the module holds the configuration
    if (changed == QLatin1String("SteelAdditionalParameter1"))
        rig.setBytes(changed, QByteArray::fromHex("030001000000000000ff0000"));
    else if (changed == QLatin1String("SensorType"))
        rig.setWord(changed, 0);
    else if (!changed.isEmpty())
        rig.setFloat(changed, 1234.5f);
    // The reply is delivered without a request from the input, so anything counted after this is a
    // repair.
    const int before = rig.requests.size();
    rig.deliver(rig.readReply(QStringLiteral("SteelAdditionalParameter1"), 74));
    QCOMPARE(rig.namesSince(before), writes);
    if (!writes.isEmpty()) {
        const Transaction& fix = rig.requests.last();
        QCOMPARE(fix.count, 0);
        if (changed == QLatin1String("HiTemp"))
            QCOMPARE(fix.floatAt(0), 1800.0f);
        if (changed == QLatin1String("SteelAdditionalParameter1"))
            QCOMPARE(fix.block(0, 12), QByteArray::fromHex("030000000000000000000000"));
        // The echo of the repair compares equal: nothing further.
        rig.answer();
        QCOMPARE(rig.requests.size(), before + 1);
    }
}

void tst_steel::readBackOnlyAfterAStatus_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("readBack");
    for (int s : { 0, 2, 3, 8, 11 })
        QTest::newRow(qPrintable(QString::number(s))) << s << false;
    for (int s : { 1, 9, 10 })
        QTest::newRow(qPrintable(QString::number(s))) << s << true;
}

void tst_steel::readBackOnlyAfterAStatus()
{
    QFETCH(int, status);
    QFETCH(bool, readBack);
    SteelRig rig(1);
    // Set before enabling, because the status known at that moment decides whether the
    // configuration is read back.
    rig.steel->steelStatus = quint8(status);
    rig.enable(2, 0);
    const QStringList expected = readBack
        ? QStringList { "w:VerificationRead", "SteelAdditionalParameter1" }
        : QStringList { "w:VerificationRead" };
    QCOMPARE(rig.names(), expected);
    if (readBack)
        QCOMPARE(rig.requests.last().count, 74);
}

void tst_steel::nanTechnologyValueIsNotRewrittenForever()
{
    SteelRig rig(1);
    // Both sides hold NaN after the echo. A plain unequal test would find a difference each time,
    // write again and get the same echo back.
    steelTech[1].HiTemp = noValue;
    rig.enable(2, 0);
    {
        cRankedLocker locker(&mListSteel);
        rig.steel->sendSteelConfig();
    }
    rig.answer(); // the echo carries NaN
    rig.setFloat(QStringLiteral("LowTemp"), 0); // one real difference
    const int before = rig.requests.size();
    rig.deliver(rig.readReply(QStringLiteral("SteelAdditionalParameter1"), 74));
    // The repair of LowTemp shows that tolerating NaN does not switch the comparison off for the
    // other values.
    QCOMPARE(rig.namesSince(before), QStringList { "w:LowTemp" });
    for (int i = 0; i < 3; ++i)
        rig.answer();
    QCOMPARE(rig.requests.size(), before + 1);
    QVERIFY(std::isnan(rig.floatOf(QStringLiteral("HiTemp"))));
}

void tst_steel::phaseTransitions_data()
{
    QTest::addColumn<int>("phase");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("after");
    QTest::addColumn<int>("pauses"); // -1 none, 0 release, 1 pause
    // Of all the statuses tried in phase 0, only 2 has an effect. An end code such as 3, left over
    // from the last measurement, must not start a read-out.
    for (int s : { 0, 1, 3, 9, 10, 12, 255 })
        QTest::addRow("phase 0, status %d", s) << 0 << s << 0 << -1;
    QTest::addRow("phase 0, status 2") << 0 << 2 << 1 << 1;
    // A repeated 2, or a code that is no result, leaves the measurement running and sends no
    // second pause signal.
    for (int s : { 0, 1, 2, 10, 13, 255 })
        QTest::addRow("phase 1, status %d", s) << 1 << s << 1 << -1;
    for (int s : { 3, 4, 5, 6, 7, 8, 9, 11, 12 })
        QTest::addRow("phase 1, status %d", s) << 1 << s << 2 << 0;
    // During the read-out even 2 is ignored, so the results being read are not mixed with a new
    // start.
    for (int s : { 1, 2, 3 })
        QTest::addRow("phase 2, status %d", s) << 2 << s << 2 << -1;
}

void tst_steel::phaseTransitions()
{
    QFETCH(int, phase);
    QFETCH(int, status);
    QFETCH(int, after);
    QFETCH(int, pauses);
    SteelRig rig(1);
    rig.enable(2, 0);
    rig.answer();
    // The phase is set by hand and the reply delivered without a tick, so one status reply is
    // judged alone. resultActive is kept in step with phase 2.
    rig.steel->phase = phase;
    rig.steel->resultActive = phase == 2;
    rig.steel->tempSquare = 1500;
    QSignalSpy pause(rig.steel.get(), &cSteel::signalDevicesPause);
    rig.setStatus(status);
    rig.deliver(rig.readReply(QStringLiteral("SteelStatus")));
    QCOMPARE(rig.steel->phase, after);
    QCOMPARE(int(rig.steel->steelStatus), status);
    QCOMPARE(pause.count(), pauses < 0 ? 0 : 1);
    if (pauses >= 0) {
        QCOMPARE(pause.first().at(0).toInt(), 1);
        QCOMPARE(pause.first().at(1).toBool(), pauses == 1);
    }
    if (phase == 1 && after == 2) {
        // The live temperature is dropped and the time is taken when the end is seen, not when the
        // file is written.
        QVERIFY(std::isnan(rig.steel->tempSquare));
        QCOMPARE(rig.steel->measureTime, m_clock->now());
    }
}

void tst_steel::wholeMeasurement()
{
    LogCapture log;
    Relays relays;
    SteelRig rig(1);
    useRelays(*rig.steel);
    rig.enable(2, 2);
    {
        cRankedLocker locker(&mListSteel);
        rig.steel->sendSteelConfig();
    }
    rig.answer();
    // Old curve values that the start of a measurement has to wipe to NaN.
    rig.steel->tempArray.fill(5.0f);
    QSignalSpy pause(rig.steel.get(), &cSteel::signalDevicesPause);
    QSignalSpy stored(rig.steel.get(), &cSteel::measurementStored);

    rig.setStatus(1);
    rig.tickAndAnswer();
    rig.tickAndAnswer(); // the relays follow the status read on the tick before
    QCOMPARE(relays.states(), QStringLiteral("0100"));
    rig.setStatus(2);
    rig.tickAndAnswer();
    QCOMPARE(rig.steel->phase, 1);
    QCOMPARE(pause.count(), 1);
    QVERIFY(std::isnan(rig.steel->tempArray.at(0)));
    rig.tickAndAnswer();
    QCOMPARE(relays.states(), QStringLiteral("0010"));
    // Temperature and status in turn while measuring.
    int first = rig.requests.size();
    rig.setFloat(QStringLiteral("TempSquare"), 1450);
    for (int i = 0; i < 4; ++i)
        rig.tickAndAnswer();
    QCOMPARE(rig.namesSince(first),
        QStringList({ "SteelStatus", "TempSquare", "SteelStatus", "TempSquare" }));
    QCOMPARE(rig.steel->tempSquare, 1450.0f);

    // The last of the four ticks asked for the temperature, so the next one reads the status and
    // sees 3.
    rig.loadSimulatorResult(3);
    rig.tickAndAnswer(); // status 3
    QCOMPARE(rig.steel->phase, 2);
    QCOMPARE(pause.count(), 2);
    QCOMPARE(pause.last().at(1).toBool(), false);
    first = rig.requests.size();
    const int ticks = finish(rig);
    QCOMPARE(rig.steel->phase, 0);
    // Eight ticks for the single results, one that asks for all ten curve blocks, and one that
    // closes the read-out: 10.
    QCOMPARE(ticks, 10);
    QStringList expected = readout;
    expected << "w:VerificationRead";
    QCOMPARE(rig.namesSince(first), expected);
    // The read-out ends by writing the end status back, here 3; on enabling the same register
    // receives 7.
    QCOMPARE(int(rig.requests.last().word(0)), 3);
    QCOMPARE(rig.steel->tempSquare, 1610.0f);
    QCOMPARE(rig.steel->countTempArrays, quint8(5));
    QCOMPARE(rig.steel->countEmfArrays, quint8(5));

    // Storing finishes in the background; wait runs the event loop until the signal arrives, for
    // at most 10 s.
    QVERIFY(stored.wait(10000));
    const QString path = stored.first().at(1).toString();
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("steel_Group 2-2020_07_29-14_05_09.json"));
    QCOMPARE(
        QFileInfo(path).absolutePath(), QFileInfo(QStringLiteral("archive")).absoluteFilePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), golden());
    QVERIFY(
        log.contains(QStringLiteral("Group 2 - №1: 1610 °C, 152 mV, 28 ppm - ОШИБКА ТП"), 4, 1));
    QVERIFY(m_root->read("commands.log").contains("sync"));
    QCOMPARE(stored.count(), 1);
}

void tst_steel::technologyWithoutProbe()
{
    SteelRig rig(0); // "Group 1", no oxygen probe
    rig.enable(2, 0);
    rig.answer();
    QSignalSpy stored(rig.steel.get(), &cSteel::measurementStored);
    measure(rig, 8);
    const int first = rig.requests.size();
    finish(rig);
    const QStringList names = rig.namesSince(first);
    QCOMPARE(names.filter("EMFarray").size(), 0);
    QCOMPARE(names.filter("TEMParray").size(), 5);
    QVERIFY(std::isnan(rig.steel->carbon)); // 0x7FFF
    for (float v : rig.steel->emfArray)
        QVERIFY(std::isnan(v));
    // Five blocks of 32 samples fill indexes 0 to 159; the curve ends at 139 and the rest is
    // filler.
    QVERIFY(std::isnan(rig.steel->tempArray.at(140))); // filler 32767
    QCOMPARE(rig.steel->tempArray.at(139), 1600.0f);
    QVERIFY(stored.wait(10000));
    QFile f(stored.first().at(1).toString());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    // JSON has no NaN, so missing values are stored as the text nan.
    QCOMPARE(o.value("Carbon").toString(), QStringLiteral("nan"));
    QCOMPARE(o.value("Status").toString(), QStringLiteral("8"));
    QCOMPARE(o.value("Archives").toArray().at(0).toObject().value("values").toArray().at(7),
        QJsonValue(QStringLiteral("nan")));
}

void tst_steel::statusNineEndsWithBreakRelay()
{
    Relays relays;
    SteelRig rig(1);
    useRelays(*rig.steel);
    rig.enable(2, 0);
    rig.answer();
    QSignalSpy stored(rig.steel.get(), &cSteel::measurementStored);
    measure(rig, 9);
    finish(rig);
    // Status 9 is read out and stored like the other end codes, but it switches the break relay
    // instead of the time relay.
    QCOMPARE(relays.states(), QStringLiteral("1000"));
    QCOMPARE(int(rig.writesTo("VerificationRead").last().word(0)), 9);
    QVERIFY(stored.wait(10000));
}

void tst_steel::relayOutputs_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("states"); // break, ready, measuring, time
    // Rows start from all relays on, which tells an untouched output from one that was switched
    // off.
    QTest::newRow("0 touches nothing") << 0 << "1111";
    QTest::newRow("1 ready") << 1 << "0100";
    QTest::newRow("2 measuring") << 2 << "0010";
    for (int s : { 3, 4, 5, 6, 7, 8, 11, 12 })
        QTest::addRow("%d result pulse", s) << s << "0001";
    QTest::newRow("9 break") << 9 << "1000";
    for (int s : { 10, 13, 255 })
        QTest::addRow("%d all off", s) << s << "0000";
}

void tst_steel::relayOutputs()
{
    QFETCH(int, status);
    QFETCH(QString, states);
    Relays relays;
    relays.set(QStringLiteral("1111"));
    SteelRig rig(1);
    useRelays(*rig.steel);
    rig.enable(2, 0);
    rig.answer();
    rig.setStatus(status);
    rig.tickAndAnswer();
    // The relays act on the status from the tick before, so the first tick fetches it and the
    // second applies it.
    rig.tick();
    QCOMPARE(relays.states(), states);
}

void tst_steel::resultPulse()
{
    Relays relays;
    SteelRig rig(1);
    useRelays(*rig.steel);
    rig.enable(2, 0);
    rig.answer();
    // Set directly, with no measurement running, so the pulse is seen alone. The replies are
    // dropped below because a status reply would overwrite the value.
    rig.steel->steelStatus = 3;
    int on = 0;
    for (int i = 0; i < 40; ++i) {
        rig.tick();
        rig.answer(false);
        if (relays.states() == QLatin1String("0001"))
            ++on;
    }
    // The count starts at 20 and goes down once per tick, and the relay is on while it stays above
    // zero: 19 ticks on, then off on the 20th.
    QCOMPARE(on, 19);
    QVERIFY(rig.steel->pulseDone);

    // A new measurement: the pulse comes again; a 1 during it holds the count.
    rig.steel->pulseDone = false;
    on = 0;
    for (int i = 0; i < 5; ++i) {
        rig.tick();
        on += relays.states() == QLatin1String("0001");
    }
    rig.steel->steelStatus = 1;
    rig.tick();
    QCOMPARE(relays.states(), QStringLiteral("0100"));
    // Five ticks took the count from 20 to 15, and the tick with status 1 left it there. The
    // remaining 14 ticks then bring the sum to 5 + 14 = 19.
    QCOMPARE(int(rig.steel->pulseTicks), 15);
    rig.steel->steelStatus = 4;
    for (int i = 0; i < 40; ++i) {
        rig.tick();
        on += relays.states() == QLatin1String("0001");
    }
    QCOMPARE(on, 19);

    // No time relay chosen: the pulse is never counted down.
    rig.steel->relays[3] = -1;
    rig.steel->pulseDone = false;
    rig.steel->pulseTicks = 0;
    for (int i = 0; i < 30; ++i)
        rig.tick();
    QVERIFY(!rig.steel->pulseDone);
}

void tst_steel::watchdogResendsAndGivesUp()
{
    SteelRig rig(1);
    rig.enable(2, 0);
    rig.answer();
    measure(rig, 5);
    // TempSquare request unanswered: no second request until the watchdog.
    rig.tick();
    // With false the request is taken as served, but no reply is delivered.
    rig.answer(false);
    int first = rig.requests.size();
    rig.tick();
    QCOMPARE(rig.requests.size(), first);
    rig.steel->ProgressControl();
    QCOMPARE(rig.namesSince(first), QStringList { "TempSquare" });
    rig.answer();
    // Through the results; then one curve block never comes.
    while (rig.steel->resultRequested < 8)
        rig.tickAndAnswer();
    rig.tick(); // the curve reads
    // 8 means all single results were asked for, 9 the curves as well.
    QCOMPARE(int(rig.steel->resultRequested), 9);
    // Replies to all but TEMParray2 (the curve reads were just sent).
    QList<Transaction> pending = rig.requests.mid(rig.served);
    // Marks them all as served, so that later answer calls do not deliver the withheld block after
    // all.
    rig.served = rig.requests.size();
    for (const Transaction& t : pending) {
        if (cRegistersMap::getNameByOffset(t.offset).endsWith(QLatin1String("TEMParray2")))
            continue;
        rig.deliver(rig.readReply(cRegistersMap::getNameByOffset(t.offset).mid(5)));
    }
    rig.tick();
    QCOMPARE(rig.steel->phase, 2);
    // For a single result the watchdog asked again; for a missing curve block it accepts the gap,
    // and the next tick closes the read-out.
    rig.steel->ProgressControl(); // gives up on the missing block
    QSignalSpy stored(rig.steel.get(), &cSteel::measurementStored);
    rig.tickAndAnswer();
    QCOMPARE(rig.steel->phase, 0);
    // Block 2 covers samples 64 to 95. The gap stays NaN, while sample 63, the last of block 1, is
    // kept.
    for (int i = 64; i < 96; ++i)
        QVERIFY(std::isnan(rig.steel->tempArray.at(i)));
    QVERIFY(!std::isnan(rig.steel->tempArray.at(63)));
    QVERIFY(stored.wait(10000));
}

// With the oxygen probe the read-out needs the five EMF blocks as well: the
// temperature blocks alone do not end it.
void tst_steel::readoutWaitsForTheProbeCurves()
{
    SteelRig rig(1); // "Group 2", with the probe
    rig.enable(2, 0);
    rig.answer();
    measure(rig, 3);
    // Serve the results; hold the curve blocks back once they are asked for.
    QStringList held;
    // Results are answered, so the ticks go on until one asks for the curves; the held names then
    // end the loop.
    for (int ticks = 0; ticks < 20 && held.isEmpty(); ++ticks) {
        rig.tick();
        const QList<Transaction> pending = rig.requests.mid(rig.served);
        rig.served = rig.requests.size();
        for (const Transaction& t : pending) {
            const QString name = cRegistersMap::getNameByOffset(t.offset).mid(5);
            if (name.contains(QLatin1String("array")))
                held << name;
            else
                rig.deliver(rig.readReply(name));
        }
    }
    QCOMPARE(held, readout.mid(8));
    for (int b = 0; b < 5; ++b)
        rig.deliver(rig.readReply(QStringLiteral("TEMParray%1").arg(b)));
    QCOMPARE(rig.steel->countTempArrays, quint8(5));
    for (int b = 0; b < 4; ++b) {
        // resultStep 9 marks the curves as complete; it must not appear while an EMF block is
        // missing.
        QVERIFY2(int(rig.steel->resultStep) != 9, qPrintable(QString::number(b)));
        rig.deliver(rig.readReply(QStringLiteral("EMFarray%1").arg(b)));
    }
    QCOMPARE(rig.steel->countEmfArrays, quint8(4));
    QVERIFY(int(rig.steel->resultStep) != 9);
    QCOMPARE(rig.steel->phase, 2);
    rig.deliver(rig.readReply(QStringLiteral("EMFarray4")));
    QCOMPARE(int(rig.steel->resultStep), 9);
    QVERIFY(!std::isnan(rig.steel->emfArray.at(4 * 32)));
    finish(rig);
    QCOMPARE(rig.steel->phase, 0);
}

void tst_steel::duplicatedAndLateRepliesDoNotHang()
{
    SteelRig rig(1);
    rig.enable(2, 0);
    rig.answer();
    measure(rig, 3);
    // Every reply comes twice, and stale ones of earlier requests between.
    int ticks = 0;
    while (rig.steel->phase == 2 && ticks < 60) {
        rig.tick();
        // Copied before answer(), which moves rig.served past these requests.
        const QList<Transaction> pending = rig.requests.mid(rig.served);
        rig.answer();
        for (const Transaction& t : pending)
            rig.deliver(rig.readReply(cRegistersMap::getNameByOffset(t.offset).mid(5)));
        rig.deliver(rig.readReply(QStringLiteral("TempSquare")));
        rig.deliver(rig.readReply(QStringLiteral("TEMParray0")));
        ++ticks;
    }
    QCOMPARE(rig.steel->phase, 0);
    // Without disturbance the read-out takes 10 ticks; the repeats may cost at most two more.
    QVERIFY(ticks <= 12);
    // A repeated block did not stand in for a missing one.
    QCOMPARE(rig.steel->countTempArrays, quint8(5));

    // Curve blocks before the curves are asked for count for nothing.
    measure(rig, 3);
    for (int b = 0; b < 5; ++b)
        rig.deliver(rig.readReply(QStringLiteral("TEMParray%1").arg(b)));
    // The step is still 0 and the full 10 ticks follow, so the early blocks saved no request.
    QCOMPARE(int(rig.steel->resultStep), 0);
    QCOMPARE(finish(rig), 10);
}

// A slow bus: the status polls of the waiting phase pile up unanswered, so
// the start and the end status each come back several times, and late
// replies of the end status and of the ready status arrive after the
// read-out. One measurement is read out and stored once.
void tst_steel::statusSeenTwiceStoresOneMeasurement()
{
    SteelRig rig(1);
    rig.enable(2, 0);
    rig.answer();
    QSignalSpy read(rig.steel.get(), &cSteel::resultRead);
    rig.setStatus(1);
    for (int i = 0; i < 4; ++i)
        rig.tick(); // four polls waiting on the bus
    // The four open polls are answered with the register's present value, so each of them reports
    // 2.
    rig.setStatus(2);
    rig.answer();
    QCOMPARE(rig.steel->phase, 1);
    rig.tickAndAnswer(); // temperature
    rig.loadSimulatorResult(8);
    rig.tick(); // the status request that sees the end
    // Built while the register still holds the end status, so that it can be delivered again after
    // the status has changed.
    const Transaction end = rig.readReply(QStringLiteral("SteelStatus"));
    rig.answer();
    rig.deliver(end); // the same end status again
    QCOMPARE(rig.steel->phase, 2);
    const QDateTime measured = rig.steel->measureTime;
    QCOMPARE(finish(rig), 10);
    QCOMPARE(read.count(), 1);
    QCOMPARE(rig.steel->tempSquare, 1580.0f + 10 * 2);
    // Late copies after the read-out: the end status, then ready.
    rig.deliver(end);
    rig.setStatus(1);
    rig.deliver(rig.readReply(QStringLiteral("SteelStatus")));
    for (int i = 0; i < 20; ++i)
        rig.tickAndAnswer();
    QCOMPARE(rig.steel->phase, 0);
    QCOMPARE(read.count(), 1);
    QCOMPARE(rig.steel->measureTime, measured);
    // Waits while the rig still exists, as a store started from it may be running.
    QThreadPool::globalInstance()->waitForDone();
}

void tst_steel::status255AndFillerValues()
{
    SteelRig rig(1);
    rig.enable(2, 0);
    rig.answer();
    rig.setStatus(2);
    rig.tickAndAnswer();
    rig.setStatus(255);
    for (int i = 0; i < 6; ++i)
        rig.tickAndAnswer();
    QCOMPARE(rig.steel->phase, 1); // 255 ends nothing, the cycle goes on
    QCOMPARE(int(rig.steel->steelStatus), 255);
    const int first = rig.requests.size();
    rig.tickAndAnswer();
    rig.tickAndAnswer();
    QCOMPARE(rig.requests.size(), first + 2);
    rig.loadSimulatorResult(6);
    rig.setWord(QStringLiteral("Carbon"), 0x7FFF);
    // The first tick is the temperature's turn, the second reads status 6.
    rig.tickAndAnswer();
    rig.tickAndAnswer();
    QCOMPARE(rig.steel->phase, 2);
    finish(rig);
    QCOMPARE(rig.steel->phase, 0);
    QVERIFY(std::isnan(rig.steel->carbon));
    QVERIFY(std::isnan(rig.steel->emfArray.at(150)));
}

void tst_steel::leavingTheMenuKeepsTheReadout()
{
    SteelRig rig(1);
    rig.enable(2, 0);
    rig.answer();
    QSignalSpy stored(rig.steel.get(), &cSteel::measurementStored);
    measure(rig, 4);
    for (int i = 0; i < 4; ++i)
        rig.tickAndAnswer();
    // The menu closes without diagnostics: nothing lost, nothing restarted.
    rig.steel->SetMode(cSteel::Measurement);
    QCOMPARE(rig.steel->phase, 2);
    // Four results were asked for before the call, and the count goes on from there.
    QCOMPARE(int(rig.steel->resultRequested), 4);
    finish(rig);
    QCOMPARE(int(rig.writesTo("VerificationRead").last().word(0)), 4);
    QVERIFY(stored.wait(10000));

    // Diagnostics in the middle of a read-out: back in measurement the
    // read-out starts again and the file is still written.
    stored.clear();
    measure(rig, 5);
    // One result is already in; the list below shows that it is asked for again.
    rig.tickAndAnswer();
    rig.steel->SetMode(cSteel::Diagnostics);
    for (int i = 0; i < 6; ++i)
        rig.tickAndAnswer();
    rig.steel->SetMode(cSteel::Measurement);
    // Taken after the mode change, which leaves the diagnostic requests out of the comparison.
    const int first = rig.requests.size();
    finish(rig);
    QStringList expected = readout;
    expected << "w:VerificationRead";
    QCOMPARE(rig.namesSince(first), expected);
    QCOMPARE(rig.steel->tempSquare, 1600.0f);
    QVERIFY(stored.wait(10000));
    // Both in the same second: the second file took the next second's name
    // and kept its own time.
    QCOMPARE(QDir(QStringLiteral("archive")).entryList(QDir::Files),
        QStringList({ "steel_Group 2-2020_07_29-14_05_09.json",
            "steel_Group 2-2020_07_29-14_05_10.json" }));
    QFile second(QStringLiteral("archive/steel_Group 2-2020_07_29-14_05_10.json"));
    QVERIFY(second.open(QIODevice::ReadOnly));
    const QJsonObject o = QJsonDocument::fromJson(second.readAll()).object();
    QCOMPARE(o.value("Time").toString(), QStringLiteral("14:05:09"));
    QCOMPARE(o.value("Status").toString(), QStringLiteral("5"));
}

void tst_steel::diagnosticsReadsInTurn()
{
    Relays relays;
    SteelRig rig(1);
    useRelays(*rig.steel);
    rig.enable(2, 0);
    rig.answer();
    rig.steel->SetMode(cSteel::Diagnostics);
    rig.setFloat(QStringLiteral("TempSquare"), 21.5f);
    rig.setFloat(QStringLiteral("PrimaryActivity"), -3.25f);
    rig.setFloat(QStringLiteral("SteelResultCjValue"), 24.0f);
    // Diagnostics does not read the status, so this start code goes unseen and the phase stays 0.
    rig.setStatus(2);
    const int first = rig.requests.size();
    for (int i = 0; i < 6; ++i)
        rig.tickAndAnswer();
    QCOMPARE(rig.namesSince(first),
        QStringList({ "TempSquare", "PrimaryActivity", "SteelResultCjValue", "TempSquare",
            "PrimaryActivity", "SteelResultCjValue" }));
    QCOMPARE(rig.steel->tempSquare, 21.5f);
    QCOMPARE(rig.steel->primaryActivity, -3.25f);
    QCOMPARE(rig.steel->cjValue, 24.0f);
    QCOMPARE(rig.steel->phase, 0);
    QCOMPARE(relays.states(), QStringLiteral("0000"));
    // An outstanding reply holds the next request.
    rig.tick();
    rig.tick();
    // Six answered requests plus one; the second tick adds none while the first one's reply is
    // outstanding.
    QCOMPARE(rig.requests.size(), first + 7);
}

void tst_steel::disablingReleasesPauseAndRelays()
{
    Relays relays;
    SteelRig rig(1);
    useRelays(*rig.steel);
    rig.enable(2, 0);
    rig.answer();
    QSignalSpy pause(rig.steel.get(), &cSteel::signalDevicesPause);
    rig.setStatus(2);
    rig.tickAndAnswer();
    rig.tickAndAnswer();
    QCOMPARE(relays.states(), QStringLiteral("0010"));
    QCOMPARE(pause.count(), 1);
    {
        cRankedLocker locker(&mListSteel);
        // Disabled in phase 1: the unfinished measurement is dropped, and the pause and the relays
        // are released inside the call, without another tick.
        rig.steel->SetEnable(false);
    }
    QCOMPARE(pause.count(), 2);
    QCOMPARE(pause.last().at(1).toBool(), false);
    QCOMPARE(relays.states(), QStringLiteral("0000"));
    QCOMPARE(rig.steel->phase, 0);
    QVERIFY(!rig.steel->timerUpdate.isActive());
    // A disabled input sends nothing on its tick.
    const int first = rig.requests.size();
    rig.tick();
    QCOMPARE(rig.requests.size(), first);
}

void tst_steel::readoutResumesAfterReenable()
{
    SteelRig rig(1);
    rig.enable(2, 0);
    rig.answer();
    QSignalSpy stored(rig.steel.get(), &cSteel::measurementStored);
    measure(rig, 6);
    rig.tickAndAnswer();
    rig.tick(); // outstanding when the module goes
    rig.answer(false);
    {
        cRankedLocker locker(&mListSteel);
        rig.steel->SetEnable(false);
    }
    // A finished measurement, unlike a running one, keeps its phase through the disabling.
    QCOMPARE(rig.steel->phase, 2);
    rig.enable(2, 0);
    const int first = rig.requests.size();
    finish(rig);
    QCOMPARE(rig.steel->phase, 0);
    // The read-out starts from the first result again, although that one had already been
    // answered.
    QCOMPARE(rig.namesSince(first).mid(0, 1), QStringList { "TempSquare" });
    QCOMPARE(int(rig.writesTo("VerificationRead").last().word(0)), 6);
    QVERIFY(stored.wait(10000));
}

QTEST_MAIN(tst_steel)
#include "tst_steel.moc"
