/*
 * Runs cArchWorker on hour files in a temporary folder and checks what it leaves there: the CSV it
 * decodes, the files it copies to the stick folder and the files it repairs. init() makes the
 * folder and pins cClock to 13:20 on 5 March 2024, so the hour from 13:00 is the current one in
 * every test; cleanup() undoes both. The helpers copy() and fix() run a fresh worker in the test's
 * own thread, while one test moves it to a QThread. The period, the format and the folders have to
 * be set before copyArchive() starts.
 */
#include "Archive/cArchWorker.h"
#include "Archive/cArchiveCodec.h"
#include "Archive/cArchiveCsv.h"
#include "Drivers/cClock.h"
#include "support/ArchiveFixture.h"
#include "support/TempRoot.h"

#include <QtTest>

#include <cmath>
#include <memory>

// Copy of N days (raw or as CSV), the CSV bytes, and the repair of files of
// the older relay layout.
namespace {

using Counts = ArchiveFixture::Counts;

const QDateTime now(QDate(2024, 3, 5), QTime(13, 20, 0), Qt::LocalTime);
const QDateTime thisHour(QDate(2024, 3, 5), QTime(13, 0, 0), Qt::LocalTime);
const QString dest = QStringLiteral("./udisk/stick/archive/");

// A file that cannot be opened reads as empty, so a missing result and an empty one look the same
// to the caller.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The system's iconv, so the expected text is written readably here and the
// comparison is still of bytes the code did not make.
QByteArray iconv(const QByteArray& bytes, const QString& from, const QString& to)
{
    QProcess p;
    p.start(QStringLiteral("iconv"), { QStringLiteral("-f"), from, QStringLiteral("-t"), to });
    if (!p.waitForStarted(10000))
        return QByteArray("iconv did not start");
    p.write(bytes);
    // iconv reads until its input ends; with the channel left open it would wait for more until
    // the time limit.
    p.closeWriteChannel();
    p.waitForFinished(10000);
    return p.readAllStandardOutput();
}

QByteArray decode(const QString& path)
{
    // The worker opens the file itself, so it is passed closed. The CSV lands beside the source,
    // as in h.dat.csv, which adds a file to the source folder.
    const QString out = path + QStringLiteral(".csv");
    cArchWorker worker;
    QFile file(path);
    worker.decodeFileArchive(file, out);
    return readFile(out);
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

int copy(int days, bool decodeFiles)
{
    cArchWorker worker;
    QSignalSpy spy(&worker, &cArchWorker::finished);
    worker.period = days;
    worker.setNeedDecode(decodeFiles);
    worker.setSrcAndDest(QStringLiteral("./archive/data/"), dest);
    worker.copyArchive();
    // copyArchive() runs to its end in this thread, so the signal count and the progress can be
    // read right after it. A finished signal that came twice or not at all gives -1, which no
    // expected progress equals.
    return spy.count() == 1 ? worker.progress.load() : -1;
}

int fix()
{
    cArchWorker worker;
    QSignalSpy spy(&worker, &cArchWorker::finished);
    worker.fixArchive();
    return spy.count();
}

} // namespace

class tst_ArchiveCopy : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void goldenExample();
    void goldenHour();
    void numberFormats_data();
    void numberFormats();
    void emptyHourFile();
    void decodeRefusals();
    void decodeStreamsDamagedRecords();
    void decodeIntoDeviceStopsWhenCancelled();
    void copyOneDay_data();
    void copyOneDay();
    void copyEverything();
    void copyProgressFromGuiThread();
    void fixOlderLayout();
    void fixLeavesCurrentLayout_data();
    void fixLeavesCurrentLayout();

private:
    std::unique_ptr<TempRoot> m_root;
    std::unique_ptr<cManualClock> m_clock;
};

void tst_ArchiveCopy::init()
{
    m_root = std::make_unique<TempRoot>();
    QVERIFY(m_root->isValid());
    QDir().mkpath(QStringLiteral("./archive/data"));
    QDir().mkpath(dest);
    m_clock = std::make_unique<cManualClock>(now);
    cClock::setInstance(m_clock.get());
}

void tst_ArchiveCopy::cleanup()
{
    // The clock is unhooked before it is destroyed, since cClock was given a plain pointer and the
    // test keeps the ownership.
    cClock::setInstance(nullptr);
    m_clock.reset();
    m_root.reset();
}

