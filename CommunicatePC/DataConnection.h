#pragma once

#include "CommunicatePC/FtpCommand.h"
#include "CommunicatePC/FtpTlsCredentials.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>

class QSslSocket;
class cClockTimer;
class SslServer;

// The data channel of one control connection: passive (PASV, we listen on a
// free port) or active (PORT, we connect out), plain or with TLS. Each PASV
// or PORT prepares one channel for one data command.
//
// DataConnection (one per control connection): PASV listener (accepts only the
// control peer's address) or PORT connect; TLS as PROT says. A failed or 30 s
// slow connect or handshake, and a passive channel the client has not opened
// 30 s after the data command, answer 425 to the waiting command.
class DataConnection : public QObject
{
    Q_OBJECT
public:
    DataConnection(QObject* parent, const FtpTlsCredentials& tls);

    // Only this address may open a passive data connection: the client's own.
    void setPeerAddress(const QHostAddress& peer) { peerAddress = peer; }

    // Prepares a passive channel; returns its port, 0 when listening failed.
    int listen(bool encrypt);
    void scheduleConnectToHost(const QString& host, int port, bool encrypt);
    // Takes the command for the prepared channel; false when none is prepared.
    bool setFtpCommand(FtpCommand* command);
    FtpCommand* ftpCommand();
    // A data command has its channel and moves data. One still waiting for
    // its channel is not: that wait is bounded by the open time.
    bool isTransferring() const { return command && command->isStarted(); }
    // Moves data, but too little to keep its place (FtpCommand::isCrawling).
    bool isCrawling() const { return isTransferring() && command->isCrawling(); }

    // How long a channel may take to open once its command waits for it: an
    // active connect, or the client's connection to the passive port.
    static constexpr int openTimeoutMs = 30000;
    void setOpenTimeout(int ms) { openTimeout = ms; }

private slots:
    void newConnection();
    void openFailed();
    void openTimedOut();

private:
    void socketIsUp();
    void startFtpCommand();
    void dropSocket();
    void channelLost();

    SslServer* server;
    QSslSocket* socket = nullptr;
    QPointer<FtpCommand> command;
    bool isSocketReady = false;
    bool isWaitingForFtpCommand = false;
    bool encrypt = false;
    bool isActiveConnection = false;
    QString hostName;
    int port = 0;
    QHostAddress peerAddress;
    FtpTlsCredentials tls;
    cClockTimer* openTimer;
    int openTimeout = openTimeoutMs;
};
