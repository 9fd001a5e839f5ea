#pragma once

#include "CommunicatePC/FtpCommand.h"

class QFile;

// STOR and APPE; the client ends the upload by closing the data connection.
// Never started on a read-only server.
class FtpStorCommand : public FtpCommand
{
    Q_OBJECT
public:
    FtpStorCommand(
        QObject* parent, const QString& fileName, bool appendMode = false, qint64 seekTo = 0);
    ~FtpStorCommand() override;

private slots:
    void acceptNextBlock();

private:
    void startImplementation() override;

    QString fileName;
    QFile* file = nullptr;
    bool appendMode;
    bool success = false;
    bool failedWrite = false;
    qint64 seekTo;
};
