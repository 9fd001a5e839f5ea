/*
 * Turns key presses into text in one line edit and hands the result over through statics. A key
 * has no code of its own: textinput inserts the label the button shows, and caps and language work
 * by rewriting the labels from the simbols table. The constructor copies olderprop into both the
 * field and newString, so olderprop has to be set before a keyboard is built. OK replaces
 * newString and logs the change, cancel puts the old text back. The statics are shared by all
 * keyboards, so a result has to be read before the next one is built.
 */
#include "keyboard.h"

#include "Core/cLogger.h"
#include "ui_keyboard.h"

#include <QButtonGroup>
#include <QVariant>

QString keyboard::olderprop;
QString keyboard::newString;
const QString keyboard::secretPlaceholder = QStringLiteral("********");

// clang-format off
const QString keyboard::simbols[32][4] = {
    { "q", "Q", "й", "Й" }, { "w", "W", "ц", "Ц" }, { "e", "E", "у", "У" }, { "r", "R", "к", "К" },
    { "t", "T", "е", "Е" }, { "y", "Y", "н", "Н" }, { "u", "U", "г", "Г" }, { "i", "I", "ш", "Ш" },
    { "o", "O", "щ", "Щ" }, { "p", "P", "з", "З" }, { "[", "]", "х", "Х" }, { "{", "}", "ъ", "Ъ" },
    { "a", "A", "ф", "Ф" }, { "s", "S", "ы", "Ы" }, { "d", "D", "в", "В" }, { "f", "F", "а", "А" },
    { "g", "G", "п", "П" }, { "h", "H", "р", "Р" }, { "j", "J", "о", "О" }, { "k", "K", "л", "Л" },
    { "l", "L", "д", "Д" }, { ";", ";", "ж", "Ж" }, { "'", "\"", "э", "Э" }, { "z", "Z", "я", "Я" },
    { "x", "X", "ч", "Ч" }, { "c", "C", "с", "С" }, { "v", "V", "м", "М" }, { "b", "B", "и", "И" },
    { "n", "N", "т", "Т" }, { "m", "M", "ь", "Ь" }, { "<", "<", "б", "Б" }, { ">", ">", "ю", "Ю" },
};
// clang-format on

keyboard::keyboard(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::keyboard)
{
    // Any close but OK returns the old text.
    newString = olderprop;
    ui->setupUi(this);
    ui->textEdit->setEchoMode(QLineEdit::Normal);
    // The typed text clear of the field's frame: Qt drew it 1 px from it.
    ui->textEdit->setTextMargins(6, 0, 6, 0);
#if QT_VERSION >= QT_VERSION_CHECK(5, 15, 0)
    connect(ui->buttonGroup, &QButtonGroup::idClicked, this, &keyboard::textinput);
#else
    connect(ui->buttonGroup, QOverload<int>::of(&QButtonGroup::buttonClicked), this,
        &keyboard::textinput);
#endif
    ui->labelWarning->hide();
    ui->textEdit->setText(olderprop);
    ui->textEdit->end(false);
    m_capsOffStyle = QStringLiteral(
        "color: rgb(255, 255, 255);background-color: #2c3d4d;border: 1px solid #1c2d3d;");
    m_capsOnStyle = QStringLiteral(
        "color: rgb(255, 255, 255);background-color: #1c2d3d;border: 1px solid #0c1d2d;");
    ui->textEdit->setFocus();
}

keyboard::~keyboard() = default;

void keyboard::setVisible(bool visible)
{
    // The base call comes first: it sets the focus that causes the selection undone below.
    QDialog::setVisible(visible);
    // Showing the dialog focuses the line edit as if tabbed to, which selects
    // the text; the operator continues the old text instead.
    if (visible) {
        ui->textEdit->deselect();
        ui->textEdit->end(false);
    }
}

void keyboard::setWarning(const QString& text, bool password)
{
    ui->labelWarning->setText(text);
    ui->labelWarning->show();
    // False leaves echo and secret flag as they are, so a later plain prompt does not lift the
    // secrecy.
    if (password) {
        ui->textEdit->setEchoMode(QLineEdit::Password);
        m_secret = true;
    }
}

