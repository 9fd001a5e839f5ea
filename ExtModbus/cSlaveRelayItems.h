#pragma once

#include "ExtModbus/cSlaveItemFamily.h"

// The relays' coils ("relayState"N): the confirmed state of an enabled
// relay; a write switches it in the GUI thread.
class cSlaveRelayItems : public cSlaveItemFamily
{
public:
    using cSlaveItemFamily::cSlaveItemFamily;

    Claim claim(const tExtLookupRegisters& entry, bool steel, tSlaveItem* item) const override;
    void read(const tSlaveItem& item, unsigned char* data) override;
    Written write(const tSlaveItem& item, const tModbusBuffer& data) override;
};
