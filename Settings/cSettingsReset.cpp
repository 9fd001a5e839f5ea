/*
 * Copies, replaces and removes the settings files by fixed relative paths, so the result depends
 * on the working directory. Saving as defaults goes in two passes, first staging the copies and
 * then renaming them into place. Resetting deals with the system options first and removes the
 * other files only after that, so a failed restore returns before their list is touched.
 */
#include "Settings/cSettingsReset.h"

#include "Settings/cAtomicWriter.h"
#include "Settings/cFactoryParamsFile.h"
#include "Settings/cSystemOptionsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

const char* const appOptions = "./appoptions.txt";
const char* const channelOptions = "./options.txt";
const char* const steelOptions = "./steeloptions.txt";
const char* const metkaOptions = "./metkaoptions.txt";

void removeAll(const QStringList& paths)
{
    for (const QString& path : paths)
        QFile::remove(path);
}

// The error is checked after readAll(), which itself just returns the bytes it got: without the
// check a read that broke off halfway would pass as a whole file.
bool readWhole(const QString& path, QByteArray* bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *bytes = file.readAll();
    return file.error() == QFileDevice::NoError;
}

} // namespace

bool cSettingsReset::saveAsDefaults()
{
    const QString folder = defaultsFolder();
    // Tested before mkpath() below, which would create the missing parent folder along with the
    // staging one.
    if (!QFileInfo(folder).isDir())
        return false;
    // Parallel lists: position i in one belongs to position i in the other, and the target's file
    // name is also the staged copy's name.
    const QStringList sources { cFactoryParamsFile::path(), cSystemOptionsFile::path() };
    const QStringList targets { cFactoryParamsFile::defaultsPath(),
        cSystemOptionsFile::defaultsPath() };
    const QString staging = stagingFolder();
    removeStaging();
    if (!QDir().mkpath(staging))
        return false;
    bool ok = true;
    for (int i = 0; ok && i < sources.size(); ++i) {
        QByteArray bytes;
        ok = readWhole(sources.at(i), &bytes)
            && cAtomicWriter::write(
                staging + QFileInfo(targets.at(i)).fileName(), bytes, cAtomicWriter::Backup::None);
    }
    // Both copies are whole before either old default is replaced; a rename
    // within the folder replaces the old file in one step.
    for (int i = 0; ok && i < targets.size(); ++i) {
        const QString staged = staging + QFileInfo(targets.at(i)).fileName();
        // std::rename and not QFile::rename, which refuses to overwrite an existing file.
        ok = std::rename(QFile::encodeName(staged).constData(),
                 QFile::encodeName(targets.at(i)).constData())
            == 0;
    }
    removeStaging();
    return ok;
}

bool cSettingsReset::removeStaging()
{
    // Without the trailing slash, which would make lstat follow a link.
    const QString staging = QDir::cleanPath(stagingFolder());
    const QFileInfo info(staging);
    if (info.isSymLink())
        return QFile::remove(staging);
    // False also means that there was nothing to remove, so it does not by itself signal a
    // failure.
    return info.isDir() && QDir(staging).removeRecursively();
}

QStringList cSettingsReset::deletedFiles()
{
    QStringList files;
    for (const char* name : { appOptions, channelOptions, steelOptions }) {
        const QString path = QString::fromLatin1(name);
        // Three paths per file: "./appoptions.txt" gives itself, "./appoptions.txt.backup" and
        // "./Defaults/appoptions.txt".
        files << path << backup(path) << defaultsFolder() + QFileInfo(path).fileName();
    }
    files << QString::fromLatin1(metkaOptions) << backup(QString::fromLatin1(metkaOptions));
    return files;
}

void cSettingsReset::deleteSettings()
{
    removeAll(deletedFiles());
}

QStringList cSettingsReset::resetFiles()
{
    const QString app = QString::fromLatin1(appOptions);
    const QString channels = QString::fromLatin1(channelOptions);
    const QString steel = QString::fromLatin1(steelOptions);
    const QString metka = QString::fromLatin1(metkaOptions);
    // Unlike deletedFiles(), this names nothing under "./Defaults/", so the default copies survive
    // a reset.
    return { QStringLiteral("./protect.dat"), app, backup(app), channels, backup(channels),
        backup(steel), steel, metka, backup(metka), QStringLiteral("./metkaarchive.txt") };
}

bool cSettingsReset::resetToDefaults()
{
    const QString current = cSystemOptionsFile::path();
    const QString defaults = cSystemOptionsFile::defaultsPath();
    if (QFileInfo::exists(defaults)) {
        // The default copy is read whole before the current file is touched,
        // and replaces it in one step: a failure leaves the current file.
        QByteArray bytes;
        if (!readWhole(defaults, &bytes))
            return false;
        QFile::remove(backup(current));
        if (!cAtomicWriter::write(current, bytes, cAtomicWriter::Backup::PreviousBytes))
            return false;
    } else {
        QFile::remove(current);
        QFile::remove(backup(current));
    }
    removeAll(resetFiles());
    return true;
}
