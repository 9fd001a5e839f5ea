#pragma once

#include "CommunicatePC/FtpTlsSettings.h"

#include <QObject>
#include <QSet>
#include <QString>

class SslServer;

// The FTP server of the archive folder, with explicit TLS (AUTH TLS, PBSZ,
// PROT). Listens from its constructor on; every client gets its own
// FtpControlConnection, a child of the server.
//
// FtpServer (child of the main window, port 21) owns SslServer (a QTcpServer
// handing out plain QSslSockets) and one FtpControlConnection per client
// (deleted when its socket disconnects).
class FtpServer : public QObject
{
    Q_OBJECT
public:
    FtpServer(QObject* parent, const QString& rootPath, int port, const QString& userName,
        const QString& password, bool readOnly, bool onlyOneIpAllowed,
        const FtpTlsSettings& tls = FtpTlsSettings());

    bool isListening() const;
    // The port listened on (useful when 0 asked the system for a free one).
    int serverPort() const;
    QString getUserName() const { return userName; }
    void setUserName(const QString& name) { userName = name; }
    QString getPassword() const { return password; }
    void setPassword(const QString& pass) { password = pass; }

    QString rootFolder() const { return rootPath; }
    int port() const { return requestedPort; }
    bool isReadOnly() const { return readOnly; }
    bool onlyOneIpAllowed() const { return onlyOneIp; }
    const FtpTlsSettings& tlsSettings() const { return tls; }

    // The first IPv4 address of this machine other than 127.0.0.1, or "".
    static QString lanIp();

signals:
    void newPeerIp(const QString& ip);

private slots:
    void startNewControlConnection();

private:
    QString userName;
    QString password;
    QString rootPath;
    SslServer* server;
    QSet<QString> encounteredIps;
    bool readOnly;
    bool onlyOneIp;
    int requestedPort;
    FtpTlsSettings tls;
};
