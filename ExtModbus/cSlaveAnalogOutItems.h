#pragma once

#include "Channels/analogOutput.h"
#include "ExtModbus/cSlaveChannelFamily.h"

// The analog outputs' settings items and their status; a taken write is
// saved, the views are not rebuilt.
class cSlaveAnalogOutItems : public cSlaveChannelFamily<analogOutput>
{
public:
    explicit cSlaveAnalogOutItems(ModbusSlaveWorker& handler);
};
