#pragma once

#include "CommunicatePC/FtpCommand.h"
#include "CommunicatePC/FtpRetrWorker.h"

#include <atomic>

class QIODevice;
class QThread;

// RETR: the file is opened (and the offset sought) here, an archive hour that
// waits in part outside "data/" as the join of its parts (read only, named by
// the hour alone: the client still names nothing outside the root), then an
// FtpRetrWorker in a thread of its own moves the bytes, so the transfer and
// its encryption stay off the server's thread and its control connections. The thread is joined
// when the command goes (the transfer ended, a new PASV, the control connection closed, shutdown);
// at most maxTransfers run at once, counted over every server of the process (each has a thread of
// its own).
class FtpRetrCommand : public FtpCommand
{
    Q_OBJECT
public:
    FtpRetrCommand(QObject* parent, const QString& fileName, qint64 seekTo = 0);
    ~FtpRetrCommand() override;

    static constexpr int maxTransfers = 16;
    static int runningTransfers() { return running.load(); }
    bool isCrawling() const override;

private:
    void startImplementation() override;
    void stopTransfer();

    QString fileName;
    QIODevice* file = nullptr;
    qint64 seekTo;
    bool opened = false;
    QThread* thread = nullptr;
    FtpRetrWorker* worker = nullptr;
    FtpRetrWorker::Result result = FtpRetrWorker::Running;

    // A place among the maxTransfers, or false when all are taken.
    static bool reserveTransfer();

    static std::atomic<int> running;
};
