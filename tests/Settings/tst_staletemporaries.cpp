/*
 * Checks which leftovers of interrupted settings writes are removed, and that links among them
 * never lead the removal outside. The tests lay out files in a TempRoot, run the removal, a save
 * as defaults or a write stopped by a fault hook, and then look at what remains on disk. The code
 * under test uses relative paths while the checks read through the root, so the TempRoot must
 * exist before the first call.
 */
#include "Settings/cAtomicWriter.h"
#include "Settings/cSettingsReset.h"
#include "Settings/cStaleTemporaries.h"
#include "support/TempRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

// The temporaries a kill leaves of a settings write go at start; nothing else
// of the working directory does.
class tst_staletemporaries : public QObject
{
    Q_OBJECT

private slots:
    void removesOnlyOwnTemporaries();
    void linksAreNeverFollowed_data();
    void linksAreNeverFollowed();
    void killedWriteLeavesNothingAfterStart();
};

void tst_staletemporaries::removesOnlyOwnTemporaries()
{
    TempRoot root;
    // These are a settings file's name or its backup's name with .tmp behind it, and whatever lies
    // in the staging folder Defaults/.saving.
    const QStringList stale { "options.txt.tmp", "options.txt.backup.tmp", "systemoptions.txt.tmp",
        "factoryparams.txt.backup.tmp", "protect.dat.tmp", "Defaults/.saving/systemoptions.txt",
        "Defaults/.saving/factoryparams.txt.tmp" };
    // Near misses: an unknown name, a name without its .txt, a right name in the wrong folder, and
    // a staging folder without its dot.
    const QStringList kept { "options.txt", "options.txt.backup", "systemoptions.txt", "notes.tmp",
        "options.tmp", "Defaults/options.txt.tmp", "Defaults/systemoptions.txt",
        "archive/data/2024_03_05-10.dat", "archive/options.txt.tmp", "saving/options.txt.tmp" };
    for (const QString& name : stale + kept)
        QVERIFY(root.write(name, "x"));
    // A link of one of the names is not ours, nor is what it points to.
    QVERIFY(root.write(QStringLiteral("outside/appoptions.txt"), "target"));
    QVERIFY(QFile::link(root.file(QStringLiteral("outside/appoptions.txt")),
        root.file(QStringLiteral("appoptions.txt.tmp"))));

    const QStringList removed = cStaleTemporaries::remove();
    for (const QString& name : stale)
        QVERIFY2(!QFileInfo::exists(root.file(name)), qPrintable(name));
    QVERIFY(!QFileInfo::exists(root.file(QStringLiteral("Defaults/.saving"))));
    for (const QString& name : kept)
        QVERIFY2(QFileInfo::exists(root.file(name)), qPrintable(name));
    // isSymLink() asks about the link itself, whereas exists() would follow it to the target.
    QVERIFY(QFileInfo(root.file(QStringLiteral("appoptions.txt.tmp"))).isSymLink());
    QCOMPARE(root.read(QStringLiteral("outside/appoptions.txt")), QByteArray("target"));
    // The two files inside the staging folder are not reported one by one; the folder counts once.
    QCOMPARE(removed.size(), 6); // five files and the staging folder
    // A second run has nothing to do, and the link left in place is not reported either.
    QVERIFY(cStaleTemporaries::remove().isEmpty());
}

void tst_staletemporaries::linksAreNeverFollowed_data()
{
    // A link of a temporary's name (or inside the staging folder) to a
    // folder or file outside; what the link points to survives the clean-up
    // at start and a save as defaults.
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("toFolder");
    QTest::addColumn<bool>("bySave");
    QTest::addColumn<bool>("linkGone");
    // A link in the place of the staging folder is removed as a link, while one under a
    // temporary's name in the root stays where it is (linkGone false).
    QTest::newRow("staging a link to a folder, at start")
        << "Defaults/.saving" << true << false << true;
    QTest::newRow("staging a link to a folder, at a save")
        << "Defaults/.saving" << true << true << true;
    QTest::newRow("staging a link to a file, at start")
        << "Defaults/.saving" << false << false << true;
    // Here the staging folder is real and goes with its content, so a recursive removal must
    // delete the link and not enter it.
    QTest::newRow("a link inside the staging folder")
        << "Defaults/.saving/more" << true << false << true;
    QTest::newRow("<file>.tmp a link to a folder") << "options.txt.tmp" << true << false << false;
    QTest::newRow("<file>.backup.tmp a link to a file")
        << "systemoptions.txt.backup.tmp" << false << false << false;
}

