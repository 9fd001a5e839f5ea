/*
 * Runs copy jobs in a temporary root under a manual clock and compares the Result carried by
 * finished with the files on the stick and the recorded sync command. Jobs get either a fixed item
 * list or a real archive or steel plan. Tests that let a job run to its end use run(); those that
 * step in during a copy block the worker through the step hook and a Hold. The hook gets a
 * negative byte count when a file begins and positive counts while its bytes are copied, and the
 * tests tell the two apart by sign.
 */
#include "Archive/cArchWorker.h"
#include "Archive/cArchiveCodec.h"
#include "Drivers/cClock.h"
#include "Drivers/cCommandRunner.h"
#include "Usb/cStickCopyJob.h"
#include "Usb/cStickFiles.h"
#include "support/ArchiveFixture.h"
#include "support/TempRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <memory>

// The stick copy job: plans, copies on its own thread, syncs before it
// reports, and cancels without leaving a short file under a real name.
namespace {

using Item = cStickCopyJob::Item;
using Result = cStickCopyJob::Result;

// Makes 13:00 the current hour and 09:00 a finished one. The expected file names and periods below
// are worked out from this moment.
const QDateTime now(QDate(2024, 3, 5), QTime(13, 20, 0), Qt::LocalTime);
// Ends in a slash because the tests append file names directly.
const QString stick = QStringLiteral("./udisk/stick/");
// 64 << 20 is 67108864 bytes, 64 MiB. It has to be larger than one chunk, or a copy held after its
// first chunk would not be mid-file.
const qint64 bigSize = 64 << 20;

cStickCopyJob::Plan fixed(const QList<Item>& items)
{
    // The list is captured by value, so the plan stays usable after the caller's list is gone. The
    // time passed in is ignored.
    return [items](const QDateTime&) { return items; };
}

QByteArray readFile(const QString& path)
{
    // A file that cannot be opened reads like an empty one, so a comparison proves something only
    // when the expected bytes are not empty.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    // A failed mkpath shows up as a failed open below. Missing parents are created, which lets a
    // test turn a target name into a folder by writing "<target>/keep".
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A sparse file: big, but cheap to make and to read.
bool makeBig(const QString& path)
{
    // resize() extends the file past "head" without writing the rest. Unlike writeFile() this
    // creates no folder, so the parent must exist.
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("head") == 4 && f.resize(bigSize);
}

bool setMtime(const QString& path, const QDateTime& when)
{
    // ReadWrite keeps the content; opening with WriteOnly alone would truncate the file whose time
    // is to be set.
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.setFileTime(when, QFileDevice::FileModificationTime);
}

// What a copy of the hour file at path holds on the stick: its bytes, or its CSV.
QByteArray expectedCopy(const QString& path, bool decode)
{
    if (!decode)
        return readFile(path);
    // The expected CSV comes from the archive decoder itself, so the job is held to the decoder's
    // output and not to a fixed text. It goes through "expected.csv" in the working folder.
    cArchWorker worker;
    QFile file(path);
    worker.decodeFileArchive(file, QStringLiteral("expected.csv"));
    return readFile(QStringLiteral("expected.csv"));
}

Result run(cStickCopyJob& job)
{
    // The spy is attached before start() so that a quick job's signal is not missed. wait() also
    // runs the event loop. On a timeout a default Result is returned, so the failure has to show
    // in the caller's checks.
    QSignalSpy spy(&job, &cStickCopyJob::finished);
    job.start();
    if (!spy.wait(60000))
        return Result();
    return spy.first().first().value<Result>();
}

// The archive of the last day from "./archive/data/" onto the stick's dest.
Result copyOneDay(const QString& dest, bool decode)
{
    if (!QDir().mkpath(dest))
        return Result();
    // The job can live on the stack because run() normally returns after finished has arrived.
    cStickCopyJob job(cStickCopyJob::archivePlan("./archive/data/", dest, 1, decode));
    return run(job);
}

// Holds the worker after the first chunk of a copy until released.
struct Hold
{
    // inCopy tells the test that the worker has arrived in the hook; mayGo keeps it there until
    // the test releases it.
    QSemaphore inCopy;
    QSemaphore mayGo;
    // Lets just the first chunk block. Later calls find it true and pass, so a single release of
    // mayGo is enough for the rest of the job.
    std::atomic<bool> held { false };
    cStickCopyJob::StepHook hook()
    {
        // The hook refers to this Hold through its pointer, so the Hold must exist for as long as
        // the hook can be called.
        return [this](const Item&, qint64 bytes) {
            // The call at the start of a file has a negative count and passes through, so the
            // block comes after bytes have been written.
            if (bytes > 0 && !held.exchange(true)) {
                inCopy.release();
                mayGo.acquire();
            }
        };
    }
};

} // namespace

class tst_stickcopyjob : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void copiesOnItsThreadAndSyncsFirst();
    void cancelMidFile_data();
    void cancelMidFile();
    void cancelBetweenFiles();
    void nextJobAfterCancel();
    void failuresAreNoSuccess_data();
    void failuresAreNoSuccess();
    void archiveHours_data();
    void archiveHours();
    void waitingHoursCopiedWhole_data();
    void waitingHoursCopiedWhole();
    void steelPeriod();
    void steelEverything();
    void selfDeletes();

private:
    // Made new in init() and dropped in cleanup(), so no test sees another's files or clock.
    std::unique_ptr<TempRoot> m_root;
    std::unique_ptr<cManualClock> m_clock;
};

