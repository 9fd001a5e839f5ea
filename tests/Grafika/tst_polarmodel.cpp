/*
 * Checks how a polar chart model turns channel samples into pixel points on a slowly turning disc.
 * Samples come in as snapshots with times in seconds, while the clock is handed in as
 * milliseconds, so no test waits for real time. Tests of curves and rotation begin with restart,
 * which sets the span, the clock's zero and the start angles; addSamples then extends the curves
 * and advance turns the disc from there.
 */
#include "Grafika/Models/cChannelSnapshot.h"
#include "Grafika/Models/cPolarModel.h"

#include <QLineF>
#include <QtTest>

#include <cmath>

namespace {

cChannelSnapshot place(
    const QVector<double>& times, const QVector<double>& percents, bool enabled = true)
{
    cChannelSnapshot s;
    s.exists = true;
    s.enabled = enabled;
    s.times = times;
    s.percents = percents;
    return s;
}

double distance(QPoint p)
{
    return QLineF(QPointF(1, 1), QPointF(p)).length();
}

const QTime labelStart(12, 0, 0);
// In milliseconds, unlike the sample times: t0 + 20000 is 20 s after the restart.
const qint64 t0 = 1700000000000;

} // namespace

class tst_polarmodel : public QObject
{
    Q_OBJECT

private slots:
    void radiiAndAngles_data();
    void radiiAndAngles();
    void newestSampleStraightUp();
    void labelsAndTurn();
    void fullTurnWrapsWithoutJump();
    void curveNeverLongerThanBuffer();
    void placesWithoutSamples();
    void badSpanRefused();
};

void tst_polarmodel::radiiAndAngles_data()
{
    QTest::addColumn<float>("angle");
    QTest::addColumn<double>("percent");
    QTest::addColumn<double>("radius");
    // The radius runs from 50 px at 0 % to 435 px at 100 %, 3.85 px a percent: 50 % gives 50 +
    // 192.5 = 242.5.
    QTest::newRow("0 % up") << 90.f << 0.0 << 50.0;
    QTest::newRow("50 % up") << 90.f << 50.0 << 242.5;
    QTest::newRow("100 % right") << 0.f << 100.0 << 435.0;
    // NaN lands where -1 % would, 50 - 3.85 = 46.15, so the point stays finite, just inside the
    // zero circle.
    QTest::newRow("failed sample") << 45.f << double(NAN) << 46.15;
    // Not clamped to the scale: 50 + 120 * 3.85 = 512, outside the 435 px radius.
    QTest::newRow("above scale") << 30.f << 120.0 << 512.0;
}

void tst_polarmodel::radiiAndAngles()
{
    QFETCH(float, angle);
    QFETCH(double, percent);
    QFETCH(double, radius);
    cPolarModel m;
    QCOMPARE(m.radius(), 435);
    const QPoint p = m.pointAt(angle, percent);
    QVERIFY2(qAbs(distance(p) - radius) < 1.0, qPrintable(QString::number(distance(p))));
    // Pixel y grows downwards, hence the reversed difference for y.
    const double a = std::atan2(1.0 - p.y(), p.x() - 1.0) * 180 / M_PI;
    QVERIFY(qAbs(a - angle) < 0.5);
}

void tst_polarmodel::newestSampleStraightUp()
{
    cPolarModel m;
    QList<cChannelSnapshot> places { place({ 1000, 1010, 1020 }, { 0, 10, 20 }) };
    m.restart(places, 300, t0, labelStart);
    QCOMPARE(m.degreesPerSecond(), 0.3);
    QCOMPARE(m.rotation(), 0.f);
    // The start angle lies back by the 20 s the buffer covers, 90 - 20 * 0.3 = 84, so that the
    // newest sample ends at 90.
    QCOMPARE(m.angles().at(0), 84.f);
    m.addSamples(places);
    // The first sample is the restart's time stamp: the curve begins with
    // the second, and the newest stands at 90 degrees.
    QCOMPARE(m.curve(0).size(), 2);
    QCOMPARE(m.angles().at(0), 90.f);
    QCOMPARE(m.curve(0).last(), m.pointAt(90, 20));
    // Nothing new, nothing added.
    m.addSamples(places);
    QCOMPARE(m.curve(0).size(), 2);
    // 300 s later a sample has turned a quarter: the next refresh adds the
    // new sample 90 degrees further on in curve coordinates.
    places[0].times << 1320;
    places[0].percents << 30;
    m.addSamples(places);
    QCOMPARE(m.angles().at(0), 180.f);
}

