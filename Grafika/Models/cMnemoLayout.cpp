/*
 * Places and sizes diagram elements by integer arithmetic on the arguments alone, so the calls
 * need no order.
 */
#include "Grafika/Models/cMnemoLayout.h"

QPoint cMnemoLayout::centredAt(const QPoint& touch, const QSize& size)
{
    // A touch at (10, 600) with an element of 100 × 50 gives (-40, 575), which the limits move to
    // (0, 558).
    int x = touch.x() - size.width() / 2;
    int y = touch.y() - size.height() / 2;
    if (x < 0)
        x = 0;
    else if (x + size.width() > areaWidth)
        x = areaWidth - size.width();
    if (y < 0)
        y = 0;
    else if (y + size.height() > areaHeight)
        y = areaHeight - size.height();
    return QPoint(x, y);
}

bool cMnemoLayout::inStretchCorner(const QPoint& local, const QSize& size)
{
    return local.x() >= size.width() - cornerSize && local.y() >= size.height() - cornerSize;
}

QSize cMnemoLayout::stretched(
    const QSize& size, const QPoint& delta, const QSize& minimum, const QSize& maximum)
{
    // The upper limit is applied last, so it wins if the two limits contradict each other.
    return QSize(size.width() + delta.x(), size.height() + delta.y())
        .expandedTo(minimum)
        .boundedTo(maximum);
}
