/*
 * Starts the running test executable again with a scenario in its environment, then gathers how
 * the child ended, its error output and any sanitizer reports.
 */
#include "support/ChildCase.h"
#include "support/ChildReports.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

ChildCase ChildCase::run(const char* variable, const QString& scenario)
{
    QTemporaryDir reports;
    const QString prefix = reports.filePath(QStringLiteral("sanitizer"));
    QProcess child;
    QProcessEnvironment env = ChildReports::environment(prefix);
    env.insert(QLatin1String(variable), scenario);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    ChildCase r;
    if (!child.waitForFinished(60000)) {
        // The second wait lets the killed process finish before QProcess is destroyed. exitCode
        // stays -1 here, which marks a child without a result.
        child.kill();
        child.waitForFinished();
        r.errors = QStringLiteral("timed out");
        return r;
    }
    r.crashed = child.exitStatus() == QProcess::CrashExit;
    r.exitCode = child.exitCode();
    r.errors = QString::fromLocal8Bit(child.readAllStandardError());
    ChildReports::check(prefix, QStringLiteral("child ") + scenario);
    return r;
}
