/*
 * Drives cFreqChannel as a frequency (type 1), pulse (type 2) or discrete (type 3) input. A test
 * sets a channel up with prepare() and usually adopt(), feeds it readings through setCurrentValue
 * or module replies through parserChannel, and then looks at its value, its signals, the object it
 * controls or the transactions it sent, which a TransactionSink collects. The tests share one
 * manual clock, installed for the whole run, and four relays in listRelays. cleanup() runs after
 * each test, empties listMath and returns the timers to real time.
 */
#include "Channels/Ustavka.h"
#include "Channels/cFreqChannel.h"
#include "Channels/cMathChannel.h"
#include "Channels/cRelay.h"
#include "Core/registry.h"
#include "Drivers/cClock.h"
#include "LookupTable/cRegistersMap.h"
#include "support/LogCapture.h"
#include "support/TempRoot.h"
#include "support/TransactionSink.h"

#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>

namespace {
const double NaN = std::numeric_limits<double>::quiet_NaN();

// A reply (or write echo) of one register of position 0 on slot 2.
Transaction reply(const QString& suffix, dir_t dir = READ)
{
    // The transaction names one register by its offset. Tests that imitate a longer block raise
    // count themselves and fill in the further words.
    return Transaction(dir, 2, cRegistersMap::getOffsetByName(QStringLiteral("chan0") + suffix));
}

// An input on slot 2, position 0, that wants and has the type.
void adopt(cFreqChannel& ch, quint16 type)
{
    // The wanted type is set before the reply arrives, so that both agree. A reply that differs
    // from the wanted type makes the channel write a correction, as typeAdoptionAndCorrections()
    // shows.
    ch.signalType = type;
    Transaction t = reply(QStringLiteral("DigitSignalType"));
    t.setWord(0, type);
    ch.parserChannel(t);
    // A failed check leaves only this helper; the calling test is marked as failed but runs on.
    QCOMPARE(int(ch.moduleSignalType), int(type));
}

void prepare(cFreqChannel& ch)
{
    // Slot and position must match those in reply(), because the channel ignores replies for
    // another position.
    ch.setSlot(2);
    ch.setSlotChannel(0);
    ch.setUpdatePeriodMs(0);
    ch.setEnable(true);
}
} // namespace

// Frequency, pulse and discrete inputs.
class tst_freqChannel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void frequency_data();
    void frequency();
    void pulses_data();
    void pulses();
    void groupControl_data();
    void groupControl();
    void registration();
    void inverseRegistration();
    void typeAdoptionAndCorrections();
    void settingsWriteCarriesStoredDuration();
    void stateReads();
    void resetPulseBuffer();
    void controlsComputedChannel();
    void controlsSetpoint();
    void parserThreadChangeActsInGuiThread();
    void disabledChannelReadsNothing();

private:
    // Moves only when a test advances it, which makes the time between two pulse readings exact.
    cManualClock m_clock { QDateTime(QDate(2026, 3, 1), QTime(10, 0)) };
};

void tst_freqChannel::initTestCase()
{
    // Has to be in place before any channel takes a reading, since pulse rates are computed from
    // this clock.
    cClock::setInstance(&m_clock);
    cRankedLocker locker(&mListRelay);
    // The relays stay for all tests and keep their state from one to the next. The tests that
    // switch a relay therefore use different ones: 1, 2 and 3.
    for (int i = 0; i < 4; ++i) {
        auto* relay = new cRelay(static_cast<unsigned char>(i), 2);
        relay->setEnable(true);
        listRelays.append(relay);
    }
}

void tst_freqChannel::cleanupTestCase()
{
    // The clock is a member of this object, so it is withdrawn here while it still exists.
    cClock::setInstance(nullptr);
    cRankedLocker locker(&mListRelay);
    qDeleteAll(listRelays);
    listRelays.clear();
}

void tst_freqChannel::cleanup()
{
    // inverseRegistration() puts the timers on the manual clock. Without this step a later test
    // that waits in real time would wait for a clock nobody advances, also when that test had
    // failed halfway.
    m_clock.driveTimers(false);
    cRankedLocker locker(&mListMath);
    qDeleteAll(listMath);
    listMath.clear();
}

