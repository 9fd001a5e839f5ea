#include "PrintArchive/MyCalendar.h"

#include <QLocale>
#include <QToolButton>

MyCalendar::MyCalendar(QWidget* parent)
    : QCalendarWidget(parent)
{
    setGridVisible(true);
    setStyleSheet(QStringLiteral("background-color: rgb(91, 119, 143);"));
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // The panel's language, whatever the system's.
    setLocale(QLocale(QLocale::Russian, QLocale::Russia));
}

void MyCalendar::fitPanel()
{
    // Seven columns and seven rows of at least 40 px, and 40 px steps.
    constexpr int touch = 40;
    for (QToolButton* step : findChildren<QToolButton*>()) {
        step->setMinimumSize(touch, touch);
        step->setIconSize(QSize(touch - 10, touch - 10));
    }
    // The popup takes the calendar's own size: a header row, six weeks and
    // the steps above them.
    setMinimumSize(7 * touch, 8 * touch);
}
