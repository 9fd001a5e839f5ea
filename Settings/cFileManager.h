#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <initializer_list>

// The settings files: one line of compact UTF-8 JSON each, written atomically
// with a ".backup" copy of the previous bytes. A class of static functions
// only: the layer every settings file class (cSystemOptionsFile,
// cChannelsSettingsFile, cProtectFile, ...) reads and writes through. Callers
// call the file class itself.
//
// Read results: 0 ok, 1 not accessible (or no document passed), 2 missing,
// 4 the first line is not a JSON document, 8 a required key missing (typed
// readers). Writers return 0 written, 1 not written (the old file stays whole).
//
// cFileManager: static functions only. The layer: writeFile/readFile (codes
// 0/1/2/4/8, BOM and CR tolerated, first line only), reportWrite (logs the
// caller's "Ошибка записи в файл …" with kind 8, category 0) and takeKey (a
// present key assigned, a missing required one noted).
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

    // True when the record holds every key (the records' required keys).
    static bool hasKeys(const QJsonObject& record, std::initializer_list<const char*> keys);
};
