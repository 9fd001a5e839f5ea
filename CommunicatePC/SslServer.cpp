#include "CommunicatePC/SslServer.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>

SslServer::SslServer(QObject* parent)
    : QTcpServer(parent)
{
}

void SslServer::incomingConnection(qintptr socketDescriptor)
{
    auto* socket = new QSslSocket(this);
    if (socket->setSocketDescriptor(socketDescriptor)) {
        addPendingConnection(socket);
    } else {
        delete socket;
    }
}

bool SslServer::setLocalCertificateAndPrivateKey(QSslSocket* socket, const FtpTlsSettings& tls)
{
    QFile keyFile(tls.ftpKeyFile);
    QFile certFile(tls.ftpCertificateFile);
    if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly))
        return false;
    const QSslKey key(
        &keyFile, QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey, tls.ftpKeyPassPhrase.toUtf8());
    const QSslCertificate certificate(&certFile, QSsl::Pem);
    if (key.isNull() || certificate.isNull())
        return false;
    socket->setPrivateKey(key);
    socket->setLocalCertificate(certificate);
    socket->setProtocol(QSsl::TlsV1_2OrLater);
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    return true;
}
