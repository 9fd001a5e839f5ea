/*
 * Checks two stores: the options file with the settings of the user fields, and the marker
 * archive, a text file with one JSON marker per line. The options functions take no field list;
 * they work on the global listUserField, which init() rebuilds before each test. Archive changes
 * go through one write call steered by a request: mode 0 appends, 1 replaces, 2 deletes and 3
 * clears, with an ID and a table row to find the marker. A typical test prepares a file in a
 * TempRoot, makes the call, then compares the code and the bytes left behind.
 */
#include "Core/Metka.h"
#include "Core/registry.h"
#include "Core/tChangeParameterMetka.h"
#include "Settings/cAtomicWriter.h"
#include "Settings/cFileManager.h"
#include "Settings/cMetkaArchiveFile.h"
#include "Settings/cMetkaOptionsFile.h"
#include "support/TempRoot.h"

#include <QDir>
#include <QJsonArray>
#include <QtTest>

namespace {

// Keys come out sorted whatever order they were given in, so expected bytes can be built here
// without copying the writer's key order.
QByteArray compact(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The four user fields as the menu builds them before a marker page opens.
void buildFields()
{
    // The list holds raw pointers that it does not own by itself: free the objects first, then
    // drop the pointers. The other way round would leak them.
    qDeleteAll(listUserField);
    listUserField.clear();
    // Numbers start at 1 while list indexes start at 0. The type is left as Metka's constructor
    // sets it, and fieldsReadCodes() relies on that being 0.
    for (int i = 0; i < 4; ++i) {
        auto* field = new Metka();
        field->number = i + 1;
        field->name = QStringLiteral("НЕ НАСТРОЕНО");
        field->defaultText = QStringLiteral("НЕ УКАЗАНО");
        listUserField.append(field);
    }
}

// The parameter is a QJsonValue because its shape depends on the type: a text for type 1, an array
// for types 2 and 3.
QJsonObject element(int number, const QString& name, int type, const QJsonValue& parameter)
{
    return QJsonObject { { "Number", number }, { "Name", name }, { "Type", type },
        { "Parameter", parameter } };
}

// The ID is stored as text, not as a JSON number. No line feed is added, so callers append one
// where a complete archive line is wanted.
QByteArray marker(int id, const QString& f1 = QStringLiteral("x"))
{
    return compact({ { "ID", QString::number(id) }, { "T", "10:00:00" }, { "D", "15.12.2026" },
        { "F1", f1 } });
}

// An archive of markers with these numbers, one line each.
QByteArray archive(const QList<int>& ids)
{
    QByteArray bytes;
    for (int id : ids)
        bytes += marker(id) + '\n';
    return bytes;
}

// The second argument is a count and not an end: range(4, 6) gives 4 to 9, and a count of 0 gives
// an empty list.
QList<int> range(int first, int count)
{
    QList<int> ids;
    for (int i = 0; i < count; ++i)
        ids.append(first + i);
    return ids;
}

// The index is the row in the marker table. It can differ from the line in the file, since damaged
// lines are not shown in the table. For an append, the tests pass the number of rows here.
tChangeParameterMetka request(int mode, int id, int index)
{
    tChangeParameterMetka r;
    r.mode = mode;
    r.ID = id;
    r.index = index;
    return r;
}

// Splitting "a\nb\n" gives "a", "b" and an empty tail, which is dropped. On bytes without a final
// line feed this would drop a real line, so a test that cares about the ending has to check it
// separately.
QList<QByteArray> linesOf(const QByteArray& bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    lines.removeLast(); // after the final line feed
    return lines;
}

// An object without an ID yields an empty string, so the position of such an entry stays visible
// in the result.
QStringList idsOf(const QJsonArray& markers)
{
    QStringList ids;
    for (const QJsonValue& m : markers)
        ids.append(m.toObject().value("ID").toString());
    return ids;
}

// Installs a fault hook for the length of a scope. QCOMPARE leaves the test function on a
// mismatch, so a reset written at the end could be skipped and the fault would reach later tests;
// the destructor runs in either case.
struct HookGuard
{
    explicit HookGuard(cAtomicWriter::FaultHook hook)
    {
        cAtomicWriter::setFaultHook(std::move(hook));
    }
    ~HookGuard() { cAtomicWriter::setFaultHook({}); }
};

} // namespace

class tst_metkafiles : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before each test function and before each data row, so field changes made
    // by one test do not reach the next.
    void init() { buildFields(); }
    // Runs once after the last test and frees the fields that the final init() left behind.
    void cleanupTestCase()
    {
        qDeleteAll(listUserField);
        listUserField.clear();
    }

