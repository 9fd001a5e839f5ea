/*
 * Runs one download from opening the file to the final reply. The command opens and seeks in its
 * own thread, takes a place in the process-wide count, then hands file and socket to a worker in a
 * new thread. Every ending goes through the destructor, which fetches the worker's result and
 * picks the reply from it.
 */
#include "CommunicatePC/FtpRetrCommand.h"

#include "Archive/cArchiveHourDevice.h"

#include <QFile>
#include <QSslSocket>
#include <QThread>

std::atomic<int> FtpRetrCommand::running { 0 };

bool FtpRetrCommand::reserveTransfer()
{
    // A failed exchange reloads now, so the cap is tested again before each try: two callers that
    // both see 15 cannot both get the sixteenth place.
    int now = running.load();
    do {
        if (now >= maxTransfers)
            return false;
    } while (!running.compare_exchange_weak(now, now + 1));
    return true;
}

FtpRetrCommand::FtpRetrCommand(QObject* parent, const QString& fileName, qint64 seekTo)
    : FtpCommand(parent)
    , fileName(fileName)
    , seekTo(seekTo)
{
}

FtpRetrCommand::~FtpRetrCommand()
{
    // Comes first because it brings the worker's final result, on which the reply depends.
    stopTransfer();
    if (!started)
        return;
    if (opened && result == FtpRetrWorker::ChannelFailed)
        emit reply(QStringLiteral("425 Can't open data connection."));
    else if (opened && result == FtpRetrWorker::Stalled)
        emit reply(QStringLiteral("426 Connection closed; transfer aborted."));
    else if (opened && result == FtpRetrWorker::Done)
        emit reply(QStringLiteral("226 Closing data connection."));
    else
        emit reply(QStringLiteral("550 Requested action not taken; file unavailable."));
}

bool FtpRetrCommand::isCrawling() const
{
    return worker && worker->isCrawling();
}

void FtpRetrCommand::startImplementation()
{
    // An archive hour that waits in part outside "data/" is sent whole.
    file = fileName.isEmpty() ? nullptr : cArchiveHourDevice::openHour(fileName, this);
    if (!file) {
        deleteLater();
        return;
    }
    // An offset the file cannot take sends nothing: the reply is 550.
    if (seekTo && !file->seek(seekTo)) {
        deleteLater();
        return;
    }
    // Set before a place is sought, so a full house answers 425 and not 550.
    opened = true;
    if (!reserveTransfer()) {
        result = FtpRetrWorker::ChannelFailed;
        deleteLater();
        return;
    }
    emit reply(QStringLiteral("150 File status okay; about to open data connection."));

    bool up = false;
    QSslSocket* dataSocket = takeSocket(&up);
    // No parent, as moveToThread refuses an object that has one; file and socket become the
    // worker's children and move with it.
    worker = new FtpRetrWorker(file, dataSocket, up);
    file = nullptr;
    thread = new QThread(this);
    thread->setObjectName(QStringLiteral("FtpRetr"));
    worker->moveToThread(thread);
    connect(thread, &QThread::started, worker, &FtpRetrWorker::start);
    // The context object brings this lambda back to the command's thread.
    connect(worker, &FtpRetrWorker::ended, this, [this](int r) {
        result = FtpRetrWorker::Result(r);
        deleteLater();
    });
    thread->start();
}

void FtpRetrCommand::stopTransfer()
{
    if (!thread)
        return;
    // The worker goes in its own thread (its socket lives there), then the
    // thread ends; one block read at most stands between us and the join.
    FtpRetrWorker* w = worker;
    // Capturing this is sound only because wait() below holds the command until the lambda has
    // run.
    QMetaObject::invokeMethod(
        w,
        [this, w] {
            result = w->result();
            delete w;
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    thread->wait();
    delete thread;
    thread = nullptr;
    worker = nullptr;
    // Reached only when a thread was made, so it undoes exactly one reserveTransfer, and only
    // after that thread has ended.
    --running;
}
