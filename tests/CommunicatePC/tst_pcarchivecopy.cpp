#include "Archive/cArchivator.h"
#include "Archive/cArchiveCodec.h"
#include "Channels/ChannelOptions.h"
#include "CommunicatePC/cPcLinkCommands.h"
#include "CommunicatePC/cPcLinkFramer.h"
#include "Core/registry.h"
#include "support/ArchiveFixture.h"
#include "support/DrivenClock.h"
#include "support/FileSizeLimit.h"
#include "support/RegistryCleanup.h"
#include "support/TempRoot.h"

#include <QSemaphore>
#include <QThreadPool>
#include <QtTest>

#include <memory>

// The PC's "PrepareCurrentArchiveFile" against the hour files it copies: what
// "data/" holds after the request (the file the PC downloads) and after the
// writer's move of that hour, for each state the two places can be in (an
// earlier run of the hour that stayed in "data/", an earlier request's copy,
// a copy cut short, no room on the card, the hour moved before the request's
// copy ran), and with the writer recording and changing the hour while the
// requests come. Every record of the hour is there once at every step.
namespace {

const QDate day(2024, 3, 5);
const QDateTime hour13(day, QTime(13, 0));
const ArchiveFixture::Counts counts { 1, 1, 0, 0, 0, 0, 0 };
// What a place holds when it holds no file.
const QByteArray absent = "(no file)";

QString finished()
{
    return ArchiveFixture::finishedPath(hour13);
}

QString current()
{
    return ArchiveFixture::currentPath(hour13);
}

QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : absent;
}

void lay(const QString& path, const QByteArray& bytes)
{
    if (bytes != absent)
        QVERIFY(ArchiveFixture::write(path, bytes));
}

// n records from moment on, record k with the value base + k.
QByteArray run(const QDateTime& moment, int n, float base)
{
    return ArchiveFixture::bytes(ArchiveFixture::series(ArchiveFixture::timeOf(moment), n, counts,
        500, [base](sTickCh& r, int k) { r.analogIn[0] = base + float(k); }));
}

// The first n records of bytes.
QByteArray firstRecords(const QByteArray& bytes, int n)
{
    QByteArray out;
    const QList<sTickCh> records = cArchiveCodec::readHourRecords(bytes);
    for (int i = 0; i < n && i < records.size(); ++i)
        out += cArchiveCodec::hourRecord(records.at(i));
    return out;
}

// Each record as "time value", in file order.
QStringList recordsOf(const QByteArray& bytes)
{
    QStringList out;
    if (bytes == absent)
        return out;
    for (const sTickCh& r : cArchiveCodec::readHourRecords(bytes))
        out << QStringLiteral("%1 %2").arg(r.time).arg(double(r.analogIn[0]));
    return out;
}

int repeats(const QStringList& records)
{
    return records.size() - int(QSet<QString>(records.begin(), records.end()).size());
}

void request(cPcLinkCommands& commands)
{
    cPcLinkMessage message;
    message.tag = "PrepareCurrentArchiveFile";
    commands.handle(message);
}

// The record of one tick of the writer: analog input 1 reads value.
void tickWith(cArchivator& writer, cManualClock& clock, float value)
{
    listAnalogIn.at(0)->setCurrentValue(value);
    writer.addTickSek();
    clock.advanceMSecs(500);
}

} // namespace

class tst_pcarchivecopy : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void requestKeepsEveryRecord_data();
    void requestKeepsEveryRecord();
    void requestsWhileRecording_data();
    void requestsWhileRecording();

private:
    std::unique_ptr<TempRoot> root;
    std::unique_ptr<DrivenClock> clock;
};

void tst_pcarchivecopy::init()
{
    root = std::make_unique<TempRoot>();
    QVERIFY(root->isValid());
    QVERIFY(QDir().mkpath(QStringLiteral("./archive/data")));
    clock = std::make_unique<DrivenClock>(QDateTime(day, QTime(13, 50)));
    auto* input = new ChannelOptions();
    input->setNumber(1);
    input->enabled = true;
    listAnalogIn.append(input);
}

void tst_pcarchivecopy::cleanup()
{
    QThreadPool::globalInstance()->waitForDone();
    deleteRegistryObjects();
    clock.reset();
    root.reset();
}

