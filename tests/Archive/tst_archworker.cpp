#include "Archive/cArchWorker.h"
#include "Archive/cArchiveCodec.h"
#include "Archive/cArchiveFileWork.h"
#include "Drivers/cClock.h"
#include "support/ArchiveFixture.h"
#include "support/TempRoot.h"

#include <QtTest>

#include <cmath>
#include <memory>

// The window reader: step table, window bounds, averaging, tick pairs, relay
// change points, the copy of the current hour, bad input.
namespace {

using Counts = ArchiveFixture::Counts;

const QDateTime now(QDate(2024, 3, 5), QTime(13, 20, 0), Qt::LocalTime);
const QDateTime thisHour(QDate(2024, 3, 5), QTime(13, 0, 0), Qt::LocalTime);
const QDateTime lastHour(QDate(2024, 3, 5), QTime(12, 0, 0), Qt::LocalTime);

quint32 at(const QDateTime& moment)
{
    return ArchiveFixture::timeOf(moment);
}

QStringList copiesLeft()
{
    return QDir(QStringLiteral("./archive/")).entryList({ QStringLiteral("*.dat1*") }, QDir::Files);
}

struct Run
{
    QList<sTickCh> ticks;
    QList<sTickCh> changes;
    int finished = 0;
};

Run read(int period, int endOffset = 0)
{
    cArchWorker worker;
    QSignalSpy spy(&worker, &cArchWorker::finished);
    worker.period = period;
    worker.endOffset = endOffset;
    worker.readArchive();
    return { worker.ticks, worker.changes, spy.count() };
}

// Tick start times (every first entry of a pair).
QList<quint32> tickStarts(const QList<sTickCh>& ticks)
{
    QList<quint32> out;
    for (int i = 0; i < ticks.size(); i += 2)
        out.append(ticks.at(i).time);
    return out;
}

void verifyEmptyResult(const Run& run)
{
    QCOMPARE(run.finished, 1);
    QCOMPARE(run.ticks.size(), 2);
    for (const sTickCh& t : run.ticks) {
        QCOMPARE(t.time, 0u);
        QCOMPARE(int(t.nCounter), 0);
        for (float v : t.analogIn)
            QVERIFY(std::isnan(v));
        for (float v : t.math)
            QVERIFY(std::isnan(v));
    }
    QCOMPARE(run.changes.size(), 1);
    QCOMPARE(run.changes.at(0).time, 0u);
    QCOMPARE(int(run.changes.at(0).nRelay), 0);
}

// What the relay lines of a viewer show at time t.
bool relayAt(const QList<sTickCh>& changes, quint32 t, int relay)
{
    bool on = false;
    for (const sTickCh& c : changes)
        if (c.time <= t)
            on = c.relay(relay);
    return on;
}

} // namespace

class tst_ArchWorker : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void stepTable_data();
    void stepTable();
    void tickLengthFollowsPeriod_data();
    void tickLengthFollowsPeriod();
    void tenSecondTicks();
    void averagesOnlyNumbers();
    void countersFromFirstRecordOfTick();
    void windowBounds();
    void currentHourThroughCopy();
    void emptyWindows_data();
    void emptyWindows();
    void periodLimit();
    void relayChangePoints();
    void relayChangesBoundedPerTick();
    void badInput_data();
    void badInput();
    void clockBackwardsStartsTick();
    void laterRunOfSameTimesRead();
    void twoReadersAtOnce();
    void staleCopiesRemoved();
    void runsInItsThread();

private:
    std::unique_ptr<TempRoot> m_root;
    std::unique_ptr<cManualClock> m_clock;
};

void tst_ArchWorker::init()
{
    m_root = std::make_unique<TempRoot>();
    QVERIFY(m_root->isValid());
    QDir().mkpath(QStringLiteral("./archive/data"));
    m_clock = std::make_unique<cManualClock>(now);
    cClock::setInstance(m_clock.get());
}

void tst_ArchWorker::cleanup()
{
    cClock::setInstance(nullptr);
    m_clock.reset();
    m_root.reset();
}

