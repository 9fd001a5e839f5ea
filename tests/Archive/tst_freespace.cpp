/*
 * Checks how free space is read from a "df -h" report and how a low value leads to the removal of
 * one old hour file. The parser is tried alone on literal reports, then through getFreeMem with a
 * canned df reply, and last through finishHourNow, where the reply decides whether an hour is
 * deleted. Tests that work with files create a TempRoot first, because the relative paths they use
 * afterwards are meant to land in it. File ages are set by hand, so the outcome does not depend on
 * how fast the files are written.
 */
#include "Archive/cArchiveFileWork.h"
#include "Archive/cFreeSpace.h"
#include "support/TempRoot.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {
// Creates a one-byte file with a chosen modification time, the age the removal goes by. A failed
// QVERIFY returns from this helper only: the test is marked as failed, but the caller's next lines
// still run.
void touch(const QString& path, const QDateTime& modified)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
    QVERIFY(f.flush()); // a write at close would set the time again
    QVERIFY(f.setFileTime(modified, QFileDevice::FileModificationTime));
}
} // namespace

// Free space from the "df -h" report and removal of the oldest finished hour.
class tst_freespace : public QObject
{
    Q_OBJECT

private slots:
    void parsesReport_data();
    void parsesReport();
    void getFreeMemAsksDf();
    void getFreeMemFallsBackToFileSystem();
    void statOfMissingFolderIsUnknown();
    void removesOnlyTheOldestHour();
    void emptyDataFolderRemovesNothing();
    void thresholdAtTheHourEnd_data();
    void thresholdAtTheHourEnd();
    void unknownFreeSpaceRemovesNothing_data();
    void unknownFreeSpaceRemovesNothing();
};

// The value wanted is the fourth field, Avail, of the row that contains the marker, converted to
// megabytes with steps of 1024. -1 stands for "not known".
void tst_freespace::parsesReport_data()
{
    QTest::addColumn<QByteArray>("report");
    QTest::addColumn<QString>("marker");
    QTest::addColumn<float>("megabytes");
    const QByteArray head = "Filesystem      Size  Used Avail Use% Mounted on\n"
                            "overlayroot     3.6G  1.1G  2.3G  33% /\n";
    // 13G gives 13 * 1024 = 13312. Taking Size (15G) or Used (2.0G) by mistake would give 15360 or
    // 2048. The marker is only a part of the device name "/dev/mmcblk0p1".
    QTest::newRow("card 13G") << head + "/dev/mmcblk0p1    15G  2.0G   13G  14% /sdcard\n"
                              << "mmcblk0p1" << 13312.0f;
    QTest::newRow("card 6.2G") << head + "/dev/mmcblk0p1 7.4G 1.2G 6.2G 17% /sdcard\n"
                               << "mmcblk0p1" << 6348.8f;
    QTest::newRow("root 2.3G") << head << "overlayroot" << 2355.2f;
    QTest::newRow("812M") << QByteArray("overlayroot 1G 200M 812M 20% /\n") << "overlayroot"
                          << 812.0f;
    // Units below a megabyte divide: 900 / 1024 is about 0.88 MB. Treating the number as megabytes
    // would make a nearly full disk look roomy.
    QTest::newRow("900K") << QByteArray("overlayroot 1M 124K 900K 12% /\n") << "overlayroot"
                          << 900.0f / 1024.0f;
    QTest::newRow("2.5T") << QByteArray("/dev/mmcblk0p1 4.0T 1.5T 2.5T 38% /sdcard\n")
                          << "mmcblk0p1" << 2.5f * 1024.0f * 1024.0f;
    // df may break the line after a long device name, so the fields have to be counted across the
    // line break.
    QTest::newRow("numbers on the next line") << QByteArray(
        "/dev/mapper/very-long-name-mmcblk0p1\n        15G  2.0G   13G  14% /sdcard\n")
                                              << "mmcblk0p1" << 13312.0f;
    QTest::newRow("card not mounted") << head << "mmcblk0p1" << -1.0f;
    QTest::newRow("no report") << QByteArray() << "overlayroot" << -1.0f;
    // The marker is found, but the row ends after the third field, so there is no Avail to read.
    QTest::newRow("too few fields")
        << QByteArray("overlayroot 3.6G 1.1G") << "overlayroot" << -1.0f;
    // The report ends at its first zero byte. The row behind it is complete and would otherwise
    // give 9216 MB.
    QTest::newRow("text after a zero byte") << QByteArray("overlayroot 1G 200M 812M 20% /\n")
            + QByteArray(1, '\0') + QByteArray("mmcblk0p1 1G 1G 9G 1%")
                                            << "mmcblk0p1" << -1.0f;
}

