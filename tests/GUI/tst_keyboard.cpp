// The on-screen text keyboard, tapped key by key on the offscreen platform:
// the result contract, caps and language tables, masks, and what reaches
// "./Log.txt".
#include "GUI/keyboard.h"
#include "Grafika/MyComboBox.h"
#include "support/LogCapture.h"
#include "support/TempRoot.h"
#include "support/TouchKeys.h"

#include <QButtonGroup>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

QLineEdit* edit(keyboard& kb)
{
    return kb.findChild<QLineEdit*>(QStringLiteral("textEdit"));
}

// Finds the named function keys. Character keys are looked up by place or label instead.
QPushButton* button(keyboard& kb, const char* name)
{
    return kb.findChild<QPushButton*>(QLatin1String(name));
}

// The character key at a place of the frame.
QAbstractButton* keyAt(keyboard& kb, int x, int y)
{
    // A key's place stays the same while caps and language change its label, so the place is the
    // steady way to find it. The corner must match exactly; otherwise the result is null.
    const QList<QAbstractButton*> keys = kb.findChild<QButtonGroup*>("buttonGroup")->buttons();
    for (QAbstractButton* k : keys) {
        if (k->geometry().topLeft() == QPoint(x, y))
            return k;
    }
    return nullptr;
}

void showKeyboard(keyboard& kb)
{
    kb.show();
    QVERIFY(QTest::qWaitForWindowExposed(&kb));
}

// Index 0 is Eng. and 1 is Рус. The box signals a change only when the index differs, so choosing
// the current language again triggers nothing.
void chooseLanguage(keyboard& kb, int index)
{
    kb.findChild<MyComboBox*>("comboBox")->setCurrentIndex(index);
}

