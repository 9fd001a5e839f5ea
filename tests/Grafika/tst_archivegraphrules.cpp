// The arithmetic of the archive viewer: record time to x, the value of a
// place by kind, relay bits, the window limit, the time axis range, the value
// axis clamp, the touch strips, zoom and pan, the curves of a selection and
// the legend texts.
#include "Channels/ChannelOptions.h"
#include "Channels/cMathChannel.h"
#include "Core/registry.h"
#include "Core/selectedChannels.h"
#include "Grafika/Models/cArchiveGraphRules.h"

#include <QtTest>

#include <cmath>
#include <cstdlib>
#include <ctime>

using Rules = cArchiveGraphRules;
using Range = cArchiveGraphRules::Range;
using Touch = cArchiveGraphRules::Touch;
// Registers the enum with Qt's meta-type system, so that it can be a column type in addColumn and
// be read back by QFETCH in touchMode.
Q_DECLARE_METATYPE(Touch)

namespace {

// Changes the local time zone of the whole process. The C library reads TZ again on tzset, so the
// variable alone is not enough. The setting stays until the next call, so a test that depends on
// local time has to set its zone itself.
void setZone(const char* zone)
{
    qputenv("TZ", zone);
    tzset();
}

// Builds a record whose values reveal where they came from: a base for the kind plus the index.
// 103 is analogIn[3], 335 is freq[35]. The bases lie 100 apart, so reading the wrong array or
// index shows up as a wrong number. Relay bits keep their default state.
sTickCh sample(quint32 time)
{
    sTickCh r;
    r.time = time;
    for (int i = 0; i < sTickCh::maxAnalogIn; ++i) {
        r.analogIn[i] = 100.0f + i;
        r.counter[i] = 200.0f + i;
        r.analogOut[i] = 400.0f + i;
    }
    for (int i = 0; i < sTickCh::maxFreq; ++i)
        r.freq[i] = 300.0f + i;
    for (int i = 0; i < sTickCh::maxMb; ++i)
        r.mb[i] = 500.0f + i;
    for (int i = 0; i < sTickCh::maxMath; ++i)
        r.math[i] = 600.0f + i;
    return r;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot ending in _data fills
// the table for the slot of the same name, which then runs once per row.
class tst_archivegraphrules : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase();
    void recordX_data();
    void recordX();
    void valueByKind_data();
    void valueByKind();
    void relayBit_data();
    void relayBit();
    void periodLimit();
    void tickStepAndXRange_data();
    void tickStepAndXRange();
    void valueAxisClamp_data();
    void valueAxisClamp();
    void touchMode_data();
    void touchMode();
    void zoomAndPan_data();
    void zoomAndPan();
    void curvesOfSelection();
    void emptyWindowDrawsNothing();
    void legendTexts();
};

// Qt Test calls this once after the last test, so the process does not end in a zone chosen by a
// table row.
void tst_archivegraphrules::cleanupTestCase()
{
    setZone("UTC");
}

// Record time counts seconds from 2000-01-01 00:00:00 local time, while x is in seconds since 1970
// UTC. Moscow midnight comes three hours before UTC midnight, so its x is 946684800 - 10800 =
// 946674000.
void tst_archivegraphrules::recordX_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<quint32>("time");
    QTest::addColumn<double>("x");
    QTest::newRow("UTC, 2000-01-01 00:00:00") << QByteArray("UTC") << 0u << 946684800.0;
    QTest::newRow("UTC, one day later") << QByteArray("UTC") << 86400u << 946771200.0;
    QTest::newRow("Moscow, local midnight") << QByteArray("Europe/Moscow") << 0u << 946674000.0;
    // 2024-03-05 13:20:00 Moscow = 10:20:00 UTC.
    QTest::newRow("Moscow, 2024") << QByteArray("Europe/Moscow") << 762960000u << 1709634000.0;
    // 4294967295 + 946684800 does not fit in 32 bits, so the sum must be made in a wider type or
    // it would wrap.
    QTest::newRow("UTC, largest count") << QByteArray("UTC") << 4294967295u << 5241652095.0;
}

