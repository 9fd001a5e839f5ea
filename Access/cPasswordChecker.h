#pragma once

#include <QObject>
#include <QString>

// Checks passwords against their verifiers in a thread of its own, one at a
// time, so that hashing never holds up the GUI thread or a server's loop and
// a burst of attempts cannot start a thread each. Move it into a QThread;
// call check() or find() through a queued connection; the answer comes back
// as checked() or found() (connect Direct to collect it from the checker's
// thread).
class cPasswordChecker : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

public slots:
    void check(quint64 id, const QString& verifier, const QString& password);
    // Looks the password up in the access registry's user table, as an
    // external interface's login does (nothing is logged).
    void find(quint64 id, const QString& password);

signals:
    void checked(quint64 id, bool matched);
    void found(quint64 id, bool matched, const QString& user, unsigned char level);
};
