#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// The one way the recorder starts board tools ("sync", "df", "reboot", ...).
// A program and its arguments are passed separately, never through a shell,
// so no file name or setting can change what runs.
//
// While RAVELSTOCK_ROOT is set nothing is executed: each command line is
// appended to ROOT/commands.log and, when ROOT/commands.replies/<program>
// exists, its bytes are returned as the command's output (exit code 0);
// ROOT/commands.replies/<program>.exit (a number) sets its exit code and
// ROOT/commands.replies/<program>.timeout makes it report a time-out.
// Synchronous and asynchronous forms, each with a time limit.
class cCommandRunner
{
public:
    struct Result
    {
        bool started = false; // the program could be started (or was recorded)
        bool timedOut = false; // killed after the time limit
        int exitCode = -1;
        QByteArray output; // standard output
    };

    static constexpr int defaultTimeoutMs = 30000;

    // Runs and waits at most timeoutMs. Blocks the calling thread.
    static Result run(const QString& program, const QStringList& arguments = {},
        int timeoutMs = defaultTimeoutMs);

    // Starts without blocking; done is called in the context object's thread
    // when the command ends (or at once when recording).
    static void runAsync(const QString& program, const QStringList& arguments, QObject* context,
        std::function<void(const Result&)> done = {}, int timeoutMs = defaultTimeoutMs);

    // The command lines recorded so far under the platform root.
    static QStringList recorded();

private:
    static bool record(const QString& program, const QStringList& arguments, Result* result);
};
