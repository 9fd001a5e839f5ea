/*
 * Works the protection settings page through its child widgets and checks what reaches the user
 * table, the log and protect.dat. Subclasses of the page collect its messages as strings, and
 * TestPage also answers for its keyboards, so those tests run without a modal window. Edits stay
 * in the page until they are applied; after that a password is looked up in the access object to
 * see whom it opens. That object is shared by the tests, so init() and cleanup() bring its added
 * users and the panel login back to a known state.
 */
#include "Access/cExpertAccess.h"
#include "Access/cPermissionPrompt.h"
#include "Core/registry.h"
#include "GUI/ProtectionSettingsWidget.h"
#include "GUI/dMenu.h"
#include "GUI/keyboard.h"
#include "Settings/cAtomicWriter.h"
#include "Settings/cProtectFile.h"
#include "support/AccessRegistry.h"
#include "support/LogCapture.h"
#include "support/TempRoot.h"
#include "support/TouchKeys.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopedPointer>
#include <QSet>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

// Known passwords for the built-in users. The tests below expect the factory one to open level 255
// and the expert's to open level 63.
const QString factoryPass = QStringLiteral("factory-page");
const QString qualityPass = QStringLiteral("5353");
const QString expertPass = QStringLiteral("6363");

cExpertAccess* access()
{
    return testAccess();
}

// The page with scripted answers in place of its keyboards and message boxes. Each question takes
// the first answer left in its queue, so a test can also tell from the queue's size whether a
// question was asked.
class TestPage : public ProtectionSettingsWidget
{
public:
    using ProtectionSettingsWidget::ProtectionSettingsWidget;
    QStringList names; // answers of the name keyboard, in turn
    QStringList passwords; // answers of the password keyboard
    // Each message as "title|text", in the order shown.
    QStringList infos;
    // The text each name question started with; empty when no question was asked.
    QStringList nameStarts;

    // Sends the release straight to the field, so the page need not be shown. sendEvent() is
    // synchronous: on return the answer has been taken and any refusal is in infos.
    void touchPassword()
    {
        auto* field = findChild<QLineEdit*>("password");
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
            Qt::NoModifier);
        QApplication::sendEvent(field, &release);
    }

protected:
    // Adding a user asks again after a refused name, so an empty queue gives a valid name and not
    // an empty one, which would be refused again.
    QString askName(const QString& start) override
    {
        nameStarts << start;
        return names.isEmpty() ? QStringLiteral("Запасное") : names.takeFirst();
    }
    QString askNewPassword() override
    {
        // With the queue spent the answer is an empty password, which the page refuses with a
        // message of its own.
        return passwords.isEmpty() ? QString() : passwords.takeFirst();
    }
    void showInformation(const QString& title, const QString& text) override
    {
        infos << title + "|" + text;
    }
};

// The page with its real keyboards.
class KeyboardPage : public ProtectionSettingsWidget
{
public:
    using ProtectionSettingsWidget::ProtectionSettingsWidget;
    // Messages are still collected here, so a refusal shows up as text and does not wait for a
    // click.
    QStringList infos;

protected:
    void showInformation(const QString& title, const QString& text) override
    {
        infos << title + "|" + text;
    }
};

QComboBox* users(QWidget* page)
{
    return page->findChild<QComboBox*>("usersComboBox");
}

QCheckBox* box(QWidget* page, const char* name)
{
    return page->findChild<QCheckBox*>(name);
}

// Collects the six boxes into a rights mask, bit 0 for the first name. The order of the names is
// therefore part of the result: channelCheck gives 1 and systemCheck 8, together 9, and all six
// give 63.
int ticked(QWidget* page)
{
    int rights = 0;
    const char* names[] = { "channelCheck", "ustavkiCheck", "viewCheck", "systemCheck",
        "testingCheck", "protectCheck" };
    for (int bit = 0; bit < 6; ++bit) {
        if (box(page, names[bit])->isChecked())
            rights |= 1 << bit;
    }
    return rights;
}

// The listed names in the combo box's own order.
QStringList items(QWidget* page)
{
    QStringList list;
    for (int i = 0; i < users(page)->count(); ++i)
        list << users(page)->itemText(i);
    return list;
}

