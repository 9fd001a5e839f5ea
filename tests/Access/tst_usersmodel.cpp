/*
 * Checks cUsersModel, an editable copy of a user table in which each entry is a name and a rights
 * byte stored under its password verifier. Most cases build a table from builtIns() plus a few
 * users, find an entry's key by its name and rights, edit it through that key, then read the entry
 * back. Changing a password changes the key, so such cases go on with the new key handed back.
 * Password changes can be held back by a cLoginBackoff that reads the clock m_now, which the cases
 * move by hand. The first and last cases also exchange tables with the shared registry.
 */
#include "Access/cExpertAccess.h"
#include "Access/cLoginBackoff.h"
#include "Access/cUsersModel.h"
#include "support/AccessRegistry.h"

#include <QtTest>

using User = cExpertAccess::User;
using Pair = cUsersModel::Pair;

namespace {

const QString factoryPass = QStringLiteral("factory-test");
const QString qualityPass = QStringLiteral("4242");
const QString expertPass = QStringLiteral("7777");

// The returned string is also the user's key in the model, so cases keep it in a variable and pass
// it back to the editing methods.
QString v(const QString& password)
{
    return cExpertAccess::makeVerifier(password);
}

} // namespace

// The users page's working copy, driven through sequences of operations as
// the page drives it.
class tst_usersmodel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void builtInUsersListOnlyTheExpert();
    void duplicateNameAndRightsEditTheFirstPassword();
    void protectedExpert();
    void expertProtectionFollowsNameAndRights();
    void deletingTheLastUsers();
    void rightsLoseBitsSixAndSeven_data();
    void rightsLoseBitsSixAndSeven();
    void namesOneToSixteen_data();
    void namesOneToSixteen();
    void newUserHasNoKnownPassword();
    void passwordChoiceNeverNamesItsHolder_data();
    void passwordChoiceNeverNamesItsHolder();
    void refusedChoicesAreHeldBack();
    void emptyPasswordEntryDropped();
    void tableHandedBackWithoutTheBuiltIns();

private:
    QVector<User> builtIns() const;
    cExpertAccess::BuiltInVerifiers m_builtIn;
    // Shared by all cases and not reset by init(), so it only moves forward. The backoff reads it
    // through a lambda at each call, and an advance takes effect at once.
    qint64 m_now = 1000000;
    // Made anew for each case, so refusals counted in one do not hold back the next. Models get a
    // bare pointer to it, and this object keeps ownership.
    std::unique_ptr<cLoginBackoff> m_backoff;
};

void tst_usersmodel::initTestCase()
{
    cExpertAccess::setBuiltInVerifiers({ v(factoryPass), v(qualityPass), v(expertPass) });
    // Read back from the registry so that the tables built here hold the very strings the registry
    // knows its built-in users by.
    m_builtIn = cExpertAccess::builtInVerifiers();
}

void tst_usersmodel::init()
{
    m_backoff = std::make_unique<cLoginBackoff>([this] { return m_now; });
}

// Rights 255 and 127 keep the first two users off the page's list, while 63 leaves the expert on
// it. A table made only of these has size 3 and one listed entry.
QVector<User> tst_usersmodel::builtIns() const
{
    return { { m_builtIn.factory, QStringLiteral("ЗАВОД"), 255 },
        { m_builtIn.quality, QStringLiteral("ОТК"), 127 },
        { m_builtIn.expert, QStringLiteral("ЭКСПЕРТ"), 63 } };
}

void tst_usersmodel::builtInUsersListOnlyTheExpert()
{
    // Adding no passwords leaves the registry with the three built-in users alone.
    testAccess()->addPasswords({});
    cUsersModel model(testAccess()->allUsers());
    QCOMPARE(model.size(), 3);
    QCOMPARE(model.listed(), QVector<Pair>({ Pair(QStringLiteral("ЭКСПЕРТ"), 63) }));
    QCOMPARE(model.keyOf(Pair(QStringLiteral("ЭКСПЕРТ"), 63)), m_builtIn.expert);
    QVERIFY(model.keyOf(Pair(QStringLiteral("ЗАВОД"), 255)).size() > 0); // kept, not listed
}