void tst_stickcopyjob::init()
{
    // The root comes first, since the relative folders made below must land in it.
    m_root = std::make_unique<TempRoot>();
    QVERIFY(m_root->isValid());
    QVERIFY(QDir().mkpath(stick));
    QVERIFY(QDir().mkpath(QStringLiteral("./archive/data")));
    m_clock = std::make_unique<cManualClock>(now);
    // The clock is installed as a raw pointer; m_clock stays the owner.
    cClock::setInstance(m_clock.get());
}

void tst_stickcopyjob::cleanup()
{
    // The global clock is detached before the object is destroyed, otherwise cClock would be left
    // with a dangling pointer.
    cClock::setInstance(nullptr);
    m_clock.reset();
    m_root.reset();
}

void tst_stickcopyjob::copiesOnItsThreadAndSyncsFirst()
{
    QVERIFY(writeFile("a.txt", "first"));
    QVERIFY(writeFile("b.txt", "second"));
    // 16 bytes on the stick against 5 in the source: overwriting without truncating would leave
    // the old tail behind.
    QVERIFY(writeFile(stick + "a.txt", "stale and longer"));
    cStickCopyJob job(fixed({ { Item::Replace, "a.txt", stick + "a.txt" },
        { Item::Replace, "b.txt", stick + "b.txt" } }));
    // Filled by the hook on the worker thread without a lock, and read here after run() has
    // returned.
    QList<QThread*> threads;
    job.setStepHook([&threads](const Item&, qint64 bytes) {
        // The start call comes once per file, so two files give two entries however many chunks
        // they take.
        if (bytes < 0)
            threads << QThread::currentThread();
    });
    bool syncedBefore = false;
    // Looks at the command log at the moment finished arrives. A check after run() would not show
    // that the sync came before the signal.
    connect(&job, &cStickCopyJob::finished, this,
        [&syncedBefore] { syncedBefore = cCommandRunner::recorded().contains("sync"); });
    QSignalSpy progress(&job, &cStickCopyJob::progress);
    QCOMPARE(job.state(), cStickCopyJob::State::Ready);

    const Result r = run(job);
    QCOMPARE(job.state(), cStickCopyJob::State::Finished);
    QVERIFY(r.succeeded());
    QCOMPARE(r.total, 2);
    QCOMPARE(r.copied, 2);
    QVERIFY(syncedBefore);
    QCOMPARE(readFile(stick + "a.txt"), QByteArray("first"));
    QCOMPARE(readFile(stick + "b.txt"), QByteArray("second"));
    // Every file was copied by the job's worker, not by this thread.
    QCOMPARE(threads.size(), 2);
    for (QThread* t : qAsConst(threads)) {
        QVERIFY(t != QThread::currentThread());
        QCOMPARE(t, job.workerThread());
    }
    // Two files give three signals, one more than the files, the last being (2, 2). QTRY keeps the
    // event loop going in case some are still queued.
    QTRY_COMPARE(progress.size(), 3);
    QCOMPARE(progress.last(), QVariantList({ 2, 2 }));
}