void keyboard::setInputMask(const QString& mask)
{
    ui->textEdit->setInputMask(mask);
}

bool keyboard::isSecret() const
{
    // Both tests are needed: editField sets the flag from the "secret" property alone, so a
    // password field without that property is recognised by its echo.
    return m_secret || ui->textEdit->echoMode() != QLineEdit::Normal;
}

void keyboard::textinput(int id)
{
    if (QAbstractButton* key = ui->buttonGroup->button(id))
        ui->textEdit->insert(key->text());
}

void keyboard::on_spaceButton_clicked()
{
    ui->textEdit->insert(QStringLiteral(" "));
}

void keyboard::on_backspaceButton_clicked()
{
    ui->textEdit->backspace();
}

void keyboard::on_capsButton_clicked()
{
    m_caps = !m_caps;
    ui->capsButton->setStyleSheet(m_caps ? m_capsOnStyle : m_capsOffStyle);
    ui->capsButton->setText(
        m_caps ? ui->capsButton->text().toUpper() : ui->capsButton->text().toLower());
    // m_caps is already the new state. Switching caps on looks for columns 0 and 2 and writes 1
    // and 3, so "q" becomes "Q" and "й" becomes "Й"; switching off goes the other way. Testing
    // both languages spares asking which one is shown, and labels outside the table, such as
    // digits, stay.
    const int from = m_caps ? 0 : 1;
    const int to = m_caps ? 1 : 0;
    const QList<QAbstractButton*> keys = ui->buttonGroup->buttons();
    for (QAbstractButton* key : keys) {
        for (const auto& row : simbols) {
            if (key->text() == row[from])
                key->setText(row[to]);
            if (key->text() == row[from + 2])
                key->setText(row[to + 2]);
        }
    }
}

void keyboard::on_comboBox_currentIndexChanged(int index)
{
    ChangeLanguage(index);
}

void keyboard::ChangeLanguage(int language)
{
    if (language != 0 && language != 1)
        return;
    // The columns a label may show now, and the one it gets.
    const int from = language == 1 ? 0 : 2;
    // With caps on, language 1 gives column 3, so the key "Q" becomes "Й"; language 0 gives column
    // 1 and turns it back. Caps therefore survives a change of language.
    const int to = (language == 1 ? 2 : 0) + (m_caps ? 1 : 0);
    const QList<QPushButton*> buttons = findChildren<QPushButton*>();
    for (QPushButton* button : buttons) {
        for (const auto& row : simbols) {
            if (button->text() == row[from] || button->text() == row[from + 1])
                button->setText(row[to]);
        }
    }
}

void keyboard::on_pushButton_13_clicked()
{
    // text() is the real entry even under password echo; displayText() further down is what the
    // field shows, and goes to the log for open entries only.
    newString = ui->textEdit->text();
    if (myLogger) {
        const bool secret = isSecret();
        const QString before = secret ? secretPlaceholder : olderprop;
        const QString after = secret ? secretPlaceholder : ui->textEdit->displayText();
        myLogger->addMess(QStringLiteral("Изменение с клавиатуры \"") + before
                + QStringLiteral("\" > \"") + after + QStringLiteral("\""),
            cLogger::KindInfo, cLogger::CategoryService);
    }
    ui->labelWarning->hide();
    close();
}

void keyboard::on_pushButton_59_clicked()
{
    newString = olderprop;
    ui->labelWarning->hide();
    close();
}

void keyboard::editField(QLineEdit* field, QWidget* parent)
{
    if (!field)
        return;
    // Must precede the construction of kb, which reads olderprop.
    olderprop = field->text();
    keyboard kb(parent);
    if (field->echoMode() != QLineEdit::Normal)
        kb.ui->textEdit->setEchoMode(QLineEdit::Password);
    kb.setSecret(field->property("secret").toBool());
    if (!field->inputMask().isEmpty())
        kb.setInputMask(field->inputMask());
    kb.exec();
    // Written after a cancel too; newString then holds the text the field had before.
    field->setProperty("text", getcustomstring());
}
