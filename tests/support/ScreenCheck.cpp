#include "support/ScreenCheck.h"

#include "Grafika/cPanelLook.h"
#include "Grafika/cShadowFrame.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMovie>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionSpinBox>
#include <QTabBar>
#include <QTextDocument>
#include <QToolButton>
#include <QWidget>
#include <QXmlStreamReader>
#include <QtMath>

#include <algorithm>
#include <qcustomplot.h>

namespace {

// A caption needs this much room from its button's edges.
constexpr int captionMargin = 4;
// A drop-down arrow a finger can hit.
constexpr int minArrowWidth = 30;
// Left edges this close are meant to line up.
constexpr int alignSlack = 12;
// What a finger needs: a scroll bar's width, a control's smaller side.
constexpr int minTouch = 30;
// The part of a control a finger must hit (a check box's box, a spin box's
// step, a calendar's month step and day), as the panel's forms promise it.
constexpr int minTarget = 40;
// Colours closer than this (sum of the channels' differences) look the same.
constexpr int sameColour = 40;
// A scroll bar's handle and groove at least this far apart (the panel's
// rgb(77, 77, 77) on rgb(179, 179, 179) are 306).
constexpr int handleContrast = 120;
// Shadow pixels at least this dark count as drawn.
constexpr int shadowAlpha = 60;
// A text needs this much of its ground between it and its box's edge.
constexpr int edgeRoom = 2;
// A grey: its channels this close together.
constexpr int greyChroma = 24;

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
    QList<QLabel*> labels;

    void add(const char* rule, QWidget* w, const QString& detail)
    {
        findings.append({ QString::fromLatin1(rule), path(w), detail });
    }

