/*
 * Keeps the factory parameters, the system options and the users table as JSON files of one line
 * each. Every save here ends in cAtomicWriter, and every load goes through readFile, whose result
 * code the loaders pass on unless it is ReadOk. Loaded options go straight into the caller's
 * cSystemOptions under mSysOpt, while users are collected in a local list and handed to
 * cExpertAccess in one call. A load can also write: a factory or users file in an older form is
 * stored again in the present form before the load returns.
 */
#include "cFileManager.h"

#include "cAtomicWriter.h"
#include "cExpertAccess.h"
#include "cLogger.h"
#include "cSystemOptions.h"
#include "registry.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QMutexLocker>

#include <algorithm>

namespace {

int writeJson(const QJsonObject& object, const QString& path, cAtomicWriter::Backup backup)
{
    // Compact form puts the whole object on one line, which readFile relies on: of an indented
    // file it would see only the opening brace and answer NotJson.
    const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Compact);
    if (cAtomicWriter::write(path, text, backup))
        return cFileManager::Written;
    qDebug() << "cFileManager: cannot write" << path;
    return cFileManager::NotWritten;
}

} // namespace

int cFileManager::writeFile(const QJsonObject& object, const QString& path)
{
    return writeJson(object, path, cAtomicWriter::Backup::PreviousBytes);
}

// For content whose earlier version must not survive: the backup gets the new bytes instead of the
// old ones. writeProtectToFile uses it to drop clear passwords from both copies.
int cFileManager::writeFileReplacingBackup(const QJsonObject& object, const QString& path)
{
    return writeJson(object, path, cAtomicWriter::Backup::NewBytes);
}

// The result separates a file that is absent (Missing) from one that cannot be opened
// (NotAccessible) and one that does not parse (NotJson). The document is left untouched in the
// first two cases and is null in the third.
int cFileManager::readFile(QJsonDocument* document, const QString& path)
{
    if (!document)
        return NotAccessible;
    if (!QFileInfo::exists(path))
        return Missing;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return NotAccessible;

    // Only the first line counts; a file edited elsewhere may carry a UTF-8
    // byte-order mark and a carriage return before the line feed.
    QByteArray line = file.readLine();
    file.close();
    if (line.startsWith("\xEF\xBB\xBF"))
        line.remove(0, 3);
    // The line feed has to go before the carriage return: "{}\r\n" becomes "{}\r" and then "{}".
    // In the other order the carriage return would not be at the end yet and would stay.
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);

    // Decoding and encoding again replaces malformed UTF-8 bytes with the replacement character,
    // so a bad byte inside a name does not make the parser reject the whole file.
    QJsonParseError error;
    *document = QJsonDocument::fromJson(QString::fromUtf8(line).toUtf8(), &error);
    // An empty first line also ends here as NotJson. A valid array passes as ReadOk, but its
    // object() is empty, so the option loaders then answer KeyMissing.
    return document->isNull() ? NotJson : ReadOk;
}

int cFileManager::readFromFile(QJsonDocument* document, const QString& path)
{
    return readFile(document, path);
}

// Hands the result back unchanged, so a write call can be wrapped in it. The logger is optional
// here, as a write may fail while there is none.
int cFileManager::reportWrite(int result, const QString& failureText)
{
    if (result != Written) {
        qDebug() << "Settings write failed:" << failureText;
        if (myLogger)
            myLogger->addMess(failureText, 8, 0);
    }
    return result;
}

// ---------------------------------------------------------------------------
// Factory parameters and system options

namespace {

const QString storedDateFormat = QStringLiteral("yyyy.MM.dd");

// Assigns a present key and notes a missing required one.
template <typename Assign>
void take(const QJsonObject& o, const char* key, bool required, bool* fault, Assign assign)
{
    // Undefined means the key is absent. A key holding JSON null is present and is assigned,
    // converting to 0, false or an empty string.
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined()) {
        // The flag is only ever raised, so one variable gathers the outcome of a whole series of
        // calls; the target keeps its old value.
        if (required)
            *fault = true;
        return;
    }
    assign(v);
}

} // namespace