void tst_ArchWorker::stepTable_data()
{
    QTest::addColumn<int>("period");
    QTest::addColumn<int>("step");
    QTest::newRow("negative") << -100 << 1;
    QTest::newRow("zero") << 0 << 1;
    QTest::newRow("17999") << 17999 << 1;
    QTest::newRow("18000") << 18000 << 5;
    QTest::newRow("35999") << 35999 << 5;
    QTest::newRow("36000") << 36000 << 10;
    QTest::newRow("86399") << 86399 << 10;
    QTest::newRow("86400") << 86400 << 30;
    QTest::newRow("604799") << 604799 << 30;
    QTest::newRow("604800") << 604800 << 300;
    QTest::newRow("2591999") << 2591999 << 300;
    QTest::newRow("2592000") << 2592000 << 600;
    QTest::newRow("7775999") << 7775999 << 600;
    QTest::newRow("7776000") << 7776000 << 1800;
    QTest::newRow("31104000") << 31104000 << 1800;
}

void tst_ArchWorker::stepTable()
{
    QFETCH(int, period);
    QFETCH(int, step);
    QCOMPARE(cArchWorker::stepFor(period), step);
}

void tst_ArchWorker::tickLengthFollowsPeriod_data()
{
    QTest::addColumn<int>("period");
    QTest::addColumn<int>("step");
    QTest::newRow("17999 s") << 17999 << 1;
    QTest::newRow("18000 s") << 18000 << 5;
    QTest::newRow("36000 s") << 36000 << 10;
    QTest::newRow("86400 s") << 86400 << 30;
    QTest::newRow("31104000 s") << 31104000 << 1800;
}

// A tick covers step + 1 seconds of record times.
void tst_ArchWorker::tickLengthFollowsPeriod()
{
    QFETCH(int, period);
    QFETCH(int, step);
    // Records every 2 s over the last 70 minutes: the previous hour and this one.
    const quint32 from = at(now.addSecs(-70 * 60));
    const QList<sTickCh> all = ArchiveFixture::series(from, 70 * 30, { 1 }, 2000);
    QList<sTickCh> before, current;
    for (const sTickCh& r : all)
        (r.time < at(thisHour) ? before : current).append(r);
    QVERIFY(ArchiveFixture::write(ArchiveFixture::finishedPath(lastHour), before));
    QVERIFY(ArchiveFixture::write(ArchiveFixture::currentPath(thisHour), current));

    const Run run = read(period);
    QCOMPARE(run.finished, 1);
    const QList<quint32> starts = tickStarts(run.ticks);
    QVERIFY(starts.size() >= 3);
    QCOMPARE(starts.first(), from);
    // Record times are even, so a tick starts at the first record past step seconds.
    const quint32 length = quint32(step + 1 + (step + 1) % 2);
    for (int i = 1; i + 1 < starts.size(); ++i)
        QCOMPARE(starts.at(i) - starts.at(i - 1), length);
}

// Step 10 s, records every 500 ms from t: the first tick holds t..t+10 (22
// records), the next one starts at t + 11.
void tst_ArchWorker::tenSecondTicks()
{
    const quint32 t = at(lastHour.addSecs(600));
    const QList<sTickCh> records = ArchiveFixture::series(t, 60, { 2 }, 500);
    QVERIFY(ArchiveFixture::write(ArchiveFixture::finishedPath(lastHour), records));

    const Run run = read(36000);
    QCOMPARE(run.finished, 1);
    QVERIFY(run.ticks.size() >= 4);
    // Record k has value k on analog input 1: the mean of 0..21 is 10.5.
    QCOMPARE(run.ticks.at(0).time, t);
    QCOMPARE(run.ticks.at(0).analogIn[0], 10.5f);
    QCOMPARE(run.ticks.at(0).analogIn[1], 11.5f);
    QCOMPARE(run.ticks.at(1).time, t + 10);
    QCOMPARE(run.ticks.at(1).analogIn[0], 10.5f);
    QCOMPARE(run.ticks.at(2).time, t + 11);
    // 22..43
    QCOMPARE(run.ticks.at(2).analogIn[0], 32.5f);
    // Entries carry no counts but the counters'; slots beyond the counts: no value.
    QCOMPARE(int(run.ticks.at(0).nAnalogIn), 0);
    QVERIFY(std::isnan(run.ticks.at(0).analogIn[2]));
    // The last tick: 44..59, its second entry at the last record's time.
    QCOMPARE(run.ticks.size(), 6);
    QCOMPARE(run.ticks.at(4).time, t + 22);
    QCOMPARE(run.ticks.at(5).time, t + 29);
    QCOMPARE(run.ticks.at(5).analogIn[0], 51.5f);
}

