/*
 * Turns a password into a name and a level by checking it against a table of salted verifiers, and
 * builds that table from the built-in users plus those handed in. setUsers prepares the whole
 * table aside and puts it in place under m_mutex; findUser copies it under the same lock and does
 * the slow checks without it. Panel and external logins both go through findUser, but only the
 * panel path writes m_panel. The built-in verifiers have their own lock, builtInMutex, and a
 * change to them reaches m_table only when setUsers runs again.
 */
#include "Access/cExpertAccess.h"

#include "Core/cLogger.h"

#include <QCryptographicHash>
#include <QMutexLocker>
#include <QPasswordDigestor>
#include <QRandomGenerator>

namespace {

const QString scheme = QStringLiteral("pbkdf2-sha256");
// Written into each new verifier, so a change affects new ones only; existing ones are checked
// with the count they carry. It must stay within minRounds and maxRounds, or verify would refuse
// what makeVerifier has just made.
constexpr int iterations = 10000;
constexpr int saltBytes = 16;
// verify refuses a hash of any other length, so changing this invalidates all existing verifiers,
// the delivered ones included.
constexpr int hashBytes = 32;

// The delivered configuration (factory: 11 small Latin letters; quality control
// and expert: 4 digits). Only verifiers live here; the clear passwords go with
// the device documentation, and `ravelstock-passwd --check` confirms one.
const char* const deliveredFactory
    = "pbkdf2-sha256$10000$V+ZGQ5a888KHWtp1vtGAAQ==$KbV7zMbOke+sXphRQrCNHLuJ3B1H9gnrdeaa1VATaJU=";
const char* const deliveredQuality
    = "pbkdf2-sha256$10000$r8jE8WjoEB/5CdNB83kFLw==$l5x+0iFZVS67a5+v11y8aXEQe5iUTfBzYJMXhifz2QY=";
const char* const deliveredExpert
    = "pbkdf2-sha256$10000$V/ncaeczo1qk7pp/YPT97A==$ipNfCxqtSAmCCfwUk2ZVaBIKCjmNaip04XCiIuSCwVg=";

QMutex builtInMutex;
// Returns a reference to shared data, so callers hold builtInMutex for as long as they use it.
cExpertAccess::BuiltInVerifiers& builtIns()
{
    static cExpertAccess::BuiltInVerifiers v { QLatin1String(deliveredFactory),
        QLatin1String(deliveredQuality), QLatin1String(deliveredExpert) };
    return v;
}

QByteArray derive(const QString& password, const QByteArray& salt, int rounds)
{
    return QPasswordDigestor::deriveKeyPbkdf2(
        QCryptographicHash::Sha256, password.toUtf8(), salt, rounds, hashBytes);
}

// Collects the differences of all bytes instead of stopping at the first, so the time taken does
// not tell how many leading bytes match. Bytes 0x41 and 0x43 leave 0x02 in diff, and no later byte
// can clear it.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diff == 0;
}

} // namespace

cExpertAccess::BuiltInVerifiers cExpertAccess::builtInVerifiers()
{
    QMutexLocker locker(&builtInMutex);
    // The returned copy is made before the locker is destroyed, so the caller needs no lock.
    return builtIns();
}

void cExpertAccess::setBuiltInVerifiers(const BuiltInVerifiers& verifiers)
{
    QMutexLocker locker(&builtInMutex);
    builtIns() = verifiers;
}

cExpertAccess* cExpertAccess::getInstance()
{
    static cExpertAccess instance;
    return &instance;
}

cExpertAccess::cExpertAccess()
    : m_panel(ordinaryName(), levelOrdinary)
{
    // With no users handed in, the table holds the three built-in ones, so a login is possible
    // before any users are loaded.
    addPasswords({});
}

// --- verifiers ---

QString cExpertAccess::makeVerifier(const QString& password)
{
    // A fresh salt gives the same password a different verifier each time. Two verifiers therefore
    // cannot be compared to see whether their passwords are equal; only verify with the clear
    // password tells.
    QByteArray salt(saltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    return QStringLiteral("%1$%2$%3$%4")
        .arg(scheme)
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()))
        .arg(QString::fromLatin1(derive(password, salt, iterations).toBase64()));
}

QString cExpertAccess::storedForm(const QString& secret)
{
    // Leaving a verifier as it is makes repeated calls harmless: hashing it again would make the
    // verifier text itself the password.
    if (secret.isEmpty() || isVerifier(secret))
        return secret;
    return makeVerifier(secret);
}

bool cExpertAccess::isVerifier(const QString& key)
{
    // Tests the shape only: the scheme prefix and three separators. The round count, salt and hash
    // length are judged in verify, so a string can pass here and still match no password.
    return key.startsWith(scheme + QLatin1Char('$')) && key.count(QLatin1Char('$')) == 3;
}

