/*
 * Runs FtpPathMapper on a prepared folder tree and compares what it makes of client paths with
 * fixed expectations. initTestCase builds the tree once and leaves its place in root; the other
 * tests rely on it, and Qt Test does not run them if it fails. Three tests are driven by tables: a
 * function ending in _data fills the rows, and its partner runs once for each row with a new
 * mapper, so no current folder carries over. Results of toSafeLocalPath and toListedClientPath
 * depend on the files and links present, so a change to the tree can change them.
 */
#include "CommunicatePC/FtpPathMapper.h"
#include "support/FtpRootFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Client paths against a published folder with links out of it, without a
// server: what the FTP commands are given for the paths a client sends.
class tst_ftppaths : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void clientPaths_data();
    void clientPaths();
    void safeLocalPaths_data();
    void safeLocalPaths();
    void listedNames_data();
    void listedNames();
    void missingRootMapsNothing();

private:
    // Removed with its contents when the test object goes. Nothing may create "not-yet" or "gone"
    // in it: the first must stay missing for the dangling link, the second for
    // missingRootMapsNothing.
    QTemporaryDir dir;
    QString root;
};

void tst_ftppaths::initTestCase()
{
    QVERIFY(dir.isValid());
    root = makeFtpRoot(dir.path());
    QVERIFY(!root.isEmpty());
    // A link to nothing outside: a write through it would create its target.
    QVERIFY(QFile::link(dir.filePath("not-yet"), root + "/dangling"));
    // The "twins" rows of listedNames need these files, because there a name is kept or stripped
    // according to what exists.
    QVERIFY(makeTwins(root));
}

void tst_ftppaths::clientPaths_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("clientPath");
    QTest::newRow("empty is the current folder") << "/a/c"
                                                 << ""
                                                 << "/a/c";
    QTest::newRow("relative") << "/a"
                              << "c/file.txt"
                              << "/a/c/file.txt";
    QTest::newRow("absolute") << "/a/c"
                              << "/etc"
                              << "/etc";
    // Climbing stops at the root: from "/" both ".." have nothing to remove, which leaves
    // /etc/passwd as a path below the published folder.
    QTest::newRow("dot-dot") << "/"
                             << "../../etc/passwd"
                             << "/etc/passwd";
    QTest::newRow("backslashes") << "/"
                                 << "..\\..\\etc\\passwd"
                                 << "/etc/passwd";
    QTest::newRow("absolute dot-dot") << "/"
                                      << "/../../../etc/passwd"
                                      << "/etc/passwd";
    QTest::newRow("dot and dot-dot") << "/"
                                     << "/a/./b/../c/file.txt"
                                     << "/a/c/file.txt";
    QTest::newRow("up from a folder") << "/a/c"
                                      << ".."
                                      << "/a";
    QTest::newRow("mixed") << "/"
                           << "../../a\\c"
                           << "/a/c";
    QTest::newRow("doubled slashes") << "/"
                                     << "//a///c//"
                                     << "/a/c";
}

void tst_ftppaths::clientPaths()
{
    QFETCH(QString, current);
    QFETCH(QString, path);
    QFETCH(QString, clientPath);
    FtpPathMapper paths(root);
    QCOMPARE(paths.currentDirectory(), QStringLiteral("/"));
    paths.setCurrentDirectory(current);
    QCOMPARE(paths.toClientPath(path), clientPath);
    // Takes the path as the client sent it, so toLocalPath has to resolve it against the current
    // folder itself: "c/file.txt" in "/a" gives root + "/a/c/file.txt".
    QCOMPARE(paths.toLocalPath(path), QDir::cleanPath(root + clientPath));
}

