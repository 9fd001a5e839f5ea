// Only in the ThreadSanitizer build, linked first into every program of it
// (the test programs, the recorder, the simulator). Qt 5 is not instrumented,
// so what Qt orders with its own futex locks is invisible to the sanitizer:
// a QMutex or QWaitCondition of the recorder's code, the end of a QThread
// (Qt's threads are detached, so there is no join to see), a queued signal or
// posted event, a blocking queued call, a job of the thread pool. Every datum
// handed over that way would be reported as a race.
//
// This file tells the sanitizer what Qt did. The wrappers below take the
// place of Qt's out-of-line calls for the code of the programs and the
// project libraries (they come before libQt5Core in the lookup order; Qt's
// own calls are bound inside Qt and stay as they are), run Qt's code and
// annotate it. Qt's event delivery and signal emission are followed through
// the hooks Qt offers for that (the event-notify callback and the signal-spy
// callbacks), so hand-overs made inside Qt are seen too. The registry
// mutexes tell the sanitizer themselves (Core/cRankedMutex.cpp).
#if defined(__SANITIZE_THREAD__)

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QMetaObject>
#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>

#include <dlfcn.h>
#include <sanitizer/tsan_interface.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

// Qt's signal-spy hook (qobject_p.h, not installed): called in the emitting
// thread at the start and at the end of every signal emission.
struct QSignalSpyCallbackSet
{
    typedef void (*BeginCallback)(QObject* caller, int signal_or_method_index, void** argv);
    typedef void (*EndCallback)(QObject* caller, int signal_or_method_index);
    BeginCallback signal_begin_callback, slot_begin_callback;
    EndCallback signal_end_callback, slot_end_callback;
};
void qt_register_signal_spy_callbacks(QSignalSpyCallbackSet* callback_set);
// The sanitizer's runtime (not in its installed header): this thread's memory
// accesses go unchecked between the two.
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();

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

// ---- mutexes

unsigned kind(const QMutex* m)
{
    return m->isRecursive() ? __tsan_mutex_write_reentrant : 0;
}

// The mutexes this thread took through a told lock, so that an unlock is told
// only when its lock was: Qt Network locks its own mutexes untold (from Qt)
// and may reach QMutex::unlock by a tail call, whose return address is then
// the caller's.
constexpr int maxHeld = 64;
struct Held
{
    const QMutex* mutex[maxHeld];
    int depth[maxHeld];
    int count = 0;
};
thread_local Held held;

void noteLocked(const QMutex* m)
{
    for (int i = held.count - 1; i >= 0; --i)
        if (held.mutex[i] == m) {
            ++held.depth[i];
            return;
        }
    if (held.count == maxHeld) {
        std::fprintf(stderr, "TsanQtSync: more than %d mutexes held\n", maxHeld);
        std::abort();
    }
    held.mutex[held.count] = m;
    held.depth[held.count] = 1;
    ++held.count;
}

bool isHeld(const QMutex* m)
{
    for (int i = held.count - 1; i >= 0; --i)
        if (held.mutex[i] == m)
            return true;
    return false;
}

// Whether the unlock is to be told (its lock was), and forgets it.
bool noteUnlocked(const QMutex* m)
{
    for (int i = held.count - 1; i >= 0; --i)
        if (held.mutex[i] == m) {
            if (--held.depth[i] == 0) {
                --held.count;
                for (int j = i; j < held.count; ++j) {
                    held.mutex[j] = held.mutex[j + 1];
                    held.depth[j] = held.depth[j + 1];
                }
            }
            return true;
        }
    return false;
}

// ---- hand-over keys: one address per kind of hand-over, so that one does
// not order what another would not.

enum Handover {
    PostedTo, // posted to the object (postEvent, deleteLater, invokeMethod) -> delivered to it
    EmittedBy, // a signal emitted by the object -> a queued slot of it runs
    BlockingDone, // a blocking queued call delivered -> its caller goes on
    ThreadWork, // an event delivered in the thread -> QThread::wait returns
    PoolDone, // a job of the pool done -> waitForDone returns
    ConnectedTo, // a connection to the object's signals made -> it emits them
};

void* key(const void* object, Handover kind)
{
    return const_cast<char*>(static_cast<const char*>(object)) + kind;
}

// The head of Qt's QAbstractMetaCallEvent (qobject_p.h, not installed), the
// event of a queued signal, invokeMethod or blocking call, in Qt 5.15's layout.
struct MetaCallHead : QEvent
{
    const QObject* sender;
    int signalId;
    QSemaphore* semaphore; // set for a blocking call
};

// Every event Qt delivers passes here, in the receiving thread, first. The
// callback delivers the event itself (Qt then skips its own delivery) so that
// it can also tell what follows the delivery.
thread_local QEvent* delivering = nullptr;

