/*
 * Fills a 600 x 500 slot with a scrolling trend plot or a polar diagram of the group chosen in the
 * group panel, and lets a finger drag the trend's value axis. updateVisibleComponents() builds the
 * view from the display option, then updateChannelsList() turns the group into m_places, whose
 * index also picks the colour, name tag and arrow. After that the refresh timer drives
 * updateGraph(), which for a trend appends new samples, fits the axes and places the arrow tails
 * last. Touch reaches the plot through eventFilter() and holds the autoscale until
 * m_autoScaleTimer fires.
 */
#include "graphViewWidget.h"
#include "ui_graphViewWidget.h"

#include "Core/registry.h"
#include "Drivers/cClock.h"
#include "GUI/groupViewWidget.h"
#include "GUI/polarDiagramm.h"
#include "Grafika/Models/cChannelSnapshot.h"
#include "Grafika/Models/cDisplayRules.h"
#include "Grafika/Models/cScrollRules.h"
#include "Grafika/cTimeTicker.h"
#include "Grafika/cTrendCurves.h"
#include "Grafika/cTrendGraph.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QMutexLocker>

#include <algorithm>
#include <limits>

#include <qcustomplot.h>

namespace {

// The view is fixed to this size when it is built, so tag points, touch zones and drag fractions
// are computed from these constants and not from the widget's current size.
constexpr int slotWidth = 600;
constexpr int slotHeight = 500;

struct TrendSettings
{
    int display = 0;
    int span = cDisplayRules::defaultSpan;
    bool arrows = false;
    bool autoscale = false;
    QList<QColor> palette;
};

// Copies the options under the mSysOpt lock and returns them by value, so a refresh works on one
// consistent set and does not hold the lock while it draws.
TrendSettings trendSettings()
{
    cRankedLocker locker(&mSysOpt);
    TrendSettings s;
    s.display = systemOptions.Display;
    s.span = cDisplayRules::trendSpan(systemOptions.XRange);
    s.arrows = systemOptions.Arrows;
    s.autoscale = systemOptions.Autoscale;
    s.palette = systemOptions.channelColors;
    return s;
}

// True for an item point at (0, 0), which marks a place without an arrow. The points start there,
// and graphUpdateTrends() puts them back when a channel has no curve.
bool parked(const QCPItemPosition* p)
{
    return qAbs(p->coords().x()) < 1e-12 && qAbs(p->coords().y()) < 1e-12;
}

} // namespace

graphViewWidget::graphViewWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::graphViewWidget)
{
    ui->setupUi(this);
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("graphViewWidget"));
    // The view slot starts empty; setVisible(true) fills it.
    ui->gridLayout_2->removeWidget(ui->graph);
    // The form's placeholder goes for good; the pointer is cleared because the real view lives in
    // m_view.
    delete ui->graph;
    ui->graph = nullptr;
    m_graphPen.setWidth(2);
    m_graphPen.setStyle(Qt::SolidLine);
    connect(&m_autoScaleTimer, &cClockTimer::timeout, this, &graphViewWidget::updateAutoScale);
    connect(&m_refreshTimer, &cClockTimer::timeout, this, &graphViewWidget::updateGraph);
    connect(ui->groupWidget, &groupViewWidget::curGroupChanged, this,
        &graphViewWidget::updateChannelsList);
    ui->groupWidget->reinitViewWidget();
}

// The group panel is a child widget and is deleted by the QWidget destructor, after the members
// here are gone. Its signal and both timers are therefore cut off first, so that no slot runs on a
// half-destroyed object.
graphViewWidget::~graphViewWidget()
{
    m_refreshTimer.stop();
    m_autoScaleTimer.stop();
    m_refreshTimer.disconnect();
    m_autoScaleTimer.disconnect();
    disconnect(ui->groupWidget, &groupViewWidget::curGroupChanged, this,
        &graphViewWidget::updateChannelsList);
}

groupViewWidget* graphViewWidget::groupPanel() const
{
    return ui->groupWidget;
}

// plot() and polar() cast the same pointer, so at most one of them is non-null, and both are null
// while the slot is empty.
QCustomPlot* graphViewWidget::plot() const
{
    return qobject_cast<QCustomPlot*>(m_view.data());
}

polarDiagramm* graphViewWidget::polar() const
{
    return qobject_cast<polarDiagramm*>(m_view.data());
}

