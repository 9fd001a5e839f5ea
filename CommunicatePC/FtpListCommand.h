#pragma once

#include "CommunicatePC/FtpCommand.h"

#include <QFileInfoList>
#include <QHash>

#include <memory>

class FtpFolderWalk;
class FtpTransferWatch;
class QDate;
class QTimer;

// Right-aligns text in a column of at least width characters.
QString padded(QString text, int width);

// LIST and NLST: the listing is made as its client takes it, never more than
// queueSize bytes ahead of what the socket has sent, from an FtpFolderWalk of
// the folder (at most its window of names held, whatever the folder's size),
// in turns of the server's event loop that each read at most entriesPerTurn
// entries and write at most linesPerTurn lines, so neither a large folder nor
// a crowd of slow readers takes the memory or the server's thread. Its pace
// is watched as a download's (FtpTransferWatch): a client that takes nothing
// for 30 s is reset and answered 426, one that crawls may be displaced. A
// listing of the archive's "data/" also shows the finished hours that wait in
// part outside it, each with the size RETR sends (cArchiveHourDevice).
class FtpListCommand : public FtpCommand
{
    Q_OBJECT
public:
    FtpListCommand(QObject* parent, const QString& listDirectory, bool nameListOnly = false);
    ~FtpListCommand() override;

    // One line of the listing, with its CR LF. Uses the current year of now.
    QString fileListingString(const QFileInfo& entry) const;
    // size: what the line gives as the entry's size, -1 for the file's own.
    static QString fileListingString(
        const QFileInfo& entry, bool nameOnly, const QDate& today, qint64 size = -1);

    bool isCrawling() const override;

    static constexpr qint64 queueSize = 64 * 1024;
    static constexpr int entriesPerTurn = 2048;
    static constexpr int linesPerTurn = 128;

private:
    // What a listing looks up once rather than for each line: owner and
    // group names by id, the time zone.
    struct Names
    {
        QString owner(const QFileInfo& entry);
        QString group(const QFileInfo& entry);
        // The entry's last change in local time; false when Qt must say it.
        bool modified(const QFileInfo& entry, QDate* date, QTime* time);

        QHash<uint, QString> owners;
        QHash<uint, QString> groups;
    };
    static QString listingLine(
        const QFileInfo& entry, bool nameOnly, const QDate& today, qint64 size, Names* names);

    void startImplementation() override;
    void channelOpened() override;
    void addWaitingHours();
    void nextTurn();
    // What the socket has yet to send of the listing.
    qint64 waiting() const;
    void writeLine(const QFileInfo& entry, const QDate& today);

    QString listDirectory;
    bool nameListOnly;
    std::unique_ptr<FtpFolderWalk> walk;
    QString folderPrefix; // the folder's path with a trailing "/"
    QFileInfoList tail; // listed after the folder's entries: a file alone, waiting hours
    int tailIndex = 0;
    QHash<QString, qint64> sizes; // listed sizes other than the files' own, by name
    Names names;
    QTimer* turn = nullptr;
    FtpTransferWatch* watch = nullptr;
    bool readable = true;
    bool complete = false; // every line made
    bool broken = false; // the channel failed before the listing was out
    bool stalled = false; // the client took nothing for the stall time
};
