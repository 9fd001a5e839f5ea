#pragma once

#include <QMessageBox>
#include <QWidget>

class QAbstractSpinBox;
class QLineEdit;

// The frame every settings page of the service menu shares. The menu hosts a
// page on its page 9 (dMenu::hostWidget): it creates the page with the
// hosting widget as parent, connects back() to dMenu::closeMyWidget() and,
// when back() comes, recognises the page by its object name, shows the return
// page and deletes the page. A page never deletes itself.
//
// A page derives from this class and, in its constructor:
//
//     fooWidget::fooWidget(QWidget* parent)
//         : cSettingsPage(parent, KeyboardTrigger::Release)
//         , ui(new Ui::fooWidget)
//     {
//         ui->setupUi(this);
//         setObjectName(QStringLiteral("fooWidget")); // the menu's key
//         restyleButtons();               // only the pages with left-aligned buttons
//         fillFromRegistry();
//         watchTextField(ui->name);       // the on-screen keyboard on touch
//         watchNumberBox(ui->portBox);    // ... through the box's text field
//     }
//
// Its back slot only emits back(); its apply slot asks checkPermission(right),
// stores the controls into the live objects, sends its PC message with
// sendToPc() and writes its file through reportWrite(); the pages that close
// after apply then emit back(), also after a failed write.
//
// Message boxes go through askQuestion() / showInformation(), so a test can
// answer them; sendToPc() likewise lets a test see the messages.
class cSettingsPage : public QWidget
{
    Q_OBJECT
public:
    // The mouse event that opens the keyboard on a watched field.
    enum class KeyboardTrigger { Release, Press };

    explicit cSettingsPage(
        QWidget* parent = nullptr, KeyboardTrigger trigger = KeyboardTrigger::Release);
    ~cSettingsPage() override;

signals:
    void back();

protected:
    // White left-aligned text on rgb(43, 62, 76) for every wButtonStyled of
    // the page.
    void restyleButtons();

    // The keyboard filter on a text field, or on the text field inside a
    // number box. Only an enabled plain QLineEdit ever opens the keyboard.
    void watchTextField(QLineEdit* field);
    void watchNumberBox(QAbstractSpinBox* box);

    // Opens the keyboard for an enabled QLineEdit on the page's trigger; the
    // event always goes on to the field.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The keyboard itself (text, mask and secrecy of the field go in; the
    // result, the old text after cancel, comes back as "text" and "value").
    virtual void editText(QLineEdit* field);

    // A settings file write: a non-zero result is logged (kind 8, category 0)
    // with failureText and shown in a box "Ошибка!". Returns the result.
    int reportWrite(int result, const QString& failureText);
    // "./systemoptions.txt" from systemOptions (under mSysOpt), through
    // reportWrite.
    int writeSystemOptions();

    virtual void sendToPc(const QByteArray& message);
    // Yes/No question, No the default; true for Yes.
    virtual bool askQuestion(const QString& title, const QString& text);
    virtual void showInformation(const QString& title, const QString& text);

public:
    // The box askQuestion() and showInformation() run, with buttons of a touch
    // size whatever style the page gives its own buttons.
    static QMessageBox* makeBox(QWidget* parent, QMessageBox::Icon icon, const QString& title,
        const QString& text, QMessageBox::StandardButtons buttons);

private:
    KeyboardTrigger m_trigger;
};
