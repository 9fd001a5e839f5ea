#include "Settings/cStaleTemporaries.h"

#include "Settings/cAppOptionsFile.h"
#include "Settings/cAtomicWriter.h"
#include "Settings/cChannelsSettingsFile.h"
#include "Settings/cFactoryParamsFile.h"
#include "Settings/cIpListFile.h"
#include "Settings/cMetkaArchiveFile.h"
#include "Settings/cMetkaOptionsFile.h"
#include "Settings/cProtectFile.h"
#include "Settings/cSettingsReset.h"
#include "Settings/cSteelSettingsFile.h"
#include "Settings/cSystemOptionsFile.h"

#include <QFile>
#include <QFileInfo>

QStringList cStaleTemporaries::settingsFiles()
{
    return { cFactoryParamsFile::path(), cSystemOptionsFile::path(), cAppOptionsFile::path(),
        cChannelsSettingsFile::path(), cSteelSettingsFile::path(), cMetkaOptionsFile::path(),
        cMetkaArchiveFile::path(), cIpListFile::path(), cProtectFile::path() };
}

QStringList cStaleTemporaries::remove()
{
    QStringList removed;
    for (const QString& file : settingsFiles()) {
        for (const QString& temp : { cAtomicWriter::tempPath(file),
                 cAtomicWriter::tempPath(cAtomicWriter::backupPath(file)) }) {
            // A link or folder of that name is not ours.
            const QFileInfo info(temp);
            if (info.isFile() && !info.isSymLink() && QFile::remove(temp))
                removed << temp;
        }
    }
    // The staging folder's name is the save's own: a link there goes too (the
    // link, not what it points to), or the next save would work through it.
    if (cSettingsReset::removeStaging())
        removed << cSettingsReset::stagingFolder();
    return removed;
}
