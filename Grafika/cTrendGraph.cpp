#include "Grafika/cTrendGraph.h"

#include "Grafika/Models/cLineThinning.h"

cTrendGraph::cTrendGraph(QCPAxis* keyAxis, QCPAxis* valueAxis)
    : QCPGraph(keyAxis, valueAxis)
{
}

void cTrendGraph::drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const
{
    QCPGraph::drawLinePlot(painter, cLineThinning::thin(lines, tolerancePx));
}