void tst_freespace::parsesReport()
{
    QFETCH(QByteArray, report);
    QFETCH(QString, marker);
    QFETCH(float, megabytes);
    // QCOMPARE allows floats a small relative difference, so 6.2 * 1024 need not match 6348.8 to
    // the last bit.
    QCOMPARE(cFreeSpace::parseDf(report, marker), megabytes);
}

// The argument picks the row: false reads overlayroot, true the card's mmcblk0p1. The two rows
// hold different values, so a swap shows up. The log check proves that the command was run.
void tst_freespace::getFreeMemAsksDf()
{
    TempRoot root;
    QVERIFY(root.write(QStringLiteral("commands.replies/df"),
        "overlayroot 3.6G 1.1G 812M 33% /\n/dev/mmcblk0p1 15G 2.0G 13G 14% /sdcard\n"));
    QCOMPARE(getFreeMem(false), 812.0f);
    QCOMPARE(getFreeMem(true), 13312.0f);
    QVERIFY(root.read(QStringLiteral("commands.log")).contains("df -h\n"));
}

void tst_freespace::getFreeMemFallsBackToFileSystem()
{
    TempRoot root;
    // This row contains neither marker. The fallback's answer depends on the machine running the
    // test, so only its sign can be checked.
    QVERIFY(root.write(QStringLiteral("commands.replies/df"), "tmpfs 1G 0 1G 0% /run\n"));
    // No line for the root file system: the platform root's file system answers.
    QVERIFY(getFreeMem(false) > 0);
}

void tst_freespace::statOfMissingFolderIsUnknown()
{
    TempRoot root;
    QCOMPARE(cFreeSpace::statFs(root.file(QStringLiteral("no/such/folder"))), -1.0f);
    QVERIFY(cFreeSpace::statFs(root.path()) > 0);
}

void tst_freespace::removesOnlyTheOldestHour()
{
    TempRoot root;
    QVERIFY(
        QDir().mkpath(QStringLiteral("archive/data/2024_03_05-09.dat"))); // a folder, never removed
    // The files are created in the order 11, 10, 12, so order of creation does not point at the
    // right one. Hour 10 has the earliest time of the three and must go.
    const QDateTime t(QDate(2024, 3, 5), QTime(12, 0));
    touch(QStringLiteral("archive/data/2024_03_05-11.dat"), t.addSecs(3600));
    touch(QStringLiteral("archive/data/2024_03_05-10.dat"), t);
    touch(QStringLiteral("archive/data/2024_03_05-12.dat"), t.addSecs(7200));
    // 9000 s is two and a half hours before hour 10, which makes this the oldest file in the
    // folder. It stays because its name is not that of an hour file.
    touch(QStringLiteral("archive/data/notes.txt"), t.addSecs(-9000));
    removeOldFiles(QStringLiteral("./archive/"));
    QCOMPARE(QDir(QStringLiteral("archive/data")).entryList(QDir::Files, QDir::Name),
        QStringList({ "2024_03_05-11.dat", "2024_03_05-12.dat", "notes.txt" }));
    QVERIFY(QFileInfo(QStringLiteral("archive/data/2024_03_05-09.dat")).isDir());
}

void tst_freespace::emptyDataFolderRemovesNothing()
{
    TempRoot root;
    QVERIFY(QDir().mkpath(QStringLiteral("archive/data")));
    // Named like an hour file but one level too high: the search must keep to the data folder and
    // not fall back to its parent.
    touch(QStringLiteral("archive/2024_03_05-10.dat"), QDateTime::currentDateTime());
    removeOldFiles(QStringLiteral("./archive/"));
    QVERIFY(QFile::exists(QStringLiteral("archive/2024_03_05-10.dat")));
    // Nothing is checked after this call; it only has to return when the folder does not exist.
    removeOldFiles(QStringLiteral("./missing/"));
}

