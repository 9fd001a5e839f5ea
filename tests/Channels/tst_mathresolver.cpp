/*
 * Pins down the arithmetic helpers on fixed tables: average, maximum and minimum of a history, the
 * mean of its last n values, and the linear conversion of a signal to a measured value. The
 * functions are static and keep no state between rows, so each row stands alone. Most of the care
 * goes to NaN, infinity, empty histories and spans of zero width.
 */
#include "Channels/MetrologicalCalc.h"
#include "Channels/mathresolver.h"

#include <QtTest>

#include <cmath>
#include <limits>

namespace {
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();
} // namespace

class tst_mathresolver : public QObject
{
    Q_OBJECT

private slots:
    void statistics_data();
    void statistics();
    void damping_data();
    void damping();
    void conversion_data();
    void conversion();
};

void tst_mathresolver::statistics_data()
{
    QTest::addColumn<QVector<double>>("h");
    QTest::addColumn<double>("avg");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("min");
    QTest::newRow("plain") << QVector<double> { 1, 2, 3, 4 } << 2.5 << 4.0 << 1.0;
    // NaN spoils the sum, but comparisons with it are false, so a running maximum and minimum pass
    // over it.
    QTest::newRow("NaN in the middle") << QVector<double> { 1, NaN, 3 } << NaN << 3.0 << 1.0;
    QTest::newRow("NaN last") << QVector<double> { 1, 3, NaN } << NaN << 3.0 << 1.0;
    // As the starting value NaN stays, because no later number compares as greater or less than
    // it.
    QTest::newRow("NaN first") << QVector<double> { NaN, 1 } << NaN << NaN << NaN;
    QTest::newRow("min after NaN") << QVector<double> { 2, NaN, 1 } << NaN << 2.0 << 1.0;
    // The sum meets -Inf + Inf, which is NaN, while both extremes remain valid.
    QTest::newRow("infinite") << QVector<double> { -Inf, 0, Inf } << NaN << Inf << -Inf;
    QTest::newRow("single") << QVector<double> { -7 } << -7.0 << -7.0 << -7.0;
    QTest::newRow("empty") << QVector<double> {} << 0.0 << NaN << NaN;
}

void tst_mathresolver::statistics()
{
    QFETCH(QVector<double>, h);
    QFETCH(double, avg);
    QFETCH(double, max);
    QFETCH(double, min);
    const QVector<double> before = h;
    // Rows expecting NaN rely on QCOMPARE taking two NaN as equal, unlike the == operator.
    QCOMPARE(mathresolver::dGetAverageValue(h), avg);
    QCOMPARE(mathresolver::dGetMaximumValue(h), max);
    QCOMPARE(mathresolver::dGetMinimumValue(h), min);
    QCOMPARE(h.size(), before.size());
}

void tst_mathresolver::damping_data()
{
    QTest::addColumn<QVector<double>>("h");
    QTest::addColumn<int>("n");
    QTest::addColumn<double>("expected");
    QTest::newRow("n 0 takes the last") << QVector<double> { 1, 2, 9 } << 0 << 9.0;
    QTest::newRow("n 1 takes the last") << QVector<double> { 1, 2, 9 } << 1 << 9.0;
    QTest::newRow("n 2") << QVector<double> { 1, 2, 9 } << 2 << 5.5;
    // The window shrinks to what is there: (1 + 2 + 9) / 3 = 4.
    QTest::newRow("n above the length") << QVector<double> { 1, 2, 9 } << 5 << 4.0;
    QTest::newRow("NaN inside the window") << QVector<double> { NaN, 2, 4 } << 3 << NaN;
    QTest::newRow("NaN outside the window") << QVector<double> { NaN, 2, 4 } << 2 << 3.0;
    // Unlike the plain average, which gives 0 for an empty history.
    QTest::newRow("empty") << QVector<double> {} << 3 << NaN;
    QTest::newRow("empty n 1") << QVector<double> {} << 1 << NaN;
}

void tst_mathresolver::damping()
{
    QFETCH(QVector<double>, h);
    QFETCH(int, n);
    QFETCH(double, expected);
    QCOMPARE(mathresolver::dGetDempheredValue(h, n), expected);
}

void tst_mathresolver::conversion_data()
{
    QTest::addColumn<double>("signal");
    QTest::addColumn<double>("sLow");
    QTest::addColumn<double>("sHigh");
    QTest::addColumn<double>("vLow");
    QTest::addColumn<double>("vHigh");
    QTest::addColumn<double>("expected");
    // (12 - 4) / (20 - 4) = 0.5 of the scale, so 50.
    QTest::newRow("4-20 mA middle") << 12.0 << 4.0 << 20.0 << 0.0 << 100.0 << 50.0;
    QTest::newRow("inverted scale") << 12.0 << 4.0 << 20.0 << 100.0 << 0.0 << 50.0;
    // 20 / 16 = 1.25: the result is not limited to the scale.
    QTest::newRow("beyond the range") << 24.0 << 4.0 << 20.0 << 0.0 << 100.0 << 125.0;
    QTest::newRow("empty scale") << 123.0 << 4.0 << 20.0 << 7.0 << 7.0 << 7.0;
    // The formula alone would give -3 / 0 * 0, which is NaN; the equal scale ends have to be
    // answered before dividing.
    QTest::newRow("empty scale, empty signal span") << 1.0 << 4.0 << 4.0 << 7.0 << 7.0 << 7.0;
    // 1 / 0 gives Inf here, and 0 / 0 in the next row gives NaN.
    QTest::newRow("empty signal span") << 5.0 << 4.0 << 4.0 << 0.0 << 100.0 << Inf;
    QTest::newRow("empty signal span at the limit") << 4.0 << 4.0 << 4.0 << 0.0 << 100.0 << NaN;
    QTest::newRow("NaN signal") << NaN << 4.0 << 20.0 << 0.0 << 100.0 << NaN;
}

void tst_mathresolver::conversion()
{
    QFETCH(double, signal);
    QFETCH(double, sLow);
    QFETCH(double, sHigh);
    QFETCH(double, vLow);
    QFETCH(double, vHigh);
    QFETCH(double, expected);
    QCOMPARE(MetrologicalCalc::ConvertSignalToValue(signal, sLow, sHigh, vLow, vHigh), expected);
}

QTEST_GUILESS_MAIN(tst_mathresolver)
#include "tst_mathresolver.moc"
