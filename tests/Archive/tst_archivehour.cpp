/*
 * Checks that one hour's archive, split over up to three folders, comes out as one run of 314
 * records. The data rows build byte strings from one fixed series, so that any split, overlap or
 * torn tail has a known whole. One test joins two such strings directly through cArchiveHourParts;
 * another writes them as files and sends the viewer, the CSV export, the copy and the FTP device
 * over them. The last test checks which file names count as waiting and in which order. Each row
 * gets its own folder tree and a clock set to 14:30.
 */
#include "Archive/cArchWorker.h"
#include "Archive/cArchiveCodec.h"
#include "Archive/cArchiveHourDevice.h"
#include "Archive/cArchiveHourParts.h"
#include "support/ArchiveFixture.h"
#include "support/DrivenClock.h"
#include "support/TempRoot.h"

#include <QtTest>

#include <memory>

// A finished hour whose file waits in "./archive/" (the card was read-only,
// full or away when the hour ended) while an older part of it lies on the
// card: every reader finds every record of the hour, read from where its
// parts wait, and changes nothing there.
namespace {

const QDate day(2024, 3, 5);
const QDateTime hour13(day, QTime(13, 0));
const QString hourName = QStringLiteral("2024_03_05-13");
// One analog input and one counter per record; the analog value is what the tests follow.
const ArchiveFixture::Counts counts { 1, 1, 0, 0, 0, 0, 0 };

// The 314 records of hour 13, two seconds apart (each its own tick for the
// viewer): a first run of 152 and a later one of 162.
QList<sTickCh> hourRecords()
{
    // Record k lies 2 * k seconds after 13:00:00, so the last one, k = 313, is at 626 s, which is
    // 13:10:26.
    return ArchiveFixture::series(ArchiveFixture::timeOf(hour13), 314, counts, 2000);
}
QByteArray whole()
{
    // An hour file is its records back to back, with no header: firstRun() + laterRun() gives
    // exactly these bytes. The rows below rely on that when they glue or cut byte strings.
    return ArchiveFixture::bytes(hourRecords());
}
QByteArray firstRun()
{
    return ArchiveFixture::bytes(hourRecords().mid(0, 152));
}
QByteArray laterRun()
{
    return ArchiveFixture::bytes(hourRecords().mid(152));
}

QByteArray readFile(const QString& path)
{
    // A file that can't be opened and an empty one both give an empty array, so a caller that must
    // tell them apart can't use this.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QList<int> valuesOf(const QList<sTickCh>& records)
{
    QList<int> values;
    for (const sTickCh& r : records)
        values << int(r.analogIn[0]);
    return values;
}

QList<int> allValues()
{
    // Counted here rather than taken from hourRecords(): record k carries the value k, so a lost,
    // doubled or misplaced record shows as a wrong number in the list.
    QList<int> values;
    for (int k = 0; k < 314; ++k)
        values << k;
    return values;
}

} // namespace

class tst_archivehour : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around every data row, not just once per test function, so
    // no row sees files of another.
    void init();
    void cleanup();

    void joinOfTwoFiles_data();
    void joinOfTwoFiles();
    void everyReaderFindsTheWholeHour_data();
    void everyReaderFindsTheWholeHour();
    void waitingFilesOldestFirst();

private:
    // Valid only between init() and cleanup(), as the path comes from the current root.
    QString card() const { return root->file(QStringLiteral("/sdcard/archive/")); }

    std::unique_ptr<TempRoot> root;
    std::unique_ptr<DrivenClock> clock;
};

void tst_archivehour::init()
{
    root = std::make_unique<TempRoot>();
    QVERIFY(root->isValid());
    // Hour 13 is over.
    clock = std::make_unique<DrivenClock>(QDateTime(day, QTime(14, 30)));
    QVERIFY(QDir().mkpath(QStringLiteral("./archive/data")));
}

void tst_archivehour::cleanup()
{
    clock.reset();
    root.reset();
}

