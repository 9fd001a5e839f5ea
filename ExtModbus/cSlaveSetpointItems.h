#pragma once

#include "ExtModbus/cSlaveListItems.h"

// The setpoints: their states ("setpointState"N), their number
// ("totalSetpoint", at most 80), the one selected ("currentSetpointNum") and
// its fields, one row per item. Fields are read and changed with mListUstvok
// held, as the other link's getters and the settings file copy them under it.
class cSlaveSetpointItems : public cSlaveListItems
{
public:
    explicit cSlaveSetpointItems(ModbusSlaveWorker& handler);

protected:
    Claim claimNumbered(
        const tExtLookupRegisters& entry, bool steel, const tSlaveItem& item) const override;
    void readNumbered(const tSlaveItem& item, unsigned char* data) override;
    int count() const override;
    int wantedCount(quint16 written) const override;
    std::function<void(bool saved)> resize(int wanted) override;
    void readField(const tSlaveItem& item, unsigned char* data) override;
    Written writeField(const tSlaveItem& item, const tModbusBuffer& data) override;
};
