#pragma once

#include <qcustomplot.h>

// A live trend curve: a QCPGraph whose line drops, before it is stroked, the
// points within a fifth of a pixel of their neighbours' line (cLineThinning),
// so a replot strokes far fewer segments and looks the same.
class cTrendGraph : public QCPGraph
{
public:
    // Largest distance, in pixels, of a dropped point from the drawn line.
    static constexpr double tolerancePx = 0.2;

    cTrendGraph(QCPAxis* keyAxis, QCPAxis* valueAxis);

protected:
    void drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const override;
};
