/*
 * Keeps the factory values of a cSystemOptions object in a JSON file. Reading assigns each key
 * that is present while holding mSysOpt, and settles the RS-485 role last, from the current key or
 * from the two older ones. When the older keys were used and nothing else is missing, the read
 * ends by writing the file again in the current form.
 */
#include "Settings/cFactoryParamsFile.h"

#include "Core/cSystemOptions.h"
#include "Settings/cFileManager.h"
#include "Settings/cSettingsLoader.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {
// Shared by write and read, so a stored date parses back to the same day.
const QString storedDateFormat = QStringLiteral("yyyy.MM.dd");
} // namespace

// Takes no lock itself; read calls it with mSysOpt already held.
int cFactoryParamsFile::write(const QString& path, cSystemOptions* options)
{
    QJsonObject o;
    o.insert(QStringLiteral("TypeRavelstock"), options->TypeRavelstock);
    o.insert(QStringLiteral("SN"), options->SN);
    o.insert(QStringLiteral("TypeModbusRTU"), options->TypeModbusRTU);
    // An invalid date is stored as empty text. The key is still present, so reading it back gives
    // an invalid date again and no fault.
    o.insert(QStringLiteral("manufactureDate"),
        options->manufactureDate.isValid() ? options->manufactureDate.toString(storedDateFormat)
                                           : QString());
    return cFileManager::writeFile(o, path);
}

int cFactoryParamsFile::read(const QString& path, cSystemOptions* options)
{
    QJsonDocument doc;
    const int read = cFileManager::readFile(&doc, path);
    if (read != cFileManager::ReadOk)
        return read;
    const QJsonObject o = doc.object();
    cRankedLocker locker(&mSysOpt);
    bool fault = false;
    cFileManager::takeKey(o, "TypeRavelstock", true, &fault,
        [&](const QJsonValue& v) { options->TypeRavelstock = v.toInt(); });
    cFileManager::takeKey(
        o, "SN", true, &fault, [&](const QJsonValue& v) { options->SN = v.toInt(); });
    cFileManager::takeKey(o, "manufactureDate", true, &fault, [&](const QJsonValue& v) {
        options->manufactureDate = QDate::fromString(v.toString(), storedDateFormat);
    });

    // The current key wins: when it is present, the older pair is not looked at.
    if (o.contains(QLatin1String("TypeModbusRTU"))) {
        options->TypeModbusRTU = o.value(QLatin1String("TypeModbusRTU")).toInt();
        return fault ? cFileManager::KeyMissing : cFileManager::ReadOk;
    }
    // Both older keys are needed; without them the role stays as it was. A slave type of 2 gives
    // role 1 whatever the master flag says; with another type, a set master flag gives 2 and a
    // clear one 0.
    const QJsonValue masterEn = o.value(QLatin1String("ModbusMasterEn"));
    const QJsonValue slaveType = o.value(QLatin1String("ModbusSlaveType"));
    if (masterEn.isUndefined() || slaveType.isUndefined())
        return cFileManager::KeyMissing;
    // The older form held the RS-485 role as two keys; convert it in place.
    options->TypeModbusRTU = slaveType.toInt() == 2 ? 1 : (masterEn.toBool() ? 2 : 0);
    // The converted role stays in the record, but the file is left alone. A rewrite would fill the
    // missing key from memory, and the next read would no longer report it.
    if (fault)
        return cFileManager::KeyMissing;
    write(path, options);
    return cFileManager::ReadOk;
}

cSettingsLoader::Source cSettingsLoader::factoryParams()
{
    return { cFactoryParamsFile::path(), cFactoryParamsFile::defaultsPath(),
        QStringLiteral("конфигурации"), QStringLiteral("Ошибка записи в файл конфигурации"),
        [](const QString& path) { return cFactoryParamsFile::read(path, &::systemOptions); },
        [](const QString& path) { return cFactoryParamsFile::write(path, &::systemOptions); } };
}
