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
// (a TCP socket; the RS-485 line is connection 0), whether its password is
// being checked and its last password written, and the checks of the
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
        // The connection that wrote the password is still open: its check
        // is over and the login is its own now.
        bool current = false;
    };

    // woken: called from the checker's thread when an answer is waiting.
    explicit cModbusLogins(std::function<void()> woken);
    ~cModbusLogins();
    cModbusLogins(const cModbusLogins&) = delete;
    cModbusLogins& operator=(const cModbusLogins&) = delete;

    // A connection without a login reads as (empty name, level 0).
    Login login(int connection) const { return m_sessions.value(connection).login; }
    unsigned char level(int connection) const { return login(connection).second; }
    bool contains(int connection) const { return m_sessions.contains(connection); }
    // Records (empty name, level 0) for a connection that has no login yet.
    void ensure(int connection);
    // A new TCP connection from peer (IPv4, host order) starts as the
    // ordinary user at level 0.
    void open(int connection, quint32 peer = 0);
    void set(int connection, const Login& login) { m_sessions[connection].login = login; }
    void close(int connection) { m_sessions.remove(connection); }
    quint32 peer(int connection) const { return m_sessions.value(connection).peer; }

    // The connection's password is being checked (it waits for the answer).
    bool isChecking(int connection) const { return m_sessions.value(connection).checking; }
    // A connection of that peer is waiting for its check.
    bool isCheckingFrom(quint32 peer) const;
    // Notes the fingerprint of a password written on the connection; true
    // when it differs from the last one (a retry of the same one is no new
    // guess).
    bool noteAttempt(int connection, quint64 attempt);

    // Posts the password written on the connection to the checker; its
    // answer comes from finished(). line: the RS-485 line (no peer).
    void startCheck(int connection, bool line, const QString& password);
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

    struct Session
    {
        Login login;
        quint32 peer = 0;
        quint64 serial = 0; // tells a reused connection number from the one it was
        bool checking = false;
        quint64 lastAttempt = 0;
    };

    QMap<int, Session> m_sessions;
    quint64 m_nextSerial = 1;
    std::map<quint64, Check> m_checks;
    quint64 m_nextCheck = 1;
    QMutex m_doneMutex; // m_done, filled by the checker's thread
    std::vector<Done> m_done;
    std::function<void()> m_woken;
    QThread m_checkThread;
    std::unique_ptr<cPasswordChecker> m_checker;
};
