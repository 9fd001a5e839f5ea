#pragma once

#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QString>

#include <functional>

// Wrong-password back-off held per peer address, so that opening fresh
// connections does not reset it, and in total over all addresses, so that
// many addresses do not multiply the guesses. After the n-th consecutive
// wrong password an address is held for 0.5 s doubling up to 16 s; while
// held, its attempts are refused unchecked. Summed over every address, a
// burst of globalBurst wrong passwords passes freely; after that one attempt
// is let through every 3 s, growing to every 12 s while the failures go on
// (10 000 guesses then take more than a day). Attempts that are being checked
// count as failures until their answer comes (beginCheck/endCheck), so that
// a crowd of addresses cannot all pass one gap at once.
//
// One object serves the whole recorder (every protocol asks the same one), so
// guessing on several protocols at once gains nothing. Past the burst the
// next turn is not first-come: an address that wants one says so (askTurn)
// and, when the turn is free, it goes to the waiting address with the fewest
// wrong passwords, then the fewest attempts lately, then the one waiting
// longest; it is kept for that address for turnKeptMs. So one address's many
// guesses do not starve another's single login, and an honest login waits
// for about one turn whatever a crowd of guessers does. An address stops
// waiting when it has not asked for waitingMs.
//
// The address table is bounded: when full, the entry with the oldest failure
// whose hold has passed goes; a held address is never forgotten (the newcomer
// is then counted only in the total). A failure run is forgotten after 10
// minutes without a failure, or at a right password (the total run only after
// the 10 quiet minutes). Any thread.
class cLoginBackoff
{
public:
    static constexpr int maxPeers = 256;
    static constexpr qint64 memoryMs = 10 * 60 * 1000;
    static constexpr int globalBurst = 10;
    // A waiting address that has not asked again for this long has gone.
    static constexpr qint64 waitingMs = 2000;
    // The free turn waits this long for the address it was given to.
    static constexpr qint64 turnKeptMs = 2000;
    static constexpr int maxWaiting = 1024;
    // Addresses whose attempts are counted (fewest first when full).
    static constexpr int maxAskers = 4096;

    // Monotonic milliseconds; the default is the process's elapsed time.
    using Clock = std::function<qint64()>;
    explicit cLoginBackoff(Clock clock = Clock());

    // Milliseconds the address must still wait (its own hold, the total one,
    // or the free turn kept for another address); 0 when it may try.
    qint64 heldForMs(const QHostAddress& peer);
    // Like heldForMs, and the address waits for the next turn of all
    // addresses from now on (asking again keeps it waiting). newAttempt: a
    // password of its own (a PASS, a password write), counted against the
    // address's place in the queue; false for a held attempt asking again.
    qint64 askTurn(const QHostAddress& peer, bool newAttempt);
    // Takes the address's turn for one check: false (nothing taken, the
    // address waits as with askTurn) while it is held or the turn is
    // another's. Each true is followed by one endCheck once the answer is in.
    bool beginCheck(const QHostAddress& peer);
    void endCheck();
    // Records a wrong password. True when it is one to log: the first of a
    // run of failures over all addresses, and the 10th, 100th, 1000th...
    // (totalFailures() gives the count); false for the others.
    bool failed(const QHostAddress& peer);
    void succeeded(const QHostAddress& peer);
    // Consecutive failures of the address's current run.
    int failures(const QHostAddress& peer);
    // Failures of the current run summed over all addresses.
    int totalFailures();
    int size();
    // How much the address has guessed lately: its wrong passwords and its
    // attempts but the first (0 for one that has tried once). By address key.
    int suspicion(const QString& key);
    // Addresses waiting for a turn now.
    int waitingCount();

    static qint64 holdMsAfter(int failures);
    // The wait between attempts of all addresses after this many failures
    // (checks under way included) of the total run.
    static qint64 globalHoldMsAfter(int failures);
    // IPv4 mapped into IPv6 counts as its IPv4 address.
    static QString key(const QHostAddress& peer);

private:
    struct Entry
    {
        int count = 0;
        qint64 lastMs = 0;
    };
    struct Waiter
    {
        qint64 sinceMs = 0;
        qint64 seenMs = 0;
    };
    struct Asks
    {
        int count = 0;
        qint64 lastMs = 0;
    };
    void forgetOld(qint64 now);
    qint64 globalLeft(qint64 now);
    qint64 peerLeft(const QString& k, qint64 now) const;
    // The free turn's address, chosen now if none is kept; "" when no one waits.
    QString turnHolder(qint64 now);
    void wait(const QString& k, qint64 now);
    void countAsk(const QString& k, qint64 now);
    // Fewer wrong passwords, then fewer attempts, then waiting longer.
    bool ranksBefore(const QString& a, const QString& b, qint64 now) const;
    int failuresOf(const QString& k, qint64 now) const;
    int asksOf(const QString& k, qint64 now) const;
    // The turn is free once the wait after the last one has passed; 0 then.
    qint64 turnLeft(const QString& k, qint64 now);

    Clock m_clock;
    QMutex m_mutex;
    QHash<QString, Entry> m_table;
    int m_total = 0; // failures of the total run
    qint64 m_totalLastMs = 0;
    int m_inFlight = 0; // checks begun, not ended
    qint64 m_nextTurnMs = 0; // the next attempt of any address, past the burst
    QHash<QString, Waiter> m_waiting;
    QHash<QString, Asks> m_asks;
    QString m_keptFor; // the free turn's address, while turnKeptMs lasts
    qint64 m_keptUntilMs = 0;
};
