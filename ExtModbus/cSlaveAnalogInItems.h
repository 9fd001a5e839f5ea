#pragma once

#include "Channels/ChannelOptions.h"
#include "ExtModbus/cSlaveChannelFamily.h"

// The analog inputs' settings and counter items, their status and counter
// values; a taken write goes to the module (sendChannelSettings). The
// calibration registers are cSlaveCalibrationItems'.
class cSlaveAnalogInItems : public cSlaveChannelFamily<ChannelOptions>
{
public:
    explicit cSlaveAnalogInItems(ModbusSlaveWorker& handler);

protected:
    bool owns(const QString& suffix) const override;
};
