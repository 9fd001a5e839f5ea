/*
 * Drives computed channels from formula text to result: SetMathEquation takes or refuses a text,
 * setArguments picks the channels behind x1 to x4 by number, and slotUpdate evaluates into a
 * current value, a history entry and an error flag. Arguments come from the global channel lists,
 * so four analog inputs exist for the whole suite, are switched off before each test, and listMath
 * is emptied after it. Nearly all tests call slotUpdate by hand; the last one lets the event loop
 * and the channels' own timers do it.
 */
#include "Channels/ChannelOptions.h"
#include "Channels/cMathChannel.h"
#include "Core/registry.h"

#include <QtTest>

#include <cmath>
#include <limits>

namespace {
// NaN compares unequal even to itself, so runtimeValues looks for it with std::isnan instead of
// comparing.
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// An analog input in the registry at index i with a fixed value.
void setInput(int i, bool on, double value)
{
    cRankedLocker locker(&mListAnalogIn);
    // i counts from 0, while setArguments counts analog inputs from 1: index 0 here is argument 1
    // there. Only 0 to 3 exist.
    ChannelOptions* input = listAnalogIn.at(i);
    input->enabled = on;
    input->currentValue = value;
}
} // namespace

// Computed channels: which formulas are taken, and what they give.
class tst_mathChannel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void formulaTakenOrRefused_data();
    void formulaTakenOrRefused();
    void runtimeValues_data();
    void runtimeValues();
    void defaultFormulaWithoutArgumentsIsNaN();
    void computedChannelAsArgument();
    void deletedArgumentGivesNaN();
    void controlledSwitchShowsNaNAndKeepsTimer();
    void testFormulaLeavesChannel();
    void hostileFormulasKeepTheGuiResponsive();
};

void tst_mathChannel::initTestCase()
{
    cRankedLocker locker(&mListAnalogIn);
    for (int i = 0; i < 4; ++i)
        listAnalogIn.append(new ChannelOptions());
}

void tst_mathChannel::cleanupTestCase()
{
    cRankedLocker locker(&mListAnalogIn);
    // qDeleteAll frees the objects but leaves their pointers in the list, so clear() has to follow
    // under the same lock.
    qDeleteAll(listAnalogIn);
    listAnalogIn.clear();
}

void tst_mathChannel::init()
{
    // Qt Test runs init before each data row too, so no row sees an input left on by the row
    // before it.
    for (int i = 0; i < 4; ++i)
        setInput(i, false, 0);
}

void tst_mathChannel::cleanup()
{
    cRankedLocker locker(&mListMath);
    // The list owns what a test appends to it; a channel on the stack must never be put there, or
    // it would be deleted here.
    qDeleteAll(listMath);
    listMath.clear();
}

void tst_mathChannel::formulaTakenOrRefused_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<bool>("taken");
    QTest::newRow("default") << "x1 + x2 + x3 + x4" << true;
    QTest::newRow("sqrt") << "sqrt(x1)" << true;
    // Refused although sqrt(x1) is itself turned into Math.sqrt(x1): the Math. form belongs to the
    // script, not to the formula text.
    QTest::newRow("Math.sin") << "Math.sin(x1)" << false;
    // Arguments end at x4; this must not pass as x1 followed by a 0.
    QTest::newRow("x10") << "x10" << false;
    QTest::newRow("loop") << "while(1){}" << false;
    QTest::newRow("script call") << "Math.sin(1)" << false;
    QTest::newRow("string") << "'abc'" << false;
    // 3333 times 3 characters plus 1 makes 10000. The sum itself is well formed, so its length is
    // the reason to refuse it.
    QTest::newRow("10 000 characters")
        << QStringLiteral("x1+").repeated(3333) + QStringLiteral("1") << false;
    // In JavaScript "--" is the decrement operator, so this does not read as x1 - (-x2).
    QTest::newRow("decrement") << "x1--x2" << false;
    QTest::newRow("division by zero") << "x1/(x2-1)" << true; // infinite at 1.0, finite later
}

void tst_mathChannel::formulaTakenOrRefused()
{
    QFETCH(QString, formula);
    QFETCH(bool, taken);
    cMathChannel math;
    // A known formula goes in first, so that a refusal can be seen to leave the earlier text in
    // place.
    QVERIFY(math.SetMathEquation(QStringLiteral("x1 * 2")));
    QCOMPARE(math.SetMathEquation(formula), taken);
    QCOMPARE(math.GetMathString(), taken ? formula : QStringLiteral("x1 * 2"));
    if (formula == QLatin1String("sqrt(x1)"))
        QCOMPARE(math.GetScriptString(), QStringLiteral("Math.sqrt(x1)"));
}