// Takes no lock itself, since readFactoryParamFromFile calls it while holding mSysOpt.
int cFileManager::writeFactoryParamToFile(const QString& path, cSystemOptions* options)
{
    QJsonObject o;
    o.insert(QStringLiteral("TypeRavelstock"), options->TypeRavelstock);
    o.insert(QStringLiteral("SN"), options->SN);
    o.insert(QStringLiteral("TypeModbusRTU"), options->TypeModbusRTU);
    // An invalid date is stored as an empty string rather than left out: the key is required on
    // reading, and the empty text reads back as an invalid date.
    o.insert(QStringLiteral("manufactureDate"),
        options->manufactureDate.isValid() ? options->manufactureDate.toString(storedDateFormat)
                                           : QString());
    return writeFile(o, path);
}

// Keys that are present are assigned even when others are missing, so after KeyMissing the options
// hold a mix of file values and earlier ones.
int cFileManager::readFactoryParamFromFile(const QString& path, cSystemOptions* options)
{
    QJsonDocument doc;
    const int read = readFile(&doc, path);
    if (read != ReadOk)
        return read;
    const QJsonObject o = doc.object();
    QMutexLocker locker(&mSysOpt);
    bool fault = false;
    take(o, "TypeRavelstock", true, &fault,
        [&](const QJsonValue& v) { options->TypeRavelstock = v.toInt(); });
    take(o, "SN", true, &fault, [&](const QJsonValue& v) { options->SN = v.toInt(); });
    take(o, "manufactureDate", true, &fault, [&](const QJsonValue& v) {
        options->manufactureDate = QDate::fromString(v.toString(), storedDateFormat);
    });

    // The present key wins; the two older keys are looked at only when it is absent.
    if (o.contains(QLatin1String("TypeModbusRTU"))) {
        options->TypeModbusRTU = o.value(QLatin1String("TypeModbusRTU")).toInt();
        return fault ? KeyMissing : ReadOk;
    }
    // Both older keys are needed. ModbusSlaveType 2 gives role 1 whatever ModbusMasterEn says;
    // with another type, ModbusMasterEn true gives 2 and false gives 0.
    const QJsonValue masterEn = o.value(QLatin1String("ModbusMasterEn"));
    const QJsonValue slaveType = o.value(QLatin1String("ModbusSlaveType"));
    if (masterEn.isUndefined() || slaveType.isUndefined())
        return KeyMissing;
    // The older form held the RS-485 role as two keys; convert it in place.
    options->TypeModbusRTU = slaveType.toInt() == 2 ? 1 : (masterEn.toBool() ? 2 : 0);
    // An incomplete file is not rewritten, as the missing keys would be filled with whatever the
    // options held before.
    if (fault)
        return KeyMissing;
    // The rewritten file carries TypeModbusRTU, so the next load takes the branch above. The
    // outcome of the write does not alter the result, because the values are already in the
    // options.
    writeFactoryParamToFile(path, options);
    return ReadOk;
}

// The key names and the nesting must match readSystemOptionsFromFile, which treats nearly all of
// them as required.
int cFileManager::writeSystemOptionsToFile(const QString& path, cSystemOptions* options)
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
    o.insert(QStringLiteral("ftpPassword"), options->ftpPassword);

    const networkSettings& n = options->ethernet0;
    o.insert(QStringLiteral("ethernet0"),
        QJsonObject { { QStringLiteral("name"), n.name }, { QStringLiteral("type"), n.type },
            { QStringLiteral("address"), n.address }, { QStringLiteral("mask"), n.mask },
            { QStringLiteral("gateway"), n.gateway }, { QStringLiteral("hostname"), n.hostname } });
    o.insert(QStringLiteral("Modbus"),
        QJsonObject { { QStringLiteral("Addr"), int(options->Modbus.Addr) },
            { QStringLiteral("Baudrate"), options->Modbus.Baudrate },
            { QStringLiteral("Parity"), options->Modbus.Parity },
            { QStringLiteral("Port"), int(options->Modbus.Port) } });
    o.insert(QStringLiteral("ModbusMaster"),
        QJsonObject { { QStringLiteral("Baudrate"), options->ModbusMaster.Baudrate },
            { QStringLiteral("Parity"), options->ModbusMaster.Parity } });
    return writeFile(o, path);
}

