/*
 * Tests reading and writing of JSON settings files through cFileManager, and the replacement steps
 * that cAtomicWriter carries out beneath it. Each test works in its own TempRoot, whose files are
 * also reached by paths relative to the current folder. A write goes to a temporary file, copies
 * the previous content to a .backup file the same way, and renames the main file into place last.
 * A fault hook, called before each step, lets the tests inspect the files midway or stop the write
 * there, then check which version each file holds.
 */
#include "Settings/cAtomicWriter.h"
#include "Settings/cFileManager.h"
#include "support/TempRoot.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QThread>
#include <QtTest>

#include <sys/stat.h>

namespace {

unsigned modeOf(const QString& path)
{
    struct stat st;
    // The value lies outside the 07777 mask, so a file that cannot be examined never passes for
    // one with the expected mode.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0xFFFF;
    return st.st_mode & 07777;
}

// Different numbers give different bytes, so a test can tell by plain comparison which version a
// file holds. The padding makes every version over 200 bytes long.
QJsonObject sample(int n)
{
    QJsonObject o;
    o.insert(QStringLiteral("n"), n);
    o.insert(QStringLiteral("name"), QStringLiteral("Канал %1").arg(n));
    o.insert(QStringLiteral("pad"), QString(200, QLatin1Char('x')));
    return o;
}

// The same form that writeFile produces, so results can be compared byte for byte.
QByteArray compact(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Installs a fault hook for the lifetime of the guard.
struct HookGuard
{
    // QCOMPARE and QVERIFY return from the test on failure. The destructor still removes the hook
    // then, which matters because the hooks below capture local variables by reference.
    explicit HookGuard(cAtomicWriter::FaultHook hook)
    {
        cAtomicWriter::setFaultHook(std::move(hook));
    }
    ~HookGuard() { cAtomicWriter::setFaultHook({}); }
};

// Temporary files end in .tmp, so an empty list means that a write has tidied up after itself.
QStringList leftovers(const QString& folder)
{
    return QDir(folder).entryList({ QStringLiteral("*.tmp") }, QDir::Files);
}

} // namespace

class tst_settingsfile : public QObject
{
    Q_OBJECT

private slots:
    void readCodes_data();
    void readCodes();
    void readWithoutDocument();
    void firstWriteCreatesExactText();
    void backupHoldsPreviousBytes();
    void missingFolder();
    void cyrillicRoundTrip();
    void modesOwnerOnlyFromFirstByte();
    void replacingBackupDropsPreviousVersion();
    void crashAtEveryStep_data();
    void crashAtEveryStep();
    void failureAtEveryStep_data();
    void failureAtEveryStep();
    void concurrentWritesOfOnePath();
};

void tst_settingsfile::readCodes_data()
{
    // Code 0 means that the first line parsed as an object or array, and 4 that it did not.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("isObject");

    QTest::newRow("object") << QByteArray(R"({"a":1})") << 0 << true;
    QTest::newRow("second line ignored") << QByteArray("{\"a\":1}\nnot json at all") << 0 << true;
    QTest::newRow("BOM and CRLF") << QByteArray("\xEF\xBB\xBF{\"a\":1}\r\n") << 0 << true;
    QTest::newRow("white space around") << QByteArray("  {\"a\":1}  \n") << 0 << true;
    QTest::newRow("empty object") << QByteArray("{}") << 0 << true;
    QTest::newRow("top-level array") << QByteArray("[1,2]") << 0 << false;
    // Only the first line is read, and here that is a lone brace.
    QTest::newRow("pretty printed") << QByteArray("{\n    \"a\": 1\n}\n") << 4 << false;
    QTest::newRow("empty file") << QByteArray() << 4 << false;
    // The first line is empty, so the valid object on the second one is never reached.
    QTest::newRow("only a line feed") << QByteArray("\n{\"a\":1}") << 4 << false;
    QTest::newRow("cut short") << QByteArray(R"({"a":1,"b":)") << 4 << false;
    QTest::newRow("garbage") << QByteArray("\x01\x02\xff\xfe") << 4 << false;
    QTest::newRow("bare number") << QByteArray("42") << 4 << false;

    // Six bytes in front and two behind make 10,485,768 bytes on a single line, which must be read
    // whole for the closing brace to be found.
    QByteArray big = "{\"x\":\"";
    big += QByteArray(10 * 1024 * 1024, 'a');
    big += "\"}";
    QTest::newRow("10 MB object") << big << 0 << true;
    QTest::newRow("10 MB of garbage") << QByteArray(10 * 1024 * 1024, '{') << 4 << false;
}

void tst_settingsfile::readCodes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, code);
    QFETCH(bool, isObject);
    TempRoot root;
    QVERIFY(root.write("s.txt", bytes));
    QJsonDocument doc;
    QCOMPARE(cFileManager::readFile(&doc, "./s.txt"), code);
    QCOMPARE(doc.isObject(), isObject);
    // Rows without the key a, such as the empty object, have no value to check.
    if (code == 0 && isObject && bytes.contains("\"a\""))
        QCOMPARE(doc.object().value("a").toInt(), 1);
    // Reading again into a document that may already be filled must give the same code.
    QCOMPARE(cFileManager::readFile(&doc, "./s.txt"), code);
}

