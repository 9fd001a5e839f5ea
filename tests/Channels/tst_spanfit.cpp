/*
 * Checks how the time span of the trend decides the update period and the buffer capacity of
 * channels. A channel is too fast when the span holds more than about 600 of its points; the fit
 * may then lengthen the period, if asked to, and sizes the buffer as span divided by period. The
 * tests put channels into shared lists, run the check or the fit, and read the channels back.
 * Those lists and systemOptions.XRange are global, so they are reset after each test.
 */
#include "Channels/cParrentChannel.h"
#include "Channels/cSpanFit.h"
#include "Core/cSystemOptions.h"
#include "Core/registry.h"
#include "support/KindChannels.h"

#include <QtTest>

class tst_spanfit : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void trendSpan_data();
    void trendSpan();
    void tooFast_data();
    void tooFast();
    void refitGivesPeriodAndCapacity_data();
    void refitGivesPeriodAndCapacity();
    void checkListsKindsInOrder();
    void modbusOnlyWhileMaster();
    void withoutRefitEveryCapacity();
};

// Runs after every data row too. 300 is also the span that out-of-range values fall back to.
void tst_spanfit::cleanup()
{
    KindChannels::clear();
    systemOptions.XRange = 300;
}

void tst_spanfit::trendSpan_data()
{
    QTest::addColumn<int>("xrange");
    QTest::addColumn<int>("span");
    // Valid spans run from 60 to 86400 s, both ends included; a value outside becomes 300 and is
    // not clamped to the nearer end.
    QTest::newRow("59: the default") << 59 << 300;
    QTest::newRow("60") << 60 << 60;
    QTest::newRow("300") << 300 << 300;
    QTest::newRow("86400") << 86400 << 86400;
    QTest::newRow("86401: the default") << 86401 << 300;
    QTest::newRow("0: the default") << 0 << 300;
    QTest::newRow("-300: the default") << -300 << 300;
}

void tst_spanfit::trendSpan()
{
    QFETCH(int, xrange);
    QFETCH(int, span);
    QCOMPARE(cSpanFit::trendSpan(xrange), span);
    // The history a channel keeps at 500 ms covers that span.
    systemOptions.XRange = xrange;
    cParrentChannel channel;
    // The period is given in seconds here, while updatePeriod holds milliseconds. At 0.5 s a span
    // of 60 s needs 60 / 0.5 = 120 points.
    channel.setUpdatePeriod(0.5);
    QCOMPARE(channel.bufferSize, span * 2);
}

void tst_spanfit::tooFast_data()
{
    QTest::addColumn<int>("span");
    QTest::addColumn<unsigned>("periodMs");
    QTest::addColumn<bool>("fast");
    QTest::newRow("300 s, 500 ms: exactly 600 points") << 300 << 500u << false;
    QTest::newRow("310 s, 500 ms") << 310 << 500u << true;
    QTest::newRow("3600 s, 500 ms") << 3600 << 500u << true;
    QTest::newRow("601 s, 1000 ms: d = p") << 601 << 1000u << true;
    QTest::newRow("600 s, 1000 ms") << 600 << 1000u << false;
    QTest::newRow("300 s, 600 ms: slower than the span") << 300 << 600u << false;
    QTest::newRow("180 s, 0 ms: every value") << 180 << 0u << true;
    // This row and the next bracket the limit: 86400 / 143.8 is 600.8 points and still passes,
    // 86400 / 143.7 is 601.3 and does not.
    QTest::newRow("86400 s, 143800 ms") << 86400 << 143800u << false;
    QTest::newRow("86400 s, 143700 ms") << 86400 << 143700u << true;
}

void tst_spanfit::tooFast()
{
    QFETCH(int, span);
    QFETCH(unsigned, periodMs);
    QFETCH(bool, fast);
    QCOMPARE(cSpanFit::tooFast(periodMs, span), fast);
}

void tst_spanfit::refitGivesPeriodAndCapacity_data()
{
    QTest::addColumn<int>("span");
    QTest::addColumn<unsigned>("periodMs");
    QTest::addColumn<unsigned>("newPeriod");
    QTest::addColumn<int>("capacity");
    // 310 / 600 = 0.5167 s: 517 ms, cut down to 500 ms; 310 / 0.5 = 620.
    QTest::newRow("310 s, 500 ms") << 310 << 500u << 500u << 620;
    // 3600 / 600 = 6 s, so the period grows to 6000 ms and the buffer needs 3600 / 6 = 600 points.
    QTest::newRow("3600 s, 500 ms") << 3600 << 500u << 6000u << 600;
    QTest::newRow("601 s, 1000 ms") << 601 << 1000u << 1000u << 601;
    QTest::newRow("300 s, 500 ms in range: capacity only") << 300 << 500u << 500u << 600;
    QTest::newRow("240 s, 1000 ms in range") << 240 << 1000u << 1000u << 240;
}

