/*
 * Adapts widgets that are already built: sizes fonts to the room, sets captions apart from their
 * fields, greys the pictures of disabled buttons, restyles scroll bars and takes the spare height
 * out of scrolled lists. The helpers keep no state and work on the texts, layouts and geometry
 * found at the call, so widgets added later need a new call. Only fitStackToCurrentPage() stays at
 * work, through a connection that lives as long as its stack.
 */
#include "Grafika/guiFunctions.h"

#include "Grafika/wButtonStyled.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QBoxLayout>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QVariant>
#include <QWidget>

namespace {

// Scales the widget's font by r, whether it is sized in points or in pixels.
void scaleFont(QWidget* widget, float r)
{
    // A font is sized in points or in pixels, and the size not in use reads -1. The pixel size is
    // held at 1 or more, as QFont does not accept 0.
    QFont font = widget->font();
    if (font.pointSizeF() > 0)
        font.setPointSizeF(r * font.pointSizeF());
    else if (font.pixelSize() > 0)
        font.setPixelSize(qMax(1, qRound(r * font.pixelSize())));
    else
        return;
    widget->setFont(font);
}

} // namespace

// Fits the width first, then the height with the font that results. Any lack of width shrinks the
// font, but it grows only when the room is over 1.2 times the text: 10 pt text 100 wide becomes 8
// pt in a width of 80, stays in 110 and becomes 15 pt in 150. The height step only shrinks. A
// number above 0 measures that many placeholder characters instead of the widget's own text.
void adjustText(QWidget* widget, int number)
{
    if (!widget)
        return;
    const QString text
        = number > 0 ? QString(number, QChar(0xD09C)) : widget->property("text").toString();
    const QRect geometry = widget->geometry();

    const qreal textWidth = QFontMetricsF(widget->font()).horizontalAdvance(text);
    if (textWidth != 0) {
        const float r = float(geometry.width() / textWidth);
        if (r != 0 && (r < 1 || r > 1.2f))
            scaleFont(widget, r);
    }

    const qreal lineHeight = QFontMetricsF(widget->font()).height();
    if (lineHeight != 0) {
        const float r = float(geometry.height() / lineHeight);
        if (r != 0 && r < 1)
            scaleFont(widget, r);
    }
}

void greyPictureWhenDisabled(QAbstractButton* button)
{
    QIcon icon = button->icon();
    // An icon that has a disabled picture keeps it, so a second call on the same icon changes
    // nothing.
    if (icon.isNull() || !icon.availableSizes(QIcon::Disabled).isEmpty())
        return;
    const QPixmap live = icon.pixmap(button->iconSize());
    if (live.isNull())
        return;
    // The picture's shape in the grey: its colours go, its edges stay.
    QPixmap grey(live.size());
    // live.size() counts device pixels: 64 at ratio 2 are 32 units for the painter. With the same
    // ratio the copy covers the pixmap exactly, and the larger fill below is clipped at its edge.
    grey.setDevicePixelRatio(live.devicePixelRatio());
    grey.fill(Qt::transparent);
    QPainter painter(&grey);
    painter.drawPixmap(0, 0, live);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRect(QPoint(0, 0), live.size()), wButtonStyled::disabledTextColor());
    painter.end();
    icon.addPixmap(grey, QIcon::Disabled);
    button->setIcon(icon);
}

void setDropShadow(QWidget* widget)
{
    auto* shadow = new QGraphicsDropShadowEffect(widget);
    shadow->setBlurRadius(5);
    shadow->setColor(Qt::black);
    shadow->setOffset(2, 2);
    shadow->setEnabled(true);
    widget->setGraphicsEffect(shadow);
}

QWidget* getMainWindow()
{
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget* w : widgets) {
        if (w->objectName() == QLatin1String("MainWindow"))
            return w;
    }
    return nullptr;
}

// Text width does not follow the font size exactly, so each step measures again, and 0.98 aims a
// little under: 10 pt text needing 200 in a room of 100 goes to 4.9 pt. A font sized in pixels
// loses one per step, 8 at most. A room of 0 or less changes nothing.
void shrinkToWidth(QLabel* label, int room)
{
    QFont font = label->font();
    for (int step = 0; step < 8 && room > 0; ++step) {
        const int need = QFontMetrics(font).horizontalAdvance(label->text());
        if (need <= room)
            break;
        if (font.pointSizeF() > 1)
            font.setPointSizeF(font.pointSizeF() * 0.98 * room / need);
        else if (font.pixelSize() > 1)
            font.setPixelSize(font.pixelSize() - 1);
        else
            break;
    }
    if (font != label->font())
        label->setFont(font);
}

// Column 0 gets the widest caption of all the grids plus what the grid's own spacing lacks of
// captionGap: were the gap 12 and the spacing 5, 7 pixels more. A negative spacing counts as 0.
void alignCaptionColumns(const QList<QGridLayout*>& grids)
{
    int widest = 0;
    for (QGridLayout* grid : grids) {
        for (int i = 0; i < grid->count(); ++i) {
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(i, &row, &column, &rows, &columns);
            QWidget* caption = grid->itemAt(i)->widget();
            if (column == 0 && columns == 1 && qobject_cast<QLabel*>(caption))
                widest = qMax(widest, caption->sizeHint().width());
        }
    }
    // The captions' gap is kept too; with it the fields of grids that start
    // at one x stand at one x, whatever each grid's spacing.
    for (QGridLayout* grid : grids)
        grid->setColumnMinimumWidth(
            0, widest + qMax(0, captionGap - qMax(0, grid->horizontalSpacing())));
}

