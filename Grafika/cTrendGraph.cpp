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

void cTrendGraph::draw(QCPPainter*) { }

void cTrendGraph::drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const
{
    QCPGraph::drawLinePlot(
        painter, cLineThinning::thin(cLineThinning::columnExtremes(lines), tolerancePx));
}
