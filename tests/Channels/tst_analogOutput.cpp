/*
 * Checks how an analog output maps its source's value to a current of 4 to 20 mA and when it sends
 * that current to a module. The helpers bind an output to analog input 0 or computed channel 0 and
 * route its transactions into a sink. The tests then set the source, call slotUpdate() and compare
 * the current, the history and the sink. Sources live in the global lists listAnalogIn and
 * listMath, changed here under their locks. The six inputs stay for the whole run, but computed
 * channels are deleted after each test, so a test must add one before binding to it.
 */
#include "Channels/ChannelOptions.h"
#include "Channels/analogOutput.h"
#include "Channels/cMathChannel.h"
#include "Core/registry.h"
#include "LookupTable/cRegistersMap.h"
#include "support/TransactionSink.h"

#include <QtTest>

#include <cmath>
#include <limits>

namespace {
const double NaN = std::numeric_limits<double>::quiet_NaN();

// An output on 0..100 of analog input 0, computing, writing to slot 1.
void followFirstInput(analogOutput& out, TransactionSink& sink)
{
    // The direct connection runs record() inside the emitting call, so the sink can be read as
    // soon as slotUpdate() returns.
    QObject::connect(
        &out, &analogOutput::sendToWorker, &sink, &TransactionSink::record, Qt::DirectConnection);
    out.setSourceLow(0);
    out.setSourceHigh(100);
    out.setSourceSpan(100);
    out.setSource(0, TypeAnalog);
    out.enabled = true;
    out.setSlot(1);
    out.setSlotChannel(0);
}

// The same, switched on, following computed channel 0; updated once.
void followFirstMath(analogOutput& out, TransactionSink& sink)
{
    followFirstInput(out, sink);
    // This replaces the binding to the analog input. listMath must already hold a channel, or the
    // binding is refused (see setSourceKinds), so addMath() has to come first.
    out.setSource(0, TypeMath);
    out.setOutputOn(true);
    out.slotUpdate();
}

// Both fields change under one lock, so a reader holding the same lock sees them change together.
// The index must name one of the six inputs made by initTestCase().
void setInput(int i, bool on, double value)
{
    cRankedLocker locker(&mListAnalogIn);
    listAnalogIn.at(i)->enabled = on;
    listAnalogIn.at(i)->currentValue = value;
}
// A computed channel with that formula appended to listMath, evaluated once.
bool addMath(const QString& formula)
{
    auto* math = new cMathChannel();
    {
        cRankedLocker locker(&mListMath);
        listMath.append(math);
    }
    // A refused formula returns false but leaves the channel in listMath, where cleanup() deletes
    // it. The lock was released at the end of the scope above.
    if (!math->SetMathEquation(formula))
        return false;
    math->slotUpdate();
    return true;
}
} // namespace

// Analog outputs: mapping, failure currents, source binding and the write.
class tst_analogOutput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void mapping_data();
    void mapping();
    void setSourceKinds_data();
    void setSourceKinds();
    void writesOnlyWhileOnAndAssigned_data();
    void writesOnlyWhileOnAndAssigned();
    void followsItsSource();
    void deletedSourceIsNeverTouched();
    void failedSourceDrivesFailureCurrents_data();
    void failedSourceDrivesFailureCurrents();
    void percent();
};

void tst_analogOutput::initTestCase()
{
    cRankedLocker locker(&mListAnalogIn);
    for (int i = 0; i < 6; ++i)
        listAnalogIn.append(new ChannelOptions());
}

void tst_analogOutput::cleanupTestCase()
{
    cRankedLocker locker(&mListAnalogIn);
    qDeleteAll(listAnalogIn);
    listAnalogIn.clear();
}

// Qt Test calls this after each data row too, so the next addMath() puts its channel at index 0
// again. The outputs are locals of the test functions and are gone by then.
void tst_analogOutput::cleanup()
{
    cRankedLocker locker(&mListMath);
    qDeleteAll(listMath);
    listMath.clear();
}

