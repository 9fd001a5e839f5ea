/*
 * Checks the two ways of reducing a drawn curve: thin(), which drops points lying within a pixel
 * tolerance of the remaining line, and columnExtremes(), which keeps a few points per pixel
 * column. Small hand-made lines are compared point by point with the expected result. Longer
 * generated curves are checked for properties instead: distance to the thinned line, or the span
 * of values in each column. A point with a NaN coordinate is a gap, and the helpers treat the
 * stretches between gaps as separate runs.
 */
#include "Grafika/Models/cLineThinning.h"

#include <QtTest>

#include <cmath>
#include <limits>

namespace {

using Line = QVector<QPointF>;

// NaN never compares equal, not even to itself, so gaps have to be found with isGap() and not with
// ==.
const double gapValue = std::numeric_limits<double>::quiet_NaN();

// One NaN coordinate is enough; the "lone point between gaps" row has one gap with a NaN x and one
// with a NaN y.
bool isGap(const QPointF& p)
{
    return std::isnan(p.x()) || std::isnan(p.y());
}

double segmentDistance(const QPointF& p, const QPointF& a, const QPointF& b)
{
    const QPointF d = b - a;
    const double len2 = QPointF::dotProduct(d, d);
    // The clamp keeps the nearest point on the segment. For p (20, 0) and the segment (0, 0) to
    // (10, 0), t would be 2 and becomes 1, giving a distance of 10 and not 0. A segment of zero
    // length takes t = 0, the distance to its single point.
    const double t = len2 > 0 ? qBound(0.0, QPointF::dotProduct(p - a, d) / len2, 1.0) : 0.0;
    const QPointF e = a + t * d - p;
    return std::sqrt(QPointF::dotProduct(e, e));
}

// The runs between gaps.
QVector<Line> runs(const Line& line)
{
    // Starts with one empty run, so n gaps give n + 1 runs, and a gap at either end gives an empty
    // run there.
    QVector<Line> result(1);
    for (const QPointF& p : line) {
        if (isGap(p))
            result.append(Line());
        else
            result.last().append(p);
    }
    return result;
}

// Every input point lies within tolerance of the thinned line of its run.
bool covered(const Line& in, const Line& out, double tolerance, QString* why)
{
    const QVector<Line> before = runs(in);
    const QVector<Line> after = runs(out);
    // Equal counts are needed before after.at(r) can be paired with before.at(r). They also show
    // that no gap was lost or added.
    if (before.size() != after.size()) {
        *why = QStringLiteral("%1 runs became %2").arg(before.size()).arg(after.size());
        return false;
    }
    for (int r = 0; r < before.size(); ++r) {
        for (const QPointF& p : before.at(r)) {
            const Line& kept = after.at(r);
            // A run thinned to a single point is measured against that point. A run that lost all
            // its points gets a huge distance, so it fails.
            double nearest = kept.isEmpty() ? 1e9 : segmentDistance(p, kept.first(), kept.first());
            for (int k = 1; k < kept.size(); ++k)
                nearest = std::min(nearest, segmentDistance(p, kept.at(k - 1), kept.at(k)));
            // The small addition absorbs rounding for points that lie right at the tolerance.
            if (nearest > tolerance + 1e-9) {
                *why = QStringLiteral("(%1, %2) is %3 px off").arg(p.x()).arg(p.y()).arg(nearest);
                return false;
            }
        }
    }
    return true;
}

// The same points, gaps at the same places.
void compareLines(const Line& actual, const Line& expected)
{
    // A size mismatch returns from this helper, so at(k) below does not run past the shorter line.
    QCOMPARE(actual.size(), expected.size());
    for (int k = 0; k < expected.size(); ++k) {
        if (isGap(expected.at(k))) {
            QVERIFY2(isGap(actual.at(k)), qPrintable(QString::number(k)));
            continue;
        }
        QCOMPARE(actual.at(k), expected.at(k));
    }
}

} // namespace

class tst_linethinning : public QObject
{
    Q_OBJECT

private slots:
    void shapes_data();
    void shapes();
    void curveStaysWithinTolerance();
    void columnExtremes_data();
    void columnExtremes();
    void denseNoiseKeepsEveryColumnsSpan();
};

