#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class keyboard;
}
class QLineEdit;

// The on-screen text keyboard: Latin and Cyrillic letters, digits, a few
// symbols, caps, space, backspace, OK and cancel. The text goes in through
// keyboard::olderprop and comes out through getcustomstring():
//
//     keyboard::olderprop = field->text();
//     keyboard kb(form);
//     kb.exec();
//     field->setText(keyboard::getcustomstring());
//
// Anything but OK (cancel, Escape, a close) returns the old text. OK writes
// the change to the event log; a secret entry (password echo, or marked with
// setSecret) is logged with a placeholder in place of both texts.
//
// keyboard / mathKeyboard: static olderprop in, getcustomstring() out; the
// constructor presets the result to the old text, so any close but OK returns
// it. keyboard logs OK (kind 2, category 4); a secret entry (password echo,
// setSecret, or a field with password echo or the dynamic property "secret"
// passed to keyboard::editField) is logged as keyboard::secretPlaceholder for
// both texts, so neither a password nor its length reaches "./Log.txt".
// checkPermission's prompt opens it in password mode. The formula keyboard logs
// nothing; its backspace picture "/opt/backspace.png" is resolved through
// cPlatformPaths.
class keyboard : public QDialog
{
    Q_OBJECT
public:
    explicit keyboard(QWidget* parent = nullptr);
    ~keyboard() override;

    static QString olderprop;
    static QString newString;
    // Letter rows; columns Latin, Latin caps, Cyrillic, Cyrillic caps.
    static const QString simbols[32][4];
    // What the log shows in place of a secret text.
    static const QString secretPlaceholder;

    static QString getcustomstring() { return newString; }

    // Shows the prompt line; password true switches to password echo for
    // good and makes the entry secret.
    void setWarning(const QString& text, bool password);
    void setInputMask(const QString& mask);
    // Keeps the entry out of the log whatever the echo.
    void setSecret(bool secret) { m_secret = secret; }
    bool isSecret() const;

    // 0 Latin, 1 Cyrillic; other values change nothing.
    void ChangeLanguage(int language);

    // Runs a keyboard for a form's line edit: its text, echo and input mask
    // go in, the result is written back as its "text" property. A field with
    // a password echo or the dynamic property "secret" set is secret.
    static void editField(QLineEdit* field, QWidget* parent);

    void setVisible(bool visible) override;

public slots:
    void textinput(int id);

private slots:
    void on_pushButton_13_clicked();
    void on_pushButton_59_clicked();
    void on_capsButton_clicked();
    void on_spaceButton_clicked();
    void on_backspaceButton_clicked();
    void on_comboBox_currentIndexChanged(int index);

private:
    std::unique_ptr<Ui::keyboard> ui;
    bool m_caps = false;
    bool m_secret = false;
    QString m_capsOffStyle;
    QString m_capsOnStyle;
};