// The older copy separates "target never appears" from "target stays as it was"; the third row
// sends the same interruption through the archive hour kind.
void tst_stickcopyjob::cancelMidFile_data()
{
    QTest::addColumn<bool>("older");
    QTest::addColumn<int>("kind");
    QTest::newRow("new file") << false << int(Item::Replace);
    QTest::newRow("over an older copy") << true << int(Item::Replace);
    QTest::newRow("archive hour") << false << int(Item::ArchiveHour);
}

void tst_stickcopyjob::cancelMidFile()
{
    QFETCH(bool, older);
    QFETCH(int, kind);
    // A finished hour's path, so that the same source also suits the ArchiveHour row.
    const QString source = ArchiveFixture::finishedPath(QDateTime(QDate(2024, 3, 4), QTime(9, 0)));
    const QString target = stick + "big.dat";
    QVERIFY(makeBig(source));
    if (older)
        QVERIFY(writeFile(target, "older copy"));
    // The second item must never reach the stick: the cancel ends the whole job, not just the
    // current file.
    cStickCopyJob job(fixed(
        { { Item::Kind(kind), source, target }, { Item::Replace, source, stick + "next.dat" } }));
    Hold hold;
    job.setStepHook(hold.hook());
    QSignalSpy finished(&job, &cStickCopyJob::finished);
    job.start();
    // Blocks this thread without running its event loop, which is fine because the worker needs
    // nothing from it to reach the first chunk.
    QVERIFY(hold.inCopy.tryAcquire(1, 60000));
    // Mid-file: the bytes so far stand under the temporary name only.
    QCOMPARE(job.state(), cStickCopyJob::State::Running);
    QVERIFY(QFileInfo(cStickFiles::partName(target)).size() > 0);
    QCOMPARE(QFileInfo::exists(target), older);

    // The worker is still held, so Cancelling can be observed reliably; the job cannot end before
    // mayGo is released.
    job.cancel();
    QCOMPARE(job.state(), cStickCopyJob::State::Cancelling);
    QVERIFY(job.isCancelled());
    hold.mayGo.release();
    QVERIFY(finished.wait(60000));
    const Result r = finished.first().first().value<Result>();
    QVERIFY(r.cancelled);
    QVERIFY(!r.succeeded());
    // The interrupted file counts neither as copied nor as failed; the cancelled flag alone keeps
    // the job from being a success.
    QCOMPARE(r.copied, 0);
    QCOMPARE(r.failed, 0);
    QVERIFY(!QFileInfo::exists(cStickFiles::partName(target)));
    if (older)
        QCOMPARE(readFile(target), QByteArray("older copy"));
    else
        QVERIFY(!QFileInfo::exists(target));
    QVERIFY(!QFileInfo::exists(stick + "next.dat"));
    // The cancel removes the temporary file on the stick and must leave the source at its full
    // size.
    QCOMPARE(QFileInfo(source).size(), bigSize);
}

void tst_stickcopyjob::cancelBetweenFiles()
{
    QVERIFY(writeFile("a.txt", "first"));
    QVERIFY(writeFile("b.txt", "second"));
    cStickCopyJob job(fixed({ { Item::Replace, "a.txt", stick + "a.txt" },
        { Item::Replace, "b.txt", stick + "b.txt" } }));
    // cancel() is called on the worker thread here, as b.txt begins. By then a.txt is complete, so
    // exactly one file counts as copied.
    job.setStepHook([&job](const Item& item, qint64 bytes) {
        if (bytes < 0 && item.source == "b.txt")
            job.cancel();
    });
    const Result r = run(job);
    QVERIFY(r.cancelled);
    QCOMPARE(r.copied, 1);
    QCOMPARE(readFile(stick + "a.txt"), QByteArray("first"));
    QVERIFY(!QFileInfo::exists(stick + "b.txt"));
    // What was copied is still synced to the stick.
    QVERIFY(r.synced);
}

