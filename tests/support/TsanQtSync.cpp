// Only in the ThreadSanitizer build. Qt 5 is not instrumented, so a QMutex or
// QWaitCondition used by the recorder's code orders nothing the sanitizer can
// see, and every datum guarded by one is reported as a race. These wrappers
// take the place of Qt's out-of-line QMutex and QWaitCondition calls for the
// code of the test programs and the project libraries (they come before
// libQt5Core in the lookup order; Qt's own calls are bound inside Qt and stay
// as they are), run Qt's code and tell the sanitizer what it did. A call from
// another Qt library (Qt Network into Qt Core) is passed on untold: Qt may
// unlock that mutex where no wrapper sees it. The registry mutexes tell the
// sanitizer themselves (Core/cRankedMutex.cpp).
#if defined(__SANITIZE_THREAD__)

#include <QDeadlineTimer>
#include <QMutex>
#include <QWaitCondition>

#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

template <typename Fn> Fn qtCall(const char* symbol)
{
    void* f = dlsym(RTLD_NEXT, symbol);
    if (!f) {
        std::fprintf(stderr, "TsanQtSync: %s not found in Qt\n", symbol);
        std::abort();
    }
    return reinterpret_cast<Fn>(f);
}

// Whether the call comes from one of Qt's own libraries.
bool fromQt(const void* caller)
{
    Dl_info info;
    return dladdr(caller, &info) && info.dli_fname && std::strstr(info.dli_fname, "/libQt5");
}

unsigned kind(const QMutex* m)
{
    return m->isRecursive() ? __tsan_mutex_write_reentrant : 0;
}

} // namespace

void QMutex::lock() QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto qt = qtCall<void (*)(QMutex*)>("_ZN6QMutex4lockEv");
    if (fromQt(__builtin_return_address(0)))
        return qt(this);
    __tsan_mutex_pre_lock(this, kind(this));
    qt(this);
    __tsan_mutex_post_lock(this, kind(this), 0);
}

bool QMutex::tryLock(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto qt = qtCall<bool (*)(QMutex*, int)>("_ZN6QMutex7tryLockEi");
    if (fromQt(__builtin_return_address(0)))
        return qt(this, timeout);
    __tsan_mutex_pre_lock(this, kind(this) | __tsan_mutex_try_lock);
    const bool locked = qt(this, timeout);
    __tsan_mutex_post_lock(
        this, kind(this) | (locked ? __tsan_mutex_try_lock : __tsan_mutex_try_lock_failed), 0);
    return locked;
}

void QMutex::unlock() noexcept
{
    static const auto qt = qtCall<void (*)(QMutex*)>("_ZN6QMutex6unlockEv");
    if (fromQt(__builtin_return_address(0)))
        return qt(this);
    __tsan_mutex_pre_unlock(this, 0);
    qt(this);
    __tsan_mutex_post_unlock(this, 0);
}

// The condition gives the mutex up while it waits and takes it again.
bool QWaitCondition::wait(QMutex* mutex, unsigned long time)
{
    static const auto qt = qtCall<bool (*)(QWaitCondition*, QMutex*, unsigned long)>(
        "_ZN14QWaitCondition4waitEP6QMutexm");
    if (fromQt(__builtin_return_address(0)))
        return qt(this, mutex, time);
    __tsan_mutex_pre_unlock(mutex, 0);
    __tsan_mutex_post_unlock(mutex, 0);
    const bool woken = qt(this, mutex, time);
    __tsan_mutex_pre_lock(mutex, kind(mutex));
    __tsan_mutex_post_lock(mutex, kind(mutex), 0);
    return woken;
}

bool QWaitCondition::wait(QMutex* mutex, QDeadlineTimer deadline)
{
    static const auto qt = qtCall<bool (*)(QWaitCondition*, QMutex*, QDeadlineTimer)>(
        "_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer");
    if (fromQt(__builtin_return_address(0)))
        return qt(this, mutex, deadline);
    __tsan_mutex_pre_unlock(mutex, 0);
    __tsan_mutex_post_unlock(mutex, 0);
    const bool woken = qt(this, mutex, deadline);
    __tsan_mutex_pre_lock(mutex, kind(mutex));
    __tsan_mutex_post_lock(mutex, kind(mutex), 0);
    return woken;
}

#endif
