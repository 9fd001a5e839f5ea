/*
 * Draws one page of an archive printout: header texts, a legend of the selected curves and a plot
 * over the page's time span. The constructor fills in what depends on the settings record alone;
 * UpdateData() later builds the curves from the tick lists, draws them and emits finished(). Arrow
 * labels get their text while the curves are drawn, but their pixel places come from
 * placeArrowLegends(), which the plot's afterLayout signal runs at each layout. The four arrow
 * lists are filled and cleared together, because one holds indices into another.
 */
#include "PrintArchive/graphArchiveWidget.h"
#include "ui_graphArchiveWidget.h"

#include "Core/registry.h"
#include "Core/selectedChannels.h"
#include "Grafika/Models/cArchiveGraphRules.h"
#include "PrintArchive/Models/cPrintPlan.h"
#include "PrintArchive/Models/settingsArchive.h"

#include <QTimer>
#include <qcustomplot.h>

namespace {

// An index outside the palette gives black instead of an out-of-range access: with six colours,
// index 6 is black.
QColor paletteColour(const QList<QColor>& palette, int index)
{
    return index >= 0 && index < palette.size() ? palette.at(index) : QColor(Qt::black);
}

} // namespace

// The header texts and the page's time range are copied from the settings record here and not
// refreshed later, so the record must be complete, with its pages already cut, before the widget
// is built.
graphArchiveWidget::graphArchiveWidget(QWidget* parent, int page)
    : QWidget(parent)
    , ui(new Ui::graphArchiveWidget)
    , indexPage(page)
{
    ui->setupUi(this);
    ui->customPlot->setAntialiasedElements(QCP::aeAll);
    // The plot area is known only once the plot is laid out, and it moves
    // with the page's size and the relay axis: the arrow labels follow it.
    connect(
        ui->customPlot, &QCustomPlot::afterLayout, this, &graphArchiveWidget::placeArrowLegends);
    InitAxisX();
    InitAxisY();
    InitGrid();

    const settingsArchive* s = archiveSettings;
    ui->dataNameLocation->setText(s->getNameLocation());
    ui->dataNumberLocation->setText(s->getNumberLocation());
    ui->dataNameDevice->setText(s->getNameDevice());
    ui->dataNumberDevice->setText(s->getNumberDevice());
    ui->timePrintEnable->setText(s->getPrintTime().toString(QStringLiteral("hh:mm:ss")));
    ui->datePrintEnable->setText(s->getPrintTime().toString(QStringLiteral("dd.MM.yyyy")));
    ui->startDate->setText(s->getStartTime().toString(QStringLiteral("dd.MM.yyyy")));
    ui->startTime->setText(s->getStartTime().toString(QStringLiteral("hh:mm:ss")));
    ui->finishDate->setText(s->getFinishTime().toString(QStringLiteral("dd.MM.yyyy")));
    ui->finishTime->setText(s->getFinishTime().toString(QStringLiteral("hh:mm:ss")));
    // Pages count from 0 in the record and from 1 on paper: index 0 of three pages prints as 1 of
    // 3.
    ui->currentPage->setText(QString::number(page + 1));
    ui->numberOfPages->setText(QString::number(s->getNumberOfPages().size()));

    ui->frameInfoDevice->setVisible(s->getInfoDevice());
    ui->frameLegendChannels->setVisible(s->getConnectedChannels());
    ui->framePrintEnableTime->setVisible(s->getPrintEnableTime());
    ui->frameTotalTime->setVisible(s->getTotalTime());
    ui->framePages->setVisible(s->getPagination());

    // The form numbers its labels from 1, the lists from 0, so labelChannel1 is entry 0.
    // findChild() gives null for a name the form lacks and the next loop uses every entry, so the
    // form must hold all twelve pairs.
    for (int i = 1; i <= 12; ++i) {
        listLabelChannels.append(findChild<QLabel*>(QStringLiteral("labelChannel%1").arg(i)));
        listNameChannels.append(findChild<QLabel*>(QStringLiteral("nameChannel%1").arg(i)));
    }
    for (int i = 0; i < 12; ++i) {
        listLabelChannels.at(i)->hide();
        listNameChannels.at(i)->hide();
    }
}

graphArchiveWidget::~graphArchiveWidget()
{
    delete ui;
}

// The result is added to the end of the page's range by InitAxisX(), as room to the right of the
// curves; the arrow setting goes along because the arrow labels stand there.
int graphArchiveWidget::CalculationOffsetTime(double span) const
{
    return cPrintPlan::offsetTime(span, archiveSettings->getArrowLegend());
}

