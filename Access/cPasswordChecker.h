#pragma once

#include <QObject>
#include <QString>

// Checks passwords against their verifiers in a thread of its own, one at a
// time, so that hashing never holds up the GUI thread and a burst of
// attempts cannot start a thread each. Move it into a QThread; call check()
// through a queued connection; the answer comes back as checked().
class cPasswordChecker : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

public slots:
    void check(quint64 id, const QString& verifier, const QString& password);

signals:
    void checked(quint64 id, bool matched);
};
