#include "CommunicatePC/FtpListCommand.h"

#include "Archive/cArchiveHourDevice.h"
#include "Archive/cArchiveHourParts.h"

#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QSet>
#include <QSslSocket>
#include <QTimer>

QString padded(QString text, int width)
{
    if (text.size() < width)
        text.prepend(QString(width - text.size(), QLatin1Char(' ')));
    return text;
}

FtpListCommand::FtpListCommand(QObject* parent, const QString& listDirectory, bool nameListOnly)
    : FtpCommand(parent)
    , listDirectory(listDirectory)
    , nameListOnly(nameListOnly)
{
}

FtpListCommand::~FtpListCommand()
{
    delete list;
    if (!started || !readable)
        return;
    if (channelFailed() || broken)
        emit reply(QStringLiteral("425 Can't open data connection."));
    else
        emit reply(QStringLiteral("226 Closing data connection."));
}

void FtpListCommand::startImplementation()
{
    const QFileInfo info(listDirectory);
    if (listDirectory.isEmpty() || !info.isReadable()) {
        readable = false;
        emit reply(QStringLiteral("425 File or directory is not readable or doesn't exist."));
        finish();
        return;
    }
    emit reply(QStringLiteral("150 File status okay; about to open data connection."));
    dropIncoming(socket);
    // A client that closes the channel before it has the whole listing did
    // not get it: no "226" for that. One that closes after the last bytes
    // ends it normally.
    connect(
        socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            if (error != QAbstractSocket::RemoteHostClosedError || list
                || socket->bytesToWrite() > 0)
                broken = true;
        });
    index = 0;
    list = new QFileInfoList;
    if (info.isDir()) {
        *list = QDir(listDirectory).entryInfoList();
        if (cArchiveHourParts::isFinishedFolder(listDirectory))
            addWaitingHours();
    } else {
        list->append(info);
    }

    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &FtpListCommand::listNextBatch);
    timer->start(0);
}

void FtpListCommand::addWaitingHours()
{
    // Finished hours that wait in part outside "data/" (the card was
    // read-only or away when they ended) are listed there with their whole size.
    const QString current = cArchiveHourParts::currentHour();
    QSet<QString> listed;
    for (const QFileInfo& entry : qAsConst(*list))
        listed.insert(entry.fileName());
    for (const QString& file : cArchiveHourParts::waitingFiles(current)) {
        const QFileInfo waiting(file);
        const QString name = waiting.fileName();
        if (sizes.contains(name))
            continue;
        sizes.insert(name, cArchiveHourDevice::hourSize(QDir(listDirectory).filePath(name)));
        if (!listed.contains(name))
            list->append(waiting);
    }
}

void FtpListCommand::listNextBatch()
{
    const int end = qMin(index + 10, list ? list->size() : 0);
    for (; index < end; ++index)
        socket->write(fileListingString(list->at(index)).toUtf8());
    if (!list || index >= list->size()) {
        delete list;
        list = nullptr;
        timer->stop();
        finish();
    }
}

QString FtpListCommand::fileListingString(const QFileInfo& entry) const
{
    return fileListingString(
        entry, nameListOnly, QDate::currentDate(), sizes.value(entry.fileName(), -1));
}

QString FtpListCommand::fileListingString(
    const QFileInfo& entry, bool nameOnly, const QDate& today, qint64 size)
{
    if (nameOnly)
        return QLatin1Char(' ') + entry.fileName() + QStringLiteral("\r\n");

    QString line;
    line += entry.isSymLink() ? QLatin1Char('l')
                              : (entry.isDir() ? QLatin1Char('d') : QLatin1Char('-'));
    const QFileDevice::Permissions p = entry.permissions();
    const struct
    {
        QFileDevice::Permission bit;
        char c;
    } bits[] = { { QFileDevice::ReadOwner, 'r' }, { QFileDevice::WriteOwner, 'w' },
        { QFileDevice::ExeOwner, 'x' }, { QFileDevice::ReadGroup, 'r' },
        { QFileDevice::WriteGroup, 'w' }, { QFileDevice::ExeGroup, 'x' },
        { QFileDevice::ReadOther, 'r' }, { QFileDevice::WriteOther, 'w' },
        { QFileDevice::ExeOther, 'x' } };
    for (const auto& b : bits)
        line += (p & b.bit) ? QLatin1Char(b.c) : QLatin1Char('-');

    const QString owner = entry.owner().isEmpty() ? QStringLiteral("unknown") : entry.owner();
    const QString group = entry.group().isEmpty() ? QStringLiteral("unknown") : entry.group();
    line += QLatin1Char(' ') + padded(owner, 10);
    line += QLatin1Char(' ') + padded(group, 10);
    line += QLatin1Char(' ') + padded(QString::number(size >= 0 ? size : entry.size()), 14);

    const QLocale english(QLocale::English);
    const QDateTime modified = entry.lastModified();
    QString date;
    if (modified.date().year() == today.year()) {
        date = english.toString(modified.date(), QStringLiteral("MMM dd")) + QLatin1Char(' ')
            + english.toString(modified.time(), QStringLiteral("hh:mm"));
    } else {
        date = english.toString(modified.date(), QStringLiteral("MMM dd  yyyy"));
    }
    line += QLatin1Char(' ') + date;
    line += QLatin1Char(' ') + entry.fileName() + QStringLiteral("\r\n");
    return line;
}
