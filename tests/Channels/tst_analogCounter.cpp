/*
 * Checks the total an analog channel builds up from its readings and the daily close of that
 * total. setCounter supplies the settings; each setCurrentValue then adds the reading times the
 * seconds since the previous one, divided by the delimiter. At the reset time a close emits
 * saveCounterSignal, moves the total into the previous value and the grand total, and starts again
 * from zero. The tests advance a DrivenClock before each reading, since without elapsed time
 * nothing is added.
 */
#include "Channels/ChannelOptions.h"
#include "Core/registry.h"
#include "support/DrivenClock.h"

#include <QThread>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

namespace {
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// Builds settings for a counter that is switched on, leaving value, prevValue and totalValue at
// their defaults. The delimiter is the number of seconds in the time unit of the reading: 3600 for
// a rate per hour, 60 per minute, 1 per second.
Counter runningCounter(int delimiter, QTime resetTime = QTime(0, 0))
{
    Counter c;
    c.state = true;
    c.delimiter = delimiter;
    c.resetTime = resetTime;
    c.unit = QStringLiteral("м3");
    c.name = QStringLiteral("Расход");
    return c;
}
} // namespace

// The analog input's totalising counter, on the test clock, which also runs
// the close tick: a close shows at the tick it falls to, and only there.
class tst_analogCounter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void countsValueTimesSeconds();
    void smallIncrementsOnALargeTotal();
    void nonFiniteValuesDoNotCount_data();
    void nonFiniteValuesDoNotCount();
    void wallClockJumpsCountOnlyElapsedTime_data();
    void wallClockJumpsCountOnlyElapsedTime();
    void armsAtResetTime_data();
    void armsAtResetTime();
    void closesAtMidnight();
    void countsAcrossMidnight();
    void settingsKeepRunningValue();
    void badSettingsKeepDefaults();
    void prevValueGoesToYesterday();
    void stopsWhenOffOrDisabled();
    void settingsFromAnotherThread();
    void closesOnceWhenTheClockJumps_data();
    void closesOnceWhenTheClockJumps();

private:
    void makeInput(ChannelOptions& ch, int delimiter, QTime resetTime = QTime(0, 0));
    // The channels are locals of the test functions, so they are gone before cleanup destroys the
    // clock.
    std::unique_ptr<DrivenClock> clock;
};

void tst_analogCounter::init()
{
    // Starting at 10:00 leaves 14 hours to the default reset time of midnight, the figure several
    // tests expect.
    clock = std::make_unique<DrivenClock>(QDateTime(QDate(2026, 3, 1), QTime(10, 0)));
    systemOptions.XRange = 300;
}

void tst_analogCounter::cleanup()
{
    clock.reset();
}

void tst_analogCounter::makeInput(ChannelOptions& ch, int delimiter, QTime resetTime)
{
    // The number comes back as the first argument of saveCounterSignal, where closesAtMidnight
    // looks for 24.
    ch.setNumber(24);
    ch.setEnable(true);
    Counter c = runningCounter(delimiter, resetTime);
    ch.setCounter(c);
}

void tst_analogCounter::countsValueTimesSeconds()
{
    ChannelOptions ch;
    makeInput(ch, 3600);
    // 36 per hour, read every 500 ms: 0.005 a reading.
    clock->advanceMSecs(500);
    // 36 * 0.5 s / 3600 = 0.005.
    ch.setCurrentValue(36);
    QCOMPARE(ch.getCurrentCounterValue(), 0.005);
    // Starts at 1 because the first reading is already in: 7200 readings of 500 ms make one hour,
    // so the total is 36. The tolerance allows for the rounding of that many additions.
    for (int i = 1; i < 7200; ++i) {
        clock->advanceMSecs(500);
        ch.setCurrentValue(36);
    }
    QVERIFY(qAbs(ch.getCurrentCounterValue() - 36.0) < 1e-9);
    // getCounter hands the total out as a float, while getCurrentCounterValue returns the double.
    QCOMPARE(ch.getCounter().value, 36.0f);
    // The counter history follows the history entries.
    const QVector<double> buffer = ch.getCounterBuffer();
    QCOMPARE(buffer.size(), ch.getTimeBuffer().size());
    // Not each reading enters the history, so its last entry may lag the total by one reading,
    // 0.005.
    QVERIFY(qAbs(buffer.last() - 36.0) <= 0.005 + 1e-9);
}

