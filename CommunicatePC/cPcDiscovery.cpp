/*
 * Decides which discovery requests get an answer and spreads the answers over time. offer puts a
 * request in the sender's Peer, takeTurn picks the address to answer now and records the answer
 * both there and in m_all, and nextTurnIn tells the caller how long to wait before trying again.
 * Old entries are dropped when a call comes across them, not by a timer. Times are appended as
 * they come, so the lists run from oldest to newest as long as the caller's clock does not go
 * back.
 */
#include "cPcDiscovery.h"

bool cPcDiscovery::isRequest(const QByteArray& datagram)
{
    static const QByteArray request("Ask Ravelstock IP");
    if (datagram.size() > maxRequestBytes || !datagram.startsWith(request))
        return false;
    // Anything else after the phrase refuses the datagram, so "Ask Ravelstock IP2" is no request.
    for (int i = request.size(); i < datagram.size(); ++i) {
        const char c = datagram.at(i);
        if (c != '\0' && c != '\r' && c != '\n')
            return false;
    }
    return true;
}

bool cPcDiscovery::isOwnAddress(const QHostAddress& address, const QList<QHostAddress>& own)
{
    bool ok = false;
    // A dual-stack socket may report an IPv4 sender as ::ffff:192.168.1.5. Comparing the IPv4
    // numbers matches it with the plain form; other addresses are compared as they are.
    const quint32 v4 = address.toIPv4Address(&ok);
    for (const QHostAddress& a : own) {
        bool mine = false;
        const quint32 o4 = a.toIPv4Address(&mine);
        if (ok && mine ? v4 == o4 : a.isEqual(address))
            return true;
    }
    return false;
}

bool cPcDiscovery::before(const Peer& a, const Peer& b)
{
    if (a.answered != b.answered)
        return !a.answered;
    if (a.answered && a.lastAnswer != b.lastAnswer)
        return a.lastAnswer < b.lastAnswer;
    return a.order < b.order;
}

void cPcDiscovery::trim(Peer& peer, qint64 nowMs) const
{
    while (!peer.answers.isEmpty() && nowMs - peer.answers.first() >= windowMs)
        peer.answers.removeFirst();
    // waitingSince is the time of the latest request, so the waiting requests of an address lapse
    // together.
    if (peer.waiting > 0 && nowMs - peer.waitingSince >= waitMs)
        peer.waiting = 0;
}

void cPcDiscovery::trimTotal(qint64 nowMs)
{
    while (!m_all.isEmpty() && nowMs - m_all.first() >= windowMs)
        m_all.removeFirst();
}

qint64 cPcDiscovery::placeIn(qint64 nowMs) const
{
    qint64 in = 0;
    // The 32nd newest answer decides: a place frees when it leaves the window. Callers run
    // trimTotal first, so what remains is younger than windowMs and this is above zero.
    if (m_all.size() >= answersInTotal)
        in = m_all.at(m_all.size() - answersInTotal) + windowMs - nowMs;
    if (m_all.size() >= answersInBurst) {
        const qint64 burst = m_all.at(m_all.size() - answersInBurst);
        // If the eighth newest answer was given at 900 and it is now 1000, the next may go at
        // 1150, in 150 ms. The longer of the two waits counts.
        if (nowMs - burst < burstMs)
            in = qMax(in, burst + burstMs - nowMs);
    }
    return in;
}

bool cPcDiscovery::makeRoom(qint64 nowMs)
{
    for (auto it = m_peers.begin(); it != m_peers.end();) {
        trim(*it, nowMs);
        const bool forgotten = it->answers.isEmpty() && it->waiting == 0
            && (!it->answered || nowMs - it->lastAnswer >= rememberMs);
        it = forgotten ? m_peers.erase(it) : std::next(it);
    }
    if (m_peers.size() < maxAddresses)
        return true;
    // Every place is taken within rememberMs. An address with answers in the
    // window keeps its place (its bound counts them). Otherwise one that
    // does not wait, answered longest ago, goes; else the waiting one last
    // in turn, when it was answered before (the newcomer, never answered,
    // would go first).
    const auto rather = [](const Peer& a, const Peer& b) {
        if ((a.waiting > 0) != (b.waiting > 0))
            return a.waiting == 0;
        // The arguments are swapped on purpose: among waiting addresses the one whose turn would
        // come last is given up.
        return a.waiting > 0 ? before(b, a) : a.lastAnswer < b.lastAnswer;
    };
    auto drop = m_peers.end();
    for (auto it = m_peers.begin(); it != m_peers.end(); ++it)
        if (it->answers.isEmpty() && (drop == m_peers.end() || rather(*it, *drop)))
            drop = it;
    if (drop == m_peers.end() || (drop->waiting > 0 && !drop->answered))
        return false;
    m_peers.erase(drop);
    return true;
}

bool cPcDiscovery::offer(const QHostAddress& sender, quint16 senderPort, qint64 nowMs)
{
    if (sender.isNull() || senderPort == m_answerPort)
        return false;
    auto it = m_peers.find(sender);
    if (it == m_peers.end()) {
        if (m_peers.size() >= maxAddresses && !makeRoom(nowMs))
            return false;
        it = m_peers.insert(sender, Peer());
    }
    Peer& peer = *it;
    trim(peer, nowMs);
    // Two answers in the window and two requests waiting already make four, so a fifth request is
    // refused.
    if (peer.answers.size() + peer.waiting >= answersPerAddress)
        return false;
    // Later requests keep the place of the first, so asking often does not move an address forward
    // or back.
    if (peer.waiting++ == 0)
        peer.order = ++m_arrivals;
    peer.waitingSince = nowMs;
    return true;
}

QHostAddress cPcDiscovery::takeTurn(qint64 nowMs)
{
    trimTotal(nowMs);
    if (placeIn(nowMs) > 0)
        return QHostAddress();
    auto best = m_peers.end();
    for (auto it = m_peers.begin(); it != m_peers.end(); ++it) {
        trim(*it, nowMs);
        if (it->waiting > 0 && it->answers.size() < answersPerAddress
            && (best == m_peers.end() || before(*it, *best)))
            best = it;
    }
    if (best == m_peers.end())
        return QHostAddress();
    // With more requests waiting, the address takes a new arrival number behind those already
    // queued.
    if (--best->waiting > 0)
        best->order = ++m_arrivals;
    best->answers.append(nowMs);
    best->lastAnswer = nowMs;
    best->answered = true;
    m_all.append(nowMs);
    return best.key();
}

qint64 cPcDiscovery::nextTurnIn(qint64 nowMs)
{
    trimTotal(nowMs);
    bool waits = false;
    for (auto it = m_peers.begin(); it != m_peers.end() && !waits; ++it) {
        trim(*it, nowMs);
        waits = it->waiting > 0;
    }
    // 0 means that there is a place now.
    return waits ? placeIn(nowMs) : -1;
}
