#include "Channels/ChannelOptions.h"
#include "Channels/cMathChannel.h"
#include "Core/registry.h"
#include "Drivers/cClock.h"
#include "GUI/graphViewWidget.h"
#include "GUI/groupViewWidget.h"
#include "GUI/polarDiagramm.h"
#include "Grafika/Models/cDisplayRules.h"
#include "Grafika/cTrendCurves.h"
#include "support/ViewRig.h"

#include <QtTest>

#include <qcustomplot.h>

namespace {

// Shows the view the way the main window does and waits for it.
bool showView(graphViewWidget& w)
{
    w.setVisible(true);
    return QTest::qWaitForWindowExposed(&w);
}

// A pixel of colour c within radius pixels of p in the image.
bool colourNear(const QImage& image, QPointF p, const QColor& c, int radius = 2)
{
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const QPoint q = p.toPoint() + QPoint(dx, dy);
            if (!image.rect().contains(q))
                continue;
            const QColor got = image.pixelColor(q);
            if (qAbs(got.red() - c.red()) < 8 && qAbs(got.green() - c.green()) < 8
                && qAbs(got.blue() - c.blue()) < 8)
                return true;
        }
    return false;
}

bool near(QPointF a, QPointF b)
{
    return qAbs(a.x() - b.x()) < 1e-6 && qAbs(a.y() - b.y()) < 1e-6;
}

double nowSeconds()
{
    return cClock::currentDateTime().toMSecsSinceEpoch() / 1000.0;
}

// A manual clock installed for the case's life, also when a check ends it
// early.
struct ManualClockScope
{
    cManualClock clock { QDateTime(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC) };
    ManualClockScope() { cClock::setInstance(&clock); }
    ~ManualClockScope() { cClock::setInstance(nullptr); }
};

// The polar diagram of the view, shown and refreshed once; null without one.
QImage drawnPolar(graphViewWidget& w)
{
    if (!showView(w))
        return QImage();
    w.updateGraph();
    polarDiagramm* polar = w.polar();
    return polar ? polar->grab().toImage() : QImage();
}

// One analog input, the only place of the only group.
ChannelOptions* oneInputGroup(ViewRig& rig)
{
    ChannelOptions* input = rig.analogInputs(1).first();
    rig.group({ qMakePair(TypeAnalog, 0) });
    return input;
}

// The plot as its cached curves show it, and the same data and ranges with
// every curve drawn anew.
QImage shown(QCustomPlot* plot)
{
    return plot->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage fromScratch(graphViewWidget& w)
{
    w.curves()->invalidate();
    w.plot()->replot(QCustomPlot::rpImmediateRefresh);
    return shown(w.plot());
}

// The pixels of a and b that differ clearly (in some colour channel by more
// than the antialiasing of an edge moved by the thinning's 0.2 px and the
// value range's 0.2 px together), and their bounds.
int differing(const QImage& a, const QImage& b, QRect* bounds = nullptr)
{
    int n = 0;
    QRect r;
    for (int y = 0; y < a.height(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int d = std::max({ qAbs(qRed(pa[x]) - qRed(pb[x])),
                qAbs(qGreen(pa[x]) - qGreen(pb[x])), qAbs(qBlue(pa[x]) - qBlue(pb[x])) });
            if (d > 112) {
                ++n;
                r |= QRect(x, y, 1, 1);
            }
        }
    }
    if (bounds)
        *bounds = r;
    return n;
}

// Three inputs on slow sines of different phase with a faster ripple, one
// sample every stepMs on the installed manual clock.
void feedWaves(const QList<ChannelOptions*>& inputs, int& step, int stepMs)
{
    for (int i = 0; i < inputs.size(); ++i) {
        inputs.at(i)->currentValue
            = 50 + 35 * std::sin(step / 90.0 + 2 * i) + 6 * std::sin(step / 3.0 + i);
        inputs.at(i)->uploadAtBuffers();
    }
    ++step;
    static_cast<cManualClock&>(cClock::instance()).advanceMSecs(stepMs);
}

} // namespace

class tst_graphview : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void trendAddsOnlyNewSamples();
    void displayModes_data();
    void displayModes();
    void refreshAndTimeAxis_data();
    void refreshAndTimeAxis();
    void autoscaleTable_data();
    void autoscaleTable();
    void autoscaleOnData_data();
    void autoscaleOnData();
    void touchPansZoomsAndHolds();
    void tagsArrowsAndCounter();
    void arrowsClearOfTheirNames();
    void tagsStayThroughAutoscale();
    void deletedChannelNeverDangles();
    void groupChangeRefills();
    void reshowKeepsZoomAndTags();
    void newSampleAfterQuietPeriodIsDrawn();
    void cachedCurvesMatchFromScratch_data();
    void cachedCurvesMatchFromScratch();
    void valueRangeMoveRedrawsCurves();
    void historyRestartLeavesNoStaleCurve();
    void timeLabelsFollowTheClock();
    void polarDrawsCurvesUnderItsMasks();
    void polarAxisLabelsWhole();
    void trendBreaksWhereTheChannelWasOff_data();
    void trendBreaksWhereTheChannelWasOff();
};

