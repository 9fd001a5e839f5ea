/*
 * Checks how steel inputs and steel technologies turn into JSON records and back, and how the
 * steel settings file is read and written. The tests work on global state: the inputs in listSteel
 * point into the array steelTech, and init() rebuilds both before each test, so changes do not
 * carry over. Record tests call the pack and unpack functions directly, while file tests work in a
 * TempRoot and compare the globals, the return code and the log. Reading depends on
 * systemOptions.TypeRavelstock, which a file test sets through EditionGuard.
 */
#include "Channels/cSteel.h"
#include "Core/registry.h"
#include "Settings/cFileManager.h"
#include "Settings/cSteelRecords.h"
#include "Settings/cSteelSettingsFile.h"
#include "support/LogCapture.h"
#include "support/RegistryCleanup.h"
#include "support/TempRoot.h"

#include <QJsonArray>
#include <QtTest>

#include <cstring>

namespace {

QByteArray compact(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// An unreadable file gives an empty object, so the test fails at its first comparison with a
// non-empty value instead of stopping here.
QJsonObject readBack(const QString& path)
{
    QJsonDocument doc;
    if (cFileManager::readFile(&doc, path) != cFileManager::ReadOk)
        return {};
    return doc.object();
}

// Twelve inputs as start-up makes them, over the factory technologies.
void buildInputs()
{
    // The old inputs go first, because the list is global and would otherwise grow by twelve with
    // each call.
    deleteRegistryObjects();
    std::memcpy(steelTech, defTech, sizeof(steelTech));
    // This static counter outlives the objects, so it is put back to 0 before the first new input
    // is made.
    cSteel::countSteel = 0;
    for (int i = 0; i < 12; ++i) {
        auto* steel = new cSteel();
        // Alternates between 0 and 2: input 0 gets 0, input 1 gets 2, input 2 gets 0 again.
        steel->moduleChannel = (i % 2) * 2;
        // The pointer goes into the shared array, so an input sees a technology's new values at
        // once, and its index can be found again from the address.
        steel->technology = &steelTech[i];
        listSteel.append(steel);
    }
}

// The relay array is passed on as it is, so a test can make it too short, too long or fill it with
// values that are not whole numbers.
QJsonObject steelRecord(const QJsonArray& relays, int numTech, int numSmelt)
{
    return QJsonObject { { "Relays", relays }, { "NumTech", numTech }, { "NumSmelt", numSmelt } };
}

// NumTech is 7 whatever entry the record is meant for; tests that unpack it elsewhere rely on this
// to show that the number in the record is not used.
QJsonObject techRecord(const QString& name, double hiTemp)
{
    return QJsonObject { { "NumTech", 7 }, { "Name", name }, { "TermoCouple", 4 },
        { "SensorActivity", 1 }, { "Crystallization", 1400 }, { "TimeSquareTemp", 1.5 },
        { "RangeTemp", 12 }, { "TimeMeasureTemp", 6.5 }, { "LowTemp", 1000 }, { "HiTemp", hiTemp },
        { "TimeSquareEDS", 3.5 }, { "RangeEDS", 24 }, { "TimeMeasureEDS", 4.5 },
        { "MassCoeff", 55 }, { "FinalOx", 7 }, { "Assimilation", 90 }, { "MassMelting", 250 } };
}

// Sets the edition for one test and puts it back in the destructor, because a failed QCOMPARE
// returns from the test early. It goes back to 0 and not to the former value, so guards cannot be
// nested.
struct EditionGuard
{
    explicit EditionGuard(int edition) { systemOptions.TypeRavelstock = edition; }
    ~EditionGuard() { systemOptions.TypeRavelstock = 0; }
};

} // namespace

class tst_steelsettings : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each row of a data-driven test too, so rows do not see each
    // other's changes.
    void init() { buildInputs(); }
    void cleanupTestCase() { deleteRegistryObjects(); }

    void nameLimit_data();
    void nameLimit();
    void technologyRoundTrip_data();
    void technologyRoundTrip();
    void technologyDefaultsPacked();
    void emptyTechnologyRecordClears();
    void indexesOutside();
    void inputRecord_data();
    void inputRecord();
    void inputRecordRefusesUnknownTechnology_data();
    void inputRecordRefusesUnknownTechnology();
    void inputPackFollowsTechnology();

