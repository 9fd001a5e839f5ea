#include "CommunicatePC/FtpServerEngine.h"
#include "Core/cLogCategories.h"

#include "Access/cExpertAccess.h"
#include "Access/cPasswordChecker.h"
#include "CommunicatePC/FtpControlConnection.h"
#include "CommunicatePC/FtpDeviceKey.h"
#include "CommunicatePC/FtpLogin.h"
#include "CommunicatePC/SslServer.h"
#include "Drivers/cClockTimer.h"

#include <QDebug>
#include <QSslSocket>
#include <QThread>

FtpServerEngine::FtpServerEngine(const Settings& settings)
    : settings(settings)
    , places({ defaultMaxClients, perAddressShare, notLoggedInShare })
{
    // A crowd guessing passwords takes its own places first.
    places.setSuspicion([this](const QString& key) { return backoff->suspicion(key); });
}

void FtpServerEngine::setLoginBackoff(cLoginBackoff* budget)
{
    backoff = budget ? budget : &ownBackoff;
}

FtpServerEngine::~FtpServerEngine()
{
    if (keyThread)
        keyThread->wait();
    // Before the members they report to.
    qDeleteAll(findChildren<FtpControlConnection*>(QString(), Qt::FindDirectChildrenOnly));
    if (checkerThread) {
        checkerThread->quit();
        checkerThread->wait();
    }
}

bool FtpServerEngine::start()
{
    // A clear password is hashed here, not in the creator's thread.
    settings.password = cExpertAccess::storedForm(settings.password);
    server = new SslServer(this);
    connect(server, &QTcpServer::newConnection, this, &FtpServerEngine::startNewControlConnection);
    checkerThread = new QThread(this);
    checker = new cPasswordChecker;
    checker->moveToThread(checkerThread);
    connect(checkerThread, &QThread::finished, checker, &QObject::deleteLater);
    connect(checker, &cPasswordChecker::checked, this, &FtpServerEngine::passwordChecked);
    checkerThread->setObjectName(QStringLiteral("FtpPasswordCheck"));
    checkerThread->start(QThread::LowPriority);
    // Another FTP daemon may hold the port: tried again at a slow pace, so
    // the recorder comes up by itself once the port is free.
    listenRetry = new cClockTimer(this);
    listenRetry->setInterval(listenRetryMs);
    connect(listenRetry, &cClockTimer::timeout, this, &FtpServerEngine::listenOnce);
    const bool listening = listenOnce();
    if (!listening)
        listenRetry->start();
    prepareTls();
    return listening;
}

bool FtpServerEngine::listenOnce()
{
    if (!server->listen(QHostAddress::AnyIPv4, quint16(settings.port))) {
        if (!listenWarned)
            qCWarning(lcPcLink) << "FTP server: cannot listen on port" << settings.port << ":"
                                << server->errorString() << "- retrying every second";
        listenWarned = true;
        return false;
    }
    listenRetry->stop();
    // Clients wait in the backlog until key and certificate are in memory.
    // Only a listening server may pause or resume: resuming one whose listen
    // failed watches a closed socket, and its thread spins.
    if (!tlsReady)
        server->pauseAccepting();
    listeningPort = server->serverPort();
    if (listenWarned)
        qCInfo(lcPcLink) << "FTP server: listening on port" << settings.port;
    return true;
}

void FtpServerEngine::prepareTls()
{
    // Making a key takes seconds on the board, checking one decrypts it:
    // neither runs in the GUI thread nor holds this one up.
    const FtpTlsSettings given = settings.tls;
    const QString folder = settings.deviceKeyFolder;
    const QString root = settings.rootPath;
    keyThread = QThread::create([this, given, folder, root] {
        FtpTlsSettings tls = given;
        FtpTlsCredentials loaded;
        if (folder.isEmpty())
            loaded = FtpTlsCredentials::load(tls);
        else
            FtpDeviceKey::ensure(folder, root, &tls, &loaded);
        QMetaObject::invokeMethod(
            this, [this, tls, loaded] { tlsPrepared(tls, loaded); }, Qt::QueuedConnection);
    });
    keyThread->setParent(this);
    keyThread->setObjectName(QStringLiteral("FtpTlsKey"));
    keyThread->start(QThread::LowPriority);
}

