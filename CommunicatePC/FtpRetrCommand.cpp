#include "CommunicatePC/FtpRetrCommand.h"

#include <QFile>
#include <QSslSocket>
#include <QTimer>

FtpRetrCommand::FtpRetrCommand(QObject* parent, const QString& fileName, qint64 seekTo)
    : FtpCommand(parent)
    , fileName(fileName)
    , seekTo(seekTo)
{
}

FtpRetrCommand::~FtpRetrCommand()
{
    if (!started)
        return;
    if (file && file->isOpen() && channelFailed())
        emit reply(QStringLiteral("425 Can't open data connection."));
    else if (file && file->isOpen() && file->atEnd())
        emit reply(QStringLiteral("226 Closing data connection."));
    else
        emit reply(QStringLiteral("550 Requested action not taken; file unavailable."));
}

void FtpRetrCommand::startImplementation()
{
    file = new QFile(fileName, this);
    if (fileName.isEmpty() || !file->open(QIODevice::ReadOnly)) {
        deleteLater();
        return;
    }
    emit reply(QStringLiteral("150 File status okay; about to open data connection."));
    if (seekTo)
        file->seek(seekTo);
    connect(socket, &QIODevice::bytesWritten, this, &FtpRetrCommand::refillSocketBuffer);
    connect(socket, &QSslSocket::encryptedBytesWritten, this,
        [this] { refillSocketBuffer(queueSize); });
    refillSocketBuffer(queueSize);
}

void FtpRetrCommand::refillSocketBuffer(qint64 bytes)
{
    if (!socket->isOpen() || !file->isOpen())
        return;
    if (file->atEnd()) {
        finish();
        return;
    }
    // What still waits in the socket counts, encrypted or not: a TLS socket
    // reports bytes written as soon as they are encrypted, long before the
    // network took them, and the whole file would pile up in memory. Refill
    // in large blocks and hand them to the network in one go from the next
    // pass of the event loop (not from here: the socket announces no bytes
    // written while its own signal is running), so one pass moves many TLS
    // records.
    Q_UNUSED(bytes)
    const qint64 queued = socket->bytesToWrite() + socket->encryptedBytesToWrite();
    if (queued > queueSize / 2)
        return;
    const QByteArray block = file->read(queueSize - queued);
    if (block.isEmpty()) { // a read error: end the transfer, reported as 550
        file->close();
        socket->abort();
        return;
    }
    socket->write(block);
    if (!flushQueued) {
        flushQueued = true;
        QTimer::singleShot(0, this, [this] {
            flushQueued = false;
            socket->flush();
        });
    }
}