bool cExpertAccess::verify(const QString& verifier, const QString& password)
{
    const QStringList parts = verifier.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts.at(0) != scheme)
        return false;
    bool ok = false;
    const int rounds = parts.at(1).toInt(&ok);
    // Checked before derive, whose running time grows with the round count. The limits themselves,
    // 1000 and 100000, are accepted; text that is not a number, or overflows an int, leaves ok
    // false.
    if (!ok || rounds < minRounds || rounds > maxRounds)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts.at(2).toLatin1());
    const QByteArray hash = QByteArray::fromBase64(parts.at(3).toLatin1());
    // fromBase64 skips invalid characters instead of failing, so damaged text shows up as a wrong
    // length here or as a mismatch below.
    if (salt.isEmpty() || hash.size() != hashBytes)
        return false;
    return sameBytes(derive(password, salt, rounds), hash);
}

// Takes the salt out and keeps the rest together: "pbkdf2-sha256$10000$S$H" gives salt "S" and
// hash "pbkdf2-sha256$10000$H". On false, neither output is written.
bool cExpertAccess::splitVerifier(const QString& verifier, QString* salt, QString* hash)
{
    if (!isVerifier(verifier))
        return false;
    const QStringList parts = verifier.split(QLatin1Char('$'));
    *salt = parts.at(2);
    *hash = parts.at(0) + QLatin1Char('$') + parts.at(1) + QLatin1Char('$') + parts.at(3);
    return true;
}

QString cExpertAccess::joinVerifier(const QString& salt, const QString& hash)
{
    const QStringList parts = hash.split(QLatin1Char('$'));
    // The hash field has three parts because the salt was taken out of it. A separator inside the
    // salt would shift the fields of the joined verifier, so it gives an empty string like the
    // other bad input.
    if (parts.size() != 3 || salt.isEmpty() || salt.contains(QLatin1Char('$')))
        return QString();
    return parts.at(0) + QLatin1Char('$') + parts.at(1) + QLatin1Char('$') + salt + QLatin1Char('$')
        + parts.at(2);
}

// --- the table ---

void cExpertAccess::addPasswords(UserMap users)
{
    QVector<User> list;
    list.reserve(users.size());
    // The map yields its users sorted by key text, so the order in which they were added is lost;
    // setUsers takes a list where order matters.
    for (auto it = users.cbegin(); it != users.cend(); ++it)
        list.append({ it.key(), it.value().first, it.value().second });
    setUsers(list);
}

void cExpertAccess::setUsers(const QVector<User>& users)
{
    const BuiltInVerifiers builtIn = builtInVerifiers();
    QVector<Entry> table;
    // The search runs from the end, so these two entries are tried after all the users handed in.
    table.append({ builtIn.factory, QStringLiteral("ЗАВОД"), levelFactory, false });
    table.append({ builtIn.quality, QStringLiteral("ОТК"), levelQuality, false });

    bool hasExpert = false;
    int expertTwin = -1;
    for (const User& u : users) {
        Entry e { u.verifier, u.name, u.level, true };
        if (u.verifier.isEmpty())
            continue; // an empty password would open every prompt left empty
        if (!isVerifier(u.verifier)) {
            // A clear password: hash it now, and note when it is a built-in one,
            // which the users file never stores.
            const QString clear = u.verifier;
            // The salt rules out comparing strings, so the clear password is run through the
            // built-in verifiers. One clear user can cost four derivations here: three checks and
            // one new verifier.
            e.stored = !verify(builtIn.factory, clear) && !verify(builtIn.quality, clear);
            if (verify(builtIn.expert, clear)) {
                e.stored = false;
                // The index this entry will have once it is appended below; the first user
                // accepted gets index 2.
                expertTwin = table.size();
            }
            e.verifier = makeVerifier(clear);
        } else if (u.verifier == builtIn.factory || u.verifier == builtIn.quality
            || u.verifier == builtIn.expert) {
            e.stored = false;
        }
        // Only the exact level 63 counts. A user with level 127 or 255 does not keep the default
        // expert from being added.
        hasExpert = hasExpert || u.level == levelExpert;
        table.append(e);
    }
    if (!hasExpert) {
        // A user already accepts the default expert password, so that entry becomes the expert
        // instead of a second one being added for the same password. With that single user the
        // table has three entries, not four.
        if (expertTwin >= 0) {
            table[expertTwin].name = QStringLiteral("ЭКСПЕРТ");
            table[expertTwin].level = levelExpert;
        } else {
            table.append({ builtIn.expert, QStringLiteral("ЭКСПЕРТ"), levelExpert, false });
        }
    }
    // Locked only for the assignment, so logins are not held up by the hashing above.
    QMutexLocker locker(&m_mutex);
    m_table = table;
}

