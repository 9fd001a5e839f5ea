#pragma once

#include "Drivers/cClock.h"

// A manual clock installed for its scope that also runs the cClockTimers
// started meanwhile: a test moves time with advanceMSecs and sees at once
// what fell due, and that nothing else did.
class DrivenClock : public cManualClock
{
public:
    explicit DrivenClock(const QDateTime& start = QDateTime(QDate(2026, 3, 1), QTime(10, 0)))
        : cManualClock(start)
    {
        driveTimers(true);
        cClock::setInstance(this);
    }
    ~DrivenClock() override { cClock::setInstance(nullptr); }
};
