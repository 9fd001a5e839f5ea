/*
 * Checks how the factory parameters and system options are read from and written to their JSON
 * files. A typical test takes a complete object from factoryObject or systemObject, changes one
 * thing, writes the bytes into a TempRoot and reads them into a cSystemOptions. It then compares
 * the result code, the fields and sometimes the file's bytes. The expected codes are 0 for
 * success, 1 for a failed write, 2 for a missing file, 4 for text that is not usable JSON and 8
 * for a missing or misshapen key. The TempRoot has to exist before the first relative path is
 * used.
 */
#include "Access/cExpertAccess.h"
#include "Core/cSystemOptions.h"
#include "Settings/cAtomicWriter.h"
#include "Settings/cFactoryParamsFile.h"
#include "Settings/cFileManager.h"
#include "Settings/cSystemOptionsFile.h"
#include "support/LogCapture.h"
#include "support/TempRoot.h"

#include <QJsonArray>
#include <QtTest>

#include <sys/stat.h>

namespace {

QJsonObject parse(const QByteArray& bytes)
{
    // Text that does not parse gives an empty object here rather than an error, so a broken file
    // shows up as missing keys in the comparison that follows.
    return QJsonDocument::fromJson(bytes).object();
}

QByteArray json(const QJsonObject& o)
{
    // Compact form matters: it puts the object on a single line, and the readers refuse the
    // indented form with code 4 (see the "pretty printed" row).
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// A complete record in the current form, which reads with code 0. Tests for missing or older keys
// start from it and take keys away.
QJsonObject factoryObject()
{
    return { { "TypeRavelstock", 1 }, { "SN", 57 }, { "manufactureDate", "2021.03.05" },
        { "TypeModbusRTU", 2 } };
}

// Every value here is in range, so it survives a read and a write unchanged. "Modbus" has no
// MaxClients or IdleTimeout: modbusTcpBounds relies on that for the defaults, and the whole-object
// comparison in systemRoundTrip also demands that a write leaves both out while they hold those
// defaults.
QJsonObject systemObject()
{
    return { { "Display", 7 }, { "Arrows", true }, { "XRange", 600 }, { "Autoscale", true },
        { "Brightness", 55 }, { "DateFormatIndex", 3 }, { "TimeFormatIndex", 2 },
        { "ChannelSettingsLock", true }, { "GroupChangeCycle", 15 }, { "ftpUser", "архив" },
        { "ftpPassword", "s3cret" },
        { "ethernet0",
            QJsonObject { { "name", "eth0" }, { "type", 0 }, { "address", "192.168.1.7" },
                { "mask", "255.255.0.0" }, { "gateway", "192.168.1.1" },
                { "hostname", "печь-3" } } },
        { "Modbus",
            QJsonObject {
                { "Addr", 5 }, { "Baudrate", 38400 }, { "Parity", 2 }, { "Port", 1502 } } },
        { "ModbusMaster", QJsonObject { { "Baudrate", 19200 }, { "Parity", 1 } } } };
}

unsigned modeOf(const QString& path)
{
    struct stat st;
    // The mask drops the file type and keeps the permission and special bits, at most 0xFFF. The
    // failure value 0xFFFF therefore cannot equal a real mode, and a missing file fails a mode
    // check.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFF;
}

// The object is passed by value, so the caller's copy keeps its key. Removing a key that is absent
// changes nothing.
QJsonObject without(QJsonObject o, const QString& key)
{
    o.remove(key);
    return o;
}

QJsonObject with(QJsonObject o, const QString& key, const QJsonValue& v)
{
    o.insert(key, v);
    return o;
}

// Changes one key inside a nested object; an undefined value removes the key instead. If the outer
// key is absent or holds no object, the change starts from an empty one.
QJsonObject withNested(QJsonObject o, const QString& key, const QString& inner, const QJsonValue& v)
{
    QJsonObject n = o.value(key).toObject();
    if (v.isUndefined())
        n.remove(inner);
    else
        n.insert(inner, v);
    // n is a copy of the nested object, so without putting it back the change would be lost.
    o.insert(key, n);
    return o;
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name, which then runs once per row. The tests keep no members; each builds its
// own TempRoot and record.
class tst_systemfiles : public QObject
{
    Q_OBJECT

private slots:
    void factoryReads();
    void factoryOlderForm_data();
    void factoryOlderForm();
    void factoryMissingKeys_data();
    void factoryMissingKeys();
    void factoryDateDayFirst();
    void layerFailuresLeaveRecord_data();
    void layerFailuresLeaveRecord();

    void systemRoundTrip();
    void ftpPasswordStoredHashed();
    void modbusTcpBounds();
    void systemBrightness_data();
    void systemBrightness();
    void systemOptionalKeys();
    void systemBadInput_data();
    void systemBadInput();
    void systemModbusWraps();

    void ownerOnlyFiles();
    void failedWriteIsReportedAndLogged();
};

void tst_systemfiles::factoryReads()
{
    TempRoot root;
    QVERIFY(root.write("factoryparams.txt", json(factoryObject())));
    cSystemOptions o;
    QCOMPARE(cFactoryParamsFile::read("./factoryparams.txt", &o), 0);
    QCOMPARE(o.TypeRavelstock, 1);
    QCOMPARE(o.SN, 57);
    QCOMPARE(o.manufactureDate, QDate(2021, 3, 5));
    QCOMPARE(o.TypeModbusRTU, 2);

    QCOMPARE(cFactoryParamsFile::write("./copy.txt", &o), 0);
    // The bytes can be compared exactly because QJsonObject keeps its keys sorted, with capitals
    // before small letters, and the compact form adds no spaces or final newline.
    QCOMPARE(root.read("copy.txt"),
        QByteArray(
            R"({"SN":57,"TypeModbusRTU":2,"TypeRavelstock":1,"manufactureDate":"2021.03.05"})"));
}

// The older form holds the role in two keys. A slave type of 2 gives role 1 even with the master
// on; slave type 0 gives role 2 with the master on and role 0 with it off.
void tst_systemfiles::factoryOlderForm_data()
{
    QTest::addColumn<int>("slaveType");
    QTest::addColumn<bool>("masterEn");
    QTest::addColumn<bool>("withSN");
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("code");
    QTest::newRow("slave 2, master on") << 2 << true << true << 1 << 0;
    QTest::newRow("slave 0, master on") << 0 << true << true << 2 << 0;
    QTest::newRow("slave 0, master off") << 0 << false << true << 0 << 0;
    // A missing SN makes the read return 8. The role is still converted in memory, but the file
    // must stay in its older form.
    QTest::newRow("no SN: role set, not rewritten") << 2 << false << false << 1 << 8;
}

void tst_systemfiles::factoryOlderForm()
{
    QFETCH(int, slaveType);
    QFETCH(bool, masterEn);
    QFETCH(bool, withSN);
    QFETCH(int, role);
    QFETCH(int, code);
    TempRoot root;
    QJsonObject older = without(factoryObject(), "TypeModbusRTU");
    older.insert("ModbusSlaveType", slaveType);
    older.insert("ModbusMasterEn", masterEn);
    if (!withSN)
        older.remove("SN");
    const QByteArray olderText = json(older);
    QVERIFY(root.write("f.txt", olderText));

    cSystemOptions o;
    // No row expects 7, so a read that leaves the role alone cannot pass.
    o.TypeModbusRTU = 7;
    QCOMPARE(cFactoryParamsFile::read("./f.txt", &o), code);
    QCOMPARE(o.TypeModbusRTU, role);
    if (code == 0) {
        const QJsonObject now = parse(root.read("f.txt"));
        // Comparing the full key list proves that both older keys are gone, not merely that the
        // new one was added.
        QCOMPARE(now.keys(),
            (QStringList { "SN", "TypeModbusRTU", "TypeRavelstock", "manufactureDate" }));
        QCOMPARE(now.value("TypeModbusRTU").toInt(), role);
        // The backup must hold the exact text from before the conversion, so the older form can
        // still be recovered.
        QCOMPARE(root.read("f.txt.backup"), olderText);
    } else {
        QCOMPARE(root.read("f.txt"), olderText);
        QVERIFY(!QFile::exists("f.txt.backup"));
    }
}

// With a fresh record, a missing edition ends as 0, a missing SN as 1 and a missing role as 0. The
// other keys are still taken although the code is 8.
void tst_systemfiles::factoryMissingKeys_data()
{
    QTest::addColumn<QJsonObject>("file");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("edition");
    QTest::addColumn<int>("sn");
    QTest::addColumn<int>("role");
    QTest::newRow("no edition") << without(factoryObject(), "TypeRavelstock") << 8 << 0 << 57 << 2;
    QTest::newRow("no SN") << without(factoryObject(), "SN") << 8 << 1 << 1 << 2;
    QTest::newRow("no role in either form")
        << without(factoryObject(), "TypeModbusRTU") << 8 << 1 << 57 << 0;
    // One older key alone does not count as the older form. With ModbusSlaveType 0 beside it, the
    // enabled master would give role 2; here the role stays 0 and the code is 8.
    QJsonObject halfOld = without(factoryObject(), "TypeModbusRTU");
    halfOld.insert("ModbusMasterEn", true);
    QTest::newRow("only ModbusMasterEn") << halfOld << 8 << 1 << 57 << 0;
    QTest::newRow("empty object") << QJsonObject() << 8 << 0 << 1 << 0;
    // Wrong types count as present: converted by the JSON model's rules.
    QJsonObject typed = factoryObject();
    // The string "57" and the fraction 1.5 both convert to the integer 0. SN therefore ends as 0
    // here, not as the 1 that a missing key gives.
    typed.insert("SN", "57");
    typed.insert("TypeRavelstock", 1.5);
    QTest::newRow("wrong types") << typed << 0 << 0 << 0 << 2;
}

void tst_systemfiles::factoryMissingKeys()
{
    QFETCH(QJsonObject, file);
    QFETCH(int, code);
    QFETCH(int, edition);
    QFETCH(int, sn);
    QFETCH(int, role);
    TempRoot root;
    QVERIFY(root.write("f.txt", json(file)));
    cSystemOptions o;
    QCOMPARE(cFactoryParamsFile::read("./f.txt", &o), code);
    QCOMPARE(o.TypeRavelstock, edition);
    QCOMPARE(o.SN, sn);
    QCOMPARE(o.TypeModbusRTU, role);
}

// Dates are read year first. A day-first date does not fail the read: the code is 0, the date in
// the record is invalid, and the next write stores it as an empty string.
void tst_systemfiles::factoryDateDayFirst()
{
    TempRoot root;
    QJsonObject f = factoryObject();
    f.insert("manufactureDate", "05.03.2021");
    QVERIFY(root.write("f.txt", json(f)));
    cSystemOptions o;
    QCOMPARE(cFactoryParamsFile::read("./f.txt", &o), 0);
    QVERIFY(!o.manufactureDate.isValid());
    QCOMPARE(cFactoryParamsFile::write("./f.txt", &o), 0);
    QCOMPARE(parse(root.read("f.txt")).value("manufactureDate").toString(), QString(""));
}

// These failures come before any key is looked at. The indented row holds a valid system object,
// but its first line is just "{", and a reader takes the first line alone (see "first line of two"
// in systemBadInput_data).
void tst_systemfiles::layerFailuresLeaveRecord_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("code");
    QTest::newRow("missing") << QByteArray() << 2;
    QTest::newRow("empty") << QByteArray("") << 4;
    QTest::newRow("pretty printed")
        << QJsonDocument(systemObject()).toJson(QJsonDocument::Indented) << 4;
}

void tst_systemfiles::layerFailuresLeaveRecord()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, code);
    TempRoot root;
    // Code 2 stands for the missing file, so that row must not create one; the empty row does
    // create a file, with no bytes in it.
    if (code != 2)
        QVERIFY(root.write("f.txt", bytes));
    cSystemOptions o;
    // Values set beforehand show that a failed read leaves the record as it was, not reset to
    // defaults. Both readers get the same file and must return the same code.
    o.SN = 99;
    o.Brightness = 33;
    QCOMPARE(cFactoryParamsFile::read("./f.txt", &o), code);
    QCOMPARE(cSystemOptionsFile::read("./f.txt", &o), code);
    QCOMPARE(o.SN, 99);
    QCOMPARE(o.Brightness, 33);
}

