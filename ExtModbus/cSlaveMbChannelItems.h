#pragma once

#include "ExtModbus/cSlaveListItems.h"

// The Modbus channels: their number ("totalMbChannels", at most 6), the one
// selected ("currentMbChannel") and its fields, one row per item.
// "modbusChan"N"Status" has no source and reads 0. A taken write is saved
// and the views follow.
class cSlaveMbChannelItems : public cSlaveListItems
{
public:
    explicit cSlaveMbChannelItems(ModbusSlaveWorker& handler);

protected:
    int count() const override;
    int wantedCount(quint16 written) const override;
    std::function<void(bool saved)> resize(int wanted) override;
    void readField(const tSlaveItem& item, unsigned char* data) override;
    Written writeField(const tSlaveItem& item, const tModbusBuffer& data) override;
};