// The base call comes first: updateChannelsList() returns early while the view is not visible, and
// a child cannot be visible before its parent. Showing rebuilds the view from the current options;
// hiding stops the refresh but keeps the view.
void graphViewWidget::setVisible(bool visible)
{
    QWidget::setVisible(visible);
    if (visible) {
        updateVisibleComponents();
        updateGraph();
    } else {
        m_refreshTimer.stop();
    }
}

// With needReinit false the existing view, its graphs and the samples already taken are kept and
// only the refresh timer is started again. The next refresh then fetches just what arrived while
// the widget was hidden.
void graphViewWidget::setVisible(bool visible, bool needReinit)
{
    QWidget::setVisible(visible);
    if (visible) {
        if (needReinit)
            updateVisibleComponents();
        else if (m_view)
            m_refreshTimer.start();
        updateGraph();
    } else {
        m_refreshTimer.stop();
    }
}

// Deleting the plot also deletes its curves layerable and its items, so the raw pointers to them
// are dropped in the same step. The {-1} in m_graphPlaces makes the next trend refresh create its
// graphs anew.
void graphViewWidget::removeView()
{
    if (m_view) {
        ui->gridLayout_2->removeWidget(m_view);
        delete m_view;
    }
    m_view = nullptr;
    m_curves = nullptr;
    m_graphPlaces = { -1 };
    m_arrows.clear();
    m_nameTags.clear();
}

void graphViewWidget::updateVisibleComponents()
{
    m_refreshTimer.stop();
    removeView();
    const TrendSettings s = trendSettings();
    m_displayMode = s.display;
    // Bit 4 does not choose the view: Display 5 gives 1, the trend, and 6 gives 2, the polar
    // diagram. Display 0 or 4 leaves the slot empty, and then the refresh timer stays stopped.
    const int m = m_displayMode & ~4;
    if (m == 1) {
        auto* plot = new QCustomPlot(this);
        // Centred on 0 with a size of 10, so the axis starts from -5 to 5 until autoscale or a
        // drag changes it.
        plot->yAxis->setRange(0, 10, Qt::AlignCenter);
        // Axis-parallel lines sit on whole pixels and look the same without
        // antialiasing; curves, items and texts keep it.
        plot->setAntialiasedElements(QCP::aeAll);
        for (QCP::AntialiasedElement e :
            { QCP::aeAxes, QCP::aeGrid, QCP::aeSubGrid, QCP::aeZeroLine })
            plot->setAntialiasedElement(e, false);
        // 2-px solid curves drawn segment by segment take the raster
        // engine's line path instead of the general path stroker.
        plot->setPlottingHint(QCP::phFastPolylines, true);
        // The legend is never shown; its items would only be measured.
        plot->setAutoAddPlottableToLegend(false);
        // The overlay stays empty: no buffer of its own to clear and lay
        // over the plot on every replot.
        if (QCPLayer* overlay = plot->layer(QStringLiteral("overlay")))
            overlay->setMode(QCPLayer::lmLogical);
        plot->xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new cTimeTicker));
        plot->xAxis->setTickLabelFont(QFont(QStringLiteral("Open Sans"), 10));
        plot->yAxis->setTickLabelFont(QFont(QStringLiteral("Open Sans"), 10));
        // The curves are drawn by one layerable into an image that scrolls
        // with the time axis, over the arrows; the name tags over them.
        plot->addLayer(
            QStringLiteral("curves"), plot->layer(QStringLiteral("main")), QCustomPlot::limAbove);
        plot->addLayer(
            QStringLiteral("tags"), plot->layer(QStringLiteral("curves")), QCustomPlot::limAbove);
        m_curves = new cTrendCurves(plot->axisRect(), QStringLiteral("curves")); // the plot owns it
        // From here on the plot's own mouse handling is bypassed; see eventFilter().
        plot->installEventFilter(this);
        m_view = plot;
    } else if (m == 2) {
        m_view = new polarDiagramm(this);
    } else {
        ui->groupWidget->reinitViewWidget();
        return;
    }
    ui->gridLayout_2->addWidget(m_view, 0, 0);
    m_view->setMinimumSize(slotWidth, slotHeight);
    m_view->setMaximumSize(slotWidth, slotHeight);
    m_view->setVisible(m != 0);
    m_view->setUpdatesEnabled(m != 0);
    // Comes after the view is placed and made visible, since the list is not filled for a hidden
    // view.
    updateChannelsList(-1);
    m_refreshTimer.start(cDisplayRules::refreshIntervalMs(s.span));
    ui->groupWidget->reinitViewWidget();
}

