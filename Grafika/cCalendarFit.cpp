#include "Grafika/cCalendarFit.h"

#include <QCalendarWidget>
#include <QToolButton>

void cCalendarFit::fit(QCalendarWidget* calendar)
{
    if (!calendar)
        return;
    for (QToolButton* step : calendar->findChildren<QToolButton*>()) {
        step->setMinimumSize(touch, touch);
        step->setIconSize(QSize(touch - 10, touch - 10));
    }
    // A row of steps, a row of day names and six weeks; a column of week
    // numbers beside the seven days where the calendar shows them.
    const int columns
        = calendar->verticalHeaderFormat() == QCalendarWidget::NoVerticalHeader ? 7 : 8;
    calendar->setMinimumSize(columns * touch, 8 * touch);
}
