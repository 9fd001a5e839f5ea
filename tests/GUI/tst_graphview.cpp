#include "Channels/ChannelOptions.h"
#include "Channels/cMathChannel.h"
#include "Drivers/cClock.h"
#include "GUI/graphViewWidget.h"
#include "GUI/groupViewWidget.h"
#include "GUI/polarDiagramm.h"
#include "Grafika/Models/cDisplayRules.h"
#include "Core/registry.h"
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
    void deletedChannelNeverDangles();
    void groupChangeRefills();
    void reshowKeepsZoomAndTags();
    void newSampleAfterQuietPeriodIsDrawn();
    void polarDrawsCurvesUnderItsMasks();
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
    QVERIFY(x.upper - margin >= before - 1e-6 && x.upper - margin <= after + 1e-6);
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
    for (int i : { 2, 3, 4 })
        QCOMPARE(w.arrows().at(i)->start->coords(), QPointF(0, 0));
    QCOMPARE(w.plot()->graphCount(), 2); // the input and the counter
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
    cManualClock clock(QDateTime(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC));
    cClock::setInstance(&clock);
    ViewRig rig;
    ChannelOptions* input = rig.analogInputs(1).first();
    rig.group({ qMakePair(TypeAnalog, 0) });
    ViewRig::feed(input, { -4, -4, -4, -4 }, 1000);
    graphViewWidget w; // no arrows: only the curve may show the new point
    QVERIFY(showView(w));
    w.graphUpdateTrends();
    QCustomPlot* plot = w.plot();
    // Refreshes with nothing new while the clock runs on.
    for (int k = 0; k < 20; ++k) {
        clock.advanceMSecs(500);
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
    cClock::setInstance(nullptr);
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
    QVERIFY(showView(w));
    w.updateGraph();
    polarDiagramm* polar = w.polar();
    QVERIFY(polar);
    const QImage image = polar->grab().toImage();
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

QTEST_MAIN(tst_graphview)
#include "tst_graphview.moc"