void tst_polarmodel::labelsAndTurn()
{
    cPolarModel m;
    m.restart({}, 300, t0, labelStart);
    // Ten degrees at 0.3 degrees a second take 33.3 s. Each offset is cut from the exact total, so
    // the fourth is 100 and not 3 * 33 = 99.
    const int expected[] = { 0, 33, 66, 100, 133, 166, 200 };
    for (int i = 0; i < 7; ++i)
        QCOMPARE(m.labelAt(0).secsTo(m.labelAt(i)), expected[i]);
    m.advance(t0 + 20000); // 6 degrees
    QVERIFY(qAbs(m.rotation() - 6.f) < 1e-4);
    QCOMPARE(m.rotationSteps(), 0.f);
    QCOMPARE(m.labelTime(), labelStart);
    m.advance(t0 + 34000); // 10.2 degrees: one step, the labels count on 33 s
    QVERIFY(qAbs(m.rotation() - 0.2f) < 1e-3);
    QCOMPARE(m.rotationSteps(), 10.f);
    QCOMPARE(labelStart.secsTo(m.labelTime()), 33);
}

void tst_polarmodel::fullTurnWrapsWithoutJump()
{
    cPolarModel m;
    QList<cChannelSnapshot> places { place({ 1000, 1001 }, { 10, 10 }) };
    m.restart(places, 300, t0, labelStart);
    m.addSamples(places);
    const float angle = m.angles().at(0);
    qint64 now = t0;
    // 36 calls of 34 s turn 36 * 10.2 = 367.2 degrees: 36 steps of ten close the circle and 7.2
    // degrees are left over.
    for (int step = 0; step < 36; ++step) {
        now += 34000;
        m.advance(now);
    }
    QCOMPARE(m.rotationSteps(), 0.f);
    // The angle drops by the same 360 as the steps, so the next sample is still drawn in the right
    // direction.
    QCOMPARE(m.angles().at(0), angle - 360);
}

void tst_polarmodel::curveNeverLongerThanBuffer()
{
    cPolarModel m;
    QVector<double> t, p;
    for (int i = 0; i < 5; ++i) {
        t << 1000 + i;
        p << i;
    }
    QList<cChannelSnapshot> places { place(t, p) };
    m.restart(places, 60, t0, labelStart);
    // Each round drops the oldest sample and appends one; a curve that only grew would hold 29
    // points at the end instead of 5.
    for (int i = 5; i < 30; ++i) {
        t.removeFirst();
        p.removeFirst();
        t << 1000 + i;
        p << i;
        places[0] = place(t, p);
        m.addSamples(places);
        QVERIFY(m.curve(0).size() <= t.size());
    }
    QCOMPARE(m.curve(0).size(), 5);
}

void tst_polarmodel::placesWithoutSamples()
{
    cPolarModel m;
    cChannelSnapshot none; // deleted or never existing channel
    cChannelSnapshot off = place({ 1000, 1001 }, { 1, 2 }, false);
    cChannelSnapshot empty = place({}, {});
    cChannelSnapshot shortPercents = place({ 1000, 1001, 1002 }, { 1 });
    QList<cChannelSnapshot> places { none, off, empty, shortPercents };
    m.restart(places, 300, t0, labelStart);
    // Start angles depend on the times alone: the disabled place gets 90 - 1 * 0.3 and the one
    // short of percents 90 - 2 * 0.3, though neither draws a curve.
    QCOMPARE(m.angles(), (QList<float> { 90, 89.7f, 90, 89.4f }));
    QCOMPARE(m.lastTimes().at(0), t0 / 1000.0);
    m.addSamples(places);
    for (int i = 0; i < 4; ++i)
        QVERIFY(m.curve(i).isEmpty());
    // A channel that had no samples at the restart draws its first new
    // sample at its angle, the next ones advanced by their time steps.
    places[2] = place({ t0 / 1000.0 + 1, t0 / 1000.0 + 11 }, { 50, 50 });
    m.addSamples(places);
    QCOMPARE(m.curve(2).size(), 2);
    QCOMPARE(m.curve(2).first(), m.pointAt(90, 50));
    // Only the 10 s between the two samples count, 90 + 10 * 0.3 = 93, not the 1 s since the
    // restart.
    QCOMPARE(m.angles().at(2), 93.f);
}

void tst_polarmodel::badSpanRefused()
{
    cPolarModel m;
    QVERIFY(!m.started());
    // Each of these spans leaves the rate of 300 s, 90 / 300 = 0.3; a zero taken as it is would
    // spoil the division.
    for (int bad : { 0, -1, 10, 100000 }) {
        m.restart({}, bad, t0, labelStart);
        QCOMPARE(m.degreesPerSecond(), 0.3);
        m.advance(t0 + 1000);
        QVERIFY(std::isfinite(m.rotation()));
    }
}

QTEST_MAIN(tst_polarmodel)
#include "tst_polarmodel.moc"
