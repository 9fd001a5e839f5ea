/*
 * Decides when a peer address may have a password checked, from two waits: one after its own
 * failures, one after the failures of all addresses together. beginCheck takes a turn, failed or
 * succeeded records the answer, and endCheck gives back the place in m_inFlight. Once m_total plus
 * m_inFlight reaches globalBurst, a free turn is kept for one entry of m_waiting, picked by
 * turnHolder. The public methods that touch this state lock m_mutex; the private ones expect it
 * held and take the time as an argument, and must not call a locking method, as QMutex is not
 * recursive.
 */
#include "Access/cLoginBackoff.h"

#include <QElapsedTimer>
#include <QMutexLocker>

#include <tuple>

namespace {

constexpr qint64 globalFirstHoldMs = 3000;
constexpr qint64 globalLongestHoldMs = 12000;
// Failures past the burst at each step of the total hold.
constexpr int globalStep = 20;

// True for 1 and the powers of ten: 1000 is divided down to 1, while 20 stops at 2 and 110 at 11.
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
        // The lambda shares ownership of the timer, which keeps it alive as long as any copy of
        // the clock exists.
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
    // Failures 1, 2 and 3 give 500, 1000 and 2000 ms. The shift stops at 5, so the sixth and later
    // ones give 16000 and a long run cannot overflow.
    return qint64(500) << qMin(failures - 1, 5);
}

qint64 cLoginBackoff::globalHoldMsAfter(int failures)
{
    if (failures <= globalBurst)
        return 0;
    // The first 20 failures past the burst share a step: 11 to 30 give 3000 ms, 31 to 50 give
    // 6000, and from 51 on 12000.
    const int steps = (failures - globalBurst - 1) / globalStep;
    return qMin(globalLongestHoldMs, globalFirstHoldMs << qMin(steps, 2));
}

QString cLoginBackoff::key(const QHostAddress& peer)
{
    bool ok = false;
    const quint32 v4 = peer.toIPv4Address(&ok);
    // Both forms of an IPv4 peer give the same text, so they share one entry in each table.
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
    // A run does not end while a check is under way, since its answer may still add to it. Callers
    // run this before they read m_total, because it is what clears an expired run.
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
    // The age of the entry needs no test: the longest hold, 16 s, is over long before memoryMs.
    return qMax<qint64>(0, it->lastMs + holdMsAfter(it->count) - now);
}

qint64 cLoginBackoff::turnLeft(const QString& k, qint64 now)
{
    const qint64 left = globalLeft(now);
    if (left > 0 || m_total + m_inFlight < globalBurst)
        return left;
    const QString holder = turnHolder(now);
    // At least 1 while the turn is another's, because 0 tells the caller to go ahead. When no one
    // waits, the turn is free to whoever asks.
    return holder.isEmpty() || holder == k ? 0 : qMax<qint64>(1, m_keptUntilMs - now);
}

QString cLoginBackoff::turnHolder(qint64 now)
{
    if (!m_keptFor.isEmpty()) {
        // The keep holds only while its time lasts and the address is still waiting and has asked
        // within waitingMs. Otherwise the turn passes on, so an address that went away blocks the
        // others for 2 s at most.
        const auto kept = m_waiting.constFind(m_keptFor);
        if (now < m_keptUntilMs && kept != m_waiting.constEnd() && now - kept->seenMs < waitingMs)
            return m_keptFor;
        // It did not come for its turn: it goes to the back.
        m_waiting.remove(m_keptFor);
        m_keptFor.clear();
    }
    QString best;
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        if (now - it->seenMs >= waitingMs) {
            it = m_waiting.erase(it);
            continue;
        }
        // The scan drops addresses that stopped asking and finds the best of the rest in one pass,
        // so hash order does not affect the choice.
        if (best.isEmpty() || ranksBefore(it.key(), best, now))
            best = it.key();
        ++it;
    }
    if (!best.isEmpty()) {
        m_keptFor = best;
        m_keptUntilMs = now + turnKeptMs;
    }
    return best;
}

int cLoginBackoff::failuresOf(const QString& k, qint64 now) const
{
    const auto it = m_table.constFind(k);
    // Expired runs can still lie in m_table, so the age is tested on reading; an old run ranks
    // like none.
    return it == m_table.constEnd() || now - it->lastMs > memoryMs ? 0 : it->count;
}

int cLoginBackoff::asksOf(const QString& k, qint64 now) const
{
    const auto it = m_asks.constFind(k);
    return it == m_asks.constEnd() || now - it->lastMs > memoryMs ? 0 : it->count;
}

bool cLoginBackoff::ranksBefore(const QString& a, const QString& b, qint64 now) const
{
    const auto since = [this, now](const QString& k) {
        const auto it = m_waiting.constFind(k);
        // An address not yet in the queue counts as waiting from now, which lets wait compare a
        // newcomer with those already in line.
        return it == m_waiting.constEnd() ? now : it->sinceMs;
    };
    // Compared left to right: 0 failures and 5 attempts rank before 1 failure and 1 attempt,
    // however long either has waited. The key comes last so that two addresses never tie.
    return std::make_tuple(failuresOf(a, now), asksOf(a, now), since(a), a)
        < std::make_tuple(failuresOf(b, now), asksOf(b, now), since(b), b);
}