void tst_analogCounter::smallIncrementsOnALargeTotal()
{
    ChannelOptions ch;
    makeInput(ch, 3600);
    // At 1e6 a float's step is 0.0625: 0.005 increments would vanish.
    ch.setCounterValue(1e6);
    for (int i = 0; i < 7200; ++i) {
        clock->advanceMSecs(500);
        ch.setCurrentValue(36);
    }
    // Near 1e6 a double's step is about 1.2e-10, so 7200 additions can drift by some 4e-7 at
    // worst, which stays under the tolerance.
    QVERIFY(qAbs(ch.getCurrentCounterValue() - (1e6 + 36)) < 1e-6);
}

void tst_analogCounter::nonFiniteValuesDoNotCount_data()
{
    QTest::addColumn<double>("reading");
    QTest::newRow("NaN") << NaN;
    QTest::newRow("+inf") << Inf;
    QTest::newRow("-inf") << -Inf;
}

void tst_analogCounter::nonFiniteValuesDoNotCount()
{
    QFETCH(double, reading);
    ChannelOptions ch;
    makeInput(ch, 1);
    clock->advanceMSecs(1000);
    ch.setCurrentValue(2);
    QCOMPARE(ch.getCurrentCounterValue(), 2.0);
    clock->advanceMSecs(1000);
    ch.setCurrentValue(reading);
    // The reading that is not finite adds nothing and leaves the total finite; a single NaN added
    // to it would have stayed there for good.
    QCOMPARE(ch.getCurrentCounterValue(), 2.0);
    // Counting resumes from the previous reading, not from the start.
    clock->advanceMSecs(1000);
    // The rejected reading still moves the starting point: 1 s * 2 brings the total to 4. Had the
    // interval run from the last good reading, it would be 2 s * 2 and the total 6.
    ch.setCurrentValue(2);
    QCOMPARE(ch.getCurrentCounterValue(), 4.0);
}

void tst_analogCounter::wallClockJumpsCountOnlyElapsedTime_data()
{
    QTest::addColumn<qint64>("jumpSecs");
    QTest::newRow("set back an hour") << qint64(-3600);
    QTest::newRow("set forward a day") << qint64(86400);
}

// A clock set between two readings neither adds its jump nor takes it away:
// the reading counts the 500 ms that passed (before the close tick judges
// the new time).
void tst_analogCounter::wallClockJumpsCountOnlyElapsedTime()
{
    QFETCH(qint64, jumpSecs);
    ChannelOptions ch;
    makeInput(ch, 1);
    clock->advanceMSecs(250);
    // The jump is placed in the middle of the interval, and both halves together stay below the 1
    // s tick. Measured on wall time, the day forward would give 86400.5 s * 10 = 864005 instead of
    // 5.
    clock->set(clock->now().addSecs(jumpSecs));
    clock->advanceMSecs(250);
    ch.setCurrentValue(10);
    QCOMPARE(ch.getCurrentCounterValue(), 5.0);
}

void tst_analogCounter::armsAtResetTime_data()
{
    QTest::addColumn<QTime>("now");
    QTest::addColumn<QTime>("resetTime");
    QTest::addColumn<int>("interval");
    QTest::newRow("midnight from the morning") << QTime(10, 0) << QTime(0, 0) << 14 * 3600000;
    QTest::newRow("later today") << QTime(10, 0) << QTime(10, 30) << 30 * 60000;
    // A reset time equal to the present moment counts as due now, not a day later.
    QTest::newRow("now") << QTime(10, 0) << QTime(10, 0) << 0;
    QTest::newRow("a second before midnight") << QTime(23, 59, 59) << QTime(0, 0) << 1000;
    // One millisecond past the reset time the next close is tomorrow's, a day less that
    // millisecond.
    QTest::newRow("just past") << QTime(8, 0, 0, 1) << QTime(8, 0) << 86400000 - 1;
}

