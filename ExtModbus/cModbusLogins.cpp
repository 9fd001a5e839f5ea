/*
 * Carries a written password from the engine's loop to a checker on its own thread and brings the
 * answer back as a login. startCheck() files a ticket in m_checks and queues the work; the
 * checker's signal appends the answer to m_done and calls m_woken; finished() then matches answers
 * with tickets and updates the sessions. Answers cross threads only through m_done, under
 * m_doneMutex; sessions and tickets have no lock and belong to the loop.
 */
#include "cModbusLogins.h"

#include "Access/cExpertAccess.h"
#include "Access/cPasswordChecker.h"

#include <QMutexLocker>

#include <chrono>
#include <future>
#include <utility>

cModbusLogins::cModbusLogins(std::function<void()> woken)
    : m_woken(std::move(woken))
    , m_checker(std::make_unique<cPasswordChecker>())
{
    m_checkThread.setObjectName(QStringLiteral("ModbusPasswordCheck"));
    m_checker->moveToThread(&m_checkThread);
    // Collected by the loop, which the answer wakes.
    QObject::connect(
        m_checker.get(), &cPasswordChecker::found, m_checker.get(),
        [this](quint64 id, bool matched, const QString& user, unsigned char level) {
            {
                // Runs in the checker's thread. The lock ends with this block, before m_woken, so
                // a loop woken at once does not find it still held.
                QMutexLocker locker(&m_doneMutex);
                m_done.push_back({ id, matched, Login(user, level) });
            }
            m_woken();
        },
        Qt::DirectConnection);
    // The checker's thread starts with the engine, not at the first password:
    // its descriptors are the engine's from the start, and checks are posted
    // only once its event dispatcher exists (made before started()).
    std::promise<void> ready;
    std::future<void> started = ready.get_future();
    // Without a receiver object the lambda runs in the new thread itself, so it can fulfil the
    // promise while this thread is blocked in the wait.
    const QMetaObject::Connection c
        = QObject::connect(&m_checkThread, &QThread::started, [&ready] { ready.set_value(); });
    m_checkThread.start(QThread::LowPriority);
    started.wait_for(std::chrono::seconds(5));
    QObject::disconnect(c);
}

cModbusLogins::~cModbusLogins()
{
    // Checks still queued are dropped with the checker.
    m_checkThread.quit();
    // Deleting the checker has to follow this wait: until the thread has ended, a check may still
    // be running in it and emit into this object.
    m_checkThread.wait();
    m_checker.reset();
}

void cModbusLogins::ensure(int connection)
{
    if (m_sessions.contains(connection))
        return;
    Session s;
    s.login = Login(QString(), 0);
    s.serial = m_nextSerial++;
    m_sessions.insert(connection, s);
}

void cModbusLogins::open(int connection, quint32 peer)
{
    Session s;
    s.login = Login(cExpertAccess::ordinaryName(), 0);
    s.peer = peer;
    s.serial = m_nextSerial++;
    m_sessions[connection] = s;
}

bool cModbusLogins::isCheckingFrom(quint32 peer) const
{
    for (const Session& s : m_sessions)
        if (s.checking && s.peer == peer)
            return true;
    return false;
}

bool cModbusLogins::noteAttempt(int connection, quint64 attempt)
{
    Session& s = m_sessions[connection];
    return std::exchange(s.lastAttempt, attempt) != attempt;
}

QObject* cModbusLogins::checker() const
{
    return m_checker.get();
}

void cModbusLogins::startCheck(int connection, bool line, const QString& password)
{
    ensure(connection);
    Session& s = m_sessions[connection];
    s.checking = true;
    Check check;
    check.connection = connection;
    check.serial = line ? 0 : s.serial;
    check.peer = s.peer;
    const quint64 id = m_nextCheck++;
    m_checks[id] = check;
    cPasswordChecker* checker = m_checker.get();
    QMetaObject::invokeMethod(
        checker, [checker, id, password] { checker->find(id, password); }, Qt::QueuedConnection);
}

std::vector<cModbusLogins::Finished> cModbusLogins::finished()
{
    std::vector<Done> done;
    {
        QMutexLocker locker(&m_doneMutex);
        done.swap(m_done);
    }
    std::vector<Finished> out;
    for (const Done& d : done) {
        const auto it = m_checks.find(d.id);
        if (it == m_checks.end())
            continue;
        Finished f { it->second, d.matched, d.login, false };
        m_checks.erase(it);
        // The RS-485 line is one connection for the life of the engine.
        const auto s = m_sessions.find(f.check.connection);
        // A reused number must not inherit a login: if socket 12 started its check as serial 5 and
        // is now serial 6, the answer is still handed out, but with current false and the session
        // untouched.
        if (s != m_sessions.end() && s->checking
            && (f.check.serial == 0 || s->serial == f.check.serial)) {
            f.current = true;
            s->checking = false;
            s->login = f.login;
        }
        out.push_back(f);
    }
    return out;
}