void tst_archivegraphrules::recordX()
{
    QFETCH(QByteArray, zone);
    QFETCH(quint32, time);
    QFETCH(double, x);
    setZone(zone.constData());
    QCOMPARE(Rules::recordX(time), x);
}

// The kind numbers do not follow the order of the arrays in the record: 2 is computed, 3
// frequency, 6 counter. Where has is false, the value column is a filler that is not compared.
void tst_archivegraphrules::valueByKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("has");
    QTest::addColumn<double>("value");
    QTest::newRow("analog input 3") << 1 << 3 << true << 103.0;
    QTest::newRow("counter 3") << 6 << 3 << true << 203.0;
    QTest::newRow("frequency 35") << 3 << 35 << true << 335.0;
    QTest::newRow("analog output 23") << 5 << 23 << true << 423.0;
    QTest::newRow("Modbus 5") << 4 << 5 << true << 505.0;
    QTest::newRow("computed 7") << 2 << 7 << true << 607.0;
    QTest::newRow("kind 0") << 0 << 0 << false << 0.0;
    QTest::newRow("kind 7") << 7 << 0 << false << 0.0;
    QTest::newRow("analog input 24 (past the array)") << 1 << 24 << false << 0.0;
    QTest::newRow("Modbus 6 (past the array)") << 4 << 6 << false << 0.0;
    QTest::newRow("negative index") << 3 << -1 << false << 0.0;
}

void tst_archivegraphrules::valueByKind()
{
    QFETCH(int, kind);
    QFETCH(int, index);
    QFETCH(bool, has);
    QFETCH(double, value);
    // Starts at a number that no row expects, so an output left unwritten cannot pass for a right
    // value.
    double v = -1;
    QCOMPARE(Rules::valueOf(sample(1), kind, index, &v), has);
    if (has)
        QCOMPARE(v, value);

    // No data in a tick stays NaN.
    sTickCh empty;
    // The return value tells whether the kind and index exist, not whether a reading was taken: a
    // default record still returns true and hands out NaN.
    if (has) {
        QVERIFY(Rules::valueOf(empty, kind, index, &v));
        QVERIFY(std::isnan(v));
    }
}

// A relay index maps to byte index / 8 and bit index % 8, lowest bit first. Index 47 is byte 5,
// bit 7, hence 0x80 in the sixth byte. The explicit lengths keep the zero bytes, at which a plain
// C string would end.
void tst_archivegraphrules::relayBit_data()
{
    QTest::addColumn<int>("relay");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<double>("bit");
    // Relay 11 (index 10): bit 2 of byte 1.
    QTest::newRow("index 10 on") << 10 << QByteArray("\x00\x04", 2) << 1.0;
    // 0xfb has just bit 2 clear, so a wrong byte or bit number would read 1 here.
    QTest::newRow("index 10, other bits on") << 10 << QByteArray("\xff\xfb", 2) << 0.0;
    QTest::newRow("index 0") << 0 << QByteArray("\x01", 1) << 1.0;
    QTest::newRow("index 47 on") << 47 << QByteArray("\x00\x00\x00\x00\x00\x80", 6) << 1.0;
    QTest::newRow("index 47 off") << 47 << QByteArray("\xff\xff\xff\xff\xff\x7f", 6) << 0.0;
}

void tst_archivegraphrules::relayBit()
{
    QFETCH(int, relay);
    QFETCH(QByteArray, bytes);
    QFETCH(double, bit);
    sTickCh r;
    for (int i = 0; i < bytes.size(); ++i)
        r.relayBits[i] = quint8(bytes.at(i));
    QCOMPARE(Rules::relayBit(r, relay), bit);
}

