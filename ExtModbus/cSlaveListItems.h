#pragma once

#include "ExtModbus/cSlaveItemFamily.h"

#include <functional>

// A family over a list of objects the master sizes and picks from: the
// number of objects (a write grows or shrinks the list in the GUI thread, the
// file and the views follow), the one selected ("current"; 0 for none) and
// the selected one's fields (holding registers named with the field
// prefix), as the subclass reads and writes them. Items with an instance
// number are the subclass's too (numbered()).
class cSlaveListItems : public cSlaveItemFamily
{
public:
    struct Names
    {
        const char* total;
        const char* current;
        const char* fields;
        const char* numbered; // prefix of the numbered items
    };

    cSlaveListItems(ModbusSlaveWorker& handler, const Names& names);

    // The selected object's index, -1 for none.
    int selected() const { return m_selected; }

    Claim claim(const tExtLookupRegisters& entry, bool steel, tSlaveItem* item) const override;
    void read(const tSlaveItem& item, unsigned char* data) override;
    Written write(const tSlaveItem& item, const tModbusBuffer& data) override;

protected:
    // A numbered item (split by claim) the family serves in the edition: by
    // default the status of a numbered channel, which has no source and
    // reads 0 (the values are cSlaveChannelValues').
    virtual Claim claimNumbered(
        const tExtLookupRegisters& entry, bool steel, const tSlaveItem& item) const;
    virtual void readNumbered(const tSlaveItem& item, unsigned char* data);
    virtual int count() const = 0;
    // The list size a written number asks for, -1 to refuse it.
    virtual int wantedCount(quint16 written) const = 0;
    // Resizes the list in the GUI thread; returns what finishes the resize
    // there once its file is saved, or put back when it is not.
    virtual std::function<void(bool saved)> resize(int wanted) = 0;
    virtual void readField(const tSlaveItem& item, unsigned char* data) = 0;
    virtual Written writeField(const tSlaveItem& item, const tModbusBuffer& data) = 0;

private:
    Names m_names;
    int m_selected = -1;
};
