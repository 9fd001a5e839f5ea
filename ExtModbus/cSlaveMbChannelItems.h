#pragma once

#include "ExtModbus/cSlaveItemFamily.h"

// The Modbus channels: their number ("totalMbChannels"), the one selected
// ("currentMbChannel") and its fields, one row per item.
// "modbusChan"N"Status" has no source and reads 0. A taken write is saved
// and the views follow.
class cSlaveMbChannelItems : public cSlaveItemFamily
{
public:
    using cSlaveItemFamily::cSlaveItemFamily;

    int selected() const { return m_selected; }

    Claim claim(const tExtLookupRegisters& entry, bool steel, tSlaveItem* item) const override;
    void read(const tSlaveItem& item, unsigned char* data) override;
    void write(const tSlaveItem& item, const tModbusBuffer& data) override;

private:
    int m_selected = -1;
};