void tst_ftppaths::safeLocalPaths_data()
{
    QTest::addColumn<QString>("path");
    // Under the root, or empty when refused.
    QTest::addColumn<QString>("local");
    QTest::newRow("dot-dot") << "../../etc/passwd"
                             << "/etc/passwd";
    QTest::newRow("backslashes") << "..\\..\\etc\\passwd"
                                 << "/etc/passwd";
    QTest::newRow("absolute dot-dot") << "/../../../etc/passwd"
                                      << "/etc/passwd";
    QTest::newRow("dot and dot-dot") << "/a/./b/../c/file.txt"
                                     << "/a/c/file.txt";
    QTest::newRow("the root") << "/"
                              << "";
    // A path whose last parts do not exist is still mapped as long as it stays inside.
    QTest::newRow("not there yet, inside") << "/a/new/file"
                                           << "/a/new/file";
    QTest::newRow("link to a file outside") << "escape" << QString();
    QTest::newRow("link to a folder outside") << "outdir/secret.txt" << QString();
    QTest::newRow("link to a folder outside itself") << "outdir" << QString();
    QTest::newRow("link to a sibling folder") << "sib/sibling.txt" << QString();
    QTest::newRow("link to a file in a sibling") << "sibfile" << QString();
    // Stays inside, where there is no such file.
    QTest::newRow("sibling by path") << "../pub2/sibling.txt"
                                     << "/pub2/sibling.txt";
    // Unlike /a/new/file, this missing name lies behind a link that leads out, so the refusal has
    // to come from the folder in front of it.
    QTest::newRow("not there behind a link outside") << "outdir/new.txt" << QString();
    QTest::newRow("dangling link") << "dangling" << QString();
    // Where the path ends up decides, not the way there. The result keeps the route through the
    // link as sent instead of the resolved path.
    QTest::newRow("out through a link and back in") << "outdir/pub/a/c/file.txt"
                                                    << "/outdir/pub/a/c/file.txt";
}

void tst_ftppaths::safeLocalPaths()
{
    QFETCH(QString, path);
    QFETCH(QString, local);
    const FtpPathMapper paths(root);
    // A null string marks a refusal, an empty one the root itself, so isNull() cannot become
    // isEmpty(): the row for "/" would then expect a refusal.
    QCOMPARE(
        paths.toSafeLocalPath(path), local.isNull() ? QString() : QDir::cleanPath(root + local));
}

void tst_ftppaths::listedNames_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("clientPath");
    // NLST lines start with a blank; the names come back with it.
    QTest::newRow("listed file") << "/"
                                 << "/a/c/ file.txt"
                                 << "/a/c/file.txt";
    // Blanks are dropped in folder names as well as in the last one, since each may come from a
    // listing.
    QTest::newRow("listed folders") << "/"
                                    << "/ a/ c"
                                    << "/a/c";
    QTest::newRow("relative") << "/a/c"
                              << " file.txt"
                              << "/a/c/file.txt";
    QTest::newRow("several blanks") << "/"
                                    << "/a/c/   file.txt"
                                    << "/a/c/file.txt";
    // With no such file under either name, the path comes back unchanged, both blanks included.
    QTest::newRow("named nothing either way") << "/"
                                              << "/a/c/  nothing"
                                              << "/a/c/  nothing";
    // Stripped, " .." would turn into a step up. It stays an ordinary name, so the path cannot
    // climb.
    QTest::newRow("blank dot-dot kept") << "/"
                                        << "/ ../ ../secret.txt"
                                        << "/ ../ ../secret.txt";
    // Without its blank this name would be empty and the path would mean the folder /a.
    QTest::newRow("only blanks") << "/"
                                 << "/a/ "
                                 << "/a/ ";
    // A name with its blank that is there names itself, not its twin.
    QTest::newRow("blank name beside its twin") << "/"
                                                << "/twins/ a.txt"
                                                << "/twins/ a.txt";
    QTest::newRow("the twin without") << "/"
                                      << "/twins/a.txt"
                                      << "/twins/a.txt";
    QTest::newRow("blank twin, relative") << "/twins"
                                          << " a.txt"
                                          << "/twins/ a.txt";
    // Each part is decided by itself: " twins" is not there and becomes "twins", while " a.txt"
    // exists in that folder and keeps its blank.
    QTest::newRow("listed folder, blank twin") << "/"
                                               << "/ twins/ a.txt"
                                               << "/twins/ a.txt";
}

void tst_ftppaths::listedNames()
{
    QFETCH(QString, current);
    QFETCH(QString, path);
    QFETCH(QString, clientPath);
    FtpPathMapper paths(root);
    paths.setCurrentDirectory(current);
    QCOMPARE(paths.toListedClientPath(path), clientPath);
}

void tst_ftppaths::missingRootMapsNothing()
{
    const FtpPathMapper paths(dir.filePath("gone"));
    QCOMPARE(paths.toSafeLocalPath("/a/c/file.txt"), QString());
    // toLocalPath only joins text and needs no existing root, whereas the call before it refuses
    // because there is no root to compare with.
    QCOMPARE(paths.toLocalPath("/a/c/file.txt"), dir.filePath("gone/a/c/file.txt"));
}

QTEST_GUILESS_MAIN(tst_ftppaths)
#include "tst_ftppaths.moc"
