#include "CommunicatePC/FtpListCommand.h"

#include "Archive/cArchiveHourDevice.h"
#include "Archive/cArchiveHourParts.h"
#include "CommunicatePC/FtpFolderWalk.h"
#include "CommunicatePC/FtpTransferWatch.h"

#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QSslSocket>
#include <QTimer>

#include <ctime>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace {

// A name by its id, asked for once.
template <typename Name> QString lookUp(QHash<uint, QString>& names, uint id, Name name)
{
    auto it = names.find(id);
    if (it == names.end())
        it = names.insert(id, name());
    return *it;
}

} // namespace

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
    if (!started || !readable)
        return;
    if (stalled)
        emit reply(QStringLiteral("426 Connection closed; transfer aborted."));
    else if (channelFailed() || broken)
        emit reply(QStringLiteral("425 Can't open data connection."));
    else
        emit reply(QStringLiteral("226 Closing data connection."));
}

bool FtpListCommand::isCrawling() const
{
    return watch && watch->crawling();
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
    // The time zone as it is now, for each line of this listing.
    tzset();
#ifdef TCP_NOTSENT_LOWAT
    // The system keeps little of the listing unsent beside what is on its
    // way to the client, so that the listing is made as the client takes it
    // rather than as fast as the system's buffers take it (megabytes on a
    // loopback link); what is in flight is not limited.
    const int unsent = int(queueSize / 2);
    ::setsockopt(
        int(socket->socketDescriptor()), IPPROTO_TCP, TCP_NOTSENT_LOWAT, &unsent, sizeof unsent);
#endif
    // A client that closes the channel before it has the whole listing did
    // not get it: no "226" for that. One that closes after the last bytes
    // ends it normally.
    connect(
        socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            if (error != QAbstractSocket::RemoteHostClosedError || !complete
                || socket->bytesToWrite() > 0)
                broken = true;
        });
    // Counts what the socket writes from the first line on.
    watch = new FtpTransferWatch(socket, this);
    connect(watch, &FtpTransferWatch::stalled, this, [this] {
        // Reset rather than closed: what waits for this client is dropped
        // with it, and its disconnection ends the command.
        stalled = true;
        FtpTransferWatch::resetConnection(socket);
    });
    if (channelIsUp())
        watch->start();

    if (info.isDir()) {
        walk = std::make_unique<FtpFolderWalk>(listDirectory);
        folderPrefix = listDirectory.endsWith(QLatin1Char('/')) ? listDirectory
                                                                : listDirectory + QLatin1Char('/');
        if (cArchiveHourParts::isFinishedFolder(listDirectory))
            addWaitingHours();
    } else {
        tail.append(info);
    }

    // The next lines once the socket has sent some of what waits; a turn
    // that stopped at its bounds goes on from the event loop.
    turn = new QTimer(this);
    turn->setSingleShot(true);
    turn->setInterval(0);
    connect(turn, &QTimer::timeout, this, &FtpListCommand::nextTurn);
    connect(socket, &QIODevice::bytesWritten, turn, qOverload<>(&QTimer::start));
    connect(socket, &QSslSocket::encryptedBytesWritten, turn, qOverload<>(&QTimer::start));
    turn->start();
}

void FtpListCommand::channelOpened()
{
    if (watch)
        watch->start();
}

void FtpListCommand::addWaitingHours()
{
    // Finished hours that wait in part outside "data/" (the card was
    // read-only or away when they ended) are listed there with their whole size.
    const QString current = cArchiveHourParts::currentHour();
    const QDir folder(listDirectory);
    for (const QString& file : cArchiveHourParts::waitingFiles(current)) {
        const QFileInfo waiting(file);
        const QString name = waiting.fileName();
        if (sizes.contains(name))
            continue;
        sizes.insert(name, cArchiveHourDevice::hourSize(folder.filePath(name)));
        if (!FtpFolderWalk::isListed(folder.filePath(name)))
            tail.append(waiting);
    }
}

void FtpListCommand::nextTurn()
{
    // On when the socket has sent some of what waits.
    if (complete || socket->state() != QAbstractSocket::ConnectedState || waiting() >= queueSize)
        return;
    // One read of the folder a turn at most, then the lines it made ready.
    if (walk && !walk->hasName() && !walk->atEnd() && !walk->advance(entriesPerTurn)) {
        turn->start();
        return;
    }
    const QDate today = QDate::currentDate();
    for (int lines = 0; lines < linesPerTurn && waiting() < queueSize; ++lines) {
        if (walk && walk->atEnd())
            walk.reset();
        if (walk && !walk->hasName())
            break; // the folder's next pass, in the next turn
        if (walk) {
            writeLine(QFileInfo(folderPrefix + QFile::decodeName(walk->takeName())), today);
        } else if (tailIndex < tail.size()) {
            writeLine(tail.at(tailIndex++), today);
        } else {
            complete = true;
            tail.clear();
            finish();
            return;
        }
    }
    turn->start();
}