void tst_ArchWorker::averagesOnlyNumbers()
{
    const quint32 t = at(lastHour.addSecs(60));
    // Analog input 1 has a value only in even records, input 2 never.
    const QList<sTickCh> records
        = ArchiveFixture::series(t, 8, { 2, 0, 1, 1, 0, 1, 1 }, 500, [](sTickCh& r, int k) {
              r.analogIn[0] = k % 2 ? NAN : float(k);
              r.analogIn[1] = NAN;
          });
    QVERIFY(ArchiveFixture::write(ArchiveFixture::finishedPath(lastHour), records));

    const Run run = read(36000);
    QCOMPARE(run.ticks.size(), 2);
    QCOMPARE(run.ticks.at(0).analogIn[0], 3.0f); // (0 + 2 + 4 + 6) / 4
    QVERIFY(std::isnan(run.ticks.at(0).analogIn[1]));
    QCOMPARE(run.ticks.at(0).freq[0], 3.5f);
    QCOMPARE(run.ticks.at(0).analogOut[0], 3.5f);
    QCOMPARE(run.ticks.at(0).mb[0], 3.5f);
    QCOMPARE(run.ticks.at(0).math[0], 3.5f);
}

void tst_ArchWorker::countersFromFirstRecordOfTick()
{
    const quint32 t = at(lastHour.addSecs(60));
    const QList<sTickCh> records = ArchiveFixture::series(t, 30, { 1, 2 }, 500);
    QVERIFY(ArchiveFixture::write(ArchiveFixture::finishedPath(lastHour), records));

    const Run run = read(36000);
    QVERIFY(run.ticks.size() >= 4);
    QCOMPARE(int(run.ticks.at(0).nCounter), 2);
    QCOMPARE(run.ticks.at(0).counter[0], 0.0f);
    QCOMPARE(run.ticks.at(0).counter[1], 1.0f);
    QCOMPARE(run.ticks.at(2).counter[0], 22.0f); // the first record of the second tick
}

// [S, E): records before S are skipped, a record at E ends the file.
void tst_ArchWorker::windowBounds()
{
    const quint32 t = at(lastHour);
    QVERIFY(ArchiveFixture::write(
        ArchiveFixture::finishedPath(lastHour), ArchiveFixture::series(t, 3600, { 1 }, 1000)));
    // The window 12:10:00 .. 12:30:00 (E excluded).
    const int endOffset = 50 * 60;
    const Run run = read(20 * 60, endOffset);
    QCOMPARE(run.ticks.first().time, t + 600);
    QCOMPARE(run.ticks.last().time, t + 1799);
    QCOMPARE(run.ticks.first().analogIn[0], 600.5f); // 600, 601
}

// A window of the last hour whose start lies in the previous hour reads that
// hour from "data/" and the current hour from a copy, which is then removed.
void tst_ArchWorker::currentHourThroughCopy()
{
    const quint32 t = at(lastHour);
    QVERIFY(ArchiveFixture::write(
        ArchiveFixture::finishedPath(lastHour), ArchiveFixture::series(t, 3600, { 1 }, 1000)));
    const QString current = ArchiveFixture::currentPath(thisHour);
    const QByteArray currentBytes
        = ArchiveFixture::bytes(ArchiveFixture::series(at(thisHour), 1200, { 1 }, 1000));
    QVERIFY(ArchiveFixture::write(current, currentBytes));

    const Run run = read(3600);
    QCOMPARE(run.ticks.first().time, at(now) - 3600);
    QCOMPARE(run.ticks.last().time, at(now) - 1);
    QVERIFY(copiesLeft().isEmpty());
    QFile f(current);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), currentBytes);
}