void tst_freqChannel::frequency_data()
{
    QTest::addColumn<int>("multiplier");
    QTest::addColumn<double>("module");
    QTest::addColumn<double>("value");
    // The module reports Hz in both settings, and multiplier 1 shows kHz: 10100 / 1000 = 10.1. The
    // range is judged on the module's figure, so 10100 passes and 10100.5 gives NaN.
    QTest::newRow("kHz, top") << 1 << 10100.0 << 10.1;
    QTest::newRow("kHz, above the range") << 1 << 10100.5 << NaN;
    QTest::newRow("Hz") << 0 << 50.0 << 50.0;
    QTest::newRow("Hz, above the range") << 0 << 20000.0 << NaN;
    QTest::newRow("no reading") << 0 << NaN << NaN;
}

void tst_freqChannel::frequency()
{
    QFETCH(int, multiplier);
    QFETCH(double, module);
    QFETCH(double, value);
    cFreqChannel ch;
    prepare(ch);
    adopt(ch, 1);
    ch.setMultiplierByIndex(multiplier);
    // kHz values are shown with three decimals, Hz values with one.
    QCOMPARE(ch.precision, multiplier == 1 ? 3 : 1);
    ch.setCurrentValue(module);
    if (std::isnan(value))
        QVERIFY(std::isnan(ch.getCurrentValue()));
    else
        QVERIFY2(qAbs(ch.getCurrentValue() - value) < 1e-9,
            qPrintable(QString::number(ch.getCurrentValue())));
    // A reading that became NaN enters the history as well, so there is one entry in each row.
    QCOMPARE(ch.historySize(), 1);
}

void tst_freqChannel::pulses_data()
{
    QTest::addColumn<QList<double>>("counts");
    QTest::addColumn<QList<int>>("gapsMs"); // before each reading after the first
    QTest::addColumn<float>("weight");
    QTest::addColumn<double>("rate"); // the channel's value with typeImpulse 0
    QTest::addColumn<double>("total"); // with typeImpulse 1
    QTest::addColumn<int>("entries"); // history entries
    // Rate: (1200 - 1000) x 0.5 / 2 s = 50. Total: 1200 x 0.5 = 600. The history takes an entry
    // only when a rate could be computed, so two readings leave one.
    QTest::newRow("weight 0.5") << QList<double> { 1000, 1200 } << QList<int> { 2000 } << 0.5f
                                << 50.0 << 600.0 << 1;
    // The first reading has nothing to compare with.
    QTest::newRow("first reading")
        << QList<double> { 1000 } << QList<int> {} << 1.0f << 0.0 << 1000.0 << 0;
    // The third reading comes 0 ms after the second. It is dropped completely: the rate stays at
    // 200 / 1 s, and the total stays at 1200 instead of 1300.
    QTest::newRow("no time passed") << QList<double> { 1000, 1200, 1300 } << QList<int> { 1000, 0 }
                                    << 1.0f << 200.0 << 1200.0 << 1;
    // The count runs over at 2^32 = 4294967296: 296 pulses up to there and 200 after it make 496
    // in one second. The total follows the new count, 200.
    QTest::newRow("counter wrap") << QList<double> { 4294967000.0, 200 } << QList<int> { 1000 }
                                  << 1.0f << 496.0 << 200.0 << 1;
    // From 100000 down to 10 is taken as a restart, not as a wrap, which would mean over four
    // thousand million pulses. The 10 becomes the new base, and (60 - 10) / 1 s = 50.
    QTest::newRow("module counts anew") << QList<double> { 100000, 10, 60 }
                                        << QList<int> { 1000, 1000 } << 1.0f << 50.0 << 60.0 << 1;
    // A count below the last one (the module counted anew) rates nothing,
    // not (10 - 1200) x 0.5 / 1 s = -595: the last rate stays.
    QTest::newRow("count goes down") << QList<double> { 1000, 1200, 10 }
                                     << QList<int> { 2000, 1000 } << 0.5f << 50.0 << 5.0 << 1;
    // NaN and -5 are no counts and leave both the last count and its time untouched. The rate
    // therefore spans the whole 2 s: (1100 - 1000) / 2 s = 50.
    QTest::newRow("no count") << QList<double> { 1000, NaN, -5, 1100 }
                              << QList<int> { 1000, 0, 1000 } << 1.0f << 50.0 << 1100.0 << 1;
}