void tst_analogCounter::armsAtResetTime()
{
    QFETCH(QTime, now);
    QFETCH(QTime, resetTime);
    QFETCH(int, interval);
    // The clock is set before the channel exists, so the close is worked out from this time and
    // not from the 10:00 of init.
    clock->set(QDateTime(QDate(2026, 3, 1), now));
    ChannelOptions ch;
    makeInput(ch, 1, resetTime);
    QVERIFY(ch.nextCounterClose().isValid());
    QCOMPARE(int(clock->now().msecsTo(ch.nextCounterClose())), interval);
    // Enabling arms the same way.
    ch.setEnable(false);
    QVERIFY(!ch.nextCounterClose().isValid());
    ch.setEnable(true);
    QCOMPARE(int(clock->now().msecsTo(ch.nextCounterClose())), interval);
}

void tst_analogCounter::closesAtMidnight()
{
    clock->set(QDateTime(QDate(2026, 3, 1), QTime(23, 59, 59)));
    ChannelOptions ch;
    makeInput(ch, 1);
    Counter c = runningCounter(1);
    // The grand total is taken over from the settings but the running value is not, so the latter
    // is set separately with setCounterValue.
    c.totalValue = 100;
    ch.setCounter(c);
    ch.setCounterValue(12.5);
    QCOMPARE(int(clock->now().msecsTo(ch.nextCounterClose())), 1000);
    QSignalSpy saved(&ch, &ChannelOptions::saveCounterSignal);
    clock->advanceMSecs(999);
    QCOMPARE(saved.count(), 0);
    clock->advanceMSecs(1); // midnight, and the tick that judges it
    QCOMPARE(saved.count(), 1);
    QCOMPARE(saved.at(0).at(0).toInt(), 24);
    // 12.5 is exact in both float and double, so the signal and the float fields can be compared
    // without rounding.
    QCOMPARE(saved.at(0).at(1).toDouble(), 12.5);
    // The third argument is 0 for a close, against -1 when a previous value is entered by hand, as
    // in prevValueGoesToYesterday.
    QCOMPARE(saved.at(0).at(2).toInt(), 0);
    const Counter after = ch.getCounter();
    QCOMPARE(after.value, 0.0f);
    QCOMPARE(after.prevValue, 12.5f);
    // The close adds the day's value to the grand total: 100 + 12.5.
    QCOMPARE(after.totalValue, 112.5);
    QCOMPARE(ch.getCurrentCounterValue(), 0.0);
    // Re-armed for the next midnight, a day later.
    QVERIFY(ch.nextCounterClose().isValid());
    QCOMPARE(int(clock->now().msecsTo(ch.nextCounterClose())), 86400000);
}

void tst_analogCounter::countsAcrossMidnight()
{
    clock->set(QDateTime(QDate(2026, 3, 1), QTime(23, 59, 59, 500)));
    ChannelOptions ch;
    // A reset time of 06:00 keeps the close out of this test, so the date change alone is at work.
    // A difference of times of day would be nearly minus 24 hours here instead of 1 s.
    makeInput(ch, 1, QTime(6, 0));
    clock->advanceMSecs(1000);
    QCOMPARE(clock->now(), QDateTime(QDate(2026, 3, 2), QTime(0, 0, 0, 500)));
    ch.setCurrentValue(3);
    QCOMPARE(ch.getCurrentCounterValue(), 3.0);
}