void tst_ArchWorker::emptyWindows_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("period");
    QTest::newRow("no files") << QString() << QByteArray() << 3600;
    QTest::newRow("file without records")
        << ArchiveFixture::finishedPath(lastHour) << QByteArray() << 3600;
    QTest::newRow("only a cut record")
        << ArchiveFixture::finishedPath(lastHour) << QByteArray("\0\0\0\1\0\0", 6) << 3600;
    // The first record at or after S lies beyond E.
    QTest::newRow("records after the window")
        << ArchiveFixture::currentPath(thisHour)
        << ArchiveFixture::bytes(ArchiveFixture::series(at(now) + 5, 10, { 1, 1, 0, 0, 2 }))
        << 3600;
    QTest::newRow("records before the window")
        << ArchiveFixture::finishedPath(lastHour)
        << ArchiveFixture::bytes(ArchiveFixture::series(at(lastHour), 10, { 1 })) << 600;
    QTest::newRow("negative period")
        << ArchiveFixture::currentPath(thisHour)
        << ArchiveFixture::bytes(ArchiveFixture::series(at(thisHour), 10, { 1 })) << -600;
}

void tst_ArchWorker::emptyWindows()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(int, period);
    if (!file.isEmpty())
        QVERIFY(ArchiveFixture::write(file, bytes));
    const Run run = read(period);
    verifyEmptyResult(run);
    QVERIFY(copiesLeft().isEmpty());
}

void tst_ArchWorker::periodLimit()
{
    QVERIFY(ArchiveFixture::write(
        ArchiveFixture::currentPath(thisHour), ArchiveFixture::series(at(thisHour), 10, { 1 })));
    const Run refused = read(31104001);
    QCOMPARE(refused.finished, 1);
    QVERIFY(refused.ticks.isEmpty());
    QVERIFY(refused.changes.isEmpty());

    const Run longest = read(31104000);
    QCOMPARE(longest.finished, 1);
    QCOMPARE(longest.ticks.size(), 2);
    QCOMPARE(longest.ticks.at(0).time, at(thisHour));
    QCOMPARE(longest.changes.size(), 2);
}

// Generated toggles come back as change points: the old state one second
// before the change, the new state at it, the last state at the end.
void tst_ArchWorker::relayChangePoints()
{
    const quint32 t = at(lastHour.addSecs(1500));
    struct Toggle
    {
        int record;
        int relay;
        bool on;
    };
    const QList<Toggle> toggles { { 20, 3, true }, { 45, 3, false }, { 46, 9, true } };
    bool state[48] = {};
    const QList<sTickCh> records = ArchiveFixture::series(
        t, 100, { 0, 0, 0, 0, 12 }, 500, [&toggles, &state](sTickCh& r, int k) {
            for (const Toggle& g : toggles)
                if (g.record == k)
                    state[g.relay] = g.on;
            for (int i = 0; i < 12; ++i)
                r.setRelay(i, state[i]);
        });
    QVERIFY(ArchiveFixture::write(ArchiveFixture::finishedPath(lastHour), records));

    const Run run = read(3600);
    const QList<quint32> expectedTimes { t, t + 9, t + 10, t + 21, t + 22, t + 22, t + 23, t + 49 };
    QList<quint32> times;
    for (const sTickCh& c : run.changes)
        times.append(c.time);
    QCOMPARE(times, expectedTimes);
    // Record 46 is the second of its second: times t + 23 holds relay 9 on.
    QVERIFY(!run.changes.at(0).relay(3));
    QVERIFY(!run.changes.at(1).relay(3));
    QVERIFY(run.changes.at(2).relay(3));
    QVERIFY(run.changes.at(3).relay(3));
    QVERIFY(!run.changes.at(4).relay(3));
    QVERIFY(!run.changes.at(5).relay(9));
    QVERIFY(run.changes.at(6).relay(9));
    QVERIFY(run.changes.at(7).relay(9));
    for (const sTickCh& c : run.changes) {
        QCOMPARE(int(c.nRelay), 12);
        QCOMPARE(int(c.nAnalogIn), 0);
        QVERIFY(std::isnan(c.analogIn[0]));
    }
}

