/*
 * Checks how a steel measurement is turned into number texts, a JSON document, a log line and a
 * file name, and how store brings these together on disk. The formatting functions are tested
 * directly on values; the later tests call store in a TempRoot and look at the folder, the file
 * contents and the log. Most of them start from the same sample record and change only the fields
 * they are about. The file tests need the TempRoot before the first relative path is used, and the
 * rotation test also needs the df reply in place before store is called.
 */
#include "Archive/cSteelMeasureFile.h"
#include "support/LogCapture.h"
#include "support/TempRoot.h"

#include <QtTest>

#include <limits>

namespace {

// Stands for a missing measurement. NaN is unequal even to itself, so the tests compare the text
// made from it, not the value.
const float noValue = std::numeric_limits<float>::quiet_NaN();

// The sample record. Its time gives the "2020_07_29-14_05_09" seen in the expected file names, and
// status 8 gives the text "ЕСТЬ площадка". The curves have 160 points each: a flat 1500 for
// temperature, and no values at all for EMF.
cSteelMeasureFile::Record record(const QString& technology, int sensor = 1)
{
    cSteelMeasureFile::Record r;
    r.technology = technology;
    r.sensorActivity = sensor;
    r.input = 4;
    r.smelt = 15;
    r.status = 8;
    r.time = QDateTime(QDate(2020, 7, 29), QTime(14, 5, 9));
    r.temp = 1598.7f;
    r.eds = 125.2f;
    r.oxActivity = 31.4f;
    r.carbon = -3.25f;
    r.massAl = 0;
    r.tempCurve = QVector<float>(160, 1500.0f);
    r.emfCurve = QVector<float>(160, noValue);
    return r;
}

// The flush has to come before the time is set. Bytes still buffered would be written at close and
// would renew the modification time that rotation goes by.
void touch(const QString& path, const QDateTime& modified)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("{}");
    f.flush();
    QVERIFY(f.setFileTime(modified, QFileDevice::FileModificationTime));
}

} // namespace

class tst_steelmeasurefile : public QObject
{
    Q_OBJECT

private slots:
    void numbers_data();
    void numbers();
    void content();
    void statusTexts_data();
    void statusTexts();
    void logLines();
    void fileNames_data();
    void fileNames();
    void rotation_data();
    void rotation();
    void folderCreatedAndFailuresLogged();
    void sameSecondKeepsBoth();
};

// Each value is printed with two decimals and with none. The texts must not depend on locale: a
// point as decimal mark, no group separators.
void tst_steelmeasurefile::numbers_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("two");
    QTest::addColumn<QString>("none");
    QTest::newRow("1598.70") << 1598.7f << "1598.70"
                             << "1599";
    QTest::newRow("-3.25") << -3.25f << "-3.25"
                           << "-3";
    QTest::newRow("0.00") << 0.0f << "0.00"
                          << "0";
    QTest::newRow("nan") << noValue << "nan"
                         << "nan";
    // The C library may print a NaN with its sign bit set as "-nan"; the file must hold plain
    // "nan".
    QTest::newRow("-nan") << -noValue << "nan"
                          << "nan";
    // 123456.5 lies exactly between two whole numbers and goes to the even one, 123456.
    QTest::newRow("big, no group separator") << 123456.5f << "123456.50"
                                             << "123456";
    // 5.625 is exact in binary, so two decimals are a true tie and give 5.62, not 5.63. With no
    // decimals it is no tie, and 6 is simply nearer.
    QTest::newRow("tie to even") << 5.625f << "5.62"
                                 << "6";
}

void tst_steelmeasurefile::numbers()
{
    QFETCH(float, value);
    QFETCH(QString, two);
    QFETCH(QString, none);
    QCOMPARE(cSteelMeasureFile::number(value, 2), two);
    QCOMPARE(cSteelMeasureFile::number(value, 0), none);
}

