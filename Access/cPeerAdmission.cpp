#include "Access/cPeerAdmission.h"

#include "Access/cLoginBackoff.h"

#include <QElapsedTimer>

#include <memory>

cPeerAdmission::cPeerAdmission()
    : cPeerAdmission(Limits())
{
}

cPeerAdmission::cPeerAdmission(const Limits& limits, Clock clock)
    : m_limits(limits)
    , m_clock(std::move(clock))
{
    if (!m_clock) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        m_clock = [timer] { return timer->elapsed(); };
    }
}

cPeerAdmission::Decision cPeerAdmission::consider(const QHostAddress& peer) const
{
    const QString key = cLoginBackoff::key(peer);
    const bool addressFull = countOf(peer) >= qMax(1, m_limits.perAddress);
    const bool waitingFull = notLoggedInCount() >= qMax(1, m_limits.notLoggedIn);
    const bool totalFull = count() >= qMax(1, m_limits.total);
    if (!addressFull && !waitingFull && !totalFull)
        return {};
    // Who leaves must free every cap the newcomer would break.
    const Entry* best = nullptr;
    quint64 bestId = 0;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        const Entry& e = it.value();
        if (e.pinned || (addressFull && e.peer != key) || (waitingFull && e.loggedIn))
            continue;
        if (!best || e.activeMs < best->activeMs
            || (e.activeMs == best->activeMs && it.key() < bestId)) {
            best = &e;
            bestId = it.key();
        }
    }
    if (!best)
        return { Verdict::Refuse, 0 };
    return { Verdict::Replace, bestId };
}

void cPeerAdmission::add(quint64 id, const QHostAddress& peer, bool loggedIn)
{
    Entry e;
    e.peer = cLoginBackoff::key(peer);
    e.activeMs = m_clock();
    e.loggedIn = loggedIn;
    m_entries.insert(id, e);
}

void cPeerAdmission::remove(quint64 id)
{
    m_entries.remove(id);
}

void cPeerAdmission::touch(quint64 id)
{
    const auto it = m_entries.find(id);
    if (it != m_entries.end())
        it->activeMs = m_clock();
}

void cPeerAdmission::setLoggedIn(quint64 id)
{
    const auto it = m_entries.find(id);
    if (it != m_entries.end())
        it->loggedIn = true;
}

void cPeerAdmission::setPinned(quint64 id, bool pinned)
{
    const auto it = m_entries.find(id);
    if (it != m_entries.end())
        it->pinned = pinned;
}

int cPeerAdmission::countOf(const QHostAddress& peer) const
{
    const QString key = cLoginBackoff::key(peer);
    int n = 0;
    for (const Entry& e : m_entries)
        n += e.peer == key ? 1 : 0;
    return n;
}

int cPeerAdmission::notLoggedInCount() const
{
    int n = 0;
    for (const Entry& e : m_entries)
        n += e.loggedIn ? 0 : 1;
    return n;
}

qint64 cPeerAdmission::idleMs(quint64 id) const
{
    const auto it = m_entries.constFind(id);
    return it == m_entries.constEnd() ? 0 : m_clock() - it->activeMs;
}
