#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <initializer_list>

class cSystemOptions;
class IpParameter;
struct tChangeParameterMetka;

// The settings files: one line of compact UTF-8 JSON each, written atomically
// with a ".backup" copy of the previous bytes. A class of static functions only.
//
// Read results: 0 ok, 1 not accessible (or no document passed), 2 missing,
// 4 the first line is not a JSON document, 8 a required key missing (typed
// readers). Writers return 0 written, 1 not written (the old file stays whole).
class cFileManager : public QObject
{
public:
    cFileManager() = delete;

    enum ReadResult { ReadOk = 0, NotAccessible = 1, Missing = 2, NotJson = 4, KeyMissing = 8 };
    enum WriteResult { Written = 0, NotWritten = 1 };

    // --- the layer ---
    static int writeFile(const QJsonObject& object, const QString& path);
    // Like writeFile, but the ".backup" copy gets the new bytes too, so that
    // the previous version (say, one holding clear passwords) survives nowhere.
    static int writeFileReplacingBackup(const QJsonObject& object, const QString& path);
    static int readFile(QJsonDocument* document, const QString& path);
    static int readFromFile(QJsonDocument* document, const QString& path);

    // A caller whose write failed logs kind 8, category 0 with a text that
    // begins "Ошибка записи в файл" and names the file; returns the result.
    static int reportWrite(int result, const QString& failureText);

    // Assigns a present key through assign and sets *fault for a missing
    // required one (the typed readers' rule: no default for a missing key).
    template <typename Assign>
    static void takeKey(
        const QJsonObject& o, const char* key, bool required, bool* fault, Assign assign)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined()) {
            if (required)
                *fault = true;
            return;
        }
        assign(v);
    }

    // --- files with a class of their own, under the names callers use; each
    // is defined beside its class ---
    // Factory parameters and system options (cFactoryParamsFile,
    // cSystemOptionsFile; the readers lock mSysOpt).
    static int writeFactoryParamToFile(const QString& path, cSystemOptions* options);
    static int readFactoryParamFromFile(const QString& path, cSystemOptions* options);
    static int writeSystemOptionsToFile(const QString& path, cSystemOptions* options);
    static int readSystemOptionsFromFile(const QString& path, cSystemOptions* options);

    // Users file "./protect.dat" (cProtectFile).
    static QString protectFile();
    static int readProtectFromFile();
    static int writeProtectToFile();
    // cSteelSettingsFile, cSteelRecords, cMetkaOptionsFile, cMetkaArchiveFile,
    // cIpListFile.
    static int writeSteelsSettings(const QString& path);
    static int readSteelsSettings(const QString& path);
    static QJsonObject packSteelSettings(int index);
    static bool unpackSteelSettings(int index, const QJsonObject& record);
    static QJsonObject packSteelTechnologies(int index);
    static bool unpackSteelTechnologies(int index, const QJsonObject& record);
    static int writeMetkaOptionsToFile(const QString& path);
    static int readMetkaOptionsFromFile(const QString& path);
    static int writeMetkaArchiveToFile(
        const QString& path, const QString& line, const tChangeParameterMetka* change);
    static QJsonArray readMetkaArchiveToFile(const QString& path);
    // Channel settings "./options.txt" and application options
    // "./appoptions.txt" (cChannelsSettingsFile, cAppOptionsFile) and the
    // records they and the PC link carry (cChannelRecords, cAppRecords).
    // True when the record holds every key (the records' required keys).
    static bool hasKeys(const QJsonObject& record, std::initializer_list<const char*> keys);
    static int writeChannelsSettings(const QString& path);
    static int readChannelsSettings(const QString& path);
    static int writeApplicationOptionsToFile(const QString& path);
    static int readApplicationOptionsFromFile(const QString& path);
    static QJsonObject packAnalogInChannel(int index);
    static bool unpackAnalogInChannel(int index, const QJsonObject& record);
    static QJsonObject packFreqChannel(int index);
    static bool unpackFreqChannel(int index, const QJsonObject& record);
    static QJsonObject packAnalogOut(int index);
    static bool unpackAnalogOutChannel(int index, const QJsonObject& record);
    static QJsonObject packUstavka(int index);
    static bool unpackUstavka(int index, const QJsonObject& record);
    static QJsonObject packMathChannel(int index);
    static bool unpackMathChannel(int index, const QJsonObject& record);
    // The Modbus channel record (cModbusChannelRecord); no lock taken.
    static QJsonObject packModbusChannel(int index);
    static bool unpackModbusChannel(int index, const QJsonObject& record);
    static int WriteIpToFile(const QString& path, const QList<IpParameter>& list);
    static int ReadIpFromFile(const QString& path, QList<IpParameter>* list);
};