// The path is relative, so the current directory decides which log is read. A missing file reads
// as empty, so a check that some text is absent means something only once the content is known to
// be non-empty.
QByteArray logFile()
{
    QFile f(QStringLiteral("Log.txt"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Each test makes its own keyboard, but olderprop and the result are reached through the class and
// outlive it. A test that depends on the old text must therefore set olderprop before it
// constructs the keyboard.
class tst_keyboard : public QObject
{
    Q_OBJECT

private slots:
    // Must stay the first slot: Qt Test runs them in declaration order, and the later tests leave
    // text behind in the shared strings.
    void resultEmptyBeforeAnyKeyboard();
    void form();
    void typeAndConfirm();
    void cancelReturnsOldText();
    void escapeReturnsOldText();
    void confirmWithoutChange();
    void spaceBackspaceAndSelection();
    void capsAndLanguage_data();
    void capsAndLanguage();
    void fixedKeys();
    void capsKeyLook();
    void longOldText();
    void typedTextClearOfFrame();
    void inputMask();
    void passwordNeverLogged();
    void secretFieldsFromTheirOwner_data();
    void secretFieldsFromTheirOwner();
};

void tst_keyboard::resultEmptyBeforeAnyKeyboard()
{
    QCOMPARE(keyboard::getcustomstring(), QString());
    QCOMPARE(keyboard::olderprop, QString());
}

// Checks the form as constructed, without showing it, so nothing here depends on a window being
// exposed.
void tst_keyboard::form()
{
    keyboard kb;
    QCOMPARE(kb.objectName(), QStringLiteral("keyboard"));
    QCOMPARE(kb.windowTitle(), QStringLiteral("Virtual Keyboard"));
    QCOMPARE(kb.size(), QSize(808, 484));
    QCOMPARE(kb.maximumSize(), QSize(1280, 800));
    QCOMPARE(kb.styleSheet(), QStringLiteral("background-color: rgb(238, 243, 250);"));
    // isHidden() is needed here because isVisible() is false for every child of a form that isn't
    // shown.
    QVERIFY(kb.findChild<QLabel*>("labelWarning")->isHidden());
    QCOMPARE(edit(kb)->maxLength(), 100);
    QCOMPARE(edit(kb)->echoMode(), QLineEdit::Normal);
    QCOMPARE(edit(kb)->focusPolicy(), Qt::ClickFocus);
    auto* frame = kb.findChild<QFrame*>("frame");
    QCOMPARE(frame->minimumSize(), QSize(788, 371));
    QCOMPARE(frame->maximumSize(), QSize(788, 371));

    const QList<QAbstractButton*> keys = kb.findChild<QButtonGroup*>("buttonGroup")->buttons();
    QCOMPARE(keys.size(), 54);
    // A set drops duplicates, so 54 ids for 54 keys means no two keys share one.
    QSet<int> ids;
    for (QAbstractButton* k : keys) {
        ids << kb.findChild<QButtonGroup*>("buttonGroup")->id(k);
        QCOMPARE(k->size(), QSize(50, 50));
        QCOMPARE(k->font().family(), QStringLiteral("Open Sans"));
        QCOMPARE(k->font().pointSize(), 18);
        QVERIFY(k->font().bold());
    }
    QCOMPARE(ids.size(), 54);
    // Keys that took the focus would pull it from the text field at each tap, so only the field
    // itself may get it, by a click.
    for (QPushButton* b : kb.findChildren<QPushButton*>())
        QCOMPARE(b->focusPolicy(), Qt::NoFocus);

    // Places of a few keys: (label, x, y).
    QCOMPARE(keyAt(kb, 10, 10)->text(), QStringLiteral("1"));
    QCOMPARE(keyAt(kb, 710, 10)->text(), QStringLiteral("["));
    QCOMPARE(keyAt(kb, 730, 70)->text(), QStringLiteral("'"));
    QCOMPARE(keyAt(kb, 650, 130)->text(), QStringLiteral(">"));
    // Two keys carry "-", here and in the row below. That is why tests find them by place and not
    // by label.
    QCOMPARE(keyAt(kb, 150, 190)->text(), QStringLiteral("-"));
    QCOMPARE(keyAt(kb, 410, 250)->text(), QStringLiteral("-"));
    QCOMPARE(keyAt(kb, 210, 250)->text(), QStringLiteral("°C"));
    QCOMPARE(keyAt(kb, 610, 250)->text(), QStringLiteral("√"));

    QCOMPARE(button(kb, "capsButton")->geometry(), QRect(710, 130, 71, 50));
    QCOMPARE(button(kb, "capsButton")->text(), QStringLiteral("caps"));
    QCOMPARE(button(kb, "spaceButton")->geometry(), QRect(210, 190, 431, 50));
    QVERIFY(!button(kb, "spaceButton")->font().bold());
    QCOMPARE(button(kb, "backspaceButton")->geometry(), QRect(650, 190, 131, 50));
    QCOMPARE(button(kb, "backspaceButton")->text(), QStringLiteral("← Backspace"));
    QCOMPARE(button(kb, "pushButton_13")->geometry(), QRect(100, 310, 230, 50));
    QCOMPARE(button(kb, "pushButton_13")->text(), QStringLiteral("OK"));
    QCOMPARE(button(kb, "pushButton_59")->geometry(), QRect(450, 310, 230, 50));
    QCOMPARE(button(kb, "pushButton_59")->text(), QStringLiteral("ОТМЕНА"));

    auto* language = kb.findChild<MyComboBox*>("comboBox");
    QVERIFY(language);
    QCOMPARE(language->geometry(), QRect(670, 250, 111, 50));
    QCOMPARE(language->count(), 2);
    QCOMPARE(language->itemText(0), QStringLiteral("Eng."));
    QCOMPARE(language->itemText(1), QStringLiteral("Рус."));
    QCOMPARE(language->currentIndex(), 0);
    QCOMPARE(language->maxVisibleItems(), 10);
    // The form's sheet follows the box's own.
    QVERIFY(language->styleSheet().startsWith(MyComboBox::baseSheet));
    QVERIFY(language->styleSheet().endsWith(
        QStringLiteral("QComboBox::drop-down {\n\twidth:30px;\n }")));
}

void tst_keyboard::typeAndConfirm()
{
    TempRoot root;
    LogCapture log;
    keyboard::olderprop = QStringLiteral("abc");
    keyboard kb;
    // The result equals the old text as soon as the keyboard exists, so leaving it in any way
    // other than OK gives back the old text.
    QCOMPARE(keyboard::getcustomstring(), QStringLiteral("abc"));
    showKeyboard(kb);
    QCOMPARE(edit(kb)->text(), QStringLiteral("abc"));
    // The cursor starts behind the last character, so typing appends: "abc" and "d" give "abcd".
    QCOMPARE(edit(kb)->cursorPosition(), 3);
    QVERIFY(TouchKeys::type(&kb, "d"));
    TouchKeys::tap(button(kb, "pushButton_13"));
    QVERIFY(!kb.isVisible());
    QCOMPARE(keyboard::getcustomstring(), QStringLiteral("abcd"));
    // Confirming writes exactly one entry that quotes the old and the new text, with kind 2 and
    // category 4.
    QCOMPARE(log.entries(),
        (QList<LogCapture::Entry> {
            { QStringLiteral("Изменение с клавиатуры \"abc\" > \"abcd\""), 2, 4 } }));
}

void tst_keyboard::cancelReturnsOldText()
{
    TempRoot root;
    LogCapture log;
    keyboard::olderprop = QStringLiteral("abc");
    keyboard kb;
    showKeyboard(kb);
    QVERIFY(TouchKeys::type(&kb, "xyz1"));
    // Takes off the "1" just typed, so "abcxyz1" becomes "abcxyz". The edit is real, yet
    // cancelling drops it and logs nothing.
    TouchKeys::tap(button(kb, "backspaceButton"));
    QCOMPARE(edit(kb)->text(), QStringLiteral("abcxyz"));
    TouchKeys::tap(button(kb, "pushButton_59"));
    QVERIFY(!kb.isVisible());
    QCOMPARE(keyboard::getcustomstring(), QStringLiteral("abc"));
    QVERIFY(log.entries().isEmpty());
}

void tst_keyboard::escapeReturnsOldText()
{
    TempRoot root;
    LogCapture log;
    keyboard::olderprop = QStringLiteral("old");
    QString result = QStringLiteral("unset");
    // exec() blocks until the keyboard closes, so the input has to be queued beforehand. The timer
    // fires inside exec()'s own event loop, where the keyboard is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* kb = qobject_cast<keyboard*>(QApplication::activeModalWidget());
        QVERIFY(kb);
        QVERIFY(TouchKeys::type(kb, "new"));
        QTest::keyClick(kb, Qt::Key_Escape);
    });
    keyboard kb;
    kb.exec();
    result = keyboard::getcustomstring();
    QCOMPARE(result, QStringLiteral("old"));
    QVERIFY(log.entries().isEmpty());
}

void tst_keyboard::confirmWithoutChange()
{
    TempRoot root;
    LogCapture log;
    keyboard::olderprop = QStringLiteral("Кан 1");
    keyboard kb;
    showKeyboard(kb);
    TouchKeys::tap(button(kb, "pushButton_13"));
    QCOMPARE(keyboard::getcustomstring(), QStringLiteral("Кан 1"));
    // OK logs even when nothing was changed, with the same text on both sides.
    QCOMPARE(log.texts(), QStringList { "Изменение с клавиатуры \"Кан 1\" > \"Кан 1\"" });
}

void tst_keyboard::spaceBackspaceAndSelection()
{
    keyboard::olderprop = QStringLiteral("ab");
    keyboard kb;
    showKeyboard(kb);
    TouchKeys::tap(button(kb, "spaceButton"));
    QVERIFY(TouchKeys::type(&kb, "7"));
    // One tap of this key inserts two characters, the degree sign and the C.
    TouchKeys::tap(TouchKeys::key(&kb, "°C"));
    QCOMPARE(edit(kb)->text(), QStringLiteral("ab 7°C"));
    // Selects "ab", which the next typed character replaces as a whole.
    edit(kb)->setSelection(0, 2);
    QVERIFY(TouchKeys::type(&kb, "q"));
    QCOMPARE(edit(kb)->text(), QStringLiteral("q 7°C"));
    // Selects the space and the 7. Backspace removes the selection, not just one character, so "q
    // 7°C" becomes "q°C".
    edit(kb)->setSelection(1, 2);
    TouchKeys::tap(button(kb, "backspaceButton"));
    QCOMPARE(edit(kb)->text(), QStringLiteral("q°C"));
}

void tst_keyboard::capsAndLanguage_data()
{
    // Key place, then the label after each step: caps on, Рус., Eng., caps
    // off, Рус. (caps off).
    QTest::addColumn<QPoint>("place");
    QTest::addColumn<QStringList>("labels");
    // A plain letter has four labels, one for each mix of language and caps. The third step
    // returns to the first label, which shows that caps survives a language change.
    QTest::newRow("q") << QPoint(210, 10) << QStringList { "Q", "Й", "Q", "q", "й" };
    // Caps also swaps some signs: "[" becomes "]" in English, while in Russian the same key is a
    // letter with two cases.
    QTest::newRow("[") << QPoint(710, 10) << QStringList { "]", "Х", "]", "[", "х" };
    QTest::newRow("'") << QPoint(730, 70) << QStringList { "\"", "Э", "\"", "'", "э" };
    // In English caps leaves this key alone; only its Russian letter has two cases.
    QTest::newRow(";") << QPoint(680, 70) << QStringList { ";", "Ж", ";", ";", "ж" };
    QTest::newRow("<") << QPoint(600, 130) << QStringList { "<", "Б", "<", "<", "б" };
    QTest::newRow(">") << QPoint(650, 130) << QStringList { ">", "Ю", ">", ">", "ю" };
    QTest::newRow("m") << QPoint(550, 130) << QStringList { "M", "Ь", "M", "m", "ь" };
    QTest::newRow("l") << QPoint(630, 70) << QStringList { "L", "Д", "L", "l", "д" };
}

void tst_keyboard::capsAndLanguage()
{
    QFETCH(QPoint, place);
    QFETCH(QStringList, labels);
    // With no old text, the field at the end holds just the one label that was typed.
    keyboard::olderprop.clear();
    keyboard kb;
    showKeyboard(kb);
    // Looked up once, before the labels change. The same button object is then followed through
    // every step.
    QAbstractButton* key = keyAt(kb, place.x(), place.y());
    QVERIFY(key);
    QAbstractButton* caps = button(kb, "capsButton");

    TouchKeys::tap(caps);
    QCOMPARE(key->text(), labels[0]);
    chooseLanguage(kb, 1);
    QCOMPARE(key->text(), labels[1]);
    chooseLanguage(kb, 1); // the language shown already: no change
    QCOMPARE(key->text(), labels[1]);
    chooseLanguage(kb, 0);
    QCOMPARE(key->text(), labels[2]);
    TouchKeys::tap(caps);
    QCOMPARE(key->text(), labels[3]);
    chooseLanguage(kb, 1);
    QCOMPARE(key->text(), labels[4]);
    // Caps in Cyrillic and the key types its label.
    TouchKeys::tap(caps);
    QCOMPARE(key->text(), labels[1]);
    TouchKeys::tap(key);
    QCOMPARE(edit(kb)->text(), labels[1]);
    // There is no language 5. The call must leave the labels as they were, still Cyrillic
    // capitals.
    kb.ChangeLanguage(5);
    QCOMPARE(key->text(), labels[1]);
}

void tst_keyboard::fixedKeys()
{
    keyboard kb;
    showKeyboard(kb);
    // "-" is missing from this list because two keys carry it, so a lookup by label couldn't tell
    // them apart; check() finds both by place.
    const QStringList fixed = { "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", ".", ",", ":",
        "*", "/", "+", "(", ")", "^", "√", "°C" };
    // The buttons are kept from the first lookup, so check() compares the same objects each time.
    // A new search by label would miss a label that had moved to another key.
    QList<QAbstractButton*> keys;
    for (const QString& label : fixed) {
        keys << TouchKeys::key(&kb, label);
        QVERIFY2(keys.last(), qPrintable(label));
    }
    QAbstractButton* caps = button(kb, "capsButton");
    auto check = [&] {
        for (int i = 0; i < fixed.size(); ++i)
            QCOMPARE(keys[i]->text(), fixed[i]);
        QCOMPARE(keyAt(kb, 150, 190)->text(), QStringLiteral("-"));
        QCOMPARE(keyAt(kb, 410, 250)->text(), QStringLiteral("-"));
        QCOMPARE(button(kb, "spaceButton")->text(), QStringLiteral("Space"));
        QCOMPARE(button(kb, "pushButton_13")->text(), QStringLiteral("OK"));
    };
    // The calls cover the four mixes of caps and language: English small, English caps, Russian
    // caps, Russian small. The last call checks the way back to the start.
    check();
    TouchKeys::tap(caps);
    check();
    chooseLanguage(kb, 1);
    check();
    TouchKeys::tap(caps);
    check();
    chooseLanguage(kb, 0);
    check();
    // The keyboard never offers the letters of the "{" row.
    for (QAbstractButton* k : kb.findChild<QButtonGroup*>("buttonGroup")->buttons()) {
        QVERIFY(k->text() != "{");
        QVERIFY(k->text() != "ъ");
    }
}

void tst_keyboard::capsKeyLook()
{
    keyboard kb;
    showKeyboard(kb);
    QAbstractButton* caps = button(kb, "capsButton");
    // The key has no sheet of its own until the first tap. Switching caps off again sets a lighter
    // sheet and doesn't bring back the empty one.
    QVERIFY(caps->styleSheet().isEmpty());
    TouchKeys::tap(caps);
    QCOMPARE(caps->text(), QStringLiteral("CAPS"));
    QCOMPARE(caps->styleSheet(),
        QStringLiteral(
            "color: rgb(255, 255, 255);background-color: #1c2d3d;border: 1px solid #0c1d2d;"));
    TouchKeys::tap(caps);
    QCOMPARE(caps->text(), QStringLiteral("caps"));
    QCOMPARE(caps->styleSheet(),
        QStringLiteral(
            "color: rgb(255, 255, 255);background-color: #2c3d4d;border: 1px solid #1c2d3d;"));
}

void tst_keyboard::longOldText()
{
    TempRoot root;
    LogCapture log;
    // 120 characters against a field limit of 100, so the field keeps the 60 Latin letters and 40
    // of the Cyrillic ones.
    const QString old = QString(60, 'a') + QString(60, QChar(0x0436));
    keyboard::olderprop = old;
    keyboard kb;
    showKeyboard(kb);
    QCOMPARE(edit(kb)->text(), old.left(100));
    // The field is already full, so another character must be refused and must not push out an old
    // one.
    QVERIFY(TouchKeys::type(&kb, "z"));
    QCOMPARE(edit(kb)->text(), old.left(100));
    TouchKeys::tap(button(kb, "pushButton_13"));
    QCOMPARE(keyboard::getcustomstring(), old.left(100));
    // The log quotes the old text in full, all 120 characters, while the new text is the 100 the
    // field could hold.
    QCOMPARE(log.texts(),
        QStringList { "Изменение с клавиатуры \"" + old + "\" > \"" + old.left(100) + "\"" });
}

// The typed text keeps 6 px inside its field's frame on either side, its
// start and, scrolled, its end: Qt's line edit drew it 1 px from the frame.
void tst_keyboard::typedTextClearOfFrame()
{
    // The short text shows the gap at the start. A hundred wide letters overflow the field, and
    // with the cursor at the end it is scrolled, which shows the gap on the right.
    for (const QString& text : { QStringLiteral("Wy"), QString(100, QLatin1Char('W')) }) {
        keyboard::olderprop = text;
        keyboard kb;
        showKeyboard(kb);
        QLineEdit* field = edit(kb);
        // One picture with the text and one without. Whatever differs between them is the text's
        // ink, so frame and background need no special handling.
        const QImage with = field->grab().toImage().convertToFormat(QImage::Format_RGB32);
        field->setText(QString());
        const QImage bare = field->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const int middle = bare.height() / 2;
        // The background colour, taken from the middle of the empty field.
        const QRgb ground = bare.pixel(bare.width() / 2, middle);
        // Adds up the differences of the three colour channels. Only a sum above 60 counts, so
        // faint shades at the edges of letters are not taken for ink.
        const auto unlike = [](QRgb a, QRgb b) {
            return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b))
                > 60;
        };
        // The frame's inner columns at mid-height, and the text's ink.
        int frameLeft = 0;
        // Walks inwards from the edge to the first column that stands out from the background, and
        // stops at the middle if there is none.
        while (frameLeft < bare.width() / 2 && !unlike(bare.pixel(frameLeft, middle), ground))
            ++frameLeft;
        int frameRight = bare.width() - 1;
        while (frameRight > bare.width() / 2 && !unlike(bare.pixel(frameRight, middle), ground))
            --frameRight;
        // Start values beyond either end, so the first ink pixel replaces both. If the text drew
        // nothing, inkRight stays -1 and the check after the loops fails.
        int inkLeft = bare.width();
        int inkRight = -1;
        for (int y = 0; y < bare.height(); ++y)
            for (int x = 0; x < bare.width(); ++x)
                if (unlike(with.pixel(x, y), bare.pixel(x, y))) {
                    inkLeft = qMin(inkLeft, x);
                    inkRight = qMax(inkRight, x);
                }
        QVERIFY(inkRight >= 0);
        // Counts only the clear columns in between: with the frame at column 0 and ink from column
        // 7, the room is 7 - 0 - 1 = 6.
        const int roomLeft = inkLeft - frameLeft - 1;
        const int roomRight = frameRight - inkRight - 1;
        // The right gap is asked only of the long text, since the short one ends far from that
        // side.
        QVERIFY2(roomLeft >= 6 && (text.size() < 50 || roomRight >= 6),
            qPrintable(QStringLiteral("%1 chars: %2 px left, %3 px right (frame %4-%5, ink %6-%7)")
                           .arg(text.size())
                           .arg(roomLeft)
                           .arg(roomRight)
                           .arg(frameLeft)
                           .arg(frameRight)
                           .arg(inkLeft)
                           .arg(inkRight)));
    }
}