void tst_mathChannel::runtimeValues_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<double>("x1");
    QTest::addColumn<double>("x2");
    QTest::addColumn<bool>("x2on");
    QTest::addColumn<double>("expected");
    QTest::newRow("with blanks") << "x1 - x2" << 5.0 << -3.0 << true << 8.0;
    // The value, not its text, takes part: x1-x2 is 5 - (-3).
    QTest::newRow("without blanks") << "x1-x2" << 5.0 << -3.0 << true << 8.0;
    QTest::newRow("sqrt") << "sqrt(x1)" << 2.25 << 0.0 << true << 1.5;
    // Six significant digits, the default of QString::number, would turn this into 1234570; the
    // row fails if the value is shortened on its way.
    QTest::newRow("seven digits") << "x1 * 1" << 1234567.5 << 0.0 << true << 1234567.5;
    QTest::newRow("disabled argument") << "x1 + x2" << 1.0 << 2.0 << false << NaN;
    // A disabled input matters only when the formula uses it: 1 * 3 is still 3.
    QTest::newRow("disabled, unused") << "x1 * 3" << 1.0 << 2.0 << false << 3.0;
    // A division by zero is +Infinity, stored as it is; 0/0 is no number.
    QTest::newRow("50/0") << "x1 / x2" << 50.0 << 0.0 << true << Inf;
    QTest::newRow("-50/0") << "x1 / x2" << -50.0 << 0.0 << true << -Inf;
    QTest::newRow("0/0") << "x1 / x2" << 0.0 << 0.0 << true << NaN;
    QTest::newRow("infinity") << "x1/(x2-1)" << 1.0 << 1.0 << true << Inf;
}

void tst_mathChannel::runtimeValues()
{
    QFETCH(QString, formula);
    QFETCH(double, x1);
    QFETCH(double, x2);
    QFETCH(bool, x2on);
    QFETCH(double, expected);
    setInput(0, true, x1);
    setInput(1, x2on, x2);
    cMathChannel math;
    QVERIFY(math.SetMathEquation(formula));
    // The zeros leave x3 and x4 without a channel.
    math.setArguments({ 1, 2, 0, 0 }); // analog inputs 1 and 2
    math.setUpdatePeriodMs(0);
    math.slotUpdate();
    if (std::isnan(expected)) {
        QVERIFY(std::isnan(math.getCurrentValue()));
        // NaN goes together with the error flag; an infinite result counts as a value and leaves
        // the flag clear.
        QVERIFY(math.isError());
    } else {
        QCOMPARE(math.getCurrentValue(), expected);
        QVERIFY(!math.isError());
    }
    // Each update adds one history entry, also when the result is NaN.
    QCOMPARE(math.historySize(), 1);
}

void tst_mathChannel::defaultFormulaWithoutArgumentsIsNaN()
{
    cMathChannel math;
    // No setArguments call follows, so none of the four variables has a channel behind it.
    QVERIFY(math.SetMathEquation(QStringLiteral("x1 + x2 + x3 + x4")));
    math.slotUpdate();
    QVERIFY(std::isnan(math.getCurrentValue()));
    QVERIFY(math.isError());
}

void tst_mathChannel::computedChannelAsArgument()
{
    setInput(0, true, 4);
    auto* first = new cMathChannel();
    auto* second = new cMathChannel();
    {
        cRankedLocker locker(&mListMath);
        listMath << first << second;
    }
    QVERIFY(first->SetMathEquation(QStringLiteral("x1 * 10")));
    first->setArguments({ 1, 0, 0, 0 });
    // The first channel has to be updated before the second reads it: 4 * 10 = 40, then 40 + 1 =
    // 41.
    first->slotUpdate();
    QVERIFY(second->SetMathEquation(QStringLiteral("x1 + 1")));
    // Computed channels are numbered from 91 in the order of listMath.
    second->setArguments({ 91, 0, 0, 0 }); // the first computed channel
    second->slotUpdate();
    QCOMPARE(second->getCurrentValue(), 41.0);
}