    void fieldsRoundTrip();
    void fieldsFileLayout();
    void fieldsReadCodes_data();
    void fieldsReadCodes();
    void fieldsElementLacksKey();
    void fieldsNumberParameterShort();
    void fieldsEmptyListWritesEmptyObject();

    void archiveRoundTrip();
    void appendCap_data();
    void appendCap();
    void appendToMissingArchive();
    void everyLineEndsInLineFeed();
    void replaceById();
    void deleteById_data();
    void deleteById();
    void unknownMarkerChangesNothing_data();
    void unknownMarkerChangesNothing();
    void sharedIdUsesRow();
    void clearEmptiesFile();
    void badRequests();
    void unreadableArchiveKept();
    void unwritableFolder();
    void interruptedRewriteKeepsArchive();
    void readSkipsDamagedLines();
    void modesOnSmallFiles_data();
    void modesOnSmallFiles();
};

// Gives one field of each type, plus an untyped one, distinct settings and expects them back from
// the file.
void tst_metkafiles::fieldsRoundTrip()
{
    TempRoot root;
    // This reference and the two below point into objects that buildFields() deletes further down.
    // After that call the checks must go through listUserField again.
    Metka& text = *listUserField[0];
    text.type = Metka::TypeText;
    text.name = "Бригада";
    text.defaultText = "Смена А";
    Metka& list = *listUserField[1];
    list.type = Metka::TypeList;
    list.name = "Марка";
    list.parameterList = QStringList { "Ст3", "09Г2С", "12Х18Н10Т" };
    Metka& number = *listUserField[2];
    number.type = Metka::TypeNumber;
    number.name = "Плавка";
    number.defaultValue = 5;
    number.minValue = -10.5;
    number.maxValue = 999;
    listUserField[3]->name = "Пусто";

    QCOMPARE(cMetkaOptionsFile::write("./metkaoptions.txt"), 0);
    // Resets the fields to their defaults, so the values checked below can come from the file
    // alone and not from memory.
    buildFields();
    QCOMPARE(cMetkaOptionsFile::read("./metkaoptions.txt"), 0);
    QCOMPARE(listUserField[0]->type, 1);
    QCOMPARE(listUserField[0]->name, QString("Бригада"));
    QCOMPARE(listUserField[0]->defaultText, QString("Смена А"));
    QCOMPARE(listUserField[1]->parameterList, (QStringList { "Ст3", "09Г2С", "12Х18Н10Т" }));
    QCOMPARE(listUserField[2]->defaultValue, 5.0);
    QCOMPARE(listUserField[2]->minValue, -10.5);
    QCOMPARE(listUserField[2]->maxValue, 999.0);
    QCOMPARE(listUserField[3]->type, 0);
    QCOMPARE(listUserField[3]->name, QString("Пусто"));
    QCOMPARE(listUserField[3]->number, 4);
}