// Fills the options key by key and goes on after a missing one, so KeyMissing can leave them
// partly updated. The lock is taken only after the file has been read and parsed, so other users
// of the options do not wait for the disk.
int cFileManager::readSystemOptionsFromFile(const QString& path, cSystemOptions* options)
{
    QJsonDocument doc;
    const int read = readFile(&doc, path);
    if (read != ReadOk)
        return read;
    const QJsonObject o = doc.object();
    QMutexLocker locker(&mSysOpt);
    bool fault = false;
    take(o, "Arrows", true, &fault, [&](const QJsonValue& v) { options->Arrows = v.toBool(); });
    take(o, "XRange", true, &fault, [&](const QJsonValue& v) { options->XRange = v.toInt(); });
    take(o, "Display", true, &fault, [&](const QJsonValue& v) { options->Display = v.toInt(); });
    take(o, "Autoscale", true, &fault,
        [&](const QJsonValue& v) { options->Autoscale = v.toBool(); });
    // Values outside 1 to 100 become 80: 0 and 150 both give 80, while 1 and 100 stay. A value
    // that is not a number reads as 0 and so gives 80 too.
    take(o, "Brightness", true, &fault, [&](const QJsonValue& v) {
        options->Brightness = v.toInt();
        if (options->Brightness < 1 || options->Brightness > 100)
            options->Brightness = 80;
    });
    take(o, "DateFormatIndex", true, &fault,
        [&](const QJsonValue& v) { options->DateFormatIndex = v.toInt(); });
    take(o, "TimeFormatIndex", true, &fault,
        [&](const QJsonValue& v) { options->TimeFormatIndex = v.toInt(); });
    // This key and GroupChangeCycle may be absent; the current value then stays and no fault is
    // noted.
    take(o, "ChannelSettingsLock", false, &fault,
        [&](const QJsonValue& v) { options->ChannelSettingsLock = v.toBool(); });
    take(o, "GroupChangeCycle", false, &fault,
        [&](const QJsonValue& v) { options->GroupChangeCycle = v.toInt(); });
    take(o, "ftpUser", true, &fault, [&](const QJsonValue& v) { options->ftpUser = v.toString(); });
    take(o, "ftpPassword", true, &fault,
        [&](const QJsonValue& v) { options->ftpPassword = v.toString(); });

    // The five keys are checked before the first assignment, so the interface is taken whole or
    // not at all. The return leaves only this lambda; the keys after it are still read.
    take(o, "ethernet0", true, &fault, [&](const QJsonValue& v) {
        const QJsonObject e = v.toObject();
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
        take(e, "hostname", false, &fault, [&](const QJsonValue& h) { n.hostname = h.toString(); });
    });

    // Unlike the interface above, each field is taken on its own: a missing Parity keeps the old
    // parity while the other three change.
    take(o, "Modbus", true, &fault, [&](const QJsonValue& v) {
        const QJsonObject m = v.toObject();
        take(m, "Addr", true, &fault,
            [&](const QJsonValue& x) { options->Modbus.Addr = quint8(x.toInt()); });
        take(m, "Baudrate", true, &fault,
            [&](const QJsonValue& x) { options->Modbus.Baudrate = x.toInt(); });
        take(m, "Parity", true, &fault,
            [&](const QJsonValue& x) { options->Modbus.Parity = x.toInt(); });
        take(m, "Port", true, &fault,
            [&](const QJsonValue& x) { options->Modbus.Port = quint16(x.toInt()); });
    });

    // Checked last, so everything before it is already in the options when this returns early.
    const QJsonValue master = o.value(QLatin1String("ModbusMaster"));
    if (master.isUndefined())
        return KeyMissing;
    const QJsonObject mm = master.toObject();
    take(mm, "Baudrate", true, &fault,
        [&](const QJsonValue& x) { options->ModbusMaster.Baudrate = x.toInt(); });
    if (!mm.contains(QLatin1String("Parity")))
        return KeyMissing;
    options->ModbusMaster.Parity = mm.value(QLatin1String("Parity")).toInt();
    return fault ? KeyMissing : ReadOk;
}

