/*
 * Tests the user registry behind cExpertAccess and the permission question of checkPermission: how
 * passwords become verifiers, which users are stored, who gets logged in and what is logged.
 * initTestCase replaces the built-in verifiers by ones made from known passwords, and init resets
 * users, panel login and prompt before each test function and each data row. ScriptedPrompt takes
 * the place of the operator, so a test sets its answers, calls checkPermission and then reads its
 * counters. Expected logins are pairs of name and level, where the level is a set of right bits.
 */
#include "Access/cExpertAccess.h"
#include "Access/cPermissionPrompt.h"
#include "Access/checkPermission.h"
#include "support/AccessRegistry.h"
#include "support/LogCapture.h"
#include "support/TempRoot.h"

#include <QPasswordDigestor>
#include <QtTest>

namespace {

// Test passwords for the built-in users; the delivered ones are never in clear.
const QString factoryPass = QStringLiteral("testfactory");
const QString qualityPass = QStringLiteral("1111");
const QString expertPass = QStringLiteral("2222");

using Login = cExpertAccess::Login;

// Answers the questions of checkPermission as a script says and notes them.
class ScriptedPrompt : public cPermissionPrompt
{
public:
    // The defaults describe an operator who says No, so a test that expects a password prompt must
    // set answerYes first.
    bool answerYes = false;
    QString password;
    int questions = 0;
    int passwordPrompts = 0;
    QStringList errors;

    bool askForOtherUser() override
    {
        // Counted before answering, so a question answered with No counts too.
        ++questions;
        return answerYes;
    }
    QString askPassword() override
    {
        ++passwordPrompts;
        return password;
    }
    void showError(const QString& text) override { errors << text; }
};

cExpertAccess* access()
{
    return testAccess();
}

} // namespace

class tst_expertaccess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void verifiers();
    void deliveredPasswordsAreVerifiersOnly();
    void freshRegistryHoldsTheBuiltInUsers();
    void storedExpertReplacesTheDefaultOne();
    void clearPasswordsAreHashedOnEntry();
    void badPasswordsRefused();
    void logins_data();
    void logins();
    void externalLoginsAreTheCallers();

    void rightsOfLevels_data();
    void rightsOfLevels();
    void promptForAnotherUser_data();
    void promptForAnotherUser();
    void promptThatLogsIn_data();
    void promptThatLogsIn();
    void storedExpertKeepsThreeUsersFree();
    void roundCountRange_data();
    void roundCountRange();
    void panelDrawsDuringACheck();

private:
    // A member, because init installs its address and the test body uses it after init has
    // returned.
    ScriptedPrompt m_prompt;
    // The verifiers found at start-up, kept for deliveredPasswordsAreVerifiersOnly after the test
    // ones have taken their place.
    cExpertAccess::BuiltInVerifiers m_delivered;
};

void tst_expertaccess::initTestCase()
{
    // Must be read before the next statement overwrites them; otherwise the check of the delivered
    // verifiers would look at the test passwords.
    m_delivered = cExpertAccess::builtInVerifiers();
    cExpertAccess::setBuiltInVerifiers({ cExpertAccess::makeVerifier(factoryPass),
        cExpertAccess::makeVerifier(qualityPass), cExpertAccess::makeVerifier(expertPass) });
}

void tst_expertaccess::init()
{
    // An empty map removes the users of the previous test and leaves the three built-in ones.
    access()->addPasswords({});
    access()->setPanelLogin(Login(cExpertAccess::ordinaryName(), 0));
    // Assigning a fresh object clears answers, counters and errors but keeps the address, so an
    // installed pointer stays valid.
    m_prompt = ScriptedPrompt();
    cPermissionPrompt::install(&m_prompt);
}

void tst_expertaccess::cleanup()
{
    // Runs after each test, also when a failed check returned early. A test may have installed a
    // prompt that lives on its own stack, so the pointer must not be kept.
    cPermissionPrompt::install(nullptr);
}

