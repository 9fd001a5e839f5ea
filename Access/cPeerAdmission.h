#pragma once

#include <QHash>
#include <QHostAddress>
#include <QString>

#include <functional>

// Who gets a place on a bounded network server. Places are capped in total,
// per peer address, and for connections that have not logged in yet. When a
// newcomer finds a cap reached, it takes the place of the connection that has
// been idle longest among those whose leaving frees that cap (of its own
// address, not logged in, or any): an address that logged in within the last
// 10 minutes goes last, and of the others the one admitted most often since
// it was last away for 10 s (without a connection here) first, so a crowd
// that never logs in or reconnects again and again displaces only its own
// kind, not a client that has just come, however long each of its connections
// is held. A connection that was served (logged in, a request answered) and
// ended by its peer is no return of a crowd, unless its address is guessing
// passwords when it leaves (the suspicion below): its arrival is taken back,
// so a master that connects anew for every read ranks as one that stays. Pinned
// connections (a transfer running) are never taken. When a
// suspicion is set (the shared password budget's count of an address's wrong
// passwords and attempts), it adds to the arrivals, so that a crowd guessing
// passwords takes its own places and not an honest client's. A connection
// whose password waits for its turn or its check goes after the others of its
// rank, and of those the one that began to wait last goes first: waiting on
// the server is not idleness. Only what the server calls activity (a whole
// request, an accepted command) restarts a connection's idle clock: bytes
// alone do not.
// No sockets here; one object per server, used from that server's thread.
class cPeerAdmission
{
public:
    struct Limits
    {
        int total = 32;
        int perAddress = 4;
        // Places for connections not logged in; total when every place is.
        int notLoggedIn = 32;
    };
    // Monotonic milliseconds; the default is the process's elapsed time.
    using Clock = std::function<qint64()>;
    // How suspect an address (by cLoginBackoff::key) is; 0 for none.
    using Suspicion = std::function<int(const QString& key)>;

    cPeerAdmission();
    explicit cPeerAdmission(const Limits& limits, Clock clock = Clock());

    void setLimits(const Limits& limits) { m_limits = limits; }
    const Limits& limits() const { return m_limits; }
    void setSuspicion(Suspicion suspicion) { m_suspicion = std::move(suspicion); }
    // Forgets every connection and address; limits, clock and suspicion stay.
    void clear();

    // For a newcomer from peer: Admit with no one to leave, Replace when the
    // connection `leaves` must go first, Refuse when no place can be made.
    enum class Verdict { Admit, Replace, Refuse };
    struct Decision
    {
        Verdict verdict = Verdict::Admit;
        quint64 leaves = 0;
    };
    Decision consider(const QHostAddress& peer) const;

    // id: the server's own number for the connection, unique while it lives.
    void add(quint64 id, const QHostAddress& peer, bool loggedIn = false);
    // Dropped: closed by the server (made room, idle, broken); ByItself:
    // closed by its peer.
    enum class Leaving { Dropped, ByItself };
    void remove(quint64 id, Leaving how = Leaving::Dropped);
    void touch(quint64 id);
    void setLoggedIn(quint64 id);
    // A request of it answered (on every answer: cheap).
    void setServed(quint64 id);
    void setPinned(quint64 id, bool pinned);
    // Its password waits for a turn or is being checked.
    void setWaiting(quint64 id, bool waiting);

    bool contains(quint64 id) const { return m_entries.contains(id); }
    int count() const { return m_entries.size(); }
    int countOf(const QHostAddress& peer) const;
    int notLoggedInCount() const;
    // Milliseconds since the connection's last activity (its arrival at first).
    qint64 idleMs(quint64 id) const;

private:
    struct Entry
    {
        QString peer;
        qint64 activeMs = 0;
        // Orders activities that the clock shows at one reading.
        quint64 activeTurn = 0;
        bool loggedIn = false;
        bool served = false;
        bool pinned = false;
        bool waiting = false;
        // When it began to wait, in the order of the clock's turns.
        quint64 waitingTurn = 0;
    };

    struct Arrivals
    {
        int count = 0;
        int here = 0; // its connections now
        qint64 lastMs = 0; // its last arrival or leaving
    };
    // Connections admitted per address since it was last away (no connection
    // here) for arrivalWindowMs.
    static constexpr qint64 arrivalWindowMs = 10000;
    static constexpr int maxArrivalEntries = 1024;
    static bool isAway(const Arrivals& a, qint64 now);
    static bool goesBefore(const Entry& a, const Entry& b);
    void countArrival(const QString& key, qint64 now);
    int arrivalsOf(const QString& key) const;
    // An address whose connection logged in within trustMs.
    static constexpr qint64 trustMs = 10 * 60 * 1000;
    bool loggedInLately(const QString& key) const;

    Limits m_limits;
    Clock m_clock;
    Suspicion m_suspicion;
    QHash<quint64, Entry> m_entries;
    QHash<QString, Arrivals> m_arrivals;
    QHash<QString, qint64> m_loggedIn;
    quint64 m_turns = 0;
};
