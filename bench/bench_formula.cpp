// Computed-channel cost in the GUI thread: one formula check and one
// evaluation of a keyboard-sized formula, and a whole update of a channel
// (two evaluations, four argument reads under their list mutexes). Eight
// channels update every 500 ms; the sum must stay far below the engine's
// 10 ms abort budget.
#include "Channels/ChannelOptions.h"
#include "Channels/cFormula.h"
#include "Channels/cFormulaEngine.h"
#include "Channels/cMathChannel.h"
#include "Core/registry.h"

#include <QtTest>

namespace {
const QString formula = QStringLiteral("sqrt(abs(x1 * x2)) + pow(x3, 2) - cos(x4) / 3.5");
}

class bench_formula : public QObject
{
    Q_OBJECT

private slots:
    void check();
    void evaluate();
    void channelUpdate();
};

void bench_formula::check()
{
    QBENCHMARK
    {
        cFormula::isValid(formula, cFormula::Entered);
    }
}

void bench_formula::evaluate()
{
    cFormulaEngine engine;
    const QString script = cFormula::translate(formula);
    QBENCHMARK
    {
        engine.evaluate(script, { 1.5, 2.0, 3.0, 0.5 });
    }
}

void bench_formula::channelUpdate()
{
    {
        cRankedLocker locker(&mListAnalogIn);
        for (int i = 0; i < 4; ++i) {
            listAnalogIn.append(new ChannelOptions());
            listAnalogIn.last()->enabled = true;
            listAnalogIn.last()->currentValue = i + 1;
        }
    }
    cMathChannel math;
    QVERIFY(math.SetMathEquation(formula));
    math.setArguments({ 1, 2, 3, 4 });
    QBENCHMARK
    {
        math.slotUpdate();
    }
    QVERIFY(!math.isError());
    cRankedLocker locker(&mListAnalogIn);
    qDeleteAll(listAnalogIn);
    listAnalogIn.clear();
}

QTEST_GUILESS_MAIN(bench_formula)
#include "bench_formula.moc"
