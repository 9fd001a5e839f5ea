/*
 * Finds board paths and serial lines by reading the environment anew on each call, with the
 * current board profile supplying the defaults. Nothing is cached here, so a changed variable
 * counts from the next call.
 */
#include "Drivers/cPlatformPaths.h"

#include "Drivers/cBoardProfile.h"

#include <QDir>
#include <QFileInfo>

QString cPlatformPaths::root()
{
    const QByteArray r = qgetenv("RAVELSTOCK_ROOT");
    if (r.isEmpty())
        return QString();
    QString path = QDir(QString::fromLocal8Bit(r)).absolutePath();
    while (path.endsWith(QLatin1Char('/')) && path.size() > 1)
        path.chop(1);
    return path;
}

QString cPlatformPaths::resolve(const QString& boardPath)
{
    if (!boardPath.startsWith(QLatin1Char('/')))
        return boardPath;
    const QString r = root();
    if (r.isEmpty())
        return boardPath;
    // The path's own slash is the separator: root /tmp/x and /sys/a give /tmp/x/sys/a.
    return r + boardPath;
}

QString cPlatformPaths::busDevice()
{
    // A line named by the variable is used as given, without the root in front.
    const QByteArray env = qgetenv("RAVELSTOCK_BUS");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return resolve(cBoardProfile::current().busDevice);
}

QString cPlatformPaths::rs485Device()
{
    const QByteArray env = qgetenv("RAVELSTOCK_RS485");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return resolve(cBoardProfile::current().rs485Device);
}

bool cPlatformPaths::deviceExists(const QString& device)
{
    return !device.isEmpty() && QFileInfo::exists(device);
}

QString cPlatformPaths::archiveFolder()
{
    const cBoardProfile& board = cBoardProfile::current();
    // Only a directory counts as a card being present; a plain file at this path does not.
    if (QFileInfo(resolve(board.sdBlockDevice)).isDir())
        return resolve(board.sdArchiveFolder);
    return QStringLiteral("./archive/");
}