// Fixes the document byte for byte at both ends: compact, keys in alphabetical order, the Eds
// curve before Temp. Input is a JSON number, while Smelt and Status are strings, and a reader of
// these files may rely on that.
void tst_steelmeasurefile::content()
{
    cSteelMeasureFile::Record r = record(QStringLiteral("Ковш 2"), 0);
    // Only the last point is missing, so the Temp list must end in "nan" after 159 numbers. This
    // shows that a gap keeps its place and the size stays 160.
    r.tempCurve[159] = noValue;
    const QByteArray bytes = cSteelMeasureFile::json(r);
    QVERIFY(bytes.startsWith("{\"Archives\":[{\"name\":\"Eds\",\"size\":160,\"values\":[\"nan\","));
    QVERIFY(bytes.endsWith(
        "\"Carbon\":\"-3.25\",\"Date\":\"29/07/20\",\"Eds\":\"125.20\",\"Input\":4,"
        "\"MassAl\":\"0.00\",\"OxActivity\":\"31.40\",\"Smelt\":\"15\",\"Status\":\"8\","
        "\"Technology\":\"Ковш 2\",\"Temp\":\"1598.70\",\"Time\":\"14:05:09\"}"));
    QVERIFY(bytes.contains("{\"name\":\"Temp\",\"size\":160,\"values\":[\"1500.00\","));
    QVERIFY(bytes.contains("\"1500.00\",\"nan\"]}]"));
    QVERIFY(!bytes.contains(' ') || bytes.count(' ') == 1); // only the name's space
    QVERIFY(!bytes.contains('\n'));
    // These three bytes are the UTF-8 byte order mark, which must not precede the document.
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
}

void tst_steelmeasurefile::statusTexts_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::newRow("3") << 3 << "ОШИБКА ТП";
    QTest::newRow("4") << 4 << "ОШИБКА ЗК";
    QTest::newRow("5") << 5 << "НЕТ площадки по ТП";
    QTest::newRow("6") << 6 << "НЕТ площадки по ЗК";
    QTest::newRow("7") << 7 << "НЕТ площадок";
    QTest::newRow("8") << 8 << "ЕСТЬ площадка";
    QTest::newRow("9") << 9 << "Обрыв ТП";
    QTest::newRow("11") << 11 << "Высокая температура";
    QTest::newRow("12") << 12 << "Низкая температура";
    // Codes without a text of their own share the general error text. 10 is among them although it
    // lies between the known codes 9 and 11.
    for (int s : { 0, 1, 2, 10, 13, 255 })
        QTest::addRow("%d", s) << s << "ОШИБКА";
}

void tst_steelmeasurefile::statusTexts()
{
    QFETCH(int, status);
    QFETCH(QString, text);
    QCOMPARE(cSteelMeasureFile::statusText(status), text);
}

// The log line rounds to whole numbers: 1599.2 gives 1599, 125.4 gives 125 and 30.6 gives 31. The
// second record, with sensor 0 and status 9, has neither mV nor ppm in its line, and its missing
// temperature appears as "nan".
void tst_steelmeasurefile::logLines()
{
    cSteelMeasureFile::Record r = record(QStringLiteral("Group 2"));
    r.temp = 1599.2f;
    r.eds = 125.4f;
    r.oxActivity = 30.6f;
    QCOMPARE(cSteelMeasureFile::logLine(r),
        QStringLiteral("Group 2 - №15: 1599 °C, 125 mV, 31 ppm - ЕСТЬ площадка"));
    r = record(QStringLiteral("Group 1"), 0);
    r.smelt = 3;
    r.status = 9;
    r.temp = noValue;
    QCOMPARE(cSteelMeasureFile::logLine(r), QStringLiteral("Group 1 - №3: nan °C - Обрыв ТП"));
}

