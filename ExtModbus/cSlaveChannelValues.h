#pragma once

#include "Core/InputTypes.h"
#include "ExtModbus/cSlaveItemFamily.h"

// The current values of every kind of channel ("analogInChan"N,
// "freqChan"N, "analogOutChan"N, "modbusChan"N"Value", "mathChan"N"Value"):
// a missing channel reads as NaN.
class cSlaveChannelValues : public cSlaveItemFamily
{
public:
    using cSlaveItemFamily::cSlaveItemFamily;

    Claim claim(const tExtLookupRegisters& entry, bool steel, tSlaveItem* item) const override;
    void read(const tSlaveItem& item, unsigned char* data) override;
    Written write(const tSlaveItem&, const tModbusBuffer&) override { return Done; }

    // The kind of channel a name prefix numbers, TypeNone for none.
    static InputTypes kindOf(const tSlaveItem& item);
};