void tst_spanfit::refitGivesPeriodAndCapacity()
{
    QFETCH(int, span);
    QFETCH(unsigned, periodMs);
    QFETCH(unsigned, newPeriod);
    QFETCH(int, capacity);
    systemOptions.XRange = span;
    cParrentChannel* c = KindChannels::add(TypeAnalog, 1, periodMs);
    cSpanFit::apply(span, true, false);
    QCOMPARE(c->updatePeriod, newPeriod);
    QCOMPARE(c->bufferSize, capacity);
    // 310 s asks again after the refit (500 ms is still too fast for it).
    QCOMPARE(cSpanFit::tooFast(c->updatePeriod, span), span == 310 || span == 601);
}

void tst_spanfit::checkListsKindsInOrder()
{
    // Added out of walking order; the check walks analog, frequency, output,
    // computed, Modbus.
    KindChannels::add(TypeMath, 2, 100);
    KindChannels::add(TypeAnalog, 1, 500);
    KindChannels::add(TypeAnalog, 2, 100);
    KindChannels::add(TypeAnalog, 3, 100, false); // disabled: never listed
    // 300 s at 200 ms is 1500 points, too many. Analog 1 at 500 ms has exactly 600 and frequency 7
    // at 1000 ms has 300, so neither is listed.
    KindChannels::add(TypeAnalog, 4, 200);
    KindChannels::add(TypeFreq, 7, 1000);
    KindChannels::add(TypeAnalogOut, 1, 100);
    KindChannels::add(TypeModbus, 5, 100);
    const cSpanFit::Check check = cSpanFit::check(300, true);
    // Frequency has no entry at all: a kind without fast channels is left out, not listed empty.
    QCOMPARE(check.size(), 4);
    QCOMPARE(check.at(0).kind, TypeAnalog);
    QCOMPARE(check.at(0).numbers, QList<int>({ 2, 4 }));
    QCOMPARE(check.at(1).kind, TypeAnalogOut);
    QCOMPARE(check.at(1).numbers, QList<int>({ 1 }));
    QCOMPARE(check.at(2).kind, TypeMath);
    QCOMPARE(check.at(2).numbers, QList<int>({ 2 }));
    QCOMPARE(check.at(3).kind, TypeModbus);
    QCOMPARE(check.at(3).numbers, QList<int>({ 5 }));
}

void tst_spanfit::modbusOnlyWhileMaster()
{
    systemOptions.XRange = 3600;
    cParrentChannel* mb = KindChannels::add(TypeModbus, 1, 500);
    // 77 matches no computed capacity, so it shows whether the fit touched the channel.
    mb->setBufferSize(77);
    QVERIFY(cSpanFit::check(3600, false).isEmpty());
    // Refit of the walked lists: the Modbus list is not walked, nothing changes.
    cSpanFit::apply(3600, true, false);
    QCOMPARE(mb->updatePeriod, 500u);
    QCOMPARE(mb->bufferSize, 77);
    // The last argument admits the Modbus list; now 3600 / 600 gives 6 s.
    cSpanFit::apply(3600, true, true);
    QCOMPARE(mb->updatePeriod, 6000u);
}

void tst_spanfit::withoutRefitEveryCapacity()
{
    cParrentChannel* a = KindChannels::add(TypeAnalog, 1, 1000);
    cParrentChannel* off = KindChannels::add(TypeFreq, 1, 1000, false);
    cParrentChannel* mb = KindChannels::add(TypeModbus, 1, 2000);
    // 33 marks the disabled channel, whose capacity must survive the fit.
    off->setBufferSize(33);
    // Not master: the Modbus channel is not tested, but its capacity follows.
    cSpanFit::apply(600, false, false);
    QCOMPARE(a->bufferSize, 600);
    QCOMPARE(mb->bufferSize, 300);
    QCOMPARE(off->bufferSize, 33);
    QCOMPARE(a->updatePeriod, 1000u);
}

QTEST_GUILESS_MAIN(tst_spanfit)
#include "tst_spanfit.moc"