void tst_analogCounter::settingsKeepRunningValue()
{
    ChannelOptions ch;
    makeInput(ch, 3600);
    clock->advanceSecs(3600);
    // 10 per hour over 3600 s gives 3600 * 10 / 3600 = 10.
    ch.setCurrentValue(10);
    QCOMPARE(ch.getCurrentCounterValue(), 10.0);
    Counter c = runningCounter(60);
    c.value = 999; // never taken from the settings
    c.prevValue = 4;
    ch.setCounter(c);
    QCOMPARE(ch.getCurrentCounterValue(), 10.0);
    QCOMPARE(ch.getCounter().delimiter, 60);
    QCOMPARE(ch.getCounter().prevValue, 4.0f);
    QCOMPARE(ch.getCounter().unit, QStringLiteral("м3"));
    // The new delimiter applies to what is counted from now on: 60 s * 10 / 60 adds 10, while the
    // 10 gathered under the old one is not rescaled.
    clock->advanceSecs(60);
    ch.setCurrentValue(10);
    QCOMPARE(ch.getCurrentCounterValue(), 20.0);
}

void tst_analogCounter::badSettingsKeepDefaults()
{
    ChannelOptions ch;
    ch.setEnable(true);
    Counter c = runningCounter(0, QTime()); // what a record without the keys gives
    ch.setCounter(c);
    // setCounter replaces a delimiter of 0 by 1 and an invalid reset time by midnight, so
    // getCounter shows the corrected settings and the close is armed from them.
    QCOMPARE(ch.getCounter().delimiter, 1);
    QCOMPARE(ch.getCounter().resetTime, QTime(0, 0));
    QCOMPARE(int(clock->now().msecsTo(ch.nextCounterClose())), 14 * 3600000);
    clock->advanceSecs(2);
    ch.setCurrentValue(5);
    QCOMPARE(ch.getCurrentCounterValue(), 10.0);
    // A zero delimiter divides by nothing either (tst_cAnalogCounter).
    clock->advanceSecs(1);
    ch.setCurrentValue(5);
    QCOMPARE(ch.getCurrentCounterValue(), 15.0);
}

void tst_analogCounter::prevValueGoesToYesterday()
{
    ChannelOptions ch;
    ch.setNumber(3);
    QSignalSpy saved(&ch, &ChannelOptions::saveCounterSignal);
    // The value is kept as a float, and the signal carries that float widened to double. It
    // differs from 0.1 beyond the tolerance of QCOMPARE, hence double(0.1f) below.
    ch.setCounterPrevValue(0.1);
    QCOMPARE(saved.count(), 1);
    QCOMPARE(saved.at(0).at(0).toInt(), 3);
    QCOMPARE(saved.at(0).at(1).toDouble(), double(0.1f));
    QCOMPARE(saved.at(0).at(2).toInt(), -1);
    QCOMPARE(ch.getCounter().prevValue, 0.1f);
}

void tst_analogCounter::stopsWhenOffOrDisabled()
{
    ChannelOptions ch;
    makeInput(ch, 1);
    clock->advanceSecs(1);
    ch.setCurrentValue(1);
    QCOMPARE(ch.getCurrentCounterValue(), 1.0);
    ch.setEnable(false);
    QVERIFY(std::isnan(ch.getCurrentCounterValue()));
    QVERIFY(!ch.nextCounterClose().isValid());
    clock->advanceSecs(100);
    ch.setEnable(true); // the first interval counts from enabling
    clock->advanceSecs(1);
    ch.setCurrentValue(1);
    // The total of 1 survives the pause and the 100 s spent disabled are left out: 1 + 1 = 2,
    // where counting them would give 102.
    QCOMPARE(ch.getCurrentCounterValue(), 2.0);
    Counter off = runningCounter(1);
    off.state = false;
    ch.setCounter(off);
    QVERIFY(!ch.nextCounterClose().isValid());
    QVERIFY(std::isnan(ch.getCurrentCounterValue()));
    clock->advanceSecs(1);
    ch.setCurrentValue(1);
    // With the counter switched off the current value reads NaN, yet the settings still hold the
    // total of 2, and the last reading added nothing to it.
    QCOMPARE(ch.getCounter().value, 2.0f);
}

