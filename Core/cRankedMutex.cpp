#include "Core/cRankedMutex.h"

#include <QWaitCondition>

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
// Qt's own mutex code is not instrumented: tell ThreadSanitizer what a
// registry mutex does, so data guarded by one is seen as guarded. Told under
// an address of its own, not the QMutex's inside (at the same address), which
// the test programs annotate themselves (tests/support/TsanQtSync.cpp).
#define RANKED_TSAN(call) call
#else
#define RANKED_TSAN(call)
#endif

#if RAVELSTOCK_LOCK_RANKS

namespace {

// The ranked mutexes this thread holds, in the order taken. Registry code
// never holds more than a handful at once.
constexpr int maxHeld = 16;
struct HeldLocks
{
    const cRankedMutex* mutex[maxHeld];
    int count = 0;
};
thread_local HeldLocks held;

[[noreturn]] void lockFault(const char* what, const cRankedMutex* taken, const cRankedMutex* other)
{
    if (other)
        std::fprintf(stderr, "lock order: %s %s (rank %d) while holding %s (rank %d)\n", what,
            taken->name(), int(taken->rank()), other->name(), int(other->rank()));
    else
        std::fprintf(
            stderr, "lock order: %s %s (rank %d)\n", what, taken->name(), int(taken->rank()));
    std::fflush(stderr);
    std::abort();
}

void checkOrder(const cRankedMutex* m)
{
    for (int i = 0; i < held.count; ++i) {
        const cRankedMutex* h = held.mutex[i];
        if (h == m)
            lockFault("second lock of", m, nullptr);
        if (int(h->rank()) >= int(m->rank()))
            lockFault("taking", m, h);
    }
    if (held.count == maxHeld)
        lockFault("too many locks held at", m, nullptr);
}

void push(const cRankedMutex* m)
{
    held.mutex[held.count++] = m;
}

void pop(const cRankedMutex* m)
{
    for (int i = held.count - 1; i >= 0; --i) {
        if (held.mutex[i] == m) {
            for (int k = i; k + 1 < held.count; ++k)
                held.mutex[k] = held.mutex[k + 1];
            --held.count;
            return;
        }
    }
    lockFault("unlock without holding", m, nullptr);
}

} // namespace

bool cRankedMutex::heldByThisThread() const
{
    for (int i = 0; i < held.count; ++i) {
        if (held.mutex[i] == this)
            return true;
    }
    return false;
}

void cRankedMutex::assertHeld(const char* what) const
{
    if (heldByThisThread())
        return;
    std::fprintf(stderr, "lock order: %s without holding %s\n", what, name());
    std::fflush(stderr);
    std::abort();
}

void cRankedMutex::lock()
{
    checkOrder(this);
    RANKED_TSAN(__tsan_mutex_pre_lock(&m_rank, 0));
    m_mutex.lock();
    RANKED_TSAN(__tsan_mutex_post_lock(&m_rank, 0, 0));
    push(this);
}

bool cRankedMutex::tryLock(int timeoutMs)
{
    RANKED_TSAN(__tsan_mutex_pre_lock(&m_rank, __tsan_mutex_try_lock));
    const bool locked = m_mutex.tryLock(timeoutMs);
    RANKED_TSAN(__tsan_mutex_post_lock(
        &m_rank, locked ? __tsan_mutex_try_lock : __tsan_mutex_try_lock_failed, 0));
    if (locked) {
        if (held.count == maxHeld)
            lockFault("too many locks held at", this, nullptr);
        push(this);
    }
    return locked;
}

void cRankedMutex::unlock()
{
    pop(this);
    RANKED_TSAN(__tsan_mutex_pre_unlock(&m_rank, 0));
    m_mutex.unlock();
    RANKED_TSAN(__tsan_mutex_post_unlock(&m_rank, 0));
}

#endif

bool cRankedMutex::wait(QWaitCondition& condition, unsigned long timeMs)
{
    // The condition gives the mutex up while it waits and takes it again.
    RANKED_TSAN(__tsan_mutex_pre_unlock(&m_rank, 0));
    RANKED_TSAN(__tsan_mutex_post_unlock(&m_rank, 0));
    const bool woken = condition.wait(&m_mutex, timeMs);
    RANKED_TSAN(__tsan_mutex_pre_lock(&m_rank, 0));
    RANKED_TSAN(__tsan_mutex_post_lock(&m_rank, 0, 0));
    return woken;
}
