#pragma once

#include "CommunicatePC/FtpTlsSettings.h"

#include <QTcpServer>

class QSslSocket;

// A listener that hands out TLS-capable sockets, still in plain mode; the FTP
// control connection switches to TLS on AUTH TLS, data sockets as PROT says.
class SslServer : public QTcpServer
{
    Q_OBJECT
public:
    explicit SslServer(QObject* parent);

    // Loads key and certificate onto the socket right before a server-side
    // handshake. A file that cannot be read leaves the socket without them, so
    // that handshake fails. Returns whether both were loaded.
    static bool setLocalCertificateAndPrivateKey(QSslSocket* socket, const FtpTlsSettings& tls);

protected:
    void incomingConnection(qintptr socketDescriptor) override;
};