void FtpServerEngine::tlsPrepared(const FtpTlsSettings& tls, const FtpTlsCredentials& loaded)
{
    settings.tls = tls;
    credentials = loaded;
    if (!credentials.isValid())
        qCWarning(lcPcLink) << "FTP server: no usable TLS key; clients cannot log in";
    tlsReady = true;
    if (server->isListening())
        server->resumeAccepting();
}

QObject* FtpServerEngine::passwordChecker() const
{
    return checker;
}

void FtpServerEngine::setPassword(const QString& pass)
{
    settings.password = cExpertAccess::storedForm(pass);
}

void FtpServerEngine::checkPassword(
    FtpControlConnection* connection, const QHostAddress& peer, const QString& given)
{
    const quint64 id = ++nextCheck;
    checks.insert(id, { connection, peer });
    ++checkingPeers[cLoginBackoff::key(peer)];
    const QString verifier = connection->accountPassword();
    QMetaObject::invokeMethod(
        checker, [c = checker, id, verifier, given] { c->check(id, verifier, given); },
        Qt::QueuedConnection);
}

bool FtpServerEngine::isChecking(const QHostAddress& peer) const
{
    return checkingPeers.contains(cLoginBackoff::key(peer));
}

void FtpServerEngine::passwordChecked(quint64 id, bool matched)
{
    const PendingCheck check = checks.take(id);
    const QString key = cLoginBackoff::key(check.peer);
    if (--checkingPeers[key] <= 0)
        checkingPeers.remove(key);
    backoff->endCheck();
    if (check.connection)
        check.connection->passChecked(matched);
    else if (!matched)
        FtpLogin::noteWrongPassword(*backoff, check.peer);
}

void FtpServerEngine::startNewControlConnection()
{
    auto* socket = qobject_cast<QSslSocket*>(server->nextPendingConnection());
    if (!socket)
        return;
    const QString peerIp = socket->peerAddress().toString();
    if (!encounteredIps.contains(peerIp)) {
        if (settings.onlyOneIp && !encounteredIps.isEmpty()) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        emit newPeerIp(peerIp);
        encounteredIps.insert(peerIp);
    }
    // A running transfer keeps its place, unless its client takes so little
    // that it holds the place as an idle one would; everyone else may be the
    // one to go.
    for (auto it = connections.cbegin(); it != connections.cend(); ++it) {
        const FtpControlConnection* c = it.value();
        places.setPinned(it.key(), c && c->isTransferring() && !c->isCrawling());
    }
    const cPeerAdmission::Decision place = places.consider(socket->peerAddress());
    if (place.verdict == cPeerAdmission::Verdict::Refuse) {
        socket->write("421 Too many connections.\r\n");
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        socket->disconnectFromHost();
        return;
    }
    QPointer<FtpControlConnection> gone;
    if (place.verdict == cPeerAdmission::Verdict::Replace) {
        gone = connections.value(place.leaves);
        forget(place.leaves);
    }
    auto* connection = new FtpControlConnection(this, socket, settings.rootPath, settings.userName,
        settings.password, settings.readOnly, credentials);
    const quint64 id = ++nextConnection;
    connections.insert(id, connection);
    places.add(id, socket->peerAddress());
    clients = places.count();
    connect(connection, &QObject::destroyed, this, [this, id] { forget(id); });
    connection->setBackoff(backoff);
    connection->setAdmission(&places, id);
    connection->setIdleTimeout(idleTimeoutMs);
    connection->setLoginTimeout(loginTimeoutMs);
    // Closed once the newcomer is counted: whoever sees that client go sees
    // the count with the newcomer.
    if (gone)
        gone->makeRoom();
}

void FtpServerEngine::forget(quint64 id)
{
    connections.remove(id);
    places.remove(id);
    clients = places.count();
}

void FtpServerEngine::setLimits(int maxClients, int idleMs, int loginMs)
{
    idleTimeoutMs = idleMs;
    loginTimeoutMs = loginMs;
    places.setLimits(
        { maxClients, qMin(perAddressShare, maxClients), qMin(notLoggedInShare, maxClients) });
}
