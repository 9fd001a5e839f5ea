#pragma once

#include <QCalendarWidget>

// The calendar popup of the print settings' date fields: grid lines, the
// panel's blue-grey background, no week numbers.
class MyCalendar : public QCalendarWidget
{
    Q_OBJECT
public:
    explicit MyCalendar(QWidget* parent = nullptr);

    // The panel's calendar (cCalendarFit): steps and days a finger can hit,
    // in the look of the panel's other calendars.
    void fitPanel();
};