void tst_graphview::init()
{
    systemOptions.Display = 1;
    systemOptions.XRange = 300;
    systemOptions.Arrows = false;
    systemOptions.Autoscale = false;
    systemOptions.TypeRavelstock = 0;
}

void tst_graphview::cleanup()
{
    init();
}

void tst_graphview::displayModes_data()
{
    QTest::addColumn<int>("display");
    QTest::addColumn<QString>("view");
    QTest::addColumn<int>("groupsShown");
    QTest::newRow("1 trend") << 1 << "QCustomPlot" << 1;
    QTest::newRow("5 trend, numeric") << 5 << "QCustomPlot" << 1;
    QTest::newRow("2 polar") << 2 << "polarDiagramm" << 1;
    QTest::newRow("6 polar, numeric") << 6 << "polarDiagramm" << 1;
    QTest::newRow("0 group view") << 0 << "" << 3;
    QTest::newRow("4 group view, numeric") << 4 << "" << 3;
}

void tst_graphview::displayModes()
{
    QFETCH(int, display);
    QFETCH(QString, view);
    QFETCH(int, groupsShown);
    ViewRig rig;
    rig.analogInputs(8);
    rig.groups({ true, true, true });
    systemOptions.Display = display;
    graphViewWidget w;
    QCOMPARE(w.objectName(), QStringLiteral("graphViewWidget"));
    QCOMPARE(w.size(), QSize(1024, 618));
    QVERIFY(!w.slotView()); // empty until shown
    QVERIFY(showView(w));
    if (view.isEmpty()) {
        QVERIFY(!w.slotView());
        QVERIFY(!w.isRefreshing());
    } else {
        QCOMPARE(QString(w.slotView()->metaObject()->className()), view);
        QCOMPARE(w.slotView()->size(), QSize(600, 500));
        QVERIFY(w.isRefreshing());
        QCOMPARE(w.places().size(), 8);
    }
    QCOMPARE(w.groupPanel()->tiles().size(), 8 * groupsShown);
    w.setVisible(false);
    QVERIFY(!w.isRefreshing());
}

void tst_graphview::refreshAndTimeAxis_data()
{
    QTest::addColumn<int>("xrange");
    QTest::addColumn<bool>("arrows");
    QTest::addColumn<int>("interval");
    QTest::addColumn<double>("span");
    QTest::addColumn<double>("margin");
    QTest::newRow("300, arrows") << 300 << true << 500 << 300.0 << 60.0;
    QTest::newRow("300") << 300 << false << 500 << 300.0 << 3.0;
    QTest::newRow("60, arrows") << 60 << true << 100 << 60.0 << 12.0;
    QTest::newRow("60") << 60 << false << 100 << 60.0 << 0.0;
    QTest::newRow("86400") << 86400 << false << 144000 << 86400.0 << 864.0;
    // Values from a settings file, the PC or a Modbus master that no timer
    // can take fall back to the default span.
    QTest::newRow("0 refused") << 0 << false << 500 << 300.0 << 3.0;
    QTest::newRow("negative refused") << -300 << false << 500 << 300.0 << 3.0;
    QTest::newRow("5 refused") << 5 << false << 500 << 300.0 << 3.0;
    QTest::newRow("huge refused") << 2000000000 << true << 500 << 300.0 << 60.0;
}

void tst_graphview::refreshAndTimeAxis()
{
    QFETCH(int, xrange);
    QFETCH(bool, arrows);
    QFETCH(int, interval);
    QFETCH(double, span);
    QFETCH(double, margin);
    ViewRig rig;
    rig.groups({ true });
    systemOptions.XRange = xrange;
    systemOptions.Arrows = arrows;
    graphViewWidget w;
    QVERIFY(showView(w));
    QCOMPARE(w.refreshInterval(), interval);
    const double before = nowSeconds();
    w.graphUpdateTrends();
    const double after = nowSeconds();
    const QCPRange x = w.plot()->xAxis->range();
    // "Now" is taken up to a whole pixel step of the time axis.
    const double step = x.size() / w.plot()->axisRect()->width();
    QVERIFY(x.upper - margin >= before - 1e-6 && x.upper - margin <= after + step + 1e-6);
    QVERIFY(qAbs(x.size() - (span + margin)) < 1e-6);
    // The polar diagram turns by the same span.
    systemOptions.Display = 2;
    w.setVisible(true);
    QVERIFY(w.polar());
    QCOMPARE(w.polar()->model().degreesPerSecond(), 90.0 / span);
}

void tst_graphview::autoscaleTable_data()
{
    QTest::addColumn<bool>("anyGraph");
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");
    QTest::addColumn<bool>("spanSeen");
    QTest::addColumn<double>("expLower");
    QTest::addColumn<double>("expUpper");
    QTest::newRow("no graph") << false << 3.0 << 4.0 << false << -5.0 << 5.0;
    QTest::newRow("0 to 100") << true << 0.0 << 100.0 << true << -5.0 << 105.0;
    QTest::newRow("span 2") << true << 10.0 << 12.0 << true << 6.0 << 16.0;
    QTest::newRow("span 250000") << true << 0.0 << 250000.0 << true << 24999.0 << 225001.0;
    QTest::newRow("flat at 7") << true << 6.5 << 7.5 << false << 6.5 << 7.5;
    QTest::newRow("flat, other width") << true << 6.0 << 8.0 << false << 2.0 << 12.0;
}

