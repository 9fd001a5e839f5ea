#pragma once

#include <QObject>

class FtpTransferWatch;
class QIODevice;
class QSslSocket;
class cClockTimer;

// The bytes of one RETR, moved from the file to the data socket in a thread of
// its own: on a protected channel the encryption is most of the cost, and the
// server's thread, which serves every control connection, must not carry it.
// Owns the source (the file; any random-access device) and the socket, both
// moved with it. Keeps at most queueSize bytes waiting in the socket, refilled
// in blocks of blockSize once half has left. A client that takes nothing for
// FtpTransferPace::stallTimeoutMs has its channel reset (Stalled); one that
// crawls is told by isCrawling().
class FtpRetrWorker : public QObject
{
    Q_OBJECT
public:
    enum Result {
        Running,
        Done, // every byte written and the channel closed by us
        ChannelFailed, // the TLS handshake failed or took too long
        Failed, // broken off by the client, or the file could not be read
        Stalled, // the client took nothing for the stall time
    };

    // The socket is connected; channelUp false while its TLS handshake runs.
    FtpRetrWorker(QIODevice* source, QSslSocket* socket, bool channelUp);

    Result result() const { return m_result; }
    // Any thread: the client takes too little to keep a place at the cap.
    bool isCrawling() const;

    static constexpr qint64 blockSize = 64 * 1024;
    static constexpr qint64 queueSize = 256 * 1024;
    static constexpr int handshakeTimeoutMs = 30000;

public slots:
    void start();

signals:
    void ended(int result);

private:
    void channelReady();
    void refill();
    void disconnected();

    QIODevice* m_file;
    QSslSocket* m_socket;
    FtpTransferWatch* m_watch;
    cClockTimer* m_handshakeTimer = nullptr;
    bool m_channelUp;
    bool m_closing = false;
    bool m_flushQueued = false;
    Result m_result = Running;
};
