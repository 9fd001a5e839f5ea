/*
 * Exercises USB storage handling on a temporary directory tree: finding sticks, making folders on
 * them, copying files to them and exporting the marker archive as CSV. Cases that touch files
 * create a TempRoot first, because the paths of the code under test and the recorded commands are
 * resolved against it, then lay out the tree and call the code. Signals are counted with
 * QSignalSpy, which sees only what is emitted after its construction, so each spy is attached
 * before the call that should emit.
 */
#include "Drivers/cBoardProfile.h"
#include "Drivers/cCommandRunner.h"
#include "Settings/cFileManager.h"
#include "Usb/cStickFiles.h"
#include "Usb/cUsbFlash.h"
#include "Usb/metkaArchive.h"
#include "support/DrivenClock.h"
#include "support/EventTurns.h"
#include "support/TempRoot.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTextCodec>
#include <QtTest>

class tst_usbflash : public QObject
{
    Q_OBJECT

private slots:
    void stickSeenWithinASecondAndOnlyOnce();
    void stickPresentAtStartIsListedByTheOwnersScan();
    void mydListsMediaWithoutWaiting();
    void folderNames_data();
    void folderNames();
    void folderStaysBelowTheMount();
    void copyLeavesNoPartialFile();
    void markerArchiveAsWindowsText();
    void markerArchiveResults();
};

void tst_usbflash::stickSeenWithinASecondAndOnlyOnce()
{
    TempRoot root;
    DrivenClock clock; // the poll's timer runs on it
    cUsbFlash flash(nullptr);
    QSignalSpy spy(&flash, &cUsbFlash::newFlash);
    QCOMPARE(flash.getNumDisk(), 0);
    // With an empty list, index 0 is already past the end and gives the text "NAN", not an empty
    // string.
    QCOMPARE(flash.getNameDisk(0), QStringLiteral("NAN"));

    QVERIFY(QDir().mkpath(root.file("/sys/block/sda")));
    // The poll runs every 1000 ms.
    clock.advanceMSecs(999);
    // At 999 ms the new directory must still be unnoticed; the one millisecond that follows
    // completes the period and triggers the scan.
    QCOMPARE(spy.count(), 0);
    clock.advanceMSecs(1);
    QCOMPARE(spy.count(), 1);
    // The signal's argument is the number of drives listed, not an index.
    QCOMPARE(spy.first().first().toInt(), 1);
    QCOMPARE(flash.getDrives(), QStringList { "sda" });
    QCOMPARE(flash.getNameDisk(1), QStringLiteral("NAN"));

    // Pulled and put back: listed still, no second signal.
    QVERIFY(QDir(root.file("/sys/block/sda")).removeRecursively());
    // isPresent looks at the directory tree at the moment of the call, so it turns false as soon
    // as the directory is gone, whatever the drive list holds.
    QVERIFY(!cUsbFlash::isPresent(cBoardProfile::current(), "sda"));
    // One scan has to run while the directory is missing. Without it the removal would go
    // unobserved and the case would prove nothing about a returning stick.
    flash.scanUsbFlash();
    QVERIFY(QDir().mkpath(root.file("/sys/block/sda")));
    flash.scanUsbFlash();
    // Three more of the poll's periods.
    clock.advanceMSecs(3 * 1000);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(flash.getNumDisk(), 1);
    QVERIFY(cUsbFlash::isPresent(cBoardProfile::current(), "sda"));
}

// The directory exists before construction, yet the list stays empty until scanUsbFlash is called.
// That scan emits newFlash before it returns, so an owner can connect first, scan second and miss
// nothing.
void tst_usbflash::stickPresentAtStartIsListedByTheOwnersScan()
{
    TempRoot root;
    QVERIFY(QDir().mkpath(root.file("/sys/block/sda")));
    cUsbFlash flash(nullptr);
    QCOMPARE(flash.getNumDisk(), 0); // no scan of its own at construction
    QSignalSpy spy(&flash, &cUsbFlash::newFlash);
    flash.scanUsbFlash();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(flash.getNameDisk(0), QStringLiteral("sda"));
    QVERIFY(!cUsbFlash::isPresent(cBoardProfile::current(), "../sda"));
}

