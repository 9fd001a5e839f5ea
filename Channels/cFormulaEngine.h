#pragma once

#include <QElapsedTimer>
#include <QScriptEngine>
#include <QScriptValue>

#include <array>

class cFormulaWatchdog;

// Evaluates formula scripts (cFormula's script form) with the arguments x1 to
// x4 bound as script variables. Texts outside the formula language are never
// evaluated; an evaluation that runs longer than the time budget is aborted.
// Belongs to the thread that made it (the GUI thread for computed channels).
class cFormulaEngine
{
public:
    static constexpr int defaultBudgetMs = 10;

    cFormulaEngine();
    ~cFormulaEngine();
    cFormulaEngine(const cFormulaEngine&) = delete;
    cFormulaEngine& operator=(const cFormulaEngine&) = delete;

    // The result of the script, or an error value when the text is refused,
    // fails or was aborted. An argument the script uses that has no value
    // (NaN) gives NaN without evaluating.
    QScriptValue evaluate(const QString& script, const std::array<double, 4>& args);
    // The error value of a refused text.
    QScriptValue refused() { return errorValue(QStringLiteral("formula refused")); }
    // True when the last evaluate() was cut off by the budget.
    bool lastAborted() const { return m_aborted; }

    void setBudgetMs(int ms) { m_budgetMs = ms; }
    int budgetMs() const { return m_budgetMs; }

private:
    friend class cFormulaWatchdog;
    QScriptValue errorValue(const QString& text);

    QScriptEngine m_engine;
    cFormulaWatchdog* m_watchdog; // owned by m_engine
    QElapsedTimer m_clock;
    int m_budgetMs = defaultBudgetMs;
    bool m_aborted = false;
};
