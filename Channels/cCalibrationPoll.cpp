/*
 * Times calibration reads on the monotonic clock and signals when the next re-read is due.
 */
#include "Channels/cCalibrationPoll.h"

#include "Drivers/cClock.h"

cCalibrationPoll::cCalibrationPoll(QObject* parent)
    : QObject(parent)
{
    m_repoll.setSingleShot(true);
    m_repoll.setInterval(repollMs);
    connect(&m_repoll, &cClockTimer::timeout, this, &cCalibrationPoll::repoll);
}

cCalibrationPoll::~cCalibrationPoll()
{
    m_repoll.stop();
}

void cCalibrationPoll::sent()
{
    m_sentAt = cClock::currentMonotonicMSecs();
    m_pending = true;
}

bool cCalibrationPoll::statusReadDue() const
{
    const qint64 sentAt = m_sentAt;
    // A read sent at 10000 ms still blocks at 12999 and counts as lost from 13000.
    const bool lost
        = m_pending && sentAt >= 0 && cClock::currentMonotonicMSecs() - sentAt >= lostMs;
    return !m_pending || lost;
}

void cCalibrationPoll::armRepoll()
{
    // Further calls leave the running second alone.
    if (!m_repoll.isActive())
        m_repoll.start();
}