void tst_systemfiles::systemRoundTrip()
{
    TempRoot root;
    // BOM and CRLF from an editor elsewhere do not matter.
    QVERIFY(root.write("s.txt", "\xEF\xBB\xBF" + json(systemObject()) + "\r\n"));
    cSystemOptions o;
    QCOMPARE(cSystemOptionsFile::read("./s.txt", &o), 0);
    QCOMPARE(o.Display, 7);
    QVERIFY(o.Arrows && o.Autoscale && o.ChannelSettingsLock);
    QCOMPARE(o.XRange, 600);
    QCOMPARE(o.Brightness, 55);
    QCOMPARE(o.DateFormatIndex, 3);
    QCOMPARE(o.TimeFormatIndex, 2);
    QCOMPARE(o.GroupChangeCycle, 15);
    QCOMPARE(o.ftpUser, QStringLiteral("архив"));
    // Kept as its verifier; a file elsewhere is not rewritten.
    QVERIFY(cExpertAccess::verify(o.ftpPassword, QStringLiteral("s3cret")));
    QVERIFY(root.read("s.txt").contains("\"s3cret\""));
    QCOMPARE(o.ethernet0.type, 0);
    QCOMPARE(o.ethernet0.address, QStringLiteral("192.168.1.7"));
    QCOMPARE(o.ethernet0.hostname, QStringLiteral("печь-3"));
    QCOMPARE(int(o.Modbus.Addr), 5);
    QCOMPARE(o.Modbus.Baudrate, 38400);
    QCOMPARE(o.Modbus.Parity, 2);
    QCOMPARE(int(o.Modbus.Port), 1502);
    QCOMPARE(o.ModbusMaster.Baudrate, 19200);
    QCOMPARE(o.ModbusMaster.Parity, 1);

    QCOMPARE(cSystemOptionsFile::write("./s.txt", &o), 0);
    // Every key back as it was, but the password as its verifier.
    QJsonObject written = parse(root.read("s.txt"));
    // The verifier from the record is written as it stands. Hashing it a second time would make
    // the stored password impossible to match.
    QCOMPARE(written.value("ftpPassword").toString(), o.ftpPassword);
    // Puts the clear password back so that the whole object, nested ones included, can be compared
    // in one step.
    written.insert("ftpPassword", "s3cret");
    QCOMPARE(written, systemObject());
    QVERIFY(!root.read("s.txt").contains('\n'));
}

