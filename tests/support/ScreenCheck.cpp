#include "support/ScreenCheck.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMovie>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTextDocument>
#include <QWidget>

namespace {

// A caption needs this much room from its button's edges.
constexpr int captionMargin = 4;
// A drop-down arrow a finger can hit.
constexpr int minArrowWidth = 30;
// Left edges this close are meant to line up.
constexpr int alignSlack = 12;

// The pixmap a label was given, null or not; none when it was given none.
// (The by-value overload cannot tell a null pixmap from none.)
const QPixmap* givenPixmap(const QLabel* label)
{
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    return label->pixmap();
    QT_WARNING_POP
}

struct Walk
{
    QWidget* window;
    const ScreenCheck::Options& options;
    QImage picture;
    QList<ScreenCheck::Finding> findings;

    void add(const char* rule, QWidget* w, const QString& detail)
    {
        findings.append({ QString::fromLatin1(rule), path(w), detail });
    }

    QString path(QWidget* w) const
    {
        QStringList parts;
        for (QWidget* p = w; p && p != window; p = p->parentWidget())
            parts.prepend(step(p));
        return parts.isEmpty() ? window->objectName() : parts.join(QLatin1Char('/'));
    }

    static QString nameOf(const QWidget* w)
    {
        return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                         : w->objectName();
    }

    // One step of a path; widgets of one name among their siblings (tiles,
    // list entries) are told apart by their number, from 1.
    static QString step(const QWidget* w)
    {
        const QString name = nameOf(w);
        if (!w->parentWidget())
            return name;
        int same = 0;
        int mine = 0;
        for (QObject* o : w->parentWidget()->children()) {
            auto* sibling = qobject_cast<QWidget*>(o);
            if (!sibling || sibling->isWindow() || nameOf(sibling) != name)
                continue;
            ++same;
            if (sibling == w)
                mine = same;
        }
        return same > 1 ? QStringLiteral("%1#%2").arg(name).arg(mine) : name;
    }

    QRect inWindow(QWidget* w) const { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); }

    // The part of w that its ancestors let through.
    QRect clipped(QWidget* w) const
    {
        QRect r = inWindow(w);
        for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
            r &= inWindow(p);
        return r & window->rect();
    }

    static bool isViewport(QWidget* w)
    {
        auto* area = qobject_cast<QAbstractScrollArea*>(w ? w->parentWidget() : nullptr);
        return area && area->viewport() == w;
    }

    bool underViewport(QWidget* w) const
    {
        for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
            if (isViewport(p))
                return true;
        return false;
    }

    bool skipped(QWidget* w) const
    {
        return options.skip.contains(w->objectName());
    }

