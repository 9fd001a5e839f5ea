#pragma once

#include "Access/cLoginBackoff.h"
#include "Access/cPeerAdmission.h"
#include "CommunicatePC/FtpTlsCredentials.h"
#include "CommunicatePC/FtpTlsSettings.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <atomic>

class FtpControlConnection;
class QThread;
class SslServer;
class cClockTimer;
class cPasswordChecker;

// What FtpServer runs in its own thread: the listener, the places, the
// back-off, every control connection (and through them the data channels,
// their TLS handshakes and the data commands) and the checker of passwords.
// Made in the creator's thread, moved to the server's thread before start();
// from then on only that thread calls it, but for loginBackoff() and
// clientCount(), which any thread may read.
class FtpServerEngine : public QObject
{
    Q_OBJECT
public:
    struct Settings
    {
        QString rootPath;
        int port = 21;
        QString userName;
        QString password; // clear or a verifier; the verifier is made in start()
        bool readOnly = true;
        bool onlyOneIp = false;
        FtpTlsSettings tls;
        // When set: the device's own key of this folder (FtpDeviceKey), made
        // or checked at start, in place of tls.
        QString deviceKeyFolder;
    };

    // The limits FtpServer documents.
    static constexpr int defaultMaxClients = 16;
    static constexpr int defaultIdleTimeoutMs = 300000;
    static constexpr int defaultLoginTimeoutMs = 30000;
    static constexpr int perAddressShare = 4;
    static constexpr int notLoggedInShare = 4;

    explicit FtpServerEngine(const Settings& settings);
    ~FtpServerEngine() override;

    // Listens on the port (in the calling thread, the server's); false when it
    // cannot yet: a port another program holds is tried again every
    // listenRetryMs until it is free, warned of once. Clients are greeted once
    // key and certificate are in memory: they are made or checked, read and
    // decrypted in a thread of their own.
    bool start();
    static constexpr int listenRetryMs = 1000;
    bool isTlsReady() const { return tlsReady.load(); }
    // The key files in force (those made for the device, once ready).
    const FtpTlsSettings& tlsSettings() const { return settings.tls; }
    // Any thread: whether it listens, and on which port (0 before).
    bool isListening() const { return listeningPort.load() != 0; }
    int serverPort() const { return listeningPort.load(); }

    void setUserName(const QString& name) { settings.userName = name; }
    QString password() const { return settings.password; }
    void setPassword(const QString& pass);

    // Checks a password on the checker thread; the answer goes to the
    // connection's passChecked() unless it is gone by then (a wrong one still
    // counts against the peer).
    void checkPassword(
        FtpControlConnection* connection, const QHostAddress& peer, const QString& given);
    // A check for this address is running: its other connections wait for
    // the verdict, so that parallel guesses do not all pass one hold.
    bool isChecking(const QHostAddress& peer) const;

    void setLimits(int maxClients, int idleTimeoutMs, int loginTimeoutMs);
    int clientCount() const { return clients.load(); }
    cLoginBackoff& loginBackoff() { return *backoff; }
    // The recorder's one password budget, shared with its other servers; not
    // owned. Set before start(); without it the engine keeps its own.
    void setLoginBackoff(cLoginBackoff* budget);
    const cPeerAdmission& admission() const { return places; }
    QObject* passwordChecker() const;

signals:
    void newPeerIp(const QString& ip);

private slots:
    void startNewControlConnection();
    void passwordChecked(quint64 id, bool matched);
    void tlsPrepared(const FtpTlsSettings& tls, const FtpTlsCredentials& loaded);

private:
    void forget(quint64 id);
    void prepareTls();
    bool listenOnce();

    Settings settings;
    SslServer* server = nullptr;
    cClockTimer* listenRetry = nullptr;
    bool listenWarned = false;
    std::atomic<int> listeningPort { 0 };
    FtpTlsCredentials credentials;
    QThread* keyThread = nullptr;
    std::atomic<bool> tlsReady { false };
    QSet<QString> encounteredIps;
    int idleTimeoutMs = defaultIdleTimeoutMs;
    int loginTimeoutMs = defaultLoginTimeoutMs;
    cLoginBackoff ownBackoff;
    cLoginBackoff* backoff = &ownBackoff;
    cPeerAdmission places;
    std::atomic<int> clients { 0 };
    quint64 nextConnection = 0;
    QHash<quint64, QPointer<FtpControlConnection>> connections;
    QThread* checkerThread = nullptr;
    cPasswordChecker* checker = nullptr;
    quint64 nextCheck = 0;
    struct PendingCheck
    {
        QPointer<FtpControlConnection> connection;
        QHostAddress peer;
    };
    QHash<quint64, PendingCheck> checks;
    QHash<QString, int> checkingPeers;
};
