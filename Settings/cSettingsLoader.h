#pragma once

#include <QString>

#include <functional>

// Start-up loading of one settings file with its fallback chain: the main
// file, its ".backup", then (factory parameters and system options) the copy
// in "./Defaults/". After a fallback the main file is rewritten from what is
// now in memory; when the backup served, the damaged main file is removed
// before the rewrite so that the good backup is not replaced by it. The last
// failure is logged (kind 8, category 4) and returned for the message box,
// which the main window shows 1.5 s later.
//
// A file joins with a Source (paths, words, reader, writer); each file's
// Source is defined beside its file class (cFactoryParamsFile,
// cSystemOptionsFile, cAppOptionsFile, cChannelsSettingsFile,
// cMetkaOptionsFile), whose header says what the file holds.
class cSettingsLoader
{
public:
    struct Source
    {
        QString mainPath;
        QString defaultsPath; // empty: no factory copy
        QString words; // the file in the messages: "конфигурации", ...
        QString writeFailure; // logged when the rewrite fails
        std::function<int(const QString& path)> read;
        std::function<int(const QString& path)> write; // always writes mainPath
    };

    enum class Served { Main, Backup, Defaults, None };
    enum class Attempt { Main, Backup, Defaults };

    struct Outcome
    {
        Served served = Served::None;
        QString message; // empty when the main file was good
        int rewrite = -1; // result of the rewrite, -1 when none was needed
    };

    static Outcome load(const Source& source);

    // "Файл конфигурации пуст" and the like; empty for an unknown code.
    static QString message(Attempt attempt, const QString& words, int code);

    // The sources of the two files read before the splash.
    static Source factoryParams();
    static Source systemOptions();
    // The two files read at the end of Init (standard edition); defined
    // beside cAppOptionsFile and cChannelsSettingsFile.
    static Source appOptions();
    static Source channelsSettings();
    // The marker user fields, read each time a marker page opens; defined
    // beside cMetkaOptionsFile.
    static Source metkaOptions();

    static constexpr int messageDelayMs = 1500;
};