void tst_systemfiles::modbusTcpBounds()
{
    TempRoot root;
    // Absent: the defaults; present: taken, out of range clamped.
    QVERIFY(root.write("s.txt", json(systemObject())));
    cSystemOptions o;
    QCOMPARE(cSystemOptionsFile::read("./s.txt", &o), 0);
    QCOMPARE(o.Modbus.MaxClients, 32);
    QCOMPARE(o.Modbus.IdleTimeout, 120);
    QJsonObject changed = systemObject();
    QJsonObject modbus = changed.value("Modbus").toObject();
    modbus.insert("MaxClients", 5);
    modbus.insert("IdleTimeout", 0);
    changed.insert("Modbus", modbus);
    QVERIFY(root.write("s.txt", json(changed)));
    // Reads into the same record, so 5 and the clamped 1 must replace the defaults from the first
    // read. The write below then stores 1, not the 0 that was in the file.
    QCOMPARE(cSystemOptionsFile::read("./s.txt", &o), 0);
    QCOMPARE(o.Modbus.MaxClients, 5);
    QCOMPARE(o.Modbus.IdleTimeout, 1);
    QCOMPARE(cSystemOptionsFile::write("./s.txt", &o), 0);
    const QJsonObject written = parse(root.read("s.txt")).value("Modbus").toObject();
    QCOMPARE(written.value("MaxClients").toInt(), 5);
    QCOMPARE(written.value("IdleTimeout").toInt(), 1);
}

