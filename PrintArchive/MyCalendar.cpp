/*
 * Sets the fixed look and the Russian locale of a calendar popup, and leaves its sizing for the
 * touch panel to a separate fitPanel() call.
 */
#include "PrintArchive/MyCalendar.h"

#include "Grafika/cCalendarFit.h"

#include <QLocale>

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
    cCalendarFit::fit(this);
}