// Checks the verifier text itself: a salted hash in four fields separated by '$', namely scheme,
// round count, salt and hash. The password must not be readable in it, and damaged text must be
// refused.
void tst_expertaccess::verifiers()
{
    const QString v = cExpertAccess::makeVerifier(QStringLiteral("Пароль-1"));
    QVERIFY(cExpertAccess::isVerifier(v));
    QVERIFY(!v.contains(QStringLiteral("Пароль-1")));
    QVERIFY(cExpertAccess::verify(v, QStringLiteral("Пароль-1")));
    QVERIFY(!cExpertAccess::verify(v, QStringLiteral("пароль-1"))); // case matters
    QVERIFY(!cExpertAccess::verify(v, QString()));
    // A fresh salt every time.
    QVERIFY(cExpertAccess::makeVerifier(QStringLiteral("x"))
        != cExpertAccess::makeVerifier(QStringLiteral("x")));

    // The two fields of the users file give the same verifier back.
    QString salt, hash;
    QVERIFY(cExpertAccess::splitVerifier(v, &salt, &hash));
    QCOMPARE(cExpertAccess::joinVerifier(salt, hash), v);

    // Damaged or foreign verifiers accept nothing.
    QStringList parts = v.split('$');
    // Changes the first two Base64 characters of the hash to a pair that surely differs: a hash
    // starting with AA gets BB, any other gets AA. Writing AA every time would leave a hash that
    // already starts so undamaged.
    parts[3] = QString(parts[3]).replace(0, 2, parts[3].startsWith("AA") ? "BB" : "AA");
    QVERIFY(!cExpertAccess::verify(parts.join('$'), QStringLiteral("Пароль-1")));
    // In order: nothing, the clear password itself, zero rounds, a round count too large for a
    // 32-bit int, and another scheme. The second shows that a stored clear text is not simply
    // compared with the input.
    for (const QString& bad :
        { QString(), QStringLiteral("Пароль-1"), QStringLiteral("pbkdf2-sha256$0$a$b"),
            QStringLiteral("pbkdf2-sha256$99999999999$AAAA$AAAA"), QStringLiteral("md5$1$a$b") })
        QVERIFY2(!cExpertAccess::verify(bad, QStringLiteral("Пароль-1")), qPrintable(bad));
}

void tst_expertaccess::deliveredPasswordsAreVerifiersOnly()
{
    // The delivered configuration: three distinct well-formed verifiers that
    // refuse the obvious guesses (the tool ravelstock-passwd checks the real ones).
    const QStringList delivered { m_delivered.factory, m_delivered.quality, m_delivered.expert };
    for (const QString& v : delivered) {
        QVERIFY2(cExpertAccess::isVerifier(v), qPrintable(v));
        for (const QString& guess : { QStringLiteral("0000"), QStringLiteral("1234"), QString(),
                 QStringLiteral("password") })
            QVERIFY(!cExpertAccess::verify(v, guess));
    }
    // A set drops duplicates, so a size of 3 means that no two built-in users share a verifier.
    QCOMPARE(QSet<QString>(delivered.begin(), delivered.end()).size(), 3);
}

void tst_expertaccess::freshRegistryHoldsTheBuiltInUsers()
{
    // The built-in users count towards userCount but appear neither in the password map nor among
    // the stored users, as the next two checks show.
    QCOMPARE(access()->userCount(), 3);
    QVERIFY(access()->getPasswords().isEmpty());
    QVERIFY(access()->storedUsers().isEmpty());
    // With false as second argument the request only looks the user up. That is why the panel
    // login is still the ordinary one after three successful requests.
    QCOMPARE(access()->accessRequest(factoryPass, false), Login("ЗАВОД", 255));
    QCOMPARE(access()->accessRequest(qualityPass, false), Login("ОТК", 127));
    QCOMPARE(access()->accessRequest(expertPass, false), Login("ЭКСПЕРТ", 63));
    QCOMPARE(access()->panelLogin(), Login("ОБЫЧНЫЙ", 0));
}

void tst_expertaccess::storedExpertReplacesTheDefaultOne()
{
    // Level 63 marks an expert, who takes the place of the default one: factory, quality control
    // and the new expert make three. The default expert's password then gives the ordinary login,
    // just as a wrong one does.
    access()->addPasswords({ { "5555", { "Главный", 63 } } });
    QCOMPARE(access()->userCount(), 3);
    QCOMPARE(access()->accessRequest("5555", false), Login("Главный", 63));
    QCOMPARE(access()->accessRequest(expertPass, false), Login("ОБЫЧНЫЙ", 0));

    // Any other level keeps the default expert.
    access()->addPasswords({ { "5555", { "Техник", 2 } } });
    // The second addPasswords call replaced the earlier set, so the default expert is back and the
    // level 2 user is the fourth.
    QCOMPARE(access()->userCount(), 4);
    QCOMPARE(access()->accessRequest(expertPass, false), Login("ЭКСПЕРТ", 63));
}

