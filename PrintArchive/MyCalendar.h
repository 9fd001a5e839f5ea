#pragma once

#include <QCalendarWidget>

// The calendar popup of the print settings' date fields: grid lines, the
// panel's blue-grey background, no week numbers.
class MyCalendar : public QCalendarWidget
{
    Q_OBJECT
public:
    explicit MyCalendar(QWidget* parent = nullptr);
};
