#pragma once

#include "CommunicatePC/FtpTlsCredentials.h"

#include <QTcpServer>

class QSslSocket;

// A listener that hands out TLS-capable sockets, still in plain mode; the FTP
// control connection switches to TLS on AUTH TLS, data sockets as PROT says.
class SslServer : public QTcpServer
{
    Q_OBJECT
public:
    explicit SslServer(QObject* parent);

    // Puts key and certificate (already in memory) on the socket right before
    // a server-side handshake. Without them the socket stays as it was, so
    // that handshake fails. Returns whether they were set.
    static bool setLocalCertificateAndPrivateKey(
        QSslSocket* socket, const FtpTlsCredentials& credentials);

protected:
    void incomingConnection(qintptr socketDescriptor) override;
};