void graphArchiveWidget::InitAxisX()
{
    const settingsArchive* s = archiveSettings;
    QSharedPointer<QCPAxisTickerDateTime> ticker(new QCPAxisTickerDateTime);
    ticker->setDateTimeFormat(QStringLiteral("dd.MM.yy\nhh:mm:ss"));
    QCPAxis* axis = ui->customPlot->xAxis;
    // With auto scale the axis asks for five ticks and gets no name; otherwise both come from the
    // record.
    if (s->getAutoScale()) {
        wantedTicks = 5;
    } else {
        // A count of 0 (a grid step of 0) leaves the ticker's own.
        wantedTicks = s->getTickCountPage() > 0 ? s->getTickCountPage() : ticker->tickCount();
        axis->setLabel(s->getNameAxisX());
    }
    ticker->setTickCount(wantedTicks);
    // wantedTicks stays as the upper bound from which fitTimeTicks() counts down. shownTicks
    // starts equal to it, so the first layout asks for a second replot only if some ticks had to
    // go.
    shownTicks = wantedTicks;
    axis->setTicker(ticker);
    const QList<QPair<qint32, qint32>> pages = s->getNumberOfPages();
    // Page bounds are in seconds since the epoch, the unit of the date-time ticker. A page from
    // 1000 to 4600 has a span of 3600, and the axis ends at 4600 plus the offset for that span. An
    // index outside the list leaves the plot's default range.
    if (indexPage >= 0 && indexPage < pages.size()) {
        const double start = pages.at(indexPage).first;
        const double end = pages.at(indexPage).second;
        axis->setRange(start, end + CalculationOffsetTime(end - start));
    }
    axis->setTickLabelFont(QFont(QStringLiteral("Open Sans"), 6));
}

void graphArchiveWidget::InitAxisY()
{
    const settingsArchive* s = archiveSettings;
    QCustomPlot* plot = ui->customPlot;
    // Under auto scale the value axis is left for UpdateGraph() to fit to the curves. Otherwise
    // limits and step are fixed: 0 to 100 with a step of 25 puts grid lines at 0, 25, 50, 75 and
    // 100.
    if (!s->getAutoScale()) {
        QSharedPointer<QCPAxisTickerFixed> ticker(new QCPAxisTickerFixed);
        ticker->setTickStep(s->getStepGridY());
        plot->yAxis->setTicker(ticker);
        plot->yAxis->setRange(s->getLowerLimitY(), s->getUpperLimitY());
        plot->yAxis->setLabel(s->getNameAxisY());
        plot->yAxis2->setLabel(QStringLiteral("Логический уровень"));
    }
    plot->yAxis->setTickLabelFont(QFont(QStringLiteral("Open Sans"), 6));
    plot->yAxis2->setTickLabelFont(QFont(QStringLiteral("Open Sans"), 6));
}

void graphArchiveWidget::InitGrid()
{
    QPen pen;
    pen.setWidth(1);
    pen.setStyle(Qt::DashDotDotLine);
    ui->customPlot->xAxis->grid()->setPen(pen);
    ui->customPlot->yAxis->grid()->setPen(pen);
}

void graphArchiveWidget::UpdateData()
{
    UpdateLegends();
    // A list or selection that was never set counts as empty, so no null pointer is dereferenced.
    static const QList<sTickCh> none;
    static const selectedChannels nothing;
    const cArchiveGraphRules::Curves curves = cArchiveGraphRules::build(ticks ? *ticks : none,
        relayTicks ? *relayTicks : none, selectChannels ? *selectChannels : nothing);
    listChannelMaps = curves.channels;
    listRelayMaps = curves.relays;
    UpdateGraph();
}

// Packs the legend from the top: p advances only for a selected entry, so channels at places 0 and
// 2 and one relay fill rows 0, 1 and 2, and the rest are hidden. Without a selection, or with the
// legend switched off, the rows stay as the constructor hid them.
void graphArchiveWidget::UpdateLegends()
{
    if (!archiveSettings->getConnectedChannels() || !selectChannels)
        return;
    int p = 0;
    for (int i = 0; i < 4; ++i) {
        if (selectChannels->channels.at(i).first == TypeNone)
            continue;
        listLabelChannels.at(p)->show();
        listNameChannels.at(p)->show();
        listNameChannels.at(p)->setText(
            cArchiveGraphRules::channelLegend(selectChannels->channels.at(i)));
        ++p;
    }
    // Relays continue in the rows after the channels, and -1 marks an unused place. Four channels
    // leave eight of the twelve rows, so relayCount must not exceed eight.
    for (int i = 0; i < selectedChannels::relayCount; ++i) {
        const int relay = selectChannels->relays[i];
        if (relay == -1)
            continue;
        listLabelChannels.at(p)->show();
        listNameChannels.at(p)->show();
        listNameChannels.at(p)->setText(cArchiveGraphRules::relayLegend(relay));
        ++p;
    }
    for (; p < 12; ++p) {
        listLabelChannels.at(p)->hide();
        listNameChannels.at(p)->hide();
    }
}

