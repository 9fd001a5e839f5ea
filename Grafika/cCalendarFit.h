#pragma once

#include <QColor>

class QCalendarWidget;

// A date field's calendar on the touch panel, one look wherever it opens:
// month steps and days a finger can hit (Qt's own steps are arrows of about
// 14 px), light grey throughout (no white patch where a page's sheet styles
// only the steps), the month's own days in black and its neighbours' grey,
// no week numbers.
class cCalendarFit
{
public:
    static constexpr int touch = 40;
    // The calendar's ground, the days of the neighbouring months.
    static QColor ground();
    static QColor otherMonth();

    // Steps and days of at least touch across, in the panel's look. The
    // calendar's own sheet wins over the sheets of the page it opens from.
    static void fit(QCalendarWidget* calendar);
};