// A new export while a cancelled one winds down waits for it, then copies
// the whole file.
void tst_stickcopyjob::nextJobAfterCancel()
{
    const QString target = stick + "big.dat";
    QVERIFY(makeBig("big.dat"));
    // Both jobs have the same target and so the same temporary name. If they overlapped, the first
    // one's clean-up could take away the second one's file.
    const QList<Item> items { { Item::Replace, "big.dat", target } };
    auto first = std::make_unique<cStickCopyJob>(fixed(items));
    Hold hold;
    first->setStepHook(hold.hook());
    QSignalSpy firstDone(first.get(), &cStickCopyJob::finished);
    first->start();
    QVERIFY(hold.inCopy.tryAcquire(1, 60000));
    first->cancel();

    cStickCopyJob second(fixed(items));
    QSignalSpy secondDone(&second, &cStickCopyJob::finished);
    second.start();
    // A waiting job already reports Running, but with nothing done, because the first worker is
    // still held in its hook.
    QCOMPARE(second.state(), cStickCopyJob::State::Running);
    QCOMPARE(second.done(), 0);
    hold.mayGo.release();
    QTRY_COMPARE_WITH_TIMEOUT(firstDone.size(), 1, 60000);
    QVERIFY(firstDone.first().first().value<Result>().cancelled);
    // Polls the count instead of calling wait(): the second signal may have arrived while the loop
    // ran for the first, and wait() would then look for another one.
    QTRY_COMPARE_WITH_TIMEOUT(secondDone.size(), 1, 60000);
    const Result r = secondDone.first().first().value<Result>();
    QVERIFY(r.succeeded());
    QCOMPARE(QFileInfo(target).size(), bigSize);
    QVERIFY(!QFileInfo::exists(cStickFiles::partName(target)));
}

// The first three faults hit the file: one failure, yet the stick is still synced. The sync faults
// leave the file count clean, and the job must still not be a success.
void tst_stickcopyjob::failuresAreNoSuccess_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("failed");
    QTest::addColumn<bool>("synced");
    QTest::newRow("folder gone") << "folder" << 1 << true;
    QTest::newRow("folder in the way") << "in the way" << 1 << true;
    QTest::newRow("source vanished") << "source" << 1 << true;
    QTest::newRow("sync failed") << "sync.exit" << 0 << false;
    QTest::newRow("sync hung") << "sync.timeout" << 0 << false;
}

void tst_stickcopyjob::failuresAreNoSuccess()
{
    QFETCH(QString, fault);
    QFETCH(int, failed);
    QFETCH(bool, synced);
    QVERIFY(writeFile("a.txt", "first"));
    QString target = stick + "a.txt";
    QString source = "a.txt";
    if (fault == "folder")
        target = stick + "gone/a.txt";
    else if (fault == "in the way")
        QVERIFY(writeFile(target + "/keep", "x"));
    else if (fault == "source")
        source = "missing.txt";
    else
        QVERIFY(m_root->write("commands.replies/" + fault, "1"));
    cStickCopyJob job(fixed({ { Item::Replace, source, target } }));
    const Result r = run(job);
    QVERIFY(!r.succeeded());
    QVERIFY(!r.cancelled);
    QCOMPARE(r.failed, failed);
    QCOMPARE(r.synced, synced);
    QVERIFY(!QFileInfo::exists(cStickFiles::partName(target)));
    // The folder in the way must survive with its content; replacing the target may not clear it.
    if (fault == "in the way")
        QVERIFY(QFileInfo::exists(target + "/keep"));
}

void tst_stickcopyjob::archiveHours_data()
{
    QTest::addColumn<bool>("decode");
    QTest::newRow("raw") << false;
    QTest::newRow("csv") << true;
}