void cLoginBackoff::wait(const QString& k, qint64 now)
{
    const auto it = m_waiting.find(k);
    if (it != m_waiting.end()) {
        // Only seenMs moves on. sinceMs keeps the time of joining, so asking often neither gains
        // nor loses a place.
        it->seenMs = now;
        return;
    }
    if (m_waiting.size() >= maxWaiting) {
        for (auto w = m_waiting.begin(); w != m_waiting.end();)
            w = now - w->seenMs >= waitingMs ? m_waiting.erase(w) : std::next(w);
    }
    if (m_waiting.size() >= maxWaiting) {
        // Full of waiting addresses: the last in line makes room for one
        // that ranks before it.
        QString worst;
        // The address the free turn is kept for is passed over, since losing its entry would also
        // end its keep.
        for (auto w = m_waiting.cbegin(); w != m_waiting.cend(); ++w)
            if (w.key() != m_keptFor && (worst.isEmpty() || ranksBefore(worst, w.key(), now)))
                worst = w.key();
        // A newcomer that ranks no better than the last in line is left out, and can try again
        // with its next request.
        if (worst.isEmpty() || !ranksBefore(k, worst, now))
            return;
        m_waiting.remove(worst);
    }
    m_waiting.insert(k, { now, now });
}

void cLoginBackoff::countAsk(const QString& k, qint64 now)
{
    auto it = m_asks.find(k);
    if (it == m_asks.end()) {
        if (m_asks.size() >= maxAskers) {
            for (auto a = m_asks.begin(); a != m_asks.end();)
                a = now - a->lastMs > memoryMs ? m_asks.erase(a) : std::next(a);
        }
        if (m_asks.size() >= maxAskers) {
            // The address that asked least goes: the ones asking most stay known.
            auto least = m_asks.begin();
            for (auto a = m_asks.begin(); a != m_asks.end(); ++a)
                if (std::make_pair(a->count, a->lastMs)
                    < std::make_pair(least->count, least->lastMs))
                    least = a;
            m_asks.erase(least);
        }
        it = m_asks.insert(k, Asks());
    } else if (now - it->lastMs > memoryMs) {
        // An expired count starts again at zero, so the attempt being counted becomes the first.
        it->count = 0;
    }
    ++it->count;
    it->lastMs = now;
}

qint64 cLoginBackoff::heldForMs(const QHostAddress& peer)
{
    QMutexLocker locker(&m_mutex);
    const qint64 now = m_clock();
    const QString k = key(peer);
    qint64 left = globalLeft(now);
    // The counterpart of turnLeft for a mere question: it reports a turn kept for another address
    // but neither picks a holder nor puts the peer in the queue.
    if (left == 0 && m_total + m_inFlight >= globalBurst && !m_keptFor.isEmpty() && m_keptFor != k
        && now < m_keptUntilMs)
        left = m_keptUntilMs - now;
    return qMax(peerLeft(k, now), left);
}

qint64 cLoginBackoff::askTurn(const QHostAddress& peer, bool newAttempt)
{
    QMutexLocker locker(&m_mutex);
    const qint64 now = m_clock();
    const QString k = key(peer);
    if (newAttempt)
        countAsk(k, now);
    const qint64 own = peerLeft(k, now);
    // An address under its own hold does not join the queue, where it could be given a turn it may
    // not use. It is told the longer of the two waits.
    if (own > 0)
        return qMax(own, globalLeft(now));
    globalLeft(now); // ends a total run that has been quiet long enough
    if (m_total + m_inFlight >= globalBurst)
        wait(k, now);
    return turnLeft(k, now);
}

bool cLoginBackoff::beginCheck(const QHostAddress& peer)
{
    QMutexLocker locker(&m_mutex);
    const qint64 now = m_clock();
    const QString k = key(peer);
    if (peerLeft(k, now) > 0)
        return false;
    globalLeft(now);
    if (m_total + m_inFlight >= globalBurst) {
        // Joining before turnLeft lets this address compete for a turn that is free right now; if
        // it is refused, it is already in line.
        wait(k, now);
        if (turnLeft(k, now) > 0)
            return false;
    }
    ++m_inFlight;
    // The turn is used up, so the address leaves the queue and its keep ends; the next free turn
    // can go to another.
    m_waiting.remove(k);
    if (m_keptFor == k)
        m_keptFor.clear();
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
    // Stopping at zero matters because a negative value would lower the sum compared with
    // globalBurst.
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
    // A run that has gone quiet is removed first, so this failure starts a new one at 1.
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
                // Erasing an entry still on hold would let that address try again at once.
                if (i->lastMs + holdMsAfter(i->count) > now)
                    continue;
                if (oldest == m_table.end() || i->lastMs < oldest->lastMs)
                    oldest = i;
            }
            // All entries are on hold, so this failure stays in m_total only and the address gets
            // no hold of its own.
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
    const QString k = key(peer);
    // Clears what counts against this address, so it next ranks like a new one. m_total stays, so
    // a correct login does not shorten the wait of the others.
    m_table.remove(k);
    m_asks.remove(k);
    m_waiting.remove(k);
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
    // Called for its side effect: an expired total run is cleared before the count is read.
    globalLeft(m_clock());
    return m_total;
}

int cLoginBackoff::size()
{
    QMutexLocker locker(&m_mutex);
    // Includes expired runs that have not been removed yet, so it can exceed the number of
    // addresses with a current run.
    return m_table.size();
}

int cLoginBackoff::suspicion(const QString& k)
{
    QMutexLocker locker(&m_mutex);
    const qint64 now = m_clock();
    // An address's first attempt is not held against it: a client whose one
    // password waits ranks with those that have not tried.
    return failuresOf(k, now) + qMax(0, asksOf(k, now) - 1);
}

int cLoginBackoff::waitingCount()
{
    QMutexLocker locker(&m_mutex);
    const qint64 now = m_clock();
    int n = 0;
    for (const Waiter& w : qAsConst(m_waiting))
        n += now - w.seenMs < waitingMs ? 1 : 0;
    return n;
}
