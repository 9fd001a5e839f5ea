/*
 * Draws the visible trend curves through a kept image, so that a scrolling refresh strokes only a
 * strip at the right. draw() compares the graphs, area and ranges with those of the last draw,
 * then tries drawStrip() and falls back to drawAll(). remember() records the new state afterwards.
 * The image stays in the value range of the last full draw (m_valueRange), while m_keyRange moves
 * on with each draw.
 */
#include "Grafika/cTrendCurves.h"

#include "Grafika/Models/cScrollRules.h"
#include "Grafika/cTrendGraph.h"

#include <cmath>
#include <cstring>

namespace {

// How far left of a curve's previous end the strip starts: the old end's cap
// and antialiasing of a 2-px pen, and the thinning's freedom there.
constexpr int stripMarginPx = 4;

// NaN is unequal to itself; without the second test a curve ending in NaN would be drawn in full
// each time.
bool sameValue(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

cTrendCurves::cTrendCurves(QCPAxisRect* axisRect, const QString& layer)
    : QCPLayerable(axisRect->parentPlot(), layer)
    , m_axisRect(axisRect)
{
}

QRect cTrendCurves::clipRect() const
{
    return m_axisRect ? m_axisRect->rect() : QCPLayerable::clipRect();
}

// The curves are stroked by painters opened on the image, so the layer's painter needs no hint.
void cTrendCurves::applyDefaultAntialiasingHint(QCPPainter*) const { }

QVector<cTrendGraph*> cTrendCurves::graphs() const
{
    QVector<cTrendGraph*> found;
    if (!m_axisRect)
        return found;
    for (QCPGraph* g : m_axisRect->graphs())
        if (auto* t = dynamic_cast<cTrendGraph*>(g); t && t->realVisibility())
            found << t;
    return found;
}

// Compares by position, so a hidden, added or reordered graph or a changed pen forces a full draw.
// True also means that now and m_drawn have equal sizes, which drawStrip() needs to index both.
bool cTrendCurves::sameGraphs(const QVector<cTrendGraph*>& now) const
{
    if (now.size() != m_drawn.size())
        return false;
    for (int k = 0; k < now.size(); ++k) {
        const Drawn& d = m_drawn.at(k);
        const cTrendGraph* g = now.at(k);
        if (g != d.graph || g->pen() != d.pen)
            return false;
        const auto& data = *g->data();
        if (!d.any)
            continue;
        // Samples may only have been appended after the last one drawn.
        const auto it = data.findBegin(d.lastKey, false);
        // The last drawn sample must still exist with its value; samples dropped from the front do
        // no harm.
        if (it == data.constEnd() || it->key != d.lastKey || !sameValue(it->value, d.lastValue))
            return false;
    }
    return true;
}

void cTrendCurves::remember(const QVector<cTrendGraph*>& now)
{
    m_drawn.resize(now.size());
    for (int k = 0; k < now.size(); ++k) {
        Drawn& d = m_drawn[k];
        d.graph = now.at(k);
        d.pen = now.at(k)->pen();
        const auto& data = *now.at(k)->data();
        d.any = !data.isEmpty();
        if (d.any) {
            d.lastKey = (data.constEnd() - 1)->key;
            d.lastValue = (data.constEnd() - 1)->value;
        }
    }
    m_keyRange = m_axisRect->axis(QCPAxis::atBottom)->range();
}

void cTrendCurves::draw(QCPPainter* painter)
{
    if (!m_axisRect)
        return;
    // The layer clips to the clip rect one pixel up; the image covers that.
    const QRect area = clipRect().translated(0, -1);
    if (area.isEmpty())
        return;
    const qreal dpr = mParentPlot->bufferDevicePixelRatio();
    const QVector<cTrendGraph*> now = graphs();
    QCPAxis* keyAxis = m_axisRect->axis(QCPAxis::atBottom);
    QCPAxis* valueAxis = m_axisRect->axis(QCPAxis::atLeft);
    const QCPRange key = keyAxis->range(), value = valueAxis->range();
    bool full = !m_valid || area != m_area || m_image.devicePixelRatio() != dpr
        || keyAxis->rangeReversed() || valueAxis->rangeReversed() || !sameGraphs(now);
    int shift = -1;
    // A negative shift means the image can't be reused by scrolling; a shift of the whole width
    // would leave no old column to keep.
    if (!full) {
        shift = cScrollRules::wholePixelShift(
            m_keyRange.lower, m_keyRange.size(), key.lower, key.size(), area.width());
        full = shift < 0 || shift >= area.width()
            || !cScrollRules::valueRangeKeeps(m_valueRange.lower, m_valueRange.upper, value.lower,
                value.upper, area.height(), cTrendGraph::tolerancePx);
    }
    // drawStrip() refuses before it changes the image, so drawAll() can take over.
    if (full || !drawStrip(now, area, shift))
        drawAll(now, area, dpr);
    // Must follow the drawing: drawStrip() still reads the previous curve ends from m_drawn.
    remember(now);
    painter->drawImage(QPointF(area.topLeft()), m_image);
}

void cTrendCurves::drawAll(const QVector<cTrendGraph*>& now, const QRect& area, qreal dpr)
{
    ++m_fullDraws;
    const QSize size = (QSizeF(area.size()) * dpr).toSize();
    // The buffer is reused while its size in device pixels stays the same; fill() below wipes the
    // old picture.
    if (m_image.size() != size || m_image.format() != QImage::Format_ARGB32_Premultiplied)
        m_image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    m_image.setDevicePixelRatio(dpr);
    m_image.fill(Qt::transparent);
    m_area = area;
    m_valueRange = m_axisRect->axis(QCPAxis::atLeft)->range();
    m_valid = true;
    QCPPainter p(&m_image);
    // Curve points are in plot pixels; this moves the area's corner to the image's origin.
    p.translate(-area.topLeft());
    for (const cTrendGraph* g : now)
        g->stroke(&p, g->pixelLine(0, g->data()->size()));
}

bool cTrendCurves::drawStrip(const QVector<cTrendGraph*>& now, const QRect& area, int shift)
{
    QCPAxis* keyAxis = m_axisRect->axis(QCPAxis::atBottom);
    QCPAxis* valueAxis = m_axisRect->axis(QCPAxis::atLeft);
    // Where the strip starts: the earliest previous end of a curve that got
    // samples, and the columns scrolled in at the right.
    const int right = area.right() + 1;
    // With an area from 100 to 699, right is 700. A shift of 5 gives 695; a growing curve whose
    // old end now lies at 690 moves it to 690, so the strip runs from 686 to 699.
    double from = right - shift;
    bool any = shift > 0;
    for (int k = 0; k < now.size(); ++k) {
        const auto& data = *now.at(k)->data();
        if (data.isEmpty())
            continue;
        const Drawn& d = m_drawn.at(k);
        // A curve that was empty at the last draw has no old end, so the strip must reach back to
        // its first sample.
        if (!d.any)
            from = std::min(from, keyAxis->coordToPixel(data.constBegin()->key));
        else if ((data.constEnd() - 1)->key != d.lastKey)
            from = std::min(from, keyAxis->coordToPixel(d.lastKey));
        else
            continue;
        any = true;
    }
    // Nothing scrolled and nothing was added: the image is current.
    if (!any)
        return true;
    const int x0 = std::max(area.left(), int(std::floor(from)) - stripMarginPx);
    // The strip would cover the whole area, so a full draw is asked for while the image is still
    // untouched.
    if (x0 <= area.left())
        return false;
    ++m_stripDraws;

    // Scroll the image left by shift pixels (in device pixels).
    const qreal dpr = m_image.devicePixelRatio();
    const int s = int(std::lround(shift * dpr));
    if (s > 0) {
        const int w = m_image.width();
        for (int y = 0; y < m_image.height(); ++y) {
            uchar* row = m_image.scanLine(y);
            // Source and target overlap, hence memmove; a pixel is 4 bytes. At ratio 2 a shift of
            // 5 is 10 device pixels, and a 1200-pixel row moves 1190. The stale columns left at
            // the right lie inside the strip cleared below.
            std::memmove(row, row + s * 4, size_t(w - s) * 4);
        }
    }
    QCPPainter p(&m_image);
    p.translate(-area.topLeft());
    const QRect strip(x0, area.top(), right - x0, area.height());
    // Source mode replaces pixels; painting transparent in the normal mode would leave the old
    // curve ends standing.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(strip, Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Keeps strokes off the columns that stay, where antialiased edges painted twice would grow
    // darker.
    p.setClipRect(strip);

    // The strip is drawn in the value range the image was drawn in.
    const QCPRange value = valueAxis->range();
    const bool rescaled = value != m_valueRange;
    const double bottom = m_axisRect->bottom(), height = m_axisRect->height();
    const double scale = value.size() / m_valueRange.size();
    const double offset = (value.lower - m_valueRange.lower) / m_valueRange.size() * height;
    const double startKey = keyAxis->pixelToCoord(x0 - stripMarginPx);
    for (const cTrendGraph* g : now) {
        const auto& data = *g->data();
        if (data.isEmpty()
            || keyAxis->coordToPixel((data.constEnd() - 1)->key) < x0 - stripMarginPx)
            continue;
        // Takes one sample before startKey too, so the segment that enters the strip from the left
        // is drawn.
        const int begin = int(data.findBegin(startKey, true) - data.constBegin());
        QVector<QPointF> line = g->pixelLine(begin, data.size());
        if (rescaled)
            for (QPointF& q : line)
                q.setY(bottom - offset - (bottom - q.y()) * scale);
        g->stroke(&p, line);
    }
    return true;
}
