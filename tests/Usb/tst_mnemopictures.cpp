/*
 * Checks the picture functions from the name upwards: which names are accepted, the device and
 * stick paths built from them, and the style sheet that shows a picture. Then come copying,
 * finding and removing the jpg, and last the object that copies in the background. The file tests
 * lay out stick and device folder inside a TempRoot and rely on the relative "./mnemoDiagramm/"
 * landing there. Results are checked twice, by the returned code and by what is on disk
 * afterwards.
 */
#include "Drivers/cBoardProfile.h"
#include "Usb/cMnemoPictureCopy.h"
#include "Usb/cMnemoPictures.h"
#include "support/TempRoot.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtTest>

#include <memory>

// No slot keeps state in the class. Those that touch files make their own TempRoot, so they do not
// depend on the order of the slots.
class tst_mnemopictures : public QObject
{
    Q_OBJECT

private slots:
    void fileNames_data();
    void fileNames();
    void stickPaths();
    void styleSheetQuoted();
    void copy_data();
    void copy();
    void refusedNameWritesNothing();
    void existingStaysInTheFolder();
    void removeOnlyInTheFolder();
    void copyOffTheGuiThread();
    void ownerGoneBeforeTheResult();
};

// Blanks, non-Latin letters and a single inner dot are accepted. The refused rows either form a
// path or contain characters with a meaning in a style sheet's url(...), where localPath() results
// can end up.
void tst_mnemopictures::fileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("taken");
    QTest::newRow("plain") << "boiler" << true;
    QTest::newRow("Cyrillic with blank") << "печь 1" << true;
    QTest::newRow("dot inside") << "v1.2" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("dot") << "." << false;
    QTest::newRow("dot dot") << ".." << false;
    QTest::newRow("parent") << "../appoptions" << false;
    QTest::newRow("two dots inside") << "a..b" << false;
    QTest::newRow("absolute") << "/etc/passwd" << false;
    QTest::newRow("sub folder") << "a/b" << false;
    QTest::newRow("backslash") << "a\\b" << false;
    QTest::newRow("bracket") << "a)" << false;
    QTest::newRow("opening bracket") << "url(x" << false;
    QTest::newRow("double quote") << "a\"b" << false;
    QTest::newRow("single quote") << "a'b" << false;
    QTest::newRow("semicolon") << "a;b" << false;
    QTest::newRow("brace") << "a}b" << false;
    QTest::newRow("line break") << "a\nb" << false;
    // Built from a QChar because a "\0" literal would end at its first character and merely repeat
    // the "empty" row.
    QTest::newRow("NUL") << QString(QChar(0)) << false;
}

void tst_mnemopictures::fileNames()
{
    QFETCH(QString, name);
    QFETCH(bool, taken);
    QCOMPARE(cMnemoPictures::isFileName(name), taken);
    // "boiler" must give "./mnemoDiagramm/boiler.jpg". A refused name gives an empty string, so a
    // caller can test the path instead of the name.
    QCOMPARE(cMnemoPictures::localPath(name),
        taken ? QStringLiteral("./mnemoDiagramm/") + name + ".jpg" : QString());
    // The prefix depends on the current board, so just emptiness is compared here; stickPaths()
    // checks the full text for named boards.
    QCOMPARE(cMnemoPictures::stickPath(cBoardProfile::current(), "sda", name).isEmpty(), !taken);
}

void tst_mnemopictures::stickPaths()
{
    // The drive name "sda" leaves no trace in this board's path. The double slash belongs to the
    // expected text, as strings are compared and not resolved paths.
    QCOMPARE(cMnemoPictures::stickPath(*cBoardProfile::byName("FIREFLY"), "sda", "boiler"),
        QStringLiteral("/udisk//Ravelstock/mnemoDiagramm/boiler.jpg"));
    // The board that mounts every drive by its name.
    QCOMPARE(cMnemoPictures::stickPath(*cBoardProfile::byName("MYD"), "sda1", "boiler"),
        QStringLiteral("/media/sda1//Ravelstock/mnemoDiagramm/boiler.jpg"));
}

void tst_mnemopictures::styleSheetQuoted()
{
    QCOMPARE(cMnemoPictures::borderImageSheet("frameMain", "./mnemoDiagramm/печь 1.jpg"),
        QStringLiteral("#frameMain{ border-image: url(\"./mnemoDiagramm/печь 1.jpg\") 0 0 0 0 "
                       "stretch stretch;}"));
    // Quote and backslash each get a backslash in front: a"b\c becomes a\"b\\c, so neither can end
    // the quoted url early.
    QCOMPARE(cMnemoPictures::borderImageSheet("f", "a\"b\\c"),
        QStringLiteral("#f{ border-image: url(\"a\\\"b\\\\c\") 0 0 0 0 stretch stretch;}"));
}

// A row with onStick false needs folderThere true, because copy() then expects the old picture to
// have survived.
void tst_mnemopictures::copy_data()
{
    QTest::addColumn<bool>("onStick");
    QTest::addColumn<bool>("folderThere");
    QTest::addColumn<int>("result");
    QTest::newRow("stick present, new folder") << true << false << int(cMnemoPictures::Copied);
    QTest::newRow("stick present, folder there") << true << true << int(cMnemoPictures::Copied);
    QTest::newRow("picture absent") << false << true << int(cMnemoPictures::Missing);
}

