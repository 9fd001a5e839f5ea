/*
 * Accepts one PC at a time on TCP, passes its bytes to cPcLinkSession and writes what the
 * session's send() signal brings back. Who may hold the place is decided from the address tables
 * m_waitUntil and m_trustedUntil and from the time of the last acknowledgement. Discovery
 * datagrams go through cPcDiscovery, which hands out the turns that answerWaiting() serves. A
 * completed handshake fills the picture queue, and its first picture is announced on the link and
 * fetched over a separate short-lived server. When a connection is lost or replaced, the session
 * is ended and a push not yet fetched is cancelled with it.
 */
#include "CommunicatePC/remoteControlServer.h"
#include "Core/cLogCategories.h"

#include "CommunicatePC/cPcLinkCodec.h"
#include "CommunicatePC/cPcLinkCommands.h"
#include "CommunicatePC/cPcLinkMessages.h"
#include "CommunicatePC/cPcLinkSession.h"
#include "Core/Edition.h"
#include "Core/cLogger.h"
#include "Core/registry.h"
#include "Drivers/cClock.h"
#include "Drivers/cClockTimer.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

remoteControlServer::remoteControlServer(
    QObject* parent, quint16 tcpPort, quint16 udpPort, quint16 answerPort)
    : QObject(parent)
    , m_server(new QTcpServer(this))
    , m_udp(new QUdpSocket(this))
    , m_tcpPortWanted(tcpPort)
    , m_udpPortWanted(udpPort)
    , m_answerPort(answerPort)
    , m_portTimer(new cClockTimer(this))
    , m_session(new cPcLinkSession(this))
    , m_discovery(answerPort)
    , m_discoveryTimer(new cClockTimer(this))
    , m_handshakeTimer(new cClockTimer(this))
{
    // Only the rules about holding and taking the place read the time through this function;
    // discovery and the stall check ask cClock directly.
    m_msNow = [] { return cClock::currentMonotonicMSecs(); };
    m_handshakeTimer->setSingleShot(true);
    m_handshakeTimer->setInterval(handshakeIdleMs);
    connect(m_handshakeTimer, &cClockTimer::timeout, this, [this] {
        // The timer is not stopped when the handshake completes, so it can still fire on a
        // finished link; the isConnected() check keeps that link open.
        if (m_socket && !m_session->isConnected())
            dropSocket();
    });
    connect(m_server, &QTcpServer::newConnection, this, &remoteControlServer::newConnection);
    connect(m_udp, &QUdpSocket::readyRead, this, &remoteControlServer::readSocketUdp);
    m_portTimer->setSingleShot(true);
    m_portTimer->setInterval(portRetryMs);
    connect(m_portTimer, &cClockTimer::timeout, this, &remoteControlServer::openPorts);
    m_discoveryTimer->setSingleShot(true);
    connect(m_discoveryTimer, &cClockTimer::timeout, this, &remoteControlServer::answerWaiting);
    openPorts();
    // The event log is made after the link: a port that did not open is
    // logged once the event loop runs.
    if (m_tcpClosed || m_udpClosed)
        QTimer::singleShot(0, this, &remoteControlServer::reportPorts);

    connect(m_session, &cPcLinkSession::send, this, [this](const QByteArray& bytes) {
        if (!m_socket)
            return;
        // A PC that asks and never reads the answers does not pile them up
        // here: past the bound it is closed, once the handler has returned.
        if (m_socket->bytesToWrite() > m_maxQueued) {
            // One handler may send many answers past the bound; the flag lets only the first of
            // them queue a close.
            if (!m_closingStalled) {
                m_closingStalled = true;
                qCDebug(lcPcLink) << "PC link: the PC does not read its answers, connection closed";
                QMetaObject::invokeMethod(
                    this,
                    [this, stalled = QPointer<QTcpSocket>(m_socket)] {
                        m_closingStalled = false;
                        // By the time the queued call runs, another PC may hold the place. Only
                        // the socket that stalled is dropped.
                        if (stalled && m_socket == stalled)
                            dropSocket();
                    },
                    Qt::QueuedConnection);
            }
            return;
        }
        m_socket->write(bytes);
    });
    connect(m_session, &cPcLinkSession::badInput, this, [this](const QString& why) {
        qCDebug(lcPcLink) << "PC link: connection dropped," << why;
        // A graceful close is enough here: the session has already marked itself dropped and
        // ignores whatever still arrives.
        closeSocketTCP();
    });
    connect(m_session, &cPcLinkSession::completed, this, &remoteControlServer::sessionCompleted);
    cPcLinkCommands* commands = m_session->commands();
    connect(commands, &cPcLinkCommands::updateVisual, this, &remoteControlServer::updateVisual);
    connect(commands, &cPcLinkCommands::updateChannelVisual, this,
        &remoteControlServer::updateChannelVisual);
    connect(
        commands, &cPcLinkCommands::needModbusReinit, this, &remoteControlServer::needModbusReinit);
    connect(commands, &cPcLinkCommands::metkaArchiveReplaced, this,
        &remoteControlServer::metkaArchiveReplaced);
}

