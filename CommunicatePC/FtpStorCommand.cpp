/*
 * Writes an upload from the data socket into a file and gives the verdict when the command object
 * is destroyed. Opening the file is answered with 150, blocks are written as they arrive, and the
 * flags success and failedWrite carry the outcome to the destructor.
 */
#include "CommunicatePC/FtpStorCommand.h"

#include <QFile>
#include <QSslSocket>

FtpStorCommand::FtpStorCommand(
    QObject* parent, const QString& fileName, bool appendMode, qint64 seekTo)
    : FtpCommand(parent)
    , fileName(fileName)
    , appendMode(appendMode)
    , seekTo(seekTo)
{
}

FtpStorCommand::~FtpStorCommand()
{
    if (!started || failedWrite)
        return;
    if (success) {
        acceptNextBlock(); // what arrived together with the end of the upload
        // On the disk before the client hears 226.
        if (file && !file->flush())
            failedWrite = true;
        if (file)
            file->close();
    }
    // A failed data channel outranks a failed flush: the client then hears 425, not 451.
    if (success && channelFailed())
        emit reply(QStringLiteral("425 Can't open data connection."));
    else if (success && !failedWrite)
        emit reply(QStringLiteral("226 Closing data connection."));
    else
        emit reply(QStringLiteral("451 Requested action aborted: local error in processing."));
}

void FtpStorCommand::startImplementation()
{
    file = new QFile(fileName, this);
    const QIODevice::OpenMode mode
        = appendMode ? QIODevice::Append : (QIODevice::WriteOnly | QIODevice::Truncate);
    // success is still false here, so the destructor of a started command answers 451.
    if (fileName.isEmpty() || !file->open(mode)) {
        deleteLater();
        return;
    }
    success = true;
    emit reply(QStringLiteral("150 File status okay; about to open data connection."));
    if (seekTo)
        file->seek(seekTo);
    connect(socket, &QIODevice::readyRead, this, &FtpStorCommand::acceptNextBlock);
    // Bytes that came before the connect raise no readyRead of their own any more, so they are
    // fetched here.
    acceptNextBlock();
}

void FtpStorCommand::acceptNextBlock()
{
    if (failedWrite)
        return;
    const QByteArray bytes = socket->readAll();
    if (bytes.isEmpty())
        return;
    // A short count and the -1 of an error both fall below the size.
    if (file->write(bytes) < bytes.size()) {
        failedWrite = true;
        emit reply(QStringLiteral("451 Requested action aborted. Could not write data to file."));
        deleteLater();
    }
}
