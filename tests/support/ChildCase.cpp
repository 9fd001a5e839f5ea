#include "support/ChildCase.h"

#include <QtTest>
#include <QProcess>
#include <QProcessEnvironment>

ChildCase ChildCase::run(const char* variable, const QString& scenario)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(variable), scenario);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), QStringList());
    ChildCase r;
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        r.errors = QStringLiteral("timed out");
        return r;
    }
    r.crashed = child.exitStatus() == QProcess::CrashExit;
    r.exitCode = child.exitCode();
    r.errors = QString::fromLocal8Bit(child.readAllStandardError());
    return r;
}