void tst_expertaccess::clearPasswordsAreHashedOnEntry()
{
    // Three cases in one map: an ordinary new password, the default expert's password and the
    // factory password. Only the first may end up among the stored users.
    access()->addPasswords({ { "7777", { "Оператор", 6 } }, { expertPass, { "Двойник", 2 } },
        { factoryPass, { "Самозванец", 1 } } });
    // No clear password is kept as a key.
    for (const QString& key : access()->getPasswords().keys())
        QVERIFY2(cExpertAccess::isVerifier(key), qPrintable(key));

    // A user with the expert password becomes the default expert; one with a
    // built-in password is found before the built-in user, but never stored.
    QCOMPARE(access()->accessRequest(expertPass, false), Login("ЭКСПЕРТ", 63));
    QCOMPARE(access()->accessRequest(factoryPass, false), Login("Самозванец", 1));
    const QVector<cExpertAccess::User> stored = access()->storedUsers();
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().name, QStringLiteral("Оператор"));

    // The users page hands the stored map back unchanged: same users.
    access()->addPasswords(access()->getPasswords());
    // The keys handed back are already verifiers and must be taken as they are. Hashing them a
    // second time would make this password fail.
    QCOMPARE(access()->accessRequest("7777", false), Login("Оператор", 6));
    QCOMPARE(access()->userCount(), 4);
}

void tst_expertaccess::badPasswordsRefused()
{
    TempRoot root;
    LogCapture log;
    // An entry with an empty password is dropped, whatever its level. Otherwise an empty input
    // would log in with level 255.
    access()->addPasswords({ { "", { "Пустой", 255 } } });
    QCOMPARE(access()->userCount(), 3);
    QCOMPARE(access()->accessRequest("", true), Login("ОБЫЧНЫЙ", 0));

    // Two users with one password: the later one is found.
    access()->setUsers({ { "4444", "Первый", 2 }, { "4444", "Второй", 4 } });
    QCOMPARE(access()->accessRequest("4444", false), Login("Второй", 4));
    // The first entry comes from the empty password above; the successful login is logged after
    // it.
    QCOMPARE(log.entries().first(),
        (LogCapture::Entry { "При попытке входа, был не правильно введён пароль", 2, 4 }));
}

// Each row starts with the expert logged in at the panel. The result is what the caller gets,
// while panelAfter shows whether apply carried it over to the panel; the log text is the same with
// and without apply.
void tst_expertaccess::logins_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("apply");
    QTest::addColumn<Login>("result");
    QTest::addColumn<Login>("panelAfter");
    QTest::addColumn<QString>("logged");
    const Login expert("ЭКСПЕРТ", 63), ordinary("ОБЫЧНЫЙ", 0), factory("ЗАВОД", 255);
    QTest::newRow("wrong, apply: logs the expert out")
        << "9999" << true << ordinary << ordinary
        << "При попытке входа, был не правильно введён пароль";
    QTest::newRow("wrong, no apply") << "9999" << false << ordinary << expert
                                     << "При попытке входа, был не правильно введён пароль";
    QTest::newRow("right, no apply")
        << factoryPass << false << factory << expert << "Вход под: ЗАВОД";
    QTest::newRow("right, apply") << factoryPass << true << factory << factory << "Вход под: ЗАВОД";
}

void tst_expertaccess::logins()
{
    QFETCH(QString, password);
    QFETCH(bool, apply);
    QFETCH(Login, result);
    QFETCH(Login, panelAfter);
    QFETCH(QString, logged);
    TempRoot root;
    LogCapture log;
    // Sets the starting login. It writes a log entry of its own, which is why two entries are
    // expected below.
    access()->accessRequest(expertPass, true);
    QCOMPARE(access()->accessRequest(password, apply), result);
    QCOMPARE(access()->panelLogin(), panelAfter);
    QCOMPARE(log.entries(),
        (QList<LogCapture::Entry> { { "Вход под: ЭКСПЕРТ", 2, 4 }, { logged, 2, 4 } }));
}

