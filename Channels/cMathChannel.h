#pragma once

#include "Channels/cFormulaEngine.h"
#include "Channels/cParrentChannel.h"

#include <QList>
#include <QObject>
#include <QScriptValue>
#include <QString>

// A computed channel: a formula over up to four other channels, x1 to x4,
// evaluated every 500 ms. Formulas are limited to the formula keyboard's
// language (cFormula); the arguments' values are bound as script variables
// at full precision, never pasted into the text.
//
// Threads: the channel, its timer and its engine belong to the GUI thread;
// all evaluations run there. Argument values are read under their lists'
// mutexes (cChannelLists), so the caller of calulate(), testFormula() and
// slotUpdate() holds no registry list mutex.
//
// cMathChannel (computed channel, GUI thread): cFormula checks the text against
// the formula keyboard's language (numbers, x1..x4, + - * /, brackets,
// sin/cos/sqrt/abs with one argument, pow with two; at most 255 characters,
// nesting 32) before anything reaches the script engine; cFormulaEngine binds
// x1..x4 as script variables (full precision, "x10" can never match) and a
// QScriptEngineAgent aborts an evaluation past 10 ms. An argument the formula
// uses that has no value gives NaN, as does an infinite result. Argument
// positions are decoded by systemOptions.getChannelIdentifierFromChannelList
// and read through cChannelLists::withChannel, one list mutex at a time.
class cMathChannel : public QObject, public cParrentChannel
{
    Q_OBJECT

public:
    explicit cMathChannel(QObject* parent = nullptr);
    ~cMathChannel() override;

    QString GetMathString() const { return mathString; }
    QString GetScriptString() const { return scriptString; }
    // Takes the formula when it is in the language and evaluates with every
    // argument 1.0 without an error; otherwise keeps the old one.
    bool SetMathEquation(QString formula);
    // Evaluates a formula against four picker positions; the channel is not
    // changed.
    QScriptValue testFormula(QString formula, int x1, int x2, int x3, int x4);
    // Evaluates a script (empty: the channel's own) with the values args
    // (empty: the arguments' current values; at least four values).
    QScriptValue calulate(QString equation, QList<double> args);
    // The current value per picker position; NaN for none or a missing channel.
    QList<double> getArgsValues(const QList<int>& positions);

    bool getControlled() const { return controlled; }
    void setControlled(bool on) { controlled = on; }

    void setEnable(bool on) override;
    bool isError() const override;

    // Picker positions of x1 to x4; 0 no channel.
    const QList<int>& arguments = m_arguments;
    void setArguments(const QList<int>& positions) { write(m_arguments, positions); }
    // The channel position of argument x(k + 1).
    void setArgument(int k, int position)
    {
        checkWriter();
        m_arguments[k] = position;
    }

public slots:
    void slotUpdate() override;

private:
    QList<int> m_arguments { 0, 0, 0, 0 };
    bool controlled = false;
    QString mathString = QStringLiteral("x1 + x2 + x3 + x4");
    QString scriptString = QStringLiteral("x1 + x2 + x3 + x4");
    cFormulaEngine engine;
};
