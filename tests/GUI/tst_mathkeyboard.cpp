// The formula keyboard: what each key types, word-wise backspace, and the
// old formula back on cancel or Escape.
#include "GUI/mathKeyboard.h"
#include "support/LogCapture.h"
#include "support/TempRoot.h"
#include "support/TouchKeys.h"

#include <QButtonGroup>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// Finds the formula field by its object name. The tests use the result without a null check, so
// the form must keep a QLineEdit called textEdit.
QLineEdit* edit(mathKeyboard& kb)
{
    return kb.findChild<QLineEdit*>(QStringLiteral("textEdit"));
}

QPushButton* button(mathKeyboard& kb, const char* name)
{
    return kb.findChild<QPushButton*>(QLatin1String(name));
}

// Taps the keys in list order, finding each by the label it shows, so "x1" is one tap and not two.
// QVERIFY2 returns from this helper only: a missing label marks the test as failed and skips the
// remaining taps, but the calling test goes on.
void tapAll(mathKeyboard& kb, const QStringList& labels)
{
    for (const QString& l : labels) {
        QAbstractButton* k = TouchKeys::key(&kb, l);
        QVERIFY2(k, qPrintable(l));
        TouchKeys::tap(k);
    }
}

void showKeyboard(mathKeyboard& kb)
{
    kb.show();
    QVERIFY(QTest::qWaitForWindowExposed(&kb));
}

} // namespace

class tst_mathkeyboard : public QObject
{
    Q_OBJECT

private slots:
    // Stays first: Qt Test runs the slots in the order they are declared, and the result is
    // static, so a keyboard built by another test would already have set it.
    void resultEmptyBeforeAnyKeyboard();
    void form();
    void appendAndApply();
    void keysTypeTheirLabels();
    void backspaceWordWise_data();
    void backspaceWordWise();
    void backspaceSelection();
    void cancelAndEscape();
    void longFormula();
    void backspacePicture();
};

void tst_mathkeyboard::resultEmptyBeforeAnyKeyboard()
{
    QCOMPARE(mathKeyboard::getcustomstring(), QString());
}

void tst_mathkeyboard::form()
{
    mathKeyboard kb;
    QCOMPARE(kb.windowTitle(), QStringLiteral("Dialog"));
    // Equal minimum and maximum sizes make the window a fixed 808 x 484.
    QCOMPARE(kb.minimumSize(), QSize(808, 484));
    QCOMPARE(kb.maximumSize(), QSize(808, 484));
    QVERIFY(kb.styleSheet().contains("QDialog {\nbackground-color: rgb(238, 243, 250);;\n}"));
    QCOMPARE(edit(kb)->maxLength(), 100);
    QCOMPARE(edit(kb)->maximumHeight(), 50);
    QCOMPARE(edit(kb)->font().pointSize(), 20);
    const QList<QAbstractButton*> keys = kb.findChild<QButtonGroup*>("buttonGroup")->buttons();
    // 27 matches the labels tapped across these tests: ten digits, x1 to x4, five function names
    // and the eight signs + - * / . , ( and ). Backspace types nothing and stays out of the group.
    QCOMPARE(keys.size(), 27);
    QVERIFY(!keys.contains(button(kb, "pushButton_backspace")));
    const QStringList names = { "pushButton_0", "pushButton_9", "pushButton_plus",
        "pushButton_minus", "pushButton_del", "pushButton_multy", "pushButton_dot",
        "pushButton_comma", "pushButton_lBracket", "pushButton_rBracket", "pushButton_cos",
        "pushButton_sin", "pushButton_sqrt", "pushButton_pow", "pushButton_abs", "pushButton_X1",
        "pushButton_X4", "pushButton_backspace" };
    for (const QString& n : names) {
        QPushButton* b = kb.findChild<QPushButton*>(n);
        QVERIFY2(b, qPrintable(n));
        QCOMPARE(b->minimumSize(), QSize(60, 60));
        QCOMPARE(b->maximumSize(), QSize(60, 60));
        // Without focus of their own, the keys leave it in the formula field when they are tapped.
        QCOMPARE(b->focusPolicy(), Qt::NoFocus);
        QVERIFY(b->font().bold());
    }
    QCOMPARE(button(kb, "pushButton_del")->text(), QStringLiteral("/"));
    QCOMPARE(button(kb, "pushButton_multy")->text(), QStringLiteral("*"));
    QCOMPARE(button(kb, "pushButton_apply")->text(), QStringLiteral("ПРИМЕНИТЬ"));
    QCOMPARE(button(kb, "pushButton_cancel")->text(), QStringLiteral("ОТМЕНИТЬ"));
    QVERIFY(button(kb, "pushButton_backspace")->text().isEmpty());
    QCOMPARE(button(kb, "pushButton_backspace")->iconSize(), QSize(40, 40));
    // The function names keep their letters apart and a margin to their
    // 60 px keys' edges.
    for (const char* n : { "pushButton_cos", "pushButton_sin", "pushButton_sqrt", "pushButton_pow",
             "pushButton_abs" }) {
        QPushButton* b = button(kb, n);
        QCOMPARE(b->font().letterSpacing(), 0.0);
        const int text = QFontMetrics(b->font()).horizontalAdvance(b->text());
        // With 6 px kept free on both sides, a name may take at most 60 - 12 = 48 px.
        QVERIFY2(
            text + 2 * 6 <= 60, qPrintable(QStringLiteral("%1: %2 px").arg(b->text()).arg(text)));
    }
}