    // Complex widgets are judged as one piece: their inner parts are Qt's.
    static bool opaqueInside(QWidget* w)
    {
        return qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w)
            || qobject_cast<QCalendarWidget*>(w) || qobject_cast<QTabBar*>(w);
    }

    static QString plainText(QWidget* w)
    {
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if ((givenPixmap(label) && !givenPixmap(label)->isNull()) || label->movie())
                return QString();
            QString text = label->text();
            if (label->textFormat() == Qt::RichText
                || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
                QTextDocument doc;
                doc.setHtml(text);
                text = doc.toPlainText();
            }
            return text;
        }
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            return QString(button->text()).remove(QLatin1Char('&'));
        return QString();
    }

    bool oneColour(const QRect& r) const
    {
        if (r.isEmpty())
            return false;
        const QRgb first = picture.pixel(r.topLeft());
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (picture.pixel(x, y) != first)
                    return false;
        return true;
    }

    void pictures(QWidget* w)
    {
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->movie() && !label->movie()->isValid())
                add("null picture", w,
                    QStringLiteral("movie \"%1\"").arg(label->movie()->fileName()));
            if (givenPixmap(label) && givenPixmap(label)->isNull())
                add("null picture", w, QStringLiteral("pixmap"));
            if (label->isVisibleTo(window) && givenPixmap(label) && !givenPixmap(label)->isNull()
                && !label->hasScaledContents()) {
                const QSize room = label->contentsRect().size();
                const QSize size = givenPixmap(label)->size() / givenPixmap(label)->devicePixelRatio();
                if (size.width() > room.width() || size.height() > room.height())
                    add("picture cropped", w,
                        QStringLiteral("%1x%2 in %3x%4")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(room.width())
                            .arg(room.height()));
            }
        }
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            const QIcon icon = button->icon();
            const bool iconDrawn = !icon.isNull() && !icon.pixmap(button->iconSize()).isNull();
            if (!icon.isNull() && !iconDrawn)
                add("null picture", w, QStringLiteral("icon"));
            if (button->isVisibleTo(window) && !iconDrawn && plainText(w).trimmed().isEmpty()
                && w->styleSheet().indexOf(QLatin1String("image")) < 0)
                add("blank button", w, QString());
        }
    }

    void text(QWidget* w)
    {
        const QString text = plainText(w);
        if (text.trimmed().isEmpty())
            return;
        // Only a widget shown whole: a row half scrolled out of its list is
        // judged when it is scrolled in.
        const QRect shown = clipped(w);
        if (shown == inWindow(w) && oneColour(shown))
            add("text not drawn", w, QStringLiteral("\"%1\"").arg(text));

        const QFontMetrics fm(w->font());
        const QStringList lines = text.split(QLatin1Char('\n'));
        int widest = 0;
        for (const QString& line : lines)
            widest = qMax(widest, fm.horizontalAdvance(line));
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->wordWrap())
                return;
            const QRect room = label->contentsRect().adjusted(
                label->margin(), label->margin(), -label->margin(), -label->margin());
            if (widest > room.width())
                add("text cut", w,
                    QStringLiteral("\"%1\" %2 px in %3 px").arg(text).arg(widest).arg(room.width()));
            else if ((lines.size() - 1) * fm.lineSpacing() + fm.capHeight() > room.height())
                add("text cut", w,
                    QStringLiteral("\"%1\" %2 lines in %3 px")
                        .arg(text)
                        .arg(lines.size())
                        .arg(room.height()));
            return;
        }
        auto* button = qobject_cast<QAbstractButton*>(w);
        int need = widest;
        if (!button->icon().isNull())
            need += button->iconSize().width() + captionMargin;
        if (need > w->width())
            add("text cut", w, QStringLiteral("\"%1\" %2 px in %3 px").arg(text).arg(need).arg(w->width()));
        else if (need + 2 * captionMargin > w->width())
            add("text crowded", w,
                QStringLiteral("\"%1\" %2 px in %3 px").arg(text).arg(need).arg(w->width()));
    }

    // A picker's shown text must stay clear of its arrow.
    void comboText(QComboBox* combo)
    {
        const QString text = combo->currentText();
        if (text.isEmpty() || combo->isEditable())
            return;
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = false;
        option.currentText = text;
        const QRect field = combo->style()->subControlRect(
            QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        const int need = combo->fontMetrics().horizontalAdvance(text);
        if (need > field.width())
            add("text cut", combo,
                QStringLiteral("\"%1\" %2 px in %3 px beside the arrow")
                    .arg(text)
                    .arg(need)
                    .arg(field.width()));
    }

    // A picker's or date field's drop-down arrow must lie inside its field.
    void arrow(QWidget* w)
    {
        auto* date = qobject_cast<QDateTimeEdit*>(w);
        if (!qobject_cast<QComboBox*>(w) && !(date && date->calendarPopup()))
            return;
        // As the widget paints it: a date field draws an editable picker.
        QStyleOptionComboBox option;
        option.initFrom(w);
        option.editable = date || static_cast<QComboBox*>(w)->isEditable();
        option.frame = true;
        option.subControls = QStyle::SC_All;
        const QRect drawn = w->style()->subControlRect(
            QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, w);
        // A finger must find it: a style that keeps its own narrow arrow
        // (a sheet's drop-down size that did not take) leaves a sliver.
        if (drawn.isValid() && drawn.width() < minArrowWidth)
            add("arrow too small", w,
                QStringLiteral("drop-down arrow %1 px wide, at least %2")
                    .arg(drawn.width())
                    .arg(minArrowWidth));
        if (drawn.isValid() && !w->rect().contains(drawn))
            add("outside parent", w,
                QStringLiteral("drop-down arrow %1,%2 %3x%4 in %5x%6")
                    .arg(drawn.x())
                    .arg(drawn.y())
                    .arg(drawn.width())
                    .arg(drawn.height())
                    .arg(w->width())
                    .arg(w->height()));
    }

    static bool laidOut(QLayout* layout, QWidget* w)
    {
        if (!layout)
            return false;
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem* item = layout->itemAt(i);
            if (item->widget() == w || laidOut(item->layout(), w))
                return true;
        }
        return false;
    }

    void size(QWidget* w)
    {
        // Leaves only: a container is as squeezed as what it holds.
        QWidget* parent = w->parentWidget();
        if (!parent || !laidOut(parent->layout(), w) || w->layout())
            return;
        if (auto* label = qobject_cast<QLabel*>(w))
            if (label->hasScaledContents() || label->wordWrap())
                return;
        const QSize need = w->minimumSizeHint();
        if (!need.isValid() || w->minimumSize() != QSize(0, 0))
            return;
        if (w->width() + 1 < need.width() || w->height() + 1 < need.height())
            add("squeezed", w,
                QStringLiteral("%1x%2, needs %3x%4")
                    .arg(w->width())
                    .arg(w->height())
                    .arg(need.width())
                    .arg(need.height()));
    }

    // By object name, or "ParentClass/Class" for an unnamed widget.
    bool mayOverlap(QWidget* w) const
    {
        if (options.mayOverlap.contains(w->objectName()))
            return true;
        return w->objectName().isEmpty() && w->parentWidget()
            && options.mayOverlap.contains(QString::fromLatin1(w->parentWidget()->metaObject()->className())
                + QLatin1Char('/') + QString::fromLatin1(w->metaObject()->className()));
    }

    void siblings(QWidget* parent, const QList<QWidget*>& children)
    {
        for (int i = 0; i < children.size(); ++i) {
            QWidget* a = children.at(i);
            if (mayOverlap(a))
                continue;
            for (int j = i + 1; j < children.size(); ++j) {
                QWidget* b = children.at(j);
                if (mayOverlap(b))
                    continue;
                const QRect ra = a->geometry();
                const QRect rb = b->geometry();
                if (ra.intersects(rb)) {
                    add("overlap", a, QStringLiteral("with %1").arg(path(b)));
                } else if (!options.buttonsMayTouch && qobject_cast<QAbstractButton*>(a)
                    && qobject_cast<QAbstractButton*>(b)
                    && ra.adjusted(-1, -1, 1, 1).intersects(rb)) {
                    add("touching", a, QStringLiteral("with %1").arg(path(b)));
                }
                if (qobject_cast<QLabel*>(a) && qobject_cast<QLabel*>(b)
                    && !plainText(a).isEmpty() && !plainText(b).isEmpty()) {
                    const int dx = qAbs(ra.left() - rb.left());
                    const bool stacked = ra.bottom() < rb.top() || rb.bottom() < ra.top();
                    const bool column = ra.left() < rb.right() && rb.left() < ra.right();
                    if (stacked && column && dx >= 1 && dx <= alignSlack)
                        add("misaligned", a, QStringLiteral("%1 px from %2").arg(dx).arg(path(b)));
                }
            }
        }
        Q_UNUSED(parent)
    }

    void place(QWidget* w)
    {
        QWidget* parent = w->parentWidget();
        if (!parent || isViewport(parent))
            return;
        if (!parent->rect().contains(w->geometry()))
            add("outside parent", w,
                QStringLiteral("%1,%2 %3x%4 in %5x%6")
                    .arg(w->x())
                    .arg(w->y())
                    .arg(w->width())
                    .arg(w->height())
                    .arg(parent->width())
                    .arg(parent->height()));
        else if (!underViewport(w) && !window->rect().contains(inWindow(w)))
            add("outside window", w, QString());
    }

    void visit(QWidget* w)
    {
        QList<QWidget*> shown;
        for (QObject* o : w->children()) {
            auto* child = qobject_cast<QWidget*>(o);
            if (!child || child->isWindow() || skipped(child))
                continue;
            pictures(child);
            if (!child->isVisibleTo(window)) {
                // A hidden widget may still carry a movie for later.
                for (QLabel* label : child->findChildren<QLabel*>())
                    if (label->movie() && !label->movie()->isValid())
                        pictures(label);
                continue;
            }
            shown.append(child);
            place(child);
            text(child);
            size(child);
            if (auto* combo = qobject_cast<QComboBox*>(child))
                comboText(combo);
            arrow(child);
            if (!opaqueInside(child))
                visit(child);
        }
        if (!qobject_cast<QAbstractScrollArea*>(w))
            siblings(w, shown);
    }
};

} // namespace