void tst_usersmodel::duplicateNameAndRightsEditTheFirstPassword()
{
    QVector<User> table = builtIns();
    const QString a = v(QStringLiteral("1111"));
    const QString b = v(QStringLiteral("2222"));
    table << User { a, QStringLiteral("Оператор"), 5 } << User { b, QStringLiteral("Оператор"), 5 };
    cUsersModel model(table);
    // Among entries with the same name and rights, keyOf picks the smallest key in string order.
    // The verifiers' order does not follow from the passwords, so it is worked out here.
    const QString first = qMin(a, b);
    const QString second = qMax(a, b);
    const Pair op(QStringLiteral("Оператор"), 5);
    QCOMPARE(model.listed().count(op), 2);
    QCOMPARE(model.keyOf(op), first);

    // Either item selected edits the first one; the second stays as it was.
    QCOMPARE(model.setRights(model.keyOf(op), op, 1), cUsersModel::Done);
    // Only the entry under the first key went from rights 5 to 1. The pair with rights 5 now
    // matches the second entry alone, which is why keyOf finds that one next.
    QCOMPARE(model.entry(first), Pair(QStringLiteral("Оператор"), 1));
    QCOMPARE(model.entry(second), op);
    // Now they differ, so each is found by its own pair.
    QCOMPARE(model.keyOf(op), second);
    QCOMPARE(model.rename(model.keyOf(op), op, QStringLiteral("Наладчик")), cUsersModel::Done);
    QCOMPARE(model.entry(second), Pair(QStringLiteral("Наладчик"), 5));
    QCOMPARE(model.remove(model.keyOf(Pair(QStringLiteral("Оператор"), 1)),
                 Pair(QStringLiteral("Оператор"), 1)),
        cUsersModel::Done);
    QVERIFY(!model.contains(first));
    QCOMPARE(model.listed().size(), 2); // the expert and "Наладчик"
}

void tst_usersmodel::protectedExpert()
{
    m_now += cLoginBackoff::memoryMs * 2;
    cUsersModel model(builtIns());
    model.setBackoff(m_backoff.get());
    const Pair expert(QStringLiteral("ЭКСПЕРТ"), 63);
    const QString key = model.keyOf(expert);
    QCOMPARE(model.rename(key, expert, QStringLiteral("Другой")), cUsersModel::ProtectedExpert);
    QCOMPARE(model.setRights(key, expert, 1), cUsersModel::ProtectedExpert);
    QCOMPARE(model.remove(key, expert), cUsersModel::ProtectedExpert);
    // None of the three refused edits has left a partial change behind.
    QCOMPARE(model.entry(key), expert);

    // Its password may change: then it is a stored user under the new one.
    QString moved;
    // The entry moves to a new key made from the new password, handed back through the last
    // argument. The old key is no longer valid after this call.
    QCOMPARE(model.changePassword(key, QStringLiteral("5150"), &moved), cUsersModel::Done);
    QVERIFY(!model.contains(key));
    QCOMPARE(model.entry(moved), expert);
    QVERIFY(cExpertAccess::verify(moved, QStringLiteral("5150")));
    // The stored key must not carry the password in readable form.
    QVERIFY(!moved.contains(QStringLiteral("5150")));
}

void tst_usersmodel::expertProtectionFollowsNameAndRights()
{
    QVector<User> table = builtIns();
    const QString other = v(QStringLiteral("3333"));
    const QString namesake = v(QStringLiteral("4444"));
    table << User { other, QStringLiteral("Мастер"), 63 }
          << User { namesake, QStringLiteral("ЭКСПЕРТ"), 31 };
    // Neither extra user is protected yet: one has the rights without the name, the other the name
    // without the rights. Each edit below passes the pair as the previous edit left it.
    cUsersModel model(table);
    // Rights 63 under another name, or the name with other rights: not protected.
    QCOMPARE(model.setRights(other, Pair(QStringLiteral("Мастер"), 63), 1), cUsersModel::Done);
    QCOMPARE(model.rename(namesake, Pair(QStringLiteral("ЭКСПЕРТ"), 31), QStringLiteral("Эксп")),
        cUsersModel::Done);
    // Named "ЭКСПЕРТ" and given all six rights: protected from then on.
    QCOMPARE(model.rename(other, Pair(QStringLiteral("Мастер"), 1), QStringLiteral("ЭКСПЕРТ")),
        cUsersModel::Done);
    // With the name but rights of 1 the entry is still open to edits, so this call succeeds. It
    // completes the protected pair, and the removal that follows is refused.
    QCOMPARE(model.setRights(other, Pair(QStringLiteral("ЭКСПЕРТ"), 1), 63), cUsersModel::Done);
    QCOMPARE(
        model.remove(other, Pair(QStringLiteral("ЭКСПЕРТ"), 63)), cUsersModel::ProtectedExpert);
    QVERIFY(model.contains(other));
}