void tst_staletemporaries::linksAreNeverFollowed()
{
    QFETCH(QString, link);
    QFETCH(bool, toFolder);
    QFETCH(bool, bySave);
    QFETCH(bool, linkGone);
    TempRoot root;
    // The folder holds a plain file, a hidden one and one a level deeper, so a removal that went
    // through the link would be noticed at any of them.
    const QStringList targets = toFolder
        ? QStringList { "outside/kept/one.txt", "outside/kept/.two", "outside/kept/sub/three.txt" }
        : QStringList { "outside/kept.txt" };
    // Each file contains its own name, so an emptied or overwritten target shows as well as a
    // deleted one.
    for (const QString& name : targets)
        QVERIFY(root.write(name, name.toUtf8()));
    QVERIFY(root.write(QStringLiteral("factoryparams.txt"), "factory"));
    QVERIFY(root.write(QStringLiteral("systemoptions.txt"), "system"));
    // Only the parent is made: Defaults, Defaults/.saving or the root itself. The last part of the
    // path must stay free for the link.
    QVERIFY(QDir(root.path()).mkpath(QFileInfo(link).path()));
    QVERIFY(
        QFile::link(root.file(toFolder ? "outside/kept" : "outside/kept.txt"), root.file(link)));

    // The save has to cope with the link on its own, as no start-up removal runs before it.
    if (bySave) {
        QVERIFY(cSettingsReset::saveAsDefaults());
        QCOMPARE(root.read(QStringLiteral("Defaults/factoryparams.txt")), QByteArray("factory"));
        QCOMPARE(root.read(QStringLiteral("Defaults/systemoptions.txt")), QByteArray("system"));
    } else {
        cStaleTemporaries::remove();
    }
    for (const QString& name : targets)
        QCOMPARE(root.read(name), name.toUtf8());
    QCOMPARE(QFileInfo(root.file(link)).isSymLink(), !linkGone);
    if (link.startsWith(QLatin1String("Defaults/.saving"))) {
        // exists() is also false for a link whose target is gone, so the link itself is asked
        // about too.
        const QFileInfo staging(root.file(QStringLiteral("Defaults/.saving")));
        QVERIFY(!staging.exists() && !staging.isSymLink());
    }
}

// A write "killed" after each step leaves the file whole and, after the
// start-up removal, no temporary beside it.
void tst_staletemporaries::killedWriteLeavesNothingAfterStart()
{
    for (int crashAt = 0; crashAt < cAtomicWriter::stepCount; ++crashAt) {
        TempRoot root;
        // Two writes are needed to have a backup: "old" moves to options.txt.backup when "older"
        // is written.
        QVERIFY(cAtomicWriter::write(QStringLiteral("./options.txt"), "old"));
        QVERIFY(cAtomicWriter::write(QStringLiteral("./options.txt"), "older"));
        cAtomicWriter::setFaultHook([crashAt](cAtomicWriter::Step step, const QString&) {
            return int(step) == crashAt ? cAtomicWriter::Fault::Crash : cAtomicWriter::Fault::None;
        });
        cAtomicWriter::write(QStringLiteral("./options.txt"), "new");
        // The hook is static and outlives the write; left in place, it would also stop the two
        // preparing writes of the next round.
        cAtomicWriter::setFaultHook(nullptr);
        cStaleTemporaries::remove();
        // Hidden files are listed too, so a temporary with a leading dot cannot slip by.
        QCOMPARE(QDir(root.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
            QStringList({ "options.txt", "options.txt.backup" }));
        const QByteArray now = root.read(QStringLiteral("options.txt"));
        // Either text is right, depending on whether the stop came before or after the new file
        // took its place; a mixed or shortened text is not.
        QVERIFY2(
            now == "older" || now == "new", cAtomicWriter::stepName(cAtomicWriter::Step(crashAt)));
    }
}

QTEST_GUILESS_MAIN(tst_staletemporaries)
#include "tst_staletemporaries.moc"
