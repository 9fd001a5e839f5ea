#include "support/Pixels.h"

#include <QHash>
#include <QWidget>

namespace Pixels {

int near(const QImage& picture, const QColor& colour, int tolerance)
{
    int n = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c(picture.pixel(x, y));
            n += qAbs(c.red() - colour.red()) <= tolerance
                && qAbs(c.green() - colour.green()) <= tolerance
                && qAbs(c.blue() - colour.blue()) <= tolerance;
        }
    return n;
}

QImage inside(QWidget* widget, int inset)
{
    return widget->grab(widget->rect().adjusted(inset, inset, -inset, -inset)).toImage();
}

QRect inWindow(const QWidget* widget)
{
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

Ink ink(QWidget* widget)
{
    const QImage picture = widget->grab().toImage();
    QHash<QRgb, int> counts;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ++counts[picture.pixel(x, y)];
    QRgb ground = 0;
    int most = 0;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    const QColor g(ground);
    Ink found;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c(picture.pixel(x, y));
            if (qAbs(c.red() - g.red()) <= 40 && qAbs(c.green() - g.green()) <= 40
                && qAbs(c.blue() - g.blue()) <= 40)
                continue;
            found.left = found.left < 0 ? x : qMin(found.left, x);
            found.right = qMax(found.right, x);
            found.top = found.top < 0 ? y : qMin(found.top, y);
            found.bottom = qMax(found.bottom, y);
        }
    if (found.left < 0)
        return found;
    const QPoint origin = inWindow(widget).topLeft();
    // The picture may be drawn at a device pixel ratio above 1.
    const qreal ratio = picture.devicePixelRatio();
    found.left = origin.x() + int(found.left / ratio);
    found.right = origin.x() + int(found.right / ratio);
    found.top = origin.y() + int(found.top / ratio);
    found.bottom = origin.y() + int(found.bottom / ratio);
    return found;
}

} // namespace Pixels
