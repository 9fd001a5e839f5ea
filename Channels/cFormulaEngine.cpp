/*
 * Runs formula scripts in a script engine under a time limit. evaluate checks the text, binds the
 * arguments as global variables and starts a clock. While the script runs, the engine calls the
 * watchdog, which shares the clock, budget and abort flag with its owner and stops the run when
 * the time is spent.
 */
#include "Channels/cFormulaEngine.h"

#include "Channels/cFormula.h"

#include <QScriptContext>
#include <QScriptEngineAgent>

#include <cmath>
#include <limits>

// Sees every statement and function entry of an evaluation and aborts it once
// the budget is spent.
class cFormulaWatchdog : public QScriptEngineAgent
{
public:
    cFormulaWatchdog(QScriptEngine* engine, cFormulaEngine* owner)
        : QScriptEngineAgent(engine)
        , m_owner(owner)
    {
    }

    void positionChange(qint64, int, int) override { check(); }
    void functionEntry(qint64) override { check(); }

private:
    void check()
    {
        // The clock is valid only inside evaluate, so the constructor's first evaluation is not
        // limited. The flag keeps the abort to one per run.
        if (!m_owner->m_aborted && m_owner->m_clock.isValid()
            && m_owner->m_clock.elapsed() >= m_owner->m_budgetMs) {
            m_owner->m_aborted = true;
            engine()->abortEvaluation();
        }
    }

    cFormulaEngine* m_owner;
};

cFormulaEngine::cFormulaEngine()
    : m_watchdog(new cFormulaWatchdog(&m_engine, this))
{
    m_engine.setAgent(m_watchdog);
    // The engine's first evaluation sets up its runtime; do it here so the
    // first formula is not measured against it.
    m_engine.evaluate(QStringLiteral("0"));
}

cFormulaEngine::~cFormulaEngine()
{
    // Runs before the members are destroyed, so the agent is detached and deleted while its engine
    // still exists.
    m_engine.setAgent(nullptr);
    delete m_watchdog;
}

QScriptValue cFormulaEngine::errorValue(const QString& text)
{
    const QScriptValue error
        = m_engine.currentContext()->throwError(QScriptContext::SyntaxError, text);
    // Throwing is only the way to obtain an error object; the exception must not linger into the
    // next evaluation.
    m_engine.clearExceptions();
    return error;
}

QScriptValue cFormulaEngine::evaluate(const QString& script, const std::array<double, 4>& args)
{
    // Reset before the text check, so a refused text does not report the abort of an earlier one.
    m_aborted = false;
    unsigned used = 0;
    if (!cFormula::isValid(script, cFormula::Script, &used))
        return refused();
    QScriptValue global = m_engine.globalObject();
    for (int k = 0; k < 4; ++k) {
        // Only arguments the script uses count: for "x1+x3" the mask is 5, and a NaN in x2 does
        // not matter.
        if ((used & (1u << k)) && std::isnan(args[size_t(k)]))
            return QScriptValue(std::numeric_limits<double>::quiet_NaN());
        global.setProperty(QStringLiteral("x%1").arg(k + 1), QScriptValue(args[size_t(k)]));
    }
    m_clock.start();
    QScriptValue result = m_engine.evaluate(script, QString(), 1);
    m_clock.invalidate();
    if (m_engine.hasUncaughtException())
        m_engine.clearExceptions();
    if (m_aborted)
        return errorValue(QStringLiteral("formula took too long"));
    return result;
}