// Every character that is unfit for a file name becomes one space, and runs of them are not
// merged: "A*[1]?" turns into "A", two spaces, "1", two spaces. Dots and Cyrillic letters stay.
void tst_steelmeasurefile::fileNames_data()
{
    QTest::addColumn<QString>("technology");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "Group 2"
                           << "steel_Group 2-2020_07_29-14_05_09.json";
    QTest::newRow("Cyrillic") << "Ковш №1"
                              << "steel_Ковш №1-2020_07_29-14_05_09.json";
    // With the slashes gone the dots are harmless text, and the file cannot land outside the
    // archive folder.
    QTest::newRow("path") << "../../etc/x"
                          << "steel_.. .. etc x-2020_07_29-14_05_09.json";
    QTest::newRow("wildcards") << "A*[1]?"
                               << "steel_A  1  -2020_07_29-14_05_09.json";
    QTest::newRow("FAT and control") << "a:b\"c<d>e|f\\g\x01"
                                     << "steel_a b c d e f g -2020_07_29-14_05_09.json";
}

void tst_steelmeasurefile::fileNames()
{
    QFETCH(QString, technology);
    QFETCH(QString, name);
    QCOMPARE(
        cSteelMeasureFile::fileName(technology, QDateTime(QDate(2020, 7, 29), QTime(14, 5, 9))),
        name);
    TempRoot root;
    const QString path = cSteelMeasureFile::store(record(technology), QStringLiteral("./archive/"));
    QCOMPARE(path, QStringLiteral("./archive/") + name);
    QVERIFY(QFileInfo::exists(path));
    // Folders are listed too, so a subfolder made from a slash in the technology would fail here
    // as an extra entry.
    QCOMPARE(
        QDir(QStringLiteral("archive")).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
        QStringList { name });
}

void tst_steelmeasurefile::rotation_data()
{
    QTest::addColumn<QByteArray>("df");
    QTest::addColumn<bool>("removed");
    // 9.5 is below the limit of 10 MB; the next row, exactly 10, is not.
    QTest::newRow("9.5 MB free") << QByteArray("overlayroot 3.6G 3.5G 9.5M 99% /\n") << true;
    QTest::newRow("10 MB free") << QByteArray("overlayroot 3.6G 3.5G 10M 99% /\n") << false;
    QTest::newRow("812 MB free") << QByteArray("overlayroot 3.6G 2.7G 812M 78% /\n") << false;
}

// At most one file goes per store: the oldest of the same technology. Here that is the 07_02 file,
// although two more of Group 2 are present.
void tst_steelmeasurefile::rotation()
{
    QFETCH(QByteArray, df);
    QFETCH(bool, removed);
    TempRoot root;
    QVERIFY(root.write(QStringLiteral("commands.replies/df"), df));
    QVERIFY(QDir().mkpath(QStringLiteral("archive")));
    const QDateTime day(QDate(2020, 7, 1), QTime(8, 0));
    const QStringList older { "steel_Group 2-2020_07_01-08_00_00.json",
        "steel_Group 2-2020_07_02-08_00_00.json", "steel_Group 2-2020_07_03-08_00_00.json" };
    // Oldest by modification, not by name: the 07_02 file was written first.
    touch(QStringLiteral("archive/") + older.at(0), day.addDays(2));
    touch(QStringLiteral("archive/") + older.at(1), day);
    touch(QStringLiteral("archive/") + older.at(2), day.addDays(3));
    // Other technologies, even older, and ones sharing the name's beginning.
    const QStringList others { "steel_Group 1-2020_06_01-08_00_00.json",
        "steel_Group 22-2020_06_01-08_00_00.json", "steel_Group 2-A-2020_06_01-08_00_00.json",
        "steel_Group 2-notes.json", "other.json" };
    // These are 30 days older than the first Group 2 file. If the match were too wide, say on
    // "steel_Group 2" alone, one of them would be removed in place of the right file.
    for (const QString& o : others)
        touch(QStringLiteral("archive/") + o, day.addDays(-30));

    QVERIFY(
        !cSteelMeasureFile::store(record(QStringLiteral("Group 2")), QStringLiteral("./archive/"))
             .isEmpty());
    // The new file is expected in both cases. Both lists are sorted before the comparison, so the
    // order in which the folder is listed does not matter.
    QStringList expected = others + older;
    if (removed)
        expected.removeOne(older.at(1));
    expected << "steel_Group 2-2020_07_29-14_05_09.json";
    expected.sort();
    QStringList left = QDir(QStringLiteral("archive")).entryList(QDir::Files);
    left.sort();
    QCOMPARE(left, expected);
    QVERIFY(root.read(QStringLiteral("commands.log")).contains("df -h"));
}

