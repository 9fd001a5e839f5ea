/*
 * Tests how the users file protect.dat travels between the disk and the access registry that
 * access() returns. A typical test creates a TempRoot, writes a file there or fills the registry
 * with addPasswords, calls cProtectFile::read or write, and then checks the result code, the bytes
 * on disk and the login that accessRequest gives. The registry is shared between tests, so init
 * empties it before each run, after initTestCase has installed the verifiers of three built-in
 * passwords. A read can also rewrite the file, replacing clear passwords with hashes, so several
 * read tests inspect the file afterwards.
 */
#include "Access/cExpertAccess.h"
#include "Settings/cAtomicWriter.h"
#include "Settings/cFileManager.h"
#include "Settings/cProtectFile.h"
#include "support/AccessRegistry.h"
#include "support/TempRoot.h"

#include <QJsonArray>
#include <QtTest>

#include <sys/stat.h>

namespace {

// These three become the built-in verifiers in initTestCase. The users added by the tests have
// other passwords, except where a clash with a built-in one is the point.
const QString factoryPass = QStringLiteral("testfactory");
const QString qualityPass = QStringLiteral("1111");
const QString expertPass = QStringLiteral("2222");

using Login = cExpertAccess::Login;

cExpertAccess* access()
{
    return testAccess();
}

// Compact output puts the whole document on one line. That matters here, since the indented form
// of a valid users file is refused with code 4.
QByteArray json(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// An Undefined argument leaves its key out of the object, while an argument of the wrong type is
// stored as it is. The data rows can thus tell a missing field from a malformed one.
QJsonObject user(const QJsonValue& pass, const QJsonValue& name, const QJsonValue& permissions)
{
    QJsonObject u;
    if (!pass.isUndefined())
        u.insert("pass", pass);
    if (!name.isUndefined())
        u.insert("name", name);
    if (!permissions.isUndefined())
        u.insert("permissions", permissions);
    return u;
}

QByteArray usersFile(const QJsonArray& users)
{
    return json(QJsonObject { { "Users", users } });
}

// Keeps the permission bits with setuid, setgid and sticky, and drops the file type. A failed stat
// gives 0xFFFF, which is above the 07777 mask and so never equals a real mode such as 0600.
unsigned modeOf(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFF;
}

} // namespace

// Qt Test runs each private slot as a test and calls the slot with the _data suffix first to fill
// the table for its namesake.
class tst_protectfile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void readElements_data();
    void readElements();
    void failedReadKeepsRegistry_data();
    void failedReadKeepsRegistry();
    void legacyClearFileMigrated();
    void hashedRoundTrip();
    void builtInPasswordsNeverStored();
    void storedExpertAfterRestart();
    void writeFailureKeepsFile();
    void desktopSeedLogins_data();
    void desktopSeedLogins();
};

void tst_protectfile::initTestCase()
{
    // Runs once, before the first init, so the built-in passwords are known before any test logs
    // in or reads a file.
    cExpertAccess::setBuiltInVerifiers({ cExpertAccess::makeVerifier(factoryPass),
        cExpertAccess::makeVerifier(qualityPass), cExpertAccess::makeVerifier(expertPass) });
}

void tst_protectfile::init()
{
    // Runs before every test and every data row. An empty map drops the users added earlier but
    // leaves the three built-in ones, which is why a count of 3 below means that nothing was
    // loaded.
    access()->addPasswords({});
}

void tst_protectfile::readElements_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("password");
    QTest::addColumn<Login>("login");
    const QJsonValue none = QJsonValue::Undefined;
    // Here and below, count includes the three built-in users, and the login with 0 permissions is
    // what an unknown password gets.
    QTest::newRow("no users") << usersFile({}) << 3 << "4444" << Login("ОБЫЧНЫЙ", 0);
    QTest::newRow("Users not an array")
        << json({ { "Users", 5 } }) << 3 << "4444" << Login("ОБЫЧНЫЙ", 0);
    // The read still succeeds with code 0, but the element is not taken as a user because it is
    // not under Users.
    QTest::newRow("top-level array")
        << QByteArray("[{\"pass\":\"4444\"}]") << 3 << "4444" << Login("ОБЫЧНЫЙ", 0);
    QTest::newRow("one user") << usersFile({ user("4444", "Мастер", 6) }) << 4 << "4444"
                              << Login("Мастер", 6);
    // Permissions keep their low eight bits: 300 - 256 = 44.
    QTest::newRow("permissions 300 is 44")
        << usersFile({ user("4444", "М", 300) }) << 4 << "4444" << Login("М", 44);
    QTest::newRow("no name, no permissions")
        << usersFile({ user("4444", none, none) }) << 4 << "4444" << Login("", 0);
    // A number in quotes is not converted, so "63" gives 0 permissions and not 63.
    QTest::newRow("permissions as text")
        << usersFile({ user("4444", "М", "63") }) << 4 << "4444" << Login("М", 0);
    // Two elements with one password make one user, so the count is 3 + 1 = 4 and not 5.
    QTest::newRow("same password twice: the second wins")
        << usersFile({ user("4444", "Первый", 2), user("4444", "Второй", 8) }) << 4 << "4444"
        << Login("Второй", 8);
    // Of the five elements only the last is loaded, giving 3 + 1 = 4. The login is tried with an
    // empty password to show that the skipped first element did not open a way in with its 255.
    QTest::newRow("empty, missing and non-text passwords skipped") << usersFile(
        { user("", "Пустой", 255), user(none, "Без пароля", 255), user(4444, "Число", 255), 7,
            user("4444", "Мастер", 6) }) << 4 << "" << Login("ОБЫЧНЫЙ", 0);
    QTest::newRow("hashed element without its salt skipped") << usersFile({ QJsonObject {
        { "name", "Х" }, { "permissions", 2 }, { "hash", "pbkdf2-sha256$10000$AAAA" } } })
                                                             << 3 << "4444" << Login("ОБЫЧНЫЙ", 0);
}