// Pins the Parameter value for each type: the default text for type 1, the choices for type 2, and
// an array in the order default, minimum, maximum for type 3. An untyped field gets the text
// IsEmpty. Files already saved depend on this layout.
void tst_metkafiles::fieldsFileLayout()
{
    TempRoot root;
    listUserField[0]->type = Metka::TypeText;
    listUserField[1]->type = Metka::TypeList;
    listUserField[1]->parameterList = QStringList { "a", "b" };
    listUserField[2]->type = Metka::TypeNumber;
    // The three values differ, so a swapped order in the written array would show: [1, 0, 10] is
    // default, minimum, maximum.
    listUserField[2]->defaultValue = 1;
    listUserField[2]->minValue = 0;
    listUserField[2]->maxValue = 10;
    QCOMPARE(cMetkaOptionsFile::write("./metkaoptions.txt"), 0);
    const QJsonArray expected { element(1, "НЕ НАСТРОЕНО", 1, "НЕ УКАЗАНО"),
        element(2, "НЕ НАСТРОЕНО", 2, QJsonArray { "a", "b" }),
        element(3, "НЕ НАСТРОЕНО", 3, QJsonArray { 1, 0, 10 }),
        element(4, "НЕ НАСТРОЕНО", 0, "IsEmpty") };
    QCOMPARE(root.read("metkaoptions.txt"), compact({ { "Fields", expected } }));
}

// Code 2 stands for a missing file, 4 for content that does not parse, an empty file included, and
// 8 for JSON of the wrong shape. An array whose length differs from the number of fields is
// refused as a whole.
void tst_metkafiles::fieldsReadCodes_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("present");
    QTest::addColumn<int>("code");
    // Number, name and type all differ from the defaults, so even one element applied by mistake
    // would be noticed in fieldsReadCodes().
    const QJsonObject f = element(7, "Новое", 1, "т");
    QTest::newRow("missing") << QByteArray() << false << 2;
    QTest::newRow("empty") << QByteArray() << true << 4;
    QTest::newRow("not JSON") << QByteArray("Fields") << true << 4;
    QTest::newRow("no Fields") << QByteArray("{}") << true << 8;
    QTest::newRow("five elements for four fields")
        << compact({ { "Fields", QJsonArray { f, f, f, f, f } } }) << true << 8;
    QTest::newRow("three elements")
        << compact({ { "Fields", QJsonArray { f, f, f } } }) << true << 8;
}

void tst_metkafiles::fieldsReadCodes()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, present);
    QFETCH(int, code);
    TempRoot root;
    if (present)
        QVERIFY(root.write("metkaoptions.txt", content));
    QCOMPARE(cMetkaOptionsFile::read("./metkaoptions.txt"), code);
    // Failure must leave the fields untouched: the count is compared before the first element is
    // applied.
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(listUserField[i]->number, i + 1);
        QCOMPARE(listUserField[i]->name, QString("НЕ НАСТРОЕНО"));
        QCOMPARE(listUserField[i]->type, 0);
    }
}

// With the right number of elements, each is judged by itself. Elements 2 and 3 are skipped and
// leave their fields at the defaults, elements 1 and 4 are applied, and the result is still 8. A
// caller seeing 8 can therefore not assume that nothing changed.
void tst_metkafiles::fieldsElementLacksKey()
{
    TempRoot root;
    QJsonObject noType = element(2, "Без типа", 1, "t");
    noType.remove("Type");
    root.write("metkaoptions.txt",
        compact({ { "Fields",
            QJsonArray { element(11, "Один", 1, "д"), noType, "not an object",
                element(14, "Четыре", 2, "no array") } } }));
    QCOMPARE(cMetkaOptionsFile::read("./metkaoptions.txt"), 8);
    QCOMPARE(listUserField[0]->number, 11);
    QCOMPARE(listUserField[0]->defaultText, QString("д"));
    QCOMPARE(listUserField[1]->name, QString("НЕ НАСТРОЕНО"));
    QCOMPARE(listUserField[2]->name, QString("НЕ НАСТРОЕНО"));
    QCOMPARE(listUserField[3]->name, QString("Четыре"));
    QCOMPARE(listUserField[3]->type, 2);
    // A list field whose parameter is a text instead of an array is accepted, with no choices.
    QVERIFY(listUserField[3]->parameterList.isEmpty());
}