// The whole table as "name/level", with the users the page doesn't list. Being a set, it compares
// without regard to order.
QSet<QString> names()
{
    QSet<QString> set;
    for (const cExpertAccess::User& u : access()->allUsers())
        set.insert(u.name + "/" + QString::number(u.level));
    return set;
}

} // namespace

class tst_protectionsettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void builtInUsersListTheExpertOnly();
    void addNameRightsPasswordApplyAndRestart();
    void noPasswordInTheLogOrTheFile();
    void failedWriteIsReported();
    void protectedExpertOnThePage();
    void passwordRefusalsSayTheSame();
    void deletingSelectsTheNextThenNothing();
    void backDiscardsEverything();
    void applySwapsTheTableWhileOthersRead();
    void menuOpensAfterTheProtectionRight();
    void buttonTextsClearOfTheirEdges();
    void boxButtonsOfATouchSize();

private:
    std::unique_ptr<TempRoot> m_root;
    std::unique_ptr<LogCapture> m_log;
};

// Done once, ahead of every init(), so the whole run works with the passwords above.
void tst_protectionsettings::initTestCase()
{
    cExpertAccess::setBuiltInVerifiers({ cExpertAccess::makeVerifier(factoryPass),
        cExpertAccess::makeVerifier(qualityPass), cExpertAccess::makeVerifier(expertPass) });
}

void tst_protectionsettings::init()
{
    m_root = std::make_unique<TempRoot>();
    m_log = std::make_unique<LogCapture>();
    // An empty list leaves no added users, so each test starts from the built-in ones.
    access()->addPasswords({});
    access()->setPanelLogin({ cExpertAccess::ordinaryName(), 0 });
}

void tst_protectionsettings::cleanup()
{
    cPermissionPrompt::install(nullptr);
    // The menu test logs the expert in; the next test must not start with those rights.
    access()->setPanelLogin({ cExpertAccess::ordinaryName(), 0 });
    m_log.reset();
    m_root.reset();
}

void tst_protectionsettings::builtInUsersListTheExpertOnly()
{
    TestPage page;
    QCOMPARE(page.objectName(), QStringLiteral("ProtectionSettingsWidget"));
    QCOMPARE(items(&page), QStringList { "ЭКСПЕРТ" });
    // 63 is 1 + 2 + 4 + 8 + 16 + 32, all six boxes.
    QCOMPARE(ticked(&page), 63);
    auto* field = page.findChild<QLineEdit*>("password");
    QCOMPARE(field->echoMode(), QLineEdit::Password);
    QCOMPARE(field->maxLength(), 8);
    // The field shows that a password exists without holding the password itself.
    QVERIFY(!field->text().isEmpty());
    QVERIFY(!field->text().contains(expertPass));
    QCOMPARE(box(&page, "protectCheck")->text(), QStringLiteral("НАСТРОЙКИ УРОВНЯ ДОСТУПА"));
}