bool onEvent(void** data)
{
    QObject* receiver = static_cast<QObject*>(data[0]);
    QEvent* event = static_cast<QEvent*>(data[1]);
    bool* result = static_cast<bool*>(data[2]);
    if (event == delivering) {
        delivering = nullptr; // the delivery below: Qt does it
        return false;
    }
    // Qt makes the event of a queued signal after the sender told the start
    // of the emission and may hand it over before its end is told: this look
    // at the event is left unchecked.
    const QObject* sender = nullptr;
    bool blocking = false;
    __tsan_ignore_thread_begin();
    if (event->type() == QEvent::MetaCall) {
        const auto* call = static_cast<const MetaCallHead*>(event);
        sender = call->sender;
        blocking = call->semaphore != nullptr;
    }
    __tsan_ignore_thread_end();
    __tsan_acquire(key(receiver, PostedTo));
    if (sender)
        __tsan_acquire(key(sender, EmittedBy));
    QEvent* outer = delivering;
    delivering = event;
    static const auto deliver = qtCall<bool (*)(QObject*, QEvent*)>(
        "_ZN16QCoreApplication15notifyInternal2EP7QObjectP6QEvent");
    *result = deliver(receiver, event);
    delivering = outer;
    if (blocking)
        __tsan_release(key(sender ? static_cast<const void*>(sender) : receiver, BlockingDone));
    __tsan_release(key(QThread::currentThread(), ThreadWork));
    return true;
}

void onSignalBegin(QObject* sender, int, void**)
{
    // The receivers connected before (their spies, their slot objects).
    __tsan_acquire(key(sender, ConnectedTo));
    __tsan_release(key(sender, EmittedBy));
}

void onSignalEnd(QObject* sender, int)
{
    // What the directly connected slots did (a QThread's finished() runs them
    // last in its thread) and the copies of the arguments of the queued ones.
    __tsan_release(key(sender, EmittedBy));
    // A blocking queued slot of this signal has run.
    __tsan_acquire(key(sender, BlockingDone));
}

QSignalSpyCallbackSet spyHooks = { onSignalBegin, nullptr, onSignalEnd, nullptr };

struct Hooks
{
    Hooks()
    {
        QInternal::registerCallback(QInternal::EventNotifyCallback, onEvent);
        qt_register_signal_spy_callbacks(&spyHooks);
    }
} hooks;

} // namespace

void QMutex::lock() QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto qt = qtCall<void (*)(QMutex*)>("_ZN6QMutex4lockEv");
    if (fromQt(__builtin_return_address(0)))
        return qt(this);
    __tsan_mutex_pre_lock(this, kind(this));
    qt(this);
    __tsan_mutex_post_lock(this, kind(this), 0);
    noteLocked(this);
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
    if (locked)
        noteLocked(this);
    return locked;
}

void QMutex::unlock() noexcept
{
    static const auto qt = qtCall<void (*)(QMutex*)>("_ZN6QMutex6unlockEv");
    if (!noteUnlocked(this))
        return qt(this);
    __tsan_mutex_pre_unlock(this, 0);
    qt(this);
    __tsan_mutex_post_unlock(this, 0);
}

// The condition gives the mutex up while it waits and takes it again; a wake
// orders what the waker did before it.
namespace {
template <typename Until>
bool toldWait(QWaitCondition* condition, QMutex* mutex, Until until,
    bool (*qt)(QWaitCondition*, QMutex*, Until))
{
    if (!isHeld(mutex))
        return qt(condition, mutex, until);
    __tsan_mutex_pre_unlock(mutex, 0);
    __tsan_mutex_post_unlock(mutex, 0);
    const bool woken = qt(condition, mutex, until);
    __tsan_mutex_pre_lock(mutex, kind(mutex));
    __tsan_mutex_post_lock(mutex, kind(mutex), 0);
    __tsan_acquire(condition);
    return woken;
}
} // namespace

bool QWaitCondition::wait(QMutex* mutex, unsigned long time)
{
    static const auto qt = qtCall<bool (*)(QWaitCondition*, QMutex*, unsigned long)>(
        "_ZN14QWaitCondition4waitEP6QMutexm");
    return toldWait(this, mutex, time, qt);
}

bool QWaitCondition::wait(QMutex* mutex, QDeadlineTimer deadline)
{
    static const auto qt = qtCall<bool (*)(QWaitCondition*, QMutex*, QDeadlineTimer)>(
        "_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer");
    return toldWait(this, mutex, deadline, qt);
}

void QWaitCondition::wakeOne()
{
    static const auto qt = qtCall<void (*)(QWaitCondition*)>("_ZN14QWaitCondition7wakeOneEv");
    __tsan_release(this);
    qt(this);
}

