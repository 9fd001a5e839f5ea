/*
 * Sends the ThreadSanitizer reports of child processes to files and turns any that appear into a
 * failure. The child must be started with the result of environment, and check must get the same
 * prefix after it has ended.
 */
#include "support/ChildReports.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

const QString optionsName = QStringLiteral("TSAN_OPTIONS");

// A report found after the test functions ran fails the program at its end.
bool failAtExit = false;

void exitFailed()
{
    // This runs while the program is already exiting, where exit must not be called again; _exit
    // replaces the status that main returned.
    if (failAtExit)
        _exit(66);
}

} // namespace

QProcessEnvironment ChildReports::environment(const QString& prefix)
{
    return environment(prefix, QProcessEnvironment::systemEnvironment());
}

QProcessEnvironment ChildReports::environment(const QString& prefix, QProcessEnvironment base)
{
    // The colon keeps the options already set. Without the variable, nothing is added.
    if (base.contains(optionsName))
        base.insert(optionsName, base.value(optionsName) + QStringLiteral(":log_path=") + prefix);
    return base;
}

bool ChildReports::check(const QString& prefix, const QString& who)
{
    const QFileInfo where(prefix);
    // ThreadSanitizer appends a dot and the process id to log_path, hence the pattern.
    const QStringList logs = where.dir().entryList(
        { where.fileName() + QStringLiteral(".*") }, QDir::Files, QDir::Name);
    if (logs.isEmpty())
        return true;
    for (const QString& name : logs) {
        QFile log(where.dir().filePath(name));
        if (log.open(QIODevice::ReadOnly))
            std::fprintf(stderr, "---- %s (%s)\n%s", qPrintable(who), qPrintable(name),
                log.readAll().constData());
        log.remove(); // told once
    }
    std::fflush(stderr);
    const QByteArray message
        = QStringLiteral("%1 reported to ThreadSanitizer (above)").arg(who).toUtf8();
    // qFail needs a running test function; outside one, the failure is carried by the exit status.
    if (QTest::currentTestFunction()) {
        QTest::qFail(message.constData(), __FILE__, __LINE__);
    } else {
        std::fprintf(stderr, "FAIL: %s\n", message.constData());
        if (!failAtExit)
            std::atexit(exitFailed);
        failAtExit = true;
    }
    return false;
}
