#include "MyComboBox.h"

#include "Grafika/guiFunctions.h"

#include <QAbstractItemView>
#include <QScroller>
#include <QStyledItemDelegate>

const QString MyComboBox::baseSheet
    = QStringLiteral("QComboBox::drop-down { width:40px;} QComboBox { selection-color: white; "
                     "border-radius: 0px;} ");

MyComboBox::MyComboBox(QWidget* parent)
    : QComboBox(parent)
{
    view()->setStyleSheet(
        QStringLiteral("QListView { color: rgb(0,0,0); background-color: rgb(255,255,255); } "
                       "QListView::item { height: 40px; padding-left: 8px; border: none; } "
                       "QListView::item:selected { color: rgb(255,255,255); background-color: "
                       "rgb(44,61,77); } ")
        + touchScrollBarSheet());
    // The list's own rules draw the rows; the default delegate of a styled
    // combo box would paint them in the box's text colour, white on white.
    setItemDelegate(new QStyledItemDelegate(this));
    view()->setFont(QFont(QStringLiteral("Open Sans"), 14));
    // The default menu-style delegate paints the items with the combo's own
    // colours (white text on a white list for a coloured combo); this one
    // paints them with the list's rules above.
    setItemDelegate(new QStyledItemDelegate(this));
    QScroller::grabGesture(view()->viewport(), QScroller::TouchGesture);
    QWidget::setStyleSheet(baseSheet);
}

void MyComboBox::setStyleSheet(const QString& styleSheet)
{
    // A form's bare declarations ("color: ...; background-color: ...;") are
    // valid alone but not after rule blocks, where they would void the
    // whole sheet: they become the box's own rule.
    const QString rules = styleSheet.contains(QLatin1Char('{'))
        ? styleSheet
        : QStringLiteral("QComboBox { %1 }").arg(styleSheet.trimmed());
    QWidget::setStyleSheet(QWidget::styleSheet() + rules);
}

void MyComboBox::showPopup()
{
    view()->setMinimumWidth(view()->sizeHintForColumn(0));
    QComboBox::showPopup();
}