void QWaitCondition::wakeAll()
{
    static const auto qt = qtCall<void (*)(QWaitCondition*)>("_ZN14QWaitCondition7wakeAllEv");
    __tsan_release(this);
    qt(this);
}

void QSemaphore::release(int n)
{
    static const auto qt = qtCall<void (*)(QSemaphore*, int)>("_ZN10QSemaphore7releaseEi");
    __tsan_release(this);
    qt(this, n);
}

void QSemaphore::acquire(int n)
{
    static const auto qt = qtCall<void (*)(QSemaphore*, int)>("_ZN10QSemaphore7acquireEi");
    qt(this, n);
    __tsan_acquire(this);
}

bool QSemaphore::tryAcquire(int n)
{
    static const auto qt = qtCall<bool (*)(QSemaphore*, int)>("_ZN10QSemaphore10tryAcquireEi");
    const bool taken = qt(this, n);
    if (taken)
        __tsan_acquire(this);
    return taken;
}

bool QSemaphore::tryAcquire(int n, int timeout)
{
    static const auto qt
        = qtCall<bool (*)(QSemaphore*, int, int)>("_ZN10QSemaphore10tryAcquireEii");
    const bool taken = qt(this, n, timeout);
    if (taken)
        __tsan_acquire(this);
    return taken;
}

// A finished thread: its finished() signal and every event it delivered
// (the deferred deletes after it) come before wait() returns, or before
// isRunning() or isFinished() tells it ended.
namespace {
bool joined(const QThread* thread, bool ended)
{
    if (ended) {
        __tsan_acquire(key(thread, EmittedBy));
        __tsan_acquire(key(thread, ThreadWork));
    }
    return ended;
}
} // namespace

bool QThread::wait(QDeadlineTimer deadline)
{
    static const auto qt
        = qtCall<bool (*)(QThread*, QDeadlineTimer)>("_ZN7QThread4waitE14QDeadlineTimer");
    return joined(this, qt(this, deadline));
}

bool QThread::wait(unsigned long time)
{
    static const auto qt = qtCall<bool (*)(QThread*, unsigned long)>("_ZN7QThread4waitEm");
    return joined(this, qt(this, time));
}

bool QThread::isRunning() const
{
    static const auto qt = qtCall<bool (*)(const QThread*)>("_ZNK7QThread9isRunningEv");
    const bool running = qt(this);
    joined(this, !running);
    return running;
}

bool QThread::isFinished() const
{
    static const auto qt = qtCall<bool (*)(const QThread*)>("_ZNK7QThread10isFinishedEv");
    return joined(this, qt(this));
}

// Qt's queuing of an event or call grows the receiving thread's event list,
// which that thread shrinks under Qt's own lock: the queuing thread's
// accesses inside Qt go unchecked. Nothing of the project runs there, unless
// the call is made at once in this thread.
namespace {
class QueuedByQt
{
public:
    explicit QueuedByQt(bool queued = true)
        : m_queued(queued)
    {
        if (m_queued)
            __tsan_ignore_thread_begin();
    }
    ~QueuedByQt()
    {
        if (m_queued)
            __tsan_ignore_thread_end();
    }
    QueuedByQt(const QueuedByQt&) = delete;
    QueuedByQt& operator=(const QueuedByQt&) = delete;

private:
    bool m_queued;
};

bool isQueued(const QObject* object, Qt::ConnectionType type)
{
    if (type == Qt::AutoConnection)
        return object->thread() != QThread::currentThread();
    return type == Qt::QueuedConnection || type == Qt::BlockingQueuedConnection;
}

// Before the call: what the caller did; after a blocking one: what the slot did.
template <typename Call> bool invoked(QObject* object, Qt::ConnectionType type, Call call)
{
    __tsan_release(key(object, PostedTo));
    bool done;
    {
        QueuedByQt queuing(isQueued(object, type));
        done = call();
    }
    if (done && type == Qt::BlockingQueuedConnection)
        __tsan_acquire(key(object, BlockingDone));
    return done;
}
} // namespace

void QCoreApplication::postEvent(QObject* receiver, QEvent* event, int priority)
{
    static const auto qt = qtCall<void (*)(QObject*, QEvent*, int)>(
        "_ZN16QCoreApplication9postEventEP7QObjectP6QEventi");
    __tsan_release(key(receiver, PostedTo));
    QueuedByQt queuing;
    qt(receiver, event, priority);
}

void QObject::deleteLater()
{
    static const auto qt = qtCall<void (*)(QObject*)>("_ZN7QObject11deleteLaterEv");
    __tsan_release(key(this, PostedTo));
    QueuedByQt queuing;
    qt(this);
}

bool QMetaObject::invokeMethodImpl(
    QObject* object, QtPrivate::QSlotObjectBase* slot, Qt::ConnectionType type, void* ret)
{
    static const auto qt
        = qtCall<bool (*)(QObject*, QtPrivate::QSlotObjectBase*, Qt::ConnectionType, void*)>(
            "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14"
            "ConnectionTypeEPv");
    return invoked(object, type, [&] { return qt(object, slot, type, ret); });
}

