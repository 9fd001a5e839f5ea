#pragma once

// The settings files a slave write changes, saved in the engine's thread
// with no list mutex held (each save takes the mutexes it needs); a failure
// is logged with its text.
class cSlaveSettingsFiles
{
public:
    static void saveSystemOptions();
    static void saveApplicationOptions();
    static void saveChannels();
    static void saveSteel();
};
