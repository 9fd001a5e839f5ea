/*
 * Applies what a USB stick carries to the board at start-up. apply runs the steps in a fixed order
 * and ignores their results, so a step that finds nothing or fails does not hold back the next.
 * Both copy steps take their names from plainFiles and differ in what happens to a name already in
 * the target: the update step leaves it alone, the init step replaces it. Nothing is stored
 * between steps.
 */
#include "Usb/cUsbStartup.h"
#include "Core/cLogCategories.h"

#include "Drivers/cBoardProfile.h"
#include "Drivers/cCommandRunner.h"
#include "Drivers/cPlatformPaths.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// No separator is added, so usbStartupFolder must end with "/" itself.
QString stickPath(const QString& relative)
{
    return cPlatformPaths::resolve(cBoardProfile::current().usbStartupFolder + relative);
}

// Present as a file or as a link (even a dangling one, which a copy would follow).
bool occupied(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

// A missing folder gives an empty list, so copyUpdateFiles needs no check of its own. Files that
// cannot be read are left out, so replaceInitScripts does not remove an installed script for their
// sake.
QStringList cUsbStartup::plainFiles(const QString& folder)
{
    QStringList names;
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& info : entries) {
        // QDir::Files also lists devices and pipes; take regular files only.
        if (info.isFile() && !info.isSymLink() && QFileInfo(info.absoluteFilePath()).isReadable())
            names << info.fileName();
    }
    return names;
}

QStringList cUsbStartup::copyUpdateFiles()
{
    QStringList copied;
    const QString source = stickPath(QStringLiteral("update"));
    const QString target = cPlatformPaths::resolve(QStringLiteral("/opt/"));
    for (const QString& name : plainFiles(source)) {
        const QString to = target + name;
        if (occupied(to))
            continue;
        if (QFile::copy(source + QLatin1Char('/') + name, to))
            copied << name;
        else
            qCDebug(lcUsb) << "Update: cannot copy" << name;
    }
    return copied;
}

QStringList cUsbStartup::replaceInitScripts()
{
    QStringList replaced;
    const QString source
        = stickPath(QStringLiteral("init/") + cBoardProfile::current().initFolderName);
    if (!QFileInfo(source).isDir())
        return replaced;
    const QString target = cPlatformPaths::resolve(QStringLiteral("/etc/init.d/"));
    for (const QString& name : plainFiles(source)) {
        const QString to = target + name;
        // QFile::copy does not overwrite, so the old entry goes first; for a link this removes the
        // link and not the file it points to.
        if (occupied(to) && !QFile::remove(to)) {
            qCDebug(lcUsb) << "Init scripts: cannot remove" << to;
            continue;
        }
        if (QFile::copy(source + QLatin1Char('/') + name, to))
            replaced << name;
        else
            qCDebug(lcUsb) << "Init scripts: cannot copy" << name;
    }

    // "chmod 755 /etc/init.d/S*" without a shell: the pattern is expanded here
    // and every match is passed as an argument of its own.
    QStringList arguments { QStringLiteral("755") };
    const QStringList scripts = QDir(target).entryList(
        { QStringLiteral("S*") }, QDir::Files | QDir::NoSymLinks, QDir::Name);
    for (const QString& name : scripts)
        arguments << target + name;
    // "755" is always the first argument, so a size of 1 means no script matched and chmod would
    // have no file to work on. Scripts that were already installed are included too.
    if (arguments.size() > 1)
        cCommandRunner::run(QStringLiteral("chmod"), arguments);
    return replaced;
}

// Only the marker's existence counts, and it stays on the stick, so calibration runs again at each
// start with that stick. True means the marker was found, not that calibration succeeded.
bool cUsbStartup::runTouchCalibration()
{
    if (!QFileInfo::exists(stickPath(QStringLiteral("ts_calib.txt"))))
        return false;
    // The operator takes as long as needed; no time limit.
    cCommandRunner::run(QStringLiteral("ts_calibrate"), {}, -1);
    return true;
}

void cUsbStartup::apply()
{
    copyUpdateFiles();
    replaceInitScripts();
    runTouchCalibration();
    // Comes last so that it covers the copied files and changed modes.
    cCommandRunner::run(QStringLiteral("sync"));
}