qint64 FtpListCommand::waiting() const
{
    return socket->bytesToWrite() + socket->encryptedBytesToWrite();
}

void FtpListCommand::writeLine(const QFileInfo& entry, const QDate& today)
{
    socket->write(listingLine(entry, nameListOnly, today, sizes.value(entry.fileName(), -1), &names)
                      .toUtf8());
}

QString FtpListCommand::fileListingString(const QFileInfo& entry) const
{
    return fileListingString(
        entry, nameListOnly, QDate::currentDate(), sizes.value(entry.fileName(), -1));
}

QString FtpListCommand::fileListingString(
    const QFileInfo& entry, bool nameOnly, const QDate& today, qint64 size)
{
    return listingLine(entry, nameOnly, today, size, nullptr);
}

QString FtpListCommand::listingLine(
    const QFileInfo& entry, bool nameOnly, const QDate& today, qint64 size, Names* names)
{
    if (nameOnly)
        return QLatin1Char(' ') + entry.fileName() + QStringLiteral("\r\n");

    QString line;
    line += entry.isSymLink() ? QLatin1Char('l')
                              : (entry.isDir() ? QLatin1Char('d') : QLatin1Char('-'));
    const struct
    {
        QFileDevice::Permission bit;
        char c;
    } bits[] = { { QFileDevice::ReadOwner, 'r' }, { QFileDevice::WriteOwner, 'w' },
        { QFileDevice::ExeOwner, 'x' }, { QFileDevice::ReadGroup, 'r' },
        { QFileDevice::WriteGroup, 'w' }, { QFileDevice::ExeGroup, 'x' },
        { QFileDevice::ReadOther, 'r' }, { QFileDevice::WriteOther, 'w' },
        { QFileDevice::ExeOther, 'x' } };
    // Bit by bit: these come with the entry's status, where all of them
    // would ask the system for this process's own rights too.
    for (const auto& b : bits)
        line += entry.permission(b.bit) ? QLatin1Char(b.c) : QLatin1Char('-');

    QString owner = names ? names->owner(entry) : entry.owner();
    QString group = names ? names->group(entry) : entry.group();
    if (owner.isEmpty())
        owner = QStringLiteral("unknown");
    if (group.isEmpty())
        group = QStringLiteral("unknown");
    line += QLatin1Char(' ') + padded(owner, 10);
    line += QLatin1Char(' ') + padded(group, 10);
    line += QLatin1Char(' ') + padded(QString::number(size >= 0 ? size : entry.size()), 14);

    static const QLocale english(QLocale::English);
    QDate date;
    QTime time;
    if (!names || !names->modified(entry, &date, &time)) {
        const QDateTime modified = entry.lastModified();
        date = modified.date();
        time = modified.time();
    }
    QString when;
    if (date.year() == today.year()) {
        when = english.toString(date, QStringLiteral("MMM dd")) + QLatin1Char(' ')
            + english.toString(time, QStringLiteral("hh:mm"));
    } else {
        when = english.toString(date, QStringLiteral("MMM dd  yyyy"));
    }
    line += QLatin1Char(' ') + when;
    line += QLatin1Char(' ') + entry.fileName() + QStringLiteral("\r\n");
    return line;
}

QString FtpListCommand::Names::owner(const QFileInfo& entry)
{
    return lookUp(owners, entry.ownerId(), [&entry] { return entry.owner(); });
}

QString FtpListCommand::Names::group(const QFileInfo& entry)
{
    return lookUp(groups, entry.groupId(), [&entry] { return entry.group(); });
}

bool FtpListCommand::Names::modified(const QFileInfo& entry, QDate* date, QTime* time)
{
    // The local time as Qt gives it, from the same conversion, without the
    // time zone read again for each line; Qt's own outside the years it
    // converts so and for an entry gone meanwhile.
    struct stat st;
    if (::stat(QFile::encodeName(entry.filePath()).constData(), &st) != 0)
        return false;
    // Qt converts so from 1970 to the end of 2037.
    struct tm local;
    if (st.st_mtime < 0 || st.st_mtime > 2145916799 || !localtime_r(&st.st_mtime, &local))
        return false;
    *date = QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    *time = QTime(local.tm_hour, local.tm_min, local.tm_sec);
    return true;
}