// Brightness is accepted from 1 to 100. Anything else becomes 80 instead of the nearest bound: 101
// gives 80, not 100. The string "50" is not taken as a number, and 2.5 is not rounded.
void tst_systemfiles::systemBrightness_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<int>("stored");
    QTest::newRow("0") << QJsonValue(0) << 80;
    QTest::newRow("101") << QJsonValue(101) << 80;
    QTest::newRow("-5") << QJsonValue(-5) << 80;
    QTest::newRow("1") << QJsonValue(1) << 1;
    QTest::newRow("100") << QJsonValue(100) << 100;
    QTest::newRow("a string") << QJsonValue("50") << 80;
    QTest::newRow("2.5") << QJsonValue(2.5) << 80;
}

void tst_systemfiles::systemBrightness()
{
    QFETCH(QJsonValue, value);
    QFETCH(int, stored);
    TempRoot root;
    QJsonObject s = systemObject();
    s.insert("Brightness", value);
    QVERIFY(root.write("s.txt", json(s)));
    cSystemOptions o;
    QCOMPARE(cSystemOptionsFile::read("./s.txt", &o), 0);
    QCOMPARE(o.Brightness, stored);
}

// These three keys may be absent: the read still returns 0 and the record keeps its earlier
// values. A missing hostname does not stop the rest of ethernet0 from being taken, unlike a
// missing gateway in systemBadInput_data.
void tst_systemfiles::systemOptionalKeys()
{
    TempRoot root;
    QJsonObject s = without(without(systemObject(), "ChannelSettingsLock"), "GroupChangeCycle");
    s = withNested(s, "ethernet0", "hostname", QJsonValue::Undefined);
    QVERIFY(root.write("s.txt", json(s)));
    cSystemOptions o;
    o.ChannelSettingsLock = true;
    o.GroupChangeCycle = 9;
    o.ethernet0.hostname = "keep";
    QCOMPARE(cSystemOptionsFile::read("./s.txt", &o), 0);
    QVERIFY(o.ChannelSettingsLock);
    QCOMPARE(o.GroupChangeCycle, 9);
    QCOMPARE(o.ethernet0.hostname, QStringLiteral("keep"));
    QCOMPARE(o.ethernet0.address, QStringLiteral("192.168.1.7"));
}