void tst_protectfile::readElements()
{
    QFETCH(QByteArray, file);
    QFETCH(int, count);
    QFETCH(QString, password);
    QFETCH(Login, login);
    TempRoot root;
    QVERIFY(root.write("protect.dat", file));
    QCOMPARE(cProtectFile::read(), 0);
    QCOMPARE(access()->userCount(), count);
    QCOMPARE(access()->accessRequest(password, false), login);
    // Whatever a users file held, no password is left in it in the clear.
    if (!file.startsWith('['))
        QVERIFY(!root.read("protect.dat").contains("\"pass\""));
}

void tst_protectfile::failedReadKeepsRegistry_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("code");
    QTest::newRow("missing") << QByteArray() << 2;
    QTest::newRow("empty") << QByteArray("") << 4;
    // Valid JSON, but its first line is just an opening brace, and that does not parse on its own.
    QTest::newRow("pretty printed")
        << QJsonDocument(QJsonObject { { "Users", QJsonArray { user("4444", "М", 2) } } })
               .toJson(QJsonDocument::Indented)
        << 4;
}

void tst_protectfile::failedReadKeepsRegistry()
{
    QFETCH(QByteArray, file);
    QFETCH(int, code);
    TempRoot root;
    // Code 2 stands for a missing file, so that row must not create one. Its expected content
    // further down is the empty array.
    if (code != 2)
        QVERIFY(root.write("protect.dat", file));
    // A user put in beforehand shows whether a failed read clears the registry: the login below
    // would then fall back to the ordinary one.
    access()->addPasswords({ { "5555", { "Был", 2 } } });
    QCOMPARE(cProtectFile::read(), code);
    QCOMPARE(access()->accessRequest("5555", false), Login("Был", 2));
    QCOMPARE(root.read("protect.dat"), file); // no fallback, no rewrite
}

void tst_protectfile::legacyClearFileMigrated()
{
    TempRoot root;
    const QByteArray clear
        = usersFile({ user("4444", "Мастер", 6), user("секрет", "Инженер", 63) });
    QVERIFY(root.write("protect.dat", clear));
    // The backup holds a different clear password, so the loop below can show that migration
    // cleans the backup as well as the main file.
    QVERIFY(root.write("protect.dat.backup", usersFile({ user("0007", "Старый", 2) })));

    QCOMPARE(cProtectFile::read(), 0);
    for (const char* name : { "protect.dat", "protect.dat.backup" }) {
        const QByteArray now = root.read(name);
        QVERIFY2(!now.contains("\"pass\""), now.constData());
        for (const QByteArray& secret :
            { QByteArray("4444"), QString("секрет").toUtf8(), QByteArray("0007") })
            QVERIFY2(!now.contains(secret), now.constData());
        QCOMPARE(modeOf(name), 0600u);
    }
    // Migration writes the new content to both files. Keeping the previous version as the backup,
    // as an ordinary write does, would preserve the clear passwords there.
    QCOMPARE(root.read("protect.dat"), root.read("protect.dat.backup"));
    const QJsonArray stored
        = QJsonDocument::fromJson(root.read("protect.dat")).object().value("Users").toArray();
    QCOMPARE(stored.size(), 2);
    // QJsonObject returns its keys sorted, so the list is in alphabetical order. An exact match
    // also rules out a leftover pass key.
    for (const QJsonValue& v : stored)
        QCOMPARE(v.toObject().keys(), (QStringList { "hash", "name", "permissions", "salt" }));

    // The hashed file gives the same users at the next start.
    access()->addPasswords({});
    QCOMPARE(cProtectFile::read(), 0);
    QCOMPARE(access()->accessRequest("4444", false), Login("Мастер", 6));
    QCOMPARE(access()->accessRequest("секрет", false), Login("Инженер", 63));
    QCOMPARE(
        access()->accessRequest(expertPass, false), Login("ОБЫЧНЫЙ", 0)); // a stored 63 replaced it
    // Three built-in users plus two stored ones, less the built-in expert displaced by the stored
    // 63: 3 + 2 - 1 = 4.
    QCOMPARE(access()->userCount(), 4);
}

