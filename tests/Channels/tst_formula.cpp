/*
 * Checks the formula language stage by stage: cFormula::isValid accepts or refuses a text,
 * translate turns an entered formula into script, and cFormulaEngine::evaluate computes script
 * with four bound arguments. A text is judged in one of two forms, Entered with plain function
 * names or Script with the Math prefix, and each form has its own table. The table tests are
 * pairs: a _data method fills the rows and the method of the same name fetches one row per run.
 * The tests share no state, since each one that evaluates makes its own engine.
 */
#include "Channels/cFormula.h"
#include "Channels/cFormulaEngine.h"

#include <QElapsedTimer>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {
// Stands both for an argument that has no value and, in the expected column, for a result that is
// not a number.
const double NaN = std::numeric_limits<double>::quiet_NaN();
}

// The formula language of computed channels and its evaluation.
class tst_formula : public QObject
{
    Q_OBJECT

private slots:
    void enteredFormulas_data();
    void enteredFormulas();
    void scriptForm_data();
    void scriptForm();
    void argumentsUsed();
    void translation();
    void evaluation_data();
    void evaluation();
    void unusedMissingArgumentDoesNotMatter();
    void overBudgetIsAborted();
    void hostileTextsReturnPromptly();
};

void tst_formula::enteredFormulas_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("default") << "x1 + x2 + x3 + x4" << true;
    QTest::newRow("sqrt") << "sqrt(x1)" << true;
    QTest::newRow("no blanks") << "x1-x2" << true;
    QTest::newRow("keys") << "cos(x1)*sin(x2)/abs(x3)-pow(x4,2)+(1.5*.5)" << true;
    // A sign may stand before a value even right after an operator, so "* +" is accepted.
    QTest::newRow("signs") << "-x1 * +2" << true;
    QTest::newRow("nested") << "pow(sqrt(abs(x1)), (x2 + 1))" << true;
    // The arguments end at x4, and x10 is refused as a whole instead of being read as x1 followed
    // by a 0.
    QTest::newRow("x10") << "x10" << false;
    QTest::newRow("x5") << "x5 + 1" << false;
    QTest::newRow("upper case") << "X1" << false;
    QTest::newRow("Math.sin") << "Math.sin(1)" << false;
    QTest::newRow("loop") << "while(1){}" << false;
    QTest::newRow("assignment") << "x1 = 5" << false;
    QTest::newRow("string") << "'a'" << false;
    QTest::newRow("comparison") << "x1 > x2" << false;
    QTest::newRow("other name") << "this" << false;
    QTest::newRow("statement list") << "1; 2" << false;
    QTest::newRow("function keyword") << "function(){}" << false;
    QTest::newRow("comma operator") << "x1, x2" << false;
    QTest::newRow("pow one argument") << "pow(x1)" << false;
    QTest::newRow("sin two arguments") << "sin(x1, x2)" << false;
    QTest::newRow("function without bracket") << "sin x1" << false;
    QTest::newRow("open bracket") << "(x1 + 1" << false;
    QTest::newRow("close bracket") << "x1 + 1)" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("operator only") << "+" << false;
    QTest::newRow("two values") << "x1 x2" << false;
    QTest::newRow("number runs into a name") << "2x1" << false;
    QTest::newRow("two points") << "1.2.3" << false;
    QTest::newRow("lone point") << "." << false;
    QTest::newRow("newline") << "x1\n+ 1" << false;
    QTest::newRow("10 000 characters") << QString(4999, QLatin1Char('1'))
                                              .append(QStringLiteral("+"))
                                              .append(QString(5000, QLatin1Char('1')))
                                       << false;
    // With the next row this pins the length limit: 1 + 127 x 2 = 255 characters pass, 2 + 127 x 2
    // = 256 do not.
    QTest::newRow("255 characters")
        << QStringLiteral("1") + QStringLiteral("+1").repeated(127) << true;
    QTest::newRow("256 characters")
        << QStringLiteral("x1") + QStringLiteral("+1").repeated(127) << false;
    // Only 81 characters and correctly paired, so it is the nesting of 40 brackets that is
    // refused, not the length.
    QTest::newRow("deep brackets")
        << QString(40, QLatin1Char('(')) + QStringLiteral("1") + QString(40, QLatin1Char(')'))
        << false;
    // At 101 characters this is within the length limit; the run of signs itself is refused,
    // although a single sign is allowed.
    QTest::newRow("long sign run") << QString(100, QLatin1Char('-')) + QStringLiteral("1") << false;
}

void tst_formula::enteredFormulas()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(cFormula::isValid(text, cFormula::Entered), valid);
}

void tst_formula::scriptForm_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("translated") << "Math.sqrt(x1) + Math.pow(x2, 2)" << true;
    // The two forms exclude each other: this text is valid as Entered and refused as Script.
    QTest::newRow("plain name") << "sqrt(x1)" << false;
    QTest::newRow("twice translated") << "Math.Math.sin(1)" << false;
    // The prefix alone is not enough, the member behind it must be one of the language's functions
    // too.
    QTest::newRow("other member") << "Math.random()" << false;
    QTest::newRow("other object") << "Object.sin(1)" << false;
}

void tst_formula::scriptForm()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(cFormula::isValid(text, cFormula::Script), valid);
}

void tst_formula::argumentsUsed()
{
    unsigned mask = 0;
    QVERIFY(cFormula::isValid(QStringLiteral("x4 * sin(x2)"), cFormula::Entered, &mask));
    // Bit n - 1 stands for xn: x2 sets 2 and x4 sets 8, together 0xA.
    QCOMPARE(mask, 0xAu);
    QVERIFY(cFormula::isValid(QStringLiteral("2"), cFormula::Entered, &mask));
    // The mask still held 0xA from the call before, so isValid must overwrite it and not just add
    // bits.
    QCOMPARE(mask, 0u);
}