void tst_archivehour::joinOfTwoFiles_data()
{
    QTest::addColumn<QByteArray>("older");
    QTest::addColumn<QByteArray>("newer");
    QTest::addColumn<int>("join");
    QTest::addColumn<QByteArray>("joined");
    // The enum travels as int, because a column's type must be known to Qt's meta-type system.
    const auto join = [](cArchiveHourParts::Join j) { return int(j); };
    const QList<sTickCh> records = hourRecords();
    // Records 152 to 156, the start of the later run.
    const QByteArray firstFive = ArchiveFixture::bytes(records.mid(152, 5));
    QTest::newRow("the PC link's copy of the running hour")
        << firstRun() << whole() << join(cArchiveHourParts::Join::Newer) << whole();
    QTest::newRow("an empty finished file")
        << QByteArray() << whole() << join(cArchiveHourParts::Join::Newer) << whole();
    // The newer bytes are the tail of the older, so adding them again would double 162 records.
    QTest::newRow("appended already")
        << whole() << laterRun() << join(cArchiveHourParts::Join::Older) << whole();
    QTest::newRow("an earlier run of the hour")
        << firstRun() << laterRun() << join(cArchiveHourParts::Join::Both) << whole();
    // Cut by a kill: the copy of the older (a take-back), the append of the newer.
    QTest::newRow("a copy cut after whole records")
        << whole() << firstRun() << join(cArchiveHourParts::Join::Older) << whole();
    QTest::newRow("a copy cut in a record") << whole() << firstRun() + laterRun().left(11)
                                            << join(cArchiveHourParts::Join::Older) << whole();
    QTest::newRow("an empty copy")
        << whole() << QByteArray() << join(cArchiveHourParts::Join::Older) << whole();
    // The older holds records 0 to 156, the newer 0 to 99 and 157 to 313. Neither is complete: the
    // whole hour is the older's 157 records and the 157 that follow the newer's first 100.
    QTest::newRow("a copy cut short and gone on")
        << firstRun() + firstFive
        << ArchiveFixture::bytes(records.mid(0, 100)) + ArchiveFixture::bytes(records.mid(157))
        << join(cArchiveHourParts::Join::Both) << whole();
    QTest::newRow("an append cut after whole records")
        << firstRun() + firstFive << laterRun() << join(cArchiveHourParts::Join::Both) << whole();
    // Both files hold records 152 to 156 and the first 9 bytes of record 157; these bytes must
    // come out once, with record 157 complete.
    QTest::newRow("an append cut in a record")
        << firstRun() + firstFive + ArchiveFixture::bytes(records.mid(157, 1)).left(9) << laterRun()
        << join(cArchiveHourParts::Join::Both) << whole();
    // Taking the older alone would lose record 313, whose last 4 bytes are only in the newer.
    QTest::newRow("an append cut in the last record")
        << whole().left(whole().size() - 4) << laterRun() << join(cArchiveHourParts::Join::Both)
        << whole();
}

void tst_archivehour::joinOfTwoFiles()
{
    QFETCH(QByteArray, older);
    QFETCH(QByteArray, newer);
    QFETCH(int, join);
    QFETCH(QByteArray, joined);
    const cArchiveHourParts::Seam seam = cArchiveHourParts::seamOf(older, newer);
    QCOMPARE(int(seam.join), join);
    QCOMPARE(int(cArchiveHourParts::joinOf(older, newer)), join);
    // The seam's two offsets are used for Both only; otherwise one file is the result as it
    // stands. Only the joined bytes are compared, so for an overlap it doesn't matter in which
    // file the seam drops the shared part.
    const QByteArray made = seam.join == cArchiveHourParts::Join::Newer ? newer
        : seam.join == cArchiveHourParts::Join::Older
        ? older
        : older.left(int(seam.olderLength)) + newer.mid(int(seam.newerFrom));
    QCOMPARE(made, joined);
}

