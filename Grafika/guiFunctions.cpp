#include "Grafika/guiFunctions.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QLabel>
#include <QScrollBar>
#include <QVariant>
#include <QWidget>

namespace {

// Scales the widget's font by r, whether it is sized in points or in pixels.
void scaleFont(QWidget* widget, float r)
{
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
    for (QGridLayout* grid : grids)
        grid->setColumnMinimumWidth(0, widest);
}

void setTouchScrollBar(QScrollBar* bar)
{
    bar->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical {width: 30px; background: rgb(179, 179, 179);} "
        "QScrollBar::handle:vertical {background: rgb(77, 77, 77); min-height: 50px;}"));
}
