#pragma once

#include <QJsonObject>

class ChannelOptions;
class cFreqChannel;
class analogOutput;

// The JSON records of one analog input, one frequency/discrete input and one
// analog output: the elements of the channel settings file and the payload of
// the PC link's "ChannelSettings" of kinds 1, 3 and 5. A record holds no
// channel index; the caller names the channel.
//
// The index forms work on listAnalogIn, listFreq and listAnalogOut and take no
// lock: the channel settings file holds the list's mutex around them, the
// dialogs and the PC link in the GUI thread do not. The index pack gives the
// empty object for a bad index or a disabled channel; the object pack always
// gives the full record (the channel file keeps disabled channels too).
class cChannelRecords
{
public:
    cChannelRecords() = delete;

    static QJsonObject packAnalogIn(int index);
    static QJsonObject packAnalogIn(const ChannelOptions& input);
    // True when applied; false with nothing changed for a bad index or a
    // missing required key. An enabled input sends its settings to its module.
    static bool unpackAnalogIn(int index, const QJsonObject& record);
    static bool unpackAnalogIn(ChannelOptions& input, const QJsonObject& record);

    static QJsonObject packFreq(int index);
    static QJsonObject packFreq(const cFreqChannel& input);
    static bool unpackFreq(int index, const QJsonObject& record);
    static bool unpackFreq(cFreqChannel& input, const QJsonObject& record);

    static QJsonObject packAnalogOut(int index);
    static QJsonObject packAnalogOut(const analogOutput& output);
    static bool unpackAnalogOut(int index, const QJsonObject& record);
    static bool unpackAnalogOut(analogOutput& output, const QJsonObject& record);
};
