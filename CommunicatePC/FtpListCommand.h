#pragma once

#include "CommunicatePC/FtpCommand.h"

#include <QFileInfoList>
#include <QHash>

class QTimer;

// Right-aligns text in a column of at least width characters.
QString padded(QString text, int width);

// LIST and NLST: sends the listing in batches of ten lines per pass of the
// event loop, so a large archive folder never blocks the screens. A listing
// of the archive's "data/" also shows the finished hours that wait in part
// outside it, each with the size RETR sends (cArchiveHourDevice).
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

private slots:
    void listNextBatch();

private:
    void startImplementation() override;
    void addWaitingHours();

    QString listDirectory;
    bool nameListOnly;
    QTimer* timer = nullptr;
    QFileInfoList* list = nullptr;
    QHash<QString, qint64> sizes; // listed sizes other than the files' own, by name
    int index = 0;
    bool readable = true;
    bool broken = false; // the channel failed before the listing was out
};