void tst_expertaccess::externalLoginsAreTheCallers()
{
    TempRoot root;
    LogCapture log;
    bool matched = false;
    // The registry hands the login to the caller and keeps none of it: the
    // panel's login is not touched and nothing is logged by the look-up.
    QCOMPARE(access()->accessExtRequest(qualityPass, &matched), Login("ОТК", 127));
    QVERIFY(matched);
    // The matched pointer is optional; the login comes back without it.
    QCOMPARE(access()->accessExtRequest(factoryPass), Login("ЗАВОД", 255));
    // matched is still true from the earlier call, so this also shows that a failed look-up sets
    // it back to false.
    QCOMPARE(access()->accessExtRequest("0", &matched), Login("ОБЫЧНЫЙ", 0));
    QVERIFY(!matched);
    QCOMPARE(access()->accessExtRequest(QString(), &matched), Login("ОБЫЧНЫЙ", 0));
    QVERIFY(!matched);
    QCOMPARE(access()->panelLogin(), Login("ОБЫЧНЫЙ", 0));
    QVERIFY(log.texts().isEmpty());
    // The caller logs with the registry's texts.
    cExpertAccess::logExtRequest(true, QStringLiteral("ОТК"));
    // The text for a failed login has no place for a name, so an empty one will do.
    cExpertAccess::logExtRequest(false, QString());
    QCOMPARE(log.entries(),
        (QList<LogCapture::Entry> { { "Внешний вход под: ОТК", 2, 4 },
            { "При попытке входа через внешний интерфейс, был не правильно введён пароль", 2,
                4 } }));
}

// A request is granted when the level contains all the right bits asked for. For example 47 is 32
// + 15, so level 15 lacks bit 32 and is refused, while 63 contains it. The free rights of a
// three-user registry are the exception to this.
void tst_expertaccess::rightsOfLevels_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("rights");
    QTest::addColumn<bool>("addUser"); // one stored user of level 2: four users
    QTest::addColumn<bool>("granted");
    QTest::newRow("nothing asked") << 0 << 0 << false << true;
    QTest::newRow("nothing asked, four users") << 0 << 0 << true << true;
    // Three users only: channels alone and display alone are free.
    QTest::newRow("three users, ordinary, channels") << 0 << 1 << false << true;
    QTest::newRow("three users, ordinary, display") << 0 << 4 << false << true;
    // 5 is 1 + 4: each of the two is free alone, but not both in one request.
    QTest::newRow("three users, ordinary, 5") << 0 << 5 << false << false;
    QTest::newRow("three users, ordinary, setpoints") << 0 << 2 << false << false;
    QTest::newRow("three users, ordinary, system") << 0 << 8 << false << false;
    // The fourth user ends the free rights, so the same requests as above are now refused to level
    // 0.
    QTest::newRow("four users, ordinary, display") << 0 << 4 << true << false;
    QTest::newRow("four users, ordinary, channels") << 0 << 1 << true << false;
    QTest::newRow("four users, display user, display") << 4 << 4 << true << true;
    QTest::newRow("setpoints user, setpoints") << 2 << 2 << false << true;
    QTest::newRow("setpoints user, clear settings") << 2 << 7 << false << false;
    QTest::newRow("15, reset to factory") << 15 << 47 << false << false;
    QTest::newRow("expert, reset to factory") << 63 << 47 << false << true;
    QTest::newRow("expert, protection") << 63 << 32 << false << true;
    QTest::newRow("protection only, modelling") << 32 << 16 << false << false;
    QTest::newRow("quality control, all") << 127 << 63 << false << true;
    QTest::newRow("factory, all") << 255 << 63 << false << true;
}

void tst_expertaccess::rightsOfLevels()
{
    QFETCH(int, level);
    QFETCH(int, rights);
    QFETCH(bool, addUser);
    QFETCH(bool, granted);
    if (addUser)
        access()->addPasswords({ { "2468", { "Уставки", 2 } } });
    QCOMPARE(access()->userCount(), addUser ? 4 : 3);
    access()->setPanelLogin(Login("Тест", static_cast<unsigned char>(level)));
    m_prompt.answerYes = false;
    QCOMPARE(checkPermission(rights), granted);
    // A sufficient level must not bother the operator at all. A refusal asks once, and since the
    // script says No, no password prompt and no error may follow.
    QCOMPARE(m_prompt.questions, granted ? 0 : 1);
    QCOMPARE(m_prompt.passwordPrompts, 0);
    QVERIFY(m_prompt.errors.isEmpty());
    QCOMPARE(access()->panelLogin(), Login("Тест", static_cast<unsigned char>(level)));
}