// A relay that toggles with every record gives at most two change pairs per
// tick (the first and the last change of the tick) instead of two entries
// per record, so the list stays within the window's tick count.
void tst_ArchWorker::relayChangesBoundedPerTick()
{
    const quint32 t = at(lastHour);
    const int n = 7200;
    QVERIFY(ArchiveFixture::write(ArchiveFixture::finishedPath(lastHour),
        ArchiveFixture::series(
            t, n, { 0, 0, 0, 0, 1 }, 500, [](sTickCh& r, int k) { r.setRelay(0, k % 4 >= 2); })));

    const Run run = read(36000, 20 * 60); // step 10 s
    const int ticks = run.ticks.size() / 2;
    QCOMPARE(ticks, 328); // 3600 s in ticks of 11 s
    QVERIFY(run.changes.size() <= 2 + 4 * ticks);
    QVERIFY(run.changes.size() > 2 * ticks);
    for (int i = 1; i < run.changes.size(); ++i)
        QVERIFY(run.changes.at(i).time >= run.changes.at(i - 1).time);
    // The state at the end of each tick is still right.
    for (int i = 1; i + 1 < run.ticks.size(); i += 2) {
        const quint32 end = run.ticks.at(i).time;
        const int k = int(end - t) * 2 + 1; // the last record of that second
        QCOMPARE(relayAt(run.changes, end, 0), k % 4 >= 2);
    }
    QCOMPARE(run.changes.last().time, t + n / 2 - 1);

    // One toggle per tick keeps every change exact.
    QVERIFY(ArchiveFixture::write(ArchiveFixture::finishedPath(lastHour),
        ArchiveFixture::series(
            t, n, { 0, 0, 0, 0, 1 }, 500, [](sTickCh& r, int k) { r.setRelay(0, k % 60 >= 30); })));
    const Run sparse = read(36000, 20 * 60);
    QCOMPARE(sparse.changes.size(), 2 + 2 * (n / 30 - 1));
}

void tst_ArchWorker::badInput_data()
{
    QTest::addColumn<QByteArray>("damaged");
    QTest::addColumn<int>("records"); // whole records processed, good or not

    sTickCh r = ArchiveFixture::record(0, { 2, 0, 0, 0, 8 }, 5.0f);
    r.setRelay(1, true);
    QByteArray garbage = cArchiveCodec::compress(cArchiveCodec::payload(r));
    for (int i = 6; i < garbage.size(); ++i)
        garbage[i] = char(0x5A ^ i);
    QTest::newRow("corrupt zlib block") << cArchiveCodec::record(0, garbage) << 1;
    QByteArray hugeClaim = garbage;
    hugeClaim[0] = char(0x7F); // claims about 2 GB of payload
    QTest::newRow("block claiming 2 GB") << cArchiveCodec::record(0, hugeClaim) << 1;

    QByteArray over = cArchiveCodec::payload(ArchiveFixture::record(0, { 2, 0, 0, 0, 8 }));
    over[0] = char(25);
    over.append(QByteArray(4 * 23, '\0'));
    QTest::newRow("counts over capacity")
        << cArchiveCodec::record(0, cArchiveCodec::compress(over)) << 1;
    QByteArray shortPayload = cArchiveCodec::payload(r);
    shortPayload.chop(3);
    QTest::newRow("payload shorter than counts")
        << cArchiveCodec::record(0, cArchiveCodec::compress(shortPayload)) << 1;
    QTest::newRow("empty block") << cArchiveCodec::record(0, QByteArray()) << 1;
    QTest::newRow("record cut short") << cArchiveCodec::hourRecord(r).left(12) << 0;
}

