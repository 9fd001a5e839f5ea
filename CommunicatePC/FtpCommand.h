#pragma once

#include <QObject>
#include <QString>

class QSslSocket;
class cClockTimer;

// A command that moves data over the data channel. It waits until the data
// connection hands it a connected socket, then owns it, and deletes itself
// when that socket disconnects; its final reply is sent by the destructor of
// the derived class.
//
// On a protected channel the command starts (and answers 150) while the TLS
// handshake is still running: a client in active mode accepts our connection
// only after that reply. Bytes written meanwhile wait in the socket until the
// handshake is done; a handshake that fails or takes too long ends the
// command with 425.
//
// FtpCommand → FtpListCommand (made as its client takes it, in bounded turns of
// the server's event loop), FtpRetrCommand
// (the bytes moved by FtpRetrWorker in a thread of its own), FtpStorCommand
// (only on a server made without read-only). A command owns its data socket
// (RETR hands it to its worker) and sends its final reply from its destructor.
class FtpCommand : public QObject
{
    Q_OBJECT
public:
    explicit FtpCommand(QObject* parent);

    void start(QSslSocket* socket, bool encrypting = false);
    bool isStarted() const { return started; }
    // Started, and its client takes too little to keep a place at the cap
    // (FtpTransferPace): it may be displaced like an idle connection.
    virtual bool isCrawling() const { return false; }

    static constexpr int handshakeTimeoutMs = 30000;
    // A channel that only sends: what the client sends on it is read in
    // pieces of at most incomingBufferSize and dropped, never piled up.
    static void dropIncoming(QSslSocket* socket);
    static constexpr qint64 incomingBufferSize = 16 * 1024;

signals:
    void reply(const QString& details);

protected:
    virtual void startImplementation() = 0;
    // Closes the data socket once what was written has left (after the
    // handshake, on a protected channel).
    void finish();
    // True when the channel never became usable (failed TLS handshake).
    bool channelFailed() const { return started && !channelUp; }
    // The channel is usable (its handshake done, on a protected one).
    bool channelIsUp() const { return channelUp; }
    // Called once the handshake of a protected channel is done.
    virtual void channelOpened() { }
    // Hands the data socket over (no parent, nothing of ours connected, the
    // handshake no longer timed here); *up tells whether the channel is up.
    QSslSocket* takeSocket(bool* up);

    QSslSocket* socket = nullptr;
    bool started = false;

private:
    void channelReady();

    bool channelUp = false;
    bool closeWhenUp = false;
    cClockTimer* handshakeTimer = nullptr;
};