    void fileRoundTrip();
    void standardEditionReadsNothing();
    void readCodes_data();
    void readCodes();
    void countMismatch();
    void refusedRecordInFile();
    void writeInStandardEdition();
    void unwritableFolder();
};

// The limit is 19 bytes of UTF-8, not 19 characters. A Cyrillic letter takes two bytes, so nine
// letters (18 bytes) fit and a tenth would need 20.
void tst_steelsettings::nameLimit_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stored");
    QTest::newRow("short Latin") << "Group 1"
                                 << "Group 1";
    QTest::newRow("19 Latin") << "ABCDEFGHIJKLMNOPQRS"
                              << "ABCDEFGHIJKLMNOPQRS";
    QTest::newRow("20 Latin") << "ABCDEFGHIJKLMNOPQRST"
                              << "ABCDEFGHIJKLMNOPQRS";
    QTest::newRow("9 Cyrillic, 18 bytes") << "Плавка123"
                                          << "Плавка123";
    QTest::newRow("9 Cyrillic letters") << "Конвертер"
                                        << "Конвертер";
    QTest::newRow("10 Cyrillic letters cut to 9") << "Конвертеры"
                                                  << "Конвертер";
    QTest::newRow("16 Cyrillic letters (the dialog's limit)") << "Сталеплавильная1"
                                                              << "Сталеплав";
    // 1 + 9 * 2 = 19 bytes, which just fits.
    QTest::newRow("Latin + 9 Cyrillic, 19 bytes") << "AКонвертер"
                                                  << "AКонвертер";
    // 2 + 9 * 2 = 20 bytes. A cut at byte 19 would halve the last letter, so the whole letter goes
    // and 18 bytes remain.
    QTest::newRow("2 Latin + 9 Cyrillic: no half letter") << "ABКонвертер"
                                                          << "ABКонверте";
    // 16 + 4 = 20 bytes, one too many, so the four-byte character is dropped whole; with 15
    // letters before it, as in the next row, it fits.
    QTest::newRow("4-byte character at the edge")
        << QString("ABCDEFGHIJKLMNOP") + QString::fromUtf8("\xF0\x9F\x94\xA5")
        << "ABCDEFGHIJKLMNOP";
    QTest::newRow("4-byte character fits")
        << QString("ABCDEFGHIJKLMNO") + QString::fromUtf8("\xF0\x9F\x94\xA5")
        << QString("ABCDEFGHIJKLMNO") + QString::fromUtf8("\xF0\x9F\x94\xA5");
    QTest::newRow("empty") << ""
                           << "";
}

void tst_steelsettings::nameLimit()
{
    QFETCH(QString, name);
    QFETCH(QString, stored);
    typeSteelTech tech = defTech[0];
    // The field is filled with a visible byte first, so whatever setSteelTechName() does not
    // overwrite shows up in the check for zeros.
    std::memset(tech.Name, 'x', sizeof(tech.Name));
    setSteelTechName(tech, name);
    QCOMPARE(steelTechName(tech), stored);
    QVERIFY(qstrlen(tech.Name) <= 19);
    // Zeros behind the text, the last byte always the terminator.
    for (size_t i = qstrlen(tech.Name); i < sizeof(tech.Name); ++i)
        QCOMPARE(int(tech.Name[i]), 0);

    // The same limit through the record.
    QJsonObject record = cSteelRecords::packSteelTechnologies(3);
    // The rest of the record is the entry's own packed state, so the name is the only thing that
    // changes.
    record.insert("Name", name);
    QVERIFY(cSteelRecords::unpackSteelTechnologies(3, record));
    QCOMPARE(cSteelRecords::packSteelTechnologies(3).value("Name").toString(), stored);
    QCOMPARE(int(steelTech[4].Name[0]), int('G')); // the neighbour untouched
}

void tst_steelsettings::technologyRoundTrip_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("Latin") << "Group 8";
    QTest::newRow("Cyrillic, 9 letters") << "Конвертер";
    // Four Cyrillic letters, a space and ten digits: 8 + 1 + 10 = 19 bytes, the longest name that
    // comes back whole.
    QTest::newRow("19 bytes") << "Ковш 1234567890";
}