// Two analog inputs and one relay, as bytes.
void tst_ArchiveCopy::goldenExample()
{
    const QDateTime moment(QDate(2023, 11, 7), QTime(9, 41, 26), Qt::LocalTime);
    sTickCh r = ArchiveFixture::record(ArchiveFixture::timeOf(moment), { 2, 0, 0, 0, 1 });
    // A channel that exists but has no value is written as nan, while one the record does not have
    // leaves its field empty, as goldenHour shows.
    r.analogIn[1] = NAN;
    r.setRelay(0, true);
    QVERIFY(ArchiveFixture::write(QStringLiteral("./h.dat"), QList<sTickCh> { r }));
    QCOMPARE(decode(QStringLiteral("./h.dat")),
        QByteArray::fromHex("c4e0f2e020c2f0e5ecff3bc0ede0ebeee3eee2fbe920c2f52e20313bc0ede0ebee"
                            "e3eee2fbe920c2f52e20323bd0e5ebe52e20313b0a323032332f31312f30372030"
                            "393a34313a32363b302c3030303030303b6e616e3b310a"));
}

// Every kind, a record with smaller counts (its values stay under their own
// columns), a module coming during the hour, relay bits past the first byte.
void tst_ArchiveCopy::goldenHour()
{
    const QDateTime moment(QDate(2024, 3, 5), QTime(9, 0, 0), Qt::LocalTime);
    const quint32 t = ArchiveFixture::timeOf(moment);
    // One input and two relays against two and nine in the next record. The header follows the
    // largest count of each kind in the file, so this first line already has empty fields for
    // channels that come a second later.
    sTickCh a = ArchiveFixture::record(t, { 1, 1, 0, 0, 2 });
    a.analogIn[0] = 1234.5f;
    a.counter[0] = NAN;
    a.setRelay(1, true);
    sTickCh b = ArchiveFixture::record(t + 1, { 2, 1, 1, 1, 9, 1, 1 }, 0.25f);
    b.analogIn[1] = -1234567.25f;
    b.setRelay(8, true);
    b.math[0] = 100000.0f;
    QVERIFY(ArchiveFixture::write(QStringLiteral("./h.dat"), QList<sTickCh> { a, b }));

    const QByteArray expected = QStringLiteral(
        "Дата Время;Аналоговый Вх. 1;Аналоговый Вх. 2;Счётчик 1;Дискретный Вх. 1;"
        "Аналоговый Вых. 1;Реле. 1;Реле. 2;Реле. 3;Реле. 4;Реле. 5;Реле. 6;Реле. 7;Реле. 8;"
        "Реле. 9;Модбас канал 1;Мат. канал 1;\n"
        "2024/03/05 09:00:00;1\u00A0234,500000;;nan;;;0;1;;;;;;;;;\n"
        "2024/03/05 09:00:01;0,250000;-1\u00A0234\u00A0567,250000;0,250000;0,250000;0,250000;"
        "0;0;0;0;0;0;0;0;1;0,250000;100\u00A0000,000000\n")
                                    .toUtf8();
    const QByteArray csv = decode(QStringLiteral("./h.dat"));
    QCOMPARE(iconv(csv, QStringLiteral("CP1251"), QStringLiteral("UTF-8")), expected);
    QCOMPARE(csv, iconv(expected, QStringLiteral("UTF-8"), QStringLiteral("CP1251")));
    QVERIFY(!csv.startsWith("\xEF\xBB\xBF"));
    QVERIFY(!csv.contains('\r'));
}

void tst_ArchiveCopy::numberFormats_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<QByteArray>("text");
    // The literals are split because \x takes every hex digit that follows: in one piece, \xA0234
    // would be read as a single number too large for a char. 0xA0 is the no-break space of CP1251,
    // put between groups of three digits.
    QTest::newRow("1234.5") << 1234.5f
                            << QByteArray("1\xA0"
                                          "234,500000");
    QTest::newRow("-1234.5") << -1234.5f
                             << QByteArray("-1\xA0"
                                           "234,500000");
    QTest::newRow("millions") << 1234567.25f
                              << QByteArray("1\xA0"
                                            "234\xA0"
                                            "567,250000");
    QTest::newRow("999.5") << 999.5f << QByteArray("999,500000");
    QTest::newRow("1000") << 1000.0f
                          << QByteArray("1\xA0"
                                        "000,000000");
    QTest::newRow("zero") << 0.0f << QByteArray("0,000000");
    QTest::newRow("0.1") << 0.1f << QByteArray("0,100000");
    // Six decimals are kept, so 0.0000001 rounds to zero.
    QTest::newRow("tiny") << 1e-7f << QByteArray("0,000000");
    QTest::newRow("NaN") << float(NAN) << QByteArray("nan");
    QTest::newRow("infinity") << float(INFINITY) << QByteArray("inf");
}

