/*
 * Keeps a relay's requested and reported states consistent: each setter stores one of them and
 * recomputes the match flag under the same lock.
 */
#include "cRelay.h"

cRelay::cRelay(unsigned char number, unsigned char slot, QObject* parent)
    : QObject(parent)
    , slot(slot)
    , number(number)
{
}

void cRelay::setState(bool state)
{
    QMutexLocker locker(&m_lock);
    if (!enable)
        return;
    requestedState = state;
    stateConfirmed = (state == confirmedState);
}

void cRelay::setConfirmedState(bool state)
{
    QMutexLocker locker(&m_lock);
    confirmedState = state;
    stateConfirmed = (requestedState == state);
}

void cRelay::moduleBits(bool* requested, bool* confirmed) const
{
    QMutexLocker locker(&m_lock);
    // One read of the flag serves both bits; a requested true with inverse set gives a false bit.
    const bool inv = inverse;
    if (requested)
        *requested = requestedState != inv;
    if (confirmed)
        *confirmed = confirmedState != inv;
}
