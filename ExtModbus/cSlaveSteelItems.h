#pragma once

#include "ExtModbus/cSlaveItemFamily.h"

// The steel inputs ("steelChan"N..., steel edition only): the results of the
// last measurement, its curves, and the settings of the technology the input
// measures with, which a write changes in the GUI thread and sends to the
// module.
class cSlaveSteelItems : public cSlaveItemFamily
{
public:
    using cSlaveItemFamily::cSlaveItemFamily;

    Claim claim(const tExtLookupRegisters& entry, bool steel, tSlaveItem* item) const override;
    void read(const tSlaveItem& item, unsigned char* data) override;
    Written write(const tSlaveItem& item, const tModbusBuffer& data) override;
};
