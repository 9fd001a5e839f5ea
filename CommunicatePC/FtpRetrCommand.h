#pragma once

#include "CommunicatePC/FtpCommand.h"

class QFile;

// RETR: keeps about 128 KiB queued in the data socket and refills it as bytes
// leave, so memory use does not grow with the file.
class FtpRetrCommand : public FtpCommand
{
    Q_OBJECT
public:
    FtpRetrCommand(QObject* parent, const QString& fileName, qint64 seekTo = 0);
    ~FtpRetrCommand() override;

    static constexpr qint64 queueSize = 128 * 1024;

private slots:
    void refillSocketBuffer(qint64 bytes);

private:
    void startImplementation() override;

    QString fileName;
    QFile* file = nullptr;
    qint64 seekTo;
    bool flushQueued = false;
};
