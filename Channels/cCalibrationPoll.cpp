#include "Channels/cCalibrationPoll.h"

cCalibrationPoll::cCalibrationPoll(QObject* parent)
    : QObject(parent)
{
    m_repoll.setSingleShot(true);
    m_repoll.setInterval(repollMs);
    connect(&m_repoll, &QTimer::timeout, this, &cCalibrationPoll::repoll);
}

cCalibrationPoll::~cCalibrationPoll()
{
    m_repoll.stop();
}

void cCalibrationPoll::sent()
{
    m_pending = true;
    m_sent.start();
}

bool cCalibrationPoll::statusReadDue() const
{
    const bool lost = m_pending && m_sent.isValid() && m_sent.elapsed() >= lostMs;
    return !m_pending || lost;
}

void cCalibrationPoll::armRepoll()
{
    if (!m_repoll.isActive())
        m_repoll.start();
}