void tst_protectionsettings::addNameRightsPasswordApplyAndRestart()
{
    TestPage page;
    // One click asks three times: the empty name and the 17-letter one, a letter over the limit of
    // 16, are refused, and the third is taken.
    page.names = QStringList { QString(), QStringLiteral("АБВГДЕЖЗИЙКЛМНОПР"),
        QStringLiteral("Оператор") };
    page.findChild<QPushButton*>("addButton")->click();
    QCOMPARE(page.infos,
        QStringList({ "Ошибка!|Имя пользователя не может быть пустым!",
            "Ошибка!|Длинное имя пользователя!\nДоступная длина 16 символов." }));
    // Each new question starts empty; a refused name is not offered again.
    QCOMPARE(page.nameStarts, QStringList({ "", "", "" }));
    QCOMPARE(users(&page)->count(), 2);
    QCOMPARE(users(&page)->currentText(), QStringLiteral("Оператор"));
    // A new user starts with no rights.
    QCOMPARE(ticked(&page), 0);
    page.infos.clear();

    // Rights: channels and system.
    box(&page, "channelCheck")->click();
    box(&page, "systemCheck")->click();
    // A password longer than the field shows is kept whole.
    page.passwords << QStringLiteral("31415926535");
    // Eleven digits, while the field's maxLength is 8: the limit of the display must not cut what
    // is stored.
    page.touchPassword();
    QVERIFY(page.infos.isEmpty());
    // Rename keeps the rights and the password.
    page.names << QStringLiteral("Наладчик");
    page.findChild<QPushButton*>("changeName")->click();
    // Renaming starts from the present name, unlike adding.
    QCOMPARE(page.nameStarts.last(), QStringLiteral("Оператор"));
    QCOMPARE(users(&page)->currentText(), QStringLiteral("Наладчик"));

    // Nothing is in force before apply.
    cExpertAccess::Login found;
    QVERIFY(!access()->findUser(QStringLiteral("31415926535"), &found));
    QSignalSpy back(&page, SIGNAL(back()));
    page.findChild<QPushButton*>("applyButton")->click();
    QCOMPARE(back.count(), 1);
    QVERIFY(access()->findUser(QStringLiteral("31415926535"), &found));
    // 9 is 1 for channels and 8 for system. The user bears the new name with the rights and
    // password given before the rename.
    QCOMPARE(found, cExpertAccess::Login(QStringLiteral("Наладчик"), 9));
    // The first seven digits alone must not open the user, as the password counts whole.
    QVERIFY(!access()->findUser(QStringLiteral("3141592"), &found));

    // The file: hashed, the built-in users left out.
    const QJsonArray stored
        = QJsonDocument::fromJson(m_root->read("protect.dat")).object().value("Users").toArray();
    QCOMPARE(stored.size(), 1);
    const QJsonObject entry = stored.at(0).toObject();
    QCOMPARE(entry.value("name").toString(), QStringLiteral("Наладчик"));
    QCOMPARE(entry.value("permissions").toInt(), 9);
    // The entry has a hash and no "pass" key, so the password can't be read back from the file.
    QVERIFY(!entry.contains("pass"));
    QVERIFY(!entry.value("hash").toString().isEmpty());

    // Next start: the file is read into a fresh table.
    access()->addPasswords({});
    // Shows that the user is really gone from the table, so finding it after the read can only
    // come from the file.
    QVERIFY(!access()->findUser(QStringLiteral("31415926535"), &found));
    // 0 is the result of a read that succeeded.
    QCOMPARE(cProtectFile::read(), 0);
    QVERIFY(access()->findUser(QStringLiteral("31415926535"), &found));
    QCOMPARE(found, cExpertAccess::Login(QStringLiteral("Наладчик"), 9));
    // Reading the file adds to the table: the built-in users still open with their own levels.
    QVERIFY(access()->findUser(expertPass, &found));
    QCOMPARE(found.second, 63);
    QVERIFY(access()->findUser(factoryPass, &found));
    QCOMPARE(found.second, 255);
}

void tst_protectionsettings::failedWriteIsReported()
{
    TestPage page;
    page.names << QStringLiteral("Оператор");
    page.findChild<QPushButton*>("addButton")->click();
    page.passwords << QStringLiteral("2718");
    page.touchPassword();
    // The disk refuses the new file.
    cAtomicWriter::setFaultHook([](cAtomicWriter::Step, const QString& path) {
        // Only the user file's write fails; other paths go through.
        return path.endsWith(QLatin1String("protect.dat")) ? cAtomicWriter::Fault::Fail
                                                           : cAtomicWriter::Fault::None;
    });
    QSignalSpy back(&page, SIGNAL(back()));
    page.findChild<QPushButton*>("applyButton")->click();
    // The hook is taken out before the checks, because a failing QCOMPARE leaves the test at once
    // and would leave the fault on for the tests that follow.
    cAtomicWriter::setFaultHook({});
    // The page closes even though the write failed; the message tells the operator.
    QCOMPARE(back.count(), 1);
    const QString text = QStringLiteral("Ошибка записи в файл пользователей./protect.dat");
    QCOMPARE(page.infos, QStringList { QStringLiteral("Ошибка!|") + text });
    QVERIFY(m_log->contains(text, 8, 0));
    // The failed write leaves no part of a file behind.
    QVERIFY(!QFile::exists(QStringLiteral("./protect.dat")));
}

