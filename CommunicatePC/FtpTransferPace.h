#pragma once

#include <QtGlobal>

#include <deque>

// The pace of one transfer, from what its client has taken (the bytes its
// end acknowledged), sampled every sampleMs: a transfer that takes nothing
// for stallTimeoutMs is ended, and one that crawls keeps its place no better
// than an idle connection. Its pace counts from its first fillMs on (what
// comes before fills the buffers between, as much as the client's system
// takes, read or not) and is judged from judgedFromMs on: it crawls when it
// took fewer than crawlBytes in the last crawlWindowMs, or, while it is
// younger than that, fewer in proportion (512 bytes a second). A GPRS modem
// at a few kB/s takes several times that every second; a reader of one byte
// a second, or one that took only its buffers' worth, crawls a second and a
// half after it began. No sockets here.
class FtpTransferPace
{
public:
    static constexpr int sampleMs = 1000;
    static constexpr qint64 stallTimeoutMs = 30000;
    static constexpr qint64 crawlWindowMs = 10000;
    static constexpr qint64 crawlBytes = 5120;
    static constexpr qint64 fillMs = 500;
    static constexpr qint64 judgedFromMs = 1500;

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
    bool m_filled = false;
    // From the end of the fill on, oldest first; the first one is at or
    // before the start of the window.
    std::deque<Sample> m_samples;
};
