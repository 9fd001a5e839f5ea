#include "CommunicatePC/FtpTransferPace.h"

FtpTransferPace::FtpTransferPace(qint64 startMs)
    : m_start(startMs)
    , m_lastProgressMs(startMs)
{
}

void FtpTransferPace::sample(qint64 nowMs, qint64 taken)
{
    if (taken > m_taken) {
        m_taken = taken;
        m_lastProgressMs = nowMs;
    }
    if (!m_filled) {
        if (nowMs - m_start < fillMs)
            return;
        m_filled = true;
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
    if (!m_filled || nowMs - m_start < judgedFromMs)
        return false;
    const Sample& from = m_samples.front();
    const qint64 span = nowMs - from.ms;
    const qint64 took = m_taken - from.taken;
    if (span >= crawlWindowMs)
        return took < crawlBytes;
    // A young transfer: the same pace, in proportion to the time it has shown.
    return took * crawlWindowMs < crawlBytes * span;
}