void tst_freqChannel::pulses()
{
    QFETCH(QList<double>, counts);
    QFETCH(QList<int>, gapsMs);
    QFETCH(float, weight);
    QFETCH(double, rate);
    QFETCH(double, total);
    QFETCH(int, entries);
    cFreqChannel ch;
    prepare(ch);
    ch.setSignalType(2);
    adopt(ch, 2);
    ch.impulseWeight = weight;
    for (int i = 0; i < counts.size(); ++i) {
        // gapsMs is one shorter than counts: gap i - 1 lies before reading i.
        if (i > 0)
            m_clock.advanceMSecs(gapsMs.at(i - 1));
        ch.setCurrentValue(counts.at(i));
    }
    QCOMPARE(ch.getCurrentValue(), rate);
    QCOMPARE(ch.historySize(), entries);
    // The channel keeps the rate and the count side by side, so switching typeImpulse changes what
    // is returned without a new reading.
    ch.typeImpulse = 1;
    QCOMPARE(ch.getCurrentValue(), total);
}

void tst_freqChannel::groupControl_data()
{
    // next and previous are the expected numbers of signals; set is the group expected in
    // setGroup, or -1 for no signal.
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("next");
    QTest::addColumn<int>("previous");
    QTest::addColumn<int>("set"); // -1 none
    // The group number doubles as a command: -1 steps forward, -2 steps back, 0 and above selects
    // that group, and a number below -2 does nothing.
    QTest::newRow("next") << -1 << 1 << 0 << -1;
    QTest::newRow("previous") << -2 << 0 << 1 << -1;
    QTest::newRow("group 3") << 3 << 0 << 0 << 3;
    QTest::newRow("below -2") << -3 << 0 << 0 << -1;
}

void tst_freqChannel::groupControl()
{
    QFETCH(int, group);
    QFETCH(int, next);
    QFETCH(int, previous);
    QFETCH(int, set);
    cFreqChannel ch;
    prepare(ch);
    adopt(ch, 3);
    ch.setFunction(cFreqChannel::Manage);
    ch.setControllObject(cFreqChannel::GroupObj);
    ch.numberGroup = group;
    QSignalSpy nextSpy(&ch, &cFreqChannel::nextGroup);
    QSignalSpy prevSpy(&ch, &cFreqChannel::prevGroup);
    QSignalSpy setSpy(&ch, &cFreqChannel::setGroup);
    // Only the change from 0 to 1 acts. The repeated 1s and the return to 0 must not signal again,
    // or a held button would run through the groups.
    for (double v : { 0.0, 1.0, 1.0, 1.0, 0.0 })
        ch.setCurrentValue(v);
    QCOMPARE(nextSpy.count(), next);
    QCOMPARE(prevSpy.count(), previous);
    QCOMPARE(setSpy.count(), set >= 0 ? 1 : 0);
    if (set >= 0)
        QCOMPARE(setSpy.first().first().toInt(), set);
}

