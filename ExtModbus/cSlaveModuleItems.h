#pragma once

#include "ExtModbus/cSlaveItemFamily.h"

// The slot modules' items ("module"N...): one row per suffix, read from an
// online module; only "Mode" is written, in the GUI thread.
class cSlaveModuleItems : public cSlaveItemFamily
{
public:
    using cSlaveItemFamily::cSlaveItemFamily;

    Claim claim(const tExtLookupRegisters& entry, bool steel, tSlaveItem* item) const override;
    void read(const tSlaveItem& item, unsigned char* data) override;
    Written write(const tSlaveItem& item, const tModbusBuffer& data) override;
};