// An array of one number gives the default value; the missing minimum and maximum become 0. The 5
// and 6 set beforehand show that old limits are overwritten and not kept. The code stays 0.
void tst_metkafiles::fieldsNumberParameterShort()
{
    TempRoot root;
    const QJsonObject e = element(1, "Н", 3, QJsonArray { 10 });
    root.write("metkaoptions.txt", compact({ { "Fields", QJsonArray { e, e, e, e } } }));
    listUserField[0]->minValue = 5;
    listUserField[0]->maxValue = 6;
    QCOMPARE(cMetkaOptionsFile::read("./metkaoptions.txt"), 0);
    QCOMPARE(listUserField[0]->defaultValue, 10.0);
    QCOMPARE(listUserField[0]->minValue, 0.0);
    QCOMPARE(listUserField[0]->maxValue, 0.0);
}

// With no fields the writer leaves out the Fields key instead of writing an empty array. Reading
// such a file back gives 8, the code for a missing key.
void tst_metkafiles::fieldsEmptyListWritesEmptyObject()
{
    TempRoot root;
    qDeleteAll(listUserField);
    listUserField.clear();
    QCOMPARE(cMetkaOptionsFile::write("./metkaoptions.txt"), 0);
    QCOMPARE(root.read("metkaoptions.txt"), QByteArray("{}"));
    buildFields();
    QCOMPARE(cMetkaOptionsFile::read("./metkaoptions.txt"), 8);
}