void tst_freqChannel::registration()
{
    cFreqChannel ch;
    prepare(ch);
    adopt(ch, 3);
    ch.setFunction(cFreqChannel::Registration);
    ch.setNumberRelay(1);
    // The timers run in real time here. The long on delay leaves room to see the pending state
    // before it runs out.
    ch.actionTimeoutOn = 2000;
    ch.actionTimeoutOff = 300;
    ch.activity = true;
    ch.messageOn = QStringLiteral("вкл");
    ch.messageOff = QStringLiteral("откл");
    QSignalSpy notify(&ch, &cFreqChannel::needNotify);
    cRelay* relay = listRelays.at(1);

    QElapsedTimer sinceOn;
    sinceOn.start();
    ch.setCurrentValue(1);
    QVERIFY(ch.isRegistrationPending());
    QVERIFY(!relay->requestedState);
    // This waits with the event loop running, which the delay needs in order to finish.
    QTRY_VERIFY_WITH_TIMEOUT(relay->requestedState, 5000);
    // Switched after its delay, not at once.
    QVERIFY2(sinceOn.elapsed() >= 500, qPrintable(QString::number(sinceOn.elapsed())));
    QCOMPARE(notify.count(), 1);
    // The second argument of needNotify is the message text.
    QCOMPARE(notify.first().at(1).toString(), QStringLiteral("вкл"));

    // 0 within the off delay, withdrawn by 1: the relay stays on. The next 1
    // (back at the value that started nothing) starts the on delay again.
    ch.actionTimeoutOff = 2000;
    ch.setCurrentValue(0);
    QVERIFY(ch.isRegistrationPending());
    ch.setCurrentValue(1);
    QVERIFY(!ch.isRegistrationPending());
    // The withdrawn 0 is nevertheless kept as the last value. That is why the next 0 is no change
    // and the next 1 is one.
    QCOMPARE(ch.getLastDiscreteValue(), 0.0);
    ch.setCurrentValue(0); // same as lastDiscreteValue: nothing new
    QVERIFY(!ch.isRegistrationPending());
    ch.setCurrentValue(1);
    QVERIFY(ch.isRegistrationPending());
    // The second message comes from the restarted on delay; the withdrawn 0 sent none.
    QTRY_COMPARE_WITH_TIMEOUT(notify.count(), 2, 5000);
    QVERIFY(relay->requestedState);

    // A reading of 1 cancelled by 0; the following 0 starts the off delay.
    ch.actionTimeoutOff = 300;
    relay->setState(false);
    ch.setCurrentValue(0);
    QTRY_COMPARE_WITH_TIMEOUT(notify.count(), 3, 5000);
    // The mirror case: this 1 is withdrawn by the 0 after it but kept as the last value, so a
    // further 0 counts as a change and starts the off delay.
    ch.setCurrentValue(1);
    QVERIFY(ch.isRegistrationPending());
    ch.setCurrentValue(0);
    QVERIFY(!ch.isRegistrationPending());
    ch.setCurrentValue(0);
    QVERIFY(ch.isRegistrationPending());
    QTRY_COMPARE_WITH_TIMEOUT(notify.count(), 4, 5000);
    QCOMPARE(notify.last().at(1).toString(), QStringLiteral("откл"));
    QVERIFY(!relay->requestedState);
}

void tst_freqChannel::inverseRegistration()
{
    // The delays run on the test's clock.
    m_clock.driveTimers(true);
    cFreqChannel ch;
    prepare(ch);
    adopt(ch, 3);
    ch.setFunction(cFreqChannel::Registration);
    ch.setNumberRelay(2);
    // Swaps the meaning of the readings: 0 now switches the relay on and 1 switches it off.
    ch.mode = true;
    ch.actionTimeoutOn = 200;
    // Much longer than the time the test advances, so an off delay started by a 1 cannot finish
    // here.
    ch.actionTimeoutOff = 60000;
    ch.setCurrentValue(0); // active in inverse mode, with the on delay
    // One millisecond short of the 200 ms on delay; the next step completes it exactly.
    m_clock.advanceMSecs(199);
    QVERIFY(!listRelays.at(2)->requestedState);
    m_clock.advanceMSecs(1);
    QVERIFY(listRelays.at(2)->requestedState);
    listRelays.at(2)->setState(false);

    ch.setNumberRelay(17); // outside the relays: nothing happens
    ch.setCurrentValue(1);
    ch.setCurrentValue(0);
    // Three times the on delay. A switch that still reached relay 2 would have shown by then.
    m_clock.advanceMSecs(3 * 200);
    QVERIFY(!listRelays.at(2)->requestedState);
}

