/*
 * Drives cLogger through its whole cycle: addMess() queues entries, writeMess() or the logger's
 * own timer appends them to Log.txt as one JSON object per line, and MessRead() parses them back.
 * Each test works in its own TempRoot, where it can prepare, block or inspect the file. Beyond the
 * format, the tests pin down batching, trimming by size, tolerance of damaged lines, and what
 * happens to queued entries while the file cannot be written or a write stops halfway.
 */
#include "Core/cLogger.h"
#include "Drivers/cClock.h"
#include "Drivers/cCommandRunner.h"
#include "support/TempRoot.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// Splitting text that ends with a line feed leaves an empty last piece, which is removed. A
// missing or empty file gives an empty list, while blank lines in the middle are kept.
QList<QByteArray> fileLines(const TempRoot& root)
{
    QList<QByteArray> lines = root.read("Log.txt").split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Counts the "sync" commands the command runner has recorded; the tests use it to tell one batch
// from many single writes.
int countSyncs()
{
    return cCommandRunner::recorded().count(QStringLiteral("sync"));
}

// Lines of a given total size: `count` lines, each ending with a line feed.
QByteArray linesOfSize(int count, int totalBytes)
{
    QByteArray out;
    // The remainder is spread over the last lines, one byte each. For 524288 bytes in 1000 lines,
    // base is 524 and 288 are left over: 712 lines of 524 bytes and 288 of 525 add up exactly.
    const int base = totalBytes / count;
    const int longer = totalBytes % count;
    for (int i = 0; i < count; ++i) {
        // Length without the line feed, hence the -1. It must be at least 7, the size of the
        // number and the space, or the total would come out wrong.
        const int len = base + (i >= count - longer ? 1 : 0) - 1;
        QByteArray line = QByteArray::number(i).rightJustified(6, '0') + ' ';
        line += QByteArray(len - line.size(), 'x');
        out += line + '\n';
    }
    return out;
}

// Shared by collect() and the test that installs it. A Qt message handler is a plain function
// without a context argument, so the list has to live outside it; clear it before each use.
QStringList debugMessages;
void collect(QtMsgType, const QMessageLogContext&, const QString& msg)
{
    debugMessages << msg;
}

} // namespace

class tst_logger : public QObject
{
    Q_OBJECT

private slots:
    void entryFormat();
    void nothingLoggedLeavesFileAlone();
    void twoThreadsOneBatchPerSecond();
    void bigBacklogWrittenAtOnce();
    void trims_data();
    void trims();
    void readSkipsDamagedLines();
    void readWithoutFile();
    void unwritableLogKeepsEntries();
    void unwritableLogQueueIsBounded();
    void partlyWrittenBatchKeepsOnlyTheRest();
};

void tst_logger::entryFormat()
{
    TempRoot root;
    cManualClock clock(QDateTime(QDate(2026, 3, 3), QTime(9, 5, 7)));
    cClock::setInstance(&clock);
    cLogger log;
    log.addMess(QStringLiteral("Программа запущена \"x\""), 4, 5);
    // The manual clock is removed before writing, yet the file must show 09:05:07: the time is
    // taken when an entry is added, not when it is written. It also keeps the global pointer from
    // outliving the local clock.
    cClock::setInstance(nullptr);
    log.writeMess();
    QCOMPARE(root.read("Log.txt"),
        QByteArray("{\"C\":5,\"D\":\"03/03/26\",\"M\":\"Программа запущена \\\"x\\\"\","
                   "\"S\":4,\"T\":\"09:05:07\"}\n"));
    QCOMPARE(countSyncs(), 1);
    const QJsonArray entries = log.MessRead();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(
        entries.at(0).toObject().value("M").toString(), QStringLiteral("Программа запущена \"x\""));
}

void tst_logger::nothingLoggedLeavesFileAlone()
{
    TempRoot root;
    cLogger log;
    log.writeMess();
    // An empty queue must not even create the file, nor cost a sync.
    QVERIFY(!QFileInfo::exists(root.file("Log.txt")));
    QCOMPARE(countSyncs(), 0);
}

void tst_logger::twoThreadsOneBatchPerSecond()
{
    TempRoot root;
    cLogger log;
    const int perThread = 200;
    auto producer = [&log](const QString& tag) {
        for (int i = 0; i < perThread; ++i)
            log.addMess(tag + QString::number(i), 2, 5);
    };
    QScopedPointer<QThread> a(QThread::create(producer, QStringLiteral("a")));
    QScopedPointer<QThread> b(QThread::create(producer, QStringLiteral("b")));
    a->start();
    b->start();
    // Both producers must have finished before entries are counted, and their threads must not be
    // destroyed while running.
    QVERIFY(a->wait(30000) && b->wait(30000));

    // The once-a-second timer writes them; every entry arrives, each thread's in order.
    QTRY_COMPARE_WITH_TIMEOUT(fileLines(root).size(), 2 * perThread, 10000);
    // The threads may interleave in any way, so each has its own counter. An entry lost, doubled
    // or swapped within one thread breaks the sequence at that point.
    int nextA = 0;
    int nextB = 0;
    for (const QJsonValue& v : log.MessRead()) {
        const QString m = v.toObject().value("M").toString();
        if (m.startsWith('a'))
            QCOMPARE(m, QStringLiteral("a%1").arg(nextA++));
        else
            QCOMPARE(m, QStringLiteral("b%1").arg(nextB++));
    }
    QCOMPARE(nextA, perThread);
    QCOMPARE(nextB, perThread);
    // Batched: one sync per written second, not per entry.
    QVERIFY(countSyncs() >= 1);
    // Leaves room for batches falling on neighbouring timer ticks, but is far below the 400 syncs
    // that one per entry would need.
    QVERIFY(countSyncs() <= 3);
}