// Builds the archive by three appends to a file that does not exist at first, then expects the
// same objects in the order of writing.
void tst_metkafiles::archiveRoundTrip()
{
    TempRoot root;
    QList<QJsonObject> written;
    for (int id = 1; id <= 3; ++id) {
        // The number in F3 is kept as text, so its notation 1.5e+07 must return unchanged.
        const QJsonObject m { { "D", "15.12.2026" }, { "F1", QStringLiteral("Смена %1").arg(id) },
            { "F3", "1.5e+07" }, { "ID", QString::number(id) },
            { "T", "08:0" + QString::number(id) + ":00" } };
        const tChangeParameterMetka r = request(0, id, id - 1);
        QCOMPARE(
            cMetkaArchiveFile::write("./metkaarchive.txt", QString::fromUtf8(compact(m)), &r), 0);
        written.append(m);
    }
    const QJsonArray back = cMetkaArchiveFile::read("./metkaarchive.txt");
    QCOMPARE(back.size(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(back.at(i).toObject(), written.at(i));
    QCOMPARE(root.read("metkaarchive.txt").count('\n'), 3);
}

// The archive holds at most 300 lines, and the lines in the file decide, not the count in the
// request. Oldest lines go first, from the top of the file.
void tst_metkafiles::appendCap_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("firstId");
    QTest::addColumn<int>("linesAfter");
    QTest::newRow("299 lines, count 299: appended") << 299 << 299 << 1 << 300;
    QTest::newRow("300 lines, count 300: oldest dropped") << 300 << 300 << 2 << 300;
    QTest::newRow("300 lines, count 301: still 300") << 300 << 301 << 2 << 300;
    // A damaged line is not shown, so the table counts 299; the file still caps.
    QTest::newRow("300 lines, count 299") << 300 << 299 << 2 << 300;
    // 302 lines and the new one make 303, so three are dropped and ID 4 becomes the first. An
    // append can thus remove more than one line.
    QTest::newRow("302 lines from elsewhere: back to 300") << 302 << 300 << 4 << 300;
    QTest::newRow("empty archive") << 0 << 0 << 1000 << 1;
}

void tst_metkafiles::appendCap()
{
    QFETCH(int, lines);
    QFETCH(int, count);
    QFETCH(int, firstId);
    QFETCH(int, linesAfter);
    TempRoot root;
    // For 0 lines, range(1, 0) is empty and the archive starts as an empty file.
    root.write("metkaarchive.txt", archive(range(1, lines)));
    const tChangeParameterMetka r = request(0, 1000, count);
    QCOMPARE(cMetkaArchiveFile::write(
                 "./metkaarchive.txt", QString::fromUtf8(marker(1000, "новая")), &r),
        0);
    const QList<QByteArray> after = linesOf(root.read("metkaarchive.txt"));
    QCOMPARE(after.size(), linesAfter);
    // In the row with the empty archive the new marker is also the first line, so its own text is
    // expected instead of the x of the prepared ones.
    QCOMPARE(after.first(), marker(firstId, firstId == 1000 ? "новая" : "x"));
    QCOMPARE(after.last(), marker(1000, "новая"));
    // Unlike the address list, the archive leaves no .backup file beside it when it is rewritten.
    QVERIFY(!QFileInfo::exists(root.file("metkaarchive.txt.backup")));
}

// A missing archive counts as empty and is created. The request claims 300 rows, yet the new line
// stays, since there is nothing old to drop.
void tst_metkafiles::appendToMissingArchive()
{
    TempRoot root;
    const tChangeParameterMetka r = request(0, 1, 300);
    QCOMPARE(cMetkaArchiveFile::write("./metkaarchive.txt", QString::fromUtf8(marker(1)), &r), 0);
    QCOMPARE(root.read("metkaarchive.txt"), marker(1) + '\n');
}

// Without the added line feed, marker 3 would be glued to the end of marker 2 and both would be
// unreadable as single lines.
void tst_metkafiles::everyLineEndsInLineFeed()
{
    TempRoot root;
    // A last line without its line feed (cut short elsewhere) gets one.
    root.write("metkaarchive.txt", marker(1) + '\n' + marker(2));
    const tChangeParameterMetka r = request(0, 3, 2);
    QCOMPARE(cMetkaArchiveFile::write("./metkaarchive.txt", QString::fromUtf8(marker(3)), &r), 0);
    QCOMPARE(root.read("metkaarchive.txt"), archive({ 1, 2, 3 }));
}

void tst_metkafiles::replaceById()
{
    TempRoot root;
    // Line 2 is damaged: the table shows ID 4 in row 2, the file holds it in line 3.
    QByteArray content = archive({ 1, 2 }) + "{\"ID\":\"3\",\"T\":\n" + archive(range(4, 6));
    root.write("metkaarchive.txt", content);
    const tChangeParameterMetka r = request(1, 4, 2);
    const QByteArray changed = marker(4, "исправлено");
    QCOMPARE(cMetkaArchiveFile::write("./metkaarchive.txt", QString::fromUtf8(changed), &r), 0);
    // The expected lines come from the original bytes, so the damaged line must survive the
    // rewrite unchanged as well.
    QList<QByteArray> expected = linesOf(content);
    expected[3] = changed;
    QCOMPARE(linesOf(root.read("metkaarchive.txt")), expected);
    QVERIFY(root.read("metkaarchive.txt").endsWith('\n'));

    // Line 5 by its ID, with no damage in the way.
    const tChangeParameterMetka five = request(1, 6, 4);
    QCOMPARE(
        cMetkaArchiveFile::write("./metkaarchive.txt", QString::fromUtf8(marker(6, "5")), &five),
        0);
    expected[5] = marker(6, "5");
    QCOMPARE(linesOf(root.read("metkaarchive.txt")), expected);
}

// An ID that occurs once is enough to find the marker; the row may be shifted by a damaged line,
// past the end, or -1. Lines that are not the target are kept, including those that do not parse.
void tst_metkafiles::deleteById_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("row");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray damaged("not json at all\n");
    QTest::newRow("oldest marker") << archive({ 1, 2, 3 }) << 1 << 0 << archive({ 2, 3 });
    QTest::newRow("last marker") << archive({ 1, 2, 3 }) << 3 << 2 << archive({ 1, 2 });
    QTest::newRow("after a damaged line")
        << QByteArray(archive({ 1 }) + damaged + archive({ 2, 3 })) << 2 << 1
        << QByteArray(archive({ 1 }) + damaged + archive({ 3 }));
    QTest::newRow("row past the table, found by ID")
        << archive({ 1, 2, 3 }) << 2 << 7 << archive({ 1, 3 });
    QTest::newRow("row -1, found by ID") << archive({ 1, 2, 3 }) << 3 << -1 << archive({ 1, 2 });
}

