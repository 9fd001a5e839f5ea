#pragma once

#include "ExtModbus/cSlaveItemFamily.h"

// The recorder's own items: identity, network, slave line, display, clock
// and the password ("accessPass"), "accessType". Each row reads a copy of the
// system options record; a setter changes the record under mSysOpt and says
// what has to follow (the file, the network, the slave engines, the views).
// "accessPass": the engine puts the connection's new login level behind the
// stars (accessLevelByte); only 255 opens the modules' service access. Clock
// writes, only for bytes that name a real date or time, hand the moment to a
// cClockSetter in the GUI thread and do not wait for its commands.
class cSlaveSystemItems : public cSlaveItemFamily
{
public:
    using cSlaveItemFamily::cSlaveItemFamily;

    Claim claim(const tExtLookupRegisters& entry, bool steel, tSlaveItem* item) const override;
    void read(const tSlaveItem& item, unsigned char* data) override;
    Written write(const tSlaveItem& item, const tModbusBuffer& data) override;

private:
    void writeAccess(const tModbusBuffer& data);
    Written writeClock(const tSlaveItem& item, const tModbusBuffer& data);
};