void tst_mathChannel::deletedArgumentGivesNaN()
{
    auto* first = new cMathChannel();
    auto* second = new cMathChannel();
    {
        cRankedLocker locker(&mListMath);
        listMath << first << second;
    }
    QVERIFY(first->SetMathEquation(QStringLiteral("2")));
    first->slotUpdate();
    QVERIFY(second->SetMathEquation(QStringLiteral("x1")));
    second->setArguments({ 92, 0, 0, 0 }); // itself: the second computed channel
    {
        cRankedLocker locker(&mListMath);
        // takeFirst removes the pointer before delete runs, under the lock, so the list never
        // holds a dead channel. The argument is a place, not a pointer: the second channel moves
        // to 91 and its own 92 finds nothing.
        delete listMath.takeFirst(); // now the channel is the first; place 92 is empty
    }
    second->slotUpdate();
    QVERIFY(std::isnan(second->getCurrentValue()));
}

void tst_mathChannel::controlledSwitchShowsNaNAndKeepsTimer()
{
    setInput(0, true, 7);
    cMathChannel math;
    QVERIFY(math.SetMathEquation(QStringLiteral("x1")));
    math.setArguments({ 1, 0, 0, 0 });
    math.setUpdatePeriodMs(0);
    math.setEnable(true);
    QVERIFY(math.updateTimer->isActive());
    math.slotUpdate();
    QCOMPARE(math.getCurrentValue(), 7.0);

    // From here setEnable(false) no longer stops the timer; it records a NaN and makes updates
    // idle.
    math.setControlled(true);
    const int before = math.historySize();
    math.setEnable(false);
    QVERIFY(std::isnan(math.getCurrentValue()));
    QCOMPARE(math.historySize(), before + 1);
    QVERIFY(std::isnan(math.getRawBuffer().last()));
    QVERIFY(math.updateTimer->isActive());
    math.slotUpdate(); // nothing while off
    QCOMPARE(math.historySize(), before + 1);
    math.setEnable(true);
    math.slotUpdate();
    QCOMPARE(math.getCurrentValue(), 7.0);

    // Not controlled: the ordinary switch stops the timer.
    math.setControlled(false);
    math.setEnable(false);
    QVERIFY(!math.updateTimer->isActive());
}

void tst_mathChannel::testFormulaLeavesChannel()
{
    setInput(0, true, 9);
    cMathChannel math;
    // The four numbers mean the same as in setArguments: input 1 holds 9, so the trial gives 3.
    QCOMPARE(math.testFormula(QStringLiteral("sqrt(x1)"), 1, 0, 0, 0).toNumber(), 3.0);
    QVERIFY(math.testFormula(QStringLiteral("Math.sin(1)"), 1, 0, 0, 0).isError());
    // This is the formula a new channel starts with; neither trial has replaced it.
    QCOMPARE(math.GetMathString(), QStringLiteral("x1 + x2 + x3 + x4"));
}

void tst_mathChannel::hostileFormulasKeepTheGuiResponsive()
{
    // Eight channels asked every 500 ms to take hostile texts and evaluate;
    // a 10 ms timer keeps ticking throughout.
    const QStringList hostile { QStringLiteral("while(1){}"), QStringLiteral("Math.sin(1)"),
        QStringLiteral("x10"), QString(10000, QLatin1Char('x')), QStringLiteral("'s'"),
        QStringLiteral("1/0"), QStringLiteral("for(;;){}"), QStringLiteral("x1 > 0") };
    QList<cMathChannel*> channels;
    for (const QString& text : hostile) {
        auto* math = new cMathChannel();
        // The result is ignored on purpose. A refused text leaves the default formula, whose x2 to
        // x4 have no channel here, hence the NaN expected below.
        math->SetMathEquation(text);
        math->setArguments({ 1, 0, 0, 0 });
        math->setEnable(true);
        channels.append(math);
    }
    setInput(0, true, 1);
    int ticks = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start(10);
    QElapsedTimer t;
    t.start();
    // A span of the channels' own ticks, the loop turning meanwhile.
    while (t.elapsed() < 1500)
        QTest::qWait(50);
    // About 150 ticks fit into 1500 ms; asking for more than 10 leaves room for a slow machine but
    // not for a blocked event loop.
    QVERIFY2(ticks > 10, qPrintable(QString::number(ticks)));
    for (cMathChannel* math : channels) {
        // Only 1/0 is taken, and gives +Infinity; the others stay NaN.
        if (math == channels.at(5))
            QCOMPARE(math->getCurrentValue(), Inf);
        else
            QVERIFY(std::isnan(math->getCurrentValue()));
        // Holds for both kinds: the text must be 1/0 at place 5 and must not be at the other
        // places, so the order of the list above matters.
        QCOMPARE(math->GetMathString() == QLatin1String("1/0"), math == channels.at(5));
    }
    // These channels never entered listMath, so cleanup does not delete them.
    qDeleteAll(channels);
}

QTEST_MAIN(tst_mathChannel)
#include "tst_mathChannel.moc"
