#pragma once

#include <QString>
#include <QStringList>

// The file work of the menu's three service actions on the settings files of
// the working directory: saving the current factory parameters and system
// options as the defaults, deleting the settings, and resetting to the
// defaults. The file sets are fixed; what the program does with the files at
// its next start is the settings loader's business. Slow (file copies, the
// folder sync): run off the GUI thread.
class cSettingsReset
{
public:
    cSettingsReset() = delete;

    static QString defaultsFolder() { return QStringLiteral("./Defaults/"); }
    // Where saveAsDefaults stages its copies; gone once it has returned.
    static QString stagingFolder() { return defaultsFolder() + QStringLiteral(".saving/"); }
    // Removes the staging folder with what it holds, or a link of its name
    // itself, never what a link points to. True when one was there and is
    // gone.
    static bool removeStaging();

    // Copies "./factoryparams.txt" and "./systemoptions.txt" into a staging
    // folder below "./Defaults/" and only then moves both over the old
    // defaults, so a failure never leaves the defaults deleted or half
    // written. False (the old defaults stay) when "./Defaults/" is missing, a
    // source cannot be read or a copy fails.
    static bool saveAsDefaults();

    // The files "УДАЛИТЬ НАСТРОЙКИ" removes, in order.
    static QStringList deletedFiles();
    static void deleteSettings();

    // The files the reset removes after restoring the system options, in order.
    static QStringList resetFiles();
    // With "./Defaults/systemoptions.txt": the current file becomes its backup
    // and the default copy takes its place; without it the system options
    // and their backup are removed. Then resetFiles() go. False, with
    // nothing removed and the current system options in place, when the
    // default copy cannot be read or written.
    static bool resetToDefaults();

private:
    static QString backup(const QString& path) { return path + QStringLiteral(".backup"); }
};