void tst_pcarchivecopy::requestKeepsEveryRecord_data()
{
    QTest::addColumn<QByteArray>("before"); // "data/"
    QTest::addColumn<QByteArray>("running"); // "./archive/"
    QTest::addColumn<qint64>("room"); // the largest file the card takes, 0 any
    QTest::addColumn<QByteArray>("copied"); // "data/" after the request
    QTest::addColumn<QByteArray>("moved"); // "data/" after the hour's move

    // An earlier run of hour 13 (the clock was set back into it and its
    // take-back failed), and the running one.
    const QByteArray earlier = run(QDateTime(day, QTime(13, 20)), 40, 1000);
    const QByteArray later = run(QDateTime(day, QTime(13, 5)), 30, 0);
    const QByteArray start = firstRecords(later, 12);
    const QByteArray torn = firstRecords(later, 13).left(start.size() + 5);

    QTest::newRow("no copy yet") << absent << later << qint64(0) << later << later;
    QTest::newRow("an earlier request's copy") << start << later << qint64(0) << later << later;
    QTest::newRow("an earlier request's copy cut short")
        << torn << later << qint64(0) << later << later;
    QTest::newRow("the same records copied before")
        << later << later << qint64(0) << later << later;
    QTest::newRow("an earlier request's copy, no room for the new one")
        << start << later << qint64(later.size() - 1) << start << later;
    QTest::newRow("an earlier run of the hour")
        << earlier << later << qint64(0) << earlier + later << earlier + later;
    QTest::newRow("an earlier run cut short")
        << earlier + later.left(7) << later << qint64(0) << earlier + later << earlier + later;
    QTest::newRow("an earlier run and an earlier request's copy")
        << earlier + start << later << qint64(0) << earlier + later << earlier + later;
    // The card full at several bytes of the join.
    for (const qint64 room : { qint64(1), qint64(earlier.size() / 2), qint64(earlier.size() + 3),
             qint64(earlier.size() + later.size() - 1) })
        QTest::addRow("an earlier run, room for %lld bytes of the join", room)
            << earlier << later << room << earlier << earlier + later;
    // A take-back cut short: the running file is the start of the finished one.
    QTest::newRow("every record there already")
        << earlier << firstRecords(earlier, 25) << qint64(0) << earlier << earlier;
    // The writer moved the hour between the request and its copy.
    QTest::newRow("the hour moved meanwhile")
        << earlier + later << absent << qint64(0) << earlier + later << earlier + later;
    QTest::newRow("the hour moved meanwhile, a single run")
        << later << absent << qint64(0) << later << later;
    QTest::newRow("no file of the hour anywhere")
        << absent << absent << qint64(0) << absent << absent;
}

void tst_pcarchivecopy::requestKeepsEveryRecord()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, running);
    QFETCH(qint64, room);
    QFETCH(QByteArray, copied);
    QFETCH(QByteArray, moved);
    lay(finished(), before);
    lay(current(), running);

    cPcLinkCommands commands;
    {
        std::unique_ptr<FileSizeLimit> full;
        if (room > 0) {
            full = std::make_unique<FileSizeLimit>(room);
            QVERIFY(full->isSet());
        }
        request(commands);
        QThreadPool::globalInstance()->waitForDone();
    }
    const QByteArray afterRequest = contentOf(finished());
    QCOMPARE(recordsOf(afterRequest).size(), recordsOf(copied).size());
    QCOMPARE(recordsOf(afterRequest), recordsOf(copied));
    QCOMPARE(afterRequest, copied);
    QCOMPARE(contentOf(current()), running); // the writer's file is only read
    QCOMPARE(QDir(QStringLiteral("./archive/data")).entryList(QDir::Files | QDir::Hidden),
        copied == absent ? QStringList() : QStringList { QStringLiteral("2024_03_05-13.dat") });

    // Hour 13 is over: the writer's start moves it into "data/".
    clock->set(QDateTime(day, QTime(14, 0, 30)));
    {
        cArchivator writer;
    }
    const QByteArray afterMove = contentOf(finished());
    QCOMPARE(recordsOf(afterMove).size(), recordsOf(moved).size());
    QCOMPARE(afterMove, moved);
    QCOMPARE(contentOf(current()), absent);
}

