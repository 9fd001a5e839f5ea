#pragma once

#include <qcustomplot.h>

// A live trend curve: a QCPGraph that holds the data (addData, removeBefore,
// value ranges for autoscale) but draws nothing itself; cTrendCurves draws
// every curve of the plot into its image. Its line drops, before it is
// stroked, the points within a fifth of a pixel of their neighbours' line
// (cLineThinning), so a stroke has far fewer segments and looks the same.
class cTrendGraph : public QCPGraph
{
public:
    // Largest distance, in pixels, of a dropped point from the drawn line.
    static constexpr double tolerancePx = 0.2;

    cTrendGraph(QCPAxis* keyAxis, QCPAxis* valueAxis);

    // The pixel points of data indices [begin, end) that QCPGraph would draw
    // (limited to the visible keys and one point beyond each side).
    QVector<QPointF> pixelLine(int begin, int end) const;
    // Strokes such a line, thinned, with the graph's pen and antialiasing.
    void stroke(QCPPainter* painter, const QVector<QPointF>& line) const;

protected:
    void draw(QCPPainter* painter) override;
    void drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const override;
};
