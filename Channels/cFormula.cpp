/*
 * Checks formula text against a small closed language and turns the entered form into script.
 * isValid limits the length, splits the text into tokens and runs a recursive descent parser over
 * them, which also collects the arguments used. The text is only judged here and no value is
 * computed. The two forms differ in how functions are spelled, bare or behind "Math.", and each
 * form refuses the other's spelling. translate does plain text replacement and does no checking of
 * its own.
 */
#include "Channels/cFormula.h"

#include <QStringList>

namespace {

enum TokenKind {
    TokNumber,
    TokArgument,
    TokFunction,
    TokOperator,
    TokOpen,
    TokClose,
    TokComma,
    TokEnd
};

// A default token is a TokEnd, which tokenize relies on to close the list.
struct Token
{
    TokenKind kind = TokEnd;
    QChar op;
    int arity = 0; // functions
    int argument = 0; // arguments: 1..4
};

// None of these names occurs inside another or inside "Math.", so translate can replace them one
// after another without touching a prefix it has just inserted. A new name has to keep that true,
// and needs its arity set in both branches of tokenize.
const QStringList& functionNames()
{
    static const QStringList names { QStringLiteral("sin"), QStringLiteral("cos"),
        QStringLiteral("sqrt"), QStringLiteral("pow"), QStringLiteral("abs") };
    return names;
}

// ASCII letters only. Underscore and dollar sign belong to no accepted name, but counting them
// here makes "$x1" one unknown name that is refused whole.
bool isNameStart(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('_')
        || c == QLatin1Char('$');
}

// QChar's isDigit also takes digits of other scripts, so such a digit after "x1" makes a longer,
// unknown name instead of ending the argument.
bool isNameChar(QChar c)
{
    return isNameStart(c) || c.isDigit();
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Splits the text into tokens; false at any character or name outside the
// language.
bool tokenize(const QString& text, cFormula::Form form, QVector<Token>* out)
{
    int i = 0;
    const int n = text.size();
    while (i < n) {
        const QChar c = text.at(i);
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            ++i;
            continue;
        }
        Token t;
        if (isDigit(c) || c == QLatin1Char('.')) {
            // Counts digits on both sides of the point, so "5." and ".5" pass while "." alone
            // fails. There is no exponent form: "1e5" is refused because a name character follows
            // the number.
            int digits = 0;
            while (i < n && isDigit(text.at(i)))
                ++i, ++digits;
            if (i < n && text.at(i) == QLatin1Char('.')) {
                ++i;
                while (i < n && isDigit(text.at(i)))
                    ++i, ++digits;
            }
            // A number runs into no name ("2x1") and is not a lone point.
            if (digits == 0
                || (i < n && (isNameChar(text.at(i)) || text.at(i) == QLatin1Char('.'))))
                return false;
            t.kind = TokNumber;
        } else if (isNameStart(c)) {
            const int start = i;
            while (i < n && isNameChar(text.at(i)))
                ++i;
            QString name = text.mid(start, i - start);
            // In the script form a function is reached only through "Math." with the point
            // directly after the name. A bare "sin" there falls through to the refusal, as does
            // "Math" in an entered formula.
            if (form == cFormula::Script && name == QLatin1String("Math") && i < n
                && text.at(i) == QLatin1Char('.')) {
                // Steps over the point, so member is where the function's name begins.
                const int member = ++i;
                while (i < n && isNameChar(text.at(i)))
                    ++i;
                const QString function = text.mid(member, i - member);
                if (!functionNames().contains(function))
                    return false;
                t.kind = TokFunction;
                t.arity = function == QLatin1String("pow") ? 2 : 1;
            } else if (name.size() == 2 && name.at(0) == QLatin1Char('x')
                && name.at(1) >= QLatin1Char('1') && name.at(1) <= QLatin1Char('4')) {
                t.kind = TokArgument;
                t.argument = name.at(1).digitValue();
            } else if (form == cFormula::Entered && functionNames().contains(name)) {
                t.kind = TokFunction;
                t.arity = name == QLatin1String("pow") ? 2 : 1;
            } else {
                return false;
            }
        } else if (c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('*')
            || c == QLatin1Char('/')) {
            t.kind = TokOperator;
            t.op = c;
            ++i;
        } else if (c == QLatin1Char('(')) {
            t.kind = TokOpen;
            ++i;
        } else if (c == QLatin1Char(')')) {
            t.kind = TokClose;
            ++i;
        } else if (c == QLatin1Char(',')) {
            t.kind = TokComma;
            ++i;
        } else {
            return false;
        }
        out->append(t);
    }
    // The closing TokEnd lets the parser look at the current token without a bounds check.
    out->append(Token());
    return true;
}

// Recursive descent over the tokens:
//   expression = term { ("+" | "-") term }
//   term       = factor { ("*" | "/") factor }
//   factor     = ("+" | "-") factor | number | argument
//              | function "(" expression { "," expression } ")" | "(" expression ")"
class Parser
{
public:
    // Keeps a reference, so the token list must outlive the parser and stay unchanged.
    explicit Parser(const QVector<Token>& tokens)
        : m_tokens(tokens)
    {
    }

