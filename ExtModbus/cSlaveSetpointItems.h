#pragma once

#include "ExtModbus/cSlaveItemFamily.h"

// The setpoints: their states ("setpointState"N), their number
// ("totalSetpoint"), the one selected ("currentSetpointNum") and its fields,
// one row per item. Fields are read and changed with mListUstvok held, as
// the other link's getters and the settings file copy them under it.
class cSlaveSetpointItems : public cSlaveItemFamily
{
public:
    using cSlaveItemFamily::cSlaveItemFamily;

    int selected() const { return m_selected; }

    Claim claim(const tExtLookupRegisters& entry, bool steel, tSlaveItem* item) const override;
    void read(const tSlaveItem& item, unsigned char* data) override;
    void write(const tSlaveItem& item, const tModbusBuffer& data) override;

private:
    void resize(int wanted);

    int m_selected = -1;
};