// An hour is finished: below 5.0 MB on an SD card, or 10.0 MB on the
// internal storage, the oldest finished hour makes room first.
void tst_freespace::thresholdAtTheHourEnd_data()
{
    QTest::addColumn<bool>("sd");
    QTest::addColumn<QByteArray>("free");
    QTest::addColumn<bool>("removed");
    QTest::newRow("internal 9.9") << false << QByteArray("9.9M") << true;
    // The limit itself is enough space: the comparison is a strict "below".
    QTest::newRow("internal 10.0") << false << QByteArray("10M") << false;
    QTest::newRow("internal 10.1") << false << QByteArray("10.1M") << false;
    // 512K is 0.5 MB. Without the unit conversion, 512 would count as plenty.
    QTest::newRow("internal 0.5") << false << QByteArray("512K") << true;
    QTest::newRow("SD 4.9") << true << QByteArray("4.9M") << true;
    QTest::newRow("SD 5.0") << true << QByteArray("5.0M") << false;
    // The same 9.9 MB removes an hour on the internal storage, so this row shows that the card has
    // its own limit.
    QTest::newRow("SD 9.9") << true << QByteArray("9.9M") << false;
}

void tst_freespace::thresholdAtTheHourEnd()
{
    QFETCH(bool, sd);
    QFETCH(QByteArray, free);
    QFETCH(bool, removed);
    TempRoot root;
    // The card is recognised by this folder under the root; without it the internal storage is
    // used.
    if (sd)
        QVERIFY(QDir().mkpath(root.file(QStringLiteral("/sys/block/mmcblk0"))));
    // The row of the storage not in use reports 900M. If the wrong row were read, no hour would be
    // removed and the rows expecting a removal would fail.
    QVERIFY(root.write(QStringLiteral("commands.replies/df"),
        "overlayroot 3.6G 1.1G " + (sd ? QByteArray("900M") : free)
            + " 33% /\n/dev/mmcblk0p1 15G 2.0G " + (sd ? free : QByteArray("900M"))
            + " 14% /sdcard\n"));
    const QString data
        = sd ? root.file(QStringLiteral("/sdcard/archive/data/")) : QStringLiteral("archive/data/");
    QVERIFY(QDir().mkpath(data));
    const QDateTime t(QDate(2024, 3, 5), QTime(12, 0));
    touch(data + QStringLiteral("2024_03_05-10.dat"), t);
    touch(data + QStringLiteral("2024_03_05-11.dat"), t.addSecs(3600));
    touch(QStringLiteral("hour.tmp"), t.addSecs(7200));

    // The second argument is the hour's name without the extension; the finished hour appears in
    // the data folder as "2024_03_05-12.dat". It must be there whether or not an old hour was
    // removed.
    QVERIFY(cArchiveFileWork::finishHourNow(
        QStringLiteral("hour.tmp"), QStringLiteral("2024_03_05-12")));
    QCOMPARE(QFile::exists(data + QStringLiteral("2024_03_05-10.dat")), !removed);
    QVERIFY(QFile::exists(data + QStringLiteral("2024_03_05-11.dat")));
    QVERIFY(QFile::exists(data + QStringLiteral("2024_03_05-12.dat")));
}

// -1 (neither "df -h" nor the file system knows) is below 5.0 and 10.0, but
// an unknown free space is no reason to delete an hour of records.
void tst_freespace::unknownFreeSpaceRemovesNothing_data()
{
    QTest::addColumn<float>("free");
    QTest::addColumn<bool>("sd");
    QTest::addColumn<bool>("due");
    QTest::newRow("internal unknown") << -1.0f << false << false;
    QTest::newRow("SD unknown") << -1.0f << true << false;
    // Zero is a real measurement, unlike -1, so a completely full storage does call for removal.
    QTest::newRow("internal 0") << 0.0f << false << true;
    QTest::newRow("SD 0") << 0.0f << true << true;
    QTest::newRow("internal 9.9") << 9.9f << false << true;
    QTest::newRow("internal 10.0") << 10.0f << false << false;
    QTest::newRow("SD 4.9") << 4.9f << true << true;
    QTest::newRow("SD 5.0") << 5.0f << true << false;
}

void tst_freespace::unknownFreeSpaceRemovesNothing()
{
    QFETCH(float, free);
    QFETCH(bool, sd);
    QFETCH(bool, due);
    QCOMPARE(cArchiveFileWork::rotationDue(free, sd), due);
}

// Starts with a QCoreApplication only, so no display is needed.
QTEST_GUILESS_MAIN(tst_freespace)
#include "tst_freespace.moc"