QVector<cExpertAccess::User> cExpertAccess::storedUsers() const
{
    QMutexLocker locker(&m_mutex);
    QVector<User> users;
    for (const Entry& e : m_table) {
        if (e.stored)
            users.append({ e.verifier, e.name, e.level });
    }
    return users;
}

cExpertAccess::UserMap cExpertAccess::getPasswords() const
{
    UserMap map;
    for (const User& u : storedUsers())
        map.insert(u.verifier, qMakePair(u.name, u.level));
    // A verifier that occurs twice is kept once, with the name and level of the later user.
    return map;
}

QVector<cExpertAccess::User> cExpertAccess::allUsers() const
{
    QMutexLocker locker(&m_mutex);
    QVector<User> users;
    users.reserve(m_table.size());
    for (const Entry& e : m_table)
        users.append({ e.verifier, e.name, e.level });
    return users;
}

int cExpertAccess::userCount() const
{
    QMutexLocker locker(&m_mutex);
    // Built-in entries count too, so the result is never below three: factory, quality control and
    // at least one expert.
    return m_table.size();
}

// --- logins ---

bool cExpertAccess::findUser(const QString& password, Login* found) const
{
    QVector<Entry> table;
    {
        QMutexLocker locker(&m_mutex);
        table = m_table;
    }
    // Hashing is slow on purpose; it runs on a copy so that the other thread's
    // login is not held up by this one.
    for (int i = table.size() - 1; i >= 0; --i) {
        // A wrong password costs one derivation for each well-formed entry, so the time of a
        // failed login grows with the number of users.
        if (verify(table.at(i).verifier, password)) {
            *found = Login(table.at(i).name, table.at(i).level);
            return true;
        }
    }
    return false;
}

cExpertAccess::Login cExpertAccess::accessRequest(QString password, bool apply)
{
    return accessRequest(password, apply, nullptr);
}

cExpertAccess::Login cExpertAccess::accessRequest(const QString& password, bool apply, bool* found)
{
    Login result(ordinaryName(), levelOrdinary);
    // findUser writes result only on a match, so a failure leaves the ordinary user in it. An
    // empty password is turned away without any hashing.
    const bool matched = !password.isEmpty() && findUser(password, &result);
    if (found)
        *found = matched;
    if (myLogger) {
        if (matched)
            myLogger->addMess(QStringLiteral("Вход под: ") + result.first, cLogger::KindInfo,
                cLogger::CategoryService);
        else
            myLogger->addMess(QStringLiteral("При попытке входа, был не правильно введён пароль"),
                cLogger::KindInfo, cLogger::CategoryService);
    }
    // A failed attempt with apply also replaces the panel login, by the ordinary user. The lock is
    // taken only now because findUser locks m_mutex itself and a QMutex is not recursive.
    if (apply) {
        QMutexLocker locker(&m_mutex);
        m_panel = result;
    }
    return result;
}

cExpertAccess::Login cExpertAccess::accessExtRequest(const QString& password, bool* found) const
{
    Login result(ordinaryName(), levelOrdinary);
    const bool matched = !password.isEmpty() && findUser(password, &result);
    if (found)
        *found = matched;
    return result;
}

void cExpertAccess::logExtRequest(bool matched, const QString& user)
{
    if (!myLogger)
        return;
    if (matched)
        myLogger->addMess(QStringLiteral("Внешний вход под: ") + user, cLogger::KindInfo,
            cLogger::CategoryService);
    else
        myLogger->addMess(
            QStringLiteral(
                "При попытке входа через внешний интерфейс, был не правильно введён пароль"),
            cLogger::KindInfo, cLogger::CategoryService);
}

void cExpertAccess::logExtFailures(int count)
{
    // A count of 1 gives the plain message, while 5 adds " (5 раз подряд)" to it.
    if (count <= 1) {
        logExtRequest(false, QString());
        return;
    }
    if (myLogger)
        myLogger->addMess(
            QStringLiteral(
                "При попытке входа через внешний интерфейс, был не правильно введён пароль")
                + QStringLiteral(" (%1 раз подряд)").arg(count),
            cLogger::KindInfo, cLogger::CategoryService);
}

cExpertAccess::Login cExpertAccess::panelLogin() const
{
    QMutexLocker locker(&m_mutex);
    return m_panel;
}

void cExpertAccess::setPanelLogin(const Login& login)
{
    QMutexLocker locker(&m_mutex);
    m_panel = login;
}
