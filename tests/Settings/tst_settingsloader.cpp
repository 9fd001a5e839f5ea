/*
 * Checks how cSettingsLoader falls back from the main file to the backup, then to the file in
 * Defaults, and what it leaves behind. Each data row supplies the contents of the three files; the
 * test puts them in a TempRoot, runs load, and compares the outcome, the global systemOptions
 * record, the files on disk and the captured log. That record is shared by all tests here, so it
 * is put back before every row. A last test covers the case where a good backup is found but the
 * main file cannot be rewritten.
 */
#include "Access/cExpertAccess.h"
#include "Core/registry.h"
#include "Settings/cFileManager.h"
#include "Settings/cSettingsLoader.h"
#include "Settings/cSystemOptionsFile.h"
#include "support/LogCapture.h"
#include "support/TempRoot.h"

#include <QDir>
#include <QtTest>

namespace {

using Served = cSettingsLoader::Served;

// Contents a file of the chain may have. "-" missing, "dir" a folder in its
// place (exists but cannot be read), otherwise the bytes themselves.
const QByteArray missing = "-";
const QByteArray folder = "dir";
const QByteArray empty = "";

// SN tells which file ended up in the record: 11 main, 22 backup, 33 defaults, 44 one of the files
// with errors. The texts are compared byte for byte with what the loader writes, so key order and
// the lack of spaces matter.
const QByteArray factoryMain
    = R"({"SN":11,"TypeModbusRTU":1,"TypeRavelstock":0,"manufactureDate":"2021.01.11"})";
const QByteArray factoryBackup
    = R"({"SN":22,"TypeModbusRTU":2,"TypeRavelstock":1,"manufactureDate":"2022.02.22"})";
const QByteArray factoryDefaults
    = R"({"SN":33,"TypeModbusRTU":0,"TypeRavelstock":1,"manufactureDate":"2023.03.03"})";
const QByteArray factoryErrors = R"({"SN":44,"TypeRavelstock":1})"; // 8: no date, no role
// Written to the main file when nothing at all could be read. It must follow the defaults of
// cSystemOptions: change one there and this text has to change too.
const QByteArray factoryRecordDefaults
    = R"({"SN":1,"TypeModbusRTU":0,"TypeRavelstock":0,"manufactureDate":"2020.07.29"})";

// Builds a complete system options file in which only XRange varies, so that number shows which
// file was served. The verifier is static so that two calls with the same xrange give identical
// bytes, which the backup comparisons rely on.
QByteArray systemFile(int xrange)
{
    // Stored as the device stores it; a clear one would be rewritten hashed.
    static const QString ftpVerifier = cExpertAccess::makeVerifier(QStringLiteral("p"));
    QJsonObject o { { "Display", 1 }, { "Arrows", false }, { "XRange", xrange },
        { "Autoscale", false }, { "Brightness", 70 }, { "DateFormatIndex", 0 },
        { "TimeFormatIndex", 0 }, { "ftpUser", "u" }, { "ftpPassword", ftpVerifier },
        { "ethernet0",
            QJsonObject { { "name", "eth0" }, { "type", 1 }, { "address", "10.0.0.2" },
                { "mask", "255.0.0.0" }, { "gateway", "10.0.0.1" } } },
        { "Modbus",
            QJsonObject { { "Addr", 3 }, { "Baudrate", 9600 }, { "Parity", 0 }, { "Port", 502 } } },
        { "ModbusMaster", QJsonObject { { "Baudrate", 9600 }, { "Parity", 0 } } } };
    // The compact form is required: the row that feeds the same object indented expects it to be
    // refused with the message for an empty file.
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Puts one file of the chain in place, or deliberately leaves it out. QVERIFY returns only from
// this helper, so a failed write marks the test as failed while the caller still runs on.
void place(const TempRoot& root, const QString& name, const QByteArray& content)
{
    if (content == missing)
        return;
    if (content == folder) {
        // A folder under the file's name makes the path exist while it can be neither read as a
        // file nor replaced by one.
        QDir().mkpath(root.file(name));
        return;
    }
    QVERIFY(root.write(name, content));
}

void resetRecord()
{
    const cSystemOptions fresh;
    // The lock is held across all the copies, so another holder of mSysOpt cannot meet a
    // half-reset record.
    cRankedLocker locker(&mSysOpt);
    systemOptions = fresh; // display, format, factory, Modbus and FTP fields
    // Copied one by one because the assignment above is not relied on for these fields.
    systemOptions.ChannelSettingsLock = fresh.ChannelSettingsLock;
    systemOptions.GroupChangeCycle = fresh.GroupChangeCycle;
    systemOptions.ethernet0 = fresh.ethernet0;
}

} // namespace

class tst_settingsloader : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init before each data row, not just once per function. Thus the row with all
    // three files missing can expect SN 1, the record's default, and not the 33 loaded by the row
    // before it.
    void init() { resetRecord(); }
    void cleanupTestCase() { resetRecord(); }

