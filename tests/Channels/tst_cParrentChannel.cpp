/*
 * Checks how a channel turns incoming values into histories of time, raw value, damped value and
 * percent. setCurrentValue() takes each value, and the update period decides whether it is also
 * appended; the capacity of the histories follows from that period and the trend span in
 * systemOptions.XRange. The ring behind the histories is also tested alone. A manual clock and a
 * fixed span are set before each test, so periods and capacities come out the same on each run.
 * The last test runs two channels in real threads to check their locking.
 */
#include "Channels/cHistoryRing.h"
#include "Channels/cParrentChannel.h"
#include "Core/registry.h"
#include "Drivers/cClock.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

namespace {
const double NaN = std::numeric_limits<double>::quiet_NaN();

QVector<double> ringContents(const cHistoryRing& r)
{
    return r.toVector();
}
// A channel whose percent reads another channel's history, as analog outputs
// and computed channels do.
class ReadingChannel : public cParrentChannel
{
public:
    // Not owned. It is set after construction, so that two channels can point at each other.
    const cParrentChannel* source = nullptr;
    double getValuePercent() const override
    {
        return source ? double(source->getRawBuffer().size()) : 0;
    }
};
} // namespace

class tst_cParrentChannel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void newChannelIsEmptyAndNaN();
    void firstValueFillsAllHistories();
    void periodThrottle();
    void updatePeriodAndCapacity_data();
    void updatePeriodAndCapacity();
    void capacityFollowsTrendSpan();
    void loweredCapacityKeepsLength();
    void ringKeepsOrderAcrossWrapsAndResizes();
    void damping();
    void percent_data();
    void percent();
    void statisticsOverHistory();
    void channelsReadingEachOtherDoNotLock();

private:
    cManualClock* clock = nullptr;
};

void tst_cParrentChannel::init()
{
    clock = new cManualClock(QDateTime(QDate(2026, 3, 1), QTime(10, 0)));
    cClock::setInstance(clock);
    // The span in seconds from which capacities are derived: 300 s at one entry per 500 ms gives
    // 600 entries. It is global and one test changes it, so it is set again before each test.
    systemOptions.XRange = 300;
}

void tst_cParrentChannel::cleanup()
{
    // The instance is cleared first, so that it does not point at a deleted clock.
    cClock::setInstance(nullptr);
    delete clock;
    clock = nullptr;
}

void tst_cParrentChannel::newChannelIsEmptyAndNaN()
{
    cParrentChannel ch;
    QVERIFY(std::isnan(ch.getCurrentValue()));
    QVERIFY(std::isnan(ch.getValuePercent()));
    QVERIFY(ch.getTimeBuffer().isEmpty());
    QVERIFY(ch.getValuesBuffer().isEmpty());
    QVERIFY(ch.getPercentBuffer().isEmpty());
    QVERIFY(std::isnan(ch.getAverageValue()));
    QVERIFY(std::isnan(ch.getMaximumValue()));
    QVERIFY(std::isnan(ch.getMinimumValue()));
    QCOMPARE(ch.updatePeriod, 500u);
    QCOMPARE(ch.bufferSize, 600);
    QVERIFY(!ch.updateTimer->isActive());
    QVERIFY(!ch.isError());
}

void tst_cParrentChannel::firstValueFillsAllHistories()
{
    cParrentChannel ch;
    ch.setEnable(true);
    QVERIFY(ch.updateTimer->isActive());
    ch.setCurrentValue(5);
    QCOMPARE(ch.getCurrentValue(), 5.0);
    QCOMPARE(ch.getValuesBuffer(), QVector<double> { 5 });
    QCOMPARE(ch.getRawBuffer(), QVector<double> { 5 });
    QCOMPARE(ch.getPercentBuffer(), QVector<double> { 5 });
    // Times are stored as seconds since the epoch with a fraction, not as milliseconds.
    QCOMPARE(ch.getTimeBuffer(), QVector<double> { clock->now().toMSecsSinceEpoch() / 1000.0 });
    ch.setEnable(false);
    // Disabling hides the current value behind NaN but leaves the history as it was.
    QVERIFY(std::isnan(ch.getCurrentValue()));
    QCOMPARE(ch.historySize(), 1);
}

void tst_cParrentChannel::periodThrottle()
{
    cParrentChannel ch;
    ch.setEnable(true);
    // Values every 200 ms, period 500 ms: stored at 0, 600, 1200, ...
    QVector<double> stored;
    // The current value follows each call, stored or not. With i = 3 at 600 ms, more than 500 ms
    // have passed since the entry at 0, so it is stored; i = 4 and 5 come 200 and 400 ms later and
    // are left out.
    for (int i = 0; i < 10; ++i) {
        ch.setCurrentValue(i);
        QCOMPARE(ch.currentValue, double(i));
        clock->advanceMSecs(200);
    }
    QCOMPARE(ch.getRawBuffer(), (QVector<double> { 0, 3, 6, 9 }));
    const QVector<double> t = ch.getTimeBuffer();
    for (int i = 1; i < t.size(); ++i)
        QVERIFY(t.at(i) - t.at(i - 1) > 0.5);

    // Exactly the period after the newest entry is not enough.
    cParrentChannel exact;
    exact.setEnable(true);
    exact.setCurrentValue(1);
    clock->advanceMSecs(500);
    exact.setCurrentValue(2);
    clock->advanceMSecs(1);
    exact.setCurrentValue(3);
    QCOMPARE(exact.getRawBuffer(), (QVector<double> { 1, 3 }));
}

