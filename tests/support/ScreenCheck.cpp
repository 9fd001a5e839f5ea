#include "support/ScreenCheck.h"

#include "Grafika/cPanelLook.h"
#include "Grafika/cShadowFrame.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMovie>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTextDocument>
#include <QToolButton>
#include <QWidget>
#include <QtMath>

namespace {

// A caption needs this much room from its button's edges.
constexpr int captionMargin = 4;
// A drop-down arrow a finger can hit.
constexpr int minArrowWidth = 30;
// Left edges this close are meant to line up.
constexpr int alignSlack = 12;
// What a finger needs: a scroll bar's width, a control's smaller side.
constexpr int minTouch = 30;
// Colours closer than this (sum of the channels' differences) look the same.
constexpr int sameColour = 40;
// Shadow pixels at least this dark count as drawn.
constexpr int shadowAlpha = 60;

int distance(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
}

// The colour most of the rectangle has.
QRgb dominant(const QImage& image, const QRect& r)
{
    QHash<QRgb, int> counts;
    QRgb best = 0;
    int most = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb c = image.pixel(x, y) | 0xff000000u;
            const int n = ++counts[c];
            if (n > most) {
                most = n;
                best = c;
            }
        }
    return best;
}

// The pixels of mask (true where set) grown by radius in every direction.
QVector<bool> grown(const QVector<bool>& mask, int w, int h, int radius)
{
    QVector<bool> across(mask.size(), false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (mask.at(y * w + x))
                for (int d = qMax(0, x - radius); d <= qMin(w - 1, x + radius); ++d)
                    across[y * w + d] = true;
    QVector<bool> out(mask.size(), false);
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y)
            if (across.at(y * w + x))
                for (int d = qMax(0, y - radius); d <= qMin(h - 1, y + radius); ++d)
                    out[d * w + x] = true;
    return out;
}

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
    QList<QComboBox*> pickers;
    QList<QWidget*> fields;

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
        if (w == window)
            return window->rect();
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

    bool skipped(QWidget* w) const { return options.skip.contains(w->objectName()); }

    // Complex widgets are judged as one piece: their inner parts are Qt's.
    static bool opaqueInside(QWidget* w)
    {
        return qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w)
            || qobject_cast<QCalendarWidget*>(w) || qobject_cast<QTabBar*>(w);
    }

    // A label whose text starts at its left edge.
    static bool leftAligned(QWidget* w)
    {
        auto* label = qobject_cast<QLabel*>(w);
        return label
            && !(QStyle::visualAlignment(label->layoutDirection(), label->alignment())
                & (Qt::AlignHCenter | Qt::AlignRight));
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
                const QSize size
                    = givenPixmap(label)->size() / givenPixmap(label)->devicePixelRatio();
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
            captionDrawn(label, text);
            if (label->wordWrap()) {
                wrapped(label, text);
                titleLines(label, text);
                return;
            }
            const QRect room = label->contentsRect().adjusted(
                label->margin(), label->margin(), -label->margin(), -label->margin());
            if (widest > room.width())
                add("text cut", w,
                    QStringLiteral("\"%1\" %2 px in %3 px")
                        .arg(text)
                        .arg(widest)
                        .arg(room.width()));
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
            add("text cut", w,
                QStringLiteral("\"%1\" %2 px in %3 px").arg(text).arg(need).arg(w->width()));
        else if (need + 2 * captionMargin > w->width())
            add("text crowded", w,
                QStringLiteral("\"%1\" %2 px in %3 px").arg(text).arg(need).arg(w->width()));
        else
            captionRoom(button, text);
    }

    // The caption as painted (the sheet's font, padding and border): its
    // ink, the pixels a render without the caption lacks, must keep its
    // distance from the border's inner edge.
    void captionRoom(QAbstractButton* button, const QString& text)
    {
        if ((!qobject_cast<QPushButton*>(button) && !qobject_cast<QToolButton*>(button))
            || !button->icon().isNull() || button->width() < 8 || button->height() < 8)
            return;
        const QImage with = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QImage without;
        {
            const QSignalBlocker quiet(button);
            const QString given = button->text();
            button->setText(QString());
            without = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
            button->setText(given);
        }
        if (with.size() != without.size() || with.isNull())
            return;
        QRect ink;
        for (int y = 0; y < with.height(); ++y)
            for (int x = 0; x < with.width(); ++x)
                if (distance(with.pixel(x, y), without.pixel(x, y)) > sameColour)
                    ink |= QRect(x, y, 1, 1);
        if (ink.isEmpty())
            return;
        // The border: from each side inward, along the caption's middle,
        // the pixels unlike the face behind the caption.
        const int row = ink.center().y();
        const QRgb face = without.pixel(ink.center());
        int left = 0;
        while (left < ink.left() && distance(without.pixel(left, row), face) > sameColour)
            ++left;
        int right = without.width() - 1;
        while (right > ink.right() && distance(without.pixel(right, row), face) > sameColour)
            --right;
        const int room = qMin(ink.left() - left, right - ink.right());
        if (room < captionMargin)
            add("text crowded", button,
                QStringLiteral("\"%1\" drawn %2 px from its border, at least %3")
                    .arg(text)
                    .arg(room)
                    .arg(captionMargin));
    }

    // Every text in the program's own font: a platform's font that slips
    // in draws another screen than the one seen on the panel.
    void fontChosen(QWidget* w)
    {
        if (options.family.isEmpty())
            return;
        const bool showsText = !plainText(w).trimmed().isEmpty()
            || (qobject_cast<QLineEdit*>(w) && !static_cast<QLineEdit*>(w)->text().isEmpty())
            || qobject_cast<QAbstractSpinBox*>(w)
            || (qobject_cast<QComboBox*>(w)
                && !static_cast<QComboBox*>(w)->currentText().isEmpty());
        if (!showsText)
            return;
        if (options.ownFont.contains(w->objectName()))
            return;
        const QString family = QFontInfo(w->font()).family();
        if (family.compare(options.family, Qt::CaseInsensitive) != 0)
            add("font not chosen", w,
                QStringLiteral("drawn in \"%1\", not \"%2\"").arg(family, options.family));
    }

    // A list's contents are all reachable: what lies past the contents'
    // height, or past the scroll range, stays cut however far it scrolls.
    void scrolledToEnd(QScrollArea* area)
    {
        QWidget* contents = area->widget();
        if (!contents || !contents->isVisibleTo(window))
            return;
        const QWidget* viewport = area->viewport();
        const int reachY = qMin(
            contents->height(), viewport->height() + qMax(0, area->verticalScrollBar()->maximum()));
        const int reachX = qMin(
            contents->width(), viewport->width() + qMax(0, area->horizontalScrollBar()->maximum()));
        for (QWidget* w : contents->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(window)
                || !(qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w)
                    || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w)
                    || !plainText(w).trimmed().isEmpty()))
                continue;
            if (qobject_cast<QAbstractSpinBox*>(w->parentWidget())
                || qobject_cast<QComboBox*>(w->parentWidget()))
                continue;
            const QRect r(w->mapTo(contents, QPoint(0, 0)), w->size());
            if (r.bottom() >= reachY || r.right() >= reachX) {
                add("cut by its list", w,
                    QStringLiteral("%1,%2 %3x%4 in the list, it scrolls to %5x%6")
                        .arg(r.x())
                        .arg(r.y())
                        .arg(r.width())
                        .arg(r.height())
                        .arg(reachX)
                        .arg(reachY));
                continue;
            }
            // A list that all but fits: a control shown more than half as
            // the list opens, cut at its edge, and a scroll of less than
            // that control's size to see it whole. On the panel that reads
            // as a cut control, not as the next row of a list.
            const QRect shown(w->mapTo(viewport, QPoint(0, 0)), w->size());
            const int rangeY = area->verticalScrollBar()->maximum();
            const int rangeX = area->horizontalScrollBar()->maximum();
            const int pastY = shown.bottom() + 1 - viewport->height();
            const int pastX = shown.right() + 1 - viewport->width();
            const bool cutY
                = pastY > 0 && 2 * pastY < shown.height() && rangeY > 0 && rangeY < shown.height();
            const bool cutX
                = pastX > 0 && 2 * pastX < shown.width() && rangeX > 0 && rangeX < shown.width();
            if (cutY || cutX)
                add("cut by its list", w,
                    QStringLiteral("%1 px of %2 past the list's edge, which scrolls only %3 px")
                        .arg(cutY ? pastY : pastX)
                        .arg(cutY ? shown.height() : shown.width())
                        .arg(cutY ? rangeY : rangeX));
        }
    }

    // A wrapped text still needs room for its longest word and its lines.
    void wrapped(QLabel* label, const QString& text)
    {
        const QRect room = label->contentsRect().adjusted(
            label->margin(), label->margin(), -label->margin(), -label->margin());
        const QFontMetrics fm(label->font());
        for (const QString& word :
            text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
            if (fm.horizontalAdvance(word) > room.width()) {
                add("text cut", label,
                    QStringLiteral("\"%1\" %2 px in %3 px")
                        .arg(word)
                        .arg(fm.horizontalAdvance(word))
                        .arg(room.width()));
                return;
            }
        const QRect needed = fm.boundingRect(
            QRect(0, 0, room.width(), 100000), int(label->alignment()) | Qt::TextWordWrap, text);
        const int lines = qMax(1, (needed.height() + fm.lineSpacing() / 2) / fm.lineSpacing());
        if ((lines - 1) * fm.lineSpacing() + fm.capHeight() > room.height())
            add("text cut", label,
                QStringLiteral("\"%1\" wraps to %2 lines in %3 px")
                    .arg(text)
                    .arg(lines)
                    .arg(room.height()));
    }

    // A page's caption keeps the lines its text gives: one wrapped further
    // grows and pushes down what stands under it.
    void titleLines(QLabel* label, const QString& text)
    {
        if (label->objectName() != QLatin1String("nameSubMenu"))
            return;
        const QRect room = label->contentsRect().adjusted(
            label->margin(), label->margin(), -label->margin(), -label->margin());
        const QFontMetrics fm(label->font());
        const QRect needed = fm.boundingRect(
            QRect(0, 0, room.width(), 100000), int(label->alignment()) | Qt::TextWordWrap, text);
        const int lines = qMax(1, (needed.height() + fm.lineSpacing() / 2) / fm.lineSpacing());
        const int given = text.count(QLatin1Char('\n')) + 1;
        if (lines > given)
            add("title wrapped", label,
                QStringLiteral("\"%1\" on %2 lines, its text has %3")
                    .arg(text)
                    .arg(lines)
                    .arg(given));
    }

    // The text's own rectangle must hold more than the label's background:
    // a caption in its background's colour, or a cached picture of the label
    // without its text, leaves an empty box.
    void captionDrawn(QLabel* label, const QString& text)
    {
        const QRect shown = clipped(label);
        if (shown != inWindow(label) || oneColour(shown))
            return; // judged as "text not drawn"
        const QFontMetrics fm(label->font());
        QRect inner = fm.boundingRect(label->contentsRect(),
            int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0), text);
        inner = inner.intersected(label->contentsRect()).translated(shown.topLeft());
        // The middle of the text: glyphs, not the space around them.
        inner = inner.adjusted(2, inner.height() / 4, -2, -inner.height() / 4);
        if (inner.width() < 4 || inner.height() < 2)
            return;
        const QRgb ground = dominant(picture, inner);
        for (int y = inner.top(); y <= inner.bottom(); ++y)
            for (int x = inner.left(); x <= inner.right(); ++x)
                if (distance(picture.pixel(x, y), ground) > sameColour)
                    return;
        add("caption empty", label, QStringLiteral("\"%1\"").arg(text));
    }

    // A picture must differ from the colour behind it.
    void standsOut(QWidget* w, const QImage& image, const QRect& drawn)
    {
        if (image.isNull() || drawn.isEmpty() || !clipped(w).contains(drawn))
            return;
        const QImage source = image.convertToFormat(QImage::Format_ARGB32).scaled(drawn.size());
        // The ground: the widget's own colour on screen around the picture.
        const QRect around = drawn.adjusted(-3, -3, 3, 3) & clipped(w);
        QHash<QRgb, int> counts;
        QRgb ground = 0;
        int most = 0;
        for (int y = around.top(); y <= around.bottom(); ++y)
            for (int x = around.left(); x <= around.right(); ++x) {
                if (drawn.contains(x, y)
                    && qAlpha(source.pixel(x - drawn.left(), y - drawn.top())) > 0)
                    continue;
                const int n = ++counts[picture.pixel(x, y)];
                if (n > most) {
                    most = n;
                    ground = picture.pixel(x, y);
                }
            }
        if (!most)
            return;
        int inked = 0;
        int visible = 0;
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x) {
                const QRgb c = source.pixel(x, y);
                if (qAlpha(c) < 128)
                    continue;
                ++inked;
                if (distance(c, ground) > sameColour)
                    ++visible;
            }
        if (inked > 0 && visible * 10 < inked)
            add("picture hidden", w,
                QStringLiteral("%1 of %2 pixels stand out from rgb(%3, %4, %5)")
                    .arg(visible)
                    .arg(inked)
                    .arg(qRed(ground))
                    .arg(qGreen(ground))
                    .arg(qBlue(ground)));
    }

    void pictureContrast(QWidget* w)
    {
        if (auto* label = qobject_cast<QLabel*>(w)) {
            const QPixmap* pixmap = givenPixmap(label);
            if (!pixmap || pixmap->isNull())
                return;
            const QRect room = label->contentsRect();
            QRect drawn = label->hasScaledContents()
                ? room
                : QStyle::alignedRect(Qt::LeftToRight, label->alignment(),
                    pixmap->size() / pixmap->devicePixelRatio(), room);
            standsOut(w, pixmap->toImage(), drawn.translated(inWindow(w).topLeft()));
            return;
        }
        auto* button = qobject_cast<QAbstractButton*>(w);
        if (!button || button->icon().isNull() || !button->text().isEmpty())
            return;
        const QPixmap pixmap = button->icon().pixmap(button->iconSize());
        if (pixmap.isNull())
            return;
        const QSize size = pixmap.size() / pixmap.devicePixelRatio();
        const QRect drawn
            = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, button->rect());
        standsOut(w, pixmap.toImage(), drawn.translated(inWindow(w).topLeft()));
    }

    // A finger must be able to hit it.
    void touchSize(QWidget* w)
    {
        if (underViewport(w) && clipped(w) != inWindow(w))
            return;
        if (auto* bar = qobject_cast<QScrollBar*>(w)) {
            const int across = bar->orientation() == Qt::Vertical ? bar->width() : bar->height();
            if (across < minTouch)
                add("too small", w,
                    QStringLiteral("scroll bar %1 px wide, at least %2").arg(across).arg(minTouch));
            return;
        }
        if (auto* calendar = qobject_cast<QCalendarWidget*>(w)) {
            calendarSize(calendar);
            return;
        }
        if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QComboBox*>(w)
            && !qobject_cast<QAbstractSpinBox*>(w))
            return;
        const int side = qMin(w->width(), w->height());
        if (side < minTouch)
            add("too small", w,
                QStringLiteral("%1x%2, at least %3 across")
                    .arg(w->width())
                    .arg(w->height())
                    .arg(minTouch));
    }

    // A calendar is touched too: its month steps and its days.
    void calendarSize(QCalendarWidget* calendar)
    {
        for (const char* name : { "qt_calendar_prevmonth", "qt_calendar_nextmonth" }) {
            auto* step = calendar->findChild<QToolButton*>(QLatin1String(name));
            if (!step || !step->isVisibleTo(window))
                continue;
            const int side = qMin(step->width(), step->height());
            if (side < minTouch)
                add("too small", step,
                    QStringLiteral("month step %1x%2, at least %3 across")
                        .arg(step->width())
                        .arg(step->height())
                        .arg(minTouch));
        }
        auto* days
            = calendar->findChild<QAbstractItemView*>(QStringLiteral("qt_calendar_calendarview"));
        if (!days || !days->isVisibleTo(window) || !days->model())
            return;
        const int rows = days->model()->rowCount();
        const int columns = days->model()->columnCount();
        if (rows <= 0 || columns <= 0)
            return;
        // Six weeks under a row of day names (a column of week numbers).
        const QSize cell(days->viewport()->width() / columns, days->viewport()->height() / rows);
        if (qMin(cell.width(), cell.height()) < minTouch)
            add("too small", days,
                QStringLiteral("day %1x%2, at least %3 across")
                    .arg(cell.width())
                    .arg(cell.height())
                    .arg(minTouch));
    }

    // A picker shows its choice in a field of its own beside the arrow.
    void pickerField(QComboBox* combo)
    {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.frame = true;
        option.subControls = QStyle::SC_All;
        const QRect field = combo->style()->subControlRect(
            QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        if (field.width() < minTouch) {
            add("picker no field", combo,
                QStringLiteral("field %1 px wide beside the arrow").arg(field.width()));
            return;
        }
        // The field's colour against the parent's just outside the picker.
        const QRect box = inWindow(combo);
        const QRect shownField = field.translated(box.topLeft()) & clipped(combo);
        if (shownField.isEmpty() || !combo->parentWidget())
            return;
        const QRect outside
            = QRect(box.left() - 3, box.top(), 2, box.height()) & clipped(combo->parentWidget());
        if (outside.isEmpty())
            return;
        const QRgb ground = dominant(picture, outside);
        const QRgb face = dominant(picture, shownField);
        // A field with no box of its own: its ground is the parent's, and no
        // border parts it from it.
        if (distance(face, ground) > 8)
            return;
        for (int y = box.top(); y <= box.bottom(); ++y)
            if (distance(picture.pixel(box.left(), y), ground) > sameColour)
                return;
        add("picker no field", combo,
            QStringLiteral("field in its parent's colour, without a border"));
    }

    // A masked field shows what was typed, not the mask's blanks between.
    void maskBlanks(QLineEdit* edit)
    {
        const QString mask = edit->inputMask();
        if (mask.isEmpty())
            return;
        const int semicolon = mask.lastIndexOf(QLatin1Char(';'));
        const QChar blank = semicolon >= 0 && semicolon + 1 < mask.size() ? mask.at(semicolon + 1)
                                                                          : QLatin1Char(' ');
        QString shown = edit->displayText();
        while (!shown.isEmpty() && shown.back() == blank)
            shown.chop(1);
        // An empty field shows the mask alone; blanks after a typed
        // character stand in the value.
        const int typed = shown.indexOf(QRegularExpression(QStringLiteral("[\\w]")));
        if (typed >= 0 && shown.indexOf(blank, typed) >= 0)
            add("mask blanks", edit, QStringLiteral("\"%1\"").arg(shown));
    }

    // A header section's caption fits its section.
    void headerSections(QHeaderView* header)
    {
        QAbstractItemModel* model = header->model();
        if (!model)
            return;
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        const int count = header->orientation() == Qt::Horizontal
            ? model->columnCount(header->rootIndex())
            : model->rowCount(header->rootIndex());
        for (int i = 0; i < count; ++i) {
            if (header->isSectionHidden(i) || header->sectionSize(i) <= 0)
                continue;
            const QString text = model->headerData(i, header->orientation()).toString();
            if (text.trimmed().isEmpty())
                continue;
            // As the section paints: in the item's font, else the viewport's
            // (which a style sheet may set apart from the header's own).
            const QVariant given = model->headerData(i, header->orientation(), Qt::FontRole);
            const QFontMetrics fm(
                given.canConvert<QFont>() ? given.value<QFont>() : header->viewport()->font());
            const QSize room = header->orientation() == Qt::Horizontal
                ? QSize(header->sectionSize(i), header->height())
                : QSize(header->width(), header->sectionSize(i));
            const int need = fm.horizontalAdvance(text) + 2 * margin;
            if (need > room.width() || fm.capHeight() > room.height())
                add("text cut", header,
                    QStringLiteral("section \"%1\" %2 px in %3x%4")
                        .arg(text)
                        .arg(need)
                        .arg(room.width())
                        .arg(room.height()));
        }
    }

    // Pickers side by side stand at one height.
    void pickerRows()
    {
        for (int i = 0; i < pickers.size(); ++i)
            for (int j = i + 1; j < pickers.size(); ++j) {
                const QRect a = inWindow(pickers.at(i));
                const QRect b = inWindow(pickers.at(j));
                const bool sideBySide = a.right() < b.left() || b.right() < a.left();
                const bool oneRow = a.top() <= b.bottom() && b.top() <= a.bottom();
                if (sideBySide && oneRow && a.height() == b.height() && a.top() != b.top())
                    add("pickers uneven", pickers.at(i),
                        QStringLiteral("%1 px from %2")
                            .arg(qAbs(a.top() - b.top()))
                            .arg(path(pickers.at(j))));
            }
    }

    // The nearest scroll area viewport above w, none outside one.
    QWidget* viewportOf(QWidget* w) const
    {
        for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
            if (isViewport(p))
                return p;
        return nullptr;
    }

    // The nearest group box around w: a framed group is a column of its own.
    QWidget* groupOf(QWidget* w) const
    {
        for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
            if (qobject_cast<QGroupBox*>(p))
                return p;
        return nullptr;
    }

    // Fields stacked in one column (one right edge, one scroll area, one
    // group box) start at one left edge: each is judged against the nearest
    // field above it.
    void fieldColumns()
    {
        for (QWidget* lower : fields) {
            const QRect b = inWindow(lower);
            QWidget* upper = nullptr;
            for (QWidget* other : fields) {
                const QRect a = inWindow(other);
                if (other == lower || viewportOf(other) != viewportOf(lower)
                    || groupOf(other) != groupOf(lower) || a.right() != b.right()
                    || a.bottom() >= b.top())
                    continue;
                if (!upper || a.top() > inWindow(upper).top())
                    upper = other;
            }
            if (!upper)
                continue;
            const int dx = qAbs(inWindow(upper).left() - b.left());
            if (dx > 12 && dx <= 80)
                add("fields out of column", lower,
                    QStringLiteral("left %1, %2 above at %3")
                        .arg(b.left())
                        .arg(path(upper))
                        .arg(inWindow(upper).left()));
        }
    }

    // Qt's standard buttons read in the panel's language ("OK" stays so in
    // Qt's own Russian).
    void buttonLanguage(QAbstractButton* button)
    {
        static const QStringList english { QStringLiteral("Cancel"), QStringLiteral("Yes"),
            QStringLiteral("No"), QStringLiteral("Yes to All"), QStringLiteral("No to All"),
            QStringLiteral("Apply"), QStringLiteral("Close"), QStringLiteral("Save"),
            QStringLiteral("Discard"), QStringLiteral("Abort"), QStringLiteral("Retry"),
            QStringLiteral("Ignore"), QStringLiteral("Open"), QStringLiteral("Reset"),
            QStringLiteral("Help"), QStringLiteral("Show Details...") };
        const QString text = plainText(button);
        if (english.contains(text))
            add("english button", button, QStringLiteral("\"%1\"").arg(text));
    }

    // A cached shadow lies only around what its widget draws now.
    void shadow(QWidget* w)
    {
        auto* frame = qobject_cast<cShadowFrame*>(w);
        if (!frame || !frame->target() || !frame->target()->isVisibleTo(window))
            return;
        QWidget* target = frame->target();
        const int fw = frame->width();
        const int fh = frame->height();
        if (fw <= 0 || fh <= 0)
            return;
        QImage shade(frame->size(), QImage::Format_ARGB32_Premultiplied);
        shade.fill(0);
        frame->render(&shade, QPoint(), QRegion(), QWidget::RenderFlags());
        QImage outline(target->size(), QImage::Format_ARGB32_Premultiplied);
        outline.fill(0);
        QWidget::RenderFlags flags = QWidget::DrawChildren;
        if (target->autoFillBackground())
            flags |= QWidget::DrawWindowBackground;
        target->render(&outline, QPoint(), QRegion(), flags);
        const QPoint at = target->pos() - frame->pos();
        const QPoint shift = frame->offset().toPoint();
        QVector<bool> covered(fw * fh, false);
        QVector<bool> cast(fw * fh, false);
        for (int y = 0; y < outline.height(); ++y)
            for (int x = 0; x < outline.width(); ++x) {
                if (qAlpha(outline.pixel(x, y)) == 0)
                    continue;
                const int cx = x + at.x();
                const int cy = y + at.y();
                if (cx >= 0 && cy >= 0 && cx < fw && cy < fh)
                    covered[cy * fw + cx] = true;
                const int sx = cx + shift.x();
                const int sy = cy + shift.y();
                if (sx >= 0 && sy >= 0 && sx < fw && sy < fh)
                    cast[sy * fw + sx] = true;
            }
        const QVector<bool> allowed = grown(cast, fw, fh, qCeil(frame->blurRadius()) + 1);
        int stray = 0;
        QRect where;
        for (int y = 0; y < fh; ++y)
            for (int x = 0; x < fw; ++x)
                if (qAlpha(shade.pixel(x, y)) >= shadowAlpha && !covered.at(y * fw + x)
                    && !allowed.at(y * fw + x)) {
                    ++stray;
                    where |= QRect(x, y, 1, 1);
                }
        if (stray > 20)
            add("stray shadow", target,
                QStringLiteral("%1 pixels at %2,%3 %4x%5 without a shadowed widget")
                    .arg(stray)
                    .arg(where.x() + frame->x())
                    .arg(where.y() + frame->y())
                    .arg(where.width())
                    .arg(where.height()));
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
        const QRect drawn
            = w->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, w);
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
            && options.mayOverlap.contains(
                QString::fromLatin1(w->parentWidget()->metaObject()->className()) + QLatin1Char('/')
                + QString::fromLatin1(w->metaObject()->className()));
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
                // A centred or right-aligned text does not start at its
                // label's edge: only texts that do can stand misaligned.
                if (leftAligned(a) && leftAligned(b) && !plainText(a).isEmpty()
                    && !plainText(b).isEmpty()) {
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
            if (!child || child->isWindow())
                continue;
            if (skipped(child) && !qobject_cast<cShadowFrame*>(child))
                continue;
            if (!skipped(child))
                pictures(child);
            if (!child->isVisibleTo(window)) {
                // A hidden widget may still carry a movie for later.
                for (QLabel* label : child->findChildren<QLabel*>())
                    if (label->movie() && !label->movie()->isValid())
                        pictures(label);
                continue;
            }
            shadow(child);
            if (skipped(child))
                continue;
            shown.append(child);
            place(child);
            text(child);
            size(child);
            pictureContrast(child);
            touchSize(child);
            fontChosen(child);
            if (auto* area = qobject_cast<QScrollArea*>(child))
                scrolledToEnd(area);
            if (auto* combo = qobject_cast<QComboBox*>(child)) {
                comboText(combo);
                pickerField(combo);
                if (!underViewport(combo) && clipped(combo) == inWindow(combo))
                    pickers.append(combo);
            }
            if (auto* edit = qobject_cast<QLineEdit*>(child))
                maskBlanks(edit);
            if (qobject_cast<QLineEdit*>(child) || qobject_cast<QAbstractSpinBox*>(child)
                || qobject_cast<QComboBox*>(child))
                fields.append(child);
            if (auto* header = qobject_cast<QHeaderView*>(child))
                headerSections(header);
            if (auto* button = qobject_cast<QAbstractButton*>(child))
                if (auto* box = qobject_cast<QDialogButtonBox*>(button->parentWidget()))
                    if (box->standardButton(button) != QDialogButtonBox::NoButton)
                        buttonLanguage(button);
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
    Walk walk { window, options, picture(window), {}, {}, {} };
    if (options.window.isValid()) {
        if (window->size() != options.window)
            walk.findings.append({ QStringLiteral("window size"), window->objectName(),
                QStringLiteral("%1x%2, its form %3x%4")
                    .arg(window->width())
                    .arg(window->height())
                    .arg(options.window.width())
                    .arg(options.window.height()) });
    } else if (window->width() > options.panel.width()
        || window->height() > options.panel.height()) {
        walk.findings.append({ QStringLiteral("outside window"), window->objectName(),
            QStringLiteral("%1x%2 on the panel").arg(window->width()).arg(window->height()) });
    }
    walk.pictures(window);
    walk.visit(window);
    walk.pickerRows();
    walk.fieldColumns();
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