void tst_freqChannel::typeAdoptionAndCorrections()
{
    cFreqChannel ch;
    TransactionSink sink;
    // The direct connection records within the emit, so the sink is complete as soon as the call
    // on the channel returns.
    connect(
        &ch, &cFreqChannel::sendToWorker, &sink, &TransactionSink::record, Qt::DirectConnection);
    prepare(ch);
    adopt(ch, 1);
    // Drops what the setup may have sent. setSignalType after this sends nothing by itself: the
    // single write below is the answer to the reply.
    sink.clear();
    ch.setSignalType(3);

    // The module still reports 1: write 3, keep reading frequencies.
    Transaction state = reply(QStringLiteral("DigitSignalType"));
    state.setWord(0, 1);
    ch.parserChannel(state);
    QCOMPARE(sink.size(), 1);
    const Transaction fix = sink.all().first();
    QCOMPARE(int(fix.dir), 1);
    QCOMPARE(int(fix.slot), 2);
    QCOMPARE(cRegistersMap::getNameByOffset(fix.offset), QStringLiteral("chan0DigitSignalType"));
    QCOMPARE(int(fix.word(0)), 3);
    QCOMPARE(int(ch.moduleSignalType), 1);
    // Until the module confirms type 3, its readings are still taken as type 1; a frequency of 200
    // must not be read as a discrete state.
    ch.setCurrentValue(200);
    QCOMPARE(ch.getCurrentValue(), 200.0);

    // The echo of the whole settings write carries the wanted values: the
    // type is adopted, nothing else is corrected.
    sink.clear();
    Transaction echo = reply(QStringLiteral("DigitSignalType"), WRITE);
    // count is in bytes: the type in word 0 (2), the parameter block from word 1 (12) and the
    // pulse duration as a float from word 7 (4) make 18.
    echo.count = 18;
    echo.setWord(0, 3);
    echo.setFloat(7, 40.0f);
    ch.parserChannel(echo);
    QCOMPARE(int(ch.moduleSignalType), 3);
    QCOMPARE(sink.size(), 0);
    // Taking over the new type clears the reading of 200, which meant something else under the old
    // type.
    QCOMPARE(ch.currentValue, 0.0);

    // A module holding another pulse duration and parameter block is put right.
    Transaction params = reply(QStringLiteral("DigitSignalType"));
    params.count = 18;
    params.setWord(0, 3);
    // The remaining nine bytes are zero. The channel wants the block all zero, so this one counts
    // as different.
    const unsigned char junk[12] = { 1, 2, 3 };
    params.setBlock(1, junk, 12);
    params.setFloat(7, 55.0f);
    ch.parserChannel(params);
    // What the module reported is stored as it came, apart from the wanted 40 that is written
    // back.
    QCOMPARE(ch.moduleImpulseDuration, 55.0f);
    QCOMPARE(int(ch.moduleAdditionalParameter[2]), 3);
    // Each differing setting gets a write of its own, the parameter block first and then the
    // duration.
    QCOMPARE(sink.size(), 2);
    QCOMPARE(cRegistersMap::getNameByOffset(sink.all().at(0).offset),
        QStringLiteral("chan0DigitalAdditionalParameter"));
    QCOMPARE(sink.all().at(0).block(0, 12), QByteArray(12, '\0'));
    QCOMPARE(cRegistersMap::getNameByOffset(sink.all().at(1).offset),
        QStringLiteral("chan0ImpulseDuration"));
    QCOMPARE(sink.all().at(1).floatAt(0), 40.0f);

    // A read of the values registers feeds the value road: MeasureFreq as a
    // float, Impulse as a count.
    Transaction values = reply(QStringLiteral("MeasureFreq"));
    values.count = 8;
    // The two values differ on purpose: a discrete input takes its state from the count, 1, and
    // not from the frequency, 0.
    values.setFloat(0, 0.0f);
    values.setUInt32(2, 1);
    ch.parserChannel(values);
    QCOMPARE(ch.getCurrentValue(), 1.0);

    // A reply of another position's register is not this input's.
    Transaction other(
        READ, 2, cRegistersMap::getOffsetByName(QStringLiteral("chan1DigitSignalType")));
    other.setWord(0, 1);
    sink.clear();
    ch.parserChannel(other);
    QCOMPARE(sink.size(), 0);
    QCOMPARE(int(ch.moduleSignalType), 3);
}

