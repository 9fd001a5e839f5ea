#pragma once

// The settings files a slave write changes, saved in the engine's thread
// with no list mutex held (each save takes the mutexes it needs). Each
// returns whether the file was written; a failure is logged with its text
// and the file's name.
class cSlaveSettingsFiles
{
public:
    static bool saveSystemOptions();
    static bool saveApplicationOptions();
    static bool saveChannels();
    static bool saveSteel();
};