// One day: the finished hours of the data folder and the current hour, read
// from a copy; hours never recorded are counted, not failed.
void tst_stickcopyjob::archiveHours()
{
    QFETCH(bool, decode);
    const ArchiveFixture::Counts counts { 2, 0, 0, 0, 0, 0, 0 };
    const QDateTime finished(QDate(2024, 3, 5), QTime(9, 0));
    const QDateTime current(QDate(2024, 3, 5), QTime(13, 0));
    QVERIFY(ArchiveFixture::write(ArchiveFixture::finishedPath(finished),
        ArchiveFixture::series(ArchiveFixture::timeOf(finished), 20, counts)));
    QVERIFY(ArchiveFixture::write(ArchiveFixture::currentPath(current),
        ArchiveFixture::series(ArchiveFixture::timeOf(current), 10, counts)));
    // Outside the day.
    const QDateTime old(QDate(2024, 3, 1), QTime(9, 0));
    QVERIFY(ArchiveFixture::write(ArchiveFixture::finishedPath(old),
        ArchiveFixture::series(ArchiveFixture::timeOf(old), 5, counts)));

    const QString dest = stick + "archive/";
    const Result r = copyOneDay(dest, decode);
    QVERIFY(r.succeeded());
    // One more than the 24 hours of a day. The 2 recorded hours and 23 absent ones account for the
    // full count.
    QCOMPARE(r.total, 25);
    QCOMPARE(r.copied, 2);
    QCOMPARE(r.absent, 23);
    const QString ext = decode ? ".csv" : ".dat";
    // entryList() sorts by name, so hour 09 stands before 13. The exact list also shows that no
    // temporary file or hour from outside the day was left there.
    QCOMPARE(QDir(dest).entryList(QDir::Files),
        QStringList({ "2024_03_05-09" + ext, "2024_03_05-13" + ext }));
    for (const QDateTime& hour : { finished, current }) {
        const QString name = cArchiveCodec::hourName(hour);
        // The current hour lies in a different folder from the finished ones, so the expected
        // bytes must be read from the matching path.
        const QString path = hour == current ? ArchiveFixture::currentPath(hour)
                                             : ArchiveFixture::finishedPath(hour);
        const QByteArray expected = expectedCopy(path, decode);
        // readFile() gives empty bytes on an error, and two empty results would compare equal.
        QVERIFY(!expected.isEmpty());
        QCOMPARE(readFile(dest + name + ext), expected);
    }
    // The copy of the current hour is gone again.
    QCOMPARE(QDir("./archive").entryList({ "*.dat1*" }, QDir::Files), QStringList());
}

void tst_stickcopyjob::waitingHoursCopiedWhole_data()
{
    archiveHours_data();
}

// Finished hours whose move failed wait in "./archive/": hour 11 with its
// first 152 of 314 records in "data/", hour 10 whole. Each reaches the stick
// whole, once.
void tst_stickcopyjob::waitingHoursCopiedWhole()
{
    QFETCH(bool, decode);
    const ArchiveFixture::Counts counts { 1, 0, 0, 0, 0, 0, 0 };
    const QDateTime h10(QDate(2024, 3, 5), QTime(10, 0));
    const QDateTime h11(QDate(2024, 3, 5), QTime(11, 0));
    const QList<sTickCh> hour11
        = ArchiveFixture::series(ArchiveFixture::timeOf(h11), 314, counts, 2000);
    const QList<sTickCh> hour10 = ArchiveFixture::series(ArchiveFixture::timeOf(h10), 20, counts);
    // mid(0, 152) takes records 0 to 151 and mid(152) the remaining 162, so the two files overlap
    // nowhere and together hold the 314 records.
    QVERIFY(ArchiveFixture::write(ArchiveFixture::finishedPath(h11), hour11.mid(0, 152)));
    QVERIFY(ArchiveFixture::write(ArchiveFixture::currentPath(h11), hour11.mid(152)));
    QVERIFY(ArchiveFixture::write(ArchiveFixture::currentPath(h10), hour10));

    const QString dest = stick + "archive/";
    const Result r = copyOneDay(dest, decode);
    QVERIFY(r.succeeded());
    // Three source files but two copies: both parts of hour 11 count as one.
    QCOMPARE(r.copied, 2);
    QCOMPARE(r.failed, 0);
    const QString ext = decode ? ".csv" : ".dat";
    QCOMPARE(QDir(dest).entryList(QDir::Files),
        QStringList({ "2024_03_05-10" + ext, "2024_03_05-11" + ext }));
    for (const auto& hour : { qMakePair(h10, hour10), qMakePair(h11, hour11) }) {
        // The full record list is written as a single file for comparison, so the joined parts
        // must match an hour that was never split, with no record lost or doubled.
        QVERIFY(ArchiveFixture::write(QStringLiteral("expected.dat"), hour.second));
        QCOMPARE(readFile(dest + cArchiveCodec::hourName(hour.first) + ext),
            expectedCopy(QStringLiteral("expected.dat"), decode));
    }
    QCOMPARE(QDir("./archive").entryList({ "*.dat1*" }, QDir::Files), QStringList());
}

