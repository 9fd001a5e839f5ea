/*
 * Measures drawn widgets by grabbing them to images and comparing pixels. ink() takes the most
 * frequent colour as the ground, finds the extent of what differs from it and moves the result
 * into window coordinates through inWindow(). captionsNearerThan() builds on both: it pairs
 * captions with fields in grids and in left-to-right box rows, then measures from the caption's
 * ink, not from its label's edge.
 */
#include "support/Pixels.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QWidget>

namespace Pixels {

int near(const QImage& picture, const QColor& colour, int tolerance)
{
    int n = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c(picture.pixel(x, y));
            // The comparison yields 0 or 1, so a pixel counts once and only when all three
            // components are close.
            n += qAbs(c.red() - colour.red()) <= tolerance
                && qAbs(c.green() - colour.green()) <= tolerance
                && qAbs(c.blue() - colour.blue()) <= tolerance;
        }
    return n;
}

QImage inside(QWidget* widget, int inset)
{
    // A 100x40 widget with inset 8 gives the 84x24 area in its middle.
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
            // One component past 40 is enough to make ink; the differences are not summed.
            if (qAbs(c.red() - g.red()) <= 40 && qAbs(c.green() - g.green()) <= 40
                && qAbs(c.blue() - g.blue()) <= 40)
                continue;
            // -1 means nothing found yet, so the first ink pixel must replace it: qMin alone would
            // keep -1.
            found.left = found.left < 0 ? x : qMin(found.left, x);
            found.right = qMax(found.right, x);
            found.top = found.top < 0 ? y : qMin(found.top, y);
            found.bottom = qMax(found.bottom, y);
        }
    // Returns before the origin is added, otherwise the -1 marks would turn into plausible
    // coordinates.
    if (found.left < 0)
        return found;
    const QPoint origin = inWindow(widget).topLeft();
    // The picture may be drawn at a device pixel ratio above 1.
    const qreal ratio = picture.devicePixelRatio();
    // Image pixels become widget pixels before the origin is added: at ratio 2, pixel 31 in a
    // widget at 100 gives 115.
    found.left = origin.x() + int(found.left / ratio);
    found.right = origin.x() + int(found.right / ratio);
    found.top = origin.y() + int(found.top / ratio);
    found.bottom = origin.y() + int(found.bottom / ratio);
    return found;
}

QStringList captionsNearerThan(QWidget* root, int gap)
{
    QStringList near;
    const auto note = [&](QLabel* caption, QWidget* field) {
        const Ink drawn = ink(caption);
        // Counts the free pixels between the two: ink ending at 109 and a field starting at 120
        // are 10 apart.
        const int apart = inWindow(field).left() - drawn.right - 1;
        if (drawn.right >= 0 && apart < gap)
            near << QStringLiteral("%1 %2").arg(caption->text()).arg(apart);
    };
    const QList<QGridLayout*> grids = root->findChildren<QGridLayout*>();
    for (QGridLayout* grid : grids) {
        for (int i = 0; i < grid->count(); ++i) {
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(i, &row, &column, &rows, &columns);
            auto* caption = qobject_cast<QLabel*>(grid->itemAt(i)->widget());
            // A label spanning several columns is not a caption of one field and is passed over.
            if (!caption || column != 0 || columns != 1 || !caption->isVisible()
                || caption->text().isEmpty())
                continue;
            QWidget* field = nullptr;
            // Takes the first visible widget to the right; empty cells, nested layouts and hidden
            // widgets are stepped over.
            for (int c = 1; c < grid->columnCount() && !field; ++c)
                if (QLayoutItem* item = grid->itemAtPosition(row, c))
                    if (item->widget() && item->widget()->isVisible())
                        field = item->widget();
            if (!field)
                continue;
            note(caption, field);
        }
    }
    const QList<QBoxLayout*> rows = root->findChildren<QBoxLayout*>();
    for (QBoxLayout* row : rows) {
        if (row->direction() != QBoxLayout::LeftToRight)
            continue;
        for (int i = 0; i + 1 < row->count(); ++i) {
            auto* caption = qobject_cast<QLabel*>(row->itemAt(i)->widget());
            QWidget* field = row->itemAt(i + 1)->widget();
            // Only direct neighbours pair up: a spacer or nested layout between them has no
            // widget, so that pair is dropped.
            if (caption && field && caption->isVisible() && field->isVisible()
                && !caption->text().isEmpty())
                note(caption, field);
        }
    }
    return near;
}

} // namespace Pixels
