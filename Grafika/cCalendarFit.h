#pragma once

class QCalendarWidget;

// A date field's calendar on the touch panel: month steps and days a finger
// can hit (Qt's own steps are arrows of about 14 px).
class cCalendarFit
{
public:
    static constexpr int touch = 40;

    // Steps of at least touch across and a calendar whose days get as much.
    static void fit(QCalendarWidget* calendar);
};