void tst_ArchiveCopy::numberFormats()
{
    QFETCH(float, value);
    QFETCH(QByteArray, text);
    QCOMPARE(cArchiveCsv().value(value), text);
}

void tst_ArchiveCopy::emptyHourFile()
{
    // A file without records still gives a CSV: the header with its time column alone, as no
    // record brings a channel.
    QVERIFY(ArchiveFixture::write(QStringLiteral("./h.dat"), QByteArray()));
    QCOMPARE(
        decode(QStringLiteral("./h.dat")), QByteArray("\xC4\xE0\xF2\xE0 \xC2\xF0\xE5\xEC\xFF;\n"));
}

void tst_ArchiveCopy::decodeRefusals()
{
    cArchWorker worker;
    // A source that does not open: no destination is made.
    QFile missing(QStringLiteral("./none.dat"));
    worker.decodeFileArchive(missing, QStringLiteral("./none.csv"));
    QVERIFY(!QFile::exists(QStringLiteral("./none.csv")));
    // A file already open is left alone.
    QVERIFY(
        ArchiveFixture::write(QStringLiteral("./h.dat"), ArchiveFixture::series(100, 4, { 1 })));
    QFile open(QStringLiteral("./h.dat"));
    QVERIFY(open.open(QIODevice::ReadOnly));
    worker.decodeFileArchive(open, QStringLiteral("./h.csv"));
    QVERIFY(!QFile::exists(QStringLiteral("./h.csv")));
    QVERIFY(open.isOpen());
    // A destination that cannot be made: nothing written, the source closed.
    QFile source(QStringLiteral("./h.dat"));
    worker.decodeFileArchive(source, QStringLiteral("./no/such/folder/h.csv"));
    QVERIFY(!source.isOpen());
}

// Damaged records decode as lines with the time only; a cut tail ends the
// file; lines stay in file order.
void tst_ArchiveCopy::decodeStreamsDamagedRecords()
{
    const quint32 t = ArchiveFixture::timeOf(thisHour);
    QByteArray bytes = ArchiveFixture::bytes(ArchiveFixture::series(t, 2, { 1 }, 1000));
    QByteArray over = cArchiveCodec::payload(ArchiveFixture::record(0, { 1 }));
    // The first byte is the analog input count, so this payload claims 200 inputs where a record
    // holds 24 at most. It is compressed properly, so unpacking works and the counts are what
    // fails.
    over[0] = char(200);
    bytes += cArchiveCodec::record(qint32(t + 2), cArchiveCodec::compress(over));
    // Here the block itself is bad: it claims 16 unpacked bytes, but no zlib stream follows. Its
    // stored length of 12 is right, so the decoder can still step to the next record.
    bytes += cArchiveCodec::record(qint32(t + 3), QByteArray("\0\0\0\x10garbage!", 12));
    // Ten bytes are the 8-byte header and 2 bytes of the block, so no line appears for this
    // record.
    bytes += cArchiveCodec::hourRecord(ArchiveFixture::record(t + 4, { 1 }, 9.0f)).left(10);
    QVERIFY(ArchiveFixture::write(QStringLiteral("./h.dat"), bytes));
    const QList<QByteArray> lines = decode(QStringLiteral("./h.dat")).split('\n');
    QCOMPARE(lines.size(), 6); // header, 4 records, the empty rest after the last line feed
    QCOMPARE(lines.at(1), QByteArray("2024/03/05 13:00:00;0,000000"));
    QCOMPARE(lines.at(2), QByteArray("2024/03/05 13:00:01;1,000000"));
    // The time comes from the record header, outside the damaged block, so it can still be
    // written; the one value column stays empty.
    QCOMPARE(lines.at(3), QByteArray("2024/03/05 13:00:02;"));
    QCOMPARE(lines.at(4), QByteArray("2024/03/05 13:00:03;"));
    QCOMPARE(lines.at(5), QByteArray());
}

