#pragma once

#include <QJsonObject>

class Ustavka;
class cMathChannel;

// The JSON records of one setpoint and one computed channel: the elements of
// the application options file and the payloads of the PC link's
// "UstavkaSettings" and "ChannelSettings" of kind 2. A record holds no index
// and no on/off state. The index forms work on listUstavok and listMath and
// take no lock: the caller holds the list's mutex (checked in the lock-rank
// builds).
class cAppRecords
{
public:
    cAppRecords() = delete;

    // Every key; the empty object for an index outside the list.
    static QJsonObject packUstavka(int index);
    static QJsonObject packUstavka(const Ustavka& setpoint);
    // False with nothing changed for a bad index or a missing required key.
    static bool unpackUstavka(int index, const QJsonObject& record);
    static bool unpackUstavka(Ustavka& setpoint, const QJsonObject& record);

    static QJsonObject packMathChannel(int index);
    static QJsonObject packMathChannel(const cMathChannel& channel);
    static bool unpackMathChannel(int index, const QJsonObject& record);
    static bool unpackMathChannel(cMathChannel& channel, const QJsonObject& record);
};