void tst_usersmodel::deletingTheLastUsers()
{
    // A table from a file where no protected expert is listed.
    QVector<User> table { { m_builtIn.factory, QStringLiteral("ЗАВОД"), 255 },
        { m_builtIn.quality, QStringLiteral("ОТК"), 127 } };
    const QString a = v(QStringLiteral("1001"));
    const QString b = v(QStringLiteral("1002"));
    table << User { a, QStringLiteral("А"), 1 } << User { b, QStringLiteral("Б"), 2 };
    cUsersModel model(table);
    QCOMPARE(model.remove(a, Pair(QStringLiteral("А"), 1)), cUsersModel::Done);
    QCOMPARE(model.listed(), QVector<Pair>({ Pair(QStringLiteral("Б"), 2) }));
    QCOMPARE(model.remove(b, Pair(QStringLiteral("Б"), 2)), cUsersModel::Done);
    QVERIFY(model.listed().isEmpty());
    // Four users went in and two were removed. The list is empty, yet the table still holds the
    // two users that the page does not show.
    QCOMPARE(model.size(), 2); // the unlisted users stay

    // Nothing selected any more: nothing is recorded.
    const Pair none;
    // A pair that matches no entry gives an empty key, and every edit below treats an empty key as
    // no user selected.
    QCOMPARE(model.keyOf(Pair(QStringLiteral("Б"), 2)), QString());
    QCOMPARE(model.setRights(QString(), none, 3), cUsersModel::NoUser);
    QCOMPARE(model.rename(QString(), none, QStringLiteral("В")), cUsersModel::NoUser);
    QCOMPARE(model.remove(QString(), none), cUsersModel::NoUser);
    // A null third argument is accepted here, as no new key is handed back.
    QCOMPARE(model.changePassword(QString(), QStringLiteral("9999"), nullptr), cUsersModel::NoUser);
    QCOMPARE(model.size(), 2);
}

// Each row gives the rights as stored, the value made from the page's boxes, and the rights
// expected afterwards. The result is the box value cut to its low six bits; bits 6 and 7 of the
// stored value are not carried over.
void tst_usersmodel::rightsLoseBitsSixAndSeven_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("boxes");
    QTest::addColumn<int>("result");
    // 100 is 64 + 32 + 4, so its low six bits give 36. One more box makes 37, and the 64 is gone
    // from the result.
    QTest::newRow("100 + channel box") << 100 << (100 & 63) + 1 << 37;
    // The low six bits of 126 are 62; clearing the box worth 2 leaves 60.
    QTest::newRow("126, one box cleared") << 126 << 62 - 2 << 60;
    QTest::newRow("64, all boxes") << 64 << 63 << 63;
    // Here the high bits come from the boxes instead of the stored value: 255 is cut to 63.
    QTest::newRow("bit 7 never set") << 5 << 0xFF << 63;
}

void tst_usersmodel::rightsLoseBitsSixAndSeven()
{
    QFETCH(int, stored);
    QFETCH(int, boxes);
    QFETCH(int, result);
    QVector<User> table = builtIns();
    const QString key = v(QStringLiteral("6464"));
    // Rights are a single byte, hence the casts from the int columns here and below.
    const Pair user(QStringLiteral("Файл"), static_cast<unsigned char>(stored));
    table << User { key, user.first, user.second };
    cUsersModel model(table);
    QVERIFY(model.listed().contains(user)); // up to 126 is listed
    QCOMPARE(model.setRights(key, user, static_cast<unsigned char>(boxes)), cUsersModel::Done);
    QCOMPARE(int(model.entry(key).second), result);
}