void tst_analogCounter::settingsFromAnotherThread()
{
    ChannelOptions ch;
    ch.setEnable(true);
    // The Modbus slave applies counter settings from its own thread.
    std::unique_ptr<QThread> other(QThread::create([&ch] { ch.setCounter(runningCounter(60)); }));
    other->start();
    // Joining the thread first means setCounter has returned before the test looks at the channel.
    QVERIFY(other->wait(10000));
    // The macro processes events while it polls, so an arming that reaches the channel through
    // this thread's event loop is seen too.
    QTRY_VERIFY_WITH_TIMEOUT(ch.nextCounterClose().isValid(), 10000);
    QCOMPARE(int(clock->now().msecsTo(ch.nextCounterClose())), 14 * 3600000);
    Counter off = runningCounter(60);
    off.state = false;
    // reset deletes the previous QThread, which is allowed because it was waited for; destroying
    // one that still runs aborts the program.
    other.reset(QThread::create([&ch, off] { ch.setCounter(off); }));
    other->start();
    QVERIFY(other->wait(10000));
    QTRY_VERIFY_WITH_TIMEOUT(!ch.nextCounterClose().isValid(), 10000);
}

void tst_analogCounter::closesOnceWhenTheClockJumps_data()
{
    // Wall times the clock is set to one after another, each held for a few
    // ticks, and the closes expected after each.
    QTest::addColumn<QList<QDateTime>>("times");
    // The figures are running totals since the start of the row, not closes per step: 1, 1, 1, 2
    // means one close at the first time and one more at the last.
    QTest::addColumn<QList<int>>("closes");
    const QDate d(2026, 3, 1);
    QTest::newRow("forward across the reset time") << QList<QDateTime> { QDateTime(d, QTime(23, 0)),
        QDateTime(d.addDays(1), QTime(1, 0)) } << QList<int> { 0, 1 };
    QTest::newRow("forward over three days closes once")
        << QList<QDateTime> { QDateTime(d, QTime(23, 0)), QDateTime(d.addDays(3), QTime(12, 0)) }
        << QList<int> { 0, 1 };
    // Each time is held for 4 s in all, so 23:59:50 runs to 23:59:54 and does not reach midnight
    // by itself. Crossing the same midnight a second time adds no close; the midnight of the
    // following day does.
    QTest::newRow("back across the reset time and forward again") << QList<QDateTime> {
        QDateTime(d.addDays(1), QTime(0, 0, 30)), QDateTime(d, QTime(23, 59, 50)),
        QDateTime(d.addDays(1), QTime(0, 0, 10)), QDateTime(d.addDays(2), QTime(0, 0, 1))
    } << QList<int> { 1, 1, 1, 2 };
    // The counter started at 22:00 on 1 March and has not closed the midnight that began that day,
    // so crossing it after the step back counts as a close.
    QTest::newRow("back a day before the reset time")
        << QList<QDateTime> { QDateTime(d, QTime(12, 0)), QDateTime(d.addDays(-1), QTime(12, 0)),
               QDateTime(d, QTime(0, 0, 5)) }
        << QList<int> { 0, 0, 1 };
}

// The close is judged on wall time at the 1 s tick: a clock set forward over
// the reset time closes once, at the next tick, one set back over it does not
// close again.
void tst_analogCounter::closesOnceWhenTheClockJumps()
{
    QFETCH(QList<QDateTime>, times);
    QFETCH(QList<int>, closes);
    clock->set(QDateTime(QDate(2026, 3, 1), QTime(22, 0)));
    ChannelOptions ch;
    makeInput(ch, 1);
    QSignalSpy saved(&ch, &ChannelOptions::saveCounterSignal);
    for (int i = 0; i < times.size(); ++i) {
        const int before = saved.count();
        // Setting the time must not close by itself; 999 ms later the tick is still to come, and
        // the last millisecond brings it. With the 3 s below, a pass takes whole seconds, so the
        // next one starts on a tick again.
        clock->set(times.at(i));
        clock->advanceMSecs(999);
        QCOMPARE(saved.count(), before); // judged at the tick, not at the setting
        clock->advanceMSecs(1);
        QCOMPARE(saved.count(), closes.at(i));
        // Three more ticks change nothing.
        clock->advanceMSecs(3000);
        QCOMPARE(saved.count(), closes.at(i));
    }
}

QTEST_GUILESS_MAIN(tst_analogCounter)
#include "tst_analogCounter.moc"
