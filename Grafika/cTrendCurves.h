#pragma once

#include <QImage>
#include <QPen>
#include <QPointer>
#include <QRect>
#include <QVector>

#include <qcustomplot.h>

class cTrendGraph;

// Draws every cTrendGraph of an axis rect, in graph order, into an image of
// the axis rect and lays the image on the plot. A refresh after which the
// time axis moved by whole pixels and samples were only appended scrolls the
// image and redraws the curves only in a strip from just left of the
// earliest previous end of a curve that got samples to the right edge;
// anything else (size, time span, pens, the set of graphs, data that changed
// otherwise, a value range moved by more than the thinning's tolerance)
// redraws the whole image. A value range that moved less keeps the image,
// and the strip is drawn in the range the image was drawn with, so the
// error never adds up.
class cTrendCurves : public QCPLayerable
{
public:
    cTrendCurves(QCPAxisRect* axisRect, const QString& layer);

    // The next draw redraws the whole image (a history taken anew).
    void invalidate() { m_valid = false; }
    int fullDraws() const { return m_fullDraws; }
    int stripDraws() const { return m_stripDraws; }

protected:
    QRect clipRect() const override;
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
    void draw(QCPPainter* painter) override;

private:
    struct Drawn
    {
        const cTrendGraph* graph = nullptr;
        QPen pen;
        bool any = false; // had data; then its last point
        double lastKey = 0;
        double lastValue = 0;
    };

    QVector<cTrendGraph*> graphs() const;
    bool sameGraphs(const QVector<cTrendGraph*>& now) const;
    void drawAll(const QVector<cTrendGraph*>& now, const QRect& area, qreal dpr);
    bool drawStrip(const QVector<cTrendGraph*>& now, const QRect& area, int shift);
    void remember(const QVector<cTrendGraph*>& now);

    QPointer<QCPAxisRect> m_axisRect;
    QImage m_image;
    QRect m_area; // in plot pixels
    QCPRange m_keyRange;
    QCPRange m_valueRange; // the one the image is drawn in
    QVector<Drawn> m_drawn;
    bool m_valid = false;
    int m_fullDraws = 0;
    int m_stripDraws = 0;
};