void graphArchiveWidget::UpdateGraph()
{
    QCustomPlot* plot = ui->customPlot;
    // clearGraphs() removes curves but not items, so the arrows and their labels are deleted
    // separately; otherwise a second call would stack new ones on the old.
    plot->clearGraphs();
    DeleteArrowLegend();
    QPen pen;
    pen.setWidth(2);
    // n numbers the drawn curves across channels and relays, while i is the place in its list and
    // picks the colour. With channel maps 0 and 2 and relay map 0 filled, the numbers are 1, 2 and
    // 3 and the colour indices 0, 2 and 0.
    int n = 0;
    bool relayGraph = false;
    auto addCurve = [&](QMap<double, double>& map, QCPAxis* valueAxis, const QColor& colour, int i,
                        TypeDataArchive type) {
        QCPGraph* graph = plot->addGraph(plot->xAxis, valueAxis);
        // The final true tells the graph that the keys are sorted already; a QMap returns them in
        // ascending order, with values() in the same order.
        graph->setData(map.keys().toVector(), map.values().toVector(), true);
        graph->setName(QStringLiteral("graph #") + QString::number(i));
        pen.setColor(colour);
        graph->setPen(pen);
        ++n;
        AddArrowLegend(map, type, i, n);
    };
    for (int i = 0; i < listChannelMaps.size(); ++i) {
        if (!listChannelMaps[i].isEmpty())
            addCurve(listChannelMaps[i], plot->yAxis, paletteColour(systemOptions.channelColors, i),
                i, ChannelCurve);
    }
    for (int i = 0; i < listRelayMaps.size(); ++i) {
        if (!listRelayMaps[i].isEmpty()) {
            addCurve(listRelayMaps[i], plot->yAxis2,
                paletteColour(systemOptions.channelColorsLight, i), i, RelayCurve);
            relayGraph = true;
        }
    }
    // The range -0.5 to 1.5 keeps levels 0 and 1 off the frame, each a quarter of the height from
    // its edge.
    plot->yAxis2->setRange(minRelayAxis, maxRelayAxis);
    plot->yAxis2->setVisible(relayGraph);
    // rescaleAxes() fits every axis that has curves, the time and relay axes included, so ranges
    // set earlier hold for those only with auto scale off. valueRange() then adjusts the fitted
    // value range; with no curve drawn there is nothing to adjust.
    if (archiveSettings->getAutoScale()) {
        plot->rescaleAxes();
        if (n > 0) {
            const cArchiveGraphRules::Range r = cArchiveGraphRules::valueRange(
                { plot->yAxis->range().lower, plot->yAxis->range().upper });
            plot->yAxis->setRange(r.lower, r.upper);
        }
    }
    // The replot runs its layout within this call, so the arrow labels have their places before
    // finished() goes out.
    plot->replot(QCustomPlot::rpRefreshHint);
    emit finished();
}

// Adds the curve's label and, if the curve has points, a dashed arrow to its last one. The plot
// owns both items; the lists only point to them. index picks the colour, number is the running
// count shown in the text.
void graphArchiveWidget::AddArrowLegend(
    QMap<double, double>& curve, TypeDataArchive type, int index, int number)
{
    if (!archiveSettings->getArrowLegend())
        return;
    QCustomPlot* plot = ui->customPlot;
    const QColor colour = paletteColour(systemOptions.channelColors, index);

    auto* text = new QCPItemText(plot);
    text->setPositionAlignment(Qt::AlignRight | Qt::AlignTop);
    // Pixel coordinates keep the label at the right edge whatever range the axes show.
    text->position->setType(QCPItemPosition::ptAbsolute);
    QFont font(QStringLiteral("Open Sans"), 10);
    font.setWeight(75);
    text->setFont(font);
    text->setColor(colour);
    text->setText(QStringLiteral("Канал №") + QString::number(number));
    listArrowTexts.append(text);
    listArrowNumbers.append(number);

    // lastKey() must not be called on an empty map. Keys are times in ascending order, so the last
    // key is the latest point.
    if (curve.isEmpty())
        return;
    const double key = curve.lastKey();
    const double yEnd = CalculationYLastArrow(curve.value(key), type);
    auto* arrow = new QCPItemLine(plot);
    arrow->setHead(QCPLineEnding(QCPLineEnding::esSpikeArrow, 8, 10));
    QPen pen(colour, 1, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin);
    arrow->setPen(pen);
    arrow->setAntialiased(true);
    // From the left of the labels' column (placeArrowLegends), so that no
    // arrow crosses a label's text.
    arrow->start->setType(QCPItemPosition::ptAbsolute);
    // The tip is tied to the axes and follows the curve's end when a range changes, while the
    // start stays in pixels beside the labels.
    arrow->end->setAxes(plot->xAxis, plot->yAxis);
    arrow->end->setCoords(key, yEnd);
    // A label without an arrow would shift the two lists against each other, so each arrow stores
    // the index of its label: the third label gives 2.
    listArrowLabels.append(listArrowTexts.size() - 1);
    listArrowLines.append(arrow);
}