void tst_freqChannel::settingsWriteCarriesStoredDuration()
{
    cFreqChannel ch;
    TransactionSink sink;
    connect(
        &ch, &cFreqChannel::sendToWorker, &sink, &TransactionSink::record, Qt::DirectConnection);
    // The settings file is read before any module takes the channel.
    ch.setSignalType(2);
    // Must survive until the channel has a module: nothing is sent while the channel is disabled,
    // and the value is not reset either.
    ch.setImpulseDuration(120.0f);
    ch.sendFreqSettings();
    QCOMPARE(sink.size(), 0); // not sent while disabled
    QCOMPARE(ch.impulseDuration, 120.0f);

    ch.setSlot(4);
    ch.setSlotChannel(5);
    ch.setEnable(true);
    ch.sendFreqSettings();
    QCOMPARE(sink.size(), 1);
    const Transaction t = sink.all().first();
    QCOMPARE(int(t.dir), 1);
    QCOMPARE(int(t.slot), 4);
    QCOMPARE(cRegistersMap::getNameByOffset(t.offset), QStringLiteral("chan5DigitSignalType"));
    // The same 18 byte layout as in the echo above, now for slot 4 and position 5: type, zeroed
    // block, duration.
    QCOMPARE(t.count, 18);
    QCOMPARE(int(t.word(0)), 2);
    QCOMPARE(t.block(1, 12), QByteArray(12, '\0'));
    QCOMPARE(t.floatAt(7), 120.0f);
}

void tst_freqChannel::stateReads()
{
    cFreqChannel ch;
    TransactionSink sink;
    connect(
        &ch, &cFreqChannel::sendToWorker, &sink, &TransactionSink::record, Qt::DirectConnection);
    ch.updateParam();
    QCOMPARE(sink.size(), 0); // disabled
    prepare(ch);
    ch.setSignalType(1);
    ch.updateParam();
    QCOMPARE(sink.size(), 1);
    QCOMPARE(cRegistersMap::getNameByOffset(sink.all().at(0).offset),
        QStringLiteral("chan0DigitSignalType"));
    // Direction 0 is a read, 1 a write.
    QCOMPARE(int(sink.all().at(0).dir), 0);
    sink.clear();
    ch.setSignalType(2);
    ch.updateParam();
    // A pulse input also reads back its pulse duration, so one update sends two reads where a
    // frequency input sends one.
    QCOMPARE(sink.size(), 2);
    QCOMPARE(cRegistersMap::getNameByOffset(sink.all().at(1).offset),
        QStringLiteral("chan0ImpulseDuration"));
}

void tst_freqChannel::resetPulseBuffer()
{
    cFreqChannel ch;
    TransactionSink sink;
    connect(
        &ch, &cFreqChannel::sendToWorker, &sink, &TransactionSink::record, Qt::DirectConnection);
    prepare(ch);
    ch.setSignalType(2);
    adopt(ch, 2);
    ch.setCurrentValue(700);
    m_clock.advanceMSecs(1000);
    ch.setCurrentValue(900);
    // (900 - 700) / 1 s = 200 with the default weight.
    QCOMPARE(ch.getCurrentValue(), 200.0);
    sink.clear();
    ch.slotResetImpulsBuffer();
    QCOMPARE(sink.size(), 1);
    const Transaction t = sink.all().first();
    QCOMPARE(cRegistersMap::getNameByOffset(t.offset), QStringLiteral("chan0ImpulseBuff"));
    QCOMPARE(int(t.dir), 1);
    // The write carries the last count read, 900, and not a zero.
    QCOMPARE(t.uint32At(0), 900u);
    // The shown value drops to 0 at once, without waiting for an answer from the module.
    QCOMPARE(ch.currentValue, 0.0);
}

void tst_freqChannel::controlsComputedChannel()
{
    TempRoot root;
    LogCapture log;
    auto* math = new cMathChannel();
    math->setName(QStringLiteral("Sum"));
    math->setEnable(true);
    {
        // The lock covers just the append and is released before the channel is told which entry
        // to control.
        cRankedLocker locker(&mListMath);
        listMath.append(math);
    }
    cFreqChannel ch;
    prepare(ch);
    ch.setFunction(cFreqChannel::Manage);
    ch.setControllObject(cFreqChannel::MathChanObj);
    ch.setNumberMathChannel(0);
    QVERIFY(!math->getControlled()); // marked only once the module reports discrete
    ch.setSignalType(3);
    adopt(ch, 3);
    QVERIFY(math->getControlled());
    QVERIFY(!math->enabled); // adoption switches it off until a 1 is read

    ch.setCurrentValue(1);
    QVERIFY(math->enabled);
    ch.setCurrentValue(0);
    QVERIFY(!math->enabled);
    QVERIFY(math->updateTimer->isActive()); // controlled: the timer runs on
    QVERIFY(log.contains(QStringLiteral("Sum|Включение мат.канала"), 3, 3));
    QVERIFY(log.contains(QStringLiteral("Sum|Выключение мат.канала"), 3, 3));

    // An index outside the list does nothing; moving back releases nothing twice.
    ch.setNumberMathChannel(5);
    // Pointing elsewhere releases the channel that was controlled until now: unmarked and switched
    // on again, although the last reading was 0.
    QVERIFY(!math->getControlled());
    QVERIFY(math->enabled);
    ch.setCurrentValue(1);
    ch.setCurrentValue(0);
    QVERIFY(math->enabled);
    ch.setNumberMathChannel(0);
    QVERIFY(math->getControlled());

    // Leaving the discrete type releases the channel: on and unmarked.
    ch.setCurrentValue(0);
    ch.setSignalType(1);
    QVERIFY(!math->getControlled());
    QVERIFY(math->enabled);
    QCOMPARE(ch.precision, 0); // from the type the module reported
}