void tst_metkafiles::deleteById()
{
    QFETCH(QByteArray, content);
    QFETCH(int, id);
    QFETCH(int, row);
    QFETCH(QByteArray, expected);
    TempRoot root;
    root.write("metkaarchive.txt", content);
    const tChangeParameterMetka r = request(2, id, row);
    QCOMPARE(cMetkaArchiveFile::write("./metkaarchive.txt", QString(), &r), 0);
    QCOMPARE(root.read("metkaarchive.txt"), expected);
}

// ID 9 is not in the archive, so the call must return 1 and leave the file alone. The rows with a
// valid table row matter most: falling back to the row would delete or replace somebody else's
// marker.
void tst_metkafiles::unknownMarkerChangesNothing_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("row");
    QTest::newRow("delete, row -1") << 2 << -1;
    QTest::newRow("delete, row past the end") << 2 << 5;
    QTest::newRow("delete, row equal to the line count") << 2 << 3;
    QTest::newRow("delete, a valid row") << 2 << 1;
    QTest::newRow("replace, row -1") << 1 << -1;
    QTest::newRow("replace, a valid row") << 1 << 0;
}

void tst_metkafiles::unknownMarkerChangesNothing()
{
    QFETCH(int, mode);
    QFETCH(int, row);
    TempRoot root;
    root.write("metkaarchive.txt", archive({ 1, 2, 3 }));
    const tChangeParameterMetka r = request(mode, 9, row);
    QCOMPARE(cMetkaArchiveFile::write("./metkaarchive.txt", QString::fromUtf8(marker(9)), &r), 1);
    QCOMPARE(root.read("metkaarchive.txt"), archive({ 1, 2, 3 }));
}

// When several lines share an ID, the row picks among them. Row 3 removes the last marker with ID
// 5 and leaves the one in row 1.
void tst_metkafiles::sharedIdUsesRow()
{
    TempRoot root;
    root.write("metkaarchive.txt", archive({ 1, 5, 2, 5 }));
    const tChangeParameterMetka second = request(2, 5, 3);
    QCOMPARE(cMetkaArchiveFile::write("./metkaarchive.txt", QString(), &second), 0);
    QCOMPARE(root.read("metkaarchive.txt"), archive({ 1, 5, 2 }));

    root.write("metkaarchive.txt", archive({ 1, 5, 2, 5 }));
    // The row must itself hold the wanted ID. Here it does not, and as two lines match, the call
    // refuses with 1 instead of choosing one.
    const tChangeParameterMetka elsewhere = request(2, 5, 2); // row 2 holds marker 2
    QCOMPARE(cMetkaArchiveFile::write("./metkaarchive.txt", QString(), &elsewhere), 1);
    QCOMPARE(root.read("metkaarchive.txt"), archive({ 1, 5, 2, 5 }));
}

// Clearing leaves an empty file in place and does not remove it.
void tst_metkafiles::clearEmptiesFile()
{
    TempRoot root;
    root.write("metkaarchive.txt", archive(range(1, 10)));
    const tChangeParameterMetka r = request(3, 0, 0);
    QCOMPARE(cMetkaArchiveFile::write("./metkaarchive.txt", QString(), &r), 0);
    QVERIFY(QFileInfo::exists(root.file("metkaarchive.txt")));
    QCOMPARE(QFileInfo(root.file("metkaarchive.txt")).size(), 0);
}