// The expected current is 4 + 16 * (value - low) / (high - low). Results from 3.8 to 20.2 are
// kept, lower ones become 3.2 and higher ones 22.8. So -2 on 0..100 gives 3.68 and ends at 3.2,
// while -1.25 gives 3.8 and stays.
void tst_analogOutput::mapping_data()
{
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("mA");
    QTest::newRow("middle") << 0.0 << 100.0 << 50.0 << 12.0;
    QTest::newRow("low end") << 0.0 << 100.0 << 0.0 << 4.0;
    QTest::newRow("high end") << 0.0 << 100.0 << 100.0 << 20.0;
    QTest::newRow("3.68 mA") << 0.0 << 100.0 << -2.0 << 3.2;
    QTest::newRow("20.32 mA") << 0.0 << 100.0 << 102.0 << 22.8;
    QTest::newRow("exactly 3.8 mA") << 0.0 << 100.0 << -1.25 << 3.8;
    QTest::newRow("exactly 20.2 mA") << 0.0 << 100.0 << 101.25 << 20.2;
    // Equal limits divide by zero: (11 - 10) / 0 is +Infinity, (9 - 10) / 0 is -Infinity and 0 / 0
    // is NaN.
    QTest::newRow("no span, above") << 10.0 << 10.0 << 11.0 << 22.8;
    QTest::newRow("no span, below") << 10.0 << 10.0 << 9.0 << 3.2;
    // A failed signal drives the low failure current, never NaN.
    QTest::newRow("no span, on it") << 10.0 << 10.0 << 10.0 << 3.2;
    QTest::newRow("source without value") << 0.0 << 100.0 << NaN << 3.2;
}

void tst_analogOutput::mapping()
{
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(double, value);
    QFETCH(double, mA);
    setInput(0, true, value);
    analogOutput out;
    out.setSourceLow(low);
    out.setSourceHigh(high);
    out.setSourceSpan(high - low);
    out.setSource(0, TypeAnalog);
    out.enabled = true;
    out.setUpdatePeriodMs(0);
    out.slotUpdate();
    QCOMPARE(out.currentValue, mA);
    // The buffer holds the clamped current, not the mapped one: the 3.68 mA row expects 3.2 here
    // too.
    QCOMPARE(out.getRawBuffer().last(), mA);
}

void tst_analogOutput::setSourceKinds_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("bound");
    // With six inputs, 5 is the last valid index and 6 the first one past the end.
    QTest::newRow("analog input") << 5 << 1 << true;
    QTest::newRow("past the inputs") << 6 << 1 << false;
    QTest::newRow("negative") << -1 << 1 << false;
    QTest::newRow("counter") << 5 << 6 << false;
    QTest::newRow("output") << 0 << 5 << false;
    QTest::newRow("none") << 0 << 0 << false;
    // listMath is empty during this test, so even index 0 names nothing.
    QTest::newRow("no such computed channel") << 0 << 2 << false;
    QTest::newRow("no such frequency input") << 0 << 3 << false;
    QTest::newRow("unknown kind") << 0 << 9 << false;
}

void tst_analogOutput::setSourceKinds()
{
    QFETCH(int, index);
    QFETCH(int, type);
    QFETCH(bool, bound);
    analogOutput out;
    // Starting from a valid binding shows that a refused call clears the old source instead of
    // leaving it in place.
    out.setSource(1, TypeAnalog); // replaced by the call under test
    out.setSource(index, InputTypes(type));
    QCOMPARE(out.getSourceIndex(), bound ? index : -1);
    QCOMPARE(int(out.getSourceType()), bound ? type : 0);
}

void tst_analogOutput::writesOnlyWhileOnAndAssigned_data()
{
    QTest::addColumn<bool>("on");
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("written");
    QTest::newRow("on, assigned") << true << 3 << 2 << true;
    QTest::newRow("enabled but off") << false << 3 << 2 << false;
    QTest::newRow("no slot") << true << 0 << 2 << false;
    QTest::newRow("no position") << true << 3 << -1 << false;
}

