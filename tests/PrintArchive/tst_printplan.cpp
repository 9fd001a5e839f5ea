// The print settings file and the arithmetic of the printout.
#include "Archive/sTickCh.h"
#include "Grafika/Models/cArchiveGraphRules.h"
#include "PrintArchive/Models/cPrintPlan.h"
#include "PrintArchive/Models/fileSettingsArchive.h"
#include "PrintArchive/Models/settingsArchive.h"
#include "support/TempRoot.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <cmath>

using Pages = QList<QPair<qint32, qint32>>;
// Lets the pages() table carry a page list as a column value. The alias is needed here, because
// the comma inside the full pair type would split it into two macro arguments.
Q_DECLARE_METATYPE(Pages)

class tst_printplan : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before each test function and again before each data row, so no row sees
    // files or settings left by an earlier one.
    void init()
    {
        // The tests write to "./settingsarchive.txt" and read the same file back through m_root,
        // so the root must exist before a test uses a relative path.
        m_root.reset(new TempRoot);
        m_record.reset(new settingsArchive);
        // The file functions take only a path. They reach the settings through this global
        // pointer, so it must point at a live record before a read or write.
        archiveSettings = m_record.data();
    }
    // Runs after a failed test too. That matters for roundTrip(), where a failing QCOMPARE returns
    // early and leaves the pointer on a local record that is already gone.
    void cleanup()
    {
        // The pointer is cleared before the record is destroyed, so it never refers to a deleted
        // object between tests.
        archiveSettings = nullptr;
        m_record.reset();
        m_root.reset();
    }

    void defaultsWrittenWithEveryKey()
    {
        QCOMPARE(fileSettingsArchive::writeSettingsArchiveFromFile(
                     QStringLiteral("./settingsarchive.txt")),
            0);
        const QByteArray bytes = m_root->read(QStringLiteral("settingsarchive.txt"));
        // The reader parses just the first line, as the badFiles() rows show, so the whole object
        // has to sit on one line, here without a closing newline.
        QVERIFY(!bytes.endsWith('\n'));
        // A successful write must leave no backup copy beside the file.
        QVERIFY(!QFile::exists(QStringLiteral("./settingsarchive.txt.backup")));
        const QJsonObject o = QJsonDocument::fromJson(bytes).object();
        // The exact count catches a key added or dropped by accident. A new stored setting has to
        // raise this number.
        QCOMPARE(o.size(), 28);
        QCOMPARE(o.value("NumberDevice").toString(), QStringLiteral("000001"));
        QCOMPARE(o.value("NumberLocation").toString(), QStringLiteral("000001"));
        QCOMPARE(o.value("Device").toString(), QStringLiteral("Равелсток"));
        QCOMPARE(o.value("Location").toString(), QStringLiteral("Установка №1"));
        QCOMPARE(o.value("NameAxisX").toString(), QStringLiteral("Время измерения"));
        QCOMPARE(o.value("NameAxisY").toString(), QStringLiteral("гр.С"));
        QCOMPARE(o.value("PathViewPrint").toString(), QStringLiteral("./archive/"));
        QCOMPARE(o.value("PathDecodeExcel").toString(), QStringLiteral("./archive/decode/"));
        QCOMPARE(o.value("TypeUnitsX").toInt(), 2);
        QCOMPARE(o.value("RangePageX").toInt(), 24);
        QCOMPARE(o.value("UpperLimitY").toDouble(), 1100.0);
        QVERIFY(
            !o.contains("ArrowLegend") && !o.contains("TickCountPage") && !o.contains("PrintTime"));
        // The period is the hour before the record was made.
        QCOMPARE(m_record->getStartTime().secsTo(m_record->getFinishTime()), 3600);
        // Each moment is stored as two texts, a time and a date. The time text stops at whole
        // seconds, so milliseconds do not survive a write and read.
        QCOMPARE(o.value("FinishTime").toString(), m_record->getFinishTime().toString("hh:mm:ss"));
        QCOMPARE(o.value("StartDate").toString(), m_record->getStartTime().toString("dd.MM.yyyy"));
    }

    // Writes changed values from one record and reads them into another, so a value that matches
    // can only have come through the file or from the second record's own defaults.
    void roundTrip()
    {
        // Whole seconds are used on purpose of the stored format: 07:08:09 comes back exactly. The
        // start and finish differ in both date and time, so swapped keys would show.
        m_record->setStartTime(QDateTime(QDate(2026, 3, 1), QTime(7, 8, 9)));
        m_record->setFinishTime(QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0)));
        m_record->setNameAxisY(QStringLiteral("МПа"));
        m_record->setRangePageX(12);
        m_record->setTypeUnitsX(UnitMinute);
        // A negative fraction checks that both the sign and the decimals survive. 12.5 is exact in
        // binary, so a plain comparison holds.
        m_record->setLowerLimitY(-12.5);
        m_record->setConnectedChannels(false);
        m_record->setArrowLegend(true);
        QCOMPARE(fileSettingsArchive::writeSettingsArchiveFromFile(
                     QStringLiteral("./settingsarchive.txt")),
            0);
        settingsArchive fresh;
        // Redirects the read to the new record. Without this the values would land in m_record,
        // which already holds them, and the test would prove nothing.
        archiveSettings = &fresh;
        QCOMPARE(fileSettingsArchive::readSettingsArchiveFromFile(
                     QStringLiteral("./settingsarchive.txt")),
            0);
        QCOMPARE(fresh.getStartTime(), QDateTime(QDate(2026, 3, 1), QTime(7, 8, 9)));
        QCOMPARE(fresh.getFinishTime(), QDateTime(QDate(2026, 3, 2), QTime(10, 0, 0)));
        QCOMPARE(fresh.getNameAxisY(), QStringLiteral("МПа"));
        QCOMPARE(fresh.getRangePageX(), 12);
        QCOMPARE(fresh.getTypeUnitsX(), UnitMinute);
        QCOMPARE(fresh.getLowerLimitY(), -12.5);
        QCOMPARE(fresh.getConnectedChannels(), false);
        // Not stored: false again after a restart.
        QCOMPARE(fresh.getArrowLegend(), false);
        // The local record dies at the end of this function, so the pointer goes back to the
        // member before that.
        archiveSettings = m_record.data();
    }

    // Two codes are told apart: 8 when an object was parsed but keys are missing, and 4 when the
    // first line gives no object at all.
    void badFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("code");
        QTest::newRow("empty object") << QByteArray("{}") << 8;
        // The second line is a valid object, so this row fails if the reader ever skips blank
        // lines or parses the whole text.
        QTest::newRow("empty first line") << QByteArray("\n{\"AutoScale\":false}") << 4;
        QTest::newRow("not json") << QByteArray("settings") << 4;
        // Valid JSON as a whole, but the first line is a lone brace. A file reformatted by hand
        // over several lines is therefore refused.
        QTest::newRow("indented") << QByteArray("{\n    \"AutoScale\": false\n}") << 4;
        QTest::newRow("empty file") << QByteArray() << 4;
    }
    void badFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, code);
        QVERIFY(m_root->write(QStringLiteral("settingsarchive.txt"), content));
        // The default period depends on the clock at the time the record was made, so the start is
        // saved here rather than compared with a constant.
        const QDateTime start = m_record->getStartTime();
        QCOMPARE(fileSettingsArchive::readSettingsArchiveFromFile(
                     QStringLiteral("./settingsarchive.txt")),
            code);
        // Two of the rows carry AutoScale false, so a value still true shows that nothing from a
        // refused file reached the record.
        QCOMPARE(m_record->getAutoScale(), true);
        QCOMPARE(m_record->getStartTime(), start);
        QCOMPARE(m_record->getNameAxisX(), QStringLiteral("Время измерения"));
    }

    void missingFile()
    {
        // The root is new for each test, so no settings file exists yet. A missing file has its
        // own code, apart from the 4 given for an empty one.
        QCOMPARE(fileSettingsArchive::readSettingsArchiveFromFile(
                     QStringLiteral("./settingsarchive.txt")),
            2);
    }

    void missingKeysKeepFields()
    {
        // Starting from a complete object means that the two keys removed below are the only ones
        // missing.
        QJsonObject o = fileSettingsArchive::pack();
        o.remove("Pagination");
        // Takes away one half of the start moment while StartDate below still gives the other
        // half.
        o.remove("StartTime");
        o["AutoScale"] = false;
        o["StartDate"] = "01.01.2020";
        o["NameAxisX"] = 5; // another type reads as an empty text
        QVERIFY(m_root->write(QStringLiteral("settingsarchive.txt"),
            QJsonDocument(o).toJson(QJsonDocument::Compact)));
        // Set after packing to a known value, so the check below can tell a field left alone from
        // one that was overwritten.
        m_record->setPagination(false);
        const QDateTime start = m_record->getStartTime();
        // Code 8 does not mean that nothing was read: the keys that are present are still applied,
        // as AutoScale shows.
        QCOMPARE(fileSettingsArchive::readSettingsArchiveFromFile(
                     QStringLiteral("./settingsarchive.txt")),
            8);
        QCOMPARE(m_record->getAutoScale(), false);
        QCOMPARE(m_record->getPagination(), false);
        // A date without its time is not applied on its own. The start stays whole instead of
        // mixing 01.01.2020 with the old time.
        QCOMPARE(m_record->getStartTime(), start);
        // A key of the wrong type differs from a missing one: it overwrites the field with an
        // empty text, and the default name is not kept.
        QCOMPARE(m_record->getNameAxisX(), QString());
    }

    void unwritablePathsGiveOne()
    {
        // The writer does not create the parent folder; it reports 1 instead.
        QCOMPARE(fileSettingsArchive::writeSettingsArchiveFromFile(
                     QStringLiteral("./nofolder/settingsarchive.txt")),
            1);
        // A folder in the file's place stays a folder.
        QVERIFY(QDir().mkpath(QStringLiteral("taken.txt")));
        QCOMPARE(
            fileSettingsArchive::writeSettingsArchiveFromFile(QStringLiteral("./taken.txt")), 1);
        QVERIFY(QFileInfo(QStringLiteral("taken.txt")).isDir());
    }

    // Restoring defaults is partial: the axis name goes back, while the chosen period and the page
    // list computed for it stay.
    void defaultsKeepPeriod()
    {
        const QDateTime start(QDate(2025, 1, 1), QTime(0, 0));
        m_record->setStartTime(start);
        m_record->setNumberOfPages({ { 1, 2 }, { 2, 3 } });
        m_record->setNameAxisY(QStringLiteral("x"));
        m_record->defaultDataSettings();
        QCOMPARE(m_record->getStartTime(), start);
        QCOMPARE(m_record->getNumberOfPages().size(), 2);
        QCOMPARE(m_record->getNameAxisY(), QStringLiteral("гр.С"));
    }

    // Each row changes one or two fields of an otherwise valid form, so the code points to the
    // rule under test. Rows with two errors fix the order of the checks: the page range and the
    // archive path are reported before the period.
    void validate_data()
    {
        QTest::addColumn<qint64>("period");
        QTest::addColumn<double>("grid");
        QTest::addColumn<double>("range");
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("archive");
        QTest::addColumn<bool>("decode");
        QTest::addColumn<QString>("decodePath");
        QTest::addColumn<bool>("autoScale");
        QTest::addColumn<int>("code");
        // The current folder, which exists, so the path checks pass in rows about other rules.
        const QString ok = QStringLiteral(".");
        QTest::newRow("start equals finish")
            << qint64(0) << 1.0 << 24.0 << 2 << ok << false << QString() << true << 2;
        // A negative period has its own code, although it is also shorter than a minute. The test
        // for finish before start must therefore come before the one for length.
        QTest::newRow("finish before start")
            << qint64(-10) << 1.0 << 24.0 << 2 << ok << false << QString() << true << 1;
        QTest::newRow("exactly 60 s")
            << qint64(60) << 1.0 << 24.0 << 2 << ok << false << QString() << true << 0;
        // 360 x 86400 = 31104000 seconds. The limit itself is allowed, and the next row, one
        // second longer, is refused with 3.
        QTest::newRow("exactly 360 days")
            << qint64(31104000) << 1.0 << 24.0 << 2 << ok << false << QString() << true << 0;
        QTest::newRow("one second more")
            << qint64(31104001) << 1.0 << 24.0 << 2 << ok << false << QString() << true << 3;
        QTest::newRow("page 24 h")
            << qint64(3600) << 1.0 << 24.0 << 2 << ok << false << QString() << true << 0;
        // Unit 1 is minutes: 1441 x 60 = 86460 seconds, one minute over the 86400 a page may
        // cover.
        QTest::newRow("page 1441 min")
            << qint64(3600) << 1.0 << 1441.0 << 1 << ok << false << QString() << true << 9;
        QTest::newRow("page 1441 min, period bad too")
            << qint64(0) << 1.0 << 1441.0 << 1 << ok << false << QString() << true << 9;
        // A grid step as wide as the page is still accepted; the next row shows that just a larger
        // step gives 4.
        QTest::newRow("grid equals range")
            << qint64(3600) << 24.0 << 24.0 << 2 << ok << false << QString() << true << 0;
        QTest::newRow("grid above range")
            << qint64(3600) << 25.0 << 24.0 << 2 << ok << false << QString() << true << 4;
        QTest::newRow("empty archive path wins over period")
            << qint64(-10) << 1.0 << 24.0 << 2 << QString() << false << QString() << true << 5;
        QTest::newRow("no archive folder")
            << qint64(3600) << 1.0 << 24.0 << 2 << "nowhere" << false << QString() << true << 6;
        // validate() creates file.txt for this row. The path exists but is not a folder, so mere
        // existence is not enough.
        QTest::newRow("archive path is a file")
            << qint64(3600) << 1.0 << 24.0 << 2 << "file.txt" << false << QString() << true << 6;
        QTest::newRow("decode path empty")
            << qint64(3600) << 1.0 << 24.0 << 2 << ok << true << QString() << true << 7;
        QTest::newRow("decode folder missing")
            << qint64(3600) << 1.0 << 24.0 << 2 << ok << true << "nowhere" << true << 8;
        // The decode path is examined just when decoding is on, so a stale path does not block an
        // ordinary printout.
        QTest::newRow("decode off, path ignored")
            << qint64(3600) << 1.0 << 24.0 << 2 << ok << false << "nowhere" << true << 0;
        // A page of zero length cannot divide the period, so it is refused here. With auto scale
        // the page length is not used, and the next row passes.
        QTest::newRow("zero span without auto scale")
            << qint64(3600) << 0.0 << 0.0 << 2 << ok << false << QString() << false << 10;
        QTest::newRow("zero span with auto scale")
            << qint64(3600) << 0.0 << 0.0 << 2 << ok << false << QString() << true << 0;
        // 31104000 / 3600 = 8640 pages, which is refused with 11. With 24 h pages the same period
        // makes 360 pages and passes, so the limit lies between the two.
        QTest::newRow("360 days of 1 h pages")
            << qint64(31104000) << 1.0 << 1.0 << 2 << ok << false << QString() << false << 11;
        QTest::newRow("360 days of 24 h pages")
            << qint64(31104000) << 1.0 << 24.0 << 2 << ok << false << QString() << false << 0;
    }
    void validate()
    {
        QFETCH(qint64, period);
        QFETCH(double, grid);
        QFETCH(double, range);
        QFETCH(int, unit);
        QFETCH(QString, archive);
        QFETCH(bool, decode);
        QFETCH(QString, decodePath);
        QFETCH(bool, autoScale);
        QFETCH(int, code);
        QVERIFY(m_root->write(QStringLiteral("file.txt"), "x"));
        cPrintPlan::Form form;
        // A fixed start keeps the rows independent of the clock. The finish is derived from it,
        // and a negative period puts it earlier.
        form.start = QDateTime(QDate(2026, 1, 10), QTime(12, 0));
        form.finish = form.start.addSecs(period);
        form.stepGridX = grid;
        form.rangePageX = range;
        form.unit = unit;
        form.pathViewPrint = archive;
        form.decodeExcel = decode;
        form.pathDecodeExcel = decodePath;
        form.autoScale = autoScale;
        QCOMPARE(cPrintPlan::validate(form), code);
    }

    void messages()
    {
        QCOMPARE(cPrintPlan::message(2),
            QStringLiteral("Выбран период меньше минуты. Архив не может быть выведен."));
        QCOMPARE(cPrintPlan::message(5),
            QStringLiteral("Путь к архиву не указан. Операция с архивом не возможна."));
        QCOMPARE(cPrintPlan::message(9),
            QStringLiteral("Выбран диапазон на странице больше 24 часов (1-го дня)."));
        // Every code that validate() is tested for needs a text to show. A new code has to raise
        // the upper bound here.
        for (int code = 1; code <= 11; ++code)
            QVERIFY2(!cPrintPlan::message(code).isEmpty(), qPrintable(QString::number(code)));
        // Code 0 means success and has no text.
        QVERIFY(cPrintPlan::message(0).isEmpty());
    }

    // The unit codes are 0 for seconds, 1 for minutes, 2 for hours and 3 for days.
    void pageSpan_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("unit");
        QTest::addColumn<int>("seconds");
        QTest::newRow("seconds") << 90.0 << 0 << 90;
        // The value is cut to a whole number before it is multiplied: 3.9 becomes 3, and 3 x 60 =
        // 180, not 234.
        QTest::newRow("minutes") << 3.9 << 1 << 180;
        QTest::newRow("hours") << 24.0 << 2 << 86400;
        QTest::newRow("days") << 1.0 << 3 << 86400;
        // With no unit chosen (-1) the value counts as seconds.
        QTest::newRow("no unit") << 5.0 << -1 << 5;
    }
    void pageSpan()
    {
        QFETCH(double, value);
        QFETCH(int, unit);
        QFETCH(int, seconds);
        QCOMPARE(cPrintPlan::pageSpan(value, unit), seconds);
    }

    void pages_data()
    {
        QTest::addColumn<qint64>("period");
        QTest::addColumn<bool>("autoScale");
        QTest::addColumn<int>("span");
        QTest::addColumn<Pages>("expected");
        // Must be the same moment as the start built in pages(), since the expected pages are
        // offsets from it.
        const qint32 s = qint32(QDateTime(QDate(2026, 1, 10), QTime(12, 0)).toSecsSinceEpoch());
        // Auto scale puts the whole period on one page and ignores the span of 3600.
        QTest::newRow("auto scale") << qint64(5000) << true << 3600 << Pages { { s, s + 5000 } };
        // 25 h need two pages, and the last one keeps its full length instead of being trimmed to
        // the finish, so all pages share one scale.
        QTest::newRow("25 h of 24 h pages")
            << qint64(25 * 3600) << false << 86400
            << Pages { { s, s + 86400 }, { s + 86400, s + 2 * 86400 } };
        // 7200 / 3600 is exactly 2, so no empty third page may follow.
        QTest::newRow("exact fit")
            << qint64(7200) << false << 3600 << Pages { { s, s + 3600 }, { s + 3600, s + 7200 } };
        // A zero span yields an empty list, so callers must be ready for a plan without pages.
        QTest::newRow("zero span") << qint64(7200) << false << 0 << Pages {};
    }
    void pages()
    {
        QFETCH(qint64, period);
        QFETCH(bool, autoScale);
        QFETCH(int, span);
        QFETCH(Pages, expected);
        const QDateTime start(QDate(2026, 1, 10), QTime(12, 0));
        const Pages got = cPrintPlan::pages(start, start.addSecs(period), autoScale, span);
        QCOMPARE(got, expected);
        // The second of 25 h ends 23 h after the finish.
        if (QByteArray(QTest::currentDataTag()) == "25 h of 24 h pages")
            QCOMPARE(qint64(got.last().second) - start.addSecs(period).toSecsSinceEpoch(),
                qint64(23 * 3600));
    }

    // Counts whole grid steps in a page: 24 / 5 = 4.8 gives 4. A step of 0 gives 0 instead of a
    // division by zero.
    void tickCount()
    {
        QCOMPARE(cPrintPlan::tickCount(24, 1), 24);
        QCOMPARE(cPrintPlan::tickCount(24, 5), 4);
        QCOMPARE(cPrintPlan::tickCount(24, 0), 0);
    }

    // The from and to numbers count from 1 and include both ends. The result counts from 0 and
    // excludes its end, so pages 2 to 3 become 1 and 3, that is indexes 1 and 2.
    void printRange_data()
    {
        QTest::addColumn<bool>("all");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::newRow("all of five") << true << 0 << 0 << 0 << 5;
        QTest::newRow("2 to 3") << false << 2 << 3 << 1 << 3;
        // An end beyond the five pages is not clipped to 4 to 5; the whole range is printed
        // instead. A reversed range below falls back in the same way.
        QTest::newRow("4 to 9 of five") << false << 4 << 9 << 0 << 5;
        QTest::newRow("to before from") << false << 3 << 2 << 0 << 5;
        QTest::newRow("from 0") << false << 0 << 2 << 0 << 2;
    }
    void printRange()
    {
        QFETCH(bool, all);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, first);
        QFETCH(int, last);
        QCOMPARE(cPrintPlan::printRange(all, from, to, 5), qMakePair(first, last));
    }

    void numberDevice()
    {
        // Short numbers are padded with zeros to six digits; longer ones are kept whole, never
        // cut.
        QCOMPARE(cPrintPlan::numberDevice(1234), QStringLiteral("001234"));
        QCOMPARE(cPrintPlan::numberDevice(1234567), QStringLiteral("1234567"));
    }

    void recordValues()
    {
        // The first number of each pair selects the array, 1 to 6 in the order filled below, and
        // the second is the index in it. Values ending in .5 are exact as float, so they compare
        // equal as double.
        sTickCh t;
        t.analogIn[3] = 1.5f;
        t.math[7] = 2.5f;
        t.freq[35] = 3.5f;
        t.mb[5] = 4.5f;
        t.analogOut[0] = 5.5f;
        t.counter[23] = 6.5f;
        double v = 0;
        const QList<QPair<QPair<int, int>, double>> cases = { { { 1, 3 }, 1.5 }, { { 2, 7 }, 2.5 },
            { { 3, 35 }, 3.5 }, { { 4, 5 }, 4.5 }, { { 5, 0 }, 5.5 }, { { 6, 23 }, 6.5 } };
        for (const auto& c : cases) {
            QVERIFY(cArchiveGraphRules::valueOf(t, c.first.first, c.first.second, &v));
            QCOMPARE(v, c.second);
        }
        // An unknown group or an index outside its array is refused through the return value.
        // Index 5 of group 4 was accepted above, so 6 is the first one past the end.
        QVERIFY(!cArchiveGraphRules::valueOf(t, 0, 0, &v));
        QVERIFY(!cArchiveGraphRules::valueOf(t, 7, 0, &v));
        QVERIFY(!cArchiveGraphRules::valueOf(t, 4, 6, &v));
        QVERIFY(!cArchiveGraphRules::valueOf(t, 1, -1, &v));
        // analogIn[0] was never set, so it holds the record's initial NaN. The call still
        // succeeds: true means that the channel exists, not that it has a reading.
        QVERIFY(cArchiveGraphRules::valueOf(t, 1, 0, &v));
        QVERIFY(std::isnan(v)); // a gap, kept
        // Relay 10 is bit 2 of byte 1.
        t.relayBits[1] = 0x04;
        QCOMPARE(cArchiveGraphRules::relayBit(t, 10), 1.0);
        // Relay 2 has the same bit position in byte 0, so this fails if the byte part of the
        // number is ignored.
        QCOMPARE(cArchiveGraphRules::relayBit(t, 2), 0.0);
        // Record times count from 2000-01-01 00:00:00 local time.
        const QDateTime base(QDate(2000, 1, 1), QTime(0, 0));
        // The base is local time, so its epoch value depends on the time zone and is computed here
        // instead of written as a constant.
        QCOMPARE(cArchiveGraphRules::recordX(90), double(base.toSecsSinceEpoch() + 90));
    }

    // The arrow labels down the plot's edge: in their slots (number x H / 13
    // + H / 13 - 70), whole inside the plot area, never over one another.
    void labelTops_data()
    {
        QTest::addColumn<QList<int>>("numbers");
        QTest::addColumn<int>("plotHeight");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("bottom");
        QTest::addColumn<QList<int>>("tops");
        // Labels of 18 px, 2 px apart at least.
        QTest::newRow("slots apart")
            << QList<int> { 1, 2, 3 } << 650 << 10 << 600 << QList<int> { 30, 80, 130 };
        // With H = 440 the slots are -4, 30 and 64. The first is raised to the top, 17; the second
        // moves to 17 + 18 + 2 = 37; the third already clears it and stays at 64.
        QTest::newRow("second pushed below the first at the top")
            << QList<int> { 1, 2, 3 } << 440 << 17 << 400 << QList<int> { 17, 37, 64 };
        // The slots 206 and 229 lie below the area. The last label ends at the bottom, 200 - 18 =
        // 182, and the one above it moves up by 20 to 162.
        QTest::newRow("stack at the bottom goes up")
            << QList<int> { 11, 12 } << 300 << 0 << 200 << QList<int> { 162, 182 };
        // Three labels need 3 x 18 + 2 x 2 = 58 px, but there are 50. Stacking up from the bottom
        // gives 32, 12 and -8, and the first is then held at 0, where it overlaps the second.
        QTest::newRow("too many for the room: the first keeps the top")
            << QList<int> { 1, 2, 3 } << 130 << 0 << 50 << QList<int> { 0, 12, 32 };
    }
    void labelTops()
    {
        QFETCH(QList<int>, numbers);
        QFETCH(int, plotHeight);
        QFETCH(int, top);
        QFETCH(int, bottom);
        QFETCH(QList<int>, tops);
        QCOMPARE(cPrintPlan::labelTops(numbers, plotHeight, 18, top, bottom), tops);
    }

    void axes()
    {
        // With the flag on the offset is a ninth of the span, 3600 / 9 = 400; with it off there is
        // none.
        QCOMPARE(cPrintPlan::offsetTime(3600, true), 400);
        QCOMPARE(cPrintPlan::offsetTime(3600, false), 0);
        // Relay level 1 on the relay axis -0.5..1.5 points at 3/4 of 0..1100.
        QCOMPARE(cPrintPlan::arrowY(1.0, true, 0, 1100), 825.0);
        // A value that is not a relay is already in units of the value axis and passes through
        // unchanged.
        QCOMPARE(cPrintPlan::arrowY(42.0, false, 0, 1100), 42.0);
        // A span of 1 is widened to 2 about its middle; 1.1 times otherwise;
        // never above 199999.
        const QList<QPair<QPair<double, double>, QPair<double, double>>> ranges
            = { { { 10, 11 }, { 9.5, 11.5 } }, { { 0, 100 }, { -5, 105 } },
                  { { -100000, 100000 }, { -99999.5, 99999.5 } } };
        // Each range grows about its middle: 0..100 has the middle 50 and the span 110, giving
        // -5..105. For -100000..100000 the widened span of 220000 is held to 199999, half of which
        // is 99999.5 on each side.
        for (const auto& r : ranges) {
            const cArchiveGraphRules::Range got
                = cArchiveGraphRules::valueRange({ r.first.first, r.first.second });
            // A small tolerance is used because a factor such as 1.1 has no exact binary form.
            QVERIFY(qAbs(got.lower - r.second.first) < 1e-9);
            QVERIFY(qAbs(got.upper - r.second.second) < 1e-9);
        }
    }

private:
    QScopedPointer<TempRoot> m_root;
    // Owns the record; archiveSettings merely borrows it, so the two must be set and cleared
    // together.
    QScopedPointer<settingsArchive> m_record;
};

// Provides a main() with a core application and no GUI, so the tests run without a display. The
// moc include after it is needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(tst_printplan)
#include "tst_printplan.moc"