void tst_steelsettings::technologyRoundTrip()
{
    QFETCH(QString, name);
    QVERIFY(cSteelRecords::unpackSteelTechnologies(7, techRecord(name, 1850.5)));
    const QJsonObject packed = cSteelRecords::packSteelTechnologies(7);
    QCOMPARE(packed.value("NumTech").toInt(), 7);
    QCOMPARE(packed.value("Name").toString(), name);
    QCOMPARE(packed.value("TermoCouple").toInt(), 4);
    QCOMPARE(packed.value("SensorActivity").toInt(), 1);
    // 1850.5 has an exact float value, so the way through the float field and back to double loses
    // nothing and can be compared directly.
    QCOMPARE(packed.value("HiTemp").toDouble(), 1850.5);
    QCOMPARE(packed.value("TimeMeasureTemp").toDouble(), 6.5);
    QCOMPARE(packed.value("MassMelting").toDouble(), 250.0);
    // The count catches a key added to or dropped from the record without this test being brought
    // in line.
    QCOMPARE(packed.size(), 17);

    const typeSteelTech before = steelTech[7];
    QVERIFY(cSteelRecords::unpackSteelTechnologies(7, packed));
    // Unpacking what was just packed must change nothing. The byte comparison also covers the
    // fields not checked by name above and the zeros behind the name.
    QCOMPARE(std::memcmp(&before, &steelTech[7], sizeof(before)), 0);
}

void tst_steelsettings::technologyDefaultsPacked()
{
    // Entries count from 0 while the factory names count from 1, so entry 1 is "Group 2".
    const QJsonObject packed = cSteelRecords::packSteelTechnologies(1);
    const QJsonObject expected { { "NumTech", 1 }, { "Name", "Group 2" }, { "TermoCouple", 3 },
        { "SensorActivity", 1 }, { "Crystallization", 1535 }, { "TimeSquareTemp", 2 },
        { "RangeTemp", 10 }, { "TimeMeasureTemp", 7 }, { "LowTemp", 1300 }, { "HiTemp", 1800 },
        { "TimeSquareEDS", 2 }, { "RangeEDS", 30 }, { "TimeMeasureEDS", 8 }, { "MassCoeff", 80 },
        { "FinalOx", 20 }, { "Assimilation", 100 }, { "MassMelting", 100 } };
    QCOMPARE(packed, expected);
}

void tst_steelsettings::emptyTechnologyRecordClears()
{
    // A missing key does not keep the old value: it reads as 0 or as an empty text. A partial
    // record therefore clears the fields it leaves out.
    QVERIFY(cSteelRecords::unpackSteelTechnologies(2, QJsonObject()));
    const typeSteelTech& t = steelTech[2];
    QCOMPARE(int(t.NumTech), 2); // never read
    QCOMPARE(QByteArray(t.Name), QByteArray());
    QCOMPARE(int(t.TermoCouple), 0);
    QCOMPARE(t.SensorActivity, 0);
    QCOMPARE(t.HiTemp, 0.0f);
    QCOMPARE(t.MassMelting, 0.0f);
}

void tst_steelsettings::indexesOutside()
{
    QVERIFY(cSteelRecords::packSteelTechnologies(12).isEmpty());
    QVERIFY(cSteelRecords::packSteelTechnologies(-1).isEmpty());
    QVERIFY(!cSteelRecords::packSteelTechnologies(11).isEmpty());
    // The whole array is copied, so a write to any entry by a call with a bad index would be
    // found. Valid indexes run from 0 to 11.
    const QByteArray before(reinterpret_cast<const char*>(steelTech), sizeof(steelTech));
    QVERIFY(!cSteelRecords::unpackSteelTechnologies(-1, techRecord("X", 1)));
    QVERIFY(!cSteelRecords::unpackSteelTechnologies(12, techRecord("X", 1)));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(steelTech), sizeof(steelTech)), before);

    QVERIFY(cSteelRecords::packSteelSettings(-1).isEmpty());
    QVERIFY(cSteelRecords::packSteelSettings(12).isEmpty());
    // These records are valid in themselves, with technology 1, so it is the index alone that gets
    // them refused.
    QVERIFY(!cSteelRecords::unpackSteelSettings(12, steelRecord({ 1 }, 1, 5)));
    QVERIFY(!cSteelRecords::unpackSteelSettings(-1, steelRecord({ 1 }, 1, 5)));
}