    void messages_data();
    void messages();
    void factoryChain_data();
    void factoryChain();
    void systemChain_data();
    void systemChain();
    void failedRewriteIsLogged();
};

void tst_settingsloader::messages_data()
{
    // The attempt travels as an int, so the enum needs no metatype registration; messages() casts
    // it back.
    QTest::addColumn<int>("attempt");
    QTest::addColumn<QString>("words");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    using A = cSettingsLoader::Attempt;
    // The attempt selects the opening words (main, backup or factory file) and the code selects
    // the ending: 1 not accessible, 2 does not exist, 4 empty, 8 contains errors. The words in
    // between are passed through as given.
    QTest::newRow("main 1") << int(A::Main) << "конфигурации" << 1
                            << "Файл конфигурации не доступен";
    QTest::newRow("main 2") << int(A::Main) << "системных настроек" << 2
                            << "Файл системных настроек не существует";
    QTest::newRow("backup 4") << int(A::Backup) << "настроек приложения" << 4
                              << "Резервный файл настроек приложения пуст";
    QTest::newRow("backup 8") << int(A::Backup) << "настроек каналов" << 8
                              << "Резервный файл настроек каналов содержит ошибки";
    QTest::newRow("factory 2") << int(A::Defaults) << "конфигурации" << 2
                               << "Заводской файл конфигурации не существует";
    // Codes are matched whole, not as bits: 3 is not read as 1 and 2 together but gives an empty
    // text.
    QTest::newRow("unknown code") << int(A::Main) << "конфигурации" << 3 << "";
}

void tst_settingsloader::messages()
{
    QFETCH(int, attempt);
    QFETCH(QString, words);
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(cSettingsLoader::message(cSettingsLoader::Attempt(attempt), words, code), text);
}