// The limit is inclusive: 31104000 s is 360 days of 86400 s, and one second more is refused.
void tst_archivegraphrules::periodLimit()
{
    QVERIFY(Rules::periodAllowed(31104000));
    QVERIFY(!Rules::periodAllowed(31104001));
    QVERIFY(Rules::periodAllowed(0));
}

// The step is 1 s below seven days (604800 s) and 600 s from there on. The shown span is cut down
// to whole steps: 604900 / 600 gives 1008, and 1008 * 600 = 604800.
void tst_archivegraphrules::tickStepAndXRange_data()
{
    QTest::addColumn<qint64>("span");
    QTest::addColumn<int>("step");
    QTest::addColumn<double>("shown");
    QTest::newRow("one hour") << qint64(3600) << 1 << 3600.0;
    QTest::newRow("604799 s, shown exactly") << qint64(604799) << 1 << 604799.0;
    QTest::newRow("604800 s") << qint64(604800) << 600 << 604800.0;
    QTest::newRow("604900 s, 1008 steps of 600 s") << qint64(604900) << 600 << 604800.0;
    QTest::newRow("360 days") << qint64(31104000) << 600 << 31104000.0;
    QTest::newRow("zero") << qint64(0) << 1 << 0.0;
}

void tst_archivegraphrules::tickStepAndXRange()
{
    QFETCH(qint64, span);
    QFETCH(int, step);
    QFETCH(double, shown);
    QCOMPARE(Rules::tickStep(span), step);
    // The start is a fixed instant merely expressed in local time, so the expected lower edge
    // holds in whatever zone an earlier test left.
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1709634000, Qt::UTC).toLocalTime();
    const Range r = Rules::xRange(start, span);
    QCOMPARE(r.lower, 1709634000.0);
    QCOMPARE(r.upper - r.lower, shown);
}

// The span is multiplied by 1.1, then held between 2 and 199999, and the centre stays put. For 10
// to 11 the span 1.1 is raised to 2 around 10.5, giving 9.5 to 11.5. For 0 to 300000 the centre
// 150000 keeps 99999.5 on either side.
void tst_archivegraphrules::valueAxisClamp_data()
{
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    QTest::addColumn<double>("newLower");
    QTest::addColumn<double>("newUpper");
    QTest::newRow("widened by 1.1") << 0.0 << 100.0 << -5.0 << 105.0;
    QTest::newRow("flat curve: span 2") << 7.0 << 7.0 << 6.0 << 8.0;
    QTest::newRow("narrow: span 2") << 10.0 << 11.0 << 9.5 << 11.5;
    QTest::newRow("wide: span 199999") << -100000.0 << 100000.0 << -99999.5 << 99999.5;
    QTest::newRow("wide, off centre") << 0.0 << 300000.0 << 50000.5 << 249999.5;
}

void tst_archivegraphrules::valueAxisClamp()
{
    QFETCH(double, lower);
    QFETCH(double, upper);
    QFETCH(double, newLower);
    QFETCH(double, newUpper);
    const Range r = Rules::valueRange({ lower, upper });
    QCOMPARE(r.lower, newLower);
    QCOMPARE(r.upper, newUpper);
}

// The borders belong to no strip, so a touch exactly on one does nothing, as does one in the
// corner where the strips overlap.
void tst_archivegraphrules::touchMode_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<Touch>("mode");
    // A plot of 829 x 600: t = 82, the bottom strip starts at 540.
    QTest::newRow("middle pans") << 400.0 << 300.0 << Touch::Pan;
    QTest::newRow("bottom strip zooms time") << 400.0 << 580.0 << Touch::ZoomX;
    QTest::newRow("left strip zooms values") << 40.0 << 300.0 << Touch::ZoomY;
    QTest::newRow("bottom left corner") << 40.0 << 580.0 << Touch::None;
    QTest::newRow("on the left border") << 82.0 << 300.0 << Touch::None;
    QTest::newRow("on the bottom border") << 400.0 << 540.0 << Touch::None;
    // 82.5 pans because the tenth of the width 829 is cut to 82; with 82.9 this point would still
    // fall in the left strip.
    QTest::newRow("just right of the border") << 82.5 << 300.0 << Touch::Pan;
}

