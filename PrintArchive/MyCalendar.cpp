#include "PrintArchive/MyCalendar.h"

MyCalendar::MyCalendar(QWidget* parent)
    : QCalendarWidget(parent)
{
    setGridVisible(true);
    setStyleSheet(QStringLiteral("background-color: rgb(91, 119, 143);"));
    setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
}