void tst_archivehour::everyReaderFindsTheWholeHour_data()
{
    QTest::addColumn<bool>("withCard");
    QTest::addColumn<QByteArray>("inData"); // the base folder's "data/"
    QTest::addColumn<QByteArray>("inInternalData"); // "./archive/data/" beside a card
    QTest::addColumn<QByteArray>("waiting"); // "./archive/"
    // An empty part is not written at all: here it means no file, not a file of zero length.
    const QByteArray none;
    QTest::newRow("the card holds the PC link's copy of 152 records")
        << true << firstRun() << none << whole();
    QTest::newRow("the card holds an earlier run") << true << firstRun() << none << laterRun();
    QTest::newRow("the card holds an earlier run cut by a power cut")
        << true << firstRun() + laterRun().left(11) << none << laterRun();
    // All of the waiting records are on the card as well; a reader that simply appended them would
    // show 476 records instead of 314.
    QTest::newRow("moved onto the card, not yet removed") << true << whole() << none << laterRun();
    QTest::newRow("nothing on the card") << true << none << none << whole();
    QTest::newRow("finished while no card was there") << true << none << firstRun() << laterRun();
    QTest::newRow("no card, an earlier run in data/") << false << firstRun() << none << laterRun();
    // What a kill left of a copy or an append between the two places.
    QTest::newRow("a take-back from the card cut in a record")
        << true << whole() << none << firstRun() + laterRun().left(11);
    QTest::newRow("a move onto the card cut in a record")
        << true << firstRun() + laterRun().left(11) << none << whole();
    // The tear lies 9 bytes into record 157, past five records that the waiting file holds too.
    QTest::newRow("an append onto the card cut after 5 records and 9 bytes")
        << true
        << firstRun() + laterRun().left(ArchiveFixture::bytes(hourRecords().mid(152, 5)).size() + 9)
        << none << laterRun();
    // Records 100 to 199 are on the card only and 200 to 313 in the waiting file only, while 0 to
    // 99 are in both.
    QTest::newRow("a take-back cut after 100 records, gone on with the rest")
        << true << ArchiveFixture::bytes(hourRecords().mid(0, 200)) << none
        << ArchiveFixture::bytes(hourRecords().mid(0, 100))
            + ArchiveFixture::bytes(hourRecords().mid(200));
}

void tst_archivehour::everyReaderFindsTheWholeHour()
{
    QFETCH(bool, withCard);
    QFETCH(QByteArray, inData);
    QFETCH(QByteArray, inInternalData);
    QFETCH(QByteArray, waiting);
    // This directory under the test root is what makes a card count as present.
    if (withCard)
        QVERIFY(QDir().mkpath(root->file(QStringLiteral("/sys/block/mmcblk0"))));
    // Without a card the first two paths below are the same file, so a row with withCard false
    // must leave inInternalData empty, or the second write would hit the first.
    const QString base = withCard ? card() : QStringLiteral("./archive/");
    QVERIFY(QDir().mkpath(base + QStringLiteral("data")));
    const QString name = hourName + QStringLiteral(".dat");
    QList<QPair<QString, QByteArray>> files;
    for (const auto& part : { qMakePair(base + QStringLiteral("data/") + name, inData),
             qMakePair(QStringLiteral("./archive/data/") + name, inInternalData),
             qMakePair(QStringLiteral("./archive/") + name, waiting) }) {
        if (!part.second.isEmpty()) {
            QVERIFY(ArchiveFixture::write(part.first, part.second));
            files << part;
        }
    }
    // The path every reader is asked for. In some rows no file exists there, and the hour must
    // still be found from its other parts.
    const QString finished = base + QStringLiteral("data/") + name;

    // The viewer (and the printout's pages): hour 13 from 14:30.
    cArchWorker viewer;
    // The window ends 1800 s before 14:30, at 14:00, and starts 3600 s earlier, at 13:00: exactly
    // the hour.
    viewer.period = 3600;
    viewer.endOffset = 1800;
    viewer.readArchive();
    QList<int> shown;
    // Ticks come in pairs of start and end entry with the same averages, so every second entry
    // gives one value per record.
    for (int i = 0; i < viewer.ticks.size(); i += 2)
        shown << int(viewer.ticks.at(i).analogIn[0]);
    QCOMPARE(shown.size(), 314);
    QCOMPARE(shown, allValues());

    // The printout's CSV and the copies: the hours of the period, from the
    // base folder's "data/".
    const QString out = QStringLiteral("./out/");
    QVERIFY(QDir().mkpath(out));
    cArchWorker csv;
    csv.setNeedDecode(true);
    csv.setSrcAndDest(base + QStringLiteral("data/"), out);
    csv.periodStart = hour13;
    // 13:59:59, the last second of the hour, so that hour 14 isn't asked for.
    csv.periodEnd = hour13.addSecs(3599);
    csv.copyArchivePeriod();
    QCOMPARE(int(csv.failures), 0);
    const QList<QByteArray> lines = readFile(out + hourName + QStringLiteral(".csv")).split('\n');
    QCOMPARE(lines.size(), 1 + 314 + 1); // header, records, the empty rest after the last
    QVERIFY(lines.at(1).startsWith("2024/03/05 13:00:00;0,000000"));
    QVERIFY(lines.at(314).startsWith("2024/03/05 13:10:26;313,000000"));

    cArchWorker copy;
    // Without setNeedDecode() the hour arrives as a .dat file, beside the .csv from above in the
    // same folder.
    copy.setSrcAndDest(base + QStringLiteral("data/"), out);
    copy.period = 1;
    copy.copyArchive();
    QCOMPARE(int(copy.failures), 0);
    QCOMPARE(valuesOf(cArchiveCodec::readHourRecords(readFile(out + name))), allValues());

    // What the FTP server sends for "data/" + the hour, and its size.
    std::unique_ptr<QIODevice> ftp(cArchiveHourDevice::openHour(finished, nullptr));
    QVERIFY(ftp);
    const QByteArray sent = ftp->readAll();
    QCOMPARE(valuesOf(cArchiveCodec::readHourRecords(sent)), allValues());
    // The size must match the bytes really sent, even when they are joined from several files.
    QCOMPARE(cArchiveHourDevice::hourSize(finished), qint64(sent.size()));
    // Reading again from a position near the end must give the same bytes as the straight read.
    QVERIFY(ftp->seek(sent.size() - 100));
    QCOMPARE(ftp->readAll(), sent.right(100));

    // Read only: every part as it was, no copy left behind.
    for (const auto& part : qAsConst(files))
        QCOMPARE(readFile(part.first), part.second);
    // Names of this pattern are the readers' working copies.
    QCOMPARE(
        QDir(QStringLiteral("./archive/")).entryList({ QStringLiteral("*.dat1*") }), QStringList());
}

