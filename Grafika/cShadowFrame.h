#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QWidget>

// The drop shadow of a live widget (tile, tile panel), drawn by a sibling
// just below it from an image made once: the same blur, colour and offset as
// a QGraphicsDropShadowEffect, without sending every repaint of the widget
// through an off-screen render and a blur. The image is made again only when
// the widget's size changes, one of its children (a panel's tiles) is
// added, removed, moved, resized, shown or hidden, or its owner says the
// outline changed (invalidate()).
//
// The frame follows the widget's geometry, visibility, parent and stacking,
// lets mouse events through and goes when the widget goes.
class cShadowFrame : public QWidget
{
    Q_OBJECT
public:
    // The look of the system's shadows: blur 5, black, offset (2, 2).
    static cShadowFrame* attach(QWidget* target, qreal blurRadius = 5,
        const QPointF& offset = QPointF(2, 2), const QColor& color = Qt::black);
    // The frame attached to target, or null.
    static cShadowFrame* of(const QWidget* target);

    QWidget* target() const { return m_target; }
    qreal blurRadius() const { return m_blur; }
    QPointF offset() const { return m_offset; }
    QColor color() const { return m_color; }
    // Times the shadow image was made (for tests and benchmarks).
    int rebuildCount() const { return m_rebuilds; }

public slots:
    void invalidate();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    cShadowFrame(QWidget* target, qreal blurRadius, const QPointF& offset, const QColor& color);
    int margin() const;
    void follow();
    void rebuild();

    QPointer<QWidget> m_target;
    qreal m_blur;
    QPointF m_offset;
    QColor m_color;
    QImage m_image;
    bool m_dirty = true;
    int m_rebuilds = 0;
};