QString ScreenCheck::Finding::text() const
{
    return detail.isEmpty() ? QStringLiteral("%1 %2").arg(rule, where)
                            : QStringLiteral("%1 %2: %3").arg(rule, where, detail);
}

QList<ScreenCheck::Finding> ScreenCheck::check(QWidget* window, const Options& options)
{
    Walk walk { window, options, picture(window), {} };
    if (options.window.isValid()) {
        if (window->size() != options.window)
            walk.findings.append({ QStringLiteral("window size"), window->objectName(),
                QStringLiteral("%1x%2, its form %3x%4")
                    .arg(window->width())
                    .arg(window->height())
                    .arg(options.window.width())
                    .arg(options.window.height()) });
    } else if (window->width() > options.panel.width() || window->height() > options.panel.height()) {
        walk.findings.append({ QStringLiteral("outside window"), window->objectName(),
            QStringLiteral("%1x%2 on the panel")
                .arg(window->width())
                .arg(window->height()) });
    }
    walk.pictures(window);
    walk.visit(window);
    return walk.findings;
}

QImage ScreenCheck::picture(QWidget* window)
{
    // What the screen shows: the window's backing store, where the widgets'
    // own caches (shadows, effects) end up. A fresh render (grab) would draw
    // each widget anew and hide what a stale cache leaves out.
    if (QScreen* screen = window->screen()) {
        const QImage shown = screen->grabWindow(window->winId()).toImage();
        if (shown.size() == window->size())
            return shown.convertToFormat(QImage::Format_RGB32);
    }
    return window->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QStringList ScreenCheck::lines(const QList<Finding>& findings)
{
    QStringList out;
    for (const Finding& f : findings)
        out << f.text();
    return out;
}

QList<ScreenCheck::Finding> ScreenCheck::matching(
    const QList<Finding>& findings, const QString& rule, const QString& where)
{
    QList<Finding> out;
    for (const Finding& f : findings)
        if (f.rule == rule && f.where.contains(where))
            out << f;
    return out;
}
