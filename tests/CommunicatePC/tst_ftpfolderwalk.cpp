#include "CommunicatePC/FtpFolderWalk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

// A folder's listing read in passes of a small window: the names and their
// order are QDir's, whatever the window, while at most the window's names
// are held, and a folder that changes meanwhile lists no name twice.
class tst_ftpfolderwalk : public QObject
{
    Q_OBJECT

private slots:
    void sameNamesAndOrderAsQDir_data();
    void sameNamesAndOrderAsQDir();
    void largeFolderInBoundedMemory();
    void folderChangingDuringTheWalk();
};

namespace {

bool touch(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly);
}

// Every name of the walk, read `entries` at a time.
QStringList walkAll(FtpFolderWalk& walk, int entries, int* mostHeld = nullptr)
{
    QStringList names;
    for (int calls = 0; !walk.atEnd() && calls < 1000000; ++calls) {
        if (mostHeld)
            *mostHeld = qMax(*mostHeld, walk.held());
        if (walk.hasName())
            names << QFile::decodeName(walk.takeName());
        else
            walk.advance(entries);
    }
    return names;
}

// Names alike but for case stand in either order in QDir's list.
QStringList lowered(const QStringList& names)
{
    QStringList out;
    for (const QString& n : names)
        out << n.toLower();
    return out;
}

} // namespace

void tst_ftpfolderwalk::sameNamesAndOrderAsQDir_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("entries");
    QTest::newRow("window of 1") << 1 << 1;
    QTest::newRow("window of 3, 2 entries a call") << 3 << 2;
    QTest::newRow("window of 7") << 7 << 5;
    QTest::newRow("whole folder in one pass") << 2048 << 2048;
}

void tst_ftpfolderwalk::sameNamesAndOrderAsQDir()
{
    QFETCH(int, window);
    QFETCH(int, entries);
    QTemporaryDir dir;
    const QStringList files { "2026_03_05_07.dat", "B.dat", "a.dat", "_under", "Z", "z1", "-dash",
        "~tilde", "[x]", "a b", "é", "Éa", "ä.dat", "Ω", "\U0001D538", "\uFF21", "A.txt", "a.TXT",
        "10", "9", "data.dat", ".hidden", "..twodots" };
    for (const QString& f : files)
        QVERIFY(touch(dir.filePath(f)));
    QVERIFY(QDir(dir.path()).mkdir("Folder"));
    QVERIFY(QDir(dir.path()).mkdir(".hiddenfolder"));
    QVERIFY(QFile::link(dir.filePath("a.dat"), dir.filePath("link to file")));
    QVERIFY(QFile::link(dir.filePath("Folder"), dir.filePath("link to folder")));
    QVERIFY(QFile::link(dir.filePath("gone"), dir.filePath("broken link")));
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("fifo")).constData(), 0600), 0);
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("fifo2")).constData(), 0600), 0);
    QVERIFY(QFile::link(dir.filePath("fifo2"), dir.filePath("link to fifo")));

    const QStringList expected = QDir(dir.path()).entryList();
    QVERIFY(expected.contains("."));
    QVERIFY(expected.contains(".."));
    QVERIFY(!expected.contains(".hidden"));
    FtpFolderWalk walk(dir.path(), window);
    int mostHeld = 0;
    const QStringList got = walkAll(walk, entries, &mostHeld);
    QCOMPARE(lowered(got), lowered(expected));
    QStringList sortedGot = got;
    QStringList sortedExpected = expected;
    sortedGot.sort();
    sortedExpected.sort();
    QCOMPARE(sortedGot, sortedExpected);
    QVERIFY2(mostHeld <= window, qPrintable(QString::number(mostHeld)));
    // The order itself, for each pair of the folder's names.
    for (int i = 1; i < got.size(); ++i)
        QVERIFY(
            FtpFolderWalk::before(QFile::encodeName(got.at(i - 1)), QFile::encodeName(got.at(i))));
}

// 20 000 entries through a window of 500 names, 1000 entries a call: all of
// them once, in order, never more than 500 held, and no call reads the whole
// folder.
void tst_ftpfolderwalk::largeFolderInBoundedMemory()
{
    QTemporaryDir dir;
    for (int i = 0; i < 20000; ++i)
        QVERIFY(
            touch(dir.filePath(QStringLiteral("%1_%2.dat").arg(i % 7 ? "Hour" : "hour").arg(i))));
    FtpFolderWalk walk(dir.path(), 500);
    int mostHeld = 0;
    int calls = 0;
    QStringList names;
    while (!walk.atEnd()) {
        mostHeld = qMax(mostHeld, walk.held());
        if (walk.hasName()) {
            names << QFile::decodeName(walk.takeName());
        } else {
            walk.advance(1000);
            ++calls;
        }
    }
    QCOMPARE(names.size(), 20002);
    QCOMPARE(lowered(names), lowered(QDir(dir.path()).entryList()));
    QVERIFY2(mostHeld <= 500, qPrintable(QString::number(mostHeld)));
    // 41 passes of 20 calls each.
    QVERIFY2(calls >= 20 * 40, qPrintable(QString::number(calls)));
}

// Names added or removed while the walk is under way: each name at most
// once, in order; one added beyond the names handed out is listed, one
// removed before its turn is not.
void tst_ftpfolderwalk::folderChangingDuringTheWalk()
{
    QTemporaryDir dir;
    for (int i = 0; i < 100; ++i)
        QVERIFY(touch(dir.filePath(QStringLiteral("f%1").arg(i, 3, 10, QLatin1Char('0')))));
    FtpFolderWalk walk(dir.path(), 10);
    QStringList names;
    while (!walk.atEnd()) {
        if (!walk.hasName()) {
            walk.advance(7);
            continue;
        }
        names << QFile::decodeName(walk.takeName());
        if (names.last() == "f050") {
            QVERIFY(touch(dir.filePath("f0105"))); // before the cursor: not listed
            QVERIFY(touch(dir.filePath("f0995"))); // beyond it
            QVERIFY(QFile::remove(dir.filePath("f090")));
            QVERIFY(QFile::remove(dir.filePath("f020"))); // listed already
        }
    }
    QVERIFY(names.contains("f020"));
    QVERIFY(!names.contains("f0105"));
    QVERIFY(names.contains("f0995"));
    QVERIFY(!names.contains("f090"));
    QCOMPARE(names.removeDuplicates(), 0);
    for (int i = 1; i < names.size(); ++i)
        QVERIFY(FtpFolderWalk::before(
            QFile::encodeName(names.at(i - 1)), QFile::encodeName(names.at(i))));
    QCOMPARE(names.size(), 2 + 100 + 1 - 1);
}

QTEST_GUILESS_MAIN(tst_ftpfolderwalk)
#include "tst_ftpfolderwalk.moc"
