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
    m_checkThread.wait();
    m_checker.reset();
}

void cModbusLogins::ensure(int connection)
{
    if (!m_logins.contains(connection))
        m_logins.insert(connection, Login(QString(), 0));
}

void cModbusLogins::open(int connection)
{
    m_logins[connection] = Login(cExpertAccess::ordinaryName(), 0);
}

QObject* cModbusLogins::checker() const
{
    return m_checker.get();
}

void cModbusLogins::startCheck(const Check& check, const QString& password)
{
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
        out.push_back({ it->second, d.matched, d.login });
        m_checks.erase(it);
    }
    return out;
}
