#pragma once

#include "Core/InputTypes.h"

#include <QPair>
#include <QStringList>

class cParrentChannel;
class cSystemOptions;

// The channel pickers' side of the flat channel numbering that reads the live
// channel lists: the texts of every position and the channel at a place.
// Positions themselves are decoded and encoded by cSystemOptions.
//
// formChannelsList: fixed blocks (analog 24, frequency 36, outputs 24, Modbus
// 6 while the RS-485 role is 2, computed 8); a block with fewer channels is
// filled with "ОТСУТСТВУЕТ", so positions never shift.
// getChannelFromChannelIndex hands out a pointer after the lock is gone: only
// for the fixed lists in the GUI thread.
class cChannelNumbering
{
public:
    cChannelNumbering() = delete;

    // The texts of the picker, one per position, for the RS-485 role of
    // options; places without a channel read "ОТСУТСТВУЕТ".
    static QStringList formChannelsList(const cSystemOptions& options, bool withoutOutputs);
    // The live channel of (kind, index), or null. The pointer is taken under
    // the list's mutex and used after it is released: fine for the fixed
    // lists in the GUI thread; computed and Modbus channels can be deleted, so
    // other code runs its work through cChannelLists::withChannel instead.
    static cParrentChannel* getChannelFromChannelIndex(InputTypes kind, int index);
    static cParrentChannel* getChannelFromChannelIndex(QPair<InputTypes, int> channel);
};