void tst_logger::bigBacklogWrittenAtOnce()
{
    TempRoot root;
    cLogger log;
    for (int i = 0; i < 150; ++i)
        log.addMess(QString::number(i), 2, 0);
    // Has to be announced before writeMess(). Qt Test also fails the test if the message never
    // comes, so this checks the warning as well as silencing it.
    QTest::ignoreMessage(QtDebugMsg, "!!! qLog > 100 !!!");
    log.writeMess();
    QCOMPARE(fileLines(root).size(), 150);
    QCOMPARE(countSyncs(), 1);
}

void tst_logger::trims_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("expectKept"); // old lines kept of 1000
    // The two rows sit on either side of the limit of 524288 bytes. Reaching it exactly already
    // trims, dropping 100 of the 1000 lines.
    QTest::newRow("524288 bytes loses the oldest tenth") << 524288 << 900;
    QTest::newRow("524287 bytes is kept") << 524287 << 1000;
}

void tst_logger::trims()
{
    QFETCH(int, size);
    QFETCH(int, expectKept);
    TempRoot root;
    const QByteArray old = linesOfSize(1000, size);
    QCOMPARE(old.size(), size);
    QVERIFY(root.write("Log.txt", old));

    cLogger log;
    // With 524287 old bytes this entry takes the file past the limit, yet that row keeps all old
    // lines: the size is judged before the new entry is counted.
    log.addMess(QStringLiteral("new"), 2, 5);
    log.writeMess();

    const QList<QByteArray> oldLines = old.split('\n').mid(0, 1000);
    const QList<QByteArray> lines = fileLines(root);
    QCOMPARE(lines.size(), expectKept + 1);
    // Compares with the tail of the old content: for 900 kept lines it starts at index 100, so the
    // oldest must go and the rest stay unchanged and in order.
    QCOMPARE(lines.mid(0, expectKept), oldLines.mid(1000 - expectKept));
    QVERIFY(lines.last().contains("\"M\":\"new\""));
    // No temporary file is left beside the log.
    QCOMPARE(QDir(root.path()).entryList({ "Log.txt*" }, QDir::Files), QStringList { "Log.txt" });
}

void tst_logger::readSkipsDamagedLines()
{
    TempRoot root;
    const QByteArray first = cLogger::formatEntry(QDateTime::currentDateTime(), "one", 2, 5);
    const QByteArray cut = cLogger::formatEntry(QDateTime::currentDateTime(), "two", 2, 5);
    const QByteArray third = cLogger::formatEntry(QDateTime::currentDateTime(), "three", 2, 5);
    // In turn: a good line, one cut in half, an empty one, a good one, an array holding an object
    // and a number, and bytes that are not JSON.
    QVERIFY(root.write("Log.txt",
        first + '\n' + cut.left(cut.size() / 2) + "\n\n" + third
            + "\n[{\"M\":\"four\"},5]\ngarbage\xff\n"));
    cLogger log;
    const QJsonArray entries = log.MessRead();
    QStringList texts;
    for (const QJsonValue& v : entries)
        texts << v.toObject().value("M").toString();
    // The array line gives its elements as entries. The number 5 is no object, so toObject() is
    // empty and its text reads as "".
    QCOMPARE(texts, QStringList({ "one", "three", "four", "" }));
}

void tst_logger::readWithoutFile()
{
    TempRoot root;
    cLogger log;
    QVERIFY(log.MessRead().isEmpty());
}

void tst_logger::unwritableLogKeepsEntries()
{
    TempRoot root;
    QVERIFY(QDir().mkdir(root.file("Log.txt"))); // cannot be opened as a file
    cLogger log;
    log.addMess(QStringLiteral("first"), 2, 5);

    debugMessages.clear();
    // From here until the old handler is back, Qt messages land in debugMessages instead of the
    // test output. Keep checks out of this stretch: a failing one returns early and would leave
    // the handler installed.
    const QtMessageHandler old = qInstallMessageHandler(collect);
    log.writeMess();
    log.addMess(QStringLiteral("second"), 2, 5);
    log.writeMess();
    log.writeMess();
    qInstallMessageHandler(old);
    // Three writes failed in a row, but the failure is reported once, so a lasting fault does not
    // flood the output.
    QCOMPARE(debugMessages.filter(QStringLiteral("cannot open")).size(), 1);

    QVERIFY(QDir().rmdir(root.file("Log.txt")));
    log.writeMess();
    const QList<QByteArray> lines = fileLines(root);
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.at(0).contains("first"));
    QVERIFY(lines.at(1).contains("second"));
}