void tst_linethinning::shapes_data()
{
    QTest::addColumn<Line>("in");
    QTest::addColumn<Line>("out");
    QTest::newRow("too short to thin")
        << Line { { 0, 0 }, { 1, 5 } } << Line { { 0, 0 }, { 1, 5 } };
    QTest::newRow("straight line: its ends")
        << Line { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 4 } } << Line { { 0, 0 }, { 4, 4 } };
    // The middle point lies 0.15 px off the chord here and 0.25 px in the next row, one on each
    // side of the 0.2 px that shapes() passes.
    QTest::newRow("within 0.2 px dropped")
        << Line { { 0, 0 }, { 5, 0.15 }, { 10, 0 } } << Line { { 0, 0 }, { 10, 0 } };
    QTest::newRow("beyond 0.2 px kept")
        << Line { { 0, 0 }, { 5, 0.25 }, { 10, 0 } } << Line { { 0, 0 }, { 5, 0.25 }, { 10, 0 } };
    // A spike that comes back to its start must not vanish with it.
    QTest::newRow("spike back to the start")
        << Line { { 3, 3 }, { 3, 100 }, { 3, 3 } } << Line { { 3, 3 }, { 3, 100 }, { 3, 3 } };
    // Beyond the end of the chord, not beside it: the distance is to the
    // chord's end.
    QTest::newRow("overshoot along the chord")
        << Line { { 0, 0 }, { 20, 0 }, { 10, 0 } } << Line { { 0, 0 }, { 20, 0 }, { 10, 0 } };
    // All the points lie on one straight line, yet (2, 0) and (3, 0) must stay: joined across the
    // gap they would be dropped as inner points.
    QTest::newRow("gap keeps both runs' ends") << Line {
        { 0, 0 }, { 1, 0 }, { 2, 0 }, { gapValue, gapValue }, { 3, 0 }, { 4, 0 }, { 5, 0 }
    } << Line { { 0, 0 }, { 2, 0 }, { gapValue, gapValue }, { 3, 0 }, { 5, 0 } };
    QTest::newRow("lone point between gaps") << Line { { gapValue, 1 }, { 7, 7 }, { 1, gapValue } }
                                             << Line { { gapValue, 1 }, { 7, 7 }, { 1, gapValue } };
}

void tst_linethinning::columnExtremes_data()
{
    QTest::addColumn<Line>("in");
    QTest::addColumn<Line>("out");
    QTest::newRow("four points: as they are") << Line { { 0.1, 5 }, { 0.2, 9 }, { 0.3, 1 },
        { 0.4, 5 } } << Line { { 0.1, 5 }, { 0.2, 9 }, { 0.3, 1 }, { 0.4, 5 } };
    // Inside one column only its first, lowest, highest and last remain, in
    // the order they came.
    QTest::newRow("zigzag in one column") << Line {
        { 3.0, 5 }, { 3.1, 2 }, { 3.2, 8 }, { 3.3, 1 }, { 3.4, 9 }, { 3.5, 4 }, { 3.9, 6 }
    } << Line { { 3.0, 5 }, { 3.3, 1 }, { 3.4, 9 }, { 3.9, 6 } };
    // The highest point, at 3.1, comes before the lowest, at 3.3. Writing the lowest first would
    // draw the line backwards.
    QTest::newRow("highest before lowest") << Line { { 3.0, 5 }, { 3.1, 9 }, { 3.2, 7 }, { 3.3, 1 },
        { 3.9, 6 } } << Line { { 3.0, 5 }, { 3.1, 9 }, { 3.3, 1 }, { 3.9, 6 } };
    // Where the first point is also the lowest and the last also the highest, each is kept just
    // once: column 0 goes from four points to two, column 1 from three to two.
    QTest::newRow("rising ramp: each column's ends") << Line {
        { 0.0, 0 }, { 0.3, 1 }, { 0.6, 2 }, { 0.9, 3 }, { 1.2, 4 }, { 1.5, 5 }, { 1.8, 6 }
    } << Line { { 0.0, 0 }, { 0.9, 3 }, { 1.2, 4 }, { 1.8, 6 } };
    // All the points share column 2, but each side of the gap is reduced separately. The three
    // before it stay, and of the five after it only (2.8, 5) goes, being neither an end nor an
    // extreme.
    QTest::newRow("gap splits a column")
        << Line { { 2.0, 1 }, { 2.1, 7 }, { 2.2, 3 }, { gapValue, gapValue }, { 2.5, 4 },
               { 2.6, 0 }, { 2.7, 9 }, { 2.8, 5 }, { 2.9, 6 } }
        << Line { { 2.0, 1 }, { 2.1, 7 }, { 2.2, 3 }, { gapValue, gapValue }, { 2.5, 4 },
               { 2.6, 0 }, { 2.7, 9 }, { 2.9, 6 } };
}