void tst_protectionsettings::noPasswordInTheLogOrTheFile()
{
    KeyboardPage page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // Set only inside the timer's lambda, so it also proves that the keyboard opened.
    bool masked = false;
    // Queued before the click, because the click doesn't return until the keyboard is closed; the
    // timer fires in the keyboard's own event loop, types the password and taps the key that ends
    // the entry.
    QTimer::singleShot(0, [&] {
        auto* kb = qobject_cast<keyboard*>(QApplication::activeModalWidget());
        QVERIFY(kb);
        auto* line = kb->findChild<QLineEdit*>();
        QVERIFY(line);
        // The keyboard must open empty and masked, with no sign of the present password.
        masked = line->text().isEmpty() && line->echoMode() == QLineEdit::Password;
        QVERIFY(TouchKeys::type(kb, "4711"));
        TouchKeys::tap(kb->findChild<QPushButton*>("pushButton_13"));
    });
    // The expert is selected: touching the password field opens the keyboard.
    auto* field = page.findChild<QLineEdit*>("password");
    // A real click at the field's centre, which opens the real keyboard, unlike touchPassword()
    // with its scripted answers.
    QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
    QVERIFY(masked);
    QVERIFY(page.infos.isEmpty());
    // The keyboard's entry is kept in static storage that outlives the window, so it must be empty
    // once the page has taken the password.
    QVERIFY(keyboard::getcustomstring().isEmpty());
    page.save();

    cExpertAccess::Login found;
    QVERIFY(access()->findUser(QStringLiteral("4711"), &found));
    QCOMPARE(found.first, QStringLiteral("ЭКСПЕРТ"));
    // The new password replaces the old one; the two don't work side by side.
    QVERIFY(!access()->findUser(expertPass, &found));
    // The log has the keyboard's entry, with the placeholder only.
    const QStringList texts = m_log->texts();
    // Without this the loop would pass on an empty log and prove nothing.
    QVERIFY(!texts.isEmpty());
    for (const QString& t : texts)
        QVERIFY2(!t.contains("4711"), qPrintable(t));
    const QByteArray file = m_root->read("protect.dat");
    // A built-in user whose password was changed does go into the file, as the change would
    // otherwise be lost at the next start.
    QVERIFY(file.contains("ЭКСПЕРТ"));
    QVERIFY(!file.contains("\"pass\""));
    QVERIFY(!file.contains(expertPass.toUtf8()));
    QVERIFY(!file.contains("4711"));
    // The log on disk is checked as well as the captured one.
    QVERIFY(!m_root->read("Log.txt").contains("4711"));
}

void tst_protectionsettings::protectedExpertOnThePage()
{
    TestPage page;
    page.findChild<QPushButton*>("changeName")->click();
    // The click flips the box, but the page puts the tick back, so the mask stays 63.
    box(&page, "viewCheck")->click();
    QCOMPARE(ticked(&page), 63);
    page.findChild<QPushButton*>("delButton")->click();
    QCOMPARE(page.infos,
        QStringList({ "Ошибка!|Имя пользователя \"ЭКСПЕРТ\" не может быть изменено!",
            "Ошибка!|Права пользователя \"ЭКСПЕРТ\" не могут быть изменены!",
            "Ошибка!|Пользователь \"ЭКСПЕРТ\" не может быть удален!" }));
    // The refusal comes before the name keyboard opens, so no name was asked for.
    QVERIFY(page.nameStarts.isEmpty());
    QCOMPARE(items(&page), QStringList { "ЭКСПЕРТ" });

    // A user given the name and all six rights is protected from the last tick on.
    page.names << QStringLiteral("Новый") << QStringLiteral("ЭКСПЕРТ");
    // The user is added under a free name and then renamed; with rights still short of 63 it may
    // be edited like another. The five ticks below bring it to 1 + 2 + 4 + 8 + 16 = 31.
    page.findChild<QPushButton*>("addButton")->click();
    page.findChild<QPushButton*>("changeName")->click();
    for (const char* b :
        { "channelCheck", "ustavkiCheck", "viewCheck", "systemCheck", "testingCheck" })
        box(&page, b)->click();
    page.infos.clear();
    // The sixth tick adds 32 and makes 63; it is accepted without a message, since the user was
    // not yet protected when it came.
    box(&page, "protectCheck")->click();
    QVERIFY(page.infos.isEmpty());
    // The same box again would take 32 away; now it is refused and the rights stay whole.
    box(&page, "protectCheck")->click();
    QCOMPARE(page.infos,
        QStringList { "Ошибка!|Права пользователя \"ЭКСПЕРТ\" не могут быть изменены!" });
    QCOMPARE(ticked(&page), 63);
}

