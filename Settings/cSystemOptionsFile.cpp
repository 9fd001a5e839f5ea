/*
 * Turns the system options record into a JSON file and back. record() builds the object for both
 * the ordinary write and the rewriting that removes a clear password. read() leaves the parsing to
 * readRecord(), which assigns key by key under mSysOpt and reports a clear password through a
 * flag; the lock is gone again before read() touches the file. At the end the pair is handed to
 * the settings loader, bound to the global record.
 */
#include "Settings/cSystemOptionsFile.h"

#include "Access/cExpertAccess.h"
#include "Core/cSystemOptions.h"
#include "Settings/cFileManager.h"
#include "Settings/cSettingsLoader.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

int cSystemOptionsFile::write(const QString& path, cSystemOptions* options)
{
    return cFileManager::writeFile(record(options), path);
}

QJsonObject cSystemOptionsFile::record(cSystemOptions* options)
{
    QJsonObject o;
    o.insert(QStringLiteral("Display"), options->Display);
    o.insert(QStringLiteral("Arrows"), options->Arrows);
    o.insert(QStringLiteral("XRange"), options->XRange);
    o.insert(QStringLiteral("Autoscale"), options->Autoscale);
    o.insert(QStringLiteral("Brightness"), options->Brightness);
    o.insert(QStringLiteral("DateFormatIndex"), options->DateFormatIndex);
    o.insert(QStringLiteral("TimeFormatIndex"), options->TimeFormatIndex);
    o.insert(QStringLiteral("ChannelSettingsLock"), options->ChannelSettingsLock);
    o.insert(QStringLiteral("GroupChangeCycle"), options->GroupChangeCycle);
    o.insert(QStringLiteral("ftpUser"), options->ftpUser);
    // Salted and hashed; the FTP server checks against the verifier.
    o.insert(QStringLiteral("ftpPassword"), cExpertAccess::storedForm(options->ftpPassword));

    const networkSettings& n = options->ethernet0;
    o.insert(QStringLiteral("ethernet0"),
        QJsonObject { { QStringLiteral("name"), n.name }, { QStringLiteral("type"), n.type },
            { QStringLiteral("address"), n.address }, { QStringLiteral("mask"), n.mask },
            { QStringLiteral("gateway"), n.gateway }, { QStringLiteral("hostname"), n.hostname } });
    // These four keys are written each time because readRecord() treats them as required, unlike
    // the two bounds added below.
    QJsonObject modbus { { QStringLiteral("Addr"), int(options->Modbus.Addr) },
        { QStringLiteral("Baudrate"), options->Modbus.Baudrate },
        { QStringLiteral("Parity"), options->Modbus.Parity },
        { QStringLiteral("Port"), int(options->Modbus.Port) } };
    // The TCP bounds only when changed, so that the file the PC program and
    // older versions know stays as it was.
    const modbusSlaveSettings defaults;
    if (options->Modbus.MaxClients != defaults.MaxClients)
        modbus.insert(QStringLiteral("MaxClients"), options->Modbus.MaxClients);
    if (options->Modbus.IdleTimeout != defaults.IdleTimeout)
        modbus.insert(QStringLiteral("IdleTimeout"), options->Modbus.IdleTimeout);
    o.insert(QStringLiteral("Modbus"), modbus);
    o.insert(QStringLiteral("ModbusMaster"),
        QJsonObject { { QStringLiteral("Baudrate"), options->ModbusMaster.Baudrate },
            { QStringLiteral("Parity"), options->ModbusMaster.Parity } });
    return o;
}

