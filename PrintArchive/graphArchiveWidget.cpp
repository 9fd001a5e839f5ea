#include "PrintArchive/graphArchiveWidget.h"
#include "ui_graphArchiveWidget.h"

#include "Core/registry.h"
#include "Core/selectedChannels.h"
#include "Grafika/Models/cArchiveGraphRules.h"
#include "PrintArchive/Models/cPrintPlan.h"
#include "PrintArchive/Models/settingsArchive.h"

#include <qcustomplot.h>

namespace {

QColor paletteColour(const QList<QColor>& palette, int index)
{
    return index >= 0 && index < palette.size() ? palette.at(index) : QColor(Qt::black);
}

} // namespace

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
    ui->currentPage->setText(QString::number(page + 1));
    ui->numberOfPages->setText(QString::number(s->getNumberOfPages().size()));

    ui->frameInfoDevice->setVisible(s->getInfoDevice());
    ui->frameLegendChannels->setVisible(s->getConnectedChannels());
    ui->framePrintEnableTime->setVisible(s->getPrintEnableTime());
    ui->frameTotalTime->setVisible(s->getTotalTime());
    ui->framePages->setVisible(s->getPagination());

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
    if (s->getAutoScale()) {
        ticker->setTickCount(5);
    } else {
        ticker->setTickCount(s->getTickCountPage());
        axis->setLabel(s->getNameAxisX());
    }
    axis->setTicker(ticker);
    const QList<QPair<qint32, qint32>> pages = s->getNumberOfPages();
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
    static const QList<sTickCh> none;
    static const selectedChannels nothing;
    const cArchiveGraphRules::Curves curves = cArchiveGraphRules::build(ticks ? *ticks : none,
        relayTicks ? *relayTicks : none, selectChannels ? *selectChannels : nothing);
    listChannelMaps = curves.channels;
    listRelayMaps = curves.relays;
    UpdateGraph();
}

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
    plot->clearGraphs();
    DeleteArrowLegend();
    QPen pen;
    pen.setWidth(2);
    int n = 0;
    bool relayGraph = false;
    auto addCurve = [&](QMap<double, double>& map, QCPAxis* valueAxis, const QColor& colour, int i,
                        TypeDataArchive type) {
        QCPGraph* graph = plot->addGraph(plot->xAxis, valueAxis);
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
    plot->yAxis2->setRange(minRelayAxis, maxRelayAxis);
    plot->yAxis2->setVisible(relayGraph);
    if (archiveSettings->getAutoScale()) {
        plot->rescaleAxes();
        if (n > 0) {
            const cArchiveGraphRules::Range r = cArchiveGraphRules::valueRange(
                { plot->yAxis->range().lower, plot->yAxis->range().upper });
            plot->yAxis->setRange(r.lower, r.upper);
        }
    }
    plot->replot(QCustomPlot::rpRefreshHint);
    emit finished();
}

void graphArchiveWidget::AddArrowLegend(
    QMap<double, double>& curve, TypeDataArchive type, int index, int number)
{
    if (!archiveSettings->getArrowLegend())
        return;
    QCustomPlot* plot = ui->customPlot;
    const QColor colour = paletteColour(systemOptions.channelColors, index);

    auto* text = new QCPItemText(plot);
    text->setPositionAlignment(Qt::AlignRight | Qt::AlignTop);
    text->position->setType(QCPItemPosition::ptAbsolute);
    QFont font(QStringLiteral("Open Sans"), 10);
    font.setWeight(75);
    text->setFont(font);
    text->setColor(colour);
    text->setText(QStringLiteral("Канал №") + QString::number(number));
    listArrowTexts.append(text);
    listArrowNumbers.append(number);

    if (curve.isEmpty())
        return;
    const double key = curve.lastKey();
    const double yEnd = CalculationYLastArrow(curve.value(key), type);
    auto* arrow = new QCPItemLine(plot);
    arrow->setHead(QCPLineEnding(QCPLineEnding::esSpikeArrow, 8, 10));
    QPen pen(colour, 1, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin);
    arrow->setPen(pen);
    arrow->setAntialiased(true);
    // From just left of and below its label's top right corner.
    arrow->start->setType(QCPItemPosition::ptAbsolute);
    arrow->start->setParentAnchor(text->position);
    arrow->start->setCoords(-20, 8);
    arrow->end->setAxes(plot->xAxis, plot->yAxis);
    arrow->end->setCoords(key, yEnd);
    listArrowLines.append(arrow);
}

void graphArchiveWidget::placeArrowLegends()
{
    QCustomPlot* plot = ui->customPlot;
    const QRect area = plot->axisRect()->rect();
    const int h = plot->height();
    for (int i = 0; i < listArrowTexts.size(); ++i) {
        QCPItemText* text = listArrowTexts.at(i);
        const int number = listArrowNumbers.at(i);
        // One slot per curve down the right edge, 14 px inside the plot area
        // (the plot's edge less 29 while no relay axis takes room there),
        // and whole within its height: items are clipped to the plot area.
        const int y = number * h / 13 + h / 13 - 70;
        const int height = QFontMetrics(text->font()).height();
        text->position->setCoords(
            area.right() - 14, qMax(area.top(), qMin(y, area.bottom() + 1 - height)));
    }
}

double graphArchiveWidget::CalculationYLastArrow(double value, TypeDataArchive type) const
{
    return cPrintPlan::arrowY(value, type == RelayCurve, archiveSettings->getLowerLimitY(),
        archiveSettings->getUpperLimitY());
}

void graphArchiveWidget::DeleteArrowLegend()
{
    for (QCPItemLine* line : listArrowLines)
        ui->customPlot->removeItem(line);
    for (QCPItemText* text : listArrowTexts)
        ui->customPlot->removeItem(text);
    listArrowLines.clear();
    listArrowTexts.clear();
    listArrowNumbers.clear();
}
