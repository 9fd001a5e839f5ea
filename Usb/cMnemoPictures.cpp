/*
 * Maps picture names to paths in the local folder and on the stick, and copies, finds and removes
 * the files. The functions that take a name pass it through isFileName() first, and an empty path
 * carries the refusal on to the callers.
 */
#include "Usb/cMnemoPictures.h"

#include "Drivers/cBoardProfile.h"
#include "Usb/cStickFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

bool cMnemoPictures::isFileName(const QString& name)
{
    if (!cStickFiles::isFolderName(name))
        return false;
    static const QString styleBreakers = QStringLiteral("()\"';{}");
    for (QChar c : name) {
        if (styleBreakers.contains(c))
            return false;
    }
    return true;
}

QString cMnemoPictures::localPath(const QString& name)
{
    if (!isFileName(name))
        return QString();
    return folder() + name + QStringLiteral(".jpg");
}

QString cMnemoPictures::existingPicture(const QString& name)
{
    const QString path = localPath(name);
    if (path.isEmpty())
        return QString();
    const QFileInfo info(path);
    if (!info.isFile())
        return QString();
    // Both sides are compared with links resolved. A link in the folder that points elsewhere has
    // another parent directory and gives an empty path; so does a folder that does not exist.
    const QString root = QDir(folder()).canonicalPath();
    if (root.isEmpty() || QFileInfo(info.canonicalFilePath()).absolutePath() != root)
        return QString();
    return path;
}

QString cMnemoPictures::stickPath(
    const cBoardProfile& profile, const QString& drive, const QString& name)
{
    if (!isFileName(name))
        return QString();
    QString mount = profile.usbRoot;
    // The drive's name becomes part of the path only on boards with this flag; on the others the
    // drive argument is ignored.
    if (profile.usbListedByLs)
        mount += drive + QLatin1Char('/');
    return mount + QStringLiteral("/Ravelstock/mnemoDiagramm/") + name + QStringLiteral(".jpg");
}

QString cMnemoPictures::borderImageSheet(const QString& objectName, const QString& path)
{
    QString quoted = path;
    // Backslashes go first. In the other order, the backslash put before a quote would itself be
    // doubled, and the quote would end the url text early.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('#') + objectName + QStringLiteral("{ border-image: url(\"") + quoted
        + QStringLiteral("\") 0 0 0 0 stretch stretch;}");
}

cMnemoPictures::CopyResult cMnemoPictures::copyFromStick(const QString& source, const QString& name)
{
    // The name is judged before the source, so a bad name gives Refused even when the source is
    // missing too.
    const QString target = localPath(name);
    if (target.isEmpty())
        return Refused;
    if (!QFileInfo(source).isFile())
        return Missing;
    if (!QDir().mkpath(folder()))
        return Failed;
    return cStickFiles::copyFile(source, target) ? Copied : Failed;
}

bool cMnemoPictures::remove(const QString& name)
{
    const QString path = localPath(name);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    return QFile::remove(path);
}