// The top right corner of name k, as the tags are aligned right and top. The slot is cut into nine
// rows by integer division: place 0 gives (575, 45), place 1 gives (575, 100) and place 7 gives
// (575, 433).
QPointF graphViewWidget::tagPoint(int k) const
{
    const int W = slotWidth, H = slotHeight;
    const int A = W - W / 10, B = H / 9;
    return QPointF(A + 35, (H * k) / 9 + B - 10);
}

// The usual tail of arrow k, 10 pixels below the top of its name, at x = 530. A name 60 pixels
// wide starts at 575 - 60 = 515, so the tail moves to 509; names up to 39 pixels wide leave it at
// 530.
QPointF graphViewWidget::arrowPoint(int k) const
{
    const int W = slotWidth, H = slotHeight;
    const int A = W - W / 10, B = H / 9;
    QPointF point(A - 10, (H * k) / 9 + B);
    // A long name ("Расход AI1") reaches left past the tail: the arrow then
    // starts left of its name, not in its letters.
    if (k < m_nameTags.size()) {
        const QCPItemText* tag = m_nameTags.at(k);
        const int wide = QFontMetrics(tag->font()).horizontalAdvance(tag->text());
        point.setX(qMin(point.x(), tagPoint(k).x() - wide - 6));
    }
    return point;
}

// Has to run after the last change of the axes in a refresh or drag: the arrow's end is held in
// plot coordinates, so its pixel moves with the axes, while the tail is a fixed pixel point. Each
// call starts again from arrowPoint(), so an earlier detour is not kept.
void graphViewWidget::placeTails()
{
    for (int k = 0; k < m_arrows.size() && k < m_nameTags.size(); ++k) {
        QCPItemLine* line = m_arrows.at(k);
        if (parked(line->start))
            continue;
        const QCPItemText* tag = m_nameTags.at(k);
        const QRectF name
            = QRectF(tag->topLeft->pixelPosition(), tag->bottomRight->pixelPosition()).normalized();
        const QPointF end = line->end->pixelPosition();
        QPointF tail = arrowPoint(k);
        // An arrow to a point right of the name's left edge ran through the
        // name: its tail then moves to just below or above the name, on the
        // point's side, and the whole arrow stays on that side. A point under
        // the name itself gets no arrow.
        bool shown = true;
        // For a name covering y 100 to 118, a point at y 300 puts the tail at 121 and a point at y
        // 40 puts it at 97. A point at y 110 hides the arrow until a later call finds it clear
        // again.
        if (end.x() > name.left() - 2) {
            if (end.y() > name.bottom())
                tail.setY(name.bottom() + 3);
            else if (end.y() < name.top())
                tail.setY(name.top() - 3);
            else
                shown = false;
        }
        line->start->setPixelPosition(tail);
        if (line->visible() != shown)
            line->setVisible(shown);
    }
}