// The stick copy decodes into its temporary file and may be cancelled mid-file.
void tst_ArchiveCopy::decodeIntoDeviceStopsWhenCancelled()
{
    const quint32 t = ArchiveFixture::timeOf(thisHour);
    QVERIFY(ArchiveFixture::write(
        QStringLiteral("./h.dat"), ArchiveFixture::series(t, 4000, ArchiveFixture::full())));
    const QByteArray whole = decode(QStringLiteral("./h.dat"));
    QVERIFY(whole.size() > 64 * 1024);

    cArchWorker worker;
    std::atomic<bool> cancel { false };
    QBuffer out;
    QVERIFY(out.open(QIODevice::WriteOnly));
    QFile file(QStringLiteral("./h.dat"));
    QVERIFY(worker.decodeFileArchive(file, &out, &cancel));
    QCOMPARE(out.data(), whole);
    QVERIFY(!file.isOpen());

    // Set before the call rather than during it, so the outcome does not depend on timing. The
    // first run closed the file, which lets the second open it again.
    cancel = true;
    QBuffer stopped;
    QVERIFY(stopped.open(QIODevice::WriteOnly));
    QVERIFY(!worker.decodeFileArchive(file, &stopped, &cancel));
    QVERIFY(stopped.data().size() < whole.size());
    QVERIFY(!file.isOpen());
}

void tst_ArchiveCopy::copyOneDay_data()
{
    QTest::addColumn<bool>("decodeFiles");
    QTest::newRow("raw") << false;
    QTest::newRow("decoded") << true;
}

// One day: 24 finished hours and the current one; missing hours count too.
void tst_ArchiveCopy::copyOneDay()
{
    QFETCH(bool, decodeFiles);
    const QString suffix = decodeFiles ? QStringLiteral(".csv") : QStringLiteral(".dat");
    QStringList expected;
    for (int h = 1; h <= 24; ++h) {
        const QDateTime hour = thisHour.addSecs(-3600 * h);
        // Hours 5, 10, 15 and 20 have no source, which leaves 20 finished files and the current
        // one. A stale copy has to go, or the stick would show an hour the archive does not have.
        if (h % 5 == 0) {
            // Missing at the source; an earlier copy at the destination goes.
            QVERIFY(ArchiveFixture::write(
                dest + cArchiveCodec::hourName(hour) + suffix, QByteArray("old")));
            continue;
        }
        QVERIFY(ArchiveFixture::write(ArchiveFixture::finishedPath(hour),
            ArchiveFixture::series(ArchiveFixture::timeOf(hour), 5, { 1, 0, 0, 0, 1 })));
        expected.append(cArchiveCodec::hourName(hour) + suffix);
    }
    // An hour older than the day stays behind.
    QVERIFY(ArchiveFixture::write(ArchiveFixture::finishedPath(thisHour.addSecs(-3600 * 25)),
        ArchiveFixture::series(0, 1, { 1 })));
    const QString current = ArchiveFixture::currentPath(thisHour);
    QVERIFY(ArchiveFixture::write(
        current, ArchiveFixture::series(ArchiveFixture::timeOf(thisHour), 8, { 2 })));
    expected.append(cArchiveCodec::hourName(thisHour) + suffix);
    // An earlier file of that name is replaced.
    QVERIFY(ArchiveFixture::write(dest + cArchiveCodec::hourName(thisHour) + suffix, "old"));
    expected.sort();

    // Progress counts the hours handled, not the files copied: 24 finished and 1 current make 25
    // although 4 are missing.
    QCOMPARE(copy(1, decodeFiles), 25);
    QCOMPARE(filesIn(dest), expected);
    for (const QString& name : expected) {
        // The current hour still lies in ./archive/, the finished ones in ./archive/data/.
        // decode() adds its CSV there, so it is called after the copy has been made and the
        // destination listed.
        const QString source = name.startsWith(cArchiveCodec::hourName(thisHour))
            ? current
            : QStringLiteral("./archive/data/") + QFileInfo(name).completeBaseName()
                + QStringLiteral(".dat");
        const QByteArray want = decodeFiles ? decode(source) : readFile(source);
        QCOMPARE(readFile(dest + name), want);
    }
    QVERIFY(QDir(QStringLiteral("./archive/")).entryList({ QStringLiteral("*.dat1*") }).isEmpty());
    QVERIFY(QFile::exists(current));
}

