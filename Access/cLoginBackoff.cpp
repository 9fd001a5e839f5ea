#include "Access/cLoginBackoff.h"

#include <QElapsedTimer>
#include <QMutexLocker>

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

qint64 cLoginBackoff::heldForMs(const QHostAddress& peer)
{
    QMutexLocker locker(&m_mutex);
    const auto it = m_table.constFind(key(peer));
    if (it == m_table.constEnd())
        return 0;
    const qint64 left = it->lastMs + holdMsAfter(it->count) - m_clock();
    return qMax<qint64>(0, left);
}

bool cLoginBackoff::failed(const QHostAddress& peer)
{
    QMutexLocker locker(&m_mutex);
    const qint64 now = m_clock();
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
            auto oldest = m_table.begin();
            for (auto i = m_table.begin(); i != m_table.end(); ++i)
                if (i->lastMs < oldest->lastMs)
                    oldest = i;
            m_table.erase(oldest);
        }
        it = m_table.insert(k, Entry());
    }
    ++it->count;
    it->lastMs = now;
    return it->count == 1;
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

int cLoginBackoff::size()
{
    QMutexLocker locker(&m_mutex);
    return m_table.size();
}
