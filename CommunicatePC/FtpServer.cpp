#include "CommunicatePC/FtpServer.h"

#include "CommunicatePC/FtpControlConnection.h"
#include "CommunicatePC/SslServer.h"
#include "Access/cExpertAccess.h"
#include "Access/cPasswordChecker.h"

#include <QNetworkInterface>
#include <QSslSocket>

FtpServer::FtpServer(QObject* parent, const QString& rootPath, int port, const QString& userName,
    const QString& password, bool readOnly, bool onlyOneIpAllowed, const FtpTlsSettings& tls)
    : QObject(parent)
    , userName(userName)
    , password(cExpertAccess::storedForm(password))
    , rootPath(rootPath)
    , server(new SslServer(this))
    , readOnly(readOnly)
    , onlyOneIp(onlyOneIpAllowed)
    , requestedPort(port)
    , tls(tls)
    , places({ defaultMaxClients, perAddressShare, notLoggedInShare })
{
    server->listen(QHostAddress::AnyIPv4, quint16(port));
    connect(server, &QTcpServer::newConnection, this, &FtpServer::startNewControlConnection);
    checker = new cPasswordChecker;
    checker->moveToThread(&checkerThread);
    connect(&checkerThread, &QThread::finished, checker, &QObject::deleteLater);
    connect(checker, &cPasswordChecker::checked, this, &FtpServer::passwordChecked);
    checkerThread.setObjectName(QStringLiteral("FtpPasswordCheck"));
    checkerThread.start(QThread::LowPriority);
}

FtpServer::~FtpServer()
{
    // Before the members they report to.
    qDeleteAll(findChildren<FtpControlConnection*>(QString(), Qt::FindDirectChildrenOnly));
    checkerThread.quit();
    checkerThread.wait();
}

QObject* FtpServer::passwordChecker() const
{
    return checker;
}

void FtpServer::setPassword(const QString& pass)
{
    password = cExpertAccess::storedForm(pass);
}

void FtpServer::checkPassword(
    FtpControlConnection* connection, const QHostAddress& peer, const QString& given)
{
    const quint64 id = ++nextCheck;
    checks.insert(id, { connection, peer });
    ++checkingPeers[cLoginBackoff::key(peer)];
    const QString verifier = connection->accountPassword();
    QMetaObject::invokeMethod(checker, [c = checker, id, verifier, given] {
        c->check(id, verifier, given);
    }, Qt::QueuedConnection);
}

bool FtpServer::isChecking(const QHostAddress& peer) const
{
    return checkingPeers.contains(cLoginBackoff::key(peer));
}

void FtpServer::passwordChecked(quint64 id, bool matched)
{
    const PendingCheck check = checks.take(id);
    const QString key = cLoginBackoff::key(check.peer);
    if (--checkingPeers[key] <= 0)
        checkingPeers.remove(key);
    backoff.endCheck();
    if (check.connection)
        check.connection->passChecked(matched);
    else if (!matched)
        FtpControlConnection::noteWrongPassword(backoff, check.peer);
}

bool FtpServer::isListening() const
{
    return server->isListening();
}

int FtpServer::serverPort() const
{
    return server->serverPort();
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

void FtpServer::startNewControlConnection()
{
    auto* socket = qobject_cast<QSslSocket*>(server->nextPendingConnection());
    if (!socket)
        return;
    const QString peerIp = socket->peerAddress().toString();
    if (!encounteredIps.contains(peerIp)) {
        if (onlyOneIp && !encounteredIps.isEmpty()) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        emit newPeerIp(peerIp);
        encounteredIps.insert(peerIp);
    }
    // A running transfer keeps its place; everyone else may be the one to go.
    for (auto it = connections.cbegin(); it != connections.cend(); ++it)
        places.setPinned(it.key(), it.value() && it.value()->isTransferring());
    const cPeerAdmission::Decision place = places.consider(socket->peerAddress());
    if (place.verdict == cPeerAdmission::Verdict::Refuse) {
        socket->write("421 Too many connections.\r\n");
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        socket->disconnectFromHost();
        return;
    }
    if (place.verdict == cPeerAdmission::Verdict::Replace) {
        places.remove(place.leaves);
        if (const QPointer<FtpControlConnection> gone = connections.take(place.leaves))
            gone->makeRoom();
    }
    auto* connection
        = new FtpControlConnection(this, socket, rootPath, userName, password, readOnly, tls);
    const quint64 id = ++nextConnection;
    connections.insert(id, connection);
    places.add(id, socket->peerAddress());
    connect(connection, &QObject::destroyed, this, [this, id] {
        connections.remove(id);
        places.remove(id);
    });
    connection->setBackoff(&backoff);
    connection->setAdmission(&places, id);
    connection->setIdleTimeout(idleTimeoutMs);
    connection->setLoginTimeout(loginTimeoutMs);
}

void FtpServer::setLimits(int clients, int idleMs, int loginMs)
{
    maxClients = clients;
    idleTimeoutMs = idleMs;
    loginTimeoutMs = loginMs;
    places.setLimits({ clients, qMin(perAddressShare, clients), qMin(notLoggedInShare, clients) });
}

int FtpServer::clientCount() const
{
    return places.count();
}
