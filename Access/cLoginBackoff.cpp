#include "Access/cLoginBackoff.h"

#include <QElapsedTimer>
#include <QMutexLocker>

namespace {

constexpr qint64 globalFirstHoldMs = 3000;
constexpr qint64 globalLongestHoldMs = 12000;
// Failures past the burst at each step of the total hold.
constexpr int globalStep = 20;

bool worthLogging(int total)
{
    if (total == 1)
        return true;
    int n = total;
    while (n >= 10 && n % 10 == 0)
        n /= 10;
    return n == 1;
}

} // namespace

cLoginBackoff::cLoginBackoff(Clock clock)
    : m_clock(std::move(clock))
{
    if (!m_clock) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        // Starts above the longest hold, so that "no failure yet" is never recent.
        m_clock = [timer] { return timer->elapsed() + memoryMs; };
    }
}

qint64 cLoginBackoff::holdMsAfter(int failures)
{
    if (failures <= 0)
        return 0;
    return qint64(500) << qMin(failures - 1, 5);
}

qint64 cLoginBackoff::globalHoldMsAfter(int failures)
{
    if (failures <= globalBurst)
        return 0;
    const int steps = (failures - globalBurst - 1) / globalStep;
    return qMin(globalLongestHoldMs, globalFirstHoldMs << qMin(steps, 2));
}

QString cLoginBackoff::key(const QHostAddress& peer)
{
    bool ok = false;
    const quint32 v4 = peer.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : peer.toString();
}

void cLoginBackoff::forgetOld(qint64 now)
{
    for (auto it = m_table.begin(); it != m_table.end();) {
        if (now - it->lastMs > memoryMs)
            it = m_table.erase(it);
        else
            ++it;
    }
}

qint64 cLoginBackoff::globalLeft(qint64 now)
{
    if (m_inFlight == 0 && m_total > 0 && now - m_totalLastMs > memoryMs) {
        m_total = 0;
        m_nextTurnMs = 0;
    }
    if (m_total + m_inFlight < globalBurst)
        return 0;
    return qMax<qint64>(0, m_nextTurnMs - now);
}

qint64 cLoginBackoff::peerLeft(const QString& k, qint64 now) const
{
    const auto it = m_table.constFind(k);
    if (it == m_table.constEnd())
        return 0;
    return qMax<qint64>(0, it->lastMs + holdMsAfter(it->count) - now);
}

qint64 cLoginBackoff::heldForMs(const QHostAddress& peer)
{
    QMutexLocker locker(&m_mutex);
    const qint64 now = m_clock();
    return qMax(peerLeft(key(peer), now), globalLeft(now));
}

bool cLoginBackoff::beginCheck(const QHostAddress& peer)
{
    QMutexLocker locker(&m_mutex);
    const qint64 now = m_clock();
    if (peerLeft(key(peer), now) > 0 || globalLeft(now) > 0)
        return false;
    ++m_inFlight;
    // Counted as failing until its answer comes: the next turn of anyone
    // waits as if it had.
    const qint64 hold = globalHoldMsAfter(m_total + m_inFlight);
    if (hold > 0)
        m_nextTurnMs = now + hold;
    return true;
}

void cLoginBackoff::endCheck()
{
    QMutexLocker locker(&m_mutex);
    if (m_inFlight > 0)
        --m_inFlight;
}

bool cLoginBackoff::failed(const QHostAddress& peer)
{
    QMutexLocker locker(&m_mutex);
    const qint64 now = m_clock();
    globalLeft(now); // ends a total run that has been quiet long enough
    ++m_total;
    m_totalLastMs = now;
    const qint64 hold = globalHoldMsAfter(m_total + m_inFlight);
    if (hold > 0)
        m_nextTurnMs = qMax(m_nextTurnMs, now + hold);

    const QString k = key(peer);
    auto it = m_table.find(k);
    if (it != m_table.end() && now - it->lastMs > memoryMs) {
        m_table.erase(it);
        it = m_table.end();
    }
    if (it == m_table.end()) {
        if (m_table.size() >= maxPeers)
            forgetOld(now);
        if (m_table.size() >= maxPeers) {
            // The oldest whose hold has passed; a held address stays held.
            auto oldest = m_table.end();
            for (auto i = m_table.begin(); i != m_table.end(); ++i) {
                if (i->lastMs + holdMsAfter(i->count) > now)
                    continue;
                if (oldest == m_table.end() || i->lastMs < oldest->lastMs)
                    oldest = i;
            }
            if (oldest == m_table.end())
                return worthLogging(m_total);
            m_table.erase(oldest);
        }
        it = m_table.insert(k, Entry());
    }
    ++it->count;
    it->lastMs = now;
    return worthLogging(m_total);
}

void cLoginBackoff::succeeded(const QHostAddress& peer)
{
    QMutexLocker locker(&m_mutex);
    m_table.remove(key(peer));
}

int cLoginBackoff::failures(const QHostAddress& peer)
{
    QMutexLocker locker(&m_mutex);
    const auto it = m_table.constFind(key(peer));
    if (it == m_table.constEnd() || m_clock() - it->lastMs > memoryMs)
        return 0;
    return it->count;
}

int cLoginBackoff::totalFailures()
{
    QMutexLocker locker(&m_mutex);
    globalLeft(m_clock());
    return m_total;
}

int cLoginBackoff::size()
{
    QMutexLocker locker(&m_mutex);
    return m_table.size();
}