void tst_archivegraphrules::touchMode()
{
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(Touch, mode);
    QCOMPARE(Rules::touchMode(x, y, 829, 600), mode);
}

// The rows fit 1 + 5 * delta / size with a floor of 0.1. For a size of 600, -60 gives 0.5, while
// -200 would give about -0.67 and is held at 0.1.
void tst_archivegraphrules::zoomAndPan_data()
{
    QTest::addColumn<double>("delta");
    QTest::addColumn<double>("factor");
    QTest::newRow("no move") << 0.0 << 1.0;
    QTest::newRow("a fifth of the size doubles") << 120.0 << 2.0;
    QTest::newRow("back a tenth halves") << -60.0 << 0.5;
    // Past a fifth the other way the range would turn over.
    QTest::newRow("fast drag stays positive") << -200.0 << 0.1;
}

void tst_archivegraphrules::zoomAndPan()
{
    QFETCH(double, delta);
    QFETCH(double, factor);
    QCOMPARE(Rules::zoomFactor(delta, 600), factor);
    const Range r = Rules::scaled({ 0, 100 }, factor);
    QCOMPARE(r.center(), 50.0);
    QCOMPARE(r.size(), 100 * factor);

    // Panning moves by the dragged share of the span.
    const Range p = Rules::panned({ 0, 100 }, 60, 600);
    // 60 of 600 pixels is a tenth of the span 100, so both edges move up by 10 and the span is
    // kept.
    QCOMPARE(p.lower, 10.0);
    QCOMPARE(p.upper, 110.0);
    // A plot without size moves nothing.
    QCOMPARE(Rules::zoomFactor(10, 0), 1.0);
    QCOMPARE(Rules::panned({ 0, 100 }, 60, 0).lower, 0.0);
}

// Channel curves come from the ticks and relay curves from the changes. Slot i of the selection
// fills curve i, and a slot that cannot be drawn leaves its curve empty instead of shifting the
// others.
void tst_archivegraphrules::curvesOfSelection()
{
    setZone("UTC");
    QList<sTickCh> ticks { sample(100), sample(101), sample(130), sample(130) };
    // A NaN reading keeps its key in the curve, as the checks below show, so the missing value is
    // not silently bridged by dropping the point.
    ticks[1].analogIn[2] = NAN;
    ticks[3].analogIn[2] = 7.0f; // same x: the later record wins
    QList<sTickCh> changes { sample(100), sample(119), sample(120), sample(130) };
    changes[2].setRelay(10, true);
    changes[3].setRelay(10, true);

    selectedChannels sel;
    sel.channels[0] = { TypeAnalog, 2 };
    sel.channels[1] = { TypeCounter, 2 };
    sel.channels[2] = { InputTypes(7), 0 };
    sel.channels[3] = { TypeFreq, -1 };
    sel.relays[0] = 10;
    // Index 0 is a real relay, not a mark for an unused slot; slots 1 to 6 keep their default and
    // must give empty curves.
    sel.relays[7] = 0;
    const Rules::Curves c = Rules::build(ticks, changes, sel);
    QCOMPARE(c.channels.size(), 8);
    QCOMPARE(c.relays.size(), 8);

    // The x of record time 0 in UTC, which is why the zone is set at the top of this test.
    const double x0 = 946684800.0;
    // Four ticks give three keys, because the two records at 130 share one x.
    QCOMPARE(c.channels[0].keys(), (QList<double> { x0 + 100, x0 + 101, x0 + 130 }));
    QCOMPARE(c.channels[0].value(x0 + 100), 102.0);
    QVERIFY(std::isnan(c.channels[0].value(x0 + 101)));
    QCOMPARE(c.channels[0].value(x0 + 130), 7.0);
    QCOMPARE(c.channels[1].value(x0 + 100), 202.0);
    QVERIFY(c.channels[2].isEmpty()); // a kind without values
    QVERIFY(c.channels[3].isEmpty()); // index -1
    for (int i = 4; i < 8; ++i)
        QVERIFY(c.channels[i].isEmpty());

    QCOMPARE(c.relays[0].values(), (QList<double> { 0, 0, 1, 1 }));
    QCOMPARE(c.relays[0].firstKey(), x0 + 100);
    // A selected relay that stays off still draws a line of zeros, unlike an unselected one, whose
    // curve is empty.
    QCOMPARE(c.relays[7].values(), (QList<double> { 0, 0, 0, 0 }));
    for (int i = 1; i < 7; ++i)
        QVERIFY(c.relays[i].isEmpty());
}