// Takes the places of a group and, for a trend with arrows, makes one name tag and one arrow per
// place. A curGroup of -1 stands for the group the panel has current. A missing, null or disabled
// group leaves the places empty, so the next refresh removes the curves.
void graphViewWidget::updateChannelsList(int curGroup)
{
    if (!m_view || !m_view->isVisible())
        return;
    if (curGroup == -1)
        curGroup = ui->groupWidget->currentGroup();
    m_places.clear();
    // No place has index -1, so this can never equal the list of shown places and the next refresh
    // has to rebuild the graphs, even if the new group shows the same place numbers.
    m_graphPlaces = { -1 };
    QCustomPlot* trend = plot();
    if (trend && trend->itemCount() != 0)
        trend->clearItems();
    // clearItems() has deleted these objects, so the lists must not outlive it.
    m_arrows.clear();
    m_nameTags.clear();
    const TrendSettings s = trendSettings();
    const bool groupShown = curGroup >= 0 && curGroup < listGroup.size() && listGroup.at(curGroup)
        && listGroup.at(curGroup)->enabled;
    if (groupShown) {
        const GroupChannels* group = listGroup.at(curGroup);
        for (int k = 0; k < GroupChannels::placeCount; ++k) {
            const Place place = group->channels.value(k, qMakePair(TypeNone, -1));
            // Unused places are stored too: the index in m_places is the place number, which the
            // palette, the tag rows and the graph lookup rely on.
            m_places.append(place);
            if (!s.arrows || !trend)
                continue;
            const QColor colour = s.palette.value(k, Qt::black);
            auto* line = new QCPItemLine(trend);
            line->setHead(QCPLineEnding(QCPLineEnding::esSpikeArrow, 8, 10, false));
            line->setPen(QPen(colour, 1, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
            line->setAntialiased(true);
            // Tag and arrow tail stay at their pixel points whatever the
            // axes do after them (the autoscale of the same refresh moves a
            // point held in plot coordinates off the plot).
            line->start->setType(QCPItemPosition::ptAbsolute);
            auto* tag = new QCPItemText(trend);
            tag->position->setType(QCPItemPosition::ptAbsolute);
            tag->setPositionAlignment(Qt::AlignRight | Qt::AlignTop);
            tag->setFont(QFont(QStringLiteral("Open Sans"), 12, 75));
            tag->setColor(colour);
            tag->setText(QString());
            tag->setLayer(QStringLiteral("tags"));
            const cChannelSnapshot c = cChannelSnapshot::take(place, 0);
            if (c.exists)
                tag->setText(c.name);
            // Appended before the points are set, because arrowPoint(k) measures the name through
            // m_nameTags. Without this order the tail would ignore the width of the name.
            m_arrows.append(line);
            m_nameTags.append(tag);
            // For a missing or disabled channel the points stay at (0, 0), which parked()
            // recognises.
            if (c.exists && c.enabled) {
                tag->position->setPixelPosition(tagPoint(k));
                line->start->setPixelPosition(arrowPoint(k));
            }
        }
    }
    if (trend)
        trend->replot(QCustomPlot::rpRefreshHint);
    if (polarDiagramm* p = polar())
        p->setChannels(m_places);
}

// Tests single bits, so Display 5 and 6 are refreshed like 1 and 2. Without a view, or while the
// widget is hidden, a call does nothing.
void graphViewWidget::updateGraph()
{
    if (!isVisible() || !m_view)
        return;
    if (m_displayMode & 1) {
        graphUpdateTrends();
    } else if (m_displayMode & 2) {
        if (polarDiagramm* p = polar()) {
            p->updateValues();
            p->update();
        }
    }
}

// One refresh of the trend in a fixed order: move the time axis, fetch new samples, rebuild the
// graphs if the set of shown places changed, add and trim data, fit the value axis, place the
// arrow tails, replot. Graph k belongs to m_graphPlaces[k], and every per-place vector is indexed
// by the place number.
void graphViewWidget::graphUpdateTrends()
{
    QCustomPlot* trend = plot();
    if (!trend)
        return;
    // While a finger is down the time axis stands still and no samples are taken; they are fetched
    // on the first refresh after the release.
    if (m_touchPressed) {
        trend->replot(QCustomPlot::rpRefreshHint);
        return;
    }
    const TrendSettings s = trendSettings();
    // Room to the right of the newest sample, in seconds. With a span of 600 the arrows and names
    // get 120 and a trend without arrows gets 6.
    const int margin = s.arrows ? s.span / 5 : s.span / 100;
    // "Now" goes up to a whole pixel step of the time axis (its width from
    // the last layout), so that the axis moves by whole pixels and the
    // curves' image can be scrolled instead of drawn anew; up, so that the
    // newest sample is never beyond an axis without a right margin.
    const double now = cScrollRules::quantizedNow(
        cClock::currentMSecsSinceEpoch() / 1000.0, s.span + margin, trend->axisRect()->width());
    const double from = now - s.span;
    trend->xAxis->setRange(from, now + margin);
    // Lies before any sample time, so it asks takeAfter() for the whole history and also marks a
    // place from which nothing has been taken yet.
    constexpr double never = -std::numeric_limits<double>::infinity();
    // Entries added by resize() are 0 and not "never". That does no harm, because a place outside
    // m_graphPlaces is fetched from "never" and the rebuild below resets the vectors.
    m_takenUntil.resize(m_places.size());
    m_takenAtUntil.resize(m_places.size());
    m_newest.resize(m_places.size());

    // Only the samples since the last refresh; all of them when the set of
    // curves changed.
    QVector<cChannelSnapshot> taken(m_places.size());
    QVector<int> shown;
    for (int i = 0; i < m_places.size(); ++i) {
        const Place place = m_places.at(i);
        if (place.first == TypeNone)
            continue;
        taken[i] = cChannelSnapshot::takeAfter(
            place, m_graphPlaces.contains(i) ? m_takenUntil.at(i) : never, m_takenAtUntil.at(i));
        if (taken.at(i).exists && taken.at(i).enabled)
            shown << i;
    }
    // Also true after {-1} was set. The places are compared in ascending order, the order in which
    // the graphs are created.
    if (shown != m_graphPlaces) {
        trend->clearGraphs();
        for (int i : qAsConst(shown)) {
            // This place was fetched only in part, or might have been, while its new graph starts
            // empty, so the whole history is fetched again.
            if (m_takenUntil.at(i) != never)
                taken[i] = cChannelSnapshot::takeAfter(m_places.at(i), never);
            new cTrendGraph(trend->xAxis, trend->yAxis); // the plot owns it
        }
        m_graphPlaces = shown;
        if (m_curves)
            m_curves->invalidate();
        m_takenUntil.fill(never);
        m_takenAtUntil.fill(0);
    }

    bool spanSeen = false;
    for (int i = 0; i < m_places.size(); ++i) {
        const int k = m_graphPlaces.indexOf(i);
        if (k >= 0) {
            QCPGraph* graph = trend->graph(k);
            m_graphPen.setColor(s.palette.value(i, Qt::black));
            graph->setPen(m_graphPen);
            // A copy, so that a restart can replace it without touching the list.
            cChannelSnapshot c = taken.at(i);
            // A history that was cleared or went back in time is taken anew.
            const bool restart = m_takenUntil.at(i) != never
                && (c.historySize == 0 || c.lastTime < m_takenUntil.at(i)
                    || (c.times.isEmpty() && c.lastTime != m_takenUntil.at(i)));
            if (restart) {
                c = cChannelSnapshot::takeAfter(m_places.at(i), never);
                graph->data()->clear();
                if (m_curves)
                    m_curves->invalidate();
                m_takenUntil[i] = never;
                m_takenAtUntil[i] = 0;
            }
            const int n = std::min(c.times.size(), c.values.size());
            if (n > 0) {
                // The last argument tells the plot that the samples are already sorted. It is true
                // only when they continue an earlier fetch; the first load of a graph is left to
                // the plot to sort.
                graph->addData(c.times.mid(0, n), c.values.mid(0, n), m_takenUntil.at(i) != never);
                // Kept between refreshes, so that the arrow still has its target when no new
                // sample came.
                m_newest[i] = QPointF(c.times.at(n - 1), c.values.at(n - 1));
            }
            if (c.historySize > 0) {
                m_takenUntil[i] = c.lastTime;
                m_takenAtUntil[i] = c.atLastTime;
            }
            // The window, and no older than what the history still holds.
            graph->data()->removeBefore(c.historySize > 0 ? std::max(from, c.firstTime) : from);
            // Tells a curve with some height from flat ones. One such curve is enough, and the
            // autoscale rule is given the result along with the fitted range.
            bool found = false;
            const QCPRange r = graph->getValueRange(found, QCP::sdBoth);
            if (found && r.upper - r.lower != 0)
                spanSeen = true;
            if (s.arrows) {
                // The size checks matter: the arrow option is read on each refresh, but tags and
                // arrows are made only in updateChannelsList(), so the lists can be empty here.
                if (i < m_nameTags.size())
                    m_nameTags.at(i)->position->setPixelPosition(tagPoint(i));
                if (i < m_arrows.size() && m_takenUntil.at(i) != never) {
                    m_arrows.at(i)->start->setPixelPosition(arrowPoint(i));
                    m_arrows.at(i)->end->setCoords(m_newest.at(i));
                }
            }
        } else if (s.arrows) {
            // A place without a curve goes back to (0, 0). The tag is aligned right and top, so
            // its text then lies left of the plot, out of sight, and placeTails() skips the arrow.
            if (i < m_nameTags.size())
                m_nameTags.at(i)->position->setCoords(0, 0);
            if (i < m_arrows.size()) {
                m_arrows.at(i)->start->setCoords(0, 0);
                m_arrows.at(i)->end->setCoords(0, 0);
            }
        }
    }
    // Skipped while a touch holds the axis, or the next refresh would undo the user's drag.
    if (s.autoscale && !m_autoScaleHold) {
        const bool anyGraph = trend->graphCount() > 0;
        if (anyGraph)
            trend->yAxis->rescale(true);
        const QCPRange r = trend->yAxis->range();
        const cDisplayRules::Range fitted
            = cDisplayRules::autoscale(anyGraph, { r.lower, r.upper }, spanSeen);
        trend->yAxis->setRange(fitted.lower, fitted.upper);
    }
    // After the autoscale, which may just have moved the pixel of each arrow's end.
    if (s.arrows)
        placeTails();
    trend->replot(QCustomPlot::rpRefreshHint);
}

// Ends the hold that began with a press. The timer is stopped by hand so that it acts once per
// hold, and the refresh applies the autoscale at once.
void graphViewWidget::updateAutoScale()
{
    m_autoScaleHold = false;
    m_autoScaleTimer.stop();
    updateGraph();
}

void graphViewWidget::updateGroupElements()
{
    ui->groupWidget->updateElements();
}

// Only paint and resize events reach the plot itself. Other events are swallowed by returning
// true, so the plot's own dragging, wheel and hover handling do not interfere with the touch code
// here.
bool graphViewWidget::eventFilter(QObject* obj, QEvent* event)
{
    if (obj != m_view.data() || !plot())
        return QObject::eventFilter(obj, event);
    switch (event->type()) {
    case QEvent::Paint:
    case QEvent::Resize:
        return false;
    case QEvent::MouseButtonPress:
        m_touchPressed = true;
        reactOnMousePress(static_cast<QMouseEvent*>(event)->pos());
        return true;
    case QEvent::MouseButtonRelease:
        m_touchPressed = false;
        reactOnMouseRelease();
        return true;
    case QEvent::MouseMove:
        ReactOnMouseSlide(static_cast<QMouseEvent*>(event)->pos());
        plot()->replot(QCustomPlot::rpRefreshHint);
        return true;
    default:
        return true;
    }
}

// A press more than 60 pixels from the left edge pans; one on the axis labels left of that leaves
// m_panMode false, which ReactOnMouseSlide() takes as zoom.
void graphViewWidget::reactOnMousePress(const QPoint& pos)
{
    m_lastTouchY = float(pos.y());
    if (pos.x() > slotWidth / 10)
        m_panMode = true;
    m_autoScaleHold = true;
    m_touchActive = true;
}

void graphViewWidget::reactOnMouseRelease()
{
    m_panMode = false;
    m_touchActive = false;
    // Replaces the shorter wait started by the last move, so the dragged range stays for 10
    // seconds after the finger is lifted.
    m_autoScaleTimer.start(10000);
}

// Changes the axis by the distance since the last event, not since the press, so m_lastTouchY has
// to be updated at the end of each call. Moves without a press leave the axis alone, as both flags
// are then false.
void graphViewWidget::ReactOnMouseSlide(const QPoint& pos)
{
    QCustomPlot* trend = plot();
    const float y = float(pos.y());
    const float dy = y - m_lastTouchY;
    if (!m_touchActive && !m_panMode)
        return;
    QCPAxis* axis = trend->yAxis;
    if (m_panMode) {
        const float fraction = dy / slotHeight;
        // Pixels grow downwards, so the curve follows the finger: 50 pixels down on a range of 0
        // to 10 is a fraction of 0.1 and gives 1 to 11.
        axis->moveRange(double(fraction) * axis->range().size());
    } else {
        // Down widens the range about its centre, up narrows it: 10 pixels down give a factor of
        // 1.1, 10 pixels up give 0.9.
        axis->scaleRange(double(dy) * 5 / slotHeight + 1, axis->range().center());
    }
    // The arrows' ends moved with the axis, so their tails are placed again before the caller
    // replots.
    if (trendSettings().arrows) {
        for (int i = 0; i < m_places.size(); ++i) {
            if (i < m_nameTags.size())
                m_nameTags.at(i)->position->setPixelPosition(tagPoint(i));
        }
        placeTails();
    }
    m_autoScaleTimer.start(3000);
    m_lastTouchY = y;
}