void tst_usersmodel::namesOneToSixteen_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("result");
    QTest::newRow("empty") << QString() << int(cUsersModel::EmptyName);
    QTest::newRow("one") << QStringLiteral("Я") << int(cUsersModel::Done);
    // Sixteen letters that take two bytes each in UTF-8. The row passes only if the limit counts
    // characters, not encoded bytes.
    QTest::newRow("sixteen") << QStringLiteral("АБВГДЕЖЗИЙКЛМНОП") << int(cUsersModel::Done);
    QTest::newRow("seventeen") << QStringLiteral("АБВГДЕЖЗИЙКЛМНОПР") << int(cUsersModel::LongName);
}

void tst_usersmodel::namesOneToSixteen()
{
    QFETCH(QString, name);
    QFETCH(int, result);
    QCOMPARE(int(cUsersModel::checkName(name)), result);
    QVector<User> table = builtIns();
    const QString key = v(QStringLiteral("1212"));
    table << User { key, QStringLiteral("Старое"), 1 };
    cUsersModel model(table);
    // The result is left unread on purpose of the next check: the name found in the entry shows
    // whether rename applies the same limits as checkName. A refused name leaves the old one in
    // place.
    model.rename(key, Pair(QStringLiteral("Старое"), 1), name);
    QCOMPARE(model.entry(key).first, result == cUsersModel::Done ? name : QStringLiteral("Старое"));
}

void tst_usersmodel::newUserHasNoKnownPassword()
{
    cUsersModel model(builtIns());
    const QString first = model.add(QStringLiteral("Новый"));
    const QString second = model.add(QStringLiteral("Новый"));
    QVERIFY(first != second);
    QVERIFY(cExpertAccess::isVerifier(first));
    // A new user starts with rights 0, so nothing is granted until rights are set.
    QCOMPARE(model.entry(first), Pair(QStringLiteral("Новый"), 0));
    QCOMPARE(model.listed().count(Pair(QStringLiteral("Новый"), 0)), 2);
    // Both new users have the same name and rights, so only the key tells their places in the list
    // apart.
    QCOMPARE(model.listedIndexOf(second) >= 0, true);
    // None of the guesses a counter from a start value would give.
    for (const QString& guess :
        { QStringLiteral("1000"), QStringLiteral("1001"), QStringLiteral("1002"),
            QStringLiteral("0000"), QStringLiteral("1234"), QStringLiteral("Новый"), QString() }) {
        QVERIFY2(!cExpertAccess::verify(first, guess), qPrintable(guess));
        QVERIFY2(!cExpertAccess::verify(second, guess), qPrintable(guess));
    }
}

void tst_usersmodel::passwordChoiceNeverNamesItsHolder_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("result");
    QTest::newRow("empty") << QString() << int(cUsersModel::EmptyPassword);
    QTest::newRow("another user's") << QStringLiteral("2000") << int(cUsersModel::PasswordRefused);
    // The user's current password is refused like anyone else's; a change has to bring a text that
    // no entry uses.
    QTest::newRow("the user's own") << QStringLiteral("1000") << int(cUsersModel::PasswordRefused);
    QTest::newRow("the factory's") << factoryPass << int(cUsersModel::PasswordRefused);
    QTest::newRow("quality control's") << qualityPass << int(cUsersModel::PasswordRefused);
    QTest::newRow("the expert's") << expertPass << int(cUsersModel::PasswordRefused);
    QTest::newRow("free, longer than 8")
        << QStringLiteral("0123456789ab") << int(cUsersModel::Done);
}

void tst_usersmodel::passwordChoiceNeverNamesItsHolder()
{
    QFETCH(QString, typed);
    QFETCH(int, result);
    m_now += cLoginBackoff::memoryMs * 2;
    QVector<User> table = builtIns();
    const QString own = v(QStringLiteral("1000"));
    const QString other = v(QStringLiteral("2000"));
    table << User { own, QStringLiteral("Я"), 1 } << User { other, QStringLiteral("Он"), 2 };
    cUsersModel model(table);
    // Each row makes a single attempt on a fresh backoff, so a refusal here comes from the typed
    // text and not from a hold.
    model.setBackoff(m_backoff.get());
    QString moved;
    QCOMPARE(int(model.changePassword(own, typed, &moved)), result);
    if (result == cUsersModel::Done) {
        QVERIFY(!model.contains(own));
        QCOMPARE(model.entry(moved), Pair(QStringLiteral("Я"), 1));
        QVERIFY(cExpertAccess::verify(moved, typed)); // stored whole, not cut to 8
    } else {
        // One refusal for every holder: the result says nothing about whose
        // password the text is, and nothing moved.
        QVERIFY(model.contains(own));
        QCOMPARE(model.entry(other), Pair(QStringLiteral("Он"), 2));
        // Three built-in users and the two added above.
        QCOMPARE(model.size(), 5);
    }
}