remoteControlServer::~remoteControlServer()
{
    // Disconnected first, because closing the socket during its deletion could otherwise call
    // disconnection() on an object being destroyed.
    if (m_socket) {
        m_socket->disconnect(this);
        delete m_socket;
    }
    dropPush();
}

void remoteControlServer::openPorts()
{
    // Each port is tried only while it is not open, so a retry for one leaves the other alone.
    if (!m_server->isListening()) {
        const bool open = m_server->listen(QHostAddress::Any, m_tcpPortWanted);
        // m_tcpClosed still holds the previous outcome here. The first failure is logged, repeated
        // ones are silent, and a success is logged only after a failure.
        if (!open && !m_tcpClosed)
            qCWarning(lcPcLink) << "PC link: cannot listen on TCP port" << m_tcpPortWanted << ":"
                                << m_server->errorString() << "- retrying every"
                                << portRetryMs / 1000 << "s";
        else if (open && m_tcpClosed)
            qCInfo(lcPcLink) << "PC link: listening on TCP port" << m_tcpPortWanted;
        m_tcpClosed = !open;
    }
    if (m_udp->state() != QAbstractSocket::BoundState) {
        const bool open
            = m_udp->bind(QHostAddress::Any, m_udpPortWanted, QAbstractSocket::ShareAddress);
        if (!open && !m_udpClosed)
            qCWarning(lcPcLink) << "PC link: cannot bind UDP port" << m_udpPortWanted << ":"
                                << m_udp->errorString() << "- retrying every" << portRetryMs / 1000
                                << "s";
        else if (open && m_udpClosed)
            qCInfo(lcPcLink) << "PC link: discovery bound to UDP port" << m_udpPortWanted;
        m_udpClosed = !open;
    }
    if (m_tcpClosed || m_udpClosed)
        m_portTimer->start();
    reportPorts();
}

void remoteControlServer::reportPorts()
{
    // Without a log the m_tcpLogged and m_udpLogged flags stay as they are, so a later call still
    // finds the change to report.
    if (!myLogger)
        return;
    // Writes only when the state differs from the one last logged: a port that opens at the first
    // attempt leaves no entry, one that fails and later opens leaves two.
    const auto report = [](bool closed, bool* logged, const QString& port) {
        if (closed == *logged)
            return;
        *logged = closed;
        myLogger->addMess(QStringLiteral("Связь с ПК: порт ") + port
                + (closed ? QStringLiteral(" не открыт, повтор каждые %1 с").arg(portRetryMs / 1000)
                          : QStringLiteral(" открыт")),
            cLogger::KindDevice, cLogger::CategoryFailure);
    };
    report(m_tcpClosed, &m_tcpLogged, QStringLiteral("TCP ") + QString::number(m_tcpPortWanted));
    report(m_udpClosed, &m_udpLogged, QStringLiteral("UDP ") + QString::number(m_udpPortWanted));
}

bool remoteControlServer::isConnected() const
{
    return m_socket && m_session->isConnected();
}

quint16 remoteControlServer::tcpPort() const
{
    return m_server->serverPort();
}