void tst_mnemopictures::copy()
{
    QFETCH(bool, onStick);
    QFETCH(bool, folderThere);
    QFETCH(int, result);
    TempRoot root;
    const QString source = root.file("/udisk/Ravelstock/mnemoDiagramm/boiler.jpg");
    if (onStick)
        QVERIFY(root.write("/udisk/Ravelstock/mnemoDiagramm/boiler.jpg", "picture bytes"));
    if (folderThere)
        QVERIFY(root.write("mnemoDiagramm/boiler.jpg", "old picture"));
    // With the folder there, "old picture" must be replaced by a successful copy but left alone
    // when the source is missing.
    QCOMPARE(int(cMnemoPictures::copyFromStick(source, "boiler")), result);
    if (onStick)
        QCOMPARE(root.read("mnemoDiagramm/boiler.jpg"), QByteArray("picture bytes"));
    else
        QCOMPARE(root.read("mnemoDiagramm/boiler.jpg"), QByteArray("old picture"));
    // No temporary file is left beside the picture.
    QCOMPARE(QDir(root.file("mnemoDiagramm")).entryList(QDir::Files), QStringList { "boiler.jpg" });
}

void tst_mnemopictures::refusedNameWritesNothing()
{
    TempRoot root;
    QVERIFY(root.write("/udisk/x.jpg", "bytes"));
    QCOMPARE(
        cMnemoPictures::copyFromStick(root.file("/udisk/x.jpg"), "../x"), cMnemoPictures::Refused);
    QVERIFY(!QFileInfo::exists(root.file("x.jpg")));
    // The folder is absent too, so the name is refused before anything is created.
    QVERIFY(!QFileInfo::exists(root.file("mnemoDiagramm")));
    // The device's folder cannot be made.
    QVERIFY(root.write("mnemoDiagramm", "a file"));
    // Source and name are both good now; a plain file standing where the folder belongs makes this
    // Failed instead of Refused.
    QCOMPARE(cMnemoPictures::copyFromStick(root.file("/udisk/x.jpg"), "x"), cMnemoPictures::Failed);
}

void tst_mnemopictures::existingStaysInTheFolder()
{
    TempRoot root;
    QVERIFY(root.write("mnemoDiagramm/a.jpg", "a"));
    QVERIFY(root.write("b.jpg", "b"));
    // The link lies inside the folder but leads to b.jpg outside it, so a check of the name alone
    // would accept it.
    QVERIFY(QFile::link(root.file("b.jpg"), root.file("mnemoDiagramm/link.jpg")));
    QCOMPARE(cMnemoPictures::existingPicture("a"), QStringLiteral("./mnemoDiagramm/a.jpg"));
    QVERIFY(cMnemoPictures::existingPicture("missing").isEmpty());
    // b.jpg does exist at that place, so the empty result comes from the refused name and not from
    // a missing file.
    QVERIFY(cMnemoPictures::existingPicture("../b").isEmpty());
    QVERIFY(cMnemoPictures::existingPicture("link").isEmpty());
}

void tst_mnemopictures::removeOnlyInTheFolder()
{
    TempRoot root;
    QVERIFY(root.write("mnemoDiagramm/a.jpg", "a"));
    QVERIFY(root.write("keep.jpg", "k"));
    // False covers both a refused name and a missing file, hence the separate look at keep.jpg.
    QVERIFY(!cMnemoPictures::remove("../keep"));
    QVERIFY(QFileInfo::exists(root.file("keep.jpg")));
    QVERIFY(!cMnemoPictures::remove("missing"));
    QVERIFY(cMnemoPictures::remove("a"));
    QVERIFY(!QFileInfo::exists(root.file("mnemoDiagramm/a.jpg")));
}

void tst_mnemopictures::copyOffTheGuiThread()
{
    TempRoot root;
    QVERIFY(root.write("/udisk/Ravelstock/mnemoDiagramm/p.jpg", "p"));
    cMnemoPictureCopy copy;
    QSignalSpy finished(&copy, &cMnemoPictureCopy::finished);
    QVERIFY(copy.start(root.file("/udisk/Ravelstock/mnemoDiagramm/p.jpg"), "p"));
    QVERIFY(copy.isRunning());
    // One object runs one copy at a time. This does not race with a fast worker, since the running
    // state ends through the event loop, which has not run since start().
    QVERIFY(!copy.start(root.file("/udisk/Ravelstock/mnemoDiagramm/p.jpg"), "p"));
    // The result comes through the GUI thread's loop, never inside start().
    QCOMPARE(finished.count(), 0);
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.at(0).at(0).toInt(), int(cMnemoPictures::Copied));
    QVERIFY(!copy.isRunning());
    QCOMPARE(root.read("mnemoDiagramm/p.jpg"), QByteArray("p"));
    // The same object can be used again once finished has arrived, and a missing source is
    // reported by the signal, not by start().
    QVERIFY(copy.start(root.file("/udisk/Ravelstock/mnemoDiagramm/none.jpg"), "none"));
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.at(1).at(0).toInt(), int(cMnemoPictures::Missing));
}

void tst_mnemopictures::ownerGoneBeforeTheResult()
{
    TempRoot root;
    QVERIFY(root.write("/udisk/Ravelstock/mnemoDiagramm/p.jpg", "p"));
    auto* copy = new cMnemoPictureCopy();
    QVERIFY(copy->start(root.file("/udisk/Ravelstock/mnemoDiagramm/p.jpg"), "p"));
    // The owner goes while the copy may still be queued or running; the worker must not need it
    // any more.
    delete copy;
    QThreadPool::globalInstance()->waitForDone();
    // Gives a result already posted to the deleted object the chance to be delivered, which must
    // do no harm. The copy itself still has to be complete.
    QCoreApplication::processEvents();
    QCOMPARE(root.read("mnemoDiagramm/p.jpg"), QByteArray("p"));
}

QTEST_MAIN(tst_mnemopictures)
#include "tst_mnemopictures.moc"