void tst_steelmeasurefile::folderCreatedAndFailuresLogged()
{
    TempRoot root;
    // Must exist before the first store, as both result lines are counted below.
    LogCapture log;
    // Missing folder: made, the file written.
    QVERIFY(
        !cSteelMeasureFile::store(record(QStringLiteral("Group 2")), QStringLiteral("./archive"))
             .isEmpty());
    QVERIFY(QFileInfo::exists(QStringLiteral("archive/steel_Group 2-2020_07_29-14_05_09.json")));
    // The folder's place is taken by a file: nothing written, the failure
    // and the result line logged.
    QVERIFY(root.write(QStringLiteral("blocked"), "x"));
    QVERIFY(
        cSteelMeasureFile::store(record(QStringLiteral("Group 2")), QStringLiteral("./blocked/"))
            .isEmpty());
    const QStringList texts = log.texts();
    QVERIFY(texts.contains(QStringLiteral("Нет папки архива замеров ./blocked/")));
    // One line from the successful store and one from the failed one: the result reaches the log
    // even when no file could be written.
    QCOMPARE(texts.filter(QStringLiteral("Group 2 - №15: 1599 °C")).size(), 2);
    QVERIFY(log.contains(QStringLiteral("Нет папки архива замеров ./blocked/"), 8, 0));
}

// Two records of one technology with the same time would get the same name. The second takes the
// next free second, 14:05:10 in place of 14:05:09, and the last argument reports the time used in
// the name.
void tst_steelmeasurefile::sameSecondKeepsBoth()
{
    TempRoot root;
    cSteelMeasureFile::Record first = record(QStringLiteral("Group 2"));
    cSteelMeasureFile::Record second = first;
    // The input number tells the two records apart when the files are read back.
    second.input = 5;
    QDateTime used;
    QCOMPARE(cSteelMeasureFile::store(first, QStringLiteral("./archive/"), &used),
        QStringLiteral("./archive/steel_Group 2-2020_07_29-14_05_09.json"));
    QCOMPARE(used, first.time);
    QCOMPARE(cSteelMeasureFile::store(second, QStringLiteral("./archive/"), &used),
        QStringLiteral("./archive/steel_Group 2-2020_07_29-14_05_10.json"));
    QCOMPARE(used, first.time.addSecs(1));
    QFile f(QStringLiteral("archive/steel_Group 2-2020_07_29-14_05_09.json"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Input 4 shows that the second store did not overwrite the first file.
    QCOMPARE(QJsonDocument::fromJson(f.readAll()).object().value("Input").toInt(), 4);
    // Only the name moved on: the second record keeps its own time.
    QFile moved(QStringLiteral("archive/steel_Group 2-2020_07_29-14_05_10.json"));
    QVERIFY(moved.open(QIODevice::ReadOnly));
    const QJsonObject o = QJsonDocument::fromJson(moved.readAll()).object();
    QCOMPARE(o.value("Input").toInt(), 5);
    QCOMPARE(o.value("Time").toString(), QStringLiteral("14:05:09"));
    QCOMPARE(o.value("Date").toString(), QStringLiteral("29/07/20"));
}

QTEST_MAIN(tst_steelmeasurefile)
#include "tst_steelmeasurefile.moc"
