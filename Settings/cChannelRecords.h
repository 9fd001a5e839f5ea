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
// lock: the caller holds the list's mutex (the channel settings file around a
// whole section; the PC link and the dialogs through cChannelLists::modify
// with the object forms); the lock-rank builds check it. The index pack gives the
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
