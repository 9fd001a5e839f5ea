#include "cSlaveSettingsFiles.h"

#include "Core/registry.h"
#include "Settings/cAppOptionsFile.h"
#include "Settings/cChannelsSettingsFile.h"
#include "Settings/cFileManager.h"
#include "Settings/cSteelSettingsFile.h"
#include "Settings/cSystemOptionsFile.h"

#include <memory>

void cSlaveSettingsFiles::saveSystemOptions()
{
    std::unique_ptr<cSystemOptions> copy;
    {
        cRankedLocker locker(&mSysOpt);
        copy.reset(new cSystemOptions(systemOptions));
    }
    cFileManager::reportWrite(
        cSystemOptionsFile::write(QStringLiteral("./systemoptions.txt"), copy.get()),
        QStringLiteral("Ошибка записи в файл системных настроек"));
}

void cSlaveSettingsFiles::saveApplicationOptions()
{
    cFileManager::reportWrite(cAppOptionsFile::write(QStringLiteral("./appoptions.txt")),
        QStringLiteral("Ошибка записи в файл настроек приложения"));
}

void cSlaveSettingsFiles::saveChannels()
{
    cFileManager::reportWrite(cChannelsSettingsFile::write(QStringLiteral("./options.txt")),
        QStringLiteral("Ошибка записи в файл настроек"));
}

void cSlaveSettingsFiles::saveSteel()
{
    const QString path = QStringLiteral("./steeloptions.txt");
    cFileManager::reportWrite(
        cSteelSettingsFile::write(path), QStringLiteral("Ошибка записи в файл настроек ") + path);
}
