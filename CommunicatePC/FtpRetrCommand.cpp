#include "CommunicatePC/FtpRetrCommand.h"

#include <QFile>
#include <QSslSocket>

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
    refillSocketBuffer(128 * 1024);
}

void FtpRetrCommand::refillSocketBuffer(qint64 bytes)
{
    if (!socket->isOpen() || !file->isOpen())
        return;
    if (file->atEnd()) {
        finish();
        return;
    }
    const QByteArray block = file->read(bytes);
    if (block.isEmpty()) { // a read error: end the transfer, reported as 550
        file->close();
        socket->abort();
        return;
    }
    socket->write(block);
}