// A 9 in the relays column is the value inputRecord() sets beforehand, so it means the relay was
// left alone.
void tst_steelsettings::inputRecord_data()
{
    QTest::addColumn<QJsonObject>("record");
    QTest::addColumn<QVector<int>>("relays");
    QTest::addColumn<int>("tech");
    QTest::addColumn<int>("smelt");
    // An input has four relays; the fifth value, 7, is ignored without refusing the record.
    QTest::newRow("five relays: first four taken")
        << steelRecord({ 3, -1, 5, -1, 7 }, 4, 12) << QVector<int> { 3, -1, 5, -1 } << 4 << 12;
    QTest::newRow("one relay: the break relay only")
        << steelRecord({ 2 }, 4, 12) << QVector<int> { 2, 9, 9, 9 } << 4 << 12;
    // toInt() of a JSON value gives 0 for a fraction or a string, so 2.5 is not rounded to 2. The
    // array has three values, which leaves the fourth relay as it was.
    QTest::newRow("relay 2.5 selects 0")
        << steelRecord({ 2.5, "x", 1 }, 4, 12) << QVector<int> { 0, 0, 1, 9 } << 4 << 12;
    QTest::newRow("no Relays: none changed")
        << QJsonObject { { "NumTech", 11 }, { "NumSmelt", 999 } } << QVector<int> { 9, 9, 9, 9 }
        << 11 << 999;
    // Missing relays are kept, but a missing NumTech or NumSmelt counts as 0, so an empty record
    // still moves the input to technology 0.
    QTest::newRow("empty record: melt 0, technology 0")
        << QJsonObject() << QVector<int> { 9, 9, 9, 9 } << 0 << 0;
    // 65537 - 65536 = 1 is what remains in 16 bits.
    QTest::newRow("melt 65536 stored in 16 bits")
        << steelRecord({}, 1, 65537) << QVector<int> { 9, 9, 9, 9 } << 1 << 1;
}

void tst_steelsettings::inputRecord()
{
    QFETCH(QJsonObject, record);
    QFETCH(QVector<int>, relays);
    QFETCH(int, tech);
    QFETCH(int, smelt);
    // Input 5 starts on technology 5, which no row asks for, so the pointer has to change for a
    // row to pass.
    cSteel* steel = listSteel.at(5);
    for (qint8& r : steel->relays)
        r = 9;
    QVERIFY(cSteelRecords::unpackSteelSettings(5, record));
    for (int k = 0; k < 4; ++k)
        QCOMPARE(int(steel->relays[k]), relays.at(k));
    QCOMPARE(steel->technology, &steelTech[tech]);
    QCOMPARE(int(steel->numSmelt), smelt);
}

void tst_steelsettings::inputRecordRefusesUnknownTechnology_data()
{
    QTest::addColumn<int>("numTech");
    QTest::newRow("12") << 12;
    QTest::newRow("-1") << -1;
    QTest::newRow("255") << 255;
}

// A refused record must leave no trace. The technology has to be checked before the first field is
// applied, or relay 0 would already hold 1 and the melt 40.
void tst_steelsettings::inputRecordRefusesUnknownTechnology()
{
    QFETCH(int, numTech);
    cSteel* steel = listSteel.at(2);
    QVERIFY(!cSteelRecords::unpackSteelSettings(2, steelRecord({ 1, 2, 3, 4 }, numTech, 40)));
    QCOMPARE(steel->technology, &steelTech[2]);
    QCOMPARE(int(steel->numSmelt), 1);
    QCOMPARE(int(steel->relays[0]), -1);
}

void tst_steelsettings::inputPackFollowsTechnology()
{
    cSteel* steel = listSteel.at(0);
    steel->technology = &steelTech[9];
    steel->relays[1] = 47;
    steel->numSmelt = 321;
    // NumTech comes from where the technology pointer stands in steelTech, so input 0 reports 9,
    // not its own index.
    QCOMPARE(cSteelRecords::packSteelSettings(0), steelRecord({ -1, 47, -1, -1 }, 9, 321));
    // A new input: no relays, melt 1, its own technology.
    QCOMPARE(cSteelRecords::packSteelSettings(11), steelRecord({ -1, -1, -1, -1 }, 11, 1));
}