    QString path(QWidget* w) const
    {
        QStringList parts;
        for (QWidget* p = w; p && p != window; p = p->parentWidget())
            parts.prepend(step(p));
        return parts.isEmpty() ? nameOf(window) : parts.join(QLatin1Char('/'));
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
            givenSize(label, text);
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

    // A button's caption or a label's text as painted, in the widget: the
    // pixels a render without the text lacks. without and shown, when
    // given, get the renders without and with the text.
    static QRect captionInk(QWidget* w, QImage* without = nullptr, QImage* shown = nullptr)
    {
        auto* button = qobject_cast<QAbstractButton*>(w);
        auto* label = qobject_cast<QLabel*>(w);
        if (!button && !label)
            return QRect();
        const QImage with = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QImage bare;
        {
            const QSignalBlocker quiet(w);
            const QString given = button ? button->text() : label->text();
            button ? button->setText(QString()) : label->setText(QString());
            bare = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
            button ? button->setText(given) : label->setText(given);
        }
        if (without)
            *without = bare;
        if (shown)
            *shown = with;
        if (with.size() != bare.size() || with.isNull())
            return QRect();
        QRect ink;
        for (int y = 0; y < with.height(); ++y)
            for (int x = 0; x < with.width(); ++x)
                if (distance(with.pixel(x, y), bare.pixel(x, y)) > sameColour)
                    ink |= QRect(x, y, 1, 1);
        return ink;
    }

    // The caption as painted (the sheet's font, padding and border): its
    // ink, the pixels a render without the caption lacks, must keep its
    // distance from the border's inner edge.
    void captionRoom(QAbstractButton* button, const QString& text)
    {
        if ((!qobject_cast<QPushButton*>(button) && !qobject_cast<QToolButton*>(button))
            || !button->icon().isNull() || button->width() < 8 || button->height() < 8)
            return;
        QImage without;
        const QRect ink = captionInk(button, &without);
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

    // Where the style puts a spin box's step, as reckoned (it may reach
    // past the box).
    static QRect stepRect(QAbstractSpinBox* spin, QStyle::SubControl step)
    {
        QStyleOptionSpinBox option;
        option.initFrom(spin);
        option.buttonSymbols = spin->buttonSymbols();
        option.frame = spin->hasFrame();
        option.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField
            | QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
        option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
        return spin->style()->subControlRect(QStyle::CC_SpinBox, &option, step, spin);
    }

    // A button its owner disabled is drawn greyed: drawn in its enabled
    // colours it promises a touch that does nothing. A caption must be
    // grey (the panel's rgb(128, 128, 128), the platform's lighter grey);
    // a picture alone must look otherwise than the same button enabled
    // for a moment, signals held.
    void disabledLook(QAbstractButton* button)
    {
        if (button->isEnabled() || !button->parentWidget() || !button->parentWidget()->isEnabled())
            return;
        const QString text = plainText(button).trimmed();
        if (text.isEmpty()) {
            if (button->icon().isNull())
                return;
            const QImage off = button->grab().toImage();
            QImage on;
            {
                const QSignalBlocker quiet(button);
                button->setEnabled(true);
                on = button->grab().toImage();
                button->setEnabled(false);
            }
            if (!off.isNull() && off == on)
                add("disabled drawn enabled", button,
                    QStringLiteral("its picture drawn as when it is enabled"));
            return;
        }
        QImage bare;
        QImage with;
        const QRect ink = captionInk(button, &bare, &with);
        if (ink.isEmpty())
            return;
        // The caption's own colour: its ink farthest from the face.
        QRgb colour = 0;
        int farthest = -1;
        for (int y = ink.top(); y <= ink.bottom(); ++y)
            for (int x = ink.left(); x <= ink.right(); ++x) {
                const int d = distance(with.pixel(x, y), bare.pixel(x, y));
                if (d > farthest) {
                    farthest = d;
                    colour = with.pixel(x, y);
                }
            }
        const int high = qMax(qRed(colour), qMax(qGreen(colour), qBlue(colour)));
        const int low = qMin(qRed(colour), qMin(qGreen(colour), qBlue(colour)));
        const bool grey = high - low <= greyChroma && low >= 80 && high <= 200;
        if (!grey)
            add("disabled drawn enabled", button,
                QStringLiteral("\"%1\" drawn in rgb(%2, %3, %4), not greyed")
                    .arg(text)
                    .arg(qRed(colour))
                    .arg(qGreen(colour))
                    .arg(qBlue(colour)));
    }

    // The panel draws its own buttons: a push button left to the platform
    // shows its gradient and thin grey border among them. Judged by the
    // button without its caption against the platform's own drawing of a
    // button of that size and state. A box's standard buttons are Qt's,
    // judged as "box by the platform".
    void platformLook(QPushButton* button)
    {
        if (button->width() < 8 || button->height() < 8
            || qobject_cast<QDialogButtonBox*>(button->parentWidget()))
            return;
        QImage bare;
        captionInk(button, &bare);
        if (bare.isNull())
            bare = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QPushButton twin;
        twin.setAttribute(Qt::WA_DontShowOnScreen);
        twin.setPalette(button->palette());
        twin.setFlat(button->isFlat());
        twin.setAutoDefault(button->autoDefault());
        twin.setDefault(button->isDefault());
        twin.setCheckable(button->isCheckable());
        twin.setChecked(button->isChecked());
        twin.setEnabled(button->isEnabled());
        twin.resize(button->size());
        twin.setStyle(QApplication::style());
        const QImage platform = twin.grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (platform.size() != bare.size())
            return;
        int unlike = 0;
        for (int y = 0; y < bare.height(); ++y)
            for (int x = 0; x < bare.width(); ++x)
                if (distance(bare.pixel(x, y), platform.pixel(x, y)) > sameColour)
                    ++unlike;
        if (unlike * 100 <= bare.width() * bare.height())
            add("platform button", button,
                QStringLiteral("\"%1\" drawn as the platform draws a button")
                    .arg(plainText(button)));
    }

    // What a widget's style sheets (its own and its ancestors') give its
    // own size or a part's (a spin box's steps, a picker's arrow, a check
    // box's box), in unconditional rules that name it: "" for the widget.
    struct SheetSize
    {
        QString part;
        bool height = false;
        int px = 0;
    };

    static bool selects(const QString& selector, QWidget* w, QString* part)
    {
        // The last compound of the selector: what it styles.
        const QStringList compounds = selector.trimmed().split(
            QRegularExpression(QStringLiteral("[\\s>]+")), Qt::SkipEmptyParts);
        const QString last = compounds.isEmpty() ? QString() : compounds.last();
        static const QRegularExpression compound(
            QStringLiteral("^(\\*|[A-Za-z_]\\w*)?(#\\w+)?(::[A-Za-z-]+)?$"));
        const QRegularExpressionMatch m = compound.match(last);
        if (!m.hasMatch() || last.isEmpty())
            return false;
        const QString type = m.captured(1);
        const QString name = m.captured(2).mid(1);
        if (!type.isEmpty() && type != QLatin1String("*") && !w->inherits(qPrintable(type)))
            return false;
        if (!name.isEmpty() && name != w->objectName())
            return false;
        if (type.isEmpty() && name.isEmpty())
            return false;
        *part = m.captured(3).mid(2);
        return true;
    }

    static QList<SheetSize> sheetSizes(QWidget* w)
    {
        // The window's sheet first, the widget's own last, each in its
        // order: a later declaration of a part's size replaces an earlier.
        QList<QWidget*> chain;
        for (QWidget* p = w; p; p = p->isWindow() ? nullptr : p->parentWidget())
            chain.prepend(p);
        QList<SheetSize> sizes;
        static const QRegularExpression block(QStringLiteral("([^{}]*)\\{([^{}]*)\\}"));
        static const QRegularExpression declaration(
            QStringLiteral("(?:^|;)\\s*(min-height|height|min-width|width)\\s*:\\s*(\\d+)px"));
        const auto take = [&sizes](const QString& part, const QString& body) {
            auto it = declaration.globalMatch(body);
            while (it.hasNext()) {
                const QRegularExpressionMatch d = it.next();
                const SheetSize size { part, d.captured(1).endsWith(QLatin1String("height")),
                    d.captured(2).toInt() };
                for (int i = sizes.size() - 1; i >= 0; --i)
                    if (sizes.at(i).part == size.part && sizes.at(i).height == size.height)
                        sizes.removeAt(i);
                sizes.append(size);
            }
        };
        for (QWidget* p : chain) {
            const QString sheet = p->styleSheet();
            if (sheet.isEmpty())
                continue;
            if (p == w && !sheet.contains(QLatin1Char('{'))) {
                take(QString(), sheet);
                continue;
            }
            auto it = block.globalMatch(sheet);
            while (it.hasNext()) {
                const QRegularExpressionMatch b = it.next();
                for (const QString& selector : b.captured(1).split(QLatin1Char(','))) {
                    QString part;
                    if (selects(selector, w, &part))
                        take(part, b.captured(2));
                }
            }
        }
        return sizes;
    }

    // Drawn at the size its sheet gives it: a field the layout keeps at its
    // own size hint, or a part the field is too small to hold, is smaller
    // on the panel than its form says.
    void sheetSize(QWidget* w)
    {
        const QList<SheetSize> sizes = sheetSizes(w);
        if (sizes.isEmpty())
            return;
        auto* spin = qobject_cast<QAbstractSpinBox*>(w);
        auto* combo = qobject_cast<QComboBox*>(w);
        auto* check = qobject_cast<QCheckBox*>(w);
        for (const SheetSize& s : sizes) {
            QRect drawn;
            QString what;
            if (s.part.isEmpty()) {
                drawn = w->rect();
                what = QStringLiteral("drawn");
            } else if (spin
                && (s.part == QLatin1String("up-button")
                    || s.part == QLatin1String("down-button"))) {
                drawn = stepRect(spin,
                    s.part == QLatin1String("up-button") ? QStyle::SC_SpinBoxUp
                                                         : QStyle::SC_SpinBoxDown);
                what = QStringLiteral("its %1").arg(s.part);
            } else if (combo && s.part == QLatin1String("drop-down")) {
                QStyleOptionComboBox option;
                option.initFrom(combo);
                option.editable = combo->isEditable();
                option.frame = true;
                option.subControls = QStyle::SC_All;
                drawn = combo->style()->subControlRect(
                    QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, combo);
                what = QStringLiteral("its drop-down");
            } else if (check && s.part == QLatin1String("indicator")) {
                QStyleOptionButton option;
                option.initFrom(check);
                option.text = check->text();
                drawn
                    = check->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, check);
                what = QStringLiteral("its box");
            } else {
                continue;
            }
            // Only what the widget shows of it.
            drawn &= w->rect();
            const int shown = s.height ? drawn.height() : drawn.width();
            if (drawn.isValid() && shown + 1 < s.px)
                add("smaller than its sheet", w,
                    QStringLiteral("%1 %2x%3, its sheet %4 px %5")
                        .arg(what)
                        .arg(drawn.width())
                        .arg(drawn.height())
                        .arg(s.px)
                        .arg(s.height ? QStringLiteral("high") : QStringLiteral("wide")));
        }
    }

    // A text keeps a margin in its box: closer than 2 px to a cell's,
    // field's or frame's edge (or the window's) it reads as cut. The box is
    // what the picture shows beside the text's ink: a column on either side
    // that is not the text's ground over most of the text's rows.
    void textMargin(QWidget* w, const QImage& with, const QImage& bare, const QString& text)
    {
        if (with.isNull() || with.size() != bare.size() || clipped(w) != inWindow(w))
            return;
        QRect inkInWidget;
        for (int y = 0; y < with.height(); ++y)
            for (int x = 0; x < with.width(); ++x)
                if (distance(with.pixel(x, y), bare.pixel(x, y)) > sameColour)
                    inkInWidget |= QRect(x, y, 1, 1);
        if (inkInWidget.isEmpty())
            return;
        const QPoint at = inWindow(w).topLeft();
        const QRect ink = inkInWidget.translated(at);
        // The ground: what the picture shows between the letters.
        QHash<QRgb, int> counts;
        QRgb ground = 0;
        int most = 0;
        for (int y = inkInWidget.top(); y <= inkInWidget.bottom(); ++y)
            for (int x = inkInWidget.left(); x <= inkInWidget.right(); ++x) {
                if (distance(with.pixel(x, y), bare.pixel(x, y)) > sameColour)
                    continue;
                const int n = ++counts[picture.pixel(x + at.x(), y + at.y())];
                if (n > most) {
                    most = n;
                    ground = picture.pixel(x + at.x(), y + at.y());
                }
            }
        if (!most)
            return;
        const int rows = ink.height();
        const auto edgeAt = [&](int x) {
            if (x < 0 || x >= picture.width())
                return true;
            int unlike = 0;
            for (int y = ink.top(); y <= ink.bottom(); ++y)
                if (distance(picture.pixel(x, y), ground) > sameColour)
                    ++unlike;
            return 2 * unlike > rows;
        };
        for (const bool left : { true, false }) {
            for (int d = 1; d <= edgeRoom; ++d) {
                if (!edgeAt(left ? ink.left() - d : ink.right() + d))
                    continue;
                add("text at its edge", w,
                    QStringLiteral("\"%1\" %2 px from its box's %3 edge, at least %4")
                        .arg(QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')))
                        .arg(d - 1)
                        .arg(left ? QStringLiteral("left") : QStringLiteral("right"))
                        .arg(edgeRoom));
                return;
            }
        }
    }

    void labelMargin(QLabel* label)
    {
        const QString text = plainText(label);
        if (text.trimmed().isEmpty() || label->movie())
            return;
        QImage bare;
        QImage with;
        captionInk(label, &bare, &with);
        textMargin(label, with, bare, text);
    }

    // A field's text as painted: the pixels a render without it lacks.
    void fieldMargin(QLineEdit* edit)
    {
        const QString text = edit->displayText();
        if (text.trimmed().isEmpty() || !edit->inputMask().isEmpty())
            return;
        const QImage with = edit->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QImage bare;
        {
            const QSignalBlocker quiet(edit);
            const QString given = edit->text();
            const int cursor = edit->cursorPosition();
            const bool modified = edit->isModified();
            edit->setText(QString());
            bare = edit->grab().toImage().convertToFormat(QImage::Format_RGB32);
            edit->setText(given);
            edit->setCursorPosition(cursor);
            edit->setModified(modified);
        }
        textMargin(edit, with, bare, text);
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

    // What a list shows of its rows: controls and texts, not the inner
    // parts of a picker or a spin box.
    static bool listed(QWidget* w)
    {
        if (qobject_cast<QAbstractSpinBox*>(w->parentWidget())
            || qobject_cast<QComboBox*>(w->parentWidget()))
            return false;
        return qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w)
            || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w)
            || !plainText(w).trimmed().isEmpty();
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
            if (!w->isVisibleTo(window) || !listed(w))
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

    // Each line of a text block, from the top of its capitals to the middle
    // of its descenders ("Д", "у"): an edge above that cuts the letters.
    static QVector<QPair<int, int>> lineBands(const QFontMetrics& fm, const QRect& block)
    {
        QVector<QPair<int, int>> bands;
        const int lines = qMax(1, (block.height() + fm.lineSpacing() / 2) / fm.lineSpacing());
        for (int i = 0; i < lines; ++i) {
            const int base = block.top() + i * fm.lineSpacing() + fm.ascent();
            bands.append({ base - fm.capHeight(), base + fm.descent() / 2 });
        }
        return bands;
    }

    // Whether an edge between rows y - 1 and y runs through one of the
    // bands: letters hidden beyond it, two rows of them at least shown.
    static bool through(const QVector<QPair<int, int>>& bands, int y, bool lower)
    {
        for (const auto& band : bands)
            if (lower ? band.first + 2 <= y && y <= band.second
                      : band.first < y && y <= band.second - 1)
                return true;
        return false;
    }

    // The rows of a widget's text that hold ink, each line's from its top
    // to its bottom, in the widget.
    static QVector<QPair<int, int>> textBands(QWidget* w)
    {
        QImage bare;
        QImage with;
        const QRect ink = captionInk(w, &bare, &with);
        if (ink.isEmpty())
            return {};
        QVector<QPair<int, int>> bands;
        for (int y = ink.top(); y <= ink.bottom(); ++y) {
            bool inked = false;
            for (int x = ink.left(); x <= ink.right() && !inked; ++x)
                inked = distance(with.pixel(x, y), bare.pixel(x, y)) > sameColour;
            if (inked && !bands.isEmpty() && bands.last().second == y - 1)
                bands.last().second = y;
            else if (inked)
                bands.append({ y, y });
        }
        return bands;
    }

    // A list at rest shows whole rows, or cuts one between its texts: an
    // edge through a row's letters leaves a word that reads as another.
    void rowsAtEdge(QAbstractScrollArea* area)
    {
        QWidget* viewport = area->viewport();
        const int edges[] = { 0, viewport->height() };
        if (auto* list = qobject_cast<QListView*>(area)) {
            listRowsAtEdge(list, edges[1]);
            return;
        }
        auto* scroll = qobject_cast<QScrollArea*>(area);
        QWidget* contents = scroll ? scroll->widget() : nullptr;
        if (!contents || !contents->isVisibleTo(window))
            return;
        for (QWidget* w : contents->findChildren<QWidget*>()) {
            const QString text = plainText(w);
            if (text.trimmed().isEmpty() || !w->isVisibleTo(window) || !listed(w))
                continue;
            const QRect r(w->mapTo(viewport, QPoint(0, 0)), w->size());
            for (int edge : edges) {
                if (r.top() >= edge || r.bottom() < edge
                    || !through(textBands(w), edge - r.top(), edge > 0))
                    continue;
                add("row cut", w,
                    QStringLiteral("\"%1\" cut through its text by the list's %2 edge")
                        .arg(text, edge ? QStringLiteral("lower") : QStringLiteral("upper")));
                break;
            }
        }
    }

    void listRowsAtEdge(QListView* list, int edge)
    {
        const QModelIndex index = list->indexAt(QPoint(4, edge - 1));
        if (!index.isValid())
            return;
        const QRect row = list->visualRect(index);
        if (row.bottom() < edge)
            return;
        const QString text = index.data(Qt::DisplayRole).toString();
        const QVariant given = index.data(Qt::FontRole);
        const QFontMetrics fm(given.canConvert<QFont>() ? given.value<QFont>() : list->font());
        const int margin
            = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
        const QRect block = fm.boundingRect(row.adjusted(margin, 0, -margin, 0),
            Qt::AlignLeft | Qt::AlignVCenter | (list->wordWrap() ? Qt::TextWordWrap : 0), text);
        if (!text.trimmed().isEmpty() && through(lineBands(fm, block), edge, true))
            add("row cut", list,
                QStringLiteral("row %1 \"%2\" cut through its text by the list's lower edge")
                    .arg(index.row() + 1)
                    .arg(text.left(40)));
    }

    // The panel's scroll bars: grey, a dark handle, no arrow buttons. A
    // platform's own bar (pale, arrows at its ends, a handle in nearly the
    // groove's colour) or a leftover arrow of a sheet that hid only one.
    // Judged as drawn, with the handle at its shortest: at the start of the
    // range the bar's middle shows the groove and its far end what stands
    // there (an arrow drawn under the handle too), at the end of the range
    // its near end.
    void scrollBarLook(QScrollBar* bar)
    {
        const bool vertical = bar->orientation() == Qt::Vertical;
        const int thickness = vertical ? bar->width() : bar->height();
        const int length = vertical ? bar->height() : bar->width();
        if ((underViewport(bar) && clipped(bar) != inWindow(bar))
            || bar->maximum() <= bar->minimum() || thickness < 4 || length < 5 * thickness)
            return;
        QImage ends[2];
        {
            // Drawn only: the list stays where it is.
            const QSignalBlocker quiet(bar);
            const int value = bar->value();
            const int page = bar->pageStep();
            bar->setPageStep(1);
            bar->setValue(bar->minimum());
            ends[0] = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
            bar->setValue(bar->maximum());
            ends[1] = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
            bar->setPageStep(page);
            bar->setValue(value);
        }
        if (ends[0].size() != bar->size() || ends[1].size() != bar->size())
            return;
        // Along the bar and across it.
        const auto pixel = [vertical](const QImage& image, int along, int across) {
            return vertical ? image.pixel(across, along) : image.pixel(along, across);
        };
        const auto part = [vertical](int along, int across, int alongSize, int acrossSize) {
            return vertical ? QRect(across, along, acrossSize, alongSize)
                            : QRect(along, across, alongSize, acrossSize);
        };
        const QRgb ground = dominant(
            ends[0], part(length / 2 - thickness / 2, thickness / 4, thickness, thickness / 2));
        // Something beside the groove where the handle is away.
        const auto drawn = [&](const QImage& image, int from) {
            int unlike = 0;
            for (int x = from; x < from + thickness; ++x)
                for (int y = 0; y < thickness; ++y)
                    if (distance(pixel(image, x, y), ground) > sameColour)
                        ++unlike;
            return 10 * unlike > thickness * thickness;
        };
        QStringList arrows;
        if (drawn(ends[1], 0))
            arrows << (vertical ? QStringLiteral("top") : QStringLiteral("left"));
        if (drawn(ends[0], length - thickness))
            arrows << (vertical ? QStringLiteral("bottom") : QStringLiteral("right"));
        if (!arrows.isEmpty())
            add("scroll bar style", bar,
                QStringLiteral("an arrow button at its %1")
                    .arg(arrows.join(QStringLiteral(" and "))));
        // The handle at the start: the rows of the first half that the move
        // to the end changed, from its first to its last.
        int first = -1;
        int last = -1;
        for (int x = 0; x < length / 2; ++x)
            for (int y = thickness / 4; y < thickness - thickness / 4; ++y)
                if (pixel(ends[0], x, y) != pixel(ends[1], x, y)) {
                    if (first < 0)
                        first = x;
                    last = x;
                    break;
                }
        QRgb face = ground;
        if (first >= 0) {
            const int span = last - first + 1;
            face = dominant(ends[0],
                part(first + span / 4, thickness / 4, qMax(1, span / 2), qMax(1, thickness / 2)));
        }
        if (distance(face, ground) < handleContrast)
            add("scroll bar style", bar,
                QStringLiteral(
                    "handle rgb(%1, %2, %3) hardly apart from its groove rgb(%4, %5, %6)")
                    .arg(qRed(face))
                    .arg(qGreen(face))
                    .arg(qBlue(face))
                    .arg(qRed(ground))
                    .arg(qGreen(ground))
                    .arg(qBlue(ground)));
    }

    // A list scrolls to show what it holds: a scroll that brings in more
    // empty space than rows (contents taller than their rows) is a handle
    // too short for nothing.
    void scrollsIntoBlank(QScrollArea* area)
    {
        QWidget* contents = area->widget();
        const int range = area->verticalScrollBar()->maximum();
        if (!contents || !contents->isVisibleTo(window) || range <= 0)
            return;
        // The rows end where their last control or text ends: a frame
        // or page around them may reach further.
        int last = 0;
        for (QWidget* w : contents->findChildren<QWidget*>())
            if (w->isVisibleTo(window) && listed(w))
                last = qMax(last, w->mapTo(contents, QPoint(0, w->height())).y());
        const int blank = range + area->viewport()->height() - last;
        if (last > 0 && 2 * blank > range + minTouch)
            add("scrolls into blank", area,
                QStringLiteral("scrolls %1 px, %2 px of them empty past its last row at %3")
                    .arg(range)
                    .arg(qMin(blank, range))
                    .arg(last));
    }

    // Where a label's text stands in the window, as far as it is shown.
    QRect textRect(QLabel* label, const QString& text) const
    {
        const QFontMetrics fm(label->font());
        const QRect room = label->contentsRect().adjusted(
            label->margin(), label->margin(), -label->margin(), -label->margin());
        QRect r = fm.boundingRect(
            room, int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0), text);
        // From the capitals' top to the baseline: line spacing and
        // descenders may touch a neighbour's.
        r.setTop(r.top() + fm.ascent() - fm.capHeight());
        r.setBottom(r.bottom() - fm.descent());
        return r.translated(inWindow(label).topLeft()) & clipped(label);
    }

    bool layered(QWidget* w) const
    {
        for (QWidget* p = w; p && p != window; p = p->parentWidget())
            if (mayOverlap(p))
                return true;
        return false;
    }

    // Texts of different widgets never share pixels, wherever the widgets
    // stand in the tree.
    void textsApart()
    {
        QList<QPair<QLabel*, QRect>> shown;
        for (QLabel* label : labels) {
            const QString text = plainText(label);
            const QRect r = textRect(label, text);
            if (!r.isEmpty() && !layered(label))
                shown.append({ label, r });
        }
        for (int i = 0; i < shown.size(); ++i)
            for (int j = i + 1; j < shown.size(); ++j) {
                const QRect both = shown.at(i).second & shown.at(j).second;
                if (both.width() < 2 || both.height() < 2)
                    continue;
                add("texts overlap", shown.at(i).first,
                    QStringLiteral("\"%1\" over \"%2\" of %3")
                        .arg(plainText(shown.at(i).first), plainText(shown.at(j).first),
                            path(shown.at(j).first)));
            }
    }

    // What a plot paints itself: tick labels side by side with a gap,
    // its text items apart, its lines clear of their letters.
    void plotTexts(QCustomPlot* plot)
    {
        const QRect viewport = plot->viewport();
        for (QCPAxisRect* axisRect : plot->axisRects())
            for (QCPAxis* axis : axisRect->axes()) {
                if (!axis->visible() || !axis->tickLabels())
                    continue;
                const QFontMetrics fm(axis->tickLabelFont());
                const bool across = axis->orientation() == Qt::Horizontal;
                QList<QPair<QRect, QString>> ticks;
                const QVector<double> at = axis->tickVector();
                const QVector<QString> texts = axis->tickVectorLabels();
                for (int i = 0; i < at.size() && i < texts.size(); ++i) {
                    const QRect size
                        = fm.boundingRect(QRect(), Qt::TextDontClip | Qt::AlignCenter, texts.at(i));
                    const double p = axis->coordToPixel(at.at(i));
                    QRect r(QPoint(0, 0), size.size());
                    if (across)
                        r.moveLeft(qRound(p - size.width() / 2.0));
                    else
                        r.moveTop(qRound(p - size.height() / 2.0));
                    // A label the plot's edge would cut is not drawn.
                    if (across ? (r.left() < viewport.left() || r.right() > viewport.right())
                               : (r.top() < viewport.top() || r.bottom() > viewport.bottom()))
                        continue;
                    ticks.append({ r, texts.at(i) });
                }
                std::sort(ticks.begin(), ticks.end(), [across](const auto& a, const auto& b) {
                    return across ? a.first.left() < b.first.left() : a.first.top() < b.first.top();
                });
                // Beside each other a letter apart at least; one over the other
                // not overlapping.
                const int least = across ? fm.averageCharWidth() : 0;
                int close = 0;
                QString first;
                for (int i = 1; i < ticks.size(); ++i) {
                    const QRect a = ticks.at(i - 1).first;
                    const QRect b = ticks.at(i).first;
                    const int gap = across ? b.left() - a.right() - 1 : b.top() - a.bottom() - 1;
                    if (gap >= least)
                        continue;
                    if (!close++)
                        first = QStringLiteral("\"%1\" and \"%2\" %3 px apart")
                                    .arg(QString(ticks.at(i - 1).second).replace('\n', ' '),
                                        QString(ticks.at(i).second).replace('\n', ' '))
                                    .arg(gap);
                }
                const QString side = axis->axisType() == QCPAxis::atBottom
                    ? QStringLiteral("bottom")
                    : axis->axisType() == QCPAxis::atTop  ? QStringLiteral("top")
                    : axis->axisType() == QCPAxis::atLeft ? QStringLiteral("left")
                                                          : QStringLiteral("right");
                if (close)
                    add("texts overlap", plot,
                        QStringLiteral("%1 axis's tick labels %2 (%3 of %4 neighbours under %5 px)")
                            .arg(side)
                            .arg(first)
                            .arg(close)
                            .arg(ticks.size() - 1)
                            .arg(least));
            }
        // Text items and lines, in the plot's pixels.
        QList<QPair<QRectF, QString>> items;
        QList<QPair<QPointF, QPointF>> lines;
        for (int i = 0; i < plot->itemCount(); ++i) {
            QCPAbstractItem* item = plot->item(i);
            if (!item->visible())
                continue;
            if (auto* text = qobject_cast<QCPItemText*>(item)) {
                if (text->text().trimmed().isEmpty())
                    continue;
                const QMargins pad = text->padding();
                const QRectF r
                    = QRectF(text->topLeft->pixelPosition(), text->bottomRight->pixelPosition())
                          .normalized()
                          .adjusted(pad.left(), pad.top(), -pad.right(), -pad.bottom());
                items.append({ r, text->text() });
            } else if (auto* line = qobject_cast<QCPItemLine*>(item)) {
                lines.append({ line->start->pixelPosition(), line->end->pixelPosition() });
            }
        }
        for (int i = 0; i < items.size(); ++i) {
            for (int j = i + 1; j < items.size(); ++j) {
                const QRectF both = items.at(i).first & items.at(j).first;
                if (both.width() >= 2 && both.height() >= 2)
                    add("texts overlap", plot,
                        QStringLiteral("\"%1\" over \"%2\" by %3x%4 px")
                            .arg(items.at(i).second, items.at(j).second)
                            .arg(both.width(), 0, 'f', 0)
                            .arg(both.height(), 0, 'f', 0));
            }
            const QRectF inner = items.at(i).first.adjusted(1, 1, -1, -1);
            for (const auto& line : lines) {
                const QPointF d = line.second - line.first;
                const int steps = qCeil(qMax(qAbs(d.x()), qAbs(d.y())));
                for (int k = 0; k <= steps; ++k)
                    if (inner.contains(line.first + d * (steps ? double(k) / steps : 0.0))) {
                        add("texts overlap", plot,
                            QStringLiteral("a line from %1,%2 to %3,%4 through \"%5\"")
                                .arg(line.first.x(), 0, 'f', 0)
                                .arg(line.first.y(), 0, 'f', 0)
                                .arg(line.second.x(), 0, 'f', 0)
                                .arg(line.second.y(), 0, 'f', 0)
                                .arg(items.at(i).second));
                        break;
                    }
            }
        }
    }

    // A box looks alike on every platform: Qt gives a wrapped message half
    // the screen it stands on (at most 500 px), so a box whose program sets
    // no width of its own is 400 px wide on one platform and 500 on another;
    // a platform's style hint gives the standard buttons its icons.
    void boxLook()
    {
        if (auto* box = qobject_cast<QMessageBox*>(window)) {
            auto* message = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            QScreen* screen = box->screen();
            const int half = screen ? qMin(screen->availableGeometry().width() / 2, 500) : 0;
            if (message && message->wordWrap() && box->width() == half)
                add("box by the platform", box,
                    QStringLiteral("%1 px wide, the width Qt gives a wrapped text on a %2 px "
                                   "screen")
                        .arg(box->width())
                        .arg(screen->availableGeometry().width()));
        }
        for (QDialogButtonBox* buttons : window->findChildren<QDialogButtonBox*>()) {
            if (!buttons->isVisibleTo(window))
                continue;
            for (QAbstractButton* b : buttons->buttons())
                if (b->isVisibleTo(window)
                    && buttons->standardButton(b) != QDialogButtonBox::NoButton
                    && !b->icon().isNull())
                    add("box by the platform", b,
                        QStringLiteral("\"%1\" carries the platform's icon").arg(plainText(b)));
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

    // A text given a size is drawn at it where it fits at it: a fit made
    // while the label was narrower (its frame not shown yet) leaves it small.
    void givenSize(QLabel* label, const QString& text)
    {
        const auto given = options.pointSizes.constFind(label->objectName());
        const qreal drawn = label->font().pointSizeF();
        if (given == options.pointSizes.constEnd() || drawn <= 0 || drawn > *given - 0.25)
            return;
        QFont font = label->font();
        font.setPointSizeF(*given);
        const QFontMetrics fm(font);
        const int room = label->contentsRect().width() - 2 * label->margin();
        for (const QString& line : text.split(QLatin1Char('\n')))
            if (fm.horizontalAdvance(line) > room)
                return;
        add("text too small", label,
            QStringLiteral("\"%1\" in %2 pt, fits in %3 px at its %4 pt")
                .arg(text)
                .arg(drawn)
                .arg(room)
                .arg(*given));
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
        touchTargets(w);
    }

    void target(QWidget* w, const QString& what, const QRect& reckoned)
    {
        // What the widget shows of it: a step reckoned 40 px high in a field
        // of 33 is drawn 33.
        const QRect r = reckoned & w->rect();
        if (reckoned.isValid() && qMin(r.width(), r.height()) < minTarget)
            add("touch target small", w,
                QStringLiteral("%1 %2x%3, at least %4 across")
                    .arg(what)
                    .arg(r.width())
                    .arg(r.height())
                    .arg(minTarget));
    }

    // The part of a control a finger must hit: a check box's box, not its
    // caption; a spin box's steps, not its field.
    void touchTargets(QWidget* w)
    {
        const bool check = qobject_cast<QCheckBox*>(w);
        if (check || qobject_cast<QRadioButton*>(w)) {
            QStyleOptionButton option;
            option.initFrom(w);
            option.text = static_cast<QAbstractButton*>(w)->text();
            target(w, check ? QStringLiteral("check box's box") : QStringLiteral("radio button"),
                w->style()->subElementRect(
                    check ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator, &option,
                    w));
            return;
        }
        auto* spin = qobject_cast<QAbstractSpinBox*>(w);
        auto* date = qobject_cast<QDateTimeEdit*>(w);
        // A date field with a calendar has its drop-down arrow instead.
        if (!spin || spin->buttonSymbols() == QAbstractSpinBox::NoButtons
            || (date && date->calendarPopup()))
            return;
        for (const auto& step : { qMakePair(QStyle::SC_SpinBoxUp, QStringLiteral("step up")),
                 qMakePair(QStyle::SC_SpinBoxDown, QStringLiteral("step down")) })
            target(w, step.second, stepRect(spin, step.first));
    }

    // A calendar is touched too: its month steps and its days.
    void calendarSize(QCalendarWidget* calendar)
    {
        for (const char* name : { "qt_calendar_prevmonth", "qt_calendar_nextmonth" }) {
            auto* step = calendar->findChild<QToolButton*>(QLatin1String(name));
            if (step && step->isVisibleTo(window))
                target(step, QStringLiteral("month step"), step->rect());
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
        target(days, QStringLiteral("day"), QRect(QPoint(0, 0), cell));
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
            if (dx > 12 && dx <= 120)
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
            if (auto* area = qobject_cast<QScrollArea*>(child)) {
                scrolledToEnd(area);
                scrollsIntoBlank(area);
            }
            if (auto* area = qobject_cast<QAbstractScrollArea*>(child))
                rowsAtEdge(area);
            if (auto* bar = qobject_cast<QScrollBar*>(child))
                scrollBarLook(bar);
            if (auto* plot = qobject_cast<QCustomPlot*>(child))
                plotTexts(plot);
            if (auto* label = qobject_cast<QLabel*>(child))
                if (!plainText(label).trimmed().isEmpty())
                    labels.append(label);
            if (auto* combo = qobject_cast<QComboBox*>(child)) {
                comboText(combo);
                pickerField(combo);
                if (!underViewport(combo) && clipped(combo) == inWindow(combo))
                    pickers.append(combo);
            }
            if (auto* edit = qobject_cast<QLineEdit*>(child)) {
                maskBlanks(edit);
                fieldMargin(edit);
            }
            if (auto* label = qobject_cast<QLabel*>(child))
                labelMargin(label);
            if (qobject_cast<QPushButton*>(child) || qobject_cast<QToolButton*>(child))
                disabledLook(static_cast<QAbstractButton*>(child));
            if (auto* button = qobject_cast<QPushButton*>(child))
                platformLook(button);
            sheetSize(child);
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
    Walk walk { window, options, picture(window), {}, {}, {}, {} };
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
    walk.textsApart();
    walk.boxLook();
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

namespace {

// A time of day ("22:05", "22:05:09") or a date ("17.12.26", "17.12.2026",
// "2026_12_17").
bool holdsTime(const QString& text)
{
    static const QRegularExpression time(
        QStringLiteral("\\d{1,2}:\\d{2}|\\d{2}\\.\\d{2}\\.\\d{2}|\\d{4}_\\d{2}_\\d{2}"));
    return time.match(text).hasMatch();
}

bool plotsTime(QCustomPlot* plot)
{
    for (QCPAxisRect* rect : plot->axisRects())
        for (QCPAxis* axis : rect->axes())
            if (axis->visible() && axis->ticker().dynamicCast<QCPAxisTickerDateTime>())
                return true;
    return false;
}

} // namespace

QImage ScreenCheck::steady(QWidget* window, const QList<QWidget*>& live)
{
    QImage image = picture(window);
    QPainter painter(&image);
    const auto mask = [&](QWidget* w, const QRect& r) {
        painter.fillRect(QRect(w->mapTo(window, r.topLeft()), r.size()), Qt::magenta);
    };
    for (QWidget* w : live)
        if (w && w->isVisible())
            mask(w, w->rect());
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->window() != window)
            continue;
        QString text;
        if (auto* label = qobject_cast<QLabel*>(w))
            text = label->text();
        else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            text = edit->displayText();
            // The text cursor of the field with the focus blinks.
            if (edit->hasFocus())
                mask(edit,
                    edit->inputMethodQuery(Qt::ImCursorRectangle)
                        .toRect()
                        .adjusted(-2, 0, 2, 0)
                        .intersected(edit->rect()));
        } else if (auto* button = qobject_cast<QAbstractButton*>(w))
            text = button->text();
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            text = combo->currentText();
        auto* plot = qobject_cast<QCustomPlot*>(w);
        if (holdsTime(text) || qobject_cast<QDateTimeEdit*>(w) || (plot && plotsTime(plot))) {
            mask(w, w->rect());
            continue;
        }
        auto* view = qobject_cast<QAbstractItemView*>(w);
        QAbstractItemModel* model = view ? view->model() : nullptr;
        if (!model || qobject_cast<QCalendarWidget*>(w->parentWidget()))
            continue;
        // A list of what happened when (the journal, the markers): how many
        // lines it holds and where it scrolls are of the run too.
        const int rows = qMin(model->rowCount(view->rootIndex()), 1000);
        const int columns = qMin(model->columnCount(view->rootIndex()), 50);
        bool timed = false;
        for (int r = 0; r < rows && !timed; ++r)
            for (int c = 0; c < columns && !timed; ++c)
                timed = holdsTime(model->index(r, c, view->rootIndex()).data().toString());
        if (timed)
            mask(view, view->rect());
    }
    return image;
}

QRect ScreenCheck::difference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return QRect(QPoint(0, 0), a.size().expandedTo(b.size()));
    const QImage first = a.convertToFormat(QImage::Format_RGB32);
    const QImage second = b.convertToFormat(QImage::Format_RGB32);
    QRect unlike;
    for (int y = 0; y < first.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(first.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(second.constScanLine(y));
        for (int x = 0; x < first.width(); ++x)
            if (p[x] != q[x])
                unlike |= QRect(x, y, 1, 1);
    }
    return unlike;
}

ScreenCheck::FirstLook ScreenCheck::firstLook(QWidget* window)
{
    FirstLook look;
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->window() == window && label->isVisibleTo(window))
            look.append({ label, label->text() });
    return look;
}

QList<ScreenCheck::Finding> ScreenCheck::sampleShown(
    QWidget* window, const FirstLook& look, const QMultiHash<QString, QString>& forms)
{
    const Options none;
    Walk walk { window, none, QImage(), {}, {}, {}, {} };
    for (const auto& seen : look) {
        QLabel* label = seen.first;
        if (!label || !label->isVisibleTo(window) || label->objectName().isEmpty()
            || seen.second.trimmed().isEmpty() || label->text() == seen.second
            || !forms.values(label->objectName()).contains(seen.second))
            continue;
        // A form text that says there is no value yet is true until one
        // comes: not a sample.
        static const QStringList noValue { QStringLiteral("Нет данных"), QStringLiteral("NaN") };
        if (noValue.contains(seen.second.trimmed()))
            continue;
        walk.add("sample shown first", label,
            QStringLiteral("\"%1\", its form's text, until \"%2\"")
                .arg(seen.second, label->text()));
    }
    return walk.findings;
}

QMultiHash<QString, QString> ScreenCheck::formTexts(const QString& folder)
{
    QMultiHash<QString, QString> texts;
    const QDir root(folder);
    QDirIterator it(folder, { QStringLiteral("*.ui") }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // Build folders and hidden ones hold no forms of the program's.
        const QString relative = root.relativeFilePath(file);
        if (relative.startsWith(QLatin1String("build")) || relative.startsWith(QLatin1Char('.')))
            continue;
        QFile form(file);
        if (!form.open(QIODevice::ReadOnly))
            continue;
        QXmlStreamReader xml(&form);
        QStringList elements;
        QStringList widgets;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                const QString element = xml.name().toString();
                const QString name = xml.attributes().value(QLatin1String("name")).toString();
                // A widget's own text, not an item's of a list or picker.
                if (element == QLatin1String("property") && name == QLatin1String("text")
                    && !elements.isEmpty() && elements.last() == QLatin1String("widget")) {
                    if (xml.readNextStartElement()) {
                        if (xml.name() == QLatin1String("string") && !widgets.isEmpty())
                            texts.insert(widgets.last(), xml.readElementText());
                        else
                            xml.skipCurrentElement();
                        xml.skipCurrentElement();
                    }
                    continue;
                }
                elements << element;
                if (element == QLatin1String("widget"))
                    widgets << name;
            } else if (xml.isEndElement()) {
                if (!elements.isEmpty() && elements.takeLast() == QLatin1String("widget"))
                    widgets.removeLast();
            }
        }
    }
    return texts;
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
