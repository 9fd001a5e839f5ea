#include "Access/cPeerAdmission.h"

#include "Access/cLoginBackoff.h"

#include <QElapsedTimer>

#include <memory>
#include <tuple>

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
    int bestArrivals = 0;
    bool bestTrusted = false;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        const Entry& e = it.value();
        if (e.pinned || (addressFull && e.peer != key) || (waitingFull && e.loggedIn))
            continue;
        // The address that connects (or guesses) most often goes first: a
        // peer that reconnects again and again takes places from its own
        // kind, not from a client still logging in. Among equals one whose
        // password waits goes after the others (goesBefore), then the idlest
        // first. An address that has logged in lately goes last of all.
        // Each one here has arrived at least once since it was last away, a
        // client that came a moment ago as much as one held for long.
        const bool trusted = loggedInLately(e.peer);
        const int arrivals = arrivalsOf(e.peer) + (m_suspicion ? m_suspicion(e.peer) : 0);
        const bool before = !best || (bestTrusted && !trusted)
            || (bestTrusted == trusted
                && (arrivals > bestArrivals || (arrivals == bestArrivals && goesBefore(e, *best))));
        if (before) {
            best = &e;
            bestId = it.key();
            bestArrivals = arrivals;
            bestTrusted = trusted;
        }
    }
    if (!best)
        return { Verdict::Refuse, 0 };
    return { Verdict::Replace, bestId };
}

bool cPeerAdmission::goesBefore(const Entry& a, const Entry& b)
{
    // Of equals, the one not waiting and idlest first; of waiting ones the
    // one that began to wait last, so a client waiting its turn for long
    // keeps its place against guessers whose passwords come again and again.
    const auto order = [](const Entry& e) {
        return e.waiting ? std::make_tuple(true, qint64(0), quint64(0) - e.waitingTurn)
                         : std::make_tuple(false, e.activeMs, e.activeTurn);
    };
    return order(a) < order(b);
}

void cPeerAdmission::add(quint64 id, const QHostAddress& peer, bool loggedIn)
{
    Entry e;
    e.peer = cLoginBackoff::key(peer);
    e.activeMs = m_clock();
    e.activeTurn = ++m_turns;
    e.loggedIn = loggedIn;
    m_entries.insert(id, e);
    countArrival(e.peer, e.activeMs);
}

void cPeerAdmission::countArrival(const QString& key, qint64 now)
{
    if (m_arrivals.size() >= maxArrivalEntries && !m_arrivals.contains(key)) {
        for (auto it = m_arrivals.begin(); it != m_arrivals.end();)
            it = isAway(*it, now) ? m_arrivals.erase(it) : std::next(it);
        // Thousands of addresses within one window: forget those not here
        // now rather than grow; the choice falls back to the idlest for them.
        // The ones here stay, as many as there are places.
        if (m_arrivals.size() >= maxArrivalEntries) {
            for (auto it = m_arrivals.begin(); it != m_arrivals.end();)
                it = it->here == 0 ? m_arrivals.erase(it) : std::next(it);
        }
    }
    Arrivals& a = m_arrivals[key];
    if (isAway(a, now))
        a.count = 0;
    ++a.count;
    ++a.here;
    a.lastMs = now;
}

bool cPeerAdmission::isAway(const Arrivals& a, qint64 now)
{
    return a.here == 0 && now - a.lastMs >= arrivalWindowMs;
}

int cPeerAdmission::arrivalsOf(const QString& key) const
{
    const auto it = m_arrivals.constFind(key);
    if (it == m_arrivals.constEnd() || isAway(*it, m_clock()))
        return 0;
    return it->count;
}

void cPeerAdmission::remove(quint64 id, Leaving how)
{
    const auto it = m_entries.constFind(id);
    if (it == m_entries.constEnd())
        return;
    // Away from its leaving on, not from its arrival: a connection held for
    // long and closed comes back as the same visitor.
    const auto a = m_arrivals.find(it->peer);
    if (a != m_arrivals.end()) {
        a->here = qMax(0, a->here - 1);
        // Judged at its leaving, after its passwords' verdicts: an answer
        // to an address guessing passwords proves nothing of it.
        const bool suspect = m_suspicion && m_suspicion(it->peer) > 0;
        if (it->served && how == Leaving::ByItself && !suspect)
            a->count = qMax(0, a->count - 1);
        a->lastMs = m_clock();
    }
    m_entries.erase(it);
}

void cPeerAdmission::touch(quint64 id)
{
    const auto it = m_entries.find(id);
    if (it != m_entries.end()) {
        it->activeMs = m_clock();
        it->activeTurn = ++m_turns;
    }
}

void cPeerAdmission::setLoggedIn(quint64 id)
{
    const auto it = m_entries.find(id);
    if (it == m_entries.end())
        return;
    it->loggedIn = true;
    it->served = true;
    const qint64 now = m_clock();
    if (m_loggedIn.size() >= maxArrivalEntries && !m_loggedIn.contains(it->peer)) {
        for (auto t = m_loggedIn.begin(); t != m_loggedIn.end();)
            t = now - t.value() >= trustMs ? m_loggedIn.erase(t) : std::next(t);
        if (m_loggedIn.size() >= maxArrivalEntries)
            m_loggedIn.clear();
    }
    m_loggedIn.insert(it->peer, now);
}

void cPeerAdmission::setServed(quint64 id)
{
    const auto it = m_entries.find(id);
    if (it != m_entries.end())
        it->served = true;
}

bool cPeerAdmission::loggedInLately(const QString& key) const
{
    const auto it = m_loggedIn.constFind(key);
    return it != m_loggedIn.constEnd() && m_clock() - it.value() < trustMs;
}

void cPeerAdmission::clear()
{
    m_entries.clear();
    m_arrivals.clear();
    m_loggedIn.clear();
}

void cPeerAdmission::setWaiting(quint64 id, bool waiting)
{
    const auto it = m_entries.find(id);
    if (it == m_entries.end())
        return;
    if (waiting && !it->waiting)
        it->waitingTurn = ++m_turns;
    it->waiting = waiting;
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
