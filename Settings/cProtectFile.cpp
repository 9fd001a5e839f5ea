#include "Settings/cProtectFile.h"
#include "Core/cLogCategories.h"

#include "Access/cExpertAccess.h"
#include "Core/registry.h"
#include "Settings/cAtomicWriter.h"
#include "Settings/cFileManager.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

const QString keyUsers = QStringLiteral("Users");
const QString keyPass = QStringLiteral("pass");
const QString keySalt = QStringLiteral("salt");
const QString keyHash = QStringLiteral("hash");
const QString keyName = QStringLiteral("name");
const QString keyPermissions = QStringLiteral("permissions");

// True when a users file (or its backup) still holds a password in the clear.
bool holdsClearPasswords(const QString& path)
{
    QJsonDocument doc;
    if (cFileManager::readFile(&doc, path) != cFileManager::ReadOk)
        return false;
    const QJsonArray users = doc.object().value(keyUsers).toArray();
    return std::any_of(users.begin(), users.end(),
        [](const QJsonValue& v) { return v.toObject().contains(keyPass); });
}

} // namespace

int cProtectFile::read()
{
    QJsonDocument doc;
    const int read = cFileManager::readFile(&doc, path());
    if (read != cFileManager::ReadOk)
        return read;

    QVector<cExpertAccess::User> users;
    bool clearSeen = false;
    const QJsonArray elements = doc.object().value(keyUsers).toArray();
    for (const QJsonValue& value : elements) {
        const QJsonObject e = value.toObject();
        cExpertAccess::User user;
        user.name = e.value(keyName).toString();
        user.level = static_cast<unsigned char>(e.value(keyPermissions).toInt() & 0xFF);
        if (e.contains(keyPass)) {
            clearSeen = true;
            user.verifier = e.value(keyPass).toString();
            if (user.verifier.isEmpty())
                continue;
            // Of two clear entries with one password the later one wins.
            users.erase(
                std::remove_if(users.begin(), users.end(),
                    [&](const cExpertAccess::User& u) { return u.verifier == user.verifier; }),
                users.end());
        } else {
            user.verifier = cExpertAccess::joinVerifier(
                e.value(keySalt).toString(), e.value(keyHash).toString());
            if (!cExpertAccess::isVerifier(user.verifier))
                continue;
        }
        users.append(user);
    }
    expertAccess->setUsers(users);

    // An older file (or its backup) holds the passwords in the clear: store them
    // hashed at once, so that they do not wait on the flash for the next change.
    if (clearSeen || holdsClearPasswords(cAtomicWriter::backupPath(path()))) {
        if (write() != cFileManager::Written)
            qCDebug(lcSettings) << "Users file: clear passwords could not be rewritten hashed";
    }
    return cFileManager::ReadOk;
}

int cProtectFile::write()
{
    QJsonArray elements;
    for (const cExpertAccess::User& user : expertAccess->storedUsers()) {
        QString salt, hash;
        if (!cExpertAccess::splitVerifier(user.verifier, &salt, &hash))
            continue;
        elements.append(QJsonObject { { keyName, user.name }, { keyPermissions, int(user.level) },
            { keySalt, salt }, { keyHash, hash } });
    }
    const QJsonObject object { { keyUsers, elements } };
    const QString file = path();
    // The previous version goes to the backup only when it holds no clear password.
    if (holdsClearPasswords(file) || holdsClearPasswords(cAtomicWriter::backupPath(file)))
        return cFileManager::writeFileReplacingBackup(object, file);
    return cFileManager::writeFile(object, file);
}