void tst_linethinning::columnExtremes()
{
    QFETCH(Line, in);
    QFETCH(Line, out);
    compareLines(cLineThinning::columnExtremes(in), out);
}

void tst_linethinning::denseNoiseKeepsEveryColumnsSpan()
{
    // 3000 noisy samples over 540 columns (a 300 s trend at ten samples a
    // second): at most four points a column, each column's lowest and
    // highest value and the curve's ends kept.
    Line in;
    // A fixed start value and unsigned arithmetic that wraps give the same noise on every run, so
    // a failure can be repeated.
    quint32 noise = 777;
    for (int k = 0; k < 3000; ++k) {
        noise = noise * 1103515245u + 12345u;
        // Samples are 0.18 px apart, so x runs from 30 to 569.82 and a column holds five or six of
        // them, more than the four it may keep.
        in.append(QPointF(
            30 + k * 540.0 / 3000, 200 + 50 * std::sin(k / 200.0) + int((noise >> 16) % 40)));
    }
    const Line kept = cLineThinning::columnExtremes(in);
    QVERIFY(kept.size() <= 4 * 541);
    QCOMPARE(kept.first(), in.first());
    QCOMPARE(kept.last(), in.last());
    QMap<int, QPair<double, double>> spanIn, spanKept;
    const auto addTo = [](QMap<int, QPair<double, double>>& span, const QPointF& p) {
        // The column is the whole part of x, so 3.0 and 3.9 share one.
        const int c = int(std::floor(p.x()));
        if (!span.contains(c))
            span[c] = qMakePair(p.y(), p.y());
        span[c].first = std::min(span[c].first, p.y());
        span[c].second = std::max(span[c].second, p.y());
    };
    for (const QPointF& p : in)
        addTo(spanIn, p);
    for (const QPointF& p : kept) {
        // Kept points must be points of the input, not averages or shifted ones.
        QVERIFY(in.contains(p));
        addTo(spanKept, p);
    }
    // Comparing the whole maps also shows that no column disappeared.
    QCOMPARE(spanKept, spanIn);
}

void tst_linethinning::shapes()
{
    QFETCH(Line, in);
    QFETCH(Line, out);
    compareLines(cLineThinning::thin(in, 0.2), out);
}

void tst_linethinning::curveStaysWithinTolerance()
{
    // A live curve as the trend draws it: 600 samples of a sine with a step
    // and some noise over 454 pixel columns, a failed sample in the middle.
    Line in;
    quint32 noise = 12345;
    for (int k = 0; k < 600; ++k) {
        noise = noise * 1103515245u + 12345u;
        // Lies between -0.5 and 0.49 and is added to every seventh sample only, so some of it
        // exceeds the tolerance and some does not.
        const double jitter = ((noise >> 16) % 100) / 100.0 - 0.5;
        double y = 250 + 160 * std::sin(k / 30.0) + (k > 400 ? 80 : 0) + (k % 7 == 0 ? jitter : 0);
        // Only y becomes NaN and x keeps its place. The gap splits the curve into two runs, which
        // covered() checks one by one.
        if (k == 300)
            y = gapValue;
        in.append(QPointF(40 + k * 454.0 / 600, y));
    }
    const Line out = cLineThinning::thin(in, 0.2);
    // Without this check, returning the input unchanged would pass all the others.
    QVERIFY(out.size() < in.size());
    QCOMPARE(out.first(), in.first());
    QCOMPARE(out.last(), in.last());
    QString why;
    QVERIFY2(covered(in, out, 0.2, &why), qPrintable(why));
}

// No widget is created, so a core application without a display is enough.
QTEST_GUILESS_MAIN(tst_linethinning)
#include "tst_linethinning.moc"
