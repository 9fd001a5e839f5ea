#pragma once

#include <QtGlobal>

#include <deque>

// The pace of one download, from what its client has taken (the bytes its
// end acknowledged), sampled every sampleMs: a transfer that takes nothing
// for stallTimeoutMs is ended, and one that has run crawlWindowMs and took
// fewer than crawlBytes in the last crawlWindowMs crawls: it keeps its place
// no better than an idle connection. A GPRS modem at a few kB/s takes ten
// times crawlBytes in a window; a reader of one byte a second takes nothing
// once the buffers between are full. No sockets here.
class FtpTransferPace
{
public:
    static constexpr int sampleMs = 1000;
    static constexpr qint64 stallTimeoutMs = 30000;
    static constexpr qint64 crawlWindowMs = 10000;
    static constexpr qint64 crawlBytes = 5120;

    explicit FtpTransferPace(qint64 startMs);

    // What the client has taken by nowMs in all; a reading below an earlier
    // one counts as no progress.
    void sample(qint64 nowMs, qint64 taken);
    bool stalled(qint64 nowMs) const;
    bool crawling(qint64 nowMs) const;

private:
    struct Sample
    {
        qint64 ms;
        qint64 taken;
    };
    qint64 m_start;
    qint64 m_lastProgressMs;
    qint64 m_taken = 0;
    // Oldest first; the first one is at or before the start of the window.
    std::deque<Sample> m_samples;
};
