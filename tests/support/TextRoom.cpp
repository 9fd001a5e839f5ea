/*
 * Measures the margin around painted text by grabbing the label's rectangle out of its window and
 * comparing each pixel with the corner one.
 */
#include "support/TextRoom.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>

int TextRoom::of(QLabel* label)
{
    QWidget* window = label->window();
    const QRect box(label->mapTo(window, QPoint(0, 0)), label->size());
    const QImage shot = window->grab(box).toImage().convertToFormat(QImage::Format_RGB32);
    if (shot.isNull())
        return -1;
    const QColor ground(shot.pixel(0, 0));
    QRect ink;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c(shot.pixel(x, y));
            const int distance = qAbs(c.red() - ground.red()) + qAbs(c.green() - ground.green())
                + qAbs(c.blue() - ground.blue());
            // Summed over the three colour channels: a difference of 20 in each gives 60 and still
            // counts as ground, 21 in each gives 63 and is ink.
            if (distance > 60)
                ink |= QRect(x, y, 1, 1);
        }
    }
    if (ink.isEmpty())
        return -1;
    return qMin(qMin(ink.left(), shot.width() - 1 - ink.right()),
        qMin(ink.top(), shot.height() - 1 - ink.bottom()));
}