quint16 remoteControlServer::udpPort() const
{
    return m_udp->localPort();
}

namespace {
// Drops the addresses whose moment has come.
void forgetPassed(QHash<QHostAddress, qint64>& until, qint64 now)
{
    // The moment itself counts as passed: an entry of 5000 is erased at 5000. erase() returns the
    // following iterator, so the loop must not advance after it.
    for (auto it = until.begin(); it != until.end();)
        it = now >= it.value() ? until.erase(it) : std::next(it);
}

// The tag of a message is its first item, a C string.
bool isValuesMessage(const QByteArray& data)
{
    // Four bytes of big-endian length, then the string with its terminating zero: "Values" and the
    // zero make 7, and 4 + 7 gives 11. The length is passed explicitly because the literal
    // contains zero bytes.
    static const QByteArray tag("\0\0\0\x07Values\0", 11);
    return data.startsWith(tag);
}
} // namespace

void remoteControlServer::setSendLimits(qint64 maxQueuedBytes, int stallTimeoutMs)
{
    m_maxQueued = maxQueuedBytes;
    m_stallMs = stallTimeoutMs;
}

qint64 remoteControlServer::queuedBytes() const
{
    return m_socket ? m_socket->bytesToWrite() : 0;
}

void remoteControlServer::writeSocketTCP(QByteArray& data)
{
    if (!isConnected())
        return;
    // The stall is measured only when something is written. With the defaults, a queue found above
    // 262144 bytes at 1000 ms and at every write since is closed by a write at 61001 ms, not yet
    // by one at 61000. Messages other than "Values" are still queued meanwhile.
    if (m_socket->bytesToWrite() > m_maxQueued) {
        const qint64 now = cClock::currentMonotonicMSecs();
        if (m_stalledSince < 0) {
            m_stalledSince = now;
        } else if (now - m_stalledSince > m_stallMs) {
            qCDebug(lcPcLink) << "PC link: the PC does not read, connection closed";
            dropSocket();
            return;
        }
        if (isValuesMessage(data)) {
            ++m_droppedValues;
            return;
        }
    } else {
        // A single write that finds the queue within the bound ends the stall, and the next one is
        // timed from its own start.
        m_stalledSince = -1;
    }
    m_socket->write(data);
}

void remoteControlServer::sendValues(qint32 time, const QByteArray& block)
{
    // Built only for a PC that is there: the archive reports every tick.
    if (!isConnected())
        return;
    QByteArray message = cPcLinkMessages::values(time, block);
    writeSocketTCP(message);
}

void remoteControlServer::sendSlotTypes(const QByteArray& types)
{
    QByteArray message = cPcLinkMessages::slotTypes(types);
    writeSocketTCP(message);
}

void remoteControlServer::dropSocket()
{
    if (!m_socket)
        return;
    // Aborted: a PC that does not read would never let a graceful close end.
    QTcpSocket* socket = m_socket;
    // abort() on a connected socket emits disconnected() at once, which normally runs
    // disconnection() and clears m_socket. The check below covers a socket that gives no such
    // signal, so the cleanup runs exactly once.
    socket->abort();
    if (m_socket == socket)
        disconnection();
}

QHostAddress remoteControlServer::plain(const QHostAddress& address)
{
    bool ok = false;
    // The address tables, m_pcAddress and the check of the picture's receiver compare addresses
    // for equality, so the same PC must not appear once as IPv4 and once in its mapped form.
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4) : address;
}

bool remoteControlServer::isLocalPeer(
    const QHostAddress& peer, const QList<QNetworkAddressEntry>& entries)
{
    const QHostAddress address = plain(peer);
    if (address.isLoopback())
        return true;
    for (const QNetworkAddressEntry& entry : entries) {
        const QHostAddress own = plain(entry.ip());
        // A negative prefix length means that Qt could not determine the netmask, so there is no
        // subnet to compare with.
        if (own.isNull() || entry.prefixLength() < 0)
            continue;
        // A prefix length of 24 asks for the first 24 bits to be equal. The protocols are compared
        // first because prefix lengths of IPv4 and IPv6 count different address sizes.
        if (address.protocol() == own.protocol() && address.isInSubnet(own, entry.prefixLength()))
            return true;
    }
    return false;
}