void tst_settingsloader::factoryChain_data()
{
    QTest::addColumn<QByteArray>("main");
    QTest::addColumn<QByteArray>("backup");
    QTest::addColumn<QByteArray>("defaults");
    QTest::addColumn<int>("served");
    // Names the last file that failed, not the first. With the main file empty and the backup
    // missing, only the backup's message is expected.
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("sn");
    QTest::addColumn<QByteArray>("mainAfter"); // "=" unchanged
    QTest::addColumn<QByteArray>("backupAfter"); // "=" unchanged

    const QByteArray same = "=";
    QTest::newRow("all good") << factoryMain << factoryBackup << factoryDefaults
                              << int(Served::Main) << "" << 11 << same << same;
    QTest::newRow("main missing, backup good")
        << missing << factoryBackup << factoryDefaults << int(Served::Backup)
        << "Файл конфигурации не существует" << 22 << factoryBackup << same;
    // The good backup is not replaced by the damaged main file it stands in for.
    QTest::newRow("main damaged, backup good")
        << QByteArray("{\"SN\":5") << factoryBackup << factoryDefaults << int(Served::Backup)
        << "Файл конфигурации пуст" << 22 << factoryBackup << same;
    // The SN 44 of the faulty main file must not survive in the record: the backup's 22 replaces
    // it, and the main file is rewritten to match.
    QTest::newRow("main with errors, backup good")
        << factoryErrors << factoryBackup << factoryDefaults << int(Served::Backup)
        << "Файл конфигурации содержит ошибки" << 22 << factoryBackup << same;
    QTest::newRow("main empty, backup missing, defaults good")
        << empty << missing << factoryDefaults << int(Served::Defaults)
        << "Резервный файл конфигурации не существует" << 33 << factoryDefaults << empty;
    QTest::newRow("main and backup with errors, defaults good")
        << factoryErrors << factoryErrors << factoryDefaults << int(Served::Defaults)
        << "Резервный файл конфигурации содержит ошибки" << 33 << factoryDefaults << factoryErrors;
    // Even with nothing to read, a main file is created from the record. The backup is not created
    // along with it.
    QTest::newRow("all three missing")
        << missing << missing << missing << int(Served::None)
        << "Заводской файл конфигурации не существует" << 1 << factoryRecordDefaults << missing;
    // With no good file, whatever could be read is kept and the rest comes from the record: SN 44
    // and TypeRavelstock 1 are from the files, TypeModbusRTU 0 and the date 2020.07.29 are
    // defaults. The mix is then written to the main file.
    QTest::newRow("all three with errors: what they held")
        << factoryErrors << empty << factoryErrors << int(Served::None)
        << "Заводской файл конфигурации содержит ошибки" << 44
        << QByteArray(
               R"({"SN":44,"TypeModbusRTU":0,"TypeRavelstock":1,"manufactureDate":"2020.07.29"})")
        << factoryErrors;
}

void tst_settingsloader::factoryChain()
{
    QFETCH(QByteArray, main);
    QFETCH(QByteArray, backup);
    QFETCH(QByteArray, defaults);
    QFETCH(int, served);
    QFETCH(QString, message);
    QFETCH(int, sn);
    QFETCH(QByteArray, mainAfter);
    QFETCH(QByteArray, backupAfter);
    TempRoot root;
    LogCapture log;
    place(root, "factoryparams.txt", main);
    place(root, "factoryparams.txt.backup", backup);
    place(root, "Defaults/factoryparams.txt", defaults);

    const cSettingsLoader::Outcome out = cSettingsLoader::load(cSettingsLoader::factoryParams());
    QCOMPARE(int(out.served), served);
    QCOMPARE(out.message, message);
    QCOMPARE(systemOptions.SN, sn);
    // No rewrite is attempted when the main file was served (-1). After any fallback it is
    // attempted and must succeed (0); the value 1 for a failure is covered by
    // failedRewriteIsLogged.
    QCOMPARE(out.rewrite, served == int(Served::Main) ? -1 : 0);

    // Resolves the "=" marker against what was placed: an unchanged missing file must still be
    // missing, an unchanged file must hold its old bytes. The lambda's checks return only from the
    // lambda, so the remaining files are still examined after a failure.
    const auto expect = [&](const char* name, const QByteArray& before, const QByteArray& after) {
        if (after == "=" && before == missing)
            QVERIFY(!QFile::exists(name));
        else if (after == "=")
            QCOMPARE(root.read(name), before);
        else if (after == missing)
            QVERIFY(!QFile::exists(name));
        else
            QCOMPARE(root.read(name), after);
    };
    expect("factoryparams.txt", main, mainAfter);
    expect("factoryparams.txt.backup", backup, backupAfter);
    // The defaults are the last resort and must come through every row untouched.
    expect("Defaults/factoryparams.txt", defaults, "=");

    // At most one entry, however many files failed: when the defaults are served, the main file's
    // own failure is not logged separately.
    const QList<LogCapture::Entry> logged = log.entries();
    if (message.isEmpty())
        QVERIFY(logged.isEmpty());
    else
        QCOMPARE(logged, (QList<LogCapture::Entry> { { message, 8, 4 } }));
}

