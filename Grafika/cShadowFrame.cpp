#include "Grafika/cShadowFrame.h"

#include <QChildEvent>
#include <QEvent>
#include <QPainter>
#include <QVariant>

// Qt's own blur (the one QGraphicsDropShadowEffect uses), so the cached
// shadow looks exactly like the effect's.
QT_BEGIN_NAMESPACE
Q_DECL_IMPORT void qt_blurImage(
    QPainter* p, QImage& blurImage, qreal radius, bool quality, bool alphaOnly, int transposed);
QT_END_NAMESPACE

namespace {

const char* frameProperty = "_ravelstock_shadowFrame";

// The area the effect paints, relative to the widget: the widget united with
// its shifted and blurred copy.
QRect paddedRect(const QSize& size, qreal blur, const QPointF& offset)
{
    const QRectF r(QPointF(0, 0), QSizeF(size));
    return r.united(r.translated(offset).adjusted(-blur, -blur, blur, blur)).toAlignedRect();
}

} // namespace

cShadowFrame* cShadowFrame::attach(
    QWidget* target, qreal blurRadius, const QPointF& offset, const QColor& color)
{
    if (!target)
        return nullptr;
    if (cShadowFrame* existing = of(target))
        return existing;
    return new cShadowFrame(target, blurRadius, offset, color);
}

cShadowFrame* cShadowFrame::of(const QWidget* target)
{
    if (!target)
        return nullptr;
    return qobject_cast<cShadowFrame*>(target->property(frameProperty).value<QObject*>());
}

cShadowFrame::cShadowFrame(
    QWidget* target, qreal blurRadius, const QPointF& offset, const QColor& color)
    : QWidget(target->parentWidget())
    , m_target(target)
    , m_blur(blurRadius)
    , m_offset(offset)
    , m_color(color)
{
    setObjectName(QStringLiteral("shadowFrame"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    target->setProperty(frameProperty, QVariant::fromValue<QObject*>(this));
    target->installEventFilter(this);
    // A panel's outline is its tiles: the shadow follows them too.
    for (QObject* child : target->children())
        child->installEventFilter(this);
    connect(target, &QObject::destroyed, this, &QObject::deleteLater);
    // Until the target has a parent the frame stays hidden (never a window).
    hide();
    follow();
}

void cShadowFrame::invalidate()
{
    m_dirty = true;
    update();
}

void cShadowFrame::follow()
{
    QWidget* t = m_target;
    if (!t)
        return;
    if (parentWidget() != t->parentWidget()) {
        setParent(t->parentWidget());
        m_dirty = true;
    }
    if (!parentWidget() || t->isWindow()) {
        hide();
        return;
    }
    const QRect pad = paddedRect(t->size(), m_blur, m_offset);
    const QRect wanted = pad.translated(t->geometry().topLeft());
    if (wanted.size() != size())
        m_dirty = true;
    if (wanted != geometry())
        setGeometry(wanted);
    stackUnder(t);
    setVisible(!t->isHidden());
}

bool cShadowFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_target) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
        case QEvent::ZOrderChange:
            follow();
            break;
        case QEvent::ChildAdded:
            if (static_cast<QChildEvent*>(event)->child()->isWidgetType()) {
                static_cast<QChildEvent*>(event)->child()->installEventFilter(this);
                invalidate();
            }
            break;
        case QEvent::ChildRemoved:
            if (static_cast<QChildEvent*>(event)->child()->isWidgetType())
                invalidate();
            break;
        default:
            break;
        }
    } else if (m_target && watched->parent() == m_target && watched->isWidgetType()) {
        // A tile moved, resized, shown or hidden changes the outline
        // without touching the panel's own size.
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            // A hidden child casts nothing wherever it is.
            if (!static_cast<QWidget*>(watched)->isHidden())
                invalidate();
            break;
        case QEvent::Show:
        case QEvent::Hide:
            invalidate();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void cShadowFrame::rebuild()
{
    m_dirty = false;
    QWidget* t = m_target;
    if (!t || t->size().isEmpty()) {
        m_image = QImage();
        return;
    }
    ++m_rebuilds;
    const QRect pad = paddedRect(t->size(), m_blur, m_offset);
    // The widget's outline as it paints itself.
    QImage source(t->size(), QImage::Format_ARGB32_Premultiplied);
    source.fill(0);
    // A background only where the widget fills one itself; a clear panel
    // casts the shadow of its tiles alone.
    QWidget::RenderFlags flags = QWidget::DrawChildren;
    if (t->autoFillBackground())
        flags |= QWidget::DrawWindowBackground;
    t->render(&source, QPoint(), QRegion(), flags);

    QImage shifted(pad.size(), QImage::Format_ARGB32_Premultiplied);
    shifted.fill(0);
    {
        QPainter p(&shifted);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QPointF(-pad.topLeft()) + m_offset, source);
    }
    QImage blurred(pad.size(), QImage::Format_ARGB32_Premultiplied);
    blurred.fill(0);
    {
        QPainter p(&blurred);
        qt_blurImage(&p, shifted, m_blur, false, true, 0);
    }
    {
        QPainter p(&blurred);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(blurred.rect(), m_color);
    }
    m_image = blurred;
}

void cShadowFrame::paintEvent(QPaintEvent*)
{
    if (m_dirty)
        rebuild();
    if (m_image.isNull())
        return;
    QPainter p(this);
    p.drawImage(0, 0, m_image);
}
