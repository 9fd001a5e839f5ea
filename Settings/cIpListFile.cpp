/*
 * Converts the device address list to a JSON object with one array, and back. Writing keeps the
 * list order; reading checks and appends one element at a time, so a broken element ends the read
 * with the earlier devices already in the caller's list.
 */
#include "Settings/cIpListFile.h"

#include "Settings/cFileManager.h"

#include <QJsonArray>

namespace {

const QString keyList = QStringLiteral("ListIp");
const QString keyIp = QStringLiteral("Ip");
const QString keySerial = QStringLiteral("Serial");
const QString keyName = QStringLiteral("Name");

} // namespace

int cIpListFile::write(const QString& path, const QList<IpParameter>& list)
{
    QJsonArray elements;
    for (const IpParameter& p : list)
        elements.append(
            QJsonObject { { keyIp, p.ip }, { keySerial, p.serial }, { keyName, p.name } });
    // An empty list still writes its key with an empty array, so it reads back as ReadOk.
    return cFileManager::writeFile(QJsonObject { { keyList, elements } }, path);
}

int cIpListFile::read(const QString& path, QList<IpParameter>* list)
{
    if (!list)
        return cFileManager::NotAccessible;
    QJsonDocument doc;
    const int result = cFileManager::readFile(&doc, path);
    if (result != cFileManager::ReadOk)
        return result;
    const QJsonObject o = doc.object();
    if (!o.contains(keyList))
        return cFileManager::KeyMissing;
    for (const QJsonValue& value : o.value(keyList).toArray()) {
        const QJsonObject e = value.toObject();
        // An element that is not an object becomes an empty one and fails here too. If the third
        // of five lacks its name, two devices have been appended.
        if (!e.contains(keyIp) || !e.contains(keySerial) || !e.contains(keyName))
            return cFileManager::KeyMissing;
        list->append(IpParameter(
            e.value(keyIp).toString(), e.value(keySerial).toString(), e.value(keyName).toString()));
    }
    return cFileManager::ReadOk;
}
