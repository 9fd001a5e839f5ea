// checkPermission with its real widgets on the offscreen platform: the
// question box, the on-screen keyboard in password mode and the error box,
// answered by a timer that acts on whatever modal widget is open.
#include "Access/cExpertAccess.h"
#include "Access/cPermissionPrompt.h"
#include "Access/checkPermission.h"
#include "GUI/cWidgetPrompt.h"
#include "GUI/keyboard.h"
#include "support/AccessRegistry.h"
#include "support/LogCapture.h"
#include "support/TempRoot.h"
#include "support/TouchKeys.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <functional>

namespace {

// The plain text behind the first built-in verifier. initTestCase stores only what makeVerifier
// returns for it, so the steps need this copy to type on the keyboard.
const QString factoryPass = QStringLiteral("testfactory");

// Runs the steps one after another, each on the next modal widget that opens.
class ModalScript : public QObject
{
public:
    using Step = std::function<void(QWidget*)>;
    // Construct it before calling checkPermission: the call does not return until the dialogs are
    // closed, and the timer fires from the event loops those dialogs run.
    explicit ModalScript(QList<Step> steps)
        : m_steps(std::move(steps))
    {
        connect(&m_timer, &QTimer::timeout, this, &ModalScript::poll);
        m_timer.start(20);
    }
    bool finished() const { return m_steps.isEmpty(); }
    QStringList seen;

private:
    // Gives each widget one step only. A step that leaves its widget open is not run again, and
    // the next step waits until a different modal widget is active.
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == m_last || m_steps.isEmpty())
            return;
        m_last = modal;
        // The title is taken before the step runs, because the step normally closes the widget.
        seen << modal->windowTitle();
        m_steps.takeFirst()(modal);
    }
    QList<Step> m_steps;
    QTimer m_timer;
    // Turns null when the widget is deleted, so a later dialog allocated at the same address is
    // not mistaken for the one already handled.
    QPointer<QWidget> m_last;
};

// The box must contain the button asked for, since button() returns null for one it does not have.
void press(QWidget* box, QMessageBox::StandardButton which)
{
    auto* mb = qobject_cast<QMessageBox*>(box);
    QVERIFY(mb);
    mb->button(which)->click();
}

// Types the password on the keyboard and confirms it.
void enterPassword(QWidget* w, const QString& password)
{
    auto* kb = qobject_cast<keyboard*>(w);
    QVERIFY(kb);
    // OK is tapped only if the whole text could be typed; otherwise the check fails first and
    // returns from this helper.
    QVERIFY(TouchKeys::type(kb, password));
    TouchKeys::tap(TouchKeys::key(kb, QStringLiteral("OK")));
}

} // namespace

class tst_permissionprompt : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void questionRefused();
    void otherUserGranted();
    void wrongPasswordRefused();
    void closedKeyboardRefused();
};

void tst_permissionprompt::initTestCase()
{
    cExpertAccess::setBuiltInVerifiers({ cExpertAccess::makeVerifier(factoryPass),
        cExpertAccess::makeVerifier("1111"), cExpertAccess::makeVerifier("2222") });
    cPermissionPrompt::install(nullptr);
    // As the main window sets it.
    cPermissionPrompt::setStandard(cWidgetPrompt::instance());
}

// Each case starts with no added users and a panel login with rights 0, so the panel's own login
// cannot grant what a case asks for.
void tst_permissionprompt::init()
{
    testAccess()->addPasswords({});
    testAccess()->setPanelLogin({ cExpertAccess::ordinaryName(), 0 });
}

void tst_permissionprompt::questionRefused()
{
    ModalScript script({ [](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QVERIFY(box);
        QCOMPARE(box->text(),
            QStringLiteral("У текущего пользователя нет доступа к изменению этих параметров.\n"
                           "Желаете ввести пароль от другого пользователя?"));
        QCOMPARE(box->defaultButton(), nullptr);
        QCOMPARE(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
        press(w, QMessageBox::No);
    } });
    // Blocks until the script has answered. The finished() check after it catches a refusal that
    // came without the expected dialog.
    QVERIFY(!checkPermission(8));
    QVERIFY(script.finished());
    // A single title shows that answering No opens neither the keyboard nor the error box.
    QCOMPARE(script.seen, QStringList { "В доступе отказано!" });
}

void tst_permissionprompt::otherUserGranted()
{
    TempRoot root;
    LogCapture log;
    // Planted so that the empty edit checked below proves that password mode does not start from
    // earlier keyboard text.
    keyboard::olderprop = QStringLiteral("left over");
    ModalScript script({ [](QWidget* w) { press(w, QMessageBox::Yes); },
        [](QWidget* w) {
            QVERIFY(qobject_cast<keyboard*>(w));
            QCOMPARE(
                w->findChild<QLabel*>("labelWarning")->text(), QStringLiteral("Введите пароль"));
            auto* edit = w->findChild<QLineEdit*>("textEdit");
            QCOMPARE(edit->echoMode(), QLineEdit::Password);
            QVERIFY(edit->text().isEmpty());
            enterPassword(w, factoryPass);
        } });
    QVERIFY(checkPermission(47));
    QVERIFY(script.finished());
    // The other user's password grants this one request; the panel login keeps its rights of 0.
    QCOMPARE(testAccess()->panelLogin().second, 0);
    // The keyboard's entry is logged, the password is not.
    QVERIFY(log.entries().size() >= 1);
    QFile file(QStringLiteral("Log.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains(factoryPass.toUtf8()));
}

void tst_permissionprompt::wrongPasswordRefused()
{
    TempRoot root;
    QString error;
    ModalScript script({ [](QWidget* w) { press(w, QMessageBox::Yes); },
        [](QWidget* w) { enterPassword(w, QStringLiteral("nope")); },
        [&](QWidget* w) {
            error = qobject_cast<QMessageBox*>(w)->text();
            press(w, QMessageBox::Ok);
        } });
    QVERIFY(!checkPermission(2));
    QVERIFY(script.finished());
    // Three titles in this order: question, keyboard, error. A second question or a second try at
    // the keyboard would add a title.
    QCOMPARE(script.seen, (QStringList { "В доступе отказано!", "Virtual Keyboard", "Ошибка" }));
    QCOMPARE(error, QStringLiteral("Неверный пароль!"));
}

void tst_permissionprompt::closedKeyboardRefused()
{
    TempRoot root;
    QString error;
    ModalScript script({ [](QWidget* w) { press(w, QMessageBox::Yes); },
        [](QWidget* w) {
            // Text is typed before cancelling, so the case covers an entry that was begun and then
            // dropped. It ends in the same error box as a wrong password.
            QVERIFY(TouchKeys::type(w, "abc"));
            TouchKeys::tap(TouchKeys::key(w, QStringLiteral("ОТМЕНА")));
        },
        [&](QWidget* w) {
            error = qobject_cast<QMessageBox*>(w)->text();
            press(w, QMessageBox::Ok);
        } });
    QVERIFY(!checkPermission(8));
    QVERIFY(script.finished());
    QCOMPARE(error, QStringLiteral("Неверный пароль!"));
}

// The widgets need a QApplication, which this macro creates; the guiless variant would not do.
QTEST_MAIN(tst_permissionprompt)
#include "tst_permissionprompt.moc"