void tst_protectionsettings::passwordRefusalsSayTheSame()
{
    TestPage page;
    page.names << QStringLiteral("Первый");
    page.findChild<QPushButton*>("addButton")->click();
    // Kept because the new user's place in the list is not assumed.
    const int first = users(&page)->currentIndex();
    page.passwords << QStringLiteral("1357");
    page.touchPassword();
    QVERIFY(page.infos.isEmpty());

    // The expert tries the first user's password, then its own.
    users(&page)->setCurrentIndex(first == 0 ? 1 : 0);
    QCOMPARE(users(&page)->currentText(), QStringLiteral("ЭКСПЕРТ"));
    // One answer for each touch: another user's password, the expert's own, a built-in user's and
    // an empty one. The first three must bring the same text, so the message does not tell whose
    // password was hit.
    page.passwords << QStringLiteral("1357") << expertPass << factoryPass << QString();
    page.touchPassword();
    page.touchPassword();
    page.touchPassword();
    page.touchPassword();
    const QString refused = QStringLiteral("Ошибка!|Введенный пароль не может быть использован!");
    QCOMPARE(page.infos,
        QStringList({ refused, refused, refused, "Ошибка!|Пароль не может быть пустым!" }));
    // No message names a user.
    for (const QString& info : page.infos)
        QVERIFY(!info.contains(QStringLiteral("присвоен")));
    // After saving, each password still opens the user it opened before, so the refused entries
    // changed nothing.
    page.save();
    cExpertAccess::Login found;
    QVERIFY(access()->findUser(expertPass, &found));
    QCOMPARE(found.first, QStringLiteral("ЭКСПЕРТ"));
    QVERIFY(access()->findUser(QStringLiteral("1357"), &found));
    QCOMPARE(found.first, QStringLiteral("Первый"));
    QVERIFY(access()->findUser(factoryPass, &found));
    QCOMPARE(found.second, 255);
}

void tst_protectionsettings::deletingSelectsTheNextThenNothing()
{
    // Users from a file, no protected expert among them (a user with rights
    // 63 under another name keeps the default expert out).
    QVector<cExpertAccess::User> table {
        { cExpertAccess::makeVerifier("1001"), QStringLiteral("А"), 1 },
        { cExpertAccess::makeVerifier("1002"), QStringLiteral("Б"), 2 },
        { cExpertAccess::makeVerifier("1003"), QStringLiteral("В"), 63 },
        { cExpertAccess::makeVerifier("1004"), QStringLiteral("Сервис"), 200 },
    };
    // Replaces the table before the page is built, as the page lists the users it finds then.
    access()->setUsers(table);
    TestPage page;
    // Three of the four are listed: the one with level 200, above the 63 that the six boxes can
    // show, is left out.
    QCOMPARE(items(&page).size(), 3);
    users(&page)->setCurrentIndex(2);
    // The name is read from the list and not assumed, since the order may differ from the table's.
    const QString last = users(&page)->currentText();
    page.findChild<QPushButton*>("delButton")->click();
    QCOMPARE(items(&page).size(), 2);
    QVERIFY(!items(&page).contains(last));
    // The last one went: the first is selected and shown.
    QCOMPARE(users(&page)->currentIndex(), 0);
    const QString name = users(&page)->currentText();
    // The expected rights follow from whichever name is now selected: 1, 2 or 63.
    const int rights = name == "А" ? 1 : (name == "Б" ? 2 : 63);
    QCOMPARE(ticked(&page), rights);
    // Two users are left, so two deletions empty the list.
    page.findChild<QPushButton*>("delButton")->click();
    page.findChild<QPushButton*>("delButton")->click();
    QCOMPARE(users(&page)->count(), 0);
    QCOMPARE(ticked(&page), 0);
    QVERIFY(page.findChild<QLineEdit*>("password")->text().isEmpty());
    // Nothing selected: renaming, boxes and the password record nothing.
    page.names << QStringLiteral("X");
    page.findChild<QPushButton*>("changeName")->click();
    // The name is still in the queue: with nobody selected the page did not even ask.
    QCOMPARE(page.names.size(), 1);
    box(&page, "channelCheck")->click();
    page.passwords << QStringLiteral("2020");
    page.touchPassword();
    // The same for the password: the answer was not taken.
    QCOMPARE(page.passwords.size(), 1);
    page.save();
    // The unlisted users stayed in the table.
    QCOMPARE(names(), QSet<QString>({ "ЗАВОД/255", "ОТК/127", "ЭКСПЕРТ/63", "Сервис/200" }));
    // (With no user of rights 63 left, the registry brings the default expert back.)
}