void graphArchiveWidget::placeArrowLegends()
{
    QCustomPlot* plot = ui->customPlot;
    // Done before the early return, since the time labels must fit on pages without arrows too.
    fitTimeTicks();
    if (listArrowTexts.isEmpty())
        return;
    const QRect area = plot->axisRect()->rect();
    const QFontMetrics metrics(listArrowTexts.first()->font());
    // One slot per curve down the right edge, 14 px inside the plot area
    // (the plot's edge less 29 while no relay axis takes room there), whole
    // within its height (items are clipped to the plot area) and each below
    // the one before.
    const QList<int> tops = cPrintPlan::labelTops(
        listArrowNumbers, plot->height(), metrics.height(), area.top(), area.bottom() + 1);
    const int right = area.right() - 14;
    // column ends up as the left edge of the widest label. With right at 500 and texts 60 and 66
    // px wide it is 434, and with arrowRoom of 4 all arrows start at 430.
    int column = right;
    for (int i = 0; i < listArrowTexts.size(); ++i) {
        QCPItemText* text = listArrowTexts.at(i);
        text->position->setCoords(right, tops.at(i));
        column = qMin(column, right - metrics.horizontalAdvance(text->text()));
    }
    for (int i = 0; i < listArrowLines.size(); ++i)
        listArrowLines.at(i)->start->setCoords(
            column - arrowRoom, tops.at(listArrowLabels.at(i)) + metrics.height() / 2);
}

void graphArchiveWidget::fitTimeTicks()
{
    // The time labels stand side by side in 6 pt: as many as fit the
    // axis with a gap of a line's height between them, at most the count
    // asked for. The ticker rounds the step, so its ticks are counted.
    QCPAxis* axis = ui->customPlot->xAxis;
    auto ticker = axis->ticker().dynamicCast<QCPAxisTickerDateTime>();
    if (!ticker)
        return;
    const QFontMetrics metrics(axis->tickLabelFont());
    const int label = metrics.horizontalAdvance(QStringLiteral("00.00.00")) + metrics.height();
    const int room = axis->axisRect()->width();
    // Counting down starts from the wanted number each time, so ticks come back when the page
    // grows. With 50 px per label and 260 px of room, seven ticks need 350 and are refused, five
    // need 250 and are kept. A count of 1 is accepted unmeasured.
    int count = wantedTicks;
    QVector<double> ticks;
    for (; count > 1; --count) {
        ticker->setTickCount(count);
        ticker->generate(axis->range(), locale(), QLatin1Char('g'), 6, ticks, nullptr, nullptr);
        if (ticks.size() * label <= room)
            break;
    }
    // Needed when the loop ends without a break: the ticker then still holds the last count tried,
    // not 1.
    ticker->setTickCount(count);
    // A replot() called during a running one is ignored, hence the timer, which is bound to the
    // plot and dies with it. Storing the count first stops the cycle: the next layout finds it
    // unchanged.
    if (count != shownTicks) {
        shownTicks = count;
        // This layout's ticks were made before its width was known.
        QTimer::singleShot(0, ui->customPlot, [plot = ui->customPlot] { plot->replot(); });
    }
}

// The arrow's tip is placed on the value axis even for a relay, whose curve is drawn against
// yAxis2, so arrowY() is told the kind of curve and the value limits of the record.
double graphArchiveWidget::CalculationYLastArrow(double value, TypeDataArchive type) const
{
    return cPrintPlan::arrowY(value, type == RelayCurve, archiveSettings->getLowerLimitY(),
        archiveSettings->getUpperLimitY());
}

// removeItem() also deletes the item, so the pointers in the lists are dead from here on. All four
// lists are cleared together because listArrowLabels holds indices into listArrowTexts.
void graphArchiveWidget::DeleteArrowLegend()
{
    for (QCPItemLine* line : listArrowLines)
        ui->customPlot->removeItem(line);
    for (QCPItemText* text : listArrowTexts)
        ui->customPlot->removeItem(text);
    listArrowLines.clear();
    listArrowTexts.clear();
    listArrowNumbers.clear();
    listArrowLabels.clear();
}