// For the MYD profile the drive names come from the output of ls, run as a command that is
// answered in the event loop. The text in commands.replies/ls serves as that output, so it must be
// written before the scan that is to see it.
void tst_usbflash::mydListsMediaWithoutWaiting()
{
    TempRoot root;
    const cBoardProfile* myd = cBoardProfile::byName("MYD");
    // byName returns a pointer that is dereferenced below; QVERIFY leaves the function here if it
    // is null.
    QVERIFY(myd);
    // The blank line in the reply must not count as a drive: the text has two names, and the
    // signal below must carry 2.
    QVERIFY(root.write("commands.replies/ls", "sda1\n\nsdb1\n"));
    cUsbFlash flash(*myd, nullptr);
    QSignalSpy spy(&flash, &cUsbFlash::newFlash);
    flash.scanUsbFlash();
    QCOMPARE(spy.count(), 0); // the answer comes later, in the event loop
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().toInt(), 2);
    QCOMPARE(flash.getDrives(), QStringList({ "sda1", "sdb1" }));
    QCOMPARE(cCommandRunner::recorded().first(), QStringLiteral("ls /media"));
    QCOMPARE(cUsbFlash::mountPoint(*myd, "sdb1"), root.file("/media/sdb1/"));

    // Same number: nothing; one fewer: the new number.
    QVERIFY(root.write("commands.replies/ls", "sdb1\nsda1\n"));
    flash.scanUsbFlash();
    // The answer runs in the next turns; a wrong signal would also come
    // before the one of the scan below.
    EventTurns::drain();
    // The absence of a signal cannot be awaited with QTRY_COMPARE, which would pass at once on the
    // old count of 1. The pending turns are therefore run out before this check.
    QCOMPARE(spy.count(), 1);
    QVERIFY(root.write("commands.replies/ls", "sda1\n"));
    flash.scanUsbFlash();
    QTRY_COMPARE(spy.count(), 2);
    QCOMPARE(spy.last().first().toInt(), 1);
    // The name is listed from the command's reply, but isPresent asks for a real directory below
    // the media folder, and that is made only on the next line.
    QVERIFY(!cUsbFlash::isPresent(*myd, "sda1"));
    QVERIFY(QDir().mkpath(root.file("/media/sda1")));
    QVERIFY(cUsbFlash::isPresent(*myd, "sda1"));
}

// The rows fix the rule that a folder name is one plain path component. Two adjacent dots are
// refused wherever they stand, so "a..b" fails although it would not leave the folder, and a
// backslash is refused although Linux allows it in names.
void tst_usbflash::folderNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    QTest::newRow("serial") << "Ravelstock25" << true;
    QTest::newRow("cyrillic") << "Печь 3" << true;
    QTest::newRow("parent") << ".." << false;
    QTest::newRow("parent path") << "../x" << false;
    QTest::newRow("dots inside") << "a..b" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("slash") << "a/b" << false;
    QTest::newRow("absolute") << "/etc" << false;
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("line feed") << "a\nb" << false;
}

void tst_usbflash::folderNames()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    QCOMPARE(cStickFiles::isFolderName(name), valid);
}

void tst_usbflash::folderStaysBelowTheMount()
{
    TempRoot root;
    const QString mount = root.file("/udisk/");
    QVERIFY(QDir().mkpath(mount));
    // The last argument says whether a missing folder may be created. An empty string is the
    // refusal; a good result ends with a slash, so a file name can be appended directly.
    QCOMPARE(cStickFiles::folder(mount, "Ravelstock25", false), QString());
    QCOMPARE(cStickFiles::folder(mount, "Ravelstock25", true), mount + "Ravelstock25/");
    QVERIFY(QFileInfo(mount + "Ravelstock25").isDir());
    QCOMPARE(cStickFiles::folder(mount, "../x", true), QString());
    // From /udisk/ the name "../x" would lead to /x below the root, so this shows that the folder
    // was not made before the refusal.
    QVERIFY(!QFileInfo::exists(root.file("/x")));
    // A link on the stick that leads off it is refused.
    QVERIFY(QDir().mkpath(root.file("/outside")));
    // The name "escape" is a plain one and its target exists, so the name rule is not enough here:
    // the place the link resolves to has to count.
    QVERIFY(QFile::link(root.file("/outside"), mount + "escape"));
    QCOMPARE(cStickFiles::folder(mount, "escape", true), QString());
    // No stick mounted: nothing is created.
    QCOMPARE(cStickFiles::folder(root.file("/nostick/"), "Ravelstock25", true), QString());
}

void tst_usbflash::copyLeavesNoPartialFile()
{
    TempRoot root;
    QVERIFY(root.write("Log.txt", QByteArray(200000, 'x')));
    const QString folder = root.file("/udisk/R/");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(root.write("/udisk/R/Log.txt", "old"));
    // The relative source path works because the working directory is the TempRoot. The old
    // three-byte target must be replaced as a whole; appending would give 200003 bytes.
    QVERIFY(cStickFiles::copyFile("./Log.txt", folder + "Log.txt"));
    QCOMPARE(root.read("/udisk/R/Log.txt").size(), 200000);
    QVERIFY(!QFileInfo::exists(folder + "Log.txt.part"));

    QVERIFY(!cStickFiles::copyFile("./missing.txt", folder + "missing.txt"));
    // A target opened before the source was found missing would leave an empty file here.
    QVERIFY(!QFileInfo::exists(folder + "missing.txt"));
    // The stick went away.
    QVERIFY(QDir(root.file("/udisk")).removeRecursively());
    // The copy must not create the missing folder. Otherwise the file would land on the disk below
    // the mount point and the copy would seem to have worked.
    QVERIFY(!cStickFiles::copyFile("./Log.txt", folder + "Log.txt"));
    QVERIFY(!QFileInfo::exists(folder + "Log.txt"));
}