void tst_protectionsettings::backDiscardsEverything()
{
    // Taken before the page is opened, to compare with the table after leaving it.
    const QSet<QString> before = names();
    TestPage page;
    page.names << QStringLiteral("Временный");
    page.findChild<QPushButton*>("addButton")->click();
    box(&page, "channelCheck")->click();
    page.passwords << QStringLiteral("8080");
    page.touchPassword();
    QSignalSpy back(&page, SIGNAL(back()));
    page.findChild<QPushButton*>("backButton")->click();
    QCOMPARE(back.count(), 1);
    QCOMPARE(names(), before);
    cExpertAccess::Login found;
    QVERIFY(!access()->findUser(QStringLiteral("8080"), &found));
    // Going back writes no file at all, not even an unchanged one.
    QVERIFY(!QFileInfo::exists(m_root->file("protect.dat")));
}

void tst_protectionsettings::applySwapsTheTableWhileOthersRead()
{
    // Both pages are built before anything is saved, so each keeps its own copy of the old users.
    // Saving them in turn makes the table change back and forth between two known sets.
    TestPage unchanged;
    TestPage changed;
    changed.names << QStringLiteral("Добавлен");
    changed.findChild<QPushButton*>("addButton")->click();
    const QSet<QString> oldSet = names();
    QSet<QString> newSet = oldSet;
    // The added user got no rights, hence level 0.
    newSet.insert(QStringLiteral("Добавлен/0"));

    // The Modbus slave's login reads the table in its own thread: every read
    // sees one whole table, the old one or the new one.
    std::atomic<bool> stop { false };
    std::atomic<int> reads { 0 };
    std::atomic<int> torn { 0 };
    std::unique_ptr<QThread> reader(QThread::create([&] {
        while (!stop) {
            QSet<QString> seen;
            for (const cExpertAccess::User& u : access()->allUsers())
                seen.insert(u.name + "/" + QString::number(u.level));
            // A set that is neither the old nor the new one would be a table caught halfway
            // through a change.
            if (seen != oldSet && seen != newSet)
                ++torn;
            ++reads;
        }
    }));
    reader->start();
    for (int i = 0; i < 50; ++i) {
        changed.save();
        // The unchanged page saves last in each turn, so the loop ends on the old set, which the
        // last check expects.
        unchanged.save();
    }
    // Makes sure that the reader really ran; no torn reads out of no reads would say nothing.
    QTRY_VERIFY(reads > 10);
    stop = true;
    // The thread uses this function's locals by reference, so it has to end before they go.
    reader->wait();
    QCOMPARE(int(torn), 0);
    QCOMPARE(names(), oldSet);
}