void tst_graphview::autoscaleTable()
{
    QFETCH(bool, anyGraph);
    QFETCH(double, lower);
    QFETCH(double, upper);
    QFETCH(bool, spanSeen);
    QFETCH(double, expLower);
    QFETCH(double, expUpper);
    const cDisplayRules::Range r = cDisplayRules::autoscale(anyGraph, { lower, upper }, spanSeen);
    QVERIFY2(qAbs(r.lower - expLower) < 1e-3, qPrintable(QString::number(r.lower)));
    QVERIFY2(qAbs(r.upper - expUpper) < 1e-3, qPrintable(QString::number(r.upper)));
}

void tst_graphview::autoscaleOnData_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<double>("size");
    QTest::addColumn<double>("centre");
    QTest::newRow("0 to 100") << QList<double> { 0, 50, 100 } << 110.0 << 50.0;
    QTest::newRow("constant 42") << QList<double> { 42, 42, 42 } << 10.0 << 42.0;
    QTest::newRow("span 250000") << QList<double> { -125000, 125000 } << 200002.0 << 0.0;
    QTest::newRow("no samples") << QList<double> {} << 10.0 << 0.0;
}

void tst_graphview::autoscaleOnData()
{
    QFETCH(QList<double>, values);
    QFETCH(double, size);
    QFETCH(double, centre);
    ViewRig rig;
    ChannelOptions* input = rig.analogInputs(1).first();
    rig.group({ qMakePair(TypeAnalog, 0) });
    ViewRig::feed(input, values, 0);
    systemOptions.Autoscale = true;
    graphViewWidget w;
    QVERIFY(showView(w));
    w.graphUpdateTrends();
    const QCPRange y = w.plot()->yAxis->range();
    QVERIFY2(qAbs(y.size() - size) < 1e-2, qPrintable(QString::number(y.size())));
    QVERIFY2(qAbs(y.center() - centre) < 1e-2, qPrintable(QString::number(y.center())));
    QCOMPARE(w.plot()->graphCount(), 1);
}

void tst_graphview::trendAddsOnlyNewSamples()
{
    ViewRig rig;
    ChannelOptions* input = rig.analogInputs(1).first();
    rig.group({ qMakePair(TypeAnalog, 0) });
    // Samples in the same millisecond too (step 0): none may be lost or doubled.
    ViewRig::feed(input, { 1, 2, 3 }, 0);
    graphViewWidget w;
    QVERIFY(showView(w));
    w.graphUpdateTrends();
    QCustomPlot* plot = w.plot();
    QCPGraph* graph = plot->graph(0);
    const auto sameAsHistory = [&] {
        const QVector<double> times = input->getTimeBuffer();
        const QVector<double> values = input->getValuesBuffer();
        if (graph->data()->size() != times.size())
            return false;
        int k = 0;
        for (auto it = graph->data()->constBegin(); it != graph->data()->constEnd(); ++it, ++k)
            if (it->key != times.at(k) || it->value != values.at(k))
                return false;
        return true;
    };
    QVERIFY(sameAsHistory());
    for (int round = 0; round < 5; ++round) {
        ViewRig::feed(input, { 10.0 + round, 20.0 + round }, 0);
        w.graphUpdateTrends();
        QCOMPARE(plot->graph(0), graph); // kept, not rebuilt
        QVERIFY2(sameAsHistory(), qPrintable(QString::number(round)));
    }
    // Switched off and on: the curve goes and comes back whole.
    input->enabled = false;
    w.graphUpdateTrends();
    QCOMPARE(plot->graphCount(), 0);
    input->enabled = true;
    w.graphUpdateTrends();
    graph = plot->graph(0);
    QVERIFY(sameAsHistory());
}

