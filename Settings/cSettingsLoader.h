#pragma once

#include <QString>

#include <functional>

// Start-up loading of one settings file with its fallback chain: the main
// file, its ".backup", then (factory parameters and system options) the copy
// in "./Defaults/". After a fallback the main file is rewritten from what is
// now in memory; the last failure is logged (kind 8, category 4) and returned
// for the message box. Other settings files join with a source of their own.
//
// cSettingsLoader: the start-up fallback chain main → .backup → ./Defaults/
// with its messages; a file joins with a Source (paths, words, reader, writer).
// When the backup served, the damaged main file is removed before the rewrite
// so that the good backup is not replaced by it. The main window's
// readFactoryParams/readSystemOptions/readAppOptions/readChannelsSettings call
// it (sources cSettingsLoader::appOptions()/channelsSettings() are defined
// beside their file classes) and show the message 1.5 s later.
//
// One class per settings file, each with static read/write and its path(),
// built on cFileManager::readFile/writeFile and the read codes; cFileManager
// keeps forwarders under the names callers use (readFactoryParamFromFile,
// readSteelsSettings, writeMetkaArchiveToFile, ReadIpFromFile, ...), defined
// beside each class, and the start-up loader's Source of a file is defined
// there too: - cFactoryParamsFile ("./factoryparams.txt", defaultsPath() in
// "./Defaults/"; the older two-key role form rewritten in place) and
// cSystemOptionsFile ("./systemoptions.txt"): the readers hold mSysOpt while
// they assign; cSettingsLoader::factoryParams()/systemOptions(). - cProtectFile
// ("./protect.dat", the users added on the panel): hands the stored verifiers
// to the access registry; a file or backup with clear "pass" values is
// rewritten hashed at once, the backup replaced too. - cSteelSettingsFile
// ("./steeloptions.txt"; read only in the steel edition, no fallback, right
// after InitSteel) over cSteelRecords, the JSON records of one steel input and
// one technology. Both parts are applied under mListSteel, which guards
// steelTech too (the Modbus slave thread may write the file while the GUI
// thread edits a technology). A record naming a technology outside 0..11 is
// refused. Technology names go through setSteelTechName
// (Channels/typeSteelTech): at most 19 bytes of UTF-8, cut at a character
// boundary. - cMetkaOptionsFile ("./metkaoptions.txt", the four Metka user
// fields of listUserField, under mListMetka). - cMetkaArchiveFile
// ("./metkaarchive.txt", one marker per line, no backup): every edit
// (tChangeParameterMetka) reads the whole file and replaces it through
// cAtomicWriter with Backup::None, all under mListMetka; at most 300 lines (an
// append drops the oldest); replace and delete find the line by the marker's
// "ID" (the row only decides between lines sharing an ID), so a damaged line
// never moves an edit onto another marker; a file that exists but cannot be
// read is never rewritten. - cIpListFile ("./listipaddresses.txt", IpParameter
// entries). - cChannelsSettingsFile ("./options.txt") over cChannelRecords (the
// analog-input, frequency-input and analog-output records): every channel is
// stored, enabled or not, so element k is always list index k and a write
// before module detection or with a module absent keeps every channel's
// settings. Each section under its own list mutex, one at a time (analog in,
// frequency, analog out, relays). A record with "Counter" takes the counter's
// settings only; running value, previous period and total stay. Reading the
// analog-input section restores the counters through cCounterRestore: load()
// reads the last-values file (always "./archive/counters/") and the counter day
// file modified last (the archive's base folder) before mListAnalogIn is taken,
// with the clock read once; apply() runs under it for each input whose record
// was applied and that is not enabled (at start-up all; later only those of
// absent modules): the day file's total, then the saved value as current value
// (last save under a day before today's reset time) or as previous period's
// value (under two days). Both files are read through cArchiveCodec
// (readLastValuesPresent takes the values a damaged block holds, at most 24); a
// counter without a saved value, or with NaN saved, starts from 0. -
// cAppOptionsFile ("./appoptions.txt") over cAppRecords (setpoint and
// computed-channel records) and cModbusChannelRecord: counts above 8 computed
// channels, 6 Modbus channels, 80 setpoints, 10 groups, 10 diagrams are refused
// (8, list left empty). The Modbus channels are written and read only in RS-485
// role 2; a read in any role empties their list. Replaced setpoints, computed
// and Modbus channels are switched off at once (in their thread) and
// deleteLater-ed; replaced groups and diagrams are deleted by a queued call on
// the application object. Setpoints are unpacked under mListUstvok and
// configure their channel under the channel list's mutex (the exception noted
// under Setpoints). - The index forms of the records
// (cChannelRecords::packAnalogIn(int) ...) are the PC-link
// payloads too; the object forms (cChannelRecords::packAnalogIn(const
// ChannelOptions&) ...) serve the files. Required keys are checked with
// cFileManager::hasKeys.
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