void tst_freqChannel::controlsSetpoint()
{
    auto* setpoint = new Ustavka();
    {
        cRankedLocker locker(&mListUstvok);
        listUstavok.append(setpoint);
    }
    setpoint->setEnable(true);
    cFreqChannel ch;
    prepare(ch);
    ch.setSignalType(3);
    adopt(ch, 3);
    ch.setFunction(cFreqChannel::Manage);
    ch.setControllObject(cFreqChannel::UstavkaObj);
    // Control needs everything together: discrete type reported, function Manage, kind of object
    // and a valid index.
    QVERIFY(!setpoint->isControlled()); // no index yet
    ch.setNumberUstavka(0);
    QVERIFY(setpoint->isControlled());
    QVERIFY(!setpoint->isEnabled()); // the input reads 0
    ch.setCurrentValue(1);
    QVERIFY(setpoint->isEnabled());
    ch.setCurrentValue(0);
    QVERIFY(!setpoint->isEnabled());

    // Another kind of object: the setpoint is released, on and unmarked.
    ch.setControllObject(cFreqChannel::MathChanObj);
    QVERIFY(!setpoint->isControlled());
    QVERIFY(setpoint->isEnabled());
    // cleanup() empties only listMath, so this test clears the setpoints itself. The input still
    // exists at this point but let go of the setpoint when its kind of object changed.
    cRankedLocker locker(&mListUstvok);
    qDeleteAll(listUstavok);
    listUstavok.clear();
}

void tst_freqChannel::parserThreadChangeActsInGuiThread()
{
    cFreqChannel ch;
    prepare(ch);
    adopt(ch, 3);
    ch.setFunction(cFreqChannel::Registration);
    ch.setNumberRelay(3);
    ch.actionTimeoutOn = 100;
    QThread* parser = QThread::create([&ch] { ch.setCurrentValue(1); });
    parser->start();
    // wait() blocks without handling events, so the change made in the other thread cannot have
    // been acted on before the next check.
    QVERIFY(parser->wait(5000));
    delete parser;
    QVERIFY(!ch.isRegistrationPending()); // the delay starts in this thread's loop
    QTRY_VERIFY_WITH_TIMEOUT(listRelays.at(3)->requestedState, 5000);
}

void tst_freqChannel::disabledChannelReadsNothing()
{
    cFreqChannel ch;
    prepare(ch);
    adopt(ch, 1);
    ch.setCurrentValue(30);
    ch.setEnable(false);
    // The reading of 30 was taken while enabled, but a disabled channel returns NaN in its place.
    QVERIFY(std::isnan(ch.getCurrentValue()));
    Transaction state = reply(QStringLiteral("DigitSignalType"));
    // Type 2 differs from the wanted 1. An enabled channel would store it and write a correction;
    // a disabled one does neither.
    state.setWord(0, 2);
    TransactionSink sink;
    connect(
        &ch, &cFreqChannel::sendToWorker, &sink, &TransactionSink::record, Qt::DirectConnection);
    ch.parserChannel(state);
    ch.sendFreqSettings();
    ch.slotResetImpulsBuffer();
    QCOMPARE(sink.size(), 0);
    QCOMPARE(int(ch.moduleSignalType), 1);
}

QTEST_MAIN(tst_freqChannel)
#include "tst_freqChannel.moc"