void tst_settingsfile::readWithoutDocument()
{
    TempRoot root;
    QVERIFY(root.write("s.txt", "{}"));
    QCOMPARE(cFileManager::readFile(nullptr, "./s.txt"), 1);
    // The null document is noticed before the file is looked for, so the code is 1 and not the 2
    // of a missing file.
    QCOMPARE(cFileManager::readFile(nullptr, "./missing.txt"), 1);

    QJsonDocument doc = QJsonDocument::fromJson(R"({"keep":true})");
    QCOMPARE(cFileManager::readFile(&doc, "./missing.txt"), 2);
    // A failed read leaves the caller's document as it was, so values loaded earlier or set as
    // defaults survive.
    QVERIFY(doc.object().value("keep").toBool());

    // Exists but cannot be opened for reading (root reads any file, so use a folder).
    QVERIFY(QDir().mkdir("folder.txt"));
    QCOMPARE(cFileManager::readFile(&doc, "./folder.txt"), 1);
    QVERIFY(doc.object().value("keep").toBool());
}

void tst_settingsfile::firstWriteCreatesExactText()
{
    TempRoot root;
    QJsonObject o { { "b", 2 }, { "a", "x" }, { "Z", true } };
    QCOMPARE(cFileManager::writeFile(o, "./new.txt"), 0);
    // QJsonObject sorts its keys, and capitals come before small letters, so b, a, Z is written as
    // Z, a, b.
    QCOMPARE(root.read("new.txt"), QByteArray(R"({"Z":true,"a":"x","b":2})"));
    // There was no previous file, so there is nothing to back up.
    QVERIFY(!QFileInfo::exists("./new.txt.backup"));
    QVERIFY(leftovers(root.path()).isEmpty());
}

void tst_settingsfile::backupHoldsPreviousBytes()
{
    TempRoot root;
    // Bytes the layer would never write itself: the backup is a byte copy.
    static const char raw[] = "\xEF\xBB\xBF{\"old\": 1}\r\nsecond line\x00\xff";
    // The explicit length keeps the zero byte inside the text and leaves out only the terminator.
    // Without it the array would end at that zero.
    const QByteArray previous(raw, sizeof(raw) - 1);
    QVERIFY(root.write("f.txt", previous));
    QVERIFY(root.write("f.txt.backup", "older still"));

    QCOMPARE(cFileManager::writeFile(sample(1), "./f.txt"), 0);
    QCOMPARE(root.read("f.txt.backup"), previous);
    QCOMPARE(root.read("f.txt"), compact(sample(1)));

    // The backup goes back one version only: after this write it holds sample 1, and the raw bytes
    // are gone.
    QCOMPARE(cFileManager::writeFile(sample(2), "./f.txt"), 0);
    QCOMPARE(root.read("f.txt.backup"), compact(sample(1)));
    QCOMPARE(root.read("f.txt"), compact(sample(2)));
    QVERIFY(leftovers(root.path()).isEmpty());
}

void tst_settingsfile::missingFolder()
{
    TempRoot root;
    // The folder is not created on demand; the write fails with 1.
    QCOMPARE(cFileManager::writeFile(sample(1), "./nowhere/f.txt"), 1);
    QVERIFY(!QFileInfo::exists("./nowhere"));
}

void tst_settingsfile::cyrillicRoundTrip()
{
    TempRoot root;
    const QString name = QStringLiteral("Температура печи №2 «Ё»");
    QCOMPARE(cFileManager::writeFile(QJsonObject { { "name", name } }, "./c.txt"), 0);
    QVERIFY(root.read("c.txt").contains(name.toUtf8()));
    QJsonDocument doc;
    QCOMPARE(cFileManager::readFile(&doc, "./c.txt"), 0);
    QCOMPARE(doc.object().value("name").toString(), name);
}

