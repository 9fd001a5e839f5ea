#pragma once

#include <QMap>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QThread>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class cPasswordChecker;

// The logins of one slave engine: the (user name, level) of each connection
// (a TCP socket; the RS-485 line is connection 0), and the checks of the
// passwords written to it, run one at a time on a checker thread of its own so
// that the hashing never holds up the engine's loop. The engine's loop owns
// the object; only the checker's answer arrives from another thread, and it
// is only queued and announced (woken) there.
class cModbusLogins
{
public:
    using Login = QPair<QString, unsigned char>;

    // A password check on its way: for whom it was started.
    struct Check
    {
        int connection = 0;
        quint64 serial = 0; // 0 for the RS-485 line
        quint32 peer = 0;
    };
    struct Finished
    {
        Check check;
        bool matched = false;
        Login login;
    };

    // woken: called from the checker's thread when an answer is waiting.
    explicit cModbusLogins(std::function<void()> woken);
    ~cModbusLogins();
    cModbusLogins(const cModbusLogins&) = delete;
    cModbusLogins& operator=(const cModbusLogins&) = delete;

    // A connection without a login reads as (empty name, level 0).
    Login login(int connection) const { return m_logins.value(connection); }
    unsigned char level(int connection) const { return m_logins.value(connection).second; }
    // Records (empty name, level 0) for a connection that has no login yet.
    void ensure(int connection);
    // A new TCP connection starts as the ordinary user at level 0.
    void open(int connection);
    void set(int connection, const Login& login) { m_logins[connection] = login; }
    void close(int connection) { m_logins.remove(connection); }

    // Posts the password to the checker; its answer comes from finished().
    void startCheck(const Check& check, const QString& password);
    // The checks answered since the last call, in the order they came.
    std::vector<Finished> finished();

    // The object whose thread checks passwords (tests hold that thread up).
    QObject* checker() const;

private:
    struct Done
    {
        quint64 id = 0;
        bool matched = false;
        Login login;
    };

    QMap<int, Login> m_logins;
    std::map<quint64, Check> m_checks;
    quint64 m_nextCheck = 1;
    QMutex m_doneMutex; // m_done, filled by the checker's thread
    std::vector<Done> m_done;
    std::function<void()> m_woken;
    QThread m_checkThread;
    std::unique_ptr<cPasswordChecker> m_checker;
};
