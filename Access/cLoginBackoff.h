#pragma once

#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QString>

#include <functional>

// Wrong-password back-off held per peer address, so that opening fresh
// connections does not reset it. After the n-th consecutive wrong password an
// address is held for 0.5 s doubling up to 16 s; while held, its attempts are
// refused unchecked. The table is bounded: when full, the entry with the
// oldest failure goes. A failure run is forgotten after 10 minutes without a
// failure, or at a right password. Any thread.
class cLoginBackoff
{
public:
    static constexpr int maxPeers = 256;
    static constexpr qint64 memoryMs = 10 * 60 * 1000;

    // Monotonic milliseconds; the default is the process's elapsed time.
    using Clock = std::function<qint64()>;
    explicit cLoginBackoff(Clock clock = Clock());

    // Milliseconds the address must still wait; 0 when it may try.
    qint64 heldForMs(const QHostAddress& peer);
    // Records a wrong password. True when it starts a run of failures (the
    // one to log), false for the following ones of the same run.
    bool failed(const QHostAddress& peer);
    void succeeded(const QHostAddress& peer);
    // Consecutive failures of the address's current run.
    int failures(const QHostAddress& peer);
    int size();

    static qint64 holdMsAfter(int failures);
    // IPv4 mapped into IPv6 counts as its IPv4 address.
    static QString key(const QHostAddress& peer);

private:
    struct Entry
    {
        int count = 0;
        qint64 lastMs = 0;
    };
    void forgetOld(qint64 now);

    Clock m_clock;
    QMutex m_mutex;
    QHash<QString, Entry> m_table;
};
