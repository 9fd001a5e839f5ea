#pragma once

#include "Access/cLoginBackoff.h"
#include "Access/cPeerAdmission.h"
#include "CommunicatePC/FtpTlsSettings.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QThread>

class FtpControlConnection;
class SslServer;
class cPasswordChecker;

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
    ~FtpServer() override;

    bool isListening() const;
    // The port listened on (useful when 0 asked the system for a free one).
    int serverPort() const;
    QString getUserName() const { return userName; }
    void setUserName(const QString& name) { userName = name; }
    // The password is kept as its verifier (a clear one is hashed here);
    // it holds from the next login on.
    QString getPassword() const { return password; }
    void setPassword(const QString& pass);
    // Checks a password on the server's checker thread; the answer goes to
    // the connection's passChecked() unless it is gone by then (a wrong one
    // still counts against the peer).
    void checkPassword(
        FtpControlConnection* connection, const QHostAddress& peer, const QString& given);
    // A check for this address is running: its other connections wait for
    // the verdict, so that parallel guesses do not all pass one hold.
    bool isChecking(const QHostAddress& peer) const;

    QString rootFolder() const { return rootPath; }
    int port() const { return requestedPort; }
    bool isReadOnly() const { return readOnly; }
    bool onlyOneIpAllowed() const { return onlyOneIp; }
    const FtpTlsSettings& tlsSettings() const { return tls; }

    // At most this many clients at a time, perAddressShare of one address
    // and notLoggedInShare not logged in yet; a newcomer takes the place of
    // the client idle longest that frees the cap it meets (cPeerAdmission),
    // and gets "421" only when every such client is moving data. A client
    // without an accepted command (or a transfer) this long is closed, and
    // one not logged in within the login time too.
    static constexpr int defaultMaxClients = 16;
    static constexpr int defaultIdleTimeoutMs = 300000;
    static constexpr int defaultLoginTimeoutMs = 30000;
    static constexpr int perAddressShare = 4;
    static constexpr int notLoggedInShare = 4;
    void setLimits(int maxClients, int idleTimeoutMs, int loginTimeoutMs = defaultLoginTimeoutMs);
    int clientCount() const;
    cLoginBackoff& loginBackoff() { return backoff; }
    cPeerAdmission& admission() { return places; }
    // The object whose thread checks passwords (tests hold that thread up).
    QObject* passwordChecker() const;

    // The first IPv4 address of this machine other than 127.0.0.1, or "".
    static QString lanIp();

signals:
    void newPeerIp(const QString& ip);

private slots:
    void startNewControlConnection();
    void passwordChecked(quint64 id, bool matched);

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
    int maxClients = defaultMaxClients;
    int idleTimeoutMs = defaultIdleTimeoutMs;
    int loginTimeoutMs = defaultLoginTimeoutMs;
    cLoginBackoff backoff;
    cPeerAdmission places;
    quint64 nextConnection = 0;
    QHash<quint64, QPointer<FtpControlConnection>> connections;
    QThread checkerThread;
    cPasswordChecker* checker;
    quint64 nextCheck = 0;
    struct PendingCheck
    {
        QPointer<FtpControlConnection> connection;
        QHostAddress peer;
    };
    QHash<quint64, PendingCheck> checks;
    QHash<QString, int> checkingPeers;
};