void tst_settingsfile::modesOwnerOnlyFromFirstByte()
{
    TempRoot root;
    const mode_t oldMask = ::umask(0); // a permissive umask must not widen anything
    QVERIFY(root.write("m.txt", "{}"));
    QStringList checked;
    {
        HookGuard guard([&](cAtomicWriter::Step step, const QString& path) {
            // Before the first byte goes in, the fresh temporary file already is 0600.
            if (step == cAtomicWriter::Step::WriteTemp
                || step == cAtomicWriter::Step::WriteBackupTemp) {
                if (modeOf(path) == 0600)
                    checked << path;
                else
                    checked
                        << QStringLiteral("bad mode %1 of %2").arg(modeOf(path), 0, 8).arg(path);
            }
            return cAtomicWriter::Fault::None;
        });
        QCOMPARE(cFileManager::writeFile(sample(1), "./m.txt"), 0);
    }
    ::umask(oldMask);
    // The order counts too: the main temporary file is written before the backup's one.
    QCOMPARE(checked, QStringList({ "./m.txt.tmp", "./m.txt.backup.tmp" }));
    QCOMPARE(modeOf("m.txt"), 0600u);
    QCOMPARE(modeOf("m.txt.backup"), 0600u);
}

void tst_settingsfile::replacingBackupDropsPreviousVersion()
{
    TempRoot root;
    QVERIFY(root.write("p.dat", R"({"Users":[{"pass":"1234"}]})"));
    QCOMPARE(cFileManager::writeFileReplacingBackup(sample(3), "./p.dat"), 0);
    QCOMPARE(root.read("p.dat"), compact(sample(3)));
    // Unlike writeFile, this variant puts the new content into the backup as well, so the old
    // password remains in neither file.
    QCOMPARE(root.read("p.dat.backup"), compact(sample(3)));
    QCOMPARE(modeOf("p.dat.backup"), 0600u);
}

void tst_settingsfile::crashAtEveryStep_data()
{
    QTest::addColumn<int>("crashStep");
    QTest::addColumn<bool>("hadBackup");
    // The loop runs up to stepCount, so a step added to the writer is covered without a change
    // here. Each step gets two rows, with and without an earlier backup.
    for (int s = 0; s < cAtomicWriter::stepCount; ++s) {
        const char* name = cAtomicWriter::stepName(cAtomicWriter::Step(s));
        QTest::newRow(QByteArray(name).append(", backup present").constData()) << s << true;
        QTest::newRow(QByteArray(name).append(", no backup").constData()) << s << false;
    }
}

// A power cut before any step leaves the main file old or new, never short,
// and the backup old or the previous main file, never short.
void tst_settingsfile::crashAtEveryStep()
{
    QFETCH(int, crashStep);
    QFETCH(bool, hadBackup);
    TempRoot root;
    const QByteArray oldMain = compact(sample(1));
    const QByteArray oldBackup = compact(sample(0));
    const QByteArray fresh = compact(sample(2));
    QVERIFY(root.write("f.txt", oldMain));
    if (hadBackup)
        QVERIFY(root.write("f.txt.backup", oldBackup));
    {
        HookGuard guard([&](cAtomicWriter::Step step, const QString&) {
            return int(step) == crashStep ? cAtomicWriter::Fault::Crash
                                          : cAtomicWriter::Fault::None;
        });
        // A simulated crash is reported as 1 at every step, even when the main file has already
        // been renamed.
        QCOMPARE(cFileManager::writeFile(sample(2), "./f.txt"), 1);
    }
    const QByteArray main = root.read("f.txt");
    QVERIFY2(main == oldMain || main == fresh, main.constData());
    const QByteArray backup = root.read("f.txt.backup");
    // Without an earlier backup an empty result is also accepted, because the cut may come before
    // the backup is made.
    if (hadBackup)
        QVERIFY2(backup == oldBackup || backup == oldMain, backup.constData());
    else
        QVERIFY2(backup.isEmpty() || backup == oldMain, backup.constData());
    if (main == fresh && (hadBackup || !backup.isEmpty()))
        QCOMPARE(backup, oldMain); // the rename of the main file comes last
    QJsonDocument doc;
    QCOMPARE(cFileManager::readFile(&doc, "./f.txt"), 0);

    // The next start writes again over whatever the cut left behind.
    QCOMPARE(cFileManager::writeFile(sample(3), "./f.txt"), 0);
    QCOMPARE(root.read("f.txt"), compact(sample(3)));
    // Whichever version survived the cut becomes the backup. After a crash at RenameTemp that is
    // sample 1; after one at SyncFolder it is sample 2.
    QCOMPARE(root.read("f.txt.backup"), main);
    // Checked only now, because a crash may leave temporary files behind. They have fixed names,
    // so the next write reuses and renames them.
    QVERIFY(leftovers(root.path()).isEmpty());
}