void tst_protectfile::hashedRoundTrip()
{
    TempRoot root;
    // The map goes from clear password to name and permissions; hashing takes place before the
    // data reaches the file.
    access()->addPasswords({ { "4444", { "Мастер", 6 } }, { "9876", { "Наладчик", 15 } } });
    QCOMPARE(cProtectFile::write(), 0);
    const QByteArray first = root.read("protect.dat");
    QCOMPARE(modeOf("protect.dat"), 0600u);

    // A second write keeps the verifiers (no rehash, no new salts) and moves
    // the previous version into the backup.
    QCOMPARE(cProtectFile::read(), 0);
    QCOMPARE(root.read("protect.dat"), first); // nothing to migrate, not rewritten
    QCOMPARE(cProtectFile::write(), 0);
    QCOMPARE(root.read("protect.dat"), first);
    QCOMPARE(root.read("protect.dat.backup"), first);
    QCOMPARE(access()->accessRequest("9876", false), Login("Наладчик", 15));
}

void tst_protectfile::builtInPasswordsNeverStored()
{
    TempRoot root;
    QCOMPARE(cProtectFile::write(), 0);
    // The registry counts three users at this point, yet none is written, because built-in users
    // are left out of the file.
    QCOMPARE(root.read("protect.dat"), QByteArray(R"({"Users":[]})"));

    access()->addPasswords({ { factoryPass, { "Копия", 2 } }, { qualityPass, { "Копия", 2 } },
        { expertPass, { "Копия", 2 } }, { "4444", { "М", 2 } } });
    QCOMPARE(cProtectFile::write(), 0);
    // Four users were added, and the three whose passwords match built-in ones are dropped,
    // leaving one.
    QCOMPARE(
        QJsonDocument::fromJson(root.read("protect.dat")).object().value("Users").toArray().size(),
        1);
}

void tst_protectfile::storedExpertAfterRestart()
{
    TempRoot root;
    access()->addPasswords({ { "4444", { "Главный", 63 } } });
    QCOMPARE(cProtectFile::write(), 0);
    access()->addPasswords({});
    // With the registry emptied the built-in expert works again, so its loss below is the effect
    // of the read.
    QCOMPARE(access()->accessRequest(expertPass, false), Login("ЭКСПЕРТ", 63));
    QCOMPARE(cProtectFile::read(), 0);
    // The stored user with 63 takes the place of the built-in expert: 3 - 1 + 1 = 3.
    QCOMPARE(access()->userCount(), 3);
    QCOMPARE(access()->accessRequest(expertPass, false), Login("ОБЫЧНЫЙ", 0));
    QCOMPARE(access()->accessRequest("4444", false), Login("Главный", 63));
}

void tst_protectfile::writeFailureKeepsFile()
{
    TempRoot root;
    access()->addPasswords({ { "4444", { "М", 2 } } });
    QCOMPARE(cProtectFile::write(), 0);
    const QByteArray before = root.read("protect.dat");
    // The registry must differ from the file, or a write that wrongly went through could leave the
    // same users behind.
    access()->addPasswords({ { "5555", { "Н", 2 } } });
    cAtomicWriter::setFaultHook([](cAtomicWriter::Step step, const QString&) {
        return step == cAtomicWriter::Step::OpenTemp ? cAtomicWriter::Fault::Fail
                                                     : cAtomicWriter::Fault::None;
    });
    QCOMPARE(cProtectFile::write(), 1);
    // The hook is set through a static call and would otherwise stay active for the tests that
    // follow.
    cAtomicWriter::setFaultHook({});
    QCOMPARE(root.read("protect.dat"), before);
}

void tst_protectfile::desktopSeedLogins_data()
{
    // The desktop run's users, one a level, as README.md gives them.
    QTest::addColumn<QString>("password");
    QTest::addColumn<Login>("login");
    QTest::newRow("setpoints") << "2002" << Login("УСТАВКИ", 2);
    QTest::newRow("expert") << "6363" << Login("ЭКСПЕРТ", 63);
    QTest::newRow("quality control") << "1277" << Login("КОНТРОЛЬ", 127);
    QTest::newRow("factory") << "2555" << Login("ЗАВОД", 255);
}

void tst_protectfile::desktopSeedLogins()
{
    QFETCH(QString, password);
    QFETCH(Login, login);
    QFile seed(QStringLiteral(RAVELSTOCK_SOURCE_DIR "/scripts/desktop-seed/protect.dat"));
    QVERIFY(seed.open(QIODevice::ReadOnly));
    const QByteArray bytes = seed.readAll();
    QVERIFY(!bytes.contains("\"pass\""));
    TempRoot root;
    // The seed is copied into the temporary root so that read works on the copy and the file in
    // the source tree stays untouched.
    QVERIFY(root.write("protect.dat", bytes));
    QCOMPARE(cProtectFile::read(), 0);
    QCOMPARE(access()->accessRequest(password, false), login);
}

QTEST_GUILESS_MAIN(tst_protectfile)
#include "tst_protectfile.moc"