void tst_settingsloader::systemChain_data()
{
    QTest::addColumn<QByteArray>("main");
    QTest::addColumn<QByteArray>("backup");
    QTest::addColumn<QByteArray>("defaults");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("xrange");
    // False means the backup is left unchecked, not that it must have changed.
    QTest::addColumn<bool>("backupKept");
    QTest::newRow("all good") << systemFile(100) << systemFile(200) << systemFile(350) << "" << 100
                              << true;
    QTest::newRow("main missing, backup good")
        << missing << systemFile(200) << systemFile(350) << "Файл системных настроек не существует"
        << 200 << true;
    // The JSON is valid, but the reader does not accept the indented layout, so the chain moves on
    // to the backup with XRange 200.
    QTest::newRow("main pretty printed, backup good")
        << QJsonDocument::fromJson(systemFile(100)).toJson(QJsonDocument::Indented)
        << systemFile(200) << systemFile(350) << "Файл системных настроек пуст" << 200 << true;
    // The backup parses and holds XRange 250, but it is incomplete. The expected 350 shows that
    // the defaults were loaded over it.
    QTest::newRow("backup without ModbusMaster, defaults good")
        << empty << QByteArray(R"({"XRange":250})") << systemFile(350)
        << "Резервный файл системных настроек содержит ошибки" << 350 << false;
    QTest::newRow("all missing: the record's defaults")
        << missing << missing << missing << "Заводской файл системных настроек не существует" << 300
        << false;
}

void tst_settingsloader::systemChain()
{
    QFETCH(QByteArray, main);
    QFETCH(QByteArray, backup);
    QFETCH(QByteArray, defaults);
    QFETCH(QString, message);
    QFETCH(int, xrange);
    QFETCH(bool, backupKept);
    TempRoot root;
    LogCapture log;
    place(root, "systemoptions.txt", main);
    place(root, "systemoptions.txt.backup", backup);
    place(root, "Defaults/systemoptions.txt", defaults);

    const cSettingsLoader::Outcome out = cSettingsLoader::load(cSettingsLoader::systemOptions());
    QCOMPARE(out.message, message);
    QCOMPARE(systemOptions.XRange, xrange);
    // The main file now holds what is in memory.
    cSystemOptions reread;
    // Read into a separate record, so the check of the file cannot alter the global one it is
    // compared with.
    QCOMPARE(cSystemOptionsFile::read("./systemoptions.txt", &reread), 0);
    QCOMPARE(reread.XRange, xrange);
    if (backupKept)
        QCOMPARE(root.read("systemoptions.txt.backup"), backup == missing ? QByteArray() : backup);
    QCOMPARE(log.texts(), message.isEmpty() ? QStringList() : QStringList { message });
}

void tst_settingsloader::failedRewriteIsLogged()
{
    TempRoot root;
    LogCapture log;
    // The main file's place is taken by a folder: it can be neither read nor replaced.
    place(root, "systemoptions.txt", folder);
    place(root, "systemoptions.txt.backup", systemFile(200));
    const cSettingsLoader::Outcome out = cSettingsLoader::load(cSettingsLoader::systemOptions());
    // The backup still counts as served when the rewrite fails: its values are in memory, and the
    // failure is reported only through rewrite and the log.
    QCOMPARE(int(out.served), int(Served::Backup));
    QCOMPARE(out.rewrite, 1);
    QCOMPARE(systemOptions.XRange, 200);
    QCOMPARE(root.read("systemoptions.txt.backup"), systemFile(200));
    // The write error comes first because the load message is logged after the rewrite has been
    // tried.
    QCOMPARE(log.entries(),
        (QList<LogCapture::Entry> { { "Ошибка записи в файл системных настроек", 8, 0 },
            { "Файл системных настроек не доступен", 8, 4 } }));
}

QTEST_GUILESS_MAIN(tst_settingsloader)
#include "tst_settingsloader.moc"