void tst_stickcopyjob::steelPeriod()
{
    const QString base = "./archive/";
    // On the clock's day, so both files of 5 March carry a time of that day, B ten minutes after
    // A.
    const QDateTime noon(now.date(), QTime(12, 0));
    // Today two, newest first; six days ago one; seven days ago one (outside).
    QVERIFY(writeFile(base + "steel_A-2024_03_05-08_00_00.json", "today early"));
    QVERIFY(writeFile(base + "steel_B-2024_03_05-09_00_00.json", "today late"));
    // This file and the next keep the real time of the test run. The date in the name therefore
    // has to decide whether they belong to the period.
    QVERIFY(writeFile(base + "steel_A-2024_02_28-10_00_00.json", "six days ago"));
    QVERIFY(writeFile(base + "steel_A-2024_02_27-10_00_00.json", "seven days ago"));
    QVERIFY(setMtime(base + "steel_A-2024_03_05-08_00_00.json", noon.addSecs(-600)));
    QVERIFY(setMtime(base + "steel_B-2024_03_05-09_00_00.json", noon));
    // One already on the stick stays as it is.
    QVERIFY(writeFile(stick + "steel_A-2024_03_05-08_00_00.json", "kept"));

    // Six days before 5 March 2024 is 28 February, as that year has a 29 February. The first day
    // belongs to the period.
    cStickCopyJob job(cStickCopyJob::steelPlan(base, stick, now.date().addDays(-6)));
    QStringList order;
    job.setStepHook([&order](const Item& item, qint64 bytes) {
        if (bytes < 0)
            order << QFileInfo(item.source).fileName();
    });
    const Result r = run(job);
    QVERIFY(r.succeeded());
    // Days run from old to new, while within a day the newest file comes first. The kept file is
    // listed too, since the hook is also called for it: 3 entries, 2 copied and 1 kept.
    QCOMPARE(order,
        QStringList({ "steel_A-2024_02_28-10_00_00.json", "steel_B-2024_03_05-09_00_00.json",
            "steel_A-2024_03_05-08_00_00.json" }));
    QCOMPARE(r.copied, 2);
    QCOMPARE(r.kept, 1);
    QCOMPARE(readFile(stick + "steel_A-2024_03_05-08_00_00.json"), QByteArray("kept"));
    QCOMPARE(readFile(stick + "steel_B-2024_03_05-09_00_00.json"), QByteArray("today late"));
    QVERIFY(!QFileInfo::exists(stick + "steel_A-2024_02_27-10_00_00.json"));
}

void tst_stickcopyjob::steelEverything()
{
    const QString base = "./archive/";
    QVERIFY(writeFile(base + "steel_A-2020_01_01-10_00_00.json", "old"));
    QVERIFY(writeFile(base + "steel_B-2024_03_05-09_00_00.json", "new"));
    QVERIFY(writeFile(base + "other.json", "not a measurement"));
    // A null date sets no lower limit, so the file from 2020 is taken as well. "other.json" is
    // left out by its name.
    cStickCopyJob job(cStickCopyJob::steelPlan(base, stick, QDate()));
    const Result r = run(job);
    QVERIFY(r.succeeded());
    QCOMPARE(r.copied, 2);
    QCOMPARE(QDir(stick).entryList(QDir::Files),
        QStringList({ "steel_A-2020_01_01-10_00_00.json", "steel_B-2024_03_05-09_00_00.json" }));

    // Nothing in the period: nothing to copy, nothing to sync.
    QVERIFY(QFile::remove(m_root->file("commands.log")) || !QFileInfo::exists("commands.log"));
    // The start date lies after both measurements, which gives an empty plan.
    cStickCopyJob none(cStickCopyJob::steelPlan(base, stick, QDate(2030, 1, 1)));
    const Result empty = run(none);
    QCOMPARE(empty.total, 0);
    QVERIFY(!cCommandRunner::recorded().contains("sync"));
}

// An owner may forget the job: it ends and deletes itself.
void tst_stickcopyjob::selfDeletes()
{
    QVERIFY(writeFile("a.txt", "first"));
    // QPointer turns null when the job is destroyed, which lets the test watch the deletion
    // without owning the job.
    QPointer<cStickCopyJob> job
        = new cStickCopyJob(fixed({ { Item::Replace, "a.txt", stick + "a.txt" } }));
    // Set before start(), so that it is in place however quickly the job ends.
    job->setAutoDelete(true);
    job->start();
    // Polling keeps the event loop running, which the job's end and a deferred deletion depend on.
    QTRY_VERIFY_WITH_TIMEOUT(!job, 60000);
    QCOMPARE(readFile(stick + "a.txt"), QByteArray("first"));
}

// The job needs an event loop for its signals but no GUI, so a core application is enough.
QTEST_GUILESS_MAIN(tst_stickcopyjob)
#include "tst_stickcopyjob.moc"
