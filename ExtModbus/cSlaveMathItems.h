#pragma once

#include "ExtModbus/cSlaveListItems.h"

// The computed channels: their number ("totalMath", at most 8), the one
// selected ("currentMathNum") and its fields, one row per item, and its
// arguments ("mathX1".."mathX4", channel references). "mathChan"N"Status"
// has no source and reads 0. A taken write is saved and the views follow.
class cSlaveMathItems : public cSlaveListItems
{
public:
    explicit cSlaveMathItems(ModbusSlaveWorker& handler);

protected:
    int count() const override;
    int wantedCount(quint16 written) const override;
    std::function<void(bool saved)> resize(int wanted) override;
    void readField(const tSlaveItem& item, unsigned char* data) override;
    Written writeField(const tSlaveItem& item, const tModbusBuffer& data) override;
};
