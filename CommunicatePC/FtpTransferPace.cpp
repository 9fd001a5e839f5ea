#include "CommunicatePC/FtpTransferPace.h"

FtpTransferPace::FtpTransferPace(qint64 startMs)
    : m_start(startMs)
    , m_lastProgressMs(startMs)
{
    m_samples.push_back({ startMs, 0 });
}

void FtpTransferPace::sample(qint64 nowMs, qint64 taken)
{
    if (taken > m_taken) {
        m_taken = taken;
        m_lastProgressMs = nowMs;
    }
    m_samples.push_back({ nowMs, m_taken });
    // Keep one sample at or before the window's start, none older.
    while (m_samples.size() > 1 && m_samples[1].ms <= nowMs - crawlWindowMs)
        m_samples.pop_front();
}

bool FtpTransferPace::stalled(qint64 nowMs) const
{
    return nowMs - m_lastProgressMs >= stallTimeoutMs;
}

bool FtpTransferPace::crawling(qint64 nowMs) const
{
    // A young transfer has not shown its pace yet.
    if (nowMs - m_start < crawlWindowMs)
        return false;
    return m_taken - m_samples.front().taken < crawlBytes;
}
