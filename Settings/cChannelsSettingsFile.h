#pragma once

#include <QString>

#include <functional>

class ChannelOptions;

// "./options.txt": the records of every analog input, frequency/discrete input
// and analog output ("countAnalogIn"/"channelsAnalogIn", "countFreq"/
// "channelsFreq", "countAnalogOut"/"channelsAnalogOut") and the inverse flag
// of every relay ("countRelaysType"/"RelaysType"). Array element k belongs to
// list index k.
//
// Every channel is stored, enabled or not: the file is written at start-up
// before the modules are found and while a module is absent, and a channel
// left out would lose its settings. Each list's mutex is held only for its own
// section, one at a time; callers hold none.
class cChannelsSettingsFile
{
public:
    cChannelsSettingsFile() = delete;

    static QString path() { return QStringLiteral("./options.txt"); }

    // 0 written, 1 not written (the old file stays).
    static int write(const QString& path);
    // 0 applied; 1, 2, 4 the layer's result (nothing applied); 8 a count
    // differs from its array or a record was refused (the rest is applied).
    static int read(const QString& path);

    // The counters brought back into the analog inputs while their section is
    // read. The loader runs before mListAnalogIn is taken (it reads the
    // archive's counter files); the function it returns runs under it for each
    // input k whose record was applied and that is not enabled. The recorder
    // core sets the archive's (cCounterRestore); with none set the counters
    // stay as they are.
    using CounterApply = std::function<void(ChannelOptions& input, int k)>;
    using CounterLoader = CounterApply (*)();
    static void setCounterLoader(CounterLoader loader);
};