// ethernet0 is taken whole or not at all: without its gateway, even the name and address stay as
// they were. Other missing keys also give 8, yet the rest of the file is still read.
void tst_systemfiles::systemBadInput_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("interfaceTaken");
    QTest::addColumn<bool>("othersTaken");
    QTest::newRow("ethernet0 without gateway")
        << json(withNested(systemObject(), "ethernet0", "gateway", QJsonValue::Undefined)) << 8
        << false << true;
    QTest::newRow("ethernet0 not an object")
        << json(with(systemObject(), "ethernet0", 5)) << 8 << false << true;
    QTest::newRow("no ModbusMaster")
        << json(without(systemObject(), "ModbusMaster")) << 8 << true << true;
    QTest::newRow("ModbusMaster without Parity")
        << json(withNested(systemObject(), "ModbusMaster", "Parity", QJsonValue::Undefined)) << 8
        << true << true;
    QTest::newRow("Modbus without Port")
        << json(withNested(systemObject(), "Modbus", "Port", QJsonValue::Undefined)) << 8 << true
        << true;
    QTest::newRow("no Arrows") << json(without(systemObject(), "Arrows")) << 8 << true << true;
    // An array is valid JSON, so the code is 8 rather than 4, but nothing in it reaches the
    // record.
    QTest::newRow("top-level array")
        << QByteArray("[") + json(systemObject()) + "]" << 8 << false << false;
    // Whatever follows the first line is ignored, so this counts as a good file.
    QTest::newRow("first line of two") << json(systemObject()) + "\n{}" << 0 << true << true;
}