// A damaged record among good ones counts as a record without values and
// relays: it takes part in the ticks and shows as a relay change.
void tst_ArchWorker::badInput()
{
    QFETCH(QByteArray, damaged);
    QFETCH(int, records);
    const quint32 t = at(lastHour.addSecs(100));
    QList<sTickCh> good = ArchiveFixture::series(t, 4, { 2, 0, 0, 0, 8 }, 1000);
    for (sTickCh& g : good)
        g.setRelay(1, true);
    QByteArray bytes = ArchiveFixture::bytes(good);
    QByteArray bad = damaged;
    qToBigEndian<quint32>(t + 4, bad.data());
    bytes += bad;
    if (records) // a cut record can only be the last
        bytes += cArchiveCodec::hourRecord(ArchiveFixture::record(t + 5, { 2, 0, 0, 0, 8 }, 5.0f));
    QVERIFY(ArchiveFixture::write(ArchiveFixture::finishedPath(lastHour), bytes));

    const Run run = read(36000);
    QCOMPARE(run.finished, 1);
    QCOMPARE(run.ticks.size(), 2);
    // 0..3, and 5 from the last record; the damaged one has no value.
    QCOMPARE(run.ticks.at(0).analogIn[0], records ? 2.2f : 1.5f);
    QCOMPARE(run.ticks.at(1).time, records ? t + 5 : t + 3);
    if (records) {
        // on -> nothing at t + 4 -> no relay on at t + 5
        QCOMPARE(run.changes.size(), 6);
        QCOMPARE(run.changes.at(2).time, t + 4);
        QCOMPARE(int(run.changes.at(2).nRelay), 0);
        QCOMPARE(int(run.changes.at(4).nRelay), 8);
    } else {
        QCOMPARE(run.changes.size(), 2);
    }
}

void tst_ArchWorker::clockBackwardsStartsTick()
{
    const quint32 t = at(lastHour.addSecs(1000));
    QList<sTickCh> records = ArchiveFixture::series(t, 10, { 1 }, 500);
    records += ArchiveFixture::series(t - 200, 10, { 1 }, 500);
    QVERIFY(ArchiveFixture::write(ArchiveFixture::finishedPath(lastHour), records));

    const Run run = read(36000);
    const QList<quint32> starts = tickStarts(run.ticks);
    QCOMPARE(starts, (QList<quint32> { t, t - 200 }));
    QCOMPARE(run.ticks.at(1).time, t - 201);
    QCOMPARE(run.ticks.at(3).time, t - 200 + 4);
}

// After the clock was set back an hour file holds the same times twice: a
// window ending inside the first run still takes the second run's records.
void tst_ArchWorker::laterRunOfSameTimesRead()
{
    const quint32 t = at(lastHour);
    const auto value = [](float v) { return [v](sTickCh& r, int) { r.analogIn[0] = v; }; };
    QList<sTickCh> records = ArchiveFixture::series(t, 600, { 1 }, 1000, value(1.0f));
    records += ArchiveFixture::series(t, 600, { 1 }, 1000, value(2.0f));
    records += ArchiveFixture::series(t + 100, 10, { 1 }, 1000, value(3.0f));
    QVERIFY(ArchiveFixture::write(ArchiveFixture::finishedPath(lastHour), records));

    // The window 12:00:00 .. 12:05:00.
    const Run run = read(5 * 60, 75 * 60);
    QMap<float, int> ticksOf;
    for (int i = 0; i < run.ticks.size(); i += 2)
        ++ticksOf[run.ticks.at(i).analogIn[0]];
    QVERIFY2(ticksOf.value(1.0f) > 0, "first run");
    QVERIFY2(ticksOf.value(2.0f) > 0, "second run");
    QVERIFY2(ticksOf.value(3.0f) > 0, "third run");
}

