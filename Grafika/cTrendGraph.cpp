#include "Grafika/cTrendGraph.h"

#include "Grafika/Models/cLineThinning.h"

cTrendGraph::cTrendGraph(QCPAxis* keyAxis, QCPAxis* valueAxis)
    : QCPGraph(keyAxis, valueAxis)
{
    // QCPGraph's own sampling puts a column's low and high at one key, a
    // staircase the thinning cannot shorten; columnExtremes keeps the
    // samples themselves.
    setAdaptiveSampling(false);
}

QVector<QPointF> cTrendGraph::pixelLine(int begin, int end) const
{
    QVector<QPointF> line;
    if (!mKeyAxis || !mValueAxis || mKeyAxis->range().size() <= 0 || mDataContainer->isEmpty()
        || mLineStyle == lsNone || begin >= end)
        return line;
    getLines(&line, QCPDataRange(begin, end));
    return line;
}

void cTrendGraph::stroke(QCPPainter* painter, const QVector<QPointF>& line) const
{
    painter->setPen(mPen);
    painter->setBrush(Qt::NoBrush);
    drawLinePlot(painter, line);
}

void cTrendGraph::draw(QCPPainter*)
{
}

void cTrendGraph::drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const
{
    const QVector<QPointF> thinned
        = cLineThinning::thin(cLineThinning::columnExtremes(lines), tolerancePx);
    if (painter->pen().style() == Qt::NoPen || painter->pen().color().alpha() == 0)
        return;
    applyDefaultAntialiasingHint(painter);
    // QCustomPlot's fast polyline draws one line per segment, each a call
    // through the painter; the same segments in one call are rasterized the
    // same, without that overhead per segment.
    if (!mParentPlot->plottingHints().testFlag(QCP::phFastPolylines)
        || painter->pen().style() != Qt::SolidLine || qFuzzyCompare(painter->pen().widthF(), 1.0)
        || painter->modes().testFlag(QCPPainter::pmVectorized)
        || painter->modes().testFlag(QCPPainter::pmNoCaching)) {
        drawPolyline(painter, thinned);
        return;
    }
    drawSegments(painter, thinned);
}

void cTrendGraph::drawSegments(QPainter* painter, const QVector<QPointF>& line)
{
    // Between every two points that are numbers; a NaN point leaves a gap.
    QVector<QLineF> segments;
    segments.reserve(line.size());
    const auto isNumber = [](const QPointF& q) { return !qIsNaN(q.x()) && !qIsNaN(q.y()); };
    for (int i = 1; i < line.size(); ++i)
        if (isNumber(line.at(i)) && isNumber(line.at(i - 1)))
            segments.append(QLineF(line.at(i - 1), line.at(i)));
    if (segments.isEmpty())
        return;
    if (painter->testRenderHint(QPainter::Antialiasing)) {
        painter->drawLines(segments);
        return;
    }
    // Without antialiasing QCPPainter draws its lines on whole pixels.
    QVector<QLine> whole;
    whole.reserve(segments.size());
    for (const QLineF& l : qAsConst(segments))
        whole.append(l.toLine());
    painter->drawLines(whole);
}
