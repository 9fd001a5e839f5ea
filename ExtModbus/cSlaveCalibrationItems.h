#pragma once

#include "ExtModbus/cSlaveItemFamily.h"

// The analog inputs' calibration registers (ChannelOptions::
// listCalibrationRegisters): read from the input's copy, which the first
// such item of a read refresh asks the input to renew; written to the
// module, with no settings file saved.
class cSlaveCalibrationItems : public cSlaveItemFamily
{
public:
    using cSlaveItemFamily::cSlaveItemFamily;

    Claim claim(const tExtLookupRegisters& entry, bool steel, tSlaveItem* item) const override;
    void startRefresh() override { m_refreshed = false; }
    void read(const tSlaveItem& item, unsigned char* data) override;
    Written write(const tSlaveItem& item, const tModbusBuffer& data) override;

private:
    // Set by the first calibration item of a read refresh.
    bool m_refreshed = false;
};
