/*
 * Fronts an FtpServerEngine that lives in a thread of its own. Account changes are posted and not
 * waited for; questions whose answer belongs to that thread block until it has replied. The user
 * name, root, port and flags are kept here as copies and read without crossing threads.
 */
#include "CommunicatePC/FtpServer.h"

#include <QNetworkInterface>

FtpServer::FtpServer(QObject* parent, const QString& rootPath, int port, const QString& userName,
    const QString& password, bool readOnly, bool onlyOneIpAllowed, const FtpTlsSettings& tls,
    const QString& deviceKeyFolder, cLoginBackoff* budget)
    : QObject(parent)
    , userName(userName)
    , rootPath(rootPath)
    , readOnly(readOnly)
    , onlyOneIp(onlyOneIpAllowed)
    , requestedPort(port)
    , engine(new FtpServerEngine(
          { rootPath, port, userName, password, readOnly, onlyOneIpAllowed, tls, deviceKeyFolder }))
{
    // Set while the engine is still in this thread, before anything can run in the other.
    engine->setLoginBackoff(budget);
    engine->moveToThread(&serverThread);
    connect(engine, &FtpServerEngine::newPeerIp, this, &FtpServer::newPeerIp);
    serverThread.setObjectName(QStringLiteral("FtpServer"));
    serverThread.start();
    // Listening is a few system calls; the answer is known when this returns.
    inServerThread([this] {
        // Run over there so that the listener and timers it creates belong to the server's thread;
        // checker exists only after it.
        engine->start();
        checker = engine->passwordChecker();
    });
}

FtpServer::~FtpServer()
{
    // The engine goes in its own thread, taking every connection and
    // transfer with it; then that thread ends.
    FtpServerEngine* e = engine;
    // Queued behind calls already posted, so those still find a live engine.
    QMetaObject::invokeMethod(
        e,
        [e] {
            delete e;
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    // A QThread must not be destroyed while it runs, and serverThread is a member.
    serverThread.wait();
}

template <typename Fn> void FtpServer::inServerThread(Fn fn) const
{
    // A blocking call from the server's thread to itself would deadlock, so fn runs directly. As
    // the caller waits either way, fn may capture its locals by reference.
    if (QThread::currentThread() == &serverThread)
        fn();
    else
        QMetaObject::invokeMethod(engine, fn, Qt::BlockingQueuedConnection);
}

void FtpServer::setUserName(const QString& name)
{
    // The copy changes at once for getUserName; the engine follows when its event loop gets there.
    userName = name;
    QMetaObject::invokeMethod(
        engine, [e = engine, name] { e->setUserName(name); }, Qt::QueuedConnection);
}

QString FtpServer::getPassword() const
{
    QString verifier;
    // From another thread this waits behind an earlier setPassword, so it returns the new
    // verifier.
    inServerThread([&] { verifier = engine->password(); });
    return verifier;
}

void FtpServer::setPassword(const QString& pass)
{
    // pass is captured by value, since the lambda runs after this call may have returned.
    QMetaObject::invokeMethod(
        engine, [e = engine, pass] { e->setPassword(pass); }, Qt::QueuedConnection);
}

FtpTlsSettings FtpServer::tlsSettings() const
{
    FtpTlsSettings inForce;
    inServerThread([&] { inForce = engine->tlsSettings(); });
    return inForce;
}

bool FtpServer::isChecking(const QHostAddress& peer) const
{
    bool checking = false;
    inServerThread([&] { checking = engine->isChecking(peer); });
    return checking;
}

void FtpServer::setLimits(int clients, int idleMs, int loginMs)
{
    inServerThread([&] { engine->setLimits(clients, idleMs, loginMs); });
}

int FtpServer::clientCount() const
{
    return engine->clientCount();
}

const cPeerAdmission& FtpServer::admission()
{
    // Copied while the caller is held, so the two threads never touch placesSeen together. The
    // returned reference shows new contents after the next call.
    inServerThread([this] { placesSeen = engine->admission(); });
    return placesSeen;
}

QString FtpServer::lanIp()
{
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol
            && address != QHostAddress(QHostAddress::LocalHost))
            return address.toString();
    }
    return QString();
}