// A null request, an unknown mode and text with a line feed or carriage return are refused with 1.
// The archive is compared once at the end, which covers the five calls together.
void tst_metkafiles::badRequests()
{
    TempRoot root;
    root.write("metkaarchive.txt", archive({ 1, 2 }));
    QCOMPARE(
        cMetkaArchiveFile::write("./metkaarchive.txt", QString::fromUtf8(marker(3)), nullptr), 1);
    const tChangeParameterMetka unknown = request(4, 1, 0);
    QCOMPARE(
        cMetkaArchiveFile::write("./metkaarchive.txt", QString::fromUtf8(marker(3)), &unknown), 1);
    // A line break inside the new line would split one marker into two lines.
    const tChangeParameterMetka add = request(0, 3, 2);
    QCOMPARE(
        cMetkaArchiveFile::write("./metkaarchive.txt", "{\"ID\":\"3\"}\n{\"ID\":\"4\"}", &add), 1);
    const tChangeParameterMetka replace = request(1, 2, 1);
    QCOMPARE(cMetkaArchiveFile::write("./metkaarchive.txt", "{\"ID\":\"2\"}\r", &replace), 1);
    QCOMPARE(root.read("metkaarchive.txt"), archive({ 1, 2 }));
}

void tst_metkafiles::unreadableArchiveKept()
{
    TempRoot root;
    // A folder where the archive should be: it cannot be read, so nothing is
    // written over it from an empty list.
    QVERIFY(QDir(root.path()).mkdir("metkaarchive.txt"));
    const tChangeParameterMetka add = request(0, 1, 0);
    QCOMPARE(cMetkaArchiveFile::write("./metkaarchive.txt", QString::fromUtf8(marker(1)), &add), 1);
    QVERIFY(QFileInfo(root.file("metkaarchive.txt")).isDir());
    // read() returns an array and no code, so an archive that cannot be read looks the same to its
    // caller as an empty one.
    QVERIFY(cMetkaArchiveFile::read("./metkaarchive.txt").isEmpty());
}

// Neither appending nor clearing creates the missing folder, and the options writer does not
// either; the calls report 1.
void tst_metkafiles::unwritableFolder()
{
    TempRoot root;
    for (int mode : { 0, 3 }) {
        const tChangeParameterMetka r = request(mode, 1, 0);
        QCOMPARE(
            cMetkaArchiveFile::write("./gone/metkaarchive.txt", QString::fromUtf8(marker(1)), &r),
            1);
    }
    QVERIFY(!QFileInfo::exists(root.file("gone")));
    QCOMPARE(cMetkaOptionsFile::write("./gone/metkaoptions.txt"), 1);
    QVERIFY(cMetkaArchiveFile::read("./gone/metkaarchive.txt").isEmpty());
}

// A rewrite that stops while the temporary file is written, or before it is renamed over the
// archive, must report 1 and leave the old lines whole. The temporary file is what makes this
// hold: the archive is not touched until the rename.
void tst_metkafiles::interruptedRewriteKeepsArchive()
{
    TempRoot root;
    root.write("metkaarchive.txt", archive({ 1, 2, 3 }));
    for (auto step : { cAtomicWriter::Step::WriteTemp, cAtomicWriter::Step::RenameTemp }) {
        // Declared inside the loop, so the hook for one step is gone before the next is installed.
        // Faults are raised at the chosen step and the other steps run normally.
        HookGuard hook([step](cAtomicWriter::Step s, const QString&) {
            return s == step ? cAtomicWriter::Fault::Crash : cAtomicWriter::Fault::None;
        });
        const tChangeParameterMetka r = request(2, 2, 1);
        QCOMPARE(cMetkaArchiveFile::write("./metkaarchive.txt", QString(), &r), 1);
        QCOMPARE(root.read("metkaarchive.txt"), archive({ 1, 2, 3 }));
    }
    {
        // An ordinary write error must keep the lines too, even for a clear, where the new content
        // is empty. The braces end the hook before the final comparison.
        HookGuard hook([](cAtomicWriter::Step s, const QString&) {
            return s == cAtomicWriter::Step::WriteTemp ? cAtomicWriter::Fault::Fail
                                                       : cAtomicWriter::Fault::None;
        });
        const tChangeParameterMetka r = request(3, 0, 0);
        QCOMPARE(cMetkaArchiveFile::write("./metkaarchive.txt", QString(), &r), 1);
    }
    QCOMPARE(root.read("metkaarchive.txt"), archive({ 1, 2, 3 }));
}

