/*
 * Carries what the data commands share: taking over the socket, timing its TLS handshake and
 * closing at the right moment. start() runs the derived command at once, even while the handshake
 * goes on; channelReady() then marks the channel usable. finish() closes now or, before that
 * point, leaves a note that channelReady() acts on. The object deletes itself when the socket
 * disconnects.
 */
#include "CommunicatePC/FtpCommand.h"

#include "Drivers/cClockTimer.h"

#include <QSslSocket>

FtpCommand::FtpCommand(QObject* parent)
    : QObject(parent)
{
}

void FtpCommand::start(QSslSocket* dataSocket, bool encrypting)
{
    started = true;
    socket = dataSocket;
    socket->setParent(this);
    connect(socket, &QAbstractSocket::disconnected, this, &QObject::deleteLater);
    if (encrypting && !socket->isEncrypted()) {
        connect(socket, &QSslSocket::encrypted, this, &FtpCommand::channelReady);
        // A failed handshake shows as an error; the socket is then closed.
        connect(socket, &QAbstractSocket::errorOccurred, this, [this] {
            if (!channelUp)
                socket->abort();
        });
        handshakeTimer = new cClockTimer(this);
        handshakeTimer->setSingleShot(true);
        connect(handshakeTimer, &cClockTimer::timeout, this, [this] { socket->abort(); });
        handshakeTimer->start(handshakeTimeoutMs);
    } else {
        channelUp = true;
    }
    startImplementation();
}

void FtpCommand::channelReady()
{
    channelUp = true;
    if (handshakeTimer)
        handshakeTimer->stop();
    channelOpened();
    if (closeWhenUp)
        socket->disconnectFromHost();
}

void FtpCommand::finish()
{
    if (channelUp)
        socket->disconnectFromHost();
    else
        closeWhenUp = true;
}

QSslSocket* FtpCommand::takeSocket(bool* up)
{
    if (handshakeTimer)
        handshakeTimer->stop();
    QSslSocket* taken = socket;
    // This also cuts the link from disconnected to deleteLater, so after a handover the end of the
    // socket no longer deletes this command.
    taken->disconnect(this);
    taken->setParent(nullptr);
    socket = nullptr;
    *up = channelUp;
    return taken;
}

void FtpCommand::dropIncoming(QSslSocket* socket)
{
    socket->setReadBufferSize(incomingBufferSize);
    QObject::connect(socket, &QIODevice::readyRead, socket,
        [socket] { socket->skip(socket->bytesAvailable()); });
    socket->skip(socket->bytesAvailable());
}
