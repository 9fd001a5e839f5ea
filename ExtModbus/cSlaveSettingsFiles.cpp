/*
 * Writes the settings files on behalf of slave writes and reduces each outcome to a bool, so that
 * a caller can undo its live change when the file could not be written. Each function passes the
 * write result and an error text to reportWrite(), and only Written counts as success. Fixed paths
 * are relative to the working directory.
 */
#include "cSlaveSettingsFiles.h"

#include "Core/registry.h"
#include "Settings/cAppOptionsFile.h"
#include "Settings/cChannelsSettingsFile.h"
#include "Settings/cFileManager.h"
#include "Settings/cSettingsSave.h"
#include "Settings/cSteelSettingsFile.h"
#include "Settings/cSystemOptionsFile.h"

#include <memory>

bool cSlaveSettingsFiles::saveSystemOptions()
{
    std::unique_ptr<cSystemOptions> copy;
    {
        // The mutex is held just for the copy; the slower file write then works on the copy
        // without blocking other users of systemOptions.
        cRankedLocker locker(&mSysOpt);
        copy.reset(new cSystemOptions(systemOptions));
    }
    const QString path = QStringLiteral("./systemoptions.txt");
    return cFileManager::reportWrite(cSystemOptionsFile::write(path, copy.get()),
               QStringLiteral("Ошибка записи в файл системных настроек") + path)
        == cFileManager::Written;
}

bool cSlaveSettingsFiles::saveApplicationOptions()
{
    const QString path = QStringLiteral("./appoptions.txt");
    return cFileManager::reportWrite(cAppOptionsFile::write(path),
               QStringLiteral("Ошибка записи в файл настроек приложения") + path)
        == cFileManager::Written;
}

bool cSlaveSettingsFiles::saveChannels()
{
    const QString path = cChannelsSettingsFile::path();
    return cFileManager::reportWrite(
               cChannelsSettingsFile::write(path), cSettingsSave::fileFailureText(path))
        == cFileManager::Written;
}

bool cSlaveSettingsFiles::saveSteel()
{
    const QString path = QStringLiteral("./steeloptions.txt");
    return cFileManager::reportWrite(cSteelSettingsFile::write(path),
               QStringLiteral("Ошибка записи в файл настроек ") + path)
        == cFileManager::Written;
}