// A stored expert replaces the default one: three users again, so channels
// alone and display alone are free again.
void tst_expertaccess::storedExpertKeepsThreeUsersFree()
{
    access()->addPasswords({ { "8642", { "Эксперт", 63 } } });
    QCOMPARE(access()->userCount(), 3);
    m_prompt.answerYes = false;
    QVERIFY(checkPermission(1));
    QVERIFY(checkPermission(4));
    QVERIFY(!checkPermission(2));
    // The two free requests asked nothing, so the single question belongs to the refused setpoint
    // right.
    QCOMPARE(m_prompt.questions, 1);
}

// The accepted range is 1000 to 100000 with both ends included, so each end is tested together
// with its neighbour outside.
void tst_expertaccess::roundCountRange_data()
{
    QTest::addColumn<int>("rounds");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("1") << 1 << false;
    QTest::newRow("999") << 999 << false;
    QTest::newRow("1000") << 1000 << true;
    QTest::newRow("10000") << 10000 << true;
    QTest::newRow("100000") << 100000 << true;
    QTest::newRow("100001") << 100001 << false;
    QTest::newRow("10000000") << 10000000 << false;
}

// A verifier from the users file names its own round count; one outside the
// range is refused without hashing.
void tst_expertaccess::roundCountRange()
{
    QFETCH(int, rounds);
    QFETCH(bool, accepted);
    // Accepted rows need a true hash: PBKDF2 with SHA-256 over this salt and the row's own round
    // count, 32 bytes long. verify must reach the same bytes from the text alone.
    const QByteArray salt("0123456789abcdef");
    // Outside the range the hash is never computed, so any will do.
    const QByteArray hash = accepted
        ? QPasswordDigestor::deriveKeyPbkdf2(
            QCryptographicHash::Sha256, QByteArray("Пароль-7"), salt, rounds, 32)
        : QByteArray(32, 'x');
    // Base64 contains neither '$' nor '%', so the fields split cleanly and a later arg() finds no
    // false place marker in the salt.
    const QString verifier = QStringLiteral("pbkdf2-sha256$%1$%2$%3")
                                 .arg(rounds)
                                 .arg(QString::fromLatin1(salt.toBase64()))
                                 .arg(QString::fromLatin1(hash.toBase64()));
    QCOMPARE(cExpertAccess::verify(verifier, QStringLiteral("Пароль-7")), accepted);
}

// The search hashes once per user; the panel keeps drawing meanwhile.
void tst_expertaccess::panelDrawsDuringACheck()
{
    cExpertAccess::UserMap users;
    // Every user has a separate salt, so one typed password needs a new hash for each of them. The
    // keys are made as verifiers here, and addPasswords takes them over unchanged.
    for (int i = 0; i < 30; ++i)
        users.insert(cExpertAccess::makeVerifier(QStringLiteral("user%1").arg(i)),
            { QStringLiteral("Пользователь %1").arg(i), 2 });
    access()->addPasswords(users);
    access()->setPanelLogin(Login("Оператор", 0));
    int ticks = 0;
    QTimer drawing;
    // The timer belongs to this thread, so its ticks arrive only if events are processed while
    // checkPermission is still running. A check that blocked the thread would leave the count
    // standing.
    connect(&drawing, &QTimer::timeout, this, [&ticks] { ++ticks; });
    drawing.start(5);
    // Stays at -1 if the password prompt is never reached, which the check after the call would
    // show.
    int ticksAtPrompt = -1;
    // Notes the tick count at the moment the password is handed over, so that ticks from before
    // the search are not counted as drawing during it.
    struct TimedPrompt : ScriptedPrompt
    {
        int* ticks = nullptr;
        int* at = nullptr;
        QString askPassword() override
        {
            *at = *ticks;
            return ScriptedPrompt::askPassword();
        }
    } prompt;
    prompt.answerYes = true;
    // Matches nobody, so no early hit can shorten the search.
    prompt.password = QStringLiteral("no such password");
    prompt.ticks = &ticks;
    prompt.at = &ticksAtPrompt;
    cPermissionPrompt::install(&prompt);
    // Level 0 lacks right 8, and that right is not free either, so this call goes through the
    // question, the password and the whole search.
    QVERIFY(!checkPermission(8));
    QVERIFY(ticksAtPrompt >= 0);
    // At least two ticks after the prompt show that events kept flowing during the search; a
    // single one could be a tick that was already due.
    QVERIFY2(ticks - ticksAtPrompt >= 2, qPrintable(QString::number(ticks - ticksAtPrompt)));
    QCOMPARE(prompt.errors.size(), 1);
}

