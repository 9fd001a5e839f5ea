#pragma once

#include <QCalendarWidget>

// The calendar popup of the print settings' date fields: grid lines, the
// panel's blue-grey background, no week numbers.
class MyCalendar : public QCalendarWidget
{
    Q_OBJECT
public:
    explicit MyCalendar(QWidget* parent = nullptr);

    // Days and month steps large enough for a finger on the touch panel.
    void fitPanel();
};
