#pragma once

#include <QDateTime>

// The "+" and "-" steps of the custom period dialog: one calendar day,
// month or year (a day the new month lacks becomes its last day), or 3600,
// 60 or 1 seconds, always moving the whole moment. A step of one end never
// lets the finish fall before the start: the start's "+" drags the finish
// along, the finish's "-" drags the start; equal moments stay equal.
class cPeriodSteps
{
public:
    enum Unit { Day, Month, Year, Hour, Min, Sec };

    struct Period
    {
        QDateTime start;
        QDateTime finish;
    };

    static QDateTime step(const QDateTime& moment, Unit unit, bool up);
    static Period stepStart(Period p, Unit unit, bool up);
    static Period stepFinish(Period p, Unit unit, bool up);
};