void tst_cParrentChannel::updatePeriodAndCapacity_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<unsigned>("period");
    QTest::addColumn<int>("capacity");
    // A period of 0 has no quotient to take, so the capacity is 600 for it. Periods below 0.1 s,
    // negative ones and NaN end up there too.
    QTest::newRow("0 s") << 0.0 << 0u << 600;
    QTest::newRow("0.05 s") << 0.05 << 0u << 600;
    QTest::newRow("0.1 s") << 0.1 << 100u << 3000;
    QTest::newRow("0.55 s") << 0.55 << 500u << 600;
    QTest::newRow("1 s") << 1.0 << 1000u << 300;
    // The period is cut down to a multiple of 100 ms, here 1900, and the capacity is the whole
    // part of 300000 / 1900 = 157.9.
    QTest::newRow("1.999 s") << 1.999 << 1900u << 157;
    QTest::newRow("negative") << -1.0 << 0u << 600;
    QTest::newRow("NaN") << NaN << 0u << 600;
    // An infinite period is limited to one day, 86400000 ms, which is longer than the 300 s span,
    // so the capacity comes out as 0.
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 86400000u << 0;
}

void tst_cParrentChannel::updatePeriodAndCapacity()
{
    QFETCH(double, seconds);
    QFETCH(unsigned, period);
    QFETCH(int, capacity);
    cParrentChannel ch;
    ch.setUpdatePeriod(seconds);
    QCOMPARE(ch.updatePeriod, period);
    QCOMPARE(ch.bufferSize, capacity);
    // The timer keeps its own 500 ms interval whatever the storing period is.
    QCOMPARE(ch.updateTimer->interval(), 500);
}

void tst_cParrentChannel::capacityFollowsTrendSpan()
{
    cParrentChannel ch;
    systemOptions.XRange = 18000;
    ch.setUpdatePeriod(0.5);
    // 18000 s / 0.5 s = 36000. The period is set again after each change of the span because that
    // call computes the capacity.
    QCOMPARE(ch.bufferSize, 36000);
    systemOptions.XRange = 300;
    ch.setUpdatePeriod(0.5);
    QCOMPARE(ch.bufferSize, 600);
}

void tst_cParrentChannel::loweredCapacityKeepsLength()
{
    cParrentChannel ch;
    ch.setEnable(true);
    // The clock stands still in this test, so all values carry the same time, and a period of 0
    // has to store them even so. Of 700 values the newest 600 remain, starting at 100.
    ch.setUpdatePeriod(0); // store every value
    for (int i = 0; i < 700; ++i)
        ch.setCurrentValue(i);
    QCOMPARE(ch.historySize(), 600);
    QCOMPARE(ch.getRawBuffer().first(), 100.0);

    ch.setBufferSize(300); // as a longer period would give
    for (int i = 700; i < 710; ++i)
        ch.setCurrentValue(i);
    const QVector<double> raw = ch.getRawBuffer();
    // Lowering the capacity does not cut the history: each of the ten appends drops one oldest
    // entry, so the first value moves from 100 to 110 and the four histories stay equally long.
    QCOMPARE(raw.size(), 600);
    QCOMPARE(raw.first(), 110.0);
    QCOMPARE(raw.last(), 709.0);
    QCOMPARE(ch.getTimeBuffer().size(), 600);
    QCOMPARE(ch.getPercentBuffer().size(), 600);
    QCOMPARE(ch.getValuesBuffer().size(), 600);
}

void tst_cParrentChannel::ringKeepsOrderAcrossWrapsAndResizes()
{
    cHistoryRing r;
    for (int i = 1; i <= 5; ++i)
        r.append(i, 3);
    QCOMPARE(ringContents(r), (QVector<double> { 3, 4, 5 }));
    QCOMPARE(r.tail(2), (QVector<double> { 4, 5 }));
    // Asking for more entries than there are gives the whole content.
    QCOMPARE(r.tail(10), (QVector<double> { 3, 4, 5 }));
    r.append(6, 5); // capacity raised while wrapped: grows again
    r.append(7, 5);
    QCOMPARE(ringContents(r), (QVector<double> { 3, 4, 5, 6, 7 }));
    // With five entries and a capacity of 2, the append replaces the oldest entry, 3, instead of
    // shrinking the ring.
    r.append(8, 2); // lowered: the length stays
    QCOMPARE(ringContents(r), (QVector<double> { 4, 5, 6, 7, 8 }));
    QCOMPARE(r.last(), 8.0);
    QCOMPARE(r.at(0), 4.0);
    cHistoryRing zero;
    zero.append(1, 0); // an empty history always takes its first entry
    // The ring already holds one entry, so this one takes its place rather than being refused.
    zero.append(2, 0);
    QCOMPARE(ringContents(zero), QVector<double> { 2 });
}