void tst_usbflash::markerArchiveAsWindowsText()
{
    TempRoot root;
    QVERIFY(root.write("metkaoptions.txt",
        R"({"Fields":[{"Number":1,"Name":"Плавка","Type":1,"Parameter":""},)"
        R"({"Number":2,"Name":"Марка","Type":2,"Parameter":[]},)"
        R"({"Number":3,"Name":"","Type":0,"Parameter":""},)"
        R"({"Number":4,"Name":"Вес","Type":3,"Parameter":[0,0,10]}]})"));
    // One JSON object per line. A key such as F2 refers to the field whose Number is 2 in the
    // options, and a record may leave keys out.
    QVERIFY(root.write("metkaarchive.txt",
        "{\"ID\":\"1\",\"T\":\"10:00:00\",\"D\":\"15.12.2026\",\"F1\":\"П-1\",\"F2\":\"Ст3;сп\","
        "\"F4\":\"2.5\"}\n"
        "{\"ID\":\"2\",\"T\":\"11:30:00\",\"D\":\"15.12.2026\",\"F1\":\"П-2\"}\n"));
    QVERIFY(QDir().mkpath(root.file("/udisk/R")));
    metkaArchive worker;
    worker.setDestination(root.file("/udisk/R/metkaarchive.csv"));
    QSignalSpy shown(&worker, &metkaArchive::messShow);
    QSignalSpy finished(&worker, &metkaArchive::finished);
    // The whole export runs inside this call and both signals are emitted before it returns, so
    // the destination must be set and the spies attached beforehand.
    worker.copyArchiveMetka();
    QCOMPARE(shown.count(), 1);
    QCOMPARE(shown.first().first().toInt(), 0);
    QCOMPARE(finished.count(), 1);
    const QString text = QTextCodec::codecForName("Windows-1251")
                             ->toUnicode(root.read("/udisk/R/metkaarchive.csv"));
    // Seven columns, each closed by a semicolon: three fixed ones and four fields. Field 3 has no
    // name but keeps its column. The semicolon in "Ст3;сп" becomes a comma, as it would otherwise
    // open a new column. The second record lacks F2 to F4, so three bare semicolons follow "П-2;".
    QCOMPARE(text,
        QStringLiteral("Номер;Время;Дата;Плавка;Марка;;Вес;\n"
                       "1;10:00:00;15.12.2026;П-1;Ст3,сп;;2.5;\n"
                       "2;11:30:00;15.12.2026;П-2;;;;\n"));
}

// The blocks share one root: the marker archive written in the first serves the others, while each
// later block overwrites the options file to bring about its own result code.
void tst_usbflash::markerArchiveResults()
{
    TempRoot root;
    QVERIFY(QDir().mkpath(root.file("/udisk/R")));
    {
        // No field names: the markers still go out, the code says why.
        QVERIFY(root.write("metkaarchive.txt", "{\"ID\":\"1\",\"T\":\"t\",\"D\":\"d\"}\n"));
        metkaArchive worker;
        worker.setDestination(root.file("/udisk/R/m.csv"));
        QSignalSpy shown(&worker, &metkaArchive::messShow);
        worker.copyArchiveMetka();
        QCOMPARE(shown.first().first().toInt(), 2);
        // The file is checked besides the code, because a result other than 0 does not mean that
        // nothing was written.
        QVERIFY(root.read("/udisk/R/m.csv").startsWith("\xcd\xee\xec\xe5\xf0;"));
    }
    {
        QVERIFY(root.write("metkaoptions.txt", "not json"));
        metkaArchive worker;
        worker.setDestination(root.file("/udisk/R/m.csv"));
        QSignalSpy shown(&worker, &metkaArchive::messShow);
        worker.copyArchiveMetka();
        QCOMPARE(shown.first().first().toInt(), 4);
    }
    {
        // The stick is gone: a failure, never "ok".
        QVERIFY(root.write("metkaoptions.txt", R"({"Fields":[]})"));
        metkaArchive worker;
        worker.setDestination(root.file("/udisk/gone/m.csv"));
        QSignalSpy shown(&worker, &metkaArchive::messShow);
        QSignalSpy finished(&worker, &metkaArchive::finished);
        worker.copyArchiveMetka();
        QCOMPARE(shown.first().first().toInt(), int(metkaArchive::writeFailed));
        // finished comes after a failure too, so an owner waiting for it is not left hanging.
        QCOMPARE(finished.count(), 1);
    }
}

QTEST_GUILESS_MAIN(tst_usbflash)
#include "tst_usbflash.moc"