// Period 0: every ".dat" of the data folder, then every one of "./archive/".
void tst_ArchiveCopy::copyEverything()
{
    for (int h = 30; h < 33; ++h)
        QVERIFY(ArchiveFixture::write(ArchiveFixture::finishedPath(thisHour.addSecs(-3600 * h)),
            ArchiveFixture::series(0, 2, { 1 })));
    QVERIFY(ArchiveFixture::write(QStringLiteral("./archive/data/notes.txt"), QByteArray("x")));
    QVERIFY(ArchiveFixture::write(
        ArchiveFixture::currentPath(thisHour), ArchiveFixture::series(0, 2, { 1 })));
    // A finished hour not yet moved, and a name that is no hour: taken as current.
    QVERIFY(ArchiveFixture::write(
        ArchiveFixture::currentPath(thisHour.addSecs(-3600)), ArchiveFixture::series(0, 2, { 1 })));
    QVERIFY(ArchiveFixture::write(QStringLiteral("./archive/odd.dat"), QByteArray("odd")));
    // Three finished hours, the current one, the one not yet moved and odd.dat make 6; notes.txt
    // lacks the ending. With period 0 the worker goes by the files it finds, so progress equals
    // the number copied.
    QCOMPARE(copy(0, false), 6);
    QCOMPARE(filesIn(dest).size(), 6);
    QCOMPARE(readFile(dest + QStringLiteral("odd.dat")), QByteArray("odd"));
    QVERIFY(QDir(QStringLiteral("./archive/")).entryList({ QStringLiteral("*.dat1*") }).isEmpty());
}

// The USB page's road: the worker in its thread, progress read meanwhile.
void tst_ArchiveCopy::copyProgressFromGuiThread()
{
    for (int h = 1; h <= 24; ++h)
        QVERIFY(ArchiveFixture::write(ArchiveFixture::finishedPath(thisHour.addSecs(-3600 * h)),
            ArchiveFixture::series(0, 400, ArchiveFixture::full())));
    auto* worker = new cArchWorker();
    auto* thread = new QThread();
    worker->period = 1;
    worker->setNeedDecode(true);
    worker->setSrcAndDest(QStringLiteral("./archive/data/"), dest);
    // The worker has to belong to the thread by the time started is emitted, so that copyArchive()
    // runs there and not in the test's thread.
    connect(thread, &QThread::started, worker, &cArchWorker::copyArchive);
    // The QThread object belongs to the test's thread, which blocks in wait() and runs no event
    // loop. A queued quit would not be delivered and the thread would go on, so quit is called
    // directly from the worker's thread, which QThread allows.
    connect(worker, &cArchWorker::finished, thread, &QThread::quit, Qt::DirectConnection);
    worker->moveToThread(thread);
    thread->start(QThread::LowestPriority);
    int last = 0;
    // wait(5) returns false while the thread still runs, so progress is sampled about every 5 ms.
    // It may repeat a value but must not go back or pass 25.
    while (!thread->wait(5)) {
        const int p = worker->progress;
        QVERIFY(p >= last && p <= 25);
        last = p;
    }
    QCOMPARE(worker->progress.load(), 25);
    // No file was made for the current hour, hence 25 steps but 24 files. The worker is deleted
    // once the thread has ended, when nothing uses it any more.
    QCOMPARE(filesIn(dest).size(), 24);
    delete worker;
    delete thread;
}