bool QMetaObject::invokeMethod(QObject* object, const char* member, Qt::ConnectionType type,
    QGenericReturnArgument ret, QGenericArgument a0, QGenericArgument a1, QGenericArgument a2,
    QGenericArgument a3, QGenericArgument a4, QGenericArgument a5, QGenericArgument a6,
    QGenericArgument a7, QGenericArgument a8, QGenericArgument a9)
{
    static const auto qt = qtCall<bool (*)(QObject*, const char*, Qt::ConnectionType,
        QGenericReturnArgument, QGenericArgument, QGenericArgument, QGenericArgument,
        QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument,
        QGenericArgument, QGenericArgument)>(
        "_ZN11QMetaObject12invokeMethodEP7QObjectPKcN2Qt14ConnectionTypeE22QGenericReturnArgument"
        "16QGenericArgumentS7_S7_S7_S7_S7_S7_S7_S7_S7_");
    return invoked(object, type,
        [&] { return qt(object, member, type, ret, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9); });
}

// A connection is published to the emitting thread under Qt's lock: what the
// connecting thread did before comes before the slots' calls.
QMetaObject::Connection QObject::connectImpl(const QObject* sender, void** signal,
    const QObject* receiver, void** slot, QtPrivate::QSlotObjectBase* slotObject,
    Qt::ConnectionType type, const int* types, const QMetaObject* senderMetaObject)
{
    static const auto qt
        = qtCall<QMetaObject::Connection (*)(const QObject*, void**, const QObject*, void**,
            QtPrivate::QSlotObjectBase*, Qt::ConnectionType, const int*, const QMetaObject*)>(
            "_ZN7QObject11connectImplEPKS_PPvS1_S3_PN9QtPrivate15QSlotObjectBaseEN2Qt14"
            "ConnectionTypeEPKiPK11QMetaObject");
    __tsan_release(key(sender, ConnectedTo));
    return qt(sender, signal, receiver, slot, slotObject, type, types, senderMetaObject);
}

QMetaObject::Connection QMetaObject::connect(const QObject* sender, int signalIndex,
    const QObject* receiver, int methodIndex, int type, int* types)
{
    static const auto qt
        = qtCall<QMetaObject::Connection (*)(const QObject*, int, const QObject*, int, int, int*)>(
            "_ZN11QMetaObject7connectEPK7QObjectiS2_iiPi");
    __tsan_release(key(sender, ConnectedTo));
    return qt(sender, signalIndex, receiver, methodIndex, type, types);
}

QMetaObject::Connection QObject::connect(const QObject* sender, const char* signal,
    const QObject* receiver, const char* method, Qt::ConnectionType type)
{
    static const auto qt = qtCall<QMetaObject::Connection (*)(
        const QObject*, const char*, const QObject*, const char*, Qt::ConnectionType)>(
        "_ZN7QObject7connectEPKS_PKcS1_S3_N2Qt14ConnectionTypeE");
    __tsan_release(key(sender, ConnectedTo));
    return qt(sender, signal, receiver, method, type);
}

// A job of the pool runs after it was given and before waitForDone returns.
namespace {
// Told under its own address, which a move of the std::function keeps: the
// job reads nothing before it learns what came before.
struct PoolJob
{
    QThreadPool* pool;
    std::function<void()> job;
    void operator()()
    {
        __tsan_acquire(this);
        job();
        __tsan_release(key(pool, PoolDone));
    }
};

std::function<void()> poolJob(QThreadPool* pool, std::function<void()> job)
{
    std::function<void()> wrapped = PoolJob { pool, std::move(job) };
    __tsan_release(wrapped.target<PoolJob>());
    return wrapped;
}
} // namespace

void QThreadPool::start(std::function<void()> job, int priority)
{
    static const auto qt = qtCall<void (*)(QThreadPool*, std::function<void()>, int)>(
        "_ZN11QThreadPool5startESt8functionIFvvEEi");
    qt(this, poolJob(this, std::move(job)), priority);
}

bool QThreadPool::tryStart(std::function<void()> job)
{
    static const auto qt = qtCall<bool (*)(QThreadPool*, std::function<void()>)>(
        "_ZN11QThreadPool8tryStartESt8functionIFvvEE");
    return qt(this, poolJob(this, std::move(job)));
}

bool QThreadPool::waitForDone(int msecs)
{
    static const auto qt = qtCall<bool (*)(QThreadPool*, int)>("_ZN11QThreadPool11waitForDoneEi");
    const bool done = qt(this, msecs);
    if (done)
        __tsan_acquire(key(this, PoolDone));
    return done;
}

#endif