void tst_cParrentChannel::damping()
{
    cParrentChannel ch;
    ch.setEnable(true);
    ch.setUpdatePeriod(0);
    ch.setDempher(5);
    ch.setCurrentValue(1);
    ch.setCurrentValue(2);
    ch.setCurrentValue(6);
    // The mean is taken over the values present while there are fewer than five: (1 + 2 + 6) / 3 =
    // 3.
    QCOMPARE(ch.getDempheredValue(), 3.0);
    // The damped history is what the trend sees while damping is on.
    QCOMPARE(ch.getValuesBuffer(), (QVector<double> { 1, 1.5, 3 }));
    QCOMPARE(ch.getRawBuffer(), (QVector<double> { 1, 2, 6 }));
    // A NaN inside the averaged window makes the whole mean NaN, and it is stored like any other
    // value.
    ch.setCurrentValue(NaN);
    QVERIFY(std::isnan(ch.getDempheredValue()));
    ch.setDempher(1);
    // Written straight to the field, past setCurrentValue(), so nothing is appended and the
    // history keeps its four entries.
    ch.currentValue = 7;
    QCOMPARE(ch.getDempheredValue(), 7.0);
    QCOMPARE(ch.getValuesBuffer().size(), 4);
    QVERIFY(std::isnan(ch.getValuesBuffer().last()));
}

void tst_cParrentChannel::percent_data()
{
    QTest::addColumn<int>("valueType");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expected");
    QTest::newRow("middle") << 0 << 0.0 << 200.0 << 50.0 << 25.0;
    // The percent is (value - low) / (high - low) * 100 and is not clamped: (5 - 10) / 10 gives
    // -50.
    QTest::newRow("below") << 2 << 10.0 << 20.0 << 5.0 << -50.0;
    QTest::newRow("equal limits") << 0 << 7.0 << 7.0 << 7.0 << NaN;
    // Value type 1 passes the value through, so equal limits do no harm here, unlike in the row
    // above.
    QTest::newRow("value is a percent") << 1 << 7.0 << 7.0 << 42.0 << 42.0;
    QTest::newRow("NaN value") << 0 << 0.0 << 100.0 << NaN << NaN;
}

void tst_cParrentChannel::percent()
{
    QFETCH(int, valueType);
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(double, value);
    QFETCH(double, expected);
    cParrentChannel ch;
    ch.setEnable(true);
    ch.setValueType(valueType);
    ch.setLowerMeasLimit(low);
    ch.setHigherMeasLimit(high);
    ch.setCurrentValue(value);
    const double p = ch.getValuePercent();
    if (std::isnan(expected))
        QVERIFY(std::isnan(p));
    else
        QCOMPARE(p, expected);
    // A NaN percent takes a place in the history too, which keeps the entries in step with their
    // times.
    QCOMPARE(ch.getPercentBuffer().size(), 1);
    QCOMPARE(ch.getDiapasonSignal(), qMakePair(low, high));
}

void tst_cParrentChannel::statisticsOverHistory()
{
    cParrentChannel ch;
    ch.setEnable(true);
    ch.setUpdatePeriod(0);
    for (double v : { 1.0, NaN, 3.0 })
        ch.setCurrentValue(v);
    // The maximum and minimum skip NaN entries, while a single NaN makes the average NaN.
    QCOMPARE(ch.getMaximumValue(), 3.0);
    QCOMPARE(ch.getMinimumValue(), 1.0);
    QVERIFY(std::isnan(ch.getAverageValue()));
}

// Two channels, each reading the other while appending, in two threads: an
// append that held its own history lock while asking for the percent would
// lock the two against each other.
void tst_cParrentChannel::channelsReadingEachOtherDoNotLock()
{
    ReadingChannel a;
    ReadingChannel b;
    a.source = &b;
    b.source = &a;
    // A period of 0 makes each call append, so the two threads meet in the history code as often
    // as possible.
    a.setUpdatePeriodMs(0);
    b.setUpdatePeriodMs(0);
    a.setEnable(true);
    b.setEnable(true);
    auto feed = [](cParrentChannel* ch) {
        for (int i = 0; i < 20000; ++i)
            ch->setCurrentValue(i);
    };
    std::unique_ptr<QThread> ta(QThread::create(feed, &a));
    std::unique_ptr<QThread> tb(QThread::create(feed, &b));
    ta->start();
    tb->start();
    const bool ended = ta->wait(60000) && tb->wait(60000);
    // A failed check would return and destroy the threads and channels while the threads may still
    // be stuck in them; qFatal ends the process instead.
    if (!ended)
        qFatal("two channels reading each other locked each other");
    QCOMPARE(a.historySize(), a.bufferSize);
    QVERIFY(a.getPercentBuffer().last() > 0);
}

QTEST_GUILESS_MAIN(tst_cParrentChannel)
#include "tst_cParrentChannel.moc"