void tst_analogOutput::writesOnlyWhileOnAndAssigned()
{
    QFETCH(bool, on);
    QFETCH(int, slot);
    QFETCH(int, position);
    QFETCH(bool, written);
    setInput(0, true, 25);
    analogOutput out;
    TransactionSink sink;
    followFirstInput(out, sink);
    out.setOutputOn(on);
    out.setSlot(slot);
    out.setSlotChannel(position);
    out.slotUpdate();
    QCOMPARE(out.currentValue, 8.0); // computed and recorded in every case
    QCOMPARE(out.historySize(), 1);
    QCOMPARE(sink.size(), written ? 1 : 0);
    if (!written)
        return;
    const Transaction t = sink.all().first();
    QCOMPARE(int(t.dir), 1);
    QCOMPARE(int(t.slot), 3);
    QCOMPARE(cRegistersMap::getNameByOffset(t.offset), QStringLiteral("chan2OutputCurrent"));
    QCOMPARE(t.count, 0); // one register
    QCOMPARE(t.floatAt(0), 8.0f);
}

void tst_analogOutput::followsItsSource()
{
    analogOutput out;
    out.setSourceLow(0);
    out.setSourceHigh(100);
    out.setSourceSpan(100);
    out.setSource(2, TypeAnalog);
    out.setUpdatePeriodMs(0);
    out.slotUpdate(); // disabled: nothing
    QCOMPARE(out.currentValue, 3.2);
    QCOMPARE(out.historySize(), 0);
    out.enabled = true;
    setInput(2, true, 75);
    out.slotUpdate();
    QCOMPARE(out.currentValue, 16.0);
    // The stored 75 would still map to 16 mA; the cleared flag alone brings the failure current.
    setInput(2, false, 75); // the source is switched off
    out.slotUpdate();
    QCOMPARE(out.currentValue, 3.2);
}

void tst_analogOutput::deletedSourceIsNeverTouched()
{
    QVERIFY(addMath(QStringLiteral("50")));
    analogOutput out;
    TransactionSink sink;
    followFirstMath(out, sink);
    QCOMPARE(out.currentValue, 12.0);
    QCOMPARE(sink.size(), 1);

    // The PC link deletes the computed channel; the output keeps its value
    // and sends nothing (under ASan a stale pointer would be caught here).
    {
        cRankedLocker locker(&mListMath);
        // Taking the pointer out of the list as it is deleted keeps cleanup() from deleting it
        // twice.
        delete listMath.takeFirst();
    }
    out.slotUpdate();
    // A deleted source leaves the last current standing, unlike a switched-off one, which drives
    // 3.2 mA in followsItsSource().
    QCOMPARE(out.currentValue, 12.0);
    QCOMPARE(sink.size(), 1);
}

void tst_analogOutput::failedSourceDrivesFailureCurrents_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<double>("mA");
    // 50/0 is +Infinity, which the clamp turns into the high failure current.
    QTest::newRow("50/0") << "50/0" << 22.8;
    QTest::newRow("-50/0") << "-50/0" << 3.2;
    // A value that is no number is written as the low failure current, not
    // as NaN: the module gets a defined current.
    QTest::newRow("0/0") << "0/0" << 3.2;
    QTest::newRow("50") << "50" << 12.0;
}

void tst_analogOutput::failedSourceDrivesFailureCurrents()
{
    QFETCH(QString, formula);
    QFETCH(double, mA);
    QVERIFY(addMath(formula));
    analogOutput out;
    TransactionSink sink;
    followFirstMath(out, sink);
    QCOMPARE(out.currentValue, mA);
    QCOMPARE(sink.size(), 1);
    // The transaction carries a float, so the expected double is narrowed the same way; 22.8
    // differs between the two types.
    QCOMPARE(sink.all().first().floatAt(0), float(mA));
}

void tst_analogOutput::percent()
{
    analogOutput out;
    out.currentValue = 12;
    // (12 - 4) / 16 * 100 is 50. At 3.2 mA the same formula gives -5, so the percentage is not cut
    // off at 0.
    QCOMPARE(out.getValuePercent(), 50.0);
    out.currentValue = 3.2;
    QVERIFY(qAbs(out.getValuePercent() - -5.0) < 1e-9);
}

// The test class is declared in a source file, so its moc output has to be included here for the
// meta-object to be linked.
QTEST_MAIN(tst_analogOutput)
#include "tst_analogOutput.moc"
