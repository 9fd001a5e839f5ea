#pragma once

#include <QMutex>

#ifndef RAVELSTOCK_LOCK_RANKS
#define RAVELSTOCK_LOCK_RANKS 0
#endif

class QWaitCondition;

// Ranks of the registry mutexes, in the lock order of ARCHITECTURE.md: a
// thread may only take a mutex of a higher rank than every one it holds.
enum class LockRank : int {
    Devices = 10, // mListDev
    Setpoints = 20, // mListUstvok
    AnalogOut = 30, // mListAnalogOut: an output looks its source up under it
    AnalogIn = 31, // mListAnalogIn
    Freq = 32, // mListFreq
    Steel = 40, // mListSteel
    Relays = 50, // mListRelay
    Math = 60, // mListMath
    Modbus = 61, // mListModbus
    Mnemo = 70, // mListMnemoChemas
    SystemOptions = 80, // mSysOpt
    Markers = 90, // mListMetka
    Archive = 91, // mutex_archive
    Leaf = 100, // mQTr: nothing else is taken while it is held
};

// A plain (non-recursive) mutex with a name and a rank. Built with
// RAVELSTOCK_LOCK_RANKS (the sanitizer and ThreadSanitizer builds) every
// thread keeps the list of ranked mutexes it holds, and a lock taken against
// the order, or a second lock of a held mutex, ends the program with both
// names on standard error. Otherwise it is a QMutex and nothing more.
//
// It is deliberately not a QMutex: `QMutexLocker l(&mListX)` does not compile
// (no conversion from cRankedMutex* to QBasicMutex*); write
// `cRankedLocker l(&mListX)`.
class cRankedMutex
{
public:
    constexpr cRankedMutex(const char* name, LockRank rank) noexcept
        : m_name(name)
        , m_rank(rank)
    {
    }
    cRankedMutex(const cRankedMutex&) = delete;
    cRankedMutex& operator=(const cRankedMutex&) = delete;

    const char* name() const { return m_name; }
    LockRank rank() const { return m_rank; }
    // True in the builds that check the order.
    static constexpr bool checked() { return RAVELSTOCK_LOCK_RANKS != 0; }
    // In the builds that check the order: ends the program with the mutex's
    // name and what (say, "changing a channel") on standard error unless this
    // thread holds it. Does nothing otherwise.
#if RAVELSTOCK_LOCK_RANKS
    bool heldByThisThread() const;
    void assertHeld(const char* what) const;
#else
    void assertHeld(const char*) const { }
#endif

#if RAVELSTOCK_LOCK_RANKS
    void lock();
    // Never blocks forever, so it is not judged by the order (a mutex the
    // thread holds gives false, as QMutex does); a success is held like a lock.
    bool tryLock(int timeoutMs = 0);
    void unlock();
    // Waits on the condition with this mutex held by the caller.
    bool wait(QWaitCondition& condition, unsigned long timeMs);
#else
    void lock()
    {
        m_mutex.lock();
    }
    bool tryLock(int timeoutMs = 0)
    {
        return m_mutex.tryLock(timeoutMs);
    }
    void unlock()
    {
        m_mutex.unlock();
    }
    bool wait(QWaitCondition& condition, unsigned long timeMs);
#endif

private:
    QMutex m_mutex;
    const char* m_name;
    LockRank m_rank;
};

// QMutexLocker for a ranked mutex (null: does nothing).
class cRankedLocker
{
public:
    explicit cRankedLocker(cRankedMutex* mutex)
        : m_mutex(mutex)
    {
        relock();
    }
    ~cRankedLocker() { unlock(); }
    cRankedLocker(const cRankedLocker&) = delete;
    cRankedLocker& operator=(const cRankedLocker&) = delete;

    void unlock()
    {
        if (m_mutex && m_locked) {
            m_locked = false;
            m_mutex->unlock();
        }
    }
    void relock()
    {
        if (m_mutex && !m_locked) {
            m_mutex->lock();
            m_locked = true;
        }
    }
    cRankedMutex* mutex() const { return m_mutex; }
    // Waits on the condition; the mutex is held again on return.
    bool wait(QWaitCondition& condition, unsigned long timeMs)
    {
        return m_mutex && m_locked && m_mutex->wait(condition, timeMs);
    }

private:
    cRankedMutex* m_mutex;
    bool m_locked = false;
};