void tst_formula::translation()
{
    QCOMPARE(cFormula::translate(QStringLiteral("sqrt(x1)")), QStringLiteral("Math.sqrt(x1)"));
    QCOMPARE(cFormula::translate(QStringLiteral("pow(abs(x1),2)+cos(sin(x2))")),
        QStringLiteral("Math.pow(Math.abs(x1),2)+Math.cos(Math.sin(x2))"));
    // translate does not check its input. Script given to it gets a second prefix, and the doubled
    // form is what isValid refuses as Script.
    QCOMPARE(
        cFormula::translate(QStringLiteral("Math.sin(1)")), QStringLiteral("Math.Math.sin(1)"));
}

void tst_formula::evaluation_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<double>("x1");
    QTest::addColumn<double>("x2");
    QTest::addColumn<bool>("error");
    QTest::addColumn<double>("expected"); // NaN: a result that is not a number
    // evaluation() passes 1.0 for x3 and x4, hence 1 + 2 + 1 + 1 = 5.
    QTest::newRow("sum") << "x1 + x2 + x3 + x4" << 1.0 << 2.0 << false << 5.0;
    QTest::newRow("sqrt") << "Math.sqrt(x1)" << 16.0 << 0.0 << false << 4.0;
    // Bound values, not pasted text: 5 - (-3) is 8, not "5--3".
    QTest::newRow("minus a negative") << "x1-x2" << 5.0 << -3.0 << false << 8.0;
    QTest::newRow("full precision") << "x1 - 1234567" << 1234567.25 << 0.0 << false << 0.25;
    // Reading the second minus as a sign would give 5 - 3 negated = 8; the row wants an error
    // instead.
    QTest::newRow("decrement is no operator") << "x1--x2" << 5.0 << 3.0 << true << NaN;
    // An infinite result still counts as a number and not as an error.
    QTest::newRow("division by zero")
        << "x1/0" << 1.0 << 0.0 << false << std::numeric_limits<double>::infinity();
    QTest::newRow("refused text") << "while(1){}" << 1.0 << 1.0 << true << NaN;
    QTest::newRow("refused member") << "Math.random()" << 1.0 << 1.0 << true << NaN;
    // A missing argument that the formula uses makes the result NaN, which is also no error.
    QTest::newRow("missing argument") << "x1 + x2" << 1.0 << NaN << false << NaN;
}

void tst_formula::evaluation()
{
    QFETCH(QString, script);
    QFETCH(double, x1);
    QFETCH(double, x2);
    QFETCH(bool, error);
    QFETCH(double, expected);
    cFormulaEngine engine;
    const QScriptValue r = engine.evaluate(script, { x1, x2, 1.0, 1.0 });
    QCOMPARE(r.isError(), error);
    // Error rows have no number to compare; their expected value is only a filler.
    if (error)
        return;
    QVERIFY(r.isNumber());
    // NaN is not equal to itself, so it needs a check of its own.
    if (std::isnan(expected))
        QVERIFY(std::isnan(r.toNumber()));
    else
        QCOMPARE(r.toNumber(), expected);
}

void tst_formula::unusedMissingArgumentDoesNotMatter()
{
    cFormulaEngine engine;
    const QScriptValue r = engine.evaluate(QStringLiteral("x1 * 2"), { 3.0, NaN, NaN, NaN });
    QCOMPARE(r.toNumber(), 6.0);
}

void tst_formula::overBudgetIsAborted()
{
    cFormulaEngine engine;
    engine.setBudgetMs(0); // every evaluation is over budget at its first step
    const QScriptValue r = engine.evaluate(QStringLiteral("x1 + 1"), { 1.0, 1.0, 1.0, 1.0 });
    QVERIFY(engine.lastAborted());
    QVERIFY(r.isError());
    // The same engine is used again: an abort must not stick, and the next evaluation has to clear
    // lastAborted.
    engine.setBudgetMs(cFormulaEngine::defaultBudgetMs);
    QCOMPARE(engine.evaluate(QStringLiteral("x1 + 1"), { 1.0, 1.0, 1.0, 1.0 }).toNumber(), 2.0);
    QVERIFY(!engine.lastAborted());
}

void tst_formula::hostileTextsReturnPromptly()
{
    // evaluate is given these texts directly, without a call of isValid first, so it has to refuse
    // them itself. The last one is proper arithmetic of 7501 characters and fails on length alone.
    const QStringList texts { QStringLiteral("while(1){}"), QStringLiteral("do {} while(1)"),
        QStringLiteral("for(;;);"), QStringLiteral("(function f(){f()})()"),
        QStringLiteral("Math.random()"), QStringLiteral("x10"), QStringLiteral("'text'"),
        QString(10000, QLatin1Char('(')),
        QStringLiteral("x1+").repeated(2500) + QStringLiteral("1") };
    cFormulaEngine engine;
    for (const QString& text : texts) {
        QElapsedTimer t;
        t.start();
        const QScriptValue r = engine.evaluate(text, { 1.0, 1.0, 1.0, 1.0 });
        QVERIFY2(r.isError(), qPrintable(text.left(40)));
        // A loose bound: a hang would never return at all.
        QVERIFY2(t.elapsed() < 2000, qPrintable(text.left(40)));
    }
}

QTEST_GUILESS_MAIN(tst_formula)
#include "tst_formula.moc"
