#pragma once

#include "InputTypes.h"

#include <QPair>

class cParrentChannel;

// Finds live channels by (kind, index) and reads them while the list that
// holds them is locked, so a computed or Modbus channel deleted in between
// is never touched. Callers hold no registry list mutex.
class cChannelLookup
{
public:
    cChannelLookup() = delete;

    // The picker position decoded into (kind, index); (TypeNone, -1) for no
    // channel. Positions: 1-24 analog inputs, 25-60 frequency inputs, 61-84
    // analog outputs (not in the list without outputs), then six Modbus
    // places (channels only while the RS-485 role is master) and eight
    // computed channels.
    static QPair<InputTypes, int> decodePosition(int position, bool withoutOutputs);

    // True when a channel of that kind and index exists now.
    static bool exists(InputTypes kind, int index);
    // The channel's getCurrentValue(), read under its list's mutex; false
    // (and value untouched) when there is no such channel.
    static bool currentValue(InputTypes kind, int index, double* value);
};
