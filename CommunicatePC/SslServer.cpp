/*
 * Wraps each accepted descriptor in a QSslSocket and, on request, prepares a socket for a
 * server-side TLS handshake.
 */
#include "CommunicatePC/SslServer.h"

#include <QSslSocket>

SslServer::SslServer(QObject* parent)
    : QTcpServer(parent)
{
}

void SslServer::incomingConnection(qintptr socketDescriptor)
{
    auto* socket = new QSslSocket(this);
    if (socket->setSocketDescriptor(socketDescriptor)) {
        // Without this the connection would never come out of nextPendingConnection().
        addPendingConnection(socket);
    } else {
        delete socket;
    }
}

bool SslServer::setLocalCertificateAndPrivateKey(
    QSslSocket* socket, const FtpTlsCredentials& credentials)
{
    if (!credentials.isValid())
        return false;
    socket->setPrivateKey(credentials.key);
    socket->setLocalCertificate(credentials.certificate);
    socket->setProtocol(QSsl::TlsV1_2OrLater);
    // No certificate is asked of the client.
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    return true;
}
