#pragma once

#include "Access/cLoginBackoff.h"
#include "Access/cPeerAdmission.h"
#include "CommunicatePC/FtpServerEngine.h"
#include "CommunicatePC/FtpTlsSettings.h"

#include <QObject>
#include <QString>
#include <QThread>

// The FTP server of the archive folder, with explicit TLS (AUTH TLS, PBSZ,
// PROT). Listens from its constructor on (a port another program holds is
// tried again every second, warned of once); every client gets its own
// FtpControlConnection.
//
// FtpServer (child of the main window, port 21) lives in its creator's
// thread and runs everything else in a thread of its own ("FtpServer"): an
// FtpServerEngine with the listener SslServer (a QTcpServer handing out plain
// QSslSockets), one FtpControlConnection per client (deleted when its socket
// disconnects), their data channels and TLS handshakes. Key and certificate
// are made or checked, read and decrypted once, in a thread of their own
// ("FtpTlsKey"), before the first client is greeted. The creator's thread
// only posts to it (account changes); the destructor stops that thread and
// waits for it. The settings read back (root, port, flags) are copies.
// budget: the recorder's one password budget (not owned, outlives the
// server); without it the server keeps its own.
class FtpServer : public QObject
{
    Q_OBJECT
public:
    FtpServer(QObject* parent, const QString& rootPath, int port, const QString& userName,
        const QString& password, bool readOnly, bool onlyOneIpAllowed,
        const FtpTlsSettings& tls = FtpTlsSettings(), const QString& deviceKeyFolder = QString(),
        cLoginBackoff* budget = nullptr);
    ~FtpServer() override;

    // Whether it listens: a port that another program holds is tried again
    // every FtpServerEngine::listenRetryMs until it is free.
    bool isListening() const { return engine->isListening(); }
    // The port listened on (useful when 0 asked the system for a free one);
    // 0 while it does not listen.
    int serverPort() const { return engine->serverPort(); }
    QString getUserName() const { return userName; }
    // Holds from the next login on.
    void setUserName(const QString& name);
    // The account's password verifier; asks the server's thread, which makes
    // it from a clear password.
    QString getPassword() const;
    // A clear password is hashed in the server's thread; it holds from the
    // next login on.
    void setPassword(const QString& pass);
    // A check for this address is running (asks the server's thread).
    bool isChecking(const QHostAddress& peer) const;

    QString rootFolder() const { return rootPath; }
    int port() const { return requestedPort; }
    bool isReadOnly() const { return readOnly; }
    bool onlyOneIpAllowed() const { return onlyOneIp; }
    // The key files in force: tls, or the device's own key of deviceKeyFolder
    // (FtpDeviceKey), made or checked in a thread of the server's own at start.
    // Until they are read (isTlsReady), clients wait for their greeting.
    FtpTlsSettings tlsSettings() const;
    bool isTlsReady() const { return engine->isTlsReady(); }

    // At most this many clients at a time, perAddressShare of one address
    // and notLoggedInShare not logged in yet; a newcomer takes the place of
    // the client idle longest that frees the cap it meets (cPeerAdmission),
    // and gets "421" only when every such client is moving data at a pace
    // (FtpTransferPace: a crawling download or listing holds no place). A client
    // without an accepted command (or a transfer) this long is closed, and
    // one not logged in within the login time too.
    static constexpr int defaultMaxClients = FtpServerEngine::defaultMaxClients;
    static constexpr int defaultIdleTimeoutMs = FtpServerEngine::defaultIdleTimeoutMs;
    static constexpr int defaultLoginTimeoutMs = FtpServerEngine::defaultLoginTimeoutMs;
    static constexpr int perAddressShare = FtpServerEngine::perAddressShare;
    static constexpr int notLoggedInShare = FtpServerEngine::notLoggedInShare;
    // Applies to clients that arrive after it returns.
    void setLimits(int maxClients, int idleTimeoutMs, int loginTimeoutMs = defaultLoginTimeoutMs);
    int clientCount() const;
    cLoginBackoff& loginBackoff() { return engine->loginBackoff(); }
    // A copy of the places as the server's thread has them now.
    const cPeerAdmission& admission();
    // The object whose thread checks passwords (tests hold that thread up).
    QObject* passwordChecker() const { return checker; }

    // The first IPv4 address of this machine other than 127.0.0.1, or "".
    static QString lanIp();

signals:
    void newPeerIp(const QString& ip);

private:
    // Runs fn in the server's thread and waits for it.
    template <typename Fn> void inServerThread(Fn fn) const;

    QString userName;
    QString rootPath;
    bool readOnly;
    bool onlyOneIp;
    int requestedPort;
    QThread serverThread;
    FtpServerEngine* engine;
    QObject* checker = nullptr;
    cPeerAdmission placesSeen;
};
