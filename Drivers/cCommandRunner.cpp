/*
 * Runs external programs, either waiting for them or reporting to a callback, and returns output,
 * exit code and time-out state in one Result. Both ways call record() first: with a non-empty
 * platform root the command is only logged and its reply read from files, so no process starts.
 * recorded() reads that log back under the same mutex.
 */
#include "Drivers/cCommandRunner.h"
#include "Core/cLogCategories.h"

#include "Core/cLogger.h"
#include "Drivers/cClockTimer.h"
#include "Drivers/cPlatformPaths.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QTimer>

namespace {
QMutex logMutex;

// The event log asks for one "sync" after each write of its file.
struct LogFlush
{
    LogFlush()
    {
        cLogger::setFlush([](QObject* context) {
            cCommandRunner::runAsync(QStringLiteral("sync"), {}, context);
        });
    }
} logFlush;

// Used for the log only. Arguments are joined without quoting, so one that contains a space looks
// like two.
QString commandLine(const QString& program, const QStringList& arguments)
{
    QStringList parts { program };
    parts += arguments;
    return parts.join(QLatin1Char(' '));
}
} // namespace

bool cCommandRunner::record(const QString& program, const QStringList& arguments, Result* result)
{
    const QString root = cPlatformPaths::root();
    if (root.isEmpty())
        return false;
    {
        QMutexLocker locker(&logMutex);
        QFile log(root + QStringLiteral("/commands.log"));
        if (log.open(QIODevice::WriteOnly | QIODevice::Append))
            log.write(commandLine(program, arguments).toUtf8() + '\n');
        else
            qCWarning(lcDrivers) << "cCommandRunner: cannot write" << log.fileName();
    }
    result->started = true;
    result->exitCode = 0;
    // Replies are found by base name: "/sbin/hwclock" and "hwclock" share one reply file.
    const QString replies
        = root + QStringLiteral("/commands.replies/") + QFileInfo(program).fileName();
    QFile reply(replies);
    if (reply.open(QIODevice::ReadOnly))
        result->output = reply.readAll();
    // A file holding a number plays a tool that ended with that exit code.
    QFile exitCode(replies + QStringLiteral(".exit"));
    // Text that is not a number converts to 0 and so plays a successful exit.
    if (exitCode.open(QIODevice::ReadOnly))
        result->exitCode = exitCode.readAll().trimmed().toInt();
    // A marker file plays a tool that overran its time limit.
    if (QFileInfo::exists(replies + QStringLiteral(".timeout"))) {
        // Checked after the exit file, so the marker wins when both exist.
        result->timedOut = true;
        result->exitCode = -1;
    }
    return true;
}

cCommandRunner::Result cCommandRunner::run(
    const QString& program, const QStringList& arguments, int timeoutMs)
{
    Result result;
    if (record(program, arguments, &result))
        return result;

    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, arguments, QIODevice::ReadOnly);
    // The limit counts separately for starting and finishing: with 5000 a call can block for about
    // 5 s here, 5 s in the next wait and 1 s more after the kill.
    if (!process.waitForStarted(timeoutMs)) {
        qCWarning(lcDrivers) << "cCommandRunner: cannot start" << program;
        return result;
    }
    result.started = true;
    if (!process.waitForFinished(timeoutMs)) {
        result.timedOut = true;
        process.kill();
        process.waitForFinished(1000);
    }
    result.output = process.readAllStandardOutput();
    // After a crash or time-out exitCode keeps Result's initial value, since QProcess has no
    // meaningful code then.
    if (!result.timedOut && process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    return result;
}

void cCommandRunner::runAsync(const QString& program, const QStringList& arguments,
    QObject* context, std::function<void(const Result&)> done, int timeoutMs)
{
    Result recordedResult;
    if (record(program, arguments, &recordedResult)) {
        // Goes through the event loop, so done does not run inside this call; it is dropped if
        // context is deleted first.
        if (done)
            QTimer::singleShot(0, context, [done, recordedResult] { done(recordedResult); });
        return;
    }

    // The process belongs to context and the timer to the process, so deleting the process frees
    // both.
    auto* process = new QProcess(context);
    auto* limit = new cClockTimer(process);
    limit->setSingleShot(true);
    auto finish = [process, done](bool timedOut) {
        Result r;
        r.started = true;
        r.timedOut = timedOut;
        r.output = process->readAllStandardOutput();
        if (!timedOut && process->exitStatus() == QProcess::NormalExit)
            r.exitCode = process->exitCode();
        if (done)
            done(r);
        process->deleteLater();
    };
    QObject::connect(limit, &cClockTimer::timeout, process, [process] { process->kill(); });
    QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished),
        process, [limit, finish](int, QProcess::ExitStatus) {
            // The limit is single-shot, so if it is inactive here it has fired and killed the
            // process. The test must precede stop(), which would make a normal ending look like a
            // time-out.
            const bool timedOut = !limit->isActive();
            limit->stop();
            finish(timedOut);
        });
    QObject::connect(
        process, &QProcess::errorOccurred, process, [process, done](QProcess::ProcessError error) {
            // A crash, including the one kill() causes, also emits finished(), so answering it
            // here would call done twice. A failed start emits no finished() and is answered here.
            if (error != QProcess::FailedToStart)
                return;
            qCWarning(lcDrivers) << "cCommandRunner: cannot start" << process->program();
            if (done)
                done(Result {});
            process->deleteLater();
        });
    limit->start(timeoutMs);
    process->start(program, arguments, QIODevice::ReadOnly);
}

QStringList cCommandRunner::recorded()
{
    const QString root = cPlatformPaths::root();
    if (root.isEmpty())
        return {};
    QMutexLocker locker(&logMutex);
    QFile log(root + QStringLiteral("/commands.log"));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'));
    // Entries end in a newline, so the split leaves an empty last part: "sync\n" gives "sync" and
    // "".
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