void tst_settingsfile::failureAtEveryStep_data()
{
    QTest::addColumn<int>("failStep");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("mainIsNew");
    QTest::addColumn<bool>("backupIsOldMain");
    using S = cAtomicWriter::Step;
    // Each row gives the failing step, the expected code, and whether the main file is the new
    // version and the backup the previous main file.
    auto row = [](S s, int code, bool mainIsNew, bool backupIsOldMain) {
        QTest::newRow(cAtomicWriter::stepName(s)) << int(s) << code << mainIsNew << backupIsOldMain;
    };
    // A full disk or a read-only folder fails one of the temporary file's steps:
    // nothing is replaced.
    row(S::OpenTemp, 1, false, false);
    row(S::WriteTemp, 1, false, false);
    row(S::SyncTemp, 1, false, false);
    row(S::CloseTemp, 1, false, false);
    // The backup is refreshed on a best effort: the file is still replaced.
    row(S::ReadPrevious, 0, true, false);
    row(S::OpenBackupTemp, 0, true, false);
    row(S::WriteBackupTemp, 0, true, false);
    row(S::SyncBackupTemp, 0, true, false);
    row(S::CloseBackupTemp, 0, true, false);
    row(S::RenameBackup, 0, true, false);
    // The backup has been renamed by this time, so it equals the main file, which stays old.
    row(S::RenameTemp, 1, false, true);
    // The new file is in place but not known to be on the storage: say so.
    row(S::SyncFolder, 1, true, true);
}

void tst_settingsfile::failureAtEveryStep()
{
    QFETCH(int, failStep);
    QFETCH(int, code);
    QFETCH(bool, mainIsNew);
    QFETCH(bool, backupIsOldMain);
    TempRoot root;
    const QByteArray oldMain = compact(sample(1));
    const QByteArray oldBackup = compact(sample(0));
    QVERIFY(root.write("f.txt", oldMain));
    QVERIFY(root.write("f.txt.backup", oldBackup));
    {
        // Unlike Crash, Fail acts as an error returned by the step, so the writer carries on with
        // its own handling, and the temporary files must be gone straight afterwards.
        HookGuard guard([&](cAtomicWriter::Step step, const QString&) {
            return int(step) == failStep ? cAtomicWriter::Fault::Fail : cAtomicWriter::Fault::None;
        });
        QCOMPARE(cFileManager::writeFile(sample(2), "./f.txt"), code);
    }
    QCOMPARE(root.read("f.txt"), mainIsNew ? compact(sample(2)) : oldMain);
    QCOMPARE(root.read("f.txt.backup"), backupIsOldMain ? oldMain : oldBackup);
    QVERIFY(leftovers(root.path()).isEmpty());
}

void tst_settingsfile::concurrentWritesOfOnePath()
{
    TempRoot root;
    QList<QThread*> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value, as the loop variable changes while the threads
        // run. Numbers do not overlap: thread 3 writes 300 to 324, and the four threads make 100
        // writes in all.
        threads << QThread::create([t] {
            for (int i = 0; i < 25; ++i)
                cFileManager::writeFile(sample(t * 100 + i), "./shared.txt");
        });
        threads.last()->start();
    }
    // Readers never see a partial file while the writers race.
    int reads = 0;
    while (
        std::any_of(threads.begin(), threads.end(), [](QThread* th) { return th->isRunning(); })) {
        QJsonDocument doc;
        const int r = cFileManager::readFile(&doc, "./shared.txt");
        // Code 2 is allowed because a read may come before the first write has finished. Code 4
        // would mean that a partial file was seen.
        QVERIFY(r == 0 || r == 2);
        ++reads;
    }
    for (QThread* th : threads) {
        // A QThread must not be deleted while it runs, so each is waited for first, for up to 60
        // seconds.
        QVERIFY(th->wait(60000));
        delete th;
    }
    QJsonDocument doc;
    QCOMPARE(cFileManager::readFile(&doc, "./shared.txt"), 0);
    // Just the first write found no previous file, so after 100 writes a backup must exist and
    // parse too.
    QCOMPARE(cFileManager::readFile(&doc, "./shared.txt.backup"), 0);
    QVERIFY(leftovers(root.path()).isEmpty());
    // The number depends on timing and may be zero, so it is printed and not checked.
    qDebug() << reads << "reads during the writes";
}

QTEST_GUILESS_MAIN(tst_settingsfile)
#include "tst_settingsfile.moc"