// The hours that wait for the card: every finished hour of "./archive/" and
// of "./archive/data/" beside a card, oldest first, never the current one.
void tst_archivehour::waitingFilesOldestFirst()
{
    QVERIFY(QDir().mkpath(root->file(QStringLiteral("/sys/block/mmcblk0"))));
    // The content "x" is no record: the files are chosen by name alone. archive_1.dat names no
    // hour, and the .dat1.1.1 file is a reader's copy, so both must be left out.
    for (const char* path : { "./archive/2024_03_05-14.dat", "./archive/2024_03_05-12.dat",
             "./archive/data/2024_03_05-12.dat", "./archive/2024_03_04-23.dat",
             "./archive/archive_1.dat", "./archive/2024_03_05-12.dat1.1.1",
             "./archive/data/2024_03_05-15.dat" })
        QVERIFY(ArchiveFixture::write(QString::fromLatin1(path), "x"));
    // The argument names the current hour, and only that one is skipped: hour 15 is listed though
    // it is later. Where both folders hold hour 12, the one in "data/" comes first.
    QCOMPARE(cArchiveHourParts::waitingFiles(QStringLiteral("2024_03_05-14")),
        QStringList({ "./archive/2024_03_04-23.dat", "./archive/data/2024_03_05-12.dat",
            "./archive/2024_03_05-12.dat", "./archive/data/2024_03_05-15.dat" }));
    // Without a card "./archive/data/" is the base folder's own.
    QVERIFY(QDir(root->file(QStringLiteral("/sys/block/mmcblk0"))).removeRecursively());
    // Both files of "data/" drop out, hours 12 and 15; the two finished hours directly in
    // "./archive/" stay.
    QCOMPARE(cArchiveHourParts::waitingFiles(QStringLiteral("2024_03_05-14")),
        QStringList({ "./archive/2024_03_04-23.dat", "./archive/2024_03_05-12.dat" }));
}

QTEST_GUILESS_MAIN(tst_archivehour)
#include "tst_archivehour.moc"