void tst_pcarchivecopy::requestsWhileRecording_data()
{
    QTest::addColumn<bool>("earlierRun");
    QTest::addColumn<bool>("inStep"); // each tick's file work done before the next tick
    QTest::addColumn<int>("every"); // ticks between two requests
    QTest::addColumn<int>("first"); // the tick of the first request
    // Ticks for which the thread pool runs no request's copy, from four
    // ticks before the hour change on (busy with other work): those named
    // after hour 13 find it moved.
    QTest::addColumn<int>("held");
    for (const bool earlierRun : { true, false }) {
        const char* runs = earlierRun ? "after an earlier run" : "one run";
        for (const bool inStep : { true, false })
            for (const int every : { 1, 3, 7 })
                for (const int first : { 0, 2 })
                    QTest::addRow("%s, %s, every %d ticks from tick %d", runs,
                        inStep ? "files in step" : "files behind", every, first)
                        << earlierRun << inStep << every << first << 0;
        for (const int every : { 1, 3 })
            QTest::addRow("%s, every %d ticks, copies held over the hour change", runs, every)
                << earlierRun << true << every << 0 << 8;
    }
}

// Requests while the writer records the last two minutes of hour 13 and the
// first of hour 14: the request's copy runs beside the appends and, at the
// hour change, beside the move of hour 13 that it races (a request on each
// of the four ticks either side of the change). The writer's file thread
// keeps pace with the ticks, or falls behind them (a slow card), when the
// requests find its appends and its move later.
void tst_pcarchivecopy::requestsWhileRecording()
{
    QFETCH(bool, earlierRun);
    QFETCH(bool, inStep);
    QFETCH(int, every);
    QFETCH(int, first);
    QFETCH(int, held);
    const QByteArray earlier
        = earlierRun ? run(QDateTime(day, QTime(13, 20)), 40, 1000) : QByteArray();
    // Hour 13 began again at 13:05 (the clock set back); the writer goes on
    // with it.
    const QByteArray begun = run(QDateTime(day, QTime(13, 5)), 6, 500);
    lay(finished(), earlierRun ? earlier : absent);
    lay(current(), begun);
    clock->set(QDateTime(day, QTime(13, 58)));

    cPcLinkCommands commands;
    cArchivator writer;
    const int ticksOf13 = 2 * 120;
    const int ticks = ticksOf13 + 2 * 60;
    QStringList expected = recordsOf(earlier + begun);
    QThreadPool* pool = QThreadPool::globalInstance();
    const int poolThreads = pool->maxThreadCount();
    QSemaphore poolBusy;
    for (int k = 0; k < ticks; ++k) {
        if (held > 0 && k == ticksOf13 - 4) {
            pool->waitForDone();
            pool->setMaxThreadCount(1);
            pool->start([&poolBusy] { poolBusy.acquire(); });
        }
        if (held > 0 && k == ticksOf13 - 4 + held)
            poolBusy.release();
        if ((k >= first && (k - first) % every == 0) || qAbs(k - ticksOf13) <= 4)
            request(commands);
        const QDateTime moment = clock->now();
        tickWith(writer, *clock, float(k));
        if (inStep)
            writer.waitForFileWork();
        if (k < ticksOf13)
            expected << QStringLiteral("%1 %2").arg(ArchiveFixture::timeOf(moment)).arg(k);
    }
    writer.waitForFileWork();
    pool->waitForDone();
    pool->setMaxThreadCount(poolThreads);

    const QStringList stored = recordsOf(contentOf(finished()));
    QCOMPARE(repeats(stored), 0);
    QCOMPARE(stored.size(), expected.size());
    QCOMPARE(stored, expected);
    QCOMPARE(contentOf(current()), absent);
    // Hour 14's copy is the start of its running file (a request behind the
    // files may have found no file of hour 14 yet).
    const QByteArray copy14 = contentOf(ArchiveFixture::finishedPath(QDateTime(day, QTime(14, 0))));
    QVERIFY(copy14 != absent || !inStep);
    if (copy14 != absent)
        QVERIFY(contentOf(ArchiveFixture::currentPath(QDateTime(day, QTime(14, 0))))
                    .startsWith(copy14));
}

QTEST_GUILESS_MAIN(tst_pcarchivecopy)
#include "tst_pcarchivecopy.moc"