// Two readers of the current hour at once, while the writer appends: each
// reads whole records from its own copy, and no copy is left behind.
void tst_ArchWorker::twoReadersAtOnce()
{
    const QString current = ArchiveFixture::currentPath(thisHour);
    const QList<sTickCh> first = ArchiveFixture::series(at(thisHour), 2000, { 4 }, 500);
    QVERIFY(ArchiveFixture::write(current, first));

    std::atomic<bool> stop { false };
    QThread* writer = QThread::create([&stop, current] {
        int k = 0;
        while (!stop) {
            cArchiveFileWork files;
            files.appendRecord(current,
                cArchiveCodec::hourRecord(
                    ArchiveFixture::record(at(thisHour) + 1000, { 4 }, 7.0f)));
            if (++k % 50 == 0)
                QThread::msleep(1); // the writer's pace: bursts of 50 records
        }
    });
    writer->start();

    QList<cArchWorker*> workers;
    QList<QThread*> threads;
    for (int i = 0; i < 2; ++i) {
        auto* worker = new cArchWorker();
        auto* thread = new QThread();
        worker->period = 3600;
        connect(thread, &QThread::started, worker, &cArchWorker::readArchive);
        connect(worker, &cArchWorker::finished, thread, &QThread::quit, Qt::DirectConnection);
        worker->moveToThread(thread);
        workers.append(worker);
        threads.append(thread);
    }
    for (int round = 0; round < 5; ++round) {
        for (QThread* thread : threads)
            thread->start(QThread::LowestPriority);
        for (QThread* thread : threads)
            QVERIFY(thread->wait(60000));
        for (cArchWorker* worker : workers) {
            QVERIFY(worker->ticks.size() >= 2);
            QCOMPARE(worker->ticks.first().time, at(thisHour));
            // Every record read whole: the written values 0..999 and 7, never a torn one.
            for (const sTickCh& tick : worker->ticks)
                QVERIFY(tick.analogIn[0] >= 0.0f && tick.analogIn[0] <= 1999.0f);
        }
    }
    stop = true;
    writer->wait();
    delete writer;
    qDeleteAll(workers);
    qDeleteAll(threads);
    QVERIFY(copiesLeft().isEmpty());
}

// A copy left by a reader of an earlier run (or of the single shared name)
// is never read in place of the hour; it is removed.
void tst_ArchWorker::staleCopiesRemoved()
{
    const QString current = ArchiveFixture::currentPath(thisHour);
    QVERIFY(ArchiveFixture::write(current, ArchiveFixture::series(at(thisHour), 4, { 1 }, 1000)));
    const QByteArray staleBytes = ArchiveFixture::bytes(ArchiveFixture::series(
        at(thisHour), 4, { 1 }, 1000, [](sTickCh& r, int) { r.analogIn[0] = 1000.0f; }));
    QVERIFY(ArchiveFixture::write(current + QStringLiteral("1"), staleBytes));
    // Above the kernel's largest pid: no such process.
    QVERIFY(ArchiveFixture::write(current + QStringLiteral("1.4194305.1"), staleBytes));
    // A live reader's copy (this process) is left alone.
    const QString live
        = current + QStringLiteral("1.%1.999").arg(QCoreApplication::applicationPid());
    QVERIFY(ArchiveFixture::write(live, staleBytes));

    const Run run = read(3600);
    QCOMPARE(run.ticks.at(0).analogIn[0], 0.5f); // records 0 and 1 of the hour itself
    QCOMPARE(copiesLeft(), QStringList { QFileInfo(live).fileName() });
}

// The road users take: started() runs the slot in the worker's thread,
// finished() arrives there directly, exactly once.
void tst_ArchWorker::runsInItsThread()
{
    QVERIFY(ArchiveFixture::write(ArchiveFixture::currentPath(thisHour),
        ArchiveFixture::series(at(thisHour), 40, { 1 }, 500)));
    cArchWorker* worker = new cArchWorker();
    QThread* thread = new QThread();
    std::atomic<int> calls { 0 };
    std::atomic<bool> inThread { false };
    connect(thread, &QThread::started, worker, &cArchWorker::readArchive);
    connect(
        worker, &cArchWorker::finished, worker,
        [&] {
            ++calls;
            inThread = QThread::currentThread() == thread;
        },
        Qt::DirectConnection);
    connect(worker, &cArchWorker::finished, thread, &QThread::quit, Qt::DirectConnection);
    worker->moveToThread(thread);
    worker->period = 3600;
    thread->start(QThread::LowestPriority);
    QVERIFY(thread->wait(60000));
    QCOMPARE(calls.load(), 1);
    QVERIFY(inThread);
    QCOMPARE(worker->ticks.size(), 20); // ticks of 2 s over 20 s
    delete worker;
    delete thread;
}

QTEST_GUILESS_MAIN(tst_ArchWorker)
#include "tst_archworker.moc"