void keepCaptionsApart(QWidget* root)
{
    // In a grid the caption column is widened, not the spacing between all
    // columns, which would widen forms of many columns past the panel. A
    // widget's own layout is one of its children too.
    const QList<QGridLayout*> grids = root->findChildren<QGridLayout*>();
    for (QGridLayout* grid : grids) {
        // Only a caption with a widget to its right in the same row counts, so a heading alone in
        // column 0 does not widen it. The rows are gathered first because a field may come before
        // its caption in item order.
        QSet<int> fieldRows;
        QList<QPair<int, QLabel*>> captions;
        for (int i = 0; i < grid->count(); ++i) {
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(i, &row, &column, &rows, &columns);
            QWidget* widget = grid->itemAt(i)->widget();
            if (!widget)
                continue;
            if (column > 0)
                fieldRows << row;
            else if (auto* label = qobject_cast<QLabel*>(widget); label && columns == 1)
                captions << qMakePair(row, label);
        }
        int widest = -1;
        for (const auto& caption : qAsConst(captions))
            if (fieldRows.contains(caption.first))
                widest = qMax(widest, caption.second->sizeHint().width());
        if (widest >= 0)
            grid->setColumnMinimumWidth(0,
                qMax(grid->columnMinimumWidth(0),
                    widest + captionGap - qMax(0, grid->horizontalSpacing())));
    }
    // A row of its own: a caption directly before its field.
    const QList<QBoxLayout*> rows = root->findChildren<QBoxLayout*>();
    for (QBoxLayout* row : rows) {
        if (row->direction() != QBoxLayout::LeftToRight || row->spacing() >= captionGap)
            continue;
        for (int i = 0; i + 1 < row->count(); ++i)
            if (qobject_cast<QLabel*>(row->itemAt(i)->widget()) && row->itemAt(i + 1)->widget()) {
                // The spacing holds for the whole row, so the first caption found settles it.
                row->setSpacing(captionGap);
                break;
            }
    }
}

QString touchScrollBarSheet()
{
    return QStringLiteral(
        "QScrollBar:vertical { background: rgb(179, 179, 179); margin: 0px 0px 0px 0px; "
        "border-radius: 0px; width: 30px; } "
        "QScrollBar::handle:vertical { background: rgb(77, 77, 77); min-height: 50px; "
        "border-radius: 0px; } "
        "QScrollBar::add-line:vertical { background: rgb(179, 179, 179); height: 0px; "
        "subcontrol-position: bottom; subcontrol-origin: margin; border-radius: 0px; } "
        "QScrollBar::sub-line:vertical { background: rgb(77, 77, 77); height: 0; "
        "subcontrol-position: top; subcontrol-origin: margin; border-radius: 0px; } "
        "QScrollBar::up-arrow:vertical, QScrollBar::down-arrow:vertical { "
        "background: rgb(77, 77, 77); height: 0px; border-radius: 0px; } "
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }");
}

void setTouchScrollBar(QScrollBar* bar)
{
    bar->setStyleSheet(touchScrollBarSheet());
}

void setTouchScrollBars(QWidget* root)
{
    QList<QAbstractScrollArea*> areas = root->findChildren<QAbstractScrollArea*>();
    if (auto* own = qobject_cast<QAbstractScrollArea*>(root))
        areas.prepend(own);
    for (QAbstractScrollArea* area : qAsConst(areas))
        setTouchScrollBar(area->verticalScrollBar());
}

// A stack's size hint is the largest of its pages', where a page with the Ignored vertical policy
// counts as height 0; so the current page alone sets the height.
void fitStackToCurrentPage(QStackedWidget* stack)
{
    const auto fit = [stack](int current) {
        for (int i = 0; i < stack->count(); ++i) {
            QWidget* page = stack->widget(i);
            QSizePolicy policy = page->sizePolicy();
            policy.setVerticalPolicy(i == current ? QSizePolicy::Preferred : QSizePolicy::Ignored);
            page->setSizePolicy(policy);
        }
    };
    QObject::connect(stack, &QStackedWidget::currentChanged, stack, fit);
    fit(stack->currentIndex());
}

namespace {

void flattenSpacers(QLayout* layout)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QSpacerItem* spacer = item->spacerItem()) {
            const QSizePolicy policy = spacer->sizePolicy();
            // The spacer keeps its policy and can still take up spare room; only the height it
            // asks for goes, 20 by 40 becoming 20 by 0. One without the expand flag keeps its
            // height.
            if (policy.verticalPolicy() & QSizePolicy::ExpandFlag)
                spacer->changeSize(spacer->sizeHint().width(), 0, policy.horizontalPolicy(),
                    policy.verticalPolicy());
        } else if (QLayout* inner = item->layout()) {
            flattenSpacers(inner);
        }
    }
    // Layouts cache their size hints, so a changed spacer counts only after this.
    layout->invalidate();
}

} // namespace

void fitListToItsRows(QScrollArea* area)
{
    QWidget* contents = area->widget();
    if (!contents)
        return;
    for (QStackedWidget* stack : contents->findChildren<QStackedWidget*>())
        fitStackToCurrentPage(stack);
    // flattenSpacers() follows nested layouts but does not enter child widgets, so each widget's
    // own layout is visited here, that of the contents included.
    QList<QWidget*> widgets = contents->findChildren<QWidget*>();
    widgets.prepend(contents);
    for (QWidget* w : qAsConst(widgets))
        if (QLayout* layout = w->layout())
            flattenSpacers(layout);
}