// A log that stays unwritable keeps only the newest entries; the dropped ones
// are counted and the count is written once, in front of the kept entries,
// when the file can be written again.
void tst_logger::unwritableLogQueueIsBounded()
{
    TempRoot root;
    QVERIFY(QDir().mkdir(root.file("Log.txt"))); // cannot be opened as a file
    cLogger log;
    const int limit = cLogger::queueLimit;
    // Goes 50 past the limit with no write in between: the bound is applied while adding, not only
    // when a write fails.
    for (int i = 0; i < limit + 50; ++i)
        log.addMess(QStringLiteral("entry %1").arg(i), 2, 5);
    QCOMPARE(log.queuedCount(), limit);
    QCOMPARE(log.droppedCount(), qint64(50));
    log.writeMess();
    for (int i = limit + 50; i < limit + 60; ++i)
        log.addMess(QStringLiteral("entry %1").arg(i), 2, 5);
    // This write fails as well and must neither lose queued entries nor reset the count, which
    // grows from 50 to 60.
    log.writeMess();
    QCOMPARE(log.queuedCount(), limit);
    QCOMPARE(log.droppedCount(), qint64(60));

    QVERIFY(QDir().rmdir(root.file("Log.txt")));
    log.writeMess();
    // Goes out in a second successful write, which shows that the note about lost entries is not
    // repeated.
    log.addMess(QStringLiteral("after"), 2, 5);
    log.writeMess();
    QCOMPARE(log.droppedCount(), qint64(0));
    QCOMPARE(log.queuedCount(), 0);

    const QJsonArray entries = log.MessRead();
    // The note, the kept entries and "after". Of entries 0 to limit + 59 the first 60 were
    // dropped, so entry 60 is at index 1 and entry limit + 59 at index limit.
    QCOMPARE(entries.size(), limit + 2);
    const QJsonObject note = entries.at(0).toObject();
    QCOMPARE(note.value(QStringLiteral("M")).toString(),
        QStringLiteral("Журнал событий не записывался, потеряно сообщений: 60"));
    QCOMPARE(note.value(QStringLiteral("S")).toInt(), 8);
    QCOMPARE(note.value(QStringLiteral("C")).toInt(), 0);
    QCOMPARE(
        entries.at(1).toObject().value(QStringLiteral("M")).toString(), QStringLiteral("entry 60"));
    QCOMPARE(entries.at(limit).toObject().value(QStringLiteral("M")).toString(),
        QStringLiteral("entry %1").arg(limit + 59));
    QCOMPARE(entries.at(limit + 1).toObject().value(QStringLiteral("M")).toString(),
        QStringLiteral("after"));
}

// A write that stops inside the batch (the file size limit here, a full
// card on the panel): the entries already in the file are not written again,
// and the cut one comes back whole on a line of its own.
void tst_logger::partlyWrittenBatchKeepsOnlyTheRest()
{
    TempRoot root;
    cLogger log;
    log.addMess(QStringLiteral("before"), 2, 5);
    log.writeMess();
    // Bytes already in the file; the size limit below applies to the whole file, so it has to be
    // added on.
    const qint64 start = QFileInfo(root.file("Log.txt")).size();
    QVERIFY(start > 0);
    for (int i = 0; i < 10; ++i)
        log.addMess(QStringLiteral("entry %1").arg(i), 2, 5);
    // All ten texts have one digit and therefore equal length, so one measured entry stands for
    // the batch. The line feed is not included.
    const qint64 entrySize
        = cLogger::formatEntry(cClock::currentDateTime(), QStringLiteral("entry 0"), 2, 5).size();

    struct sigaction ignore
    {
    };
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error that the
    // logger can handle.
    ignore.sa_handler = SIG_IGN;
    struct sigaction old
    {
    };
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Room for about three and a half entries.
    rlimit small = saved;
    // With an entry of 57 bytes this allows 199 more: three lines of 58 take 174, and the fourth
    // is cut after 25. Only the soft limit is lowered, so it can be raised again afterwards.
    small.rlim_cur = rlim_t(start + entrySize * 7 / 2);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    log.writeMess();
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &saved), 0);
    sigaction(SIGXFSZ, &old, nullptr);

    // Has to write the cut entry again from its start and then the remaining ones, without
    // repeating the first three.
    log.writeMess();
    QStringList texts;
    for (const QJsonValue& v : log.MessRead())
        texts << v.toObject().value(QStringLiteral("M")).toString();
    QStringList want { QStringLiteral("before") };
    for (int i = 0; i < 10; ++i)
        want << QStringLiteral("entry %1").arg(i);
    // The fragment left by the cut stays out of the result because MessRead() skips damaged lines.
    QCOMPARE(texts, want);
}

QTEST_GUILESS_MAIN(tst_logger)
#include "tst_logger.moc"