void tst_usersmodel::refusedChoicesAreHeldBack()
{
    m_now += cLoginBackoff::memoryMs * 2;
    QVector<User> table = builtIns();
    const QString own = v(QStringLiteral("1000"));
    table << User { own, QStringLiteral("Я"), 1 }
          << User { v(QStringLiteral("2000")), QStringLiteral("Он"), 2 };
    cUsersModel model(table);
    model.setBackoff(m_backoff.get());
    // The first refusal starts the hold. The clock stands still until the next attempt, which
    // therefore falls inside it.
    QCOMPARE(
        model.changePassword(own, QStringLiteral("2000"), nullptr), cUsersModel::PasswordRefused);
    // Probing right after a refusal is refused unchecked, even a free text.
    QCOMPARE(
        model.changePassword(own, QStringLiteral("3000"), nullptr), cUsersModel::PasswordRefused);
    QVERIFY(model.contains(own));
    // The hold for one refusal is enough, although two attempts were refused: the one turned away
    // unchecked did not lengthen the wait.
    m_now += cLoginBackoff::holdMsAfter(1);
    QString moved;
    // The same text that was turned away during the hold is now accepted, so that refusal said
    // nothing about the text itself.
    QCOMPARE(model.changePassword(own, QStringLiteral("3000"), &moved), cUsersModel::Done);
    QVERIFY(cExpertAccess::verify(moved, QStringLiteral("3000")));
}

void tst_usersmodel::emptyPasswordEntryDropped()
{
    QVector<User> table = builtIns();
    // An empty key stands for no user in the editing methods, so an entry stored under one could
    // not be selected or changed. The model leaves it out when it takes the table.
    table << User { QString(), QStringLiteral("Пусто"), 1 };
    cUsersModel model(table);
    QCOMPARE(model.size(), 3);
    QVERIFY(!model.listed().contains(Pair(QStringLiteral("Пусто"), 1)));
}

void tst_usersmodel::tableHandedBackWithoutTheBuiltIns()
{
    QVector<User> table = builtIns();
    const QString keep = v(QStringLiteral("5555"));
    const QString high = v(QStringLiteral("6666"));
    table << User { keep, QStringLiteral("Оператор"), 3 }
          << User { high, QStringLiteral("Сервис"), 200 };
    cUsersModel model(table);
    const QVector<User> users = model.users();
    QStringList keys;
    for (const User& u : users)
        keys << u.verifier;
    // The factory and quality-control users are the registry's own; the rest,
    // unlisted ones included, go back.
    QVERIFY(!keys.contains(m_builtIn.factory));
    QVERIFY(!keys.contains(m_builtIn.quality));
    QVERIFY(keys.contains(m_builtIn.expert));
    QVERIFY(keys.contains(keep));
    QVERIFY(keys.contains(high));
    testAccess()->setUsers(users);
    // The model handed back three users: the expert and the two added. The registry supplies its
    // own two again, which makes five.
    QCOMPARE(testAccess()->userCount(), 5);
    cExpertAccess::Login found;
    QVERIFY(testAccess()->findUser(QStringLiteral("6666"), &found));
    // The rights come back as 200, uncut: the six-bit limit applies when rights are edited, not
    // when a table passes through the model.
    QCOMPARE(found, cExpertAccess::Login(QStringLiteral("Сервис"), 200));
    QVERIFY(testAccess()->findUser(factoryPass, &found));
    QCOMPARE(found.second, 255);
}

QTEST_GUILESS_MAIN(tst_usersmodel)
#include "tst_usersmodel.moc"