void tst_steelsettings::fileRoundTrip()
{
    TempRoot root;
    // Without this edition read() would return 0 and load nothing, and the comparisons after the
    // restart would fail.
    EditionGuard steelEdition(1);
    listSteel.at(3)->technology = &steelTech[6];
    listSteel.at(3)->relays[0] = 12;
    listSteel.at(3)->numSmelt = 77;
    QVERIFY(cSteelRecords::unpackSteelTechnologies(6, techRecord("Ковш", 1900)));
    QCOMPARE(cSteelSettingsFile::write("./steeloptions.txt"), 0);

    const QJsonObject file = readBack(root.file("steeloptions.txt"));
    QCOMPARE(file.value("CountSteel").toInt(), 12);
    QCOMPARE(file.value("Steels").toArray().size(), 12);
    QCOMPARE(file.value("CountTech").toInt(), 12);
    QCOMPARE(file.value("Technologies").toArray().size(), 12);
    QCOMPARE(
        file.value("Steels").toArray().at(3).toObject(), steelRecord({ 12, -1, -1, -1 }, 6, 77));

    // The saved bytes are taken before buildInputs() puts the factory values back, so the match
    // after reading can only come from the file.
    const QByteArray saved(reinterpret_cast<const char*>(steelTech), sizeof(steelTech));
    buildInputs(); // a restart: factory technologies, fresh inputs
    QCOMPARE(cSteelSettingsFile::read("./steeloptions.txt"), 0);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(steelTech), sizeof(steelTech)), saved);
    QCOMPARE(steelTechName(steelTech[6]), QString("Ковш"));
    QCOMPARE(listSteel.at(3)->technology, &steelTech[6]);
    QCOMPARE(int(listSteel.at(3)->relays[0]), 12);
    QCOMPARE(int(listSteel.at(3)->numSmelt), 77);
    // The neighbour still has its own technology, so the record of input 3 went to that input
    // only.
    QCOMPARE(listSteel.at(4)->technology, &steelTech[4]);
}

// In this edition read() reports success without using the file: a missing one is no error, and a
// present one that asks for technology 5 leaves input 0 on its own.
void tst_steelsettings::standardEditionReadsNothing()
{
    TempRoot root;
    EditionGuard standard(0);
    QCOMPARE(cSteelSettingsFile::read("./steeloptions.txt"), 0); // missing file, still 0
    root.write("steeloptions.txt",
        compact({ { "CountSteel", 1 }, { "Steels", QJsonArray { steelRecord({}, 5, 3) } } }));
    QCOMPARE(cSteelSettingsFile::read("./steeloptions.txt"), 0);
    QCOMPARE(listSteel.at(0)->technology, &steelTech[0]);
}

// The code is 2 for a missing file, 4 for one that holds no JSON and 0 for one that is accepted.
// The present column tells a missing file from an empty one, as both rows have empty content.
void tst_steelsettings::readCodes_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("present");
    QTest::addColumn<int>("code");
    QTest::newRow("missing") << QByteArray() << false << 2;
    QTest::newRow("empty") << QByteArray() << true << 4;
    QTest::newRow("not JSON") << QByteArray("CountSteel=12") << true << 4;
    QTest::newRow("empty object changes nothing") << QByteArray("{}") << true << 0;
    // Counts of 0 agree with the empty arrays, so this is no mismatch, although twelve inputs
    // exist; they keep their values.
    QTest::newRow("empty arrays") << QByteArray(
        "{\"CountSteel\":0,\"Steels\":[],\"CountTech\":0,\"Technologies\":[]}")
                                  << true << 0;
}

void tst_steelsettings::readCodes()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, present);
    QFETCH(int, code);
    TempRoot root;
    LogCapture log;
    EditionGuard steelEdition(1);
    if (present)
        QVERIFY(root.write("steeloptions.txt", content));
    QCOMPARE(cSteelSettingsFile::read("./steeloptions.txt"), code);
    QCOMPARE(std::memcmp(steelTech, defTech, sizeof(steelTech)), 0);
    QCOMPARE(listSteel.at(1)->technology, &steelTech[1]);
    // read() logs nothing for these codes; in this file only the result 8 comes with a log entry.
    QVERIFY(log.entries().isEmpty());
}

