/*
 * Checks the plain arithmetic of a scrolling time chart: rounding the current time up to a pixel
 * step, turning two time ranges into a shift in whole pixels, and deciding whether a value range
 * has moved too little to matter. The first two belong together: range ends derived from
 * quantizedNow lie whole steps apart, which is what wholePixelShift needs to return a count
 * instead of -1.
 */
#include "Grafika/Models/cScrollRules.h"

#include <QtTest>

class tst_scrollrules : public QObject
{
    Q_OBJECT

private slots:
    void quantizedNow_data();
    void quantizedNow();
    void wholePixelShift_data();
    void wholePixelShift();
    void valueRangeKeeps_data();
    void valueRangeKeeps();
};

void tst_scrollrules::quantizedNow_data()
{
    QTest::addColumn<double>("now");
    QTest::addColumn<double>("size");
    QTest::addColumn<int>("width");
    QTest::addColumn<double>("expected");
    // 360 s on 540 px: a step of 2/3 s.
    QTest::newRow("between steps") << 1000.5 << 360.0 << 540 << 1000.0 + 2.0 / 3;
    // A time already on a step must stay: 1000 / (2/3) is 1500 steps, while 1000.01 goes up to
    // step 1501.
    QTest::newRow("on a step") << 1000.0 << 360.0 << 540 << 1000.0;
    QTest::newRow("just above a step") << 1000.01 << 360.0 << 540 << 1000.0 + 2.0 / 3;
    // Without a width or a span there is no step to round to, and the time comes back unchanged.
    QTest::newRow("no layout yet") << 1000.5 << 360.0 << 0 << 1000.5;
    QTest::newRow("no span") << 1000.5 << 0.0 << 540 << 1000.5;
}

void tst_scrollrules::quantizedNow()
{
    QFETCH(double, now);
    QFETCH(double, size);
    QFETCH(int, width);
    QFETCH(double, expected);
    const double q = cScrollRules::quantizedNow(now, size, width);
    QVERIFY2(qAbs(q - expected) < 1e-6, qPrintable(QString::number(q, 'f', 9)));
    // The tolerance above would also pass a result slightly below now; this holds the rounding to
    // upwards only.
    QVERIFY(q >= now);
}

void tst_scrollrules::wholePixelShift_data()
{
    QTest::addColumn<double>("oldLower");
    QTest::addColumn<double>("oldSize");
    QTest::addColumn<double>("newLower");
    QTest::addColumn<double>("newSize");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("expected");
    // 0 stands for an unchanged range, -1 for a change that no forward shift by whole pixels can
    // show.
    QTest::newRow("still") << 100.0 << 360.0 << 100.0 << 360.0 << 540 << 0;
    QTest::newRow("one step") << 100.0 << 360.0 << 100.0 + 2.0 / 3 << 360.0 << 540 << 1;
    QTest::newRow("three steps") << 100.0 << 360.0 << 102.0 << 360.0 << 540 << 3;
    QTest::newRow("half a step") << 100.0 << 360.0 << 100.0 + 1.0 / 3 << 360.0 << 540 << -1;
    QTest::newRow("back in time") << 100.0 << 360.0 << 100.0 - 2.0 / 3 << 360.0 << 540 << -1;
    QTest::newRow("other span") << 100.0 << 360.0 << 102.0 << 72.0 << 540 << -1;
    QTest::newRow("no width") << 100.0 << 360.0 << 102.0 << 360.0 << 0 << -1;
    // Real clock times: the quantized lower ends are whole steps apart.
    const double step = 72.0 / 533;
    const double t = cScrollRules::quantizedNow(1.7661e9, 72, 533);
    // Near 1.7661e9 neighbouring doubles are about 2.4e-7 s apart, so seven steps of 0.135 s do
    // not come out exact; the shift has to tolerate that error and still give 7.
    QTest::newRow("epoch seconds") << t - 60 << 72.0 << t + 7 * step - 60 << 72.0 << 533 << 7;
}

void tst_scrollrules::wholePixelShift()
{
    QFETCH(double, oldLower);
    QFETCH(double, oldSize);
    QFETCH(double, newLower);
    QFETCH(double, newSize);
    QFETCH(int, width);
    QFETCH(int, expected);
    QCOMPARE(cScrollRules::wholePixelShift(oldLower, oldSize, newLower, newSize, width), expected);
}

void tst_scrollrules::valueRangeKeeps_data()
{
    QTest::addColumn<double>("oldLower");
    QTest::addColumn<double>("oldUpper");
    QTest::addColumn<double>("newLower");
    QTest::addColumn<double>("newUpper");
    QTest::addColumn<bool>("keeps");
    // 450 px for 0..100: a pixel is 2/9 of a unit; the tolerance is 0.2 px.
    QTest::newRow("same") << 0.0 << 100.0 << 0.0 << 100.0 << true;
    QTest::newRow("moved 0.1 px") << 0.0 << 100.0 << 0.1 * 2 / 9 << 100 + 0.1 * 2 / 9 << true;
    QTest::newRow("moved 0.3 px") << 0.0 << 100.0 << 0.3 * 2 / 9 << 100 + 0.3 * 2 / 9 << false;
    // Upper end up by 0.15 px: the top moves 0.15 px, the rest less.
    QTest::newRow("top 0.15 px") << 0.0 << 100.0 << 0.0 << 100 + 0.15 * 2 / 9 << true;
    // One end beyond the tolerance is enough, even though the lower end stands still.
    QTest::newRow("top 0.25 px") << 0.0 << 100.0 << 0.0 << 100 + 0.25 * 2 / 9 << false;
    // Both ends out by 0.15 px: the ends move 0.15 px each way, within.
    QTest::newRow("wider 0.15 px") << 0.0 << 100.0 << -0.15 * 2 / 9 << 100 + 0.15 * 2 / 9 << true;
    // The value 50 would jump from the middle to the top, 225 px away.
    QTest::newRow("zoomed") << 0.0 << 100.0 << 0.0 << 50.0 << false;
    // Equal ends give no scale in pixels, so even an unchanged range is refused.
    QTest::newRow("empty range") << 0.0 << 0.0 << 0.0 << 0.0 << false;
}

void tst_scrollrules::valueRangeKeeps()
{
    QFETCH(double, oldLower);
    QFETCH(double, oldUpper);
    QFETCH(double, newLower);
    QFETCH(double, newUpper);
    QFETCH(bool, keeps);
    QCOMPARE(
        cScrollRules::valueRangeKeeps(oldLower, oldUpper, newLower, newUpper, 450, 0.2), keeps);
}

// No application object is created, so the rules tested here must not come to need one.
QTEST_APPLESS_MAIN(tst_scrollrules)
#include "tst_scrollrules.moc"
