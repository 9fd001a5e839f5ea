#pragma once

#include "Channels/cFreqChannel.h"
#include "ExtModbus/cSlaveChannelFamily.h"

// The frequency/discrete inputs' settings items and their status.
class cSlaveFreqItems : public cSlaveChannelFamily<cFreqChannel>
{
public:
    explicit cSlaveFreqItems(ModbusSlaveWorker& handler);
};
