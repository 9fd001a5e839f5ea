/*
 * Checks how a counter adds up rate times elapsed time, on a clock moved by hand so that the
 * totals can be worked out in advance. The counting cases hand the counter a record with apply(),
 * advance the clock, pass a reading to count() and compare the running total. The clock is a
 * process-wide instance, put in place before each test and withdrawn after it. Closing and arming
 * are checked through the closed signal, the record read back and the next close time.
 */
#include "Channels/cAnalogCounter.h"
#include "Drivers/cClock.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {
// The delimiter is the number of seconds the rate refers to: 1 for a value per second, 60 per
// minute, 3600 per hour. Fields not set here keep their defaults.
Counter running(int delimiter, QTime resetTime = QTime(0, 0))
{
    Counter c;
    c.state = true;
    c.delimiter = delimiter;
    c.resetTime = resetTime;
    return c;
}
} // namespace

// The totalising counter alone, on the test clock: no channel, no bus.
class tst_cAnalogCounter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void increment_data();
    void increment();
    void countsWhileRunningAndEnabled();
    void wallClockJumpsCountOnlyElapsedTime_data();
    void wallClockJumpsCountOnlyElapsedTime();
    void closeMovesTheValue();
    void prevValueStoredInSingle();
    void armedOnlyWhileInputAndCounterRun();

private:
    std::unique_ptr<cManualClock> clock;
};

void tst_cAnalogCounter::init()
{
    clock = std::make_unique<cManualClock>(QDateTime(QDate(2026, 3, 1), QTime(10, 0)));
    cClock::setInstance(clock.get());
}

void tst_cAnalogCounter::cleanup()
{
    // The shared pointer is withdrawn before the clock is destroyed; in the other order it would
    // dangle in between.
    cClock::setInstance(nullptr);
    clock.reset();
}

void tst_cAnalogCounter::increment_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("delimiter");
    QTest::addColumn<double>("expected");
    // 0.5 s at 36 per 3600 s gives 0.5 * 36 / 3600 = 0.005.
    QTest::newRow("36 per hour, read every 500 ms") << qint64(500) << 36.0 << 3600 << 0.005;
    QTest::newRow("per minute") << qint64(60000) << 2.0 << 60 << 2.0;
    // A zero delimiter (a record written by hand) divides by nothing.
    QTest::newRow("zero delimiter counts as 1") << qint64(1000) << 5.0 << 0 << 5.0;
    QTest::newRow("no time passed") << qint64(0) << 5.0 << 1 << 0.0;
}

void tst_cAnalogCounter::increment()
{
    QFETCH(qint64, ms);
    QFETCH(double, value);
    QFETCH(int, delimiter);
    QFETCH(double, expected);
    // qFuzzyCompare works relative to the smaller operand, so it cannot compare against 0, which
    // one row expects. Adding 1 to both sides avoids that.
    QVERIFY(qFuzzyCompare(1 + cAnalogCounter::increment(ms, value, delimiter), 1 + expected));
}

void tst_cAnalogCounter::countsWhileRunningAndEnabled()
{
    cAnalogCounter counter;
    counter.count(5); // off: nothing
    QVERIFY(std::isnan(counter.current(true)));
    counter.apply(running(1), true);
    clock->advanceSecs(2);
    counter.count(5);
    QCOMPARE(counter.current(true), 10.0);
    QCOMPARE(counter.total(), 10.0);
    QCOMPARE(counter.record().value, 10.0f);
    // A disabled input reads NaN; the total stays.
    QVERIFY(std::isnan(counter.current(false)));
    QCOMPARE(counter.total(), 10.0);
    // A NaN value counts nothing and keeps the total.
    clock->advanceSecs(1);
    counter.count(std::nan(""));
    QCOMPARE(counter.total(), 10.0);
}

void tst_cAnalogCounter::wallClockJumpsCountOnlyElapsedTime_data()
{
    QTest::addColumn<qint64>("jumpSecs");
    QTest::newRow("no jump") << qint64(0);
    QTest::newRow("set forward a day") << qint64(86400);
    QTest::newRow("set back an hour") << qint64(-3600);
}

// The date page, hwclock or a time sync set the wall clock between two
// readings: only the time that passed counts, 2 s of 5 per second here.
void tst_cAnalogCounter::wallClockJumpsCountOnlyElapsedTime()
{
    QFETCH(qint64, jumpSecs);
    cAnalogCounter counter;
    counter.apply(running(1), true);
    clock->advanceSecs(1);
    counter.count(5);
    QCOMPARE(counter.total(), 5.0);
    clock->advanceMSecs(1500);
    // The jump falls inside the interval, after 1.5 s and before the last 0.5 s. Subtracting wall
    // times would add 5 * 86400 = 432000 too much for the day forward.
    clock->set(clock->now().addSecs(jumpSecs));
    clock->advanceMSecs(500);
    counter.count(5);
    QCOMPARE(counter.total(), 15.0);
    // The next interval is measured from that reading, not from the jump.
    clock->advanceSecs(1);
    counter.count(5);
    QCOMPARE(counter.total(), 20.0);
}

void tst_cAnalogCounter::closeMovesTheValue()
{
    cAnalogCounter counter;
    Counter c = running(1);
    c.totalValue = 100;
    counter.apply(c, true);
    counter.setValue(12.5);
    QSignalSpy closed(&counter, &cAnalogCounter::closed);
    counter.close();
    QCOMPARE(closed.count(), 1);
    QCOMPARE(closed.at(0).at(0).toDouble(), 12.5);
    // The closed value goes to prevValue and is added to totalValue, 100 + 12.5, while the running
    // value restarts at 0. 12.5 is exact in single and double precision, so no rounding enters.
    const Counter after = counter.record();
    QCOMPARE(after.value, 0.0f);
    QCOMPARE(after.prevValue, 12.5f);
    QCOMPARE(after.totalValue, 112.5);
    QCOMPARE(counter.total(), 0.0);
}

void tst_cAnalogCounter::prevValueStoredInSingle()
{
    cAnalogCounter counter;
    // 0.1 has no exact binary form, so its float and double differ. The setter returns the rounded
    // value, the same one the record then holds.
    QCOMPARE(counter.setPrevValue(0.1), float(0.1));
    QCOMPARE(counter.record().prevValue, float(0.1));
}

void tst_cAnalogCounter::armedOnlyWhileInputAndCounterRun()
{
    cAnalogCounter counter;
    counter.apply(running(1, QTime(0, 0)), false);
    QVERIFY(!counter.nextClose().isValid());
    counter.setInputEnabled(true);
    // The clock stands at 10:00 on 1 March, so a reset time of 00:00 next falls at the following
    // midnight.
    QCOMPARE(counter.nextClose(), QDateTime(QDate(2026, 3, 2), QTime(0, 0)));
    QVERIFY(counter.tickTimer()->isActive());
    counter.setInputEnabled(false);
    QVERIFY(!counter.nextClose().isValid());
    QVERIFY(!counter.tickTimer()->isActive());
}

QTEST_GUILESS_MAIN(tst_cAnalogCounter)
#include "tst_cAnalogCounter.moc"