bool remoteControlServer::isLocalPeer(const QHostAddress& peer)
{
    QList<QNetworkAddressEntry> entries;
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces())
        if (i.flags() & QNetworkInterface::IsUp)
            entries += i.addressEntries();
    return isLocalPeer(peer, entries);
}

void remoteControlServer::newConnection()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        if (!isLocalPeer(socket->peerAddress())) {
            qCDebug(lcPcLink) << "PC link: refused" << socket->peerAddress().toString();
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // A PC with a finished handshake is not replaced. Up to maxRefused newcomers at a time are
        // told who holds the place; further ones are cut off without an answer.
        if (isConnected()) {
            if (m_refusing >= maxRefused) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            refuse(socket);
            continue;
        }
        const QHostAddress from = plain(socket->peerAddress());
        // Both rules apply only while the place is held: an address that still has to wait may
        // take a free one.
        if (m_socket && (handshakeProtected() || !mayTakeOver(from))) {
            // A PC walking its handshake has a fair time to finish it,
            // whoever comes meanwhile; and an address that took the place a
            // moment ago waits: a peer reconnecting without pause would
            // otherwise keep every other PC from ever finishing its handshake.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        noteTaken(from, takeOverIntervalMs);
        if (m_socket) {
            // A PC still in its handshake gives way to the newcomer.
            noteGivenWay();
            // Without this, abort() would run disconnection(), which sets m_socket to null before
            // the next line uses it.
            m_socket->disconnect(this);
            m_socket->abort();
            m_socket->deleteLater();
            m_session->end();
            dropPush();
        }
        m_socket = socket;
        m_pcAddress = from;
        // The connection itself counts as progress, so a trusted address has its fair time before
        // its first acknowledgement.
        m_lastProgress = m_msNow();
        connect(socket, &QTcpSocket::readyRead, this, &remoteControlServer::readSocketTcp);
        connect(socket, &QTcpSocket::disconnected, this, &remoteControlServer::disconnection);
        connect(socket, &QAbstractSocket::errorOccurred, this,
            &remoteControlServer::errorProcessingTcp);
        m_stalledSince = -1;
        m_handshakeTimer->start();
        // Comes last because begin() sends "Accept" at once, and the send() handler writes it to
        // m_socket.
        m_session->begin();
    }
}

bool remoteControlServer::handshakeProtected()
{
    // One that has acknowledged nothing is only connected: a crowd of such
    // connections must not keep a real PC out. A PC that walks its handshake
    // keeps the place while it walks, however slowly a loaded network or PC
    // lets it.
    if (!m_session->hasAcknowledged() && !isTrusted(m_pcAddress))
        return false;
    // With the last progress at 10000 ms the place is kept up to 14999 and open to a newcomer from
    // 15000.
    return m_msNow() - m_lastProgress < handshakeFairMs;
}

bool remoteControlServer::isTrusted(const QHostAddress& pc)
{
    const auto it = m_trustedUntil.find(pc);
    if (it == m_trustedUntil.end())
        return false;
    if (m_msNow() < it.value())
        return true;
    // An expired entry is removed when it is looked up; sessionCompleted() clears out the others.
    m_trustedUntil.erase(it);
    return false;
}

bool remoteControlServer::mayTakeOver(const QHostAddress& from)
{
    // Expired entries go first, so finding the address in the table means that its wait is still
    // running.
    forgetOldTakers();
    if (m_waitUntil.contains(from))
        return false;
    // A table full of addresses that all came within the interval: the PC in
    // its handshake keeps the place.
    return m_waitUntil.size() < maxTakeOverAddresses;
}