void tst_keyboard::inputMask()
{
    keyboard::olderprop = QStringLiteral("192.168.001.010");
    keyboard kb;
    // In a QLineEdit mask, 0 allows a digit without requiring one, and the part after the
    // semicolon is the character shown for an empty place.
    kb.setInputMask(QStringLiteral("000.000.000.000;_"));
    showKeyboard(kb);
    edit(kb)->setCursorPosition(0);
    // 15 covers four groups of three digits and the three dots. Without the selection, the last
    // digit of the old address would stay behind the 11 new ones.
    edit(kb)->setSelection(0, 15);
    // Letters are refused; digits fill the places; the dots stay.
    QVERIFY(TouchKeys::type(&kb, "q1"));
    QVERIFY(TouchKeys::type(&kb, "0w"));
    QVERIFY(TouchKeys::type(&kb, "123456789"));
    TouchKeys::tap(button(kb, "pushButton_13"));
    // The accepted digits are 1, 0 and then 1 to 9, which fill the groups as 101, 234, 567 and 89.
    // The twelfth place stays empty, and text() leaves it out.
    QCOMPARE(keyboard::getcustomstring(), QStringLiteral("101.234.567.89"));
}

void tst_keyboard::passwordNeverLogged()
{
    TempRoot root;
    LogCapture log;
    keyboard::olderprop = QStringLiteral("oldsecret");
    keyboard kb;
    // The second argument makes the entry secret: besides showing the warning, the field switches
    // to password echo.
    kb.setWarning(QStringLiteral("Введите пароль"), true);
    showKeyboard(kb);
    auto* warning = kb.findChild<QLabel*>("labelWarning");
    QVERIFY(warning->isVisible());
    QCOMPARE(warning->text(), QStringLiteral("Введите пароль"));
    QCOMPARE(edit(kb)->echoMode(), QLineEdit::Password);
    QVERIFY(TouchKeys::type(&kb, "pw42"));
    QVERIFY(!edit(kb)->displayText().contains("pw42"));
    TouchKeys::tap(button(kb, "pushButton_13"));
    // Only the display and the log are masked. The caller still gets the real text, old part
    // included.
    QCOMPARE(keyboard::getcustomstring(), QStringLiteral("oldsecretpw42"));
    // Closing a window doesn't mark its children as hidden, so this holds only if the label itself
    // was hidden.
    QVERIFY(warning->isHidden());

    const QList<LogCapture::Entry> entries = log.entries();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().kind, 2);
    QCOMPARE(entries.first().category, 4);
    // A fixed placeholder: neither text nor its length is given away.
    QCOMPARE(
        entries.first().text, QStringLiteral("Изменение с клавиатуры \"********\" > \"********\""));
    const QByteArray file = logFile();
    // Without this, a log that was never written would pass the two checks below.
    QVERIFY(!file.isEmpty());
    QVERIFY(!file.contains("secret"));
    QVERIFY(!file.contains("pw42"));
}