    // The whole list must be used up: "x1 x2" and "(x1))" both start with a good expression and
    // fail on what is left over.
    bool parse() { return expression(0) && peek().kind == TokEnd; }

    // Bit k - 1 is set for xk, so "x1+x3" gives 5. It is complete only after parse() has returned
    // true.
    unsigned mask = 0;

private:
    const Token& peek() const { return m_tokens.at(m_pos); }
    // Never steps past the end token, so a text cut short, such as "sin(", keeps getting TokEnd
    // and fails instead of running off the list.
    const Token& take()
    {
        const Token& t = m_tokens.at(m_pos);
        if (t.kind != TokEnd)
            ++m_pos;
        return t;
    }
    bool isOperator(QChar a, QChar b) const
    {
        return peek().kind == TokOperator && (peek().op == a || peek().op == b);
    }

    // depth grows by one for each bracket or function argument entered, so the check here bounds
    // the recursion, and with it the stack a hostile or damaged text can use.
    bool expression(int depth)
    {
        if (depth > cFormula::maxDepth || !term(depth))
            return false;
        while (isOperator(QLatin1Char('+'), QLatin1Char('-'))) {
            take();
            if (!term(depth))
                return false;
        }
        return true;
    }

    bool term(int depth)
    {
        if (!factor(depth))
            return false;
        while (isOperator(QLatin1Char('*'), QLatin1Char('/'))) {
            take();
            if (!factor(depth))
                return false;
        }
        return true;
    }

    bool factor(int depth)
    {
        // Signs count towards the depth: a long run of them nests as deep.
        int signs = 0;
        while (isOperator(QLatin1Char('+'), QLatin1Char('-'))) {
            take();
            if (++signs > cFormula::maxDepth)
                return false;
        }
        const Token t = take();
        switch (t.kind) {
        case TokNumber:
            return true;
        case TokArgument:
            mask |= 1u << (t.argument - 1);
            return true;
        case TokOpen:
            return expression(depth + 1) && take().kind == TokClose;
        case TokFunction: {
            if (take().kind != TokOpen || !expression(depth + 1))
                return false;
            // The arity fixes the number of commas. "pow(x1)" fails here because a bracket stands
            // where the comma must be, and "sin(x1,x2)" fails below because a comma stands where
            // the bracket must be.
            for (int k = 1; k < t.arity; ++k) {
                if (take().kind != TokComma || !expression(depth + 1))
                    return false;
            }
            return take().kind == TokClose;
        }
        default:
            return false;
        }
    }

    const QVector<Token>& m_tokens;
    int m_pos = 0;
};

} // namespace

// The length is checked first, so an overlong text costs no further work. argumentMask is written
// only on success; after a refusal the caller's variable keeps its old content.
bool cFormula::isValid(const QString& text, Form form, unsigned* argumentMask)
{
    // The script form is longer by the five-letter prefixes.
    const int limit = form == Entered ? maxLength : maxLength * 6;
    if (text.size() > limit)
        return false;
    QVector<Token> tokens;
    if (!tokenize(text, form, &tokens))
        return false;
    Parser parser(tokens);
    if (!parser.parse())
        return false;
    if (argumentMask)
        *argumentMask = parser.mask;
    return true;
}

// To be called once, on an entered formula: a second pass would give "Math.Math.sin", which
// isValid refuses in the script form.
QString cFormula::translate(const QString& formula)
{
    QString script = formula;
    for (const QString& name : functionNames())
        script.replace(name, QStringLiteral("Math.") + name);
    return script;
}