void remoteControlServer::noteTaken(const QHostAddress& from, int waitMs)
{
    forgetOldTakers();
    const qint64 until = m_msNow() + waitMs;
    // A new wait never shortens a running one: an address held back until 20000 that takes a free
    // place at 12000 would get 13000 from the one-second rule, and keeps 20000. A new address is
    // not recorded when the table is full.
    const auto it = m_waitUntil.find(from);
    if (it != m_waitUntil.end())
        *it = qMax(*it, until);
    else if (m_waitUntil.size() < maxTakeOverAddresses)
        m_waitUntil.insert(from, until);
}

void remoteControlServer::noteGivenWay()
{
    // An address whose connection held the place and acknowledged nothing
    // (a crowd member, not a PC) waits longer before it may take it again.
    if (m_socket && !m_session->isConnected() && !m_session->hasAcknowledged())
        noteTaken(m_pcAddress, idleTakerWaitMs);
}

void remoteControlServer::forgetOldTakers()
{
    forgetPassed(m_waitUntil, m_msNow());
}

void remoteControlServer::refuse(QTcpSocket* socket)
{
    const QByteArray current = m_pcAddress.toString().toLocal8Bit();
    QByteArray answer;
    QDataStream out(&answer, QIODevice::WriteOnly);
    out.setVersion(cPcLinkCodec::streamVersion);
    // Written as two C strings, each with its length and terminating zero, the same form as a
    // message tag.
    out << "Connect_to " << current.constData();
    ++m_refusing;
    // Counted down when the socket is destroyed, since both the normal close and the timeout end
    // there. With this server as the context, the lambda is not called once the server is gone.
    connect(socket, &QObject::destroyed, this, [this] { --m_refusing; });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // A newcomer that does not take its answer is not kept waiting forever.
    cClockTimer::singleShot(refusedLingerMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    socket->write(answer);
    // The close waits until the answer written above has been sent; the timer bounds that wait.
    socket->disconnectFromHost();
}

void remoteControlServer::readSocketTcp()
{
    if (!m_socket)
        return;
    // Any bytes restart the idle limit, while only an acknowledgement renews m_lastProgress below.
    // A PC that sends without acknowledging therefore stays connected but loses its protection
    // against a newcomer.
    if (!m_session->isConnected())
        m_handshakeTimer->start();
    const quint64 acknowledged = m_session->acknowledgements();
    m_session->receive(m_socket->readAll());
    // The counter is not reset by end(), so the comparison holds even if receive() led to the end
    // of the session.
    if (m_session->acknowledgements() != acknowledged)
        m_lastProgress = m_msNow();
}

void remoteControlServer::disconnection()
{
    // Must come before end(), which clears the acknowledged flag this call reads; otherwise a PC
    // that had been walking its handshake would get the long wait.
    noteGivenWay();
    m_handshakeTimer->stop();
    m_session->end();
    if (m_socket) {
        m_socket->disconnect(this);
        // Deleted later because this slot can be running from a signal of the same socket.
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    dropPush();
}

void remoteControlServer::errorProcessingTcp(QAbstractSocket::SocketError socketError)
{
    // A close by the PC is followed by disconnected(), which does the cleanup, so nothing needs to
    // be scheduled for it.
    if (socketError != QAbstractSocket::RemoteHostClosedError)
        cClockTimer::singleShot(100, this, [this] { closeSocketTCP(); });
}

void remoteControlServer::closeSocketTCP()
{
    if (m_socket)
        m_socket->disconnectFromHost();
}

QByteArray remoteControlServer::discoveryAnswer(qint32 serialNumber, const QHostAddress& address)
{
    // The cast keeps a serial number above the signed range readable: a stored -1 is sent as
    // 4294967295.
    return (QString::number(quint32(serialNumber)) + QLatin1Char(' ') + plain(address).toString())
        .toLatin1();
}

const QList<QNetworkAddressEntry>& remoteControlServer::localEntries()
{
    const qint64 now = cClock::currentMonotonicMSecs();
    // The list is kept for a second, so a burst of datagrams does not query the interfaces for
    // each one.
    if (m_localEntriesAt < 0 || now - m_localEntriesAt >= 1000) {
        m_localEntries.clear();
        for (const QNetworkInterface& i : QNetworkInterface::allInterfaces())
            if (i.flags() & QNetworkInterface::IsUp)
                m_localEntries += i.addressEntries();
        m_localEntriesAt = now;
    }
    return m_localEntries;
}

void remoteControlServer::readSocketUdp()
{
    const qint64 now = cClock::currentMonotonicMSecs();
    // Discovery times are counted from the first readable datagram. answerWaiting() subtracts the
    // same origin, so both hand comparable times to m_discovery.
    if (m_discoveryStart < 0)
        m_discoveryStart = now;
    // The rest of a flood waits for the next turn: the socket signals again
    // while datagrams are pending, and the archive tick runs meanwhile.
    for (int taken = 0; taken < cPcDiscovery::datagramsPerPass && m_udp->hasPendingDatagrams();
         ++taken) {
        // One byte more than a request may have: a longer datagram is read
        // as longer, not cut to a request.
        const QNetworkDatagram request = m_udp->receiveDatagram(cPcDiscovery::maxRequestBytes + 1);
        if (!cPcDiscovery::isRequest(request.data()))
            continue;
        const QHostAddress sender = plain(request.senderAddress());
        const QList<QNetworkAddressEntry>& local = localEntries();
        QList<QHostAddress> own;
        for (const QNetworkAddressEntry& e : local)
            own << e.ip();
        // The recorder's own addresses are excluded before the subnet test, which they would pass.
        if (sender.isNull() || cPcDiscovery::isOwnAddress(sender, own)
            || !isLocalPeer(sender, local))
            continue;
        m_discovery.offer(sender, quint16(request.senderPort()), now - m_discoveryStart);
    }
    answerWaiting();
}

void remoteControlServer::answerWaiting()
{
    const qint64 now = cClock::currentMonotonicMSecs() - m_discoveryStart;
    // A null address means that no turn is due. The interface and the serial number are then not
    // looked up at all.
    QHostAddress pc = m_discovery.takeTurn(now);
    if (!pc.isNull()) {
        const QList<QNetworkAddressEntry> entries
            = QNetworkInterface::interfaceFromName(m_interface).addressEntries();
        qint32 sn;
        {
            cRankedLocker locker(&mSysOpt);
            // Copied out so that the mutex is not held while datagrams are sent.
            sn = systemOptions.SN;
        }
        // Without an address there is nothing to tell: the turns pass
        // unanswered.
        const QByteArray answer
            = entries.isEmpty() ? QByteArray() : discoveryAnswer(sn, entries.first().ip());
        for (; !pc.isNull(); pc = m_discovery.takeTurn(now))
            if (!answer.isEmpty())
                m_udp->writeDatagram(answer, pc, m_answerPort);
    }
    // Negative when no request waits. Otherwise the timer runs for at least 1 ms, so a turn
    // reported as due in 0 ms does not make it fire without pause.
    const qint64 next = m_discovery.nextTurnIn(now);
    if (next < 0)
        m_discoveryTimer->stop();
    else
        m_discoveryTimer->start(int(qMax<qint64>(1, next)));
}

void remoteControlServer::sessionCompleted()
{
    const qint64 now = m_msNow();
    forgetPassed(m_trustedUntil, now);
    // An address already in the table is renewed even when the table is full; a new one needs a
    // free entry.
    if (m_trustedUntil.contains(m_pcAddress) || m_trustedUntil.size() < maxTakeOverAddresses)
        m_trustedUntil.insert(m_pcAddress, now + trustedPcMs);
    {
        // The steel edition gets no pictures: the handshake ends here and the queue is left
        // untouched.
        cRankedLocker locker(&mSysOpt);
        if (editions::isSteel(systemOptions.TypeRavelstock))
            return;
    }
    m_mnemoQueue.clear();
    {
        // Only the names are copied under the lock; the push below opens files and ports after it
        // has been released.
        cRankedLocker locker(&mListMnemoChemas);
        for (const Mnemoschema* m : qAsConst(listMnemoChemas))
            if (m)
                m_mnemoQueue.append(m->fileName);
    }
    if (!m_mnemoQueue.isEmpty())
        transMnemoFile(QString());
}

QString remoteControlServer::mnemoPicturePath(const QString& fileName)
{
    const QString folder = QStringLiteral("./mnemoDiagramm");
    const QFileInfo picture(folder + QLatin1Char('/') + fileName + QStringLiteral(".jpg"));
    // canonicalFilePath() resolves links and ".." and is empty for a path that does not exist. The
    // slash appended for the comparison keeps out a sibling folder whose name merely begins with
    // the same letters.
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QString path = picture.canonicalFilePath();
    if (root.isEmpty() || path.isEmpty() || !path.startsWith(root + QLatin1Char('/')))
        return QString();
    return path;
}

void remoteControlServer::transMnemoFile(QString name)
{
    if (name.isEmpty()) {
        if (m_mnemoQueue.isEmpty())
            return;
        name = m_mnemoQueue.takeFirst();
    }
    const QString path = mnemoPicturePath(name);
    if (path.isEmpty() || !QFileInfo(path).isFile() || !m_socket)
        return;
    // There is one pair of m_pushServer and m_pushFile, so a picture announced earlier and not yet
    // fetched is given up. A transfer already accepted goes on, because its file belongs to its
    // socket.
    dropPush();
    m_pushServer = new QTcpServer(this);
    connect(m_pushServer, &QTcpServer::newConnection, this,
        &remoteControlServer::sendMnemoServerConnected);
    // Port 0 lets the system choose. It must be listening before the announcement is built, as
    // serverPort() has no value until then.
    m_pushServer->listen(QHostAddress::Any, 0);
    m_pushFile = new QFile(path, this);
    // The port travels as a signed 16-bit number: 50000 is written as -15536 and gives 50000 again
    // when read as unsigned.
    QByteArray announcement = cPcLinkCodec::message("MnemoFile", QFileInfo(path).fileName(),
        qint64(QFileInfo(path).size()), qint16(m_pushServer->serverPort()));
    m_socket->write(announcement);
}

void remoteControlServer::sendMnemoServerConnected()
{
    if (!m_pushServer)
        return;
    while (QTcpSocket* socket = m_pushServer->nextPendingConnection()) {
        // The picture goes to the connected PC only.
        if (plain(socket->peerAddress()) != m_pcAddress || !m_pushFile
            || !m_pushFile->open(QIODevice::ReadOnly)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The accepted socket outlives its server (a child would go with it).
        socket->setParent(this);
        m_pushSocket = socket;
        // A picture is served once: the first accepted connection closes the port.
        m_pushServer->close();
        m_pushServer->deleteLater();
        m_pushServer = nullptr;
        QFile* file = m_pushFile;
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Ownership moves to the socket: dropPush() can no longer delete the file, and it is
        // destroyed together with the socket.
        m_pushFile = nullptr;
        file->setParent(socket);
        connect(socket, &QTcpSocket::bytesWritten, this, &remoteControlServer::refillSocketBuffer);
        // Puts the first 131072 bytes in the queue. From then on each bytesWritten() asks for as
        // many bytes as have just left, so 4096 sent are replaced by 4096 read, until the file
        // runs out.
        refillSocketBuffer(pushBlockBytes);
        return;
    }
}

void remoteControlServer::refillSocketBuffer(qint64 bytes)
{
    if (!m_pushSocket)
        return;
    // The file is found as the socket's direct child, where sendMnemoServerConnected() put it.
    auto* file = m_pushSocket->findChild<QFile*>(QString(), Qt::FindDirectChildrenOnly);
    if (!file || file->atEnd()) {
        // Bytes still queued are sent before the connection closes, so the end of the picture is
        // not cut off.
        m_pushSocket->disconnectFromHost();
        return;
    }
    m_pushSocket->write(file->read(bytes));
}

void remoteControlServer::dropPush()
{
    // Deleted later because the server may be the sender of the signal being handled. m_pushSocket
    // is left alone, so a picture already being sent is not interrupted here.
    if (m_pushServer) {
        m_pushServer->close();
        m_pushServer->deleteLater();
        m_pushServer = nullptr;
    }
    delete m_pushFile;
    m_pushFile = nullptr;
}