// The older layout's 4 bytes per relay become relay bits; each record is
// judged by its own size; a record of neither layout and a cut tail stay.
void tst_ArchiveCopy::fixOlderLayout()
{
    const QDateTime hour = thisHour.addSecs(-7200);
    const QString path = ArchiveFixture::finishedPath(hour);
    const quint32 t = ArchiveFixture::timeOf(hour);
    // Has to come first in the file: if the first record is in the current layout, the file is
    // left alone, as fixLeavesCurrentLayout checks. Its 12 relays take 48 bytes in the older
    // layout and 2 as bits.
    sTickCh a = ArchiveFixture::record(t, { 2, 2, 1, 1, 12, 1, 2 }, 1.5f);
    a.setRelay(0, true);
    a.setRelay(11, true);
    sTickCh b = ArchiveFixture::record(t + 1, { 2, 2, 1, 1, 3, 1, 2 }, 2.5f);
    b.setRelay(2, true);
    sTickCh c = ArchiveFixture::record(t + 2, { 1, 1, 0, 0, 40, 0, 1 }, 3.5f);
    c.setRelay(39, true);
    c.setRelay(17, true);
    QByteArray neither = cArchiveCodec::payload(ArchiveFixture::record(0, { 1 }));
    // 100 analog inputs are more than a record can hold, so this payload fits neither layout and
    // has to be carried over unchanged.
    neither[0] = char(100);
    const QByteArray damaged
        = cArchiveCodec::record(qint32(t + 3), cArchiveCodec::compress(neither));
    const QByteArray tail("\0\0\0\1\0\0", 6);
    QVERIFY(ArchiveFixture::write(path,
        ArchiveFixture::olderRecord(a) + cArchiveCodec::hourRecord(b)
            + ArchiveFixture::olderRecord(c) + damaged + tail));
    QFile::setPermissions(path,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
            | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
            | QFileDevice::ExeOther);
    // The current hour is never touched, whatever its layout.
    const QString current = ArchiveFixture::currentPath(thisHour);
    const QByteArray currentBytes = ArchiveFixture::olderRecord(a);
    QVERIFY(ArchiveFixture::write(current, currentBytes));

    QCOMPARE(fix(), 1);
    const QByteArray fixed = readFile(path);
    QCOMPARE(fixed,
        cArchiveCodec::hourRecord(a) + cArchiveCodec::hourRecord(b) + cArchiveCodec::hourRecord(c)
            + damaged + tail);
    int skipped = 0;
    const QList<sTickCh> back = cArchiveCodec::readHourRecords(fixed, &skipped);
    QCOMPARE(back.size(), 3);
    QVERIFY(back.at(0).relay(0) && back.at(0).relay(11) && !back.at(0).relay(1));
    // Computed values lie behind the relays in the payload, so this one is right only if the relay
    // part shrank to the proper length. The record starts at 1.5, and index 1 gives 2.5.
    QCOMPARE(back.at(0).math[1], 2.5f);
    QVERIFY(back.at(2).relay(39) && back.at(2).relay(17) && !back.at(2).relay(16));
    QCOMPARE(int(back.at(2).nRelay), 40);
    QCOMPARE(readFile(current), currentBytes);
    QCOMPARE(
        filesIn(QStringLiteral("./archive/data/")), QStringList { QFileInfo(path).fileName() });
    // Qt's hex digits stand for owner, user, group and other. The user digit equals the owner's
    // because the test owns the file, so 0x7755 shows that the rewrite kept the permissions set
    // above.
    QCOMPARE(int(QFile::permissions(path) & 0x7777), 0x7755);
    // Fixed once, it is in the current layout.
    QCOMPARE(fix(), 1);
    QCOMPARE(readFile(path), fixed);
}

void tst_ArchiveCopy::fixLeavesCurrentLayout_data()
{
    QTest::addColumn<QByteArray>("bytes");
    sTickCh r = ArchiveFixture::record(0, { 1, 1, 0, 0, 12 }, 4.0f);
    r.setRelay(3, true);
    QTest::newRow("no records") << QByteArray();
    QTest::newRow("current layout") << ArchiveFixture::bytes({ r, r, r });
    // Only the first record is judged.
    QTest::newRow("current first, older later")
        << cArchiveCodec::hourRecord(r) + ArchiveFixture::olderRecord(r);
    // Zero relays take no bytes in either layout, so the record is the same in both and needs no
    // rewrite.
    QTest::newRow("no relays") << ArchiveFixture::bytes({ ArchiveFixture::record(0, { 3 }) });
}

void tst_ArchiveCopy::fixLeavesCurrentLayout()
{
    QFETCH(QByteArray, bytes);
    const QString path = ArchiveFixture::finishedPath(thisHour.addSecs(-3600));
    QVERIFY(ArchiveFixture::write(path, bytes));
    // Dated an hour back: a rewrite would date it now.
    {
        // setFileTime needs an open file, and the end of the block closes it before the date is
        // read back.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(
            QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    const QDateTime modified = QFileInfo(path).lastModified();
    QCOMPARE(fix(), 1);
    QCOMPARE(readFile(path), bytes);
    // Equal bytes alone would not reveal a rewrite with the same content; the unchanged date rules
    // it out.
    QCOMPARE(QFileInfo(path).lastModified(), modified);
}

QTEST_GUILESS_MAIN(tst_ArchiveCopy)
#include "tst_archivecopy.moc"