void tst_keyboard::secretFieldsFromTheirOwner_data()
{
    QTest::addColumn<int>("echo");
    QTest::addColumn<bool>("marked");
    QTest::addColumn<bool>("secret");
    QTest::newRow("plain field") << int(QLineEdit::Normal) << false << false;
    QTest::newRow("password echo") << int(QLineEdit::Password) << false << true;
    // Each echo mode other than Normal makes the field secret, even the one that shows characters
    // while they are being typed.
    QTest::newRow("echo on edit") << int(QLineEdit::PasswordEchoOnEdit) << false << true;
    QTest::newRow("no echo") << int(QLineEdit::NoEcho) << false << true;
    // The property alone is enough to keep the text out of the log, even though the field shows it
    // openly.
    QTest::newRow("marked secret") << int(QLineEdit::Normal) << true << true;
}

void tst_keyboard::secretFieldsFromTheirOwner()
{
    QFETCH(int, echo);
    QFETCH(bool, marked);
    QFETCH(bool, secret);
    TempRoot root;
    LogCapture log;
    QWidget form;
    auto* field = new QLineEdit(&form);
    field->setText(QStringLiteral("ftpkey"));
    field->setEchoMode(QLineEdit::EchoMode(echo));
    if (marked)
        field->setProperty("secret", true);
    form.show();

    // Queued first because editField() returns only after the keyboard is closed; the tap on OK in
    // here is what ends it.
    QTimer::singleShot(0, [&] {
        auto* kb = qobject_cast<keyboard*>(QApplication::activeModalWidget());
        QVERIFY(kb);
        QCOMPARE(kb->isSecret(), secret);
        // The keyboard shows dots for any echo other than Normal, so NoEcho becomes Password as
        // well. A field that is only marked secret stays readable on the keyboard.
        QCOMPARE(edit(*kb)->echoMode(),
            echo == QLineEdit::Normal ? QLineEdit::Normal : QLineEdit::Password);
        QVERIFY(TouchKeys::type(kb, "9"));
        TouchKeys::tap(button(*kb, "pushButton_13"));
    });
    keyboard::editField(field, &form);
    // After OK the new text is written back into the owner's field, whether it is secret or not.
    QCOMPARE(field->text(), QStringLiteral("ftpkey9"));
    const QStringList texts = log.texts();
    QCOMPARE(texts.size(), 1);
    // Checks both directions: a plain field's text must appear in the entry, and a secret one's
    // must not.
    QCOMPARE(texts.first().contains("ftpkey"), !secret);
    QCOMPARE(logFile().contains("ftpkey"), !secret);
}

QTEST_MAIN(tst_keyboard)
#include "tst_keyboard.moc"
