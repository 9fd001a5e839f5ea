/*
 * Moves one end of a period by one unit, then sets the other end equal to it if the step made them
 * cross. The period is passed by value, so the caller's own copy changes only when the result is
 * assigned.
 */
#include "Grafika/Models/cPeriodSteps.h"

QDateTime cPeriodSteps::step(const QDateTime& moment, Unit unit, bool up)
{
    const int n = up ? 1 : -1;
    switch (unit) {
    case Day:
        return moment.addDays(n);
    case Month:
        return moment.addMonths(n);
    case Year:
        return moment.addYears(n);
    case Hour:
        return moment.addSecs(3600 * n);
    case Min:
        return moment.addSecs(60 * n);
    case Sec:
        return moment.addSecs(n);
    }
    return moment;
}

cPeriodSteps::Period cPeriodSteps::stepStart(Period p, Unit unit, bool up)
{
    p.start = step(p.start, unit, up);
    // A downward step of the start cannot pass the finish of an ordered period, so only "up" is
    // checked.
    if (up && p.finish < p.start)
        p.finish = p.start;
    return p;
}

cPeriodSteps::Period cPeriodSteps::stepFinish(Period p, Unit unit, bool up)
{
    p.finish = step(p.finish, unit, up);
    if (!up && p.finish < p.start)
        p.start = p.finish;
    return p;
}