void tst_systemfiles::systemBadInput()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, code);
    QFETCH(bool, interfaceTaken);
    QFETCH(bool, othersTaken);
    TempRoot root;
    QVERIFY(root.write("s.txt", bytes));
    cSystemOptions o;
    // An untouched record supplies the expected values for parts that must not be taken, so the
    // defaults are not repeated here.
    const cSystemOptions before;
    QCOMPARE(cSystemOptionsFile::read("./s.txt", &o), code);
    QCOMPARE(o.ethernet0.address,
        interfaceTaken ? QStringLiteral("192.168.1.7") : before.ethernet0.address);
    QCOMPARE(o.ethernet0.name, interfaceTaken ? QStringLiteral("eth0") : before.ethernet0.name);
    QCOMPARE(o.ethernet0.hostname,
        interfaceTaken ? QStringLiteral("печь-3") : before.ethernet0.hostname);
    QCOMPARE(o.XRange, othersTaken ? 600 : before.XRange);
    QCOMPARE(o.ftpUser, othersTaken ? QStringLiteral("архив") : before.ftpUser);
    QCOMPARE(o.Modbus.Baudrate, othersTaken ? 38400 : before.Modbus.Baudrate);
}

// Addr and Port are not clamped like MaxClients and IdleTimeout; they wrap to the width of their
// fields, and the read still returns 0. Addr keeps 8 bits, 300 - 256 = 44, and Port keeps 16 bits,
// 70000 - 65536 = 4464.
void tst_systemfiles::systemModbusWraps()
{
    TempRoot root;
    QJsonObject s = withNested(systemObject(), "Modbus", "Addr", 300);
    s = withNested(s, "Modbus", "Port", 70000);
    QVERIFY(root.write("s.txt", json(s)));
    cSystemOptions o;
    QCOMPARE(cSystemOptionsFile::read("./s.txt", &o), 0);
    QCOMPARE(int(o.Modbus.Addr), 44);
    QCOMPARE(int(o.Modbus.Port), 70000 % 65536);
}

void tst_systemfiles::ftpPasswordStoredHashed()
{
    TempRoot root;
    // A clear password in the device's own file: read once, rewritten hashed.
    // An earlier save left its bytes, with the same clear password, in the
    // backup copy.
    QVERIFY(root.write("systemoptions.txt", json(systemObject())));
    QVERIFY(root.write("systemoptions.txt.backup", json(systemObject())));
    cSystemOptions o;
    QCOMPARE(cSystemOptionsFile::read("./systemoptions.txt", &o), 0);
    const QByteArray rewritten = root.read("systemoptions.txt");
    QVERIFY2(!rewritten.contains("s3cret"), rewritten.constData());
    // Neither file keeps the clear text.
    const QByteArray backup = root.read("systemoptions.txt.backup");
    QVERIFY2(!backup.contains("s3cret"), backup.constData());
    // Equal bytes mean that the backup was replaced by the hashed text too, not just stripped of
    // the password.
    QCOMPARE(backup, rewritten);
    const QJsonObject file = QJsonDocument::fromJson(rewritten).object();
    const QString stored = file.value("ftpPassword").toString();
    QVERIFY(cExpertAccess::verify(stored, QStringLiteral("s3cret")));
    QVERIFY(!cExpertAccess::verify(stored, QStringLiteral("s3creT")));
    QCOMPARE(o.ftpPassword, stored);
    // Read again: the verifier stays as it is, nothing is rewritten.
    cSystemOptions again;
    // A second, fresh record is used, so the password can only have come from the file. The stored
    // verifier must be recognised as one and not hashed again.
    QCOMPARE(cSystemOptionsFile::read("./systemoptions.txt", &again), 0);
    QCOMPARE(again.ftpPassword, stored);
    QCOMPARE(root.read("systemoptions.txt"), rewritten);
    // A clear value in memory is written hashed; an empty one stays empty.
    o.ftpPassword = QStringLiteral("new-1");
    QCOMPARE(cSystemOptionsFile::write("./systemoptions.txt", &o), 0);
    QVERIFY(!root.read("systemoptions.txt").contains("new-1"));
    o.ftpPassword.clear();
    QCOMPARE(cSystemOptionsFile::write("./systemoptions.txt", &o), 0);
    QVERIFY(root.read("systemoptions.txt").contains("\"ftpPassword\":\"\""));
}