// Lines that are blank, do not parse or hold a bare text are skipped. An array line is unpacked
// into its elements, and a carriage return before the line feed does no harm.
void tst_metkafiles::readSkipsDamagedLines()
{
    TempRoot root;
    root.write("metkaarchive.txt",
        archive({ 1 }) + "\n" + "garbage\n" + "[{\"ID\":\"2\"},5,{\"ID\":\"3\"}]\r\n" + "\"text\"\n"
            + archive({ 4 }));
    const QJsonArray markers = cMetkaArchiveFile::read("./metkaarchive.txt");
    // The empty ID comes from the 5 inside the array: an element that is no object becomes an
    // empty object instead of being left out, so the result has five entries.
    QCOMPARE(idsOf(markers), (QStringList { "1", "2", "", "3", "4" }));
    QCOMPARE(markers.at(2), QJsonValue(QJsonObject()));
    QCOMPARE(markers.at(0).toObject().value("F1").toString(), QString("x"));
    QVERIFY(cMetkaArchiveFile::read("./missing.txt").isEmpty());
}

// Runs the four modes against files with no line, one line or nothing readable. Replacing and
// deleting need a matching marker and return 1 without one; appending and clearing succeed even on
// an empty file.
void tst_metkafiles::modesOnSmallFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray one = marker(1) + '\n';
    const QByteArray added = marker(9, "новая");
    QTest::newRow("empty file, append") << QByteArray() << 0 << 9 << 0 << 0 << added + '\n';
    QTest::newRow("empty file, replace") << QByteArray() << 1 << 1 << 0 << 1 << QByteArray();
    QTest::newRow("empty file, delete") << QByteArray() << 2 << 1 << 0 << 1 << QByteArray();
    QTest::newRow("empty file, clear") << QByteArray() << 3 << 0 << 0 << 0 << QByteArray();
    QTest::newRow("one line, append") << one << 0 << 9 << 1 << 0 << one + added + '\n';
    // The request asks for ID 1 while the new text carries ID 9. The line is found by the ID in
    // the request, and the ID inside the text is not compared with it.
    QTest::newRow("one line, replace") << one << 1 << 1 << 0 << 0 << added + '\n';
    QTest::newRow("one line, delete") << one << 2 << 1 << 0 << 0 << QByteArray();
    QTest::newRow("one line, clear") << one << 3 << 0 << 0 << 0 << QByteArray();
    // A last line without its line feed still counts as a full marker and can be deleted or
    // replaced; the replacement gets its line feed.
    QTest::newRow("one line without LF, delete") << marker(1) << 2 << 1 << 0 << 0 << QByteArray();
    QTest::newRow("one line without LF, replace") << marker(1) << 1 << 1 << 0 << 0 << added + '\n';
    // Unreadable text is not cleaned up by an append: it stays as its own line above the new
    // marker.
    QTest::newRow("garbage only, append")
        << QByteArray("garbage\n") << 0 << 9 << 0 << 0 << "garbage\n" + added + '\n';
    QTest::newRow("garbage only, delete")
        << QByteArray("garbage\n") << 2 << 1 << 0 << 1 << QByteArray("garbage\n");
}

// The same marker text is passed for each mode. Deleting and clearing take nothing from it, which
// the expected bytes confirm.
void tst_metkafiles::modesOnSmallFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(int, mode);
    QFETCH(int, id);
    QFETCH(int, row);
    QFETCH(int, result);
    QFETCH(QByteArray, expected);
    TempRoot root;
    root.write("metkaarchive.txt", content);
    const tChangeParameterMetka r = request(mode, id, row);
    QCOMPARE(
        cMetkaArchiveFile::write("./metkaarchive.txt", QString::fromUtf8(marker(9, "новая")), &r),
        result);
    QCOMPARE(root.read("metkaarchive.txt"), expected);
}

// The fields are plain objects and no window is needed, so QCoreApplication is enough. The moc
// include must follow the class because the generated code refers to it.
QTEST_GUILESS_MAIN(tst_metkafiles)
#include "tst_metkafiles.moc"
