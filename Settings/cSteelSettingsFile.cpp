/*
 * Saves all steel inputs and technologies as one JSON document and applies such a document to them
 * again. cSteelRecords converts the single records, while the code here adds the counts, the
 * locking and the fault handling. Both directions hold mListSteel only for the conversion, so
 * nobody waits on that mutex for the disk.
 */
#include "Settings/cSteelSettingsFile.h"

#include "Core/Edition.h"
#include "Core/cLogger.h"
#include "Core/registry.h"
#include "Settings/cFileManager.h"
#include "Settings/cSteelRecords.h"

#include <QJsonArray>

namespace {

const QString keyCountSteel = QStringLiteral("CountSteel");
const QString keySteels = QStringLiteral("Steels");
const QString keyCountTech = QStringLiteral("CountTech");
const QString keyTechnologies = QStringLiteral("Technologies");

} // namespace

// The technologies are guarded by mListSteel too: the Modbus slave thread may
// write the file while the GUI thread edits a technology under that mutex.
int cSteelSettingsFile::write(const QString& path)
{
    QJsonArray steels;
    QJsonArray technologies;
    {
        cRankedLocker locker(&mListSteel);
        for (int k = 0; k < listSteel.size(); ++k)
            steels.append(cSteelRecords::packSteelSettings(k));
        for (int k = 0; k < steelTechCount; ++k)
            technologies.append(cSteelRecords::packSteelTechnologies(k));
    }
    const QJsonObject o { { keyCountSteel, steels.size() }, { keySteels, steels },
        { keyCountTech, steelTechCount }, { keyTechnologies, technologies } };
    return cFileManager::writeFile(o, path);
}

int cSteelSettingsFile::read(const QString& path)
{
    {
        // The block ends the hold on mSysOpt before the file is read and before mListSteel is
        // taken, so the two mutexes are not held together here.
        cRankedLocker locker(&mSysOpt);
        if (!editions::isSteel(systemOptions.TypeRavelstock))
            return cFileManager::ReadOk;
    }
    QJsonDocument doc;
    const int result = cFileManager::readFile(&doc, path);
    if (result != cFileManager::ReadOk)
        return result;
    const QJsonObject o = doc.object();

    // Each part is applied only when its count matches its array, so a cut
    // list never moves records onto the wrong inputs.
    bool fault = false;
    // A "CountSteel" of 12 beside 11 records sets fault and applies none of them, yet the
    // technologies are still tried, as the return leaves only the lambda.
    auto apply = [&](const QString& countKey, const QString& arrayKey,
                     bool (*unpack)(int, const QJsonObject&)) {
        const int count = o.value(countKey).toInt();
        const QJsonArray records = o.value(arrayKey).toArray();
        if (count != records.size()) {
            fault = true;
            return;
        }
        for (int k = 0; k < records.size(); ++k) {
            // A refused record only sets fault; the loop goes on with the next index.
            if (!unpack(k, records.at(k).toObject()))
                fault = true;
        }
    };
    {
        cRankedLocker locker(&mListSteel);
        // The inputs receive addresses of steelTech slots, so the values loaded into those slots
        // by the next call reach them without relinking.
        apply(keyCountSteel, keySteels, &cSteelRecords::unpackSteelSettings);
        apply(keyCountTech, keyTechnologies, &cSteelRecords::unpackSteelTechnologies);
    }
    if (!fault)
        return cFileManager::ReadOk;
    if (myLogger)
        myLogger->addMess(QStringLiteral("Файл с настройками каналов не корректен"),
            cLogger::KindInfo, cLogger::CategoryFailure);
    return cFileManager::KeyMissing;
}
