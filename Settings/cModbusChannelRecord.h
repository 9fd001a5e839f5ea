#pragma once

#include <QJsonObject>

class cMb_channel;

// The JSON record of one Modbus channel: an element of the application
// options file and the payload of the PC link's "ChannelSettings" of kind 4.
// The index forms work on listMbChannels and take no lock: the caller holds
// mListModbus (checked in the lock-rank builds); others change a channel
// through cChannelLists::modify with the object forms.
//
// cModbusChannelRecord: the channel's JSON record, pack / unpack by
// channel or by index in listMbChannels (no lock of its own; the settings-file
// code holds mListModbus around it). Counts are bounded to the payload at
// unpack, a byte order outside 0-3 keeps the channel's.
class cModbusChannelRecord
{
public:
    cModbusChannelRecord() = delete;

    // Every key of the record; the empty object for an index outside the list.
    static QJsonObject pack(int index);
    static QJsonObject pack(const cMb_channel& channel);
    // True when applied; false with nothing changed for an index outside the
    // list or a missing required key. The channel is switched on or off last,
    // so it polls with the new settings. Counts are kept to what fits a reply.
    static bool unpack(int index, const QJsonObject& record);
    static bool unpack(cMb_channel& channel, const QJsonObject& record);
};