// The paths are compared in absolute form, so "./systemoptions.txt" and its full path count as the
// same file. A clear password from the defaults file is converted in the record, but that file is
// not rewritten.
int cSystemOptionsFile::read(const QString& path, cSystemOptions* options)
{
    // It has to start as false: readRecord() sets it only when it reaches the password, not when
    // the file could not be read.
    bool clearPassword = false;
    const int result = readRecord(path, options, &clearPassword);
    // A password still in clear text (an older file, one edited by hand) is
    // taken once and the device's own file rewritten with its verifier; the
    // ".backup" gets the new bytes too, else the clear text would wait there
    // for the next save.
    if (clearPassword
        && QFileInfo(path).absoluteFilePath()
            == QFileInfo(cSystemOptionsFile::path()).absoluteFilePath())
        cFileManager::writeFileReplacingBackup(record(options), path);
    // This is the outcome of the reading alone; a rewriting that fails does not change it.
    return result;
}

int cSystemOptionsFile::readRecord(
    const QString& path, cSystemOptions* options, bool* clearPassword)
{
    QJsonDocument doc;
    // The file is read before the lock is taken, so a slow disk does not hold up other users of
    // the options, and a failed reading leaves the record untouched.
    const int read = cFileManager::readFile(&doc, path);
    if (read != cFileManager::ReadOk)
        return read;
    const QJsonObject o = doc.object();
    // Held until the function returns, the early returns at the end included, so others using this
    // mutex do not meet a half-assigned record.
    cRankedLocker locker(&mSysOpt);
    // Faults are gathered, not acted on at once: a missing key still lets the later ones be
    // assigned, and the caller learns of it from KeyMissing.
    bool fault = false;
    cFileManager::takeKey(
        o, "Arrows", true, &fault, [&](const QJsonValue& v) { options->Arrows = v.toBool(); });
    cFileManager::takeKey(
        o, "XRange", true, &fault, [&](const QJsonValue& v) { options->XRange = v.toInt(); });
    cFileManager::takeKey(
        o, "Display", true, &fault, [&](const QJsonValue& v) { options->Display = v.toInt(); });
    cFileManager::takeKey(o, "Autoscale", true, &fault,
        [&](const QJsonValue& v) { options->Autoscale = v.toBool(); });
    // A value outside 1 to 100 is replaced by 80, not moved to the nearer end: 0 and 101 both give
    // 80. Text in place of a number reads as 0 and so gives 80 too.
    cFileManager::takeKey(o, "Brightness", true, &fault, [&](const QJsonValue& v) {
        options->Brightness = v.toInt();
        if (options->Brightness < 1 || options->Brightness > 100)
            options->Brightness = 80;
    });
    cFileManager::takeKey(o, "DateFormatIndex", true, &fault,
        [&](const QJsonValue& v) { options->DateFormatIndex = v.toInt(); });
    cFileManager::takeKey(o, "TimeFormatIndex", true, &fault,
        [&](const QJsonValue& v) { options->TimeFormatIndex = v.toInt(); });
    cFileManager::takeKey(o, "ChannelSettingsLock", false, &fault,
        [&](const QJsonValue& v) { options->ChannelSettingsLock = v.toBool(); });
    cFileManager::takeKey(o, "GroupChangeCycle", false, &fault,
        [&](const QJsonValue& v) { options->GroupChangeCycle = v.toInt(); });
    cFileManager::takeKey(
        o, "ftpUser", true, &fault, [&](const QJsonValue& v) { options->ftpUser = v.toString(); });
    cFileManager::takeKey(o, "ftpPassword", true, &fault, [&](const QJsonValue& v) {
        // An empty text does not count as a clear password, so a file without a password is not
        // rewritten on each reading.
        const QString stored = v.toString();
        *clearPassword = !stored.isEmpty() && !cExpertAccess::isVerifier(stored);
        // The conversion does not depend on which file was read; only the rewriting in read()
        // looks at the path.
        options->ftpPassword = cExpertAccess::storedForm(stored);
    });

    cFileManager::takeKey(o, "ethernet0", true, &fault, [&](const QJsonValue& v) {
        const QJsonObject e = v.toObject();
        // All five keys are checked before the first assignment. An object with a new "address"
        // but no "mask" therefore sets fault and keeps the old name, type, address, mask and
        // gateway. The return leaves only the lambda, so the "Modbus" part is still read.
        for (const char* key : { "name", "type", "address", "mask", "gateway" }) {
            if (!e.contains(QLatin1String(key))) {
                fault = true;
                return; // a half interface is worse than the old one
            }
        }
        networkSettings& n = options->ethernet0;
        n.name = e.value(QLatin1String("name")).toString();
        n.type = e.value(QLatin1String("type")).toInt();
        n.address = e.value(QLatin1String("address")).toString();
        n.mask = e.value(QLatin1String("mask")).toString();
        n.gateway = e.value(QLatin1String("gateway")).toString();
        // The host name is not among the keys checked above: without it the interface is still
        // taken and the old name stays.
        cFileManager::takeKey(
            e, "hostname", false, &fault, [&](const QJsonValue& h) { n.hostname = h.toString(); });
    });

    // Unlike the interface, the line settings are taken one by one, so a missing "Parity" does not
    // keep a new "Addr" out.
    cFileManager::takeKey(o, "Modbus", true, &fault, [&](const QJsonValue& v) {
        const QJsonObject m = v.toObject();
        cFileManager::takeKey(m, "Addr", true, &fault,
            [&](const QJsonValue& x) { options->Modbus.Addr = quint8(x.toInt()); });
        cFileManager::takeKey(m, "Baudrate", true, &fault,
            [&](const QJsonValue& x) { options->Modbus.Baudrate = x.toInt(); });
        cFileManager::takeKey(m, "Parity", true, &fault,
            [&](const QJsonValue& x) { options->Modbus.Parity = x.toInt(); });
        cFileManager::takeKey(m, "Port", true, &fault,
            [&](const QJsonValue& x) { options->Modbus.Port = quint16(x.toInt()); });
        // Optional: files written before the bounds existed keep the defaults.
        if (m.contains(QLatin1String("MaxClients")))
            options->Modbus.MaxClients = qBound(
                1, m.value(QLatin1String("MaxClients")).toInt(options->Modbus.MaxClients), 1000);
        // Text in place of a number falls back to the current value before the bounds apply.
        // Otherwise 0 becomes 1 and 100000 becomes 86400; "MaxClients" works the same way with
        // 1000 as its upper end.
        if (m.contains(QLatin1String("IdleTimeout")))
            options->Modbus.IdleTimeout = qBound(
                1, m.value(QLatin1String("IdleTimeout")).toInt(options->Modbus.IdleTimeout), 86400);
    });

    // This object comes last, so returning at once skips only its own fields; what was assigned
    // above stays. A value that is no object becomes an empty one and ends at the "Parity" check.
    const QJsonValue master = o.value(QLatin1String("ModbusMaster"));
    if (master.isUndefined())
        return cFileManager::KeyMissing;
    const QJsonObject mm = master.toObject();
    cFileManager::takeKey(mm, "Baudrate", true, &fault,
        [&](const QJsonValue& x) { options->ModbusMaster.Baudrate = x.toInt(); });
    // "Baudrate" has already been handled here, so a missing "Parity" does not undo it.
    if (!mm.contains(QLatin1String("Parity")))
        return cFileManager::KeyMissing;
    options->ModbusMaster.Parity = mm.value(QLatin1String("Parity")).toInt();
    return fault ? cFileManager::KeyMissing : cFileManager::ReadOk;
}

// Describes the options file to the loader: both paths, the texts for messages, and the two
// operations. The leading :: is needed, because inside this member function the plain name
// systemOptions would find the function itself and not the global record.
cSettingsLoader::Source cSettingsLoader::systemOptions()
{
    return { cSystemOptionsFile::path(), cSystemOptionsFile::defaultsPath(),
        QStringLiteral("системных настроек"),
        QStringLiteral("Ошибка записи в файл системных настроек"),
        [](const QString& path) { return cSystemOptionsFile::read(path, &::systemOptions); },
        [](const QString& path) { return cSystemOptionsFile::write(path, &::systemOptions); } };
}
