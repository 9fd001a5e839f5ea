#pragma once

#include "CommunicatePC/FtpCommand.h"

#include <QFileInfoList>

class QTimer;

// Right-aligns text in a column of at least width characters.
QString padded(QString text, int width);

// LIST and NLST: sends the listing in batches of ten lines per pass of the
// event loop, so a large archive folder never blocks the screens.
class FtpListCommand : public FtpCommand
{
    Q_OBJECT
public:
    FtpListCommand(QObject* parent, const QString& listDirectory, bool nameListOnly = false);
    ~FtpListCommand() override;

    // One line of the listing, with its CR LF. Uses the current year of now.
    QString fileListingString(const QFileInfo& entry) const;
    static QString fileListingString(const QFileInfo& entry, bool nameOnly, const QDate& today);

private slots:
    void listNextBatch();

private:
    void startImplementation() override;

    QString listDirectory;
    bool nameListOnly;
    QTimer* timer = nullptr;
    QFileInfoList* list = nullptr;
    int index = 0;
    bool readable = true;
    bool broken = false; // the channel failed before the listing was out
};
