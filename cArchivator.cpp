#include "cArchivator.h"

cArchivator::cArchivator(QObject* parent)
    : QObject(parent)
{
    m_tick.setInterval(500);
    connect(&m_tick, &QTimer::timeout, this, &cArchivator::tick);
}

void cArchivator::start()
{
    if (!m_tick.isActive())
        m_tick.start();
}

void cArchivator::saveCounter(int numCh, double value, int date)
{
    // Counter files are written by the archive subsystem.
    Q_UNUSED(numCh)
    Q_UNUSED(value)
    Q_UNUSED(date)
}

void cArchivator::tick()
{
    // Archive records are written by the archive subsystem.
}