void tst_expertaccess::promptForAnotherUser_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("granted");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("logged");
    QTest::newRow("factory password") << factoryPass << true << QString() << "Вход под: ЗАВОД";
    // Level 15 lacks bit 32 of the requested 47. The password itself is right, so the log records
    // a login although the change is refused.
    QTest::newRow("user without the rights") << "3333" << false
                                             << "У пользователя, соответствующего введенному "
                                                "паролю, нет доступа к изменению этих параметров!"
                                             << "Вход под: Наладчик";
    QTest::newRow("wrong password") << "3334" << false << "Неверный пароль!"
                                    << "При попытке входа, был не правильно введён пароль";
    // A keyboard closed without input arrives as an empty password and is treated like a wrong
    // one.
    QTest::newRow("keyboard closed") << QString() << false << "Неверный пароль!"
                                     << "При попытке входа, был не правильно введён пароль";
}

void tst_expertaccess::promptForAnotherUser()
{
    QFETCH(QString, password);
    QFETCH(bool, granted);
    QFETCH(QString, error);
    QFETCH(QString, logged);
    TempRoot root;
    LogCapture log;
    access()->addPasswords({ { "3333", { "Наладчик", 15 } } });
    // The panel user has level 15 and so cannot get 47 alone; this is what brings up the question.
    const Login panel("Оператор", 15);
    access()->setPanelLogin(panel);
    m_prompt.answerYes = true;
    m_prompt.password = password;

    QCOMPARE(checkPermission(47), granted);
    QCOMPARE(m_prompt.questions, 1);
    QCOMPARE(m_prompt.passwordPrompts, 1);
    QCOMPARE(m_prompt.errors, error.isEmpty() ? QStringList() : QStringList { error });
    // A grant holds for this one change: the panel's user stays logged in.
    QCOMPARE(access()->panelLogin(), panel);
    QCOMPARE(log.entries(), (QList<LogCapture::Entry> { { logged, 2, 4 } }));

    // Saying No asks nothing more and changes nothing.
    m_prompt = ScriptedPrompt();
    // The fresh script answers No and its counters start at zero, so one question here means one
    // for this second call.
    QVERIFY(!checkPermission(47));
    QCOMPARE(m_prompt.questions, 1);
    QCOMPARE(m_prompt.passwordPrompts, 0);
}

void tst_expertaccess::promptThatLogsIn_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("granted");
    QTest::newRow("user with the right") << "3333" << true;
    QTest::newRow("user without it") << "4444" << false;
    QTest::newRow("wrong password") << "5555" << false;
}

void tst_expertaccess::promptThatLogsIn()
{
    QFETCH(QString, password);
    QFETCH(bool, granted);
    TempRoot root;
    LogCapture log;
    // With these two there are five users, so right 1 is no longer free. With only three, the
    // ordinary login would be granted it and no question would come.
    access()->addPasswords({ { "3333", { "Наладчик", 1 } }, { "4444", { "Смотритель", 4 } } });
    const Login ordinary(cExpertAccess::ordinaryName(), 0);
    access()->setPanelLogin(ordinary);
    m_prompt.answerYes = true;
    m_prompt.password = password;

    QCOMPARE(checkPermission(1, PromptLogin::LogIn), granted);
    QCOMPARE(m_prompt.questions, 1);
    // With PromptLogin::LogIn a grant moves the login to the panel. A known user without the right
    // is not logged in, so the panel stays as it was.
    QCOMPARE(access()->panelLogin(), granted ? Login("Наладчик", 1) : ordinary);
    // Logged in, the next change asks nothing.
    QCOMPARE(checkPermission(1, PromptLogin::LogIn), granted);
    // After a grant the panel user has right 1 and the second call passes silently, leaving the
    // total at 1. After a refusal the operator is asked again, which makes 2.
    QCOMPARE(m_prompt.questions, granted ? 1 : 2);
    access()->setPanelLogin(ordinary);
}

// No GUI is needed because the prompt is scripted. The core application still provides the event
// handling that the timer in panelDrawsDuringACheck depends on.
QTEST_GUILESS_MAIN(tst_expertaccess)
#include "tst_expertaccess.moc"
