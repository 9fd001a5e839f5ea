/*
 * Edits an in-memory map from password verifier to name and rights, which users() turns back into
 * a table. The verifier is the key, so a password change moves the entry and the caller must go on
 * with the new key. setRights(), rename() and remove() refuse the protected expert before they
 * look at the key; changePassword() does not, so the expert's password can be changed.
 */
#include "Access/cUsersModel.h"

#include "Access/cLoginBackoff.h"

#include <QHostAddress>
#include <QRandomGenerator>

namespace {

constexpr unsigned char expertRights = cExpertAccess::levelExpert;
constexpr unsigned char boxBits = cExpertAccess::rightsAll;

QString expertName()
{
    return QStringLiteral("ЭКСПЕРТ");
}

// The panel is one peer for the hold-back.
const QHostAddress panelPeer(QHostAddress::LocalHost);

} // namespace

cUsersModel::cUsersModel(const QVector<cExpertAccess::User>& table)
{
    for (const cExpertAccess::User& u : table) {
        // An empty key means "no user" to the editing methods, so such an entry could never be
        // edited.
        if (!u.verifier.isEmpty())
            m_users.insert(u.verifier, qMakePair(u.name, u.level));
    }
}

cLoginBackoff* cUsersModel::panelBackoff()
{
    // Shared by every model without a hold-back of its own, so a new model does not reset the
    // count of refusals.
    static cLoginBackoff backoff;
    return &backoff;
}

QVector<cUsersModel::Pair> cUsersModel::listed() const
{
    QVector<Pair> list;
    for (auto it = m_users.cbegin(); it != m_users.cend(); ++it) {
        if (it.value().second <= maxListedRights)
            list.append(it.value());
    }
    return list;
}

int cUsersModel::listedIndexOf(const QString& key) const
{
    int index = 0;
    for (auto it = m_users.cbegin(); it != m_users.cend(); ++it) {
        // Skipped entries do not advance the index, which keeps it equal to the row in listed():
        // with rights 63, 255, 1 in verifier order, the third user has index 1.
        if (it.value().second > maxListedRights)
            continue;
        if (it.key() == key)
            return index;
        ++index;
    }
    return -1;
}

QString cUsersModel::keyOf(const Pair& pair) const
{
    // Users with the same name and rights cannot be told apart here; the lowest verifier wins.
    for (auto it = m_users.cbegin(); it != m_users.cend(); ++it) {
        if (it.value() == pair)
            return it.key();
    }
    return QString();
}

bool cUsersModel::isProtected(const Pair& pair)
{
    return pair.first == expertName() && pair.second == expertRights;
}

cUsersModel::Result cUsersModel::checkName(const QString& name)
{
    if (name.isEmpty())
        return EmptyName;
    if (name.size() > maxNameLength)
        return LongName;
    return Done;
}

cUsersModel::Result cUsersModel::setRights(
    const QString& key, const Pair& pair, unsigned char rights)
{
    if (isProtected(pair))
        return ProtectedExpert;
    if (key.isEmpty() || !m_users.contains(key))
        return NoUser;
    // The name is taken from the caller's pair, not from the map, so pair must match the entry as
    // it stands.
    m_users[key] = qMakePair(pair.first, static_cast<unsigned char>(rights & boxBits));
    return Done;
}

cUsersModel::Result cUsersModel::rename(const QString& key, const Pair& pair, const QString& name)
{
    if (isProtected(pair))
        return ProtectedExpert;
    if (key.isEmpty() || !m_users.contains(key))
        return NoUser;
    const Result named = checkName(name);
    if (named != Done)
        return named;
    m_users[key] = qMakePair(name, pair.second);
    return Done;
}

cUsersModel::Result cUsersModel::remove(const QString& key, const Pair& pair)
{
    if (isProtected(pair))
        return ProtectedExpert;
    if (key.isEmpty() || m_users.remove(key) == 0)
        return NoUser;
    return Done;
}

QString cUsersModel::add(const QString& name)
{
    // Until a password is set, the user's password is 32 random bytes that
    // are dropped at once.
    QByteArray secret(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(secret.begin(), secret.end());
    // The name is stored unchecked; checkName() is up to the caller.
    const QString key = cExpertAccess::makeVerifier(QString::fromLatin1(secret.toBase64()));
    m_users.insert(key, qMakePair(name, static_cast<unsigned char>(0)));
    return key;
}

cUsersModel::Result cUsersModel::changePassword(
    const QString& key, const QString& password, QString* newKey)
{
    if (key.isEmpty() || !m_users.contains(key))
        return NoUser;
    if (password.isEmpty())
        return EmptyPassword;
    cLoginBackoff* backoff = m_backoff ? m_backoff : panelBackoff();
    // While held back the text is not even compared.
    if (backoff->heldForMs(panelPeer) > 0)
        return PasswordRefused;
    // Tries every entry, unlisted ones too, so a free password costs a verify() per user before
    // the new hash.
    for (auto it = m_users.cbegin(); it != m_users.cend(); ++it) {
        if (cExpertAccess::verify(it.key(), password)) {
            backoff->failed(panelPeer);
            return PasswordRefused;
        }
    }
    backoff->succeeded(panelPeer);
    // Taking the entry out drops the old verifier, while name and rights move to the new one.
    const Pair pair = m_users.take(key);
    const QString verifier = cExpertAccess::makeVerifier(password);
    m_users.insert(verifier, pair);
    if (newKey)
        *newKey = verifier;
    return Done;
}

QVector<cExpertAccess::User> cUsersModel::users() const
{
    const cExpertAccess::BuiltInVerifiers builtIn = cExpertAccess::builtInVerifiers();
    QVector<cExpertAccess::User> list;
    for (auto it = m_users.cbegin(); it != m_users.cend(); ++it) {
        // Matched by verifier, not by name, so another user with the same name is kept.
        if (it.key() == builtIn.factory || it.key() == builtIn.quality)
            continue;
        list.append({ it.key(), it.value().first, it.value().second });
    }
    return list;
}