void tst_protectionsettings::menuOpensAfterTheProtectionRight()
{
    // Rights 63 include the protection bit, 32, so the menu has no reason to refuse the page.
    access()->setPanelLogin({ QStringLiteral("ЭКСПЕРТ"), 63 });
    dMenu menu;
    // Called by name through the meta-object, which reaches a slot whatever its C++ access.
    QVERIFY(QMetaObject::invokeMethod(&menu, "on_bProtect_clicked"));
    QCOMPARE(menu.title(), QStringLiteral("ЗАЩИТА"));
    // The QPointer turns null when the widget is deleted, which the last check waits for.
    QPointer<QWidget> hosted = menu.hostedWidget();
    QVERIFY(hosted);
    QCOMPARE(hosted->metaObject()->className(), "ProtectionSettingsWidget");
    hosted->findChild<QPushButton*>("backButton")->click();
    QCOMPARE(menu.currentPage(), int(dMenu::PageSystem));
    QCOMPARE(menu.title(), QStringLiteral("СИСТЕМА"));
    // Waits with the event loop running, as the page may be deleted only after its own button's
    // click has been handled.
    QTRY_VERIFY(!hosted);
}

// In the menu's page area the button texts keep a margin to the edges.
void tst_protectionsettings::buttonTextsClearOfTheirEdges()
{
    TestPage page;
    page.resize(829, 618);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // Given a path in this variable, the test also saves a picture of the page; the checks don't
    // depend on it.
    if (qEnvironmentVariableIsSet("PROTECTION_SHOT"))
        page.grab().save(qEnvironmentVariable("PROTECTION_SHOT"));
    for (const char* name : { "changeName", "addButton", "delButton" }) {
        auto* b = page.findChild<QPushButton*>(name);
        QVERIFY(b);
        // The white text's last column, from the right.
        const QImage shot = b->grab().toImage();
        int last = -1;
        // Goes by columns from the right edge and stops at the first one with a near-white pixel,
        // all three colours above 200. If none is found, last stays -1 and the check below fails.
        for (int x = shot.width() - 1; x >= 0 && last < 0; --x)
            for (int y = 0; y < shot.height(); ++y) {
                const QColor c = shot.pixelColor(x, y);
                if (c.red() > 200 && c.green() > 200 && c.blue() > 200) {
                    last = x;
                    break;
                }
            }
        QVERIFY2(last >= 0, name);
        // Counts the columns to the right of the text: in a button 200 wide with the text ending
        // at column 187, 200 - 1 - 187 = 12 just passes.
        QVERIFY2(shot.width() - 1 - last >= 12,
            qPrintable(QString("%1: text ends %2 px from the edge")
                           .arg(name)
                           .arg(shot.width() - 1 - last)));
    }
}

// The page's own flat button style cascades into its message boxes; their
// buttons still get a size a finger can hit, their text inside, clear of the
// box's text.
void tst_protectionsettings::boxButtonsOfATouchSize()
{
    TestPage page;
    page.resize(829, 618);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // One box with a single button and one with two, as the buttons share the row in the second.
    struct Case
    {
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
    };
    for (const Case& c : { Case { QMessageBox::Information, QMessageBox::Ok },
             Case { QMessageBox::Question, QMessageBox::Yes | QMessageBox::No } }) {
        // The scoped pointer deletes each box at the end of its turn, before the page it was made
        // for.
        QScopedPointer<QMessageBox> box(cSettingsPage::makeBox(&page, c.icon, "Ошибка!",
            "Права пользователя \"ЭКСПЕРТ\" не могут быть изменены!", c.buttons));
        // show() returns at once, where exec() would wait for an answer.
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.data()));
        // The object name that Qt itself gives to the label with the box's text.
        auto* label = box->findChild<QLabel*>("qt_msgbox_label");
        QVERIFY(label);
        const QRect text = label->geometry();
        for (QAbstractButton* b : box->buttons()) {
            QVERIFY2(b->width() >= 100 && b->height() >= 40,
                qPrintable(
                    QStringLiteral("%1: %2 x %3").arg(b->text()).arg(b->width()).arg(b->height())));
            // The text needs 8 pixels to spare in width, 4 on each side when centred.
            QVERIFY(b->fontMetrics().horizontalAdvance(b->text()) + 8 <= b->width());
            // The button's position is relative to its own parent, so it is mapped to the box
            // before it is compared with the box's area and the text's.
            const QRect r(b->mapTo(box.data(), QPoint(0, 0)), b->size());
            QVERIFY(box->rect().contains(r));
            QVERIFY(!r.intersects(text));
        }
    }
}

QTEST_MAIN(tst_protectionsettings)
#include "tst_protectionsettings.moc"