// ---------------------------------------------------------------------------
// Users file

namespace {

// Shared by the reader, the writer and the clear-password check, so that all three agree on the
// names. An entry with "pass" is in the older form; the writer produces only "salt" and "hash".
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
    // A missing file, such as a backup not made yet, counts as holding none.
    if (cFileManager::readFile(&doc, path) != cFileManager::ReadOk)
        return false;
    const QJsonArray users = doc.object().value(keyUsers).toArray();
    // The key alone decides, even when its value is empty.
    return std::any_of(users.begin(), users.end(),
        [](const QJsonValue& v) { return v.toObject().contains(keyPass); });
}

} // namespace

// On a failed read the users already in cExpertAccess stay as they are, since the new list is
// installed only after the whole file has been walked.
int cFileManager::readProtectFromFile()
{
    QJsonDocument doc;
    const int read = readFile(&doc, protectFile());
    if (read != ReadOk)
        return read;

    QVector<cExpertAccess::User> users;
    bool clearSeen = false;
    const QJsonArray elements = doc.object().value(keyUsers).toArray();
    for (const QJsonValue& value : elements) {
        const QJsonObject e = value.toObject();
        cExpertAccess::User user;
        user.name = e.value(keyName).toString();
        // Only the low eight bits count: 255 stays 255, and 259 becomes 3.
        user.level = static_cast<unsigned char>(e.value(keyPermissions).toInt() & 0xFF);
        if (e.contains(keyPass)) {
            // Raised before the empty check, so a file whose only clear entry is an empty one is
            // rewritten as well.
            clearSeen = true;
            // For a clear entry the verifier field carries the password itself for now, which is
            // what lets the duplicate search below compare entries.
            user.verifier = e.value(keyPass).toString();
            if (user.verifier.isEmpty())
                continue;
            // Of two clear entries with one password the later one wins.
            users.erase(
                std::remove_if(users.begin(), users.end(),
                    [&](const cExpertAccess::User& u) { return u.verifier == user.verifier; }),
                users.end());
        } else {
            // An absent salt or hash comes through as an empty string, and an entry whose joined
            // form is no verifier is left out of the list.
            user.verifier = cExpertAccess::joinVerifier(
                e.value(keySalt).toString(), e.value(keyHash).toString());
            if (!cExpertAccess::isVerifier(user.verifier))
                continue;
        }
        users.append(user);
    }
    // Must come before the rewrite below, because writeProtectToFile takes its entries from
    // cExpertAccess and not from this list.
    cExpertAccess::getInstance()->setUsers(users);

    // An older file (or its backup) holds the passwords in the clear: store them
    // hashed at once, so that they do not wait on the flash for the next change.
    if (clearSeen || holdsClearPasswords(cAtomicWriter::backupPath(protectFile()))) {
        // A failed rewrite is only logged: the users are already in force, so the read still
        // counts as good.
        if (writeProtectToFile() != Written)
            qDebug() << "Users file: clear passwords could not be rewritten hashed";
    }
    return ReadOk;
}

// Stores the users as cExpertAccess holds them now, whatever the file contained before.
int cFileManager::writeProtectToFile()
{
    QJsonArray elements;
    for (const cExpertAccess::User& user : cExpertAccess::getInstance()->storedUsers()) {
        QString salt, hash;
        // An entry that does not split into salt and hash is skipped, so the verifier text is
        // never written as it stands.
        if (!cExpertAccess::splitVerifier(user.verifier, &salt, &hash))
            continue;
        elements.append(QJsonObject { { keyName, user.name }, { keyPermissions, int(user.level) },
            { keySalt, salt }, { keyHash, hash } });
    }
    const QJsonObject object { { keyUsers, elements } };
    // Both copies are examined before anything is written, since the write itself changes them. A
    // clear password in either one is enough to have both replaced.
    const QString path = protectFile();
    // The previous version goes to the backup only when it holds no clear password.
    if (holdsClearPasswords(path) || holdsClearPasswords(cAtomicWriter::backupPath(path)))
        return writeFileReplacingBackup(object, path);
    return writeFile(object, path);
}