void tst_mathkeyboard::appendAndApply()
{
    TempRoot root;
    LogCapture log;
    // The old formula is handed over through a static, so it is set before the keyboard is built.
    // The result already equals it before any key is tapped.
    mathKeyboard::olderprop = QStringLiteral("x1+x2");
    mathKeyboard kb;
    QCOMPARE(mathKeyboard::getcustomstring(), QStringLiteral("x1+x2"));
    showKeyboard(kb);
    // "x1+x2" has five characters, so position 5 is its end and the next taps append instead of
    // inserting.
    QCOMPARE(edit(kb)->cursorPosition(), 5);
    tapAll(kb, { "*", "2" });
    TouchKeys::tap(button(kb, "pushButton_apply"));
    QVERIFY(!kb.isVisible());
    QCOMPARE(mathKeyboard::getcustomstring(), QStringLiteral("x1+x2*2"));
    QVERIFY(log.entries().isEmpty());
}

void tst_mathkeyboard::keysTypeTheirLabels()
{
    // The static keeps its value from one test to the next, so it is cleared to start with an
    // empty field.
    mathKeyboard::olderprop.clear();
    mathKeyboard kb;
    showKeyboard(kb);
    tapAll(kb, { "cos" });
    QCOMPARE(edit(kb)->text(), QStringLiteral("cos"));
    tapAll(kb, { "(", "x1", ")" });
    QCOMPARE(edit(kb)->text(), QStringLiteral("cos(x1)"));
    // Empties the field so that the second batch can be compared as a plain chain of its labels in
    // tapping order.
    edit(kb)->clear();
    tapAll(kb,
        { "sin", "sqrt", "pow", "abs", "x2", "x3", "x4", "1", "3", "4", "5", "6", "7", "8", "9",
            "0", "+", "-", "/", ".", "," });
    QCOMPARE(edit(kb)->text(), QStringLiteral("sinsqrtpowabsx2x3x4134567890+-/.,"));
}

void tst_mathkeyboard::backspaceWordWise_data()
{
    QTest::addColumn<QString>("old");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QString>("after");
    QTest::newRow("function name") << "x1+" << QStringList { "sqrt" } << "x1+";
    QTest::newRow("variable") << "2*" << QStringList { "x1" } << "2*";
    // One backspace takes back both digits: the unit is the whole number in the text, not the last
    // tap. The bracket before it ends the word and stays.
    QTest::newRow("number") << "abs(" << QStringList { "1", "2" } << "abs(";
}

void tst_mathkeyboard::backspaceWordWise()
{
    QFETCH(QString, old);
    QFETCH(QStringList, typed);
    QFETCH(QString, after);
    mathKeyboard::olderprop = old;
    mathKeyboard kb;
    showKeyboard(kb);
    tapAll(kb, typed);
    TouchKeys::tap(button(kb, "pushButton_backspace"));
    QCOMPARE(edit(kb)->text(), after);
}

void tst_mathkeyboard::backspaceSelection()
{
    mathKeyboard::olderprop = QStringLiteral("sqrt(x1)+x2");
    mathKeyboard kb;
    showKeyboard(kb);
    // Selects four characters from index 4, the "(x1)" of "sqrt(x1)+x2". Backspace then removes
    // just the selection, so the word "sqrt" before it is left whole.
    edit(kb)->setSelection(4, 4);
    TouchKeys::tap(button(kb, "pushButton_backspace"));
    QCOMPARE(edit(kb)->text(), QStringLiteral("sqrt+x2"));
}

void tst_mathkeyboard::cancelAndEscape()
{
    mathKeyboard::olderprop = QStringLiteral("x1*2");
    {
        mathKeyboard kb;
        showKeyboard(kb);
        tapAll(kb, { "+", "x3" });
        TouchKeys::tap(button(kb, "pushButton_cancel"));
        // Without the restore the result would be "x1*2+x3", the text in the field when cancel was
        // tapped.
        QCOMPARE(mathKeyboard::getcustomstring(), QStringLiteral("x1*2"));
    }
    // exec() below blocks until the dialog closes, so the taps are queued beforehand and run
    // inside its event loop, where the keyboard is the active modal widget.
    QTimer::singleShot(0, [] {
        auto* kb = qobject_cast<mathKeyboard*>(QApplication::activeModalWidget());
        QVERIFY(kb);
        tapAll(*kb, { "-", "1" });
        QTest::keyClick(kb, Qt::Key_Escape);
    });
    mathKeyboard kb;
    kb.exec();
    QCOMPARE(mathKeyboard::getcustomstring(), QStringLiteral("x1*2"));
}

void tst_mathkeyboard::longFormula()
{
    QString old;
    for (int i = 0; i < 40; ++i)
        old += QStringLiteral("x1+");
    QCOMPARE(old.size(), 120);
    mathKeyboard::olderprop = old;
    mathKeyboard kb;
    showKeyboard(kb);
    tapAll(kb, { "5" });
    TouchKeys::tap(button(kb, "pushButton_apply"));
    // Forty times "x1+" is 120 characters and the field holds 100, so 33 whole groups and one "x"
    // remain. The field is then full, and the tapped "5" is not taken in.
    QCOMPARE(mathKeyboard::getcustomstring(), old.left(100));
}

void tst_mathkeyboard::backspacePicture()
{
    TempRoot root;
    {
        mathKeyboard kb; // no picture: an empty key, no failure
        QVERIFY(button(kb, "pushButton_backspace")->icon().isNull());
    }
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    // QImage::save() creates no directories, so the path has to exist first. The picture is saved
    // before the second keyboard is built, as its icon is checked straight after construction.
    QVERIFY(QDir().mkpath(root.file("/opt")));
    QVERIFY(image.save(root.file("/opt/backspace.png")));
    mathKeyboard kb;
    QVERIFY(!button(kb, "pushButton_backspace")->icon().isNull());
}

// QTEST_MAIN supplies the QApplication the widgets need. The moc file is included below because
// the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(tst_mathkeyboard)
#include "tst_mathkeyboard.moc"