void tst_systemfiles::ownerOnlyFiles()
{
    TempRoot root;
    QVERIFY(QDir().mkdir("Defaults"));
    cSystemOptions o;
    o.ftpPassword = "secret";
    // The files in the root are written twice because the second write is what leaves a .backup
    // beside them. Those in Defaults are written once, and no backup is expected of them below.
    for (const char* path :
        { "./systemoptions.txt", "./systemoptions.txt", "./Defaults/systemoptions.txt",
            "./factoryparams.txt", "./factoryparams.txt", "./Defaults/factoryparams.txt" }) {
        const int r = QString(path).contains("factory") ? cFactoryParamsFile::write(path, &o)
                                                        : cSystemOptionsFile::write(path, &o);
        QCOMPARE(r, 0);
    }
    // A backup that was not made fails here as well, since modeOf gives 0xFFFF for a missing file.
    for (const char* path :
        { "systemoptions.txt", "systemoptions.txt.backup", "Defaults/systemoptions.txt",
            "factoryparams.txt", "factoryparams.txt.backup", "Defaults/factoryparams.txt" })
        QCOMPARE(modeOf(path), 0600u);
}

void tst_systemfiles::failedWriteIsReportedAndLogged()
{
    TempRoot root;
    LogCapture log;
    cSystemOptions o;
    QCOMPARE(cSystemOptionsFile::write("./s.txt", &o), 0);
    const QByteArray good = root.read("s.txt");
    // Makes the new text differ from the saved one; otherwise an unchanged file would prove
    // nothing about the failed write.
    o.XRange = 1200;
    // The storage fills up while the new text goes out.
    cAtomicWriter::setFaultHook([](cAtomicWriter::Step step, const QString&) {
        // Only the writing of the temporary file fails; the hook lets the other steps through.
        return step == cAtomicWriter::Step::WriteTemp ? cAtomicWriter::Fault::Fail
                                                      : cAtomicWriter::Fault::None;
    });
    // reportWrite passes the write's code on, so the 1 checked below is the writer's own result,
    // and it logs the given text when that code is not 0.
    const int r = cFileManager::reportWrite(
        cSystemOptionsFile::write("./s.txt", &o), "Ошибка записи в файл системных настроек");
    // The hook is static and outlives this test. It is cleared before the checks because a failing
    // QCOMPARE returns at once and would leave later writes failing too.
    cAtomicWriter::setFaultHook({});
    QCOMPARE(r, 1);
    QCOMPARE(root.read("s.txt"), good);
    QCOMPARE(log.entries(),
        (QList<LogCapture::Entry> { { "Ошибка записи в файл системных настроек", 8, 0 } }));
    // A successful write logs nothing.
    QCOMPARE(cFileManager::reportWrite(cSystemOptionsFile::write("./s.txt", &o), "x"), 0);
    // Still the single entry from the failed write: the "x" of the successful one was not logged.
    QCOMPARE(log.entries().size(), 1);
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_systemfiles)
#include "tst_systemfiles.moc"
