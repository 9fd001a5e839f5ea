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

    // Monotonic milliseconds; the default is the process's elapsed time.
    using Clock = std::function<qint64()>;
    explicit cLoginBackoff(Clock clock = Clock());

    // Milliseconds the address must still wait (its own hold or the total
    // one); 0 when it may try.
    qint64 heldForMs(const QHostAddress& peer);
    // Takes the address's turn for one check: false (nothing taken) while it
    // is held. Each true is followed by one endCheck once the answer is in.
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
    void forgetOld(qint64 now);
    qint64 globalLeft(qint64 now);
    qint64 peerLeft(const QString& k, qint64 now) const;

    Clock m_clock;
    QMutex m_mutex;
    QHash<QString, Entry> m_table;
    int m_total = 0; // failures of the total run
    qint64 m_totalLastMs = 0;
    int m_inFlight = 0; // checks begun, not ended
    qint64 m_nextTurnMs = 0; // the next attempt of any address, past the burst
};
