#pragma once

#include "CommunicatePC/FtpTransferPace.h"

#include <QObject>

#include <atomic>

class QSslSocket;
class cClockTimer;

// Watches one data socket's transfer for its FtpTransferPace, in the socket's
// thread: what the client has taken is what went to the system (counted
// here) less what still waits there for the client's acknowledgement, so a
// client that stops reading shows as soon as the buffers between are full,
// whatever their size. Looks first when the buffers between have filled
// (FtpTransferPace::fillMs), then every FtpTransferPace::sampleMs. Emits
// stalled() once when it has taken nothing for FtpTransferPace::stallTimeoutMs;
// crawling() may be read from any thread.
class FtpTransferWatch : public QObject
{
    Q_OBJECT
public:
    // Counts from now on what the socket writes; the pace starts at start().
    FtpTransferWatch(QSslSocket* socket, QObject* parent);

    void start();
    bool crawling() const { return m_crawling.load(); }

    // Ends the socket at once and lets the system drop what it still holds
    // for that client (a reset, not a close that waits for it).
    static void resetConnection(QSslSocket* socket);

signals:
    void stalled();

private:
    void check();
    qint64 taken() const;

    QSslSocket* m_socket;
    cClockTimer* m_timer;
    FtpTransferPace m_pace { 0 };
    qint64 m_sent = 0;
    bool m_ended = false;
    std::atomic<bool> m_crawling { false };
};
