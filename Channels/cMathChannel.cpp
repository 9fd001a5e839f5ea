#include "Channels/cMathChannel.h"

#include "Channels/cChannelLists.h"
#include "Channels/cFormula.h"
#include "Core/cSystemOptions.h"

#include <cmath>
#include <limits>

namespace {
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
}

cMathChannel::cMathChannel(QObject* /*parent*/)
    : QObject(nullptr)
{
    enabled = true;
    connect(updateTimer.get(), &cClockTimer::timeout, this, &cMathChannel::slotUpdate);
}

cMathChannel::~cMathChannel()
{
    updateTimer->stop();
    disconnect(updateTimer.get(), nullptr, this, nullptr);
}

bool cMathChannel::SetMathEquation(QString formula)
{
    if (!cFormula::isValid(formula, cFormula::Entered))
        return false;
    const QString script = cFormula::translate(formula);
    QScriptValue trial = calulate(script, { 1.0, 1.0, 1.0, 1.0 });
    // A trial cut off by a busy moment says nothing about the formula.
    if (engine.lastAborted())
        trial = calulate(script, { 1.0, 1.0, 1.0, 1.0 });
    if (trial.isError() || engine.lastAborted())
        return false;
    mathString = formula;
    scriptString = script;
    return true;
}

QScriptValue cMathChannel::testFormula(QString formula, int x1, int x2, int x3, int x4)
{
    // An entered formula outside the language is refused here; its
    // translation might still pass as a script ("Math.sin" becomes
    // "Math.Math.sin", which is refused either way).
    if (!cFormula::isValid(formula, cFormula::Entered))
        return engine.refused();
    return calulate(cFormula::translate(formula), getArgsValues({ x1, x2, x3, x4 }));
}

QScriptValue cMathChannel::calulate(QString equation, QList<double> args)
{
    const QString script = equation.isEmpty() ? scriptString : equation;
    if (args.isEmpty())
        args = getArgsValues(arguments);
    while (args.size() < 4)
        args.append(NaN);
    return engine.evaluate(script, { args.at(0), args.at(1), args.at(2), args.at(3) });
}

QList<double> cMathChannel::getArgsValues(const QList<int>& positions)
{
    QList<double> values;
    for (int position : positions) {
        const QPair<InputTypes, int> id
            = systemOptions.getChannelIdentifierFromChannelList(position, false);
        double v = NaN;
        cChannelLists::withChannel(
            id.first, id.second, [&v](cParrentChannel& c) { v = c.getCurrentValue(); });
        values.append(v);
    }
    return values;
}

void cMathChannel::setEnable(bool on)
{
    if (!controlled) {
        cParrentChannel::setEnable(on);
        return;
    }
    // A discrete input switches it: the timer keeps running and the value
    // shows the switch at once.
    storeEnabled(on);
    currentValue = NaN;
    uploadAtBuffers();
}

bool cMathChannel::isError() const
{
    return std::isnan(getCurrentValue());
}

void cMathChannel::slotUpdate()
{
    if (!enabled)
        return;
    double value = NaN;
    const QScriptValue first = calulate(QString(), {});
    if (first.isNumber()) {
        const QScriptValue second = calulate(QString(), {});
        if (second.isNumber())
            value = second.toNumber();
    }
    // An infinite result (a division by zero) is stored as it is: an output
    // following the channel drives its high failure current.
    currentValue = value;
    const qint64 now = nowMs();
    if (periodElapsed(now))
        appendHistories(now);
}
