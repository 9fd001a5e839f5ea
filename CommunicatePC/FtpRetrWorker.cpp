#include "CommunicatePC/FtpRetrWorker.h"

#include "CommunicatePC/FtpCommand.h"
#include "CommunicatePC/FtpTransferWatch.h"
#include "Drivers/cClockTimer.h"

#include <QIODevice>
#include <QSslSocket>

FtpRetrWorker::FtpRetrWorker(QIODevice* file, QSslSocket* socket, bool channelUp)
    : m_file(file)
    , m_socket(socket)
    , m_watch(new FtpTransferWatch(socket, this))
    , m_channelUp(channelUp)
{
    m_file->setParent(this);
    m_socket->setParent(this);
    connect(m_watch, &FtpTransferWatch::stalled, this, [this] {
        if (m_result != Running)
            return;
        // Reset rather than closed: what waits for this client is dropped
        // with it, and its disconnection ends the transfer.
        m_result = Stalled;
        FtpTransferWatch::resetConnection(m_socket);
    });
}

bool FtpRetrWorker::isCrawling() const
{
    return m_watch->crawling();
}

void FtpRetrWorker::start()
{
    connect(m_socket, &QAbstractSocket::disconnected, this, &FtpRetrWorker::disconnected);
    FtpCommand::dropIncoming(m_socket);
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        // Gone before it came here: no signal will say so.
        disconnected();
        return;
    }
    if (m_channelUp) {
        channelReady();
        return;
    }
    connect(m_socket, &QSslSocket::encrypted, this, &FtpRetrWorker::channelReady);
    // A failed handshake shows as an error; the socket is then closed.
    connect(m_socket, &QAbstractSocket::errorOccurred, this, [this] {
        if (!m_channelUp)
            m_socket->abort();
    });
    m_handshakeTimer = new cClockTimer(this);
    m_handshakeTimer->setSingleShot(true);
    connect(m_handshakeTimer, &cClockTimer::timeout, m_socket, &QAbstractSocket::abort);
    m_handshakeTimer->start(handshakeTimeoutMs);
    // The handshake may have ended before the socket came to this thread.
    if (m_socket->isEncrypted())
        channelReady();
}

void FtpRetrWorker::channelReady()
{
    if (m_handshakeTimer)
        m_handshakeTimer->stop();
    if (m_result != Running || m_closing)
        return;
    m_channelUp = true;
    m_watch->start();
    // A TLS socket reports bytes written once they are encrypted, long before
    // the network took them: what still waits counts in both forms.
    connect(m_socket, &QIODevice::bytesWritten, this, &FtpRetrWorker::refill);
    connect(m_socket, &QSslSocket::encryptedBytesWritten, this, &FtpRetrWorker::refill);
    refill();
}

void FtpRetrWorker::refill()
{
    if (m_closing || m_result != Running || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    qint64 queued = m_socket->bytesToWrite() + m_socket->encryptedBytesToWrite();
    if (queued > queueSize / 2)
        return;
    while (queued < queueSize) {
        if (m_file->atEnd()) {
            m_closing = true;
            m_socket->disconnectFromHost();
            return;
        }
        const QByteArray block = m_file->read(qMin(blockSize, queueSize - queued));
        if (block.isEmpty()) { // a read error before the end: never a success
            m_result = Failed;
            m_socket->abort();
            return;
        }
        m_socket->write(block);
        queued += block.size();
    }
    // Encrypted and handed to the network in one go from the next pass of the
    // event loop: the socket itself would move a record or so per pass.
    if (!m_flushQueued) {
        m_flushQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_flushQueued = false;
                m_socket->flush();
            },
            Qt::QueuedConnection);
    }
}

void FtpRetrWorker::disconnected()
{
    if (m_result == Running) {
        if (!m_channelUp)
            m_result = ChannelFailed;
        else
            m_result = m_closing ? Done : Failed;
    }
    emit ended(m_result);
}