// The reader answers a window without records with stand-ins stamped 0.
void tst_archivegraphrules::emptyWindowDrawsNothing()
{
    QList<sTickCh> ticks { sTickCh(), sTickCh() };
    QList<sTickCh> changes { sTickCh() };
    selectedChannels sel;
    // Both selections name existing indexes, so the empty curves must come from the time stamp 0
    // of the records, not from the selection.
    sel.channels[0] = { TypeAnalog, 0 };
    sel.relays[0] = 0;
    const Rules::Curves c = Rules::build(ticks, changes, sel);
    for (const Rules::Series& s : c.channels)
        QVERIFY(s.isEmpty());
    for (const Rules::Series& s : c.relays)
        QVERIFY(s.isEmpty());
}

// The legends are looked up in the global channel lists, so the test fills those lists first. They
// hold plain pointers: an entry has to leave its list before the object is deleted.
void tst_archivegraphrules::legendTexts()
{
    auto* input = new ChannelOptions();
    input->setName(QStringLiteral("Давление"));
    Counter counter;
    counter.name = QStringLiteral("Расход за сутки");
    input->setCounter(counter);
    auto* math = new cMathChannel();
    math->setName(QStringLiteral("Сумма"));
    {
        // The braces end the lock before the legends are read below.
        cRankedLocker lock(&mListAnalogIn);
        listAnalogIn.append(input);
    }
    {
        cRankedLocker lock(&mListMath);
        listMath.append(math);
    }
    QCOMPARE(Rules::channelLegend({ TypeAnalog, 0 }), QStringLiteral("Давление"));
    // Analog input 0 and counter 0 are the same object here; the kind decides whether its own name
    // or that of its counter is shown.
    QCOMPARE(Rules::channelLegend({ TypeCounter, 0 }), QStringLiteral("Расход за сутки"));
    QCOMPARE(Rules::channelLegend({ TypeMath, 0 }), QStringLiteral("Сумма"));
    // A channel that is gone (deleted by the PC link meanwhile).
    {
        cRankedLocker lock(&mListMath);
        listMath.clear();
    }
    delete math;
    QCOMPARE(Rules::channelLegend({ TypeMath, 0 }), QStringLiteral("ОТСУТСТВУЕТ"));
    QCOMPARE(Rules::channelLegend({ TypeModbus, 3 }), QStringLiteral("ОТСУТСТВУЕТ"));
    // The relay legend is made from the index alone, plus one, so index 10 reads as output 11.
    QCOMPARE(Rules::relayLegend(10), QStringLiteral("Выход 11"));
    QCOMPARE(Rules::relayLegend(0), QStringLiteral("Выход 1"));
    {
        cRankedLocker lock(&mListAnalogIn);
        listAnalogIn.clear();
    }
    delete input;
}

// Runs the tests on a core application without a GUI. The moc include below is needed because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_archivegraphrules)
#include "tst_archivegraphrules.moc"