void tst_graphview::touchPansZoomsAndHolds()
{
    ViewRig rig;
    ChannelOptions* input = rig.analogInputs(1).first();
    rig.group({ qMakePair(TypeAnalog, 0) });
    ViewRig::feed(input, { 0, 100 }, 0);
    systemOptions.Autoscale = true;
    graphViewWidget w;
    QVERIFY(showView(w));
    w.graphUpdateTrends();
    QCustomPlot* plot = w.plot();
    const QCPRange fitted = plot->yAxis->range();
    QCOMPARE(fitted.size(), 110.0);

    // Pan: a finger right of the value axis labels drags the range along.
    QTest::mousePress(plot, Qt::LeftButton, {}, QPoint(300, 100));
    QVERIFY(w.isTouchPressed() && w.isAutoScaleHeld());
    QMouseEvent move(QEvent::MouseMove, QPointF(300, 150), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(plot, &move);
    QVERIFY(qAbs(plot->yAxis->range().lower - (fitted.lower + 0.1 * 110)) < 1e-3);
    QCOMPARE(plot->yAxis->range().size(), 110.0);
    // The curves stand still under the finger: no new graph data is taken.
    ViewRig::feed(input, { 1000 }, 0);
    w.graphUpdateTrends();
    QCOMPARE(plot->graph(0)->data()->size(), 2);
    QTest::mouseRelease(plot, Qt::LeftButton, {}, QPoint(300, 150));
    QVERIFY(!w.isTouchPressed());
    QVERIFY(w.isAutoScaleHeld()); // autoscale waits 10 s after the release
    w.graphUpdateTrends();
    QCOMPARE(plot->graph(0)->data()->size(), 3);
    QVERIFY(qAbs(plot->yAxis->range().lower - (fitted.lower + 11)) < 1e-3);

    // Zoom: a finger on the left 60 pixels; dragging down by 50 widens by 1.5.
    QTest::mousePress(plot, Qt::LeftButton, {}, QPoint(60, 100));
    const QCPRange before = plot->yAxis->range();
    QMouseEvent zoom(QEvent::MouseMove, QPointF(60, 150), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(plot, &zoom);
    QVERIFY(qAbs(plot->yAxis->range().size() - before.size() * 1.5) < 1e-3);
    QVERIFY(qAbs(plot->yAxis->range().center() - before.center()) < 1e-3);
    QTest::mouseRelease(plot, Qt::LeftButton, {}, QPoint(60, 150));

    // The hold ends: autoscale takes the axis back.
    w.updateAutoScale();
    QVERIFY(!w.isAutoScaleHeld());
    QVERIFY(qAbs(plot->yAxis->range().size() - 1100) < 1e-2);
}

void tst_graphview::tagsArrowsAndCounter()
{
    ViewRig rig;
    QList<ChannelOptions*> inputs = rig.analogInputs(3);
    Counter counter = inputs.at(1)->getCounter();
    counter.name = QStringLiteral("Расход");
    inputs.at(1)->setCounter(counter);
    inputs.at(2)->enabled = false;
    rig.group({ qMakePair(TypeAnalog, 0), qMakePair(TypeCounter, 1), qMakePair(TypeAnalog, 2),
        qMakePair(TypeAnalog, 7) });
    ViewRig::feed(inputs.at(0), { 10, 20 }, 0);
    systemOptions.Arrows = true;
    graphViewWidget w;
    QVERIFY(showView(w));
    QCOMPARE(w.nameTags().size(), 8);
    QCOMPARE(w.arrows().size(), 8);
    QCOMPARE(w.nameTags().at(0)->text(), QStringLiteral("AI1"));
    QCOMPARE(w.nameTags().at(1)->text(), QStringLiteral("Расход"));
    QCOMPARE(w.nameTags().at(2)->text(), QStringLiteral("AI3")); // switched off
    QCOMPARE(w.nameTags().at(3)->text(), QString()); // no such channel
    w.graphUpdateTrends();
    // Tag and arrow of place 0 at their pixel points, the arrow on the newest
    // sample; places without a curve parked at (0, 0).
    QVERIFY(near(w.nameTags().at(0)->position->pixelPosition(), QPointF(575, 45)));
    QVERIFY(near(w.arrows().at(0)->start->pixelPosition(), QPointF(530, 55)));
    QCOMPARE(w.arrows().at(0)->end->coords().y(), 20.0);
    QVERIFY(near(w.nameTags().at(1)->position->pixelPosition(), QPointF(575, 100)));
    // "Расход" reaches left past x 530: its arrow starts left of the name,
    // on its own row, not in its letters.
    const QCPItemText* longTag = w.nameTags().at(1);
    const QRectF name
        = QRectF(longTag->topLeft->pixelPosition(), longTag->bottomRight->pixelPosition())
              .normalized();
    QVERIFY(name.left() < 530);
    const QPointF tail = w.arrows().at(1)->start->pixelPosition();
    QCOMPARE(tail.y(), 110.0);
    QVERIFY2(tail.x() < name.left(),
        qPrintable(QStringLiteral("tail at %1, name from %2").arg(tail.x()).arg(name.left())));
    for (int i : { 2, 3, 4 })
        QCOMPARE(w.arrows().at(i)->start->coords(), QPointF(0, 0));
    QCOMPARE(w.plot()->graphCount(), 2); // the input and the counter
}

// A long name's arrow runs clear of the name wherever the newest point
// lies, below it, above it or level with it: its tail left of the name,
// on the name's row, sent the arrow to a point below or above right
// through the letters ("the counter's trend: an arrow through its name").
void tst_graphview::arrowsClearOfTheirNames()
{
    ViewRig rig;
    QList<ChannelOptions*> inputs = rig.analogInputs(2);
    inputs.at(1)->setName(QStringLiteral("Расход AI1"));
    rig.group({ qMakePair(TypeAnalog, 0), qMakePair(TypeAnalog, 1) });
    ViewRig::feed(inputs.at(1), { 10, 20 }, 0);
    systemOptions.Arrows = true;
    systemOptions.Autoscale = false;
    graphViewWidget w;
    QVERIFY(showView(w));
    w.graphUpdateTrends();
    QCustomPlot* plot = w.plot();
    const QCPItemText* tag = w.nameTags().at(1);
    QCPItemLine* arrow = w.arrows().at(1);
    const double value = arrow->end->coords().y();
    QStringList through;
    int below = 0, above = 0;
    // The newest point from the plot's top to its bottom, 5 px a step.
    for (int y = 10; y < plot->height() - 30; y += 5) {
        // The axis moved so that the point stands at y.
        const QCPRange r = plot->yAxis->range();
        const double at = plot->yAxis->pixelToCoord(y);
        plot->yAxis->setRange(r.lower + value - at, r.upper + value - at);
        w.graphUpdateTrends();
        const QRectF name = QRectF(tag->topLeft->pixelPosition(), tag->bottomRight->pixelPosition())
                                .normalized()
                                .adjusted(1, 1, -1, -1);
        const QPointF a = arrow->start->pixelPosition();
        const QPointF b = arrow->end->pixelPosition();
        if (!arrow->visible())
            continue;
        below += b.y() > name.bottom();
        above += b.y() < name.top();
        for (int k = 0; k <= 100; ++k)
            if (name.contains(a + (b - a) * (k / 100.0))) {
                through << QStringLiteral("to %1,%2 from %3,%4")
                               .arg(b.x(), 0, 'f', 0)
                               .arg(b.y(), 0, 'f', 0)
                               .arg(a.x(), 0, 'f', 0)
                               .arg(a.y(), 0, 'f', 0);
                break;
            }
    }
    QVERIFY(below > 5 && above > 2);
    QVERIFY2(through.isEmpty(), qPrintable(through.join(QStringLiteral(", "))));
}

void tst_graphview::tagsStayThroughAutoscale()
{
    // A view made anew (a switch of the display) rescales its axis from 0-10
    // to the values in its first refresh, after the tags were placed.
    ViewRig rig;
    QList<ChannelOptions*> inputs = rig.analogInputs(1);
    rig.group({ qMakePair(TypeAnalog, 0) });
    ViewRig::feed(inputs.at(0), { 500, 900 }, 0);
    systemOptions.Arrows = true;
    systemOptions.Autoscale = true;
    graphViewWidget w;
    QVERIFY(showView(w));
    QVERIFY(w.plot()->yAxis->range().lower > 10);
    QVERIFY(near(w.nameTags().at(0)->position->pixelPosition(), QPointF(575, 45)));
    QVERIFY(near(w.arrows().at(0)->start->pixelPosition(), QPointF(530, 55)));
    QCOMPARE(w.arrows().at(0)->end->coords().y(), 900.0);
}

void tst_graphview::deletedChannelNeverDangles()
{
    ViewRig rig;
    cMathChannel* math = rig.mathChannel();
    math->enabled = true;
    math->currentValue = 5;
    math->uploadAtBuffers();
    rig.group({ qMakePair(TypeMath, 0) });
    systemOptions.Arrows = true;
    graphViewWidget w;
    QVERIFY(showView(w));
    w.graphUpdateTrends();
    QCOMPARE(w.plot()->graphCount(), 1);
    {
        cRankedLocker locker(&mListMath);
        listMath.removeAll(math);
    }
    delete math;
    // The next refresh finds no channel at (2, 0): no curve, tag parked.
    w.graphUpdateTrends();
    QCOMPARE(w.plot()->graphCount(), 0);
    QCOMPARE(w.arrows().at(0)->start->coords(), QPointF(0, 0));
    systemOptions.Display = 2;
    w.setVisible(true);
    w.updateGraph();
    QVERIFY(w.polar()->model().curve(0).isEmpty());
}

void tst_graphview::groupChangeRefills()
{
    ViewRig rig;
    rig.analogInputs(2);
    rig.group({ qMakePair(TypeAnalog, 0) });
    rig.group({ qMakePair(TypeAnalog, 1), qMakePair(TypeAnalog, 0) });
    graphViewWidget w;
    QVERIFY(showView(w));
    QCOMPARE(w.places().at(0), qMakePair(TypeAnalog, 0));
    w.groupPanel()->on_nextButton_clicked();
    QCOMPARE(w.places().at(0), qMakePair(TypeAnalog, 1));
    QCOMPARE(w.places().at(1), qMakePair(TypeAnalog, 0));
    // A group that is switched off leaves the plot empty.
    listGroup.at(1)->enabled = false;
    w.updateChannelsList(1);
    QVERIFY(w.places().isEmpty());
    w.updateChannelsList(7);
    QVERIFY(w.places().isEmpty());
}

void tst_graphview::reshowKeepsZoomAndTags()
{
    ViewRig rig;
    rig.analogInputs(1);
    rig.group({ qMakePair(TypeAnalog, 0) });
    systemOptions.Arrows = true;
    graphViewWidget w;
    QVERIFY(showView(w));
    QCustomPlot* plot = w.plot();
    plot->yAxis->setRange(-1, 1);
    QCPItemText* tag = w.nameTags().at(0);
    w.setVisible(false);
    QVERIFY(!w.isRefreshing());
    w.setVisible(true, false);
    QVERIFY(w.isRefreshing());
    QCOMPARE(w.plot(), plot);
    QCOMPARE(w.nameTags().at(0), tag);
    QCOMPARE(plot->yAxis->range().size(), 2.0);
    // The ordinary show rebuilds the slot.
    w.setVisible(true);
    QVERIFY(w.plot() != nullptr);
    QCOMPARE(w.plot()->yAxis->range().size(), 10.0);
}

void tst_graphview::newSampleAfterQuietPeriodIsDrawn()
{
    ManualClockScope time;
    ViewRig rig;
    ChannelOptions* input = oneInputGroup(rig);
    ViewRig::feed(input, { -4, -4, -4, -4 }, 1000);
    graphViewWidget w; // no arrows: only the curve may show the new point
    QVERIFY(showView(w));
    w.graphUpdateTrends();
    QCustomPlot* plot = w.plot();
    // Refreshes with nothing new while the clock runs on.
    for (int k = 0; k < 20; ++k) {
        time.clock.advanceMSecs(500);
        w.graphUpdateTrends();
    }
    QCOMPARE(plot->graph(0)->data()->size(), 4);
    ViewRig::feed(input, { 4 }, 0);
    const double t = nowSeconds();
    w.graphUpdateTrends();
    QCOMPARE(plot->graph(0)->data()->size(), 5);
    QCOMPARE((plot->graph(0)->data()->constEnd() - 1)->value, 4.0);
    // And it is on the screen: the curve's colour at the new point and on
    // the rise to it, the quiet level still drawn before it.
    const QImage image = plot->grab().toImage();
    const QColor colour(13, 163, 140);
    const QPointF newest(plot->xAxis->coordToPixel(t), plot->yAxis->coordToPixel(4));
    const QPointF quiet(plot->xAxis->coordToPixel(t - 12), plot->yAxis->coordToPixel(-4));
    QVERIFY(colourNear(image, newest, colour));
    QVERIFY(colourNear(image, quiet, colour));
    QVERIFY(!colourNear(image, QPointF(quiet.x(), newest.y()), colour));
    QVERIFY(w.curves()->stripDraws() > 0);
    QVERIFY(differing(image, fromScratch(w)) <= 4);
}

void tst_graphview::cachedCurvesMatchFromScratch_data()
{
    QTest::addColumn<int>("xrange");
    QTest::addColumn<int>("stepMs");
    QTest::addColumn<bool>("arrows");
    QTest::addColumn<bool>("autoscale");
    QTest::newRow("60, 600 samples a span") << 60 << 100 << false << false;
    QTest::newRow("300, arrows, autoscale") << 300 << 500 << true << true;
    // The recorder's default screen: ten samples a second, more than one
    // per pixel column.
    QTest::newRow("300, 10 a second, arrows, autoscale") << 300 << 100 << true << true;
}

void tst_graphview::cachedCurvesMatchFromScratch()
{
    QFETCH(int, xrange);
    QFETCH(int, stepMs);
    QFETCH(bool, arrows);
    QFETCH(bool, autoscale);
    ManualClockScope time;
    systemOptions.XRange = xrange;
    systemOptions.Arrows = arrows;
    systemOptions.Autoscale = autoscale;
    ViewRig rig;
    const QList<ChannelOptions*> inputs = rig.analogInputs(3);
    for (ChannelOptions* c : inputs)
        c->setUpdatePeriod(stepMs / 1000.0);
    rig.group({ qMakePair(TypeAnalog, 0), qMakePair(TypeAnalog, 1), qMakePair(TypeAnalog, 2) });
    int step = 0;
    // Half a span of history, then the window fills while it is shown.
    const int perRefresh = xrange * 1000 / 600 / stepMs;
    for (int k = 0; k < 300 * perRefresh; ++k)
        feedWaves(inputs, step, stepMs);
    graphViewWidget w;
    QVERIFY(showView(w));
    QCustomPlot* plot = w.plot();
    if (!autoscale)
        plot->yAxis->setRange(0, 100);
    w.graphUpdateTrends();
    constexpr int refreshes = 60;
    for (int round = 0; round < refreshes; ++round) {
        for (int k = 0; k < perRefresh; ++k)
            feedWaves(inputs, step, stepMs);
        w.graphUpdateTrends();
    }
    // Most refreshes only scrolled the image and drew a strip.
    QVERIFY2(w.curves()->stripDraws() >= (autoscale ? 1 : refreshes - 2),
        qPrintable(QString::number(w.curves()->stripDraws())));
    const QImage cached = shown(plot);
    QRect where;
    const QImage scratch = fromScratch(w);
    const int n = differing(cached, scratch, &where);
    QVERIFY2(n <= 12,
        qPrintable(QStringLiteral("%1 pixels differ in %2,%3 %4x%5")
                       .arg(n)
                       .arg(where.x())
                       .arg(where.y())
                       .arg(where.width())
                       .arg(where.height())));
    // The curves are there at all: the newest sample of each in its colour.
    for (int i = 0; i < inputs.size(); ++i) {
        const double t = inputs.at(i)->getTimeBuffer().constLast();
        const double v = inputs.at(i)->getValuesBuffer().constLast();
        QVERIFY2(colourNear(cached, { plot->xAxis->coordToPixel(t), plot->yAxis->coordToPixel(v) },
                     systemOptions.channelColors.at(i)),
            qPrintable(QString::number(i)));
    }
}

void tst_graphview::valueRangeMoveRedrawsCurves()
{
    ManualClockScope time;
    ViewRig rig;
    ChannelOptions* input = oneInputGroup(rig);
    ViewRig::feed(input, { 0, 0, 0, 0, 0, 0 }, 1000);
    graphViewWidget w; // autoscale off: the value range stays where it is set
    QVERIFY(showView(w));
    w.graphUpdateTrends();
    QCustomPlot* plot = w.plot();
    const QColor colour(13, 163, 140);
    const double unitsPerPixel = 10.0 / plot->axisRect()->height();
    const double t = nowSeconds() - 3;
    const auto curveAt = [&](double pixelY) {
        return colourNear(shown(plot), { plot->xAxis->coordToPixel(t), pixelY }, colour, 1);
    };
    const double y0 = plot->yAxis->coordToPixel(0);
    QVERIFY(curveAt(y0));
    // Within a fifth of a pixel: the image stays.
    const int full = w.curves()->fullDraws();
    plot->yAxis->setRange(-5 + 0.15 * unitsPerPixel, 5 + 0.15 * unitsPerPixel);
    ViewRig::feed(input, { 0 }, 500);
    w.graphUpdateTrends();
    QCOMPARE(w.curves()->fullDraws(), full);
    // Four pixels: the curve moves down to its new pixel row.
    plot->yAxis->setRange(-5 + 4 * unitsPerPixel, 5 + 4 * unitsPerPixel);
    ViewRig::feed(input, { 0 }, 500);
    w.graphUpdateTrends();
    QCOMPARE(w.curves()->fullDraws(), full + 1);
    const double y1 = plot->yAxis->coordToPixel(0);
    QVERIFY(qAbs(y1 - (y0 + 4)) < 0.01);
    QVERIFY(curveAt(y1));
    QVERIFY(!curveAt(y0 - 1));
    QVERIFY(differing(shown(plot), fromScratch(w)) == 0);
}

void tst_graphview::historyRestartLeavesNoStaleCurve()
{
    ManualClockScope time;
    ViewRig rig;
    ChannelOptions* input = oneInputGroup(rig);
    ViewRig::feed(input, { 3, 3, 3, 3, 3, 3, 3, 3 }, 500);
    graphViewWidget w;
    QVERIFY(showView(w));
    w.graphUpdateTrends();
    QCustomPlot* plot = w.plot();
    const QColor colour(13, 163, 140);
    const double y3 = plot->yAxis->coordToPixel(3);
    const auto curveNear = [&](double secondsAgo, double pixelY) {
        return colourNear(
            shown(plot), { plot->xAxis->coordToPixel(nowSeconds() - secondsAgo), pixelY }, colour);
    };
    for (int k = 0; k < 3; ++k) {
        ViewRig::feed(input, { 3 }, 500);
        w.graphUpdateTrends();
    }
    QVERIFY(curveNear(2, y3));
    // The channel at that place is replaced by one with no history yet (a
    // history that starts again): its old curve must go.
    auto* fresh = new ChannelOptions();
    fresh->enabled = true;
    {
        cRankedLocker locker(&mListAnalogIn);
        listAnalogIn[0] = fresh;
    }
    delete input;
    time.clock.advanceMSecs(500);
    w.graphUpdateTrends();
    QCOMPARE(plot->graph(0)->data()->size(), 0);
    QVERIFY(!curveNear(2, y3));
    // Its first samples at another level are drawn, and only they.
    ViewRig::feed(fresh, { -3, -3, -3 }, 500);
    w.graphUpdateTrends();
    QVERIFY(curveNear(0.5, plot->yAxis->coordToPixel(-3)));
    QVERIFY(!curveNear(2, y3));
    QVERIFY(differing(shown(plot), fromScratch(w)) == 0);
}

void tst_graphview::timeLabelsFollowTheClock()
{
    ManualClockScope time;
    ViewRig rig;
    oneInputGroup(rig);
    graphViewWidget w;
    QVERIFY(showView(w));
    QCPAxis* axis = w.plot()->xAxis;
    // Labels made once per tick must still be those of the tick's own time,
    // for ticks that stay and for ticks that come in.
    for (int k = 0; k < 12; ++k) {
        w.graphUpdateTrends();
        QCOMPARE(axis->tickVectorLabels().size(), axis->tickVector().size());
        QVERIFY(!axis->tickVector().isEmpty());
        for (int i = 0; i < axis->tickVector().size(); ++i) {
            const QDateTime at = QDateTime::fromMSecsSinceEpoch(
                qint64(std::llround(axis->tickVector().at(i) * 1000)));
            QCOMPARE(axis->tickVectorLabels().at(i), at.toString(QStringLiteral("hh:mm:ss")));
        }
        time.clock.advanceMSecs(7300);
    }
}

void tst_graphview::polarDrawsCurvesUnderItsMasks()
{
    cManualClock clock(QDateTime(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC));
    cClock::setInstance(&clock);
    ViewRig rig;
    QList<ChannelOptions*> inputs = rig.analogInputs(2);
    rig.group({ qMakePair(TypeAnalog, 0), qMakePair(TypeAnalog, 1) });
    // 20 s of 50 % and of 110 %, one sample a second; 60 s span: 1.5 degrees
    // a second.
    for (int k = 0; k < 20; ++k) {
        ViewRig::feed(inputs.at(0), { 50 }, 0);
        ViewRig::feed(inputs.at(1), { 110 }, 1000);
    }
    systemOptions.Display = 2;
    systemOptions.XRange = 60;
    graphViewWidget w;
    const QImage image = drawnPolar(w);
    QVERIFY(!image.isNull());
    // The sample 10 s old lies 15 degrees right of straight up, at the radius
    // of its percent (50 + 385 * 0.5) from the centre (35, 480).
    const auto at = [](double angleDegrees, double radius) {
        const double a = qDegreesToRadians(angleDegrees);
        return QPointF(35 + 1 + radius * std::cos(a), 480 + 1 - radius * std::sin(a));
    };
    QVERIFY(colourNear(image, at(75, 242.5), QColor(13, 163, 140)));
    // Above 100 % the white ring covers the curve.
    const QPointF over = at(75, 50 + 385 * 1.1);
    QVERIFY(!colourNear(image, over, QColor(66, 66, 165)));
    QCOMPARE(image.pixelColor(over.toPoint()), QColor(Qt::white));
    // The bands and labels of the overlay are there: the 0% band colour on
    // the horizontal axis.
    QVERIFY(colourNear(image, QPointF(35 + 60, 480 + 2), QColor(14, 210, 226)));
    cClock::setInstance(nullptr);
}

// The vertical axis's "100%" stands whole inside the diagram, right-aligned
// with the bands' labels 3 px left of the axis (x 32), not cut at x 0.
void tst_graphview::polarAxisLabelsWhole()
{
    ViewRig rig;
    rig.analogInputs(1);
    rig.group({ qMakePair(TypeAnalog, 0) });
    systemOptions.Display = 2;
    graphViewWidget w;
    const QImage image = drawnPolar(w);
    QVERIFY(!image.isNull());
    // Dark grey ink of the label about y 480 - 435.
    int left = -1, right = -1;
    for (int y = 30; y < 60; ++y)
        for (int x = 0; x < 35; ++x)
            if (qGray(image.pixel(x, y)) < 200) {
                left = left < 0 ? x : qMin(left, x);
                right = qMax(right, x);
            }
    QVERIFY(left >= 0);
    QVERIFY2(left >= 1, qPrintable(QStringLiteral("\"100%\" from x %1").arg(left)));
    QVERIFY2(right <= 32, qPrintable(QStringLiteral("\"100%\" to x %1").arg(right)));
}

void tst_graphview::trendBreaksWhereTheChannelWasOff_data()
{
    QTest::addColumn<bool>("off");
    QTest::addColumn<int>("silentSeconds");
    QTest::addColumn<bool>("refreshedMeanwhile");
    QTest::newRow("off 3 s") << true << 3 << false;
    QTest::newRow("off 3 s, seen off") << true << 3 << true;
    QTest::newRow("off 40 s") << true << 40 << false;
    QTest::newRow("off 200 s, seen off") << true << 200 << true;
    // A module late a few seconds but never declared off: its input held its
    // value (and the archive recorded it), the curve goes on.
    QTest::newRow("late 3 s, not off") << false << 3 << true;
}

// A channel switched off (its module away) and on again: the trend shows no
// line over the time it had no value, as for a NaN sample, however long it
// was off and whether or not a refresh came meanwhile.
void tst_graphview::trendBreaksWhereTheChannelWasOff()
{
    QFETCH(bool, off);
    QFETCH(int, silentSeconds);
    QFETCH(bool, refreshedMeanwhile);
    ManualClockScope time;
    ViewRig rig;
    ChannelOptions* input = oneInputGroup(rig);
    ViewRig::feed(input, { 2, 2.1, 2.2, 2.3, 2.4, 2.5, 2.6, 2.7, 2.8, 2.9 }, 1000);
    const double lastBefore = input->getTimeBuffer().last();
    graphViewWidget w;
    QVERIFY(showView(w));
    w.graphUpdateTrends();
    const auto setEnabled = [input](bool on) {
        cRankedLocker lock(&mListAnalogIn);
        input->setEnable(on);
    };
    if (off)
        setEnabled(false);
    time.clock.advanceSecs(silentSeconds);
    if (refreshedMeanwhile)
        w.graphUpdateTrends();
    if (off)
        setEnabled(true);
    ViewRig::feed(input, { -3, -3.1, -3.2, -3.3, -3.4 }, 1000);
    const double firstAfter = lastBefore + 1 + silentSeconds;
    w.graphUpdateTrends();

    // As drawn: the columns between the two samples carry the curve's colour
    // only where a line joins them.
    w.plot()->replot(QCustomPlot::rpImmediateRefresh);
    const QImage image = shown(w.plot());
    const QCPAxis* x = w.plot()->xAxis;
    const int from = int(std::ceil(x->coordToPixel(lastBefore))) + 2;
    const int to = int(std::floor(x->coordToPixel(firstAfter))) - 2;
    QVERIFY(to >= from);
    int coloured = 0;
    for (int px = from; px <= to; ++px)
        for (int py = 0; py < image.height(); ++py)
            coloured += colourNear(image, QPointF(px, py), QColor(13, 163, 140), 0);
    if (off)
        QCOMPARE(coloured, 0);
    else
        QVERIFY(coloured > 0);
    QCOMPARE(w.plot()->graphCount(), 1);
    const auto* data = w.plot()->graph(0)->data().data();
    int gaps = 0, inside = 0;
    for (auto it = data->constBegin(); it != data->constEnd(); ++it) {
        if (it->key <= lastBefore || it->key >= firstAfter)
            continue;
        ++inside;
        gaps += std::isnan(it->value);
    }
    QCOMPARE(inside, off ? 1 : 0);
    QCOMPARE(gaps, off ? 1 : 0);
}

QTEST_MAIN(tst_graphview)
#include "tst_graphview.moc"
