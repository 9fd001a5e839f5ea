#include "CommunicatePC/DataConnection.h"

#include "CommunicatePC/FtpCommand.h"
#include "CommunicatePC/SslServer.h"

#include "Drivers/cClockTimer.h"

#include <QSslSocket>

DataConnection::DataConnection(QObject* parent, const FtpTlsCredentials& tls)
    : QObject(parent)
    , server(new SslServer(this))
    , tls(tls)
    , openTimer(new cClockTimer(this))
{
    connect(server, &QTcpServer::newConnection, this, &DataConnection::newConnection);
    openTimer->setSingleShot(true);
    connect(openTimer, &cClockTimer::timeout, this, &DataConnection::openTimedOut);
}

void DataConnection::dropSocket()
{
    openTimer->stop();
    if (socket) {
        // Often called from one of the socket's own signals (openFailed):
        // deleted once control is back in the event loop.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
        socket = nullptr;
    }
}

int DataConnection::listen(bool encryptData)
{
    encrypt = encryptData;
    dropSocket();
    if (command) {
        // A started command sends its final reply from its destructor.
        delete command.data();
    }
    command = nullptr;
    isSocketReady = false;
    isWaitingForFtpCommand = true;
    isActiveConnection = false;
    server->close();
    if (!server->listen(QHostAddress::Any, 0))
        return 0;
    return server->serverPort();
}

void DataConnection::scheduleConnectToHost(const QString& host, int hostPort, bool encryptData)
{
    encrypt = encryptData;
    dropSocket();
    hostName = host;
    port = hostPort;
    isSocketReady = false;
    isWaitingForFtpCommand = true;
    isActiveConnection = true;
}

bool DataConnection::setFtpCommand(FtpCommand* ftpCommand)
{
    if (!isWaitingForFtpCommand)
        return false;
    isWaitingForFtpCommand = false;
    command = ftpCommand;
    command->setParent(this);

    if (isActiveConnection) {
        socket = new QSslSocket(this);
        connect(socket, &QAbstractSocket::connected, this, &DataConnection::socketIsUp);
        connect(socket, &QAbstractSocket::errorOccurred, this, &DataConnection::openFailed);
        openTimer->start(openTimeout);
        socket->connectToHost(hostName, quint16(port), QIODevice::ReadWrite);
    } else {
        startFtpCommand();
        // A client that never comes (a firewall in the way) must not keep
        // the command waiting.
        if (!command->isStarted())
            openTimer->start(openTimeout);
    }
    return true;
}

FtpCommand* DataConnection::ftpCommand()
{
    if (isSocketReady)
        return command.data();
    return nullptr;
}

void DataConnection::newConnection()
{
    while (server->hasPendingConnections()) {
        auto* incoming = qobject_cast<QSslSocket*>(server->nextPendingConnection());
        if (!incoming)
            continue;
        // A passive port is open to the whole network for a moment; only the
        // client of this control connection may use it.
        if (!incoming->peerAddress().isEqual(peerAddress, QHostAddress::ConvertV4MappedToIPv4)) {
            incoming->abort();
            incoming->deleteLater();
            continue;
        }
        server->close();
        dropSocket();
        socket = incoming;
        socket->setParent(this);
        connect(socket, &QAbstractSocket::errorOccurred, this, &DataConnection::openFailed);
        socketIsUp();
        return;
    }
}

void DataConnection::socketIsUp()
{
    openTimer->stop();
    if (encrypt) {
        // We are the TLS server on the data channel in both modes. The
        // command may start at once; its bytes wait for the handshake.
        SslServer::setLocalCertificateAndPrivateKey(socket, tls);
        socket->startServerEncryption();
    }
    isSocketReady = true;
    startFtpCommand();
}

void DataConnection::openFailed()
{
    // Only a socket not yet handed to its command comes here: a failed
    // connect or handshake.
    if (socket)
        channelLost();
}

void DataConnection::openTimedOut()
{
    // The connect took too long, or the client never opened the passive port.
    server->close();
    channelLost();
}

void DataConnection::channelLost()
{
    // The channel is gone; the waiting command (or the next one) is told so
    // instead of hanging.
    dropSocket();
    isSocketReady = false;
    isWaitingForFtpCommand = false;
    if (command) {
        FtpCommand* c = command.data();
        command = nullptr;
        emit c->reply(QStringLiteral("425 Can't open data connection."));
        c->deleteLater();
    }
}

void DataConnection::startFtpCommand()
{
    if (command && isSocketReady) {
        openTimer->stop();
        socket->disconnect(this);
        command->start(socket, encrypt);
        socket = nullptr; // the command owns it now
    }
}