void tst_steelsettings::countMismatch()
{
    TempRoot root;
    LogCapture log;
    EditionGuard steelEdition(1);
    QJsonArray steels;
    // Eleven records under a count of 12. Each is valid and differs from a fresh input, so any one
    // applied by mistake would change the melt from 1 to 50.
    for (int i = 0; i < 11; ++i)
        steels.append(steelRecord({ 1, 2, 3, 4 }, 0, 50));
    QJsonArray techs;
    for (int i = 0; i < 12; ++i)
        techs.append(techRecord(QString("T%1").arg(i), 2000 + i));
    root.write("steeloptions.txt",
        compact({ { "CountSteel", 12 }, { "Steels", steels }, { "CountTech", 12 },
            { "Technologies", techs } }));

    // The two halves of the file are judged apart: the inputs are dropped as a whole, the
    // technologies, whose count is right, are still taken, and the code 8 reports the failure.
    QCOMPARE(cSteelSettingsFile::read("./steeloptions.txt"), 8);
    for (int i = 0; i < 12; ++i) {
        QCOMPARE(listSteel.at(i)->technology, &steelTech[i]);
        QCOMPARE(int(listSteel.at(i)->numSmelt), 1);
        QCOMPARE(steelTech[i].HiTemp, float(2000 + i));
        QCOMPARE(steelTechName(steelTech[i]), QString("T%1").arg(i));
        // The records all say NumTech 7, yet each entry keeps its own number.
        QCOMPARE(int(steelTech[i].NumTech), i);
    }
    const QList<LogCapture::Entry> entries = log.entries();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(
        entries.first(), (LogCapture::Entry { "Файл с настройками каналов не корректен", 2, 0 }));
}

void tst_steelsettings::refusedRecordInFile()
{
    TempRoot root;
    LogCapture log;
    EditionGuard steelEdition(1);
    // The first record names technology 12, one past the table, and the second is good. A bad
    // record is skipped alone, unlike a wrong count, which drops its whole array.
    QJsonArray steels { steelRecord({ 5 }, 12, 9), steelRecord({ 6 }, 3, 10) };
    QJsonArray techs { techRecord("A", 1700) };
    root.write("steeloptions.txt",
        compact({ { "CountSteel", 2 }, { "Steels", steels }, { "CountTech", 13 },
            { "Technologies", techs } }));
    QCOMPARE(cSteelSettingsFile::read("./steeloptions.txt"), 8);
    QCOMPARE(listSteel.at(0)->technology, &steelTech[0]); // refused
    QCOMPARE(int(listSteel.at(0)->relays[0]), -1);
    QCOMPARE(listSteel.at(1)->technology, &steelTech[3]); // applied
    QCOMPARE(int(listSteel.at(1)->relays[0]), 6);
    QCOMPARE(std::memcmp(steelTech, defTech, sizeof(steelTech)), 0); // count 13 != 1
    // A refused input record and a wrong technology count in one file still give a single log
    // entry.
    QCOMPARE(log.entries().size(), 1);
}

// Unlike reading, writing does not depend on the edition: the twelve technologies are saved even
// with no inputs to go with them.
void tst_steelsettings::writeInStandardEdition()
{
    TempRoot root;
    EditionGuard standard(0);
    deleteRegistryObjects(); // the standard edition has no steel inputs
    QCOMPARE(cSteelSettingsFile::write("./steeloptions.txt"), 0);
    const QJsonObject file = readBack(root.file("steeloptions.txt"));
    QCOMPARE(file.value("CountSteel").toInt(), 0);
    QCOMPARE(file.value("Steels").toArray().size(), 0);
    QCOMPARE(file.value("CountTech").toInt(), 12);
    QCOMPARE(file.value("Technologies").toArray().size(), 12);
    // The second write keeps the first as the backup.
    QCOMPARE(cSteelSettingsFile::write("./steeloptions.txt"), 0);
    // Nothing changed between the two writes, so the backup made by the second must equal the new
    // file byte for byte.
    QCOMPARE(root.read("steeloptions.txt.backup"), root.read("steeloptions.txt"));
}

// The failure comes back as code 1, and the missing folder is not created on the way.
void tst_steelsettings::unwritableFolder()
{
    TempRoot root;
    QCOMPARE(cSteelSettingsFile::write("./no-such-folder/steeloptions.txt"), 1);
    QVERIFY(!QFileInfo::exists(root.file("no-such-folder")));
}

QTEST_GUILESS_MAIN(tst_steelsettings)
#include "tst_steelsettings.moc"
