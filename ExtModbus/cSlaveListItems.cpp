/*
 * Serves a list through a selection: the master writes the "current" item, then reads and writes
 * field items that act on the object chosen. For unnumbered items claim puts the whole name in
 * item, which read and write then compare. Fields and the resize itself go to the subclass's
 * hooks. The selection is kept in this object between calls and starts as none.
 */
#include "cSlaveListItems.h"

#include "ExtModbus/ModbusSlaveWorker.h"
#include "ExtModbus/cExtModbusLookup.h"
#include "ExtModbus/cSlaveItemCodec.h"

cSlaveListItems::cSlaveListItems(ModbusSlaveWorker& handler, const Names& names)
    : cSlaveItemFamily(handler)
    , m_names(names)
{
}

cSlaveItemFamily::Claim cSlaveListItems::claim(
    const tExtLookupRegisters& entry, bool steel, tSlaveItem* item) const
{
    // Tried first because the field prefix can cover numbered names too: "mathChan3Status" also
    // begins with "math".
    if (splitName(item->name, m_names.numbered, 2, item))
        return claimNumbered(entry, steel, *item);
    if (entry.area != tExtLookupRegisters::HoldingRegister
        || (item->name != QLatin1String(m_names.total)
            && item->name != QLatin1String(m_names.current)
            && !item->name.startsWith(QLatin1String(m_names.fields))))
        return NotMine;
    if (steel)
        return Skipped;
    item->item = item->name.toLatin1();
    return ReadWrite;
}

cSlaveItemFamily::Claim cSlaveListItems::claimNumbered(
    const tExtLookupRegisters& entry, bool steel, const tSlaveItem& item) const
{
    if (!isWritable(entry) && (item.suffix.isEmpty() || item.suffix == QLatin1String("Value")))
        return NotMine;
    return steel ? Skipped : Read;
}

void cSlaveListItems::readNumbered(const tSlaveItem&, unsigned char*) { }

void cSlaveListItems::read(const tSlaveItem& item, unsigned char* data)
{
    if (item.n > 0) {
        readNumbered(item, data);
        return;
    }
    if (item.item == m_names.total) {
        cSlaveItemCodec::putU16(data, unsigned(count()));
        return;
    }
    if (item.item == m_names.current) {
        cSlaveItemCodec::putU16(data, unsigned(m_selected + 1));
        return;
    }
    readField(item, data);
}

cSlaveItemFamily::Written cSlaveListItems::write(const tSlaveItem& item, const tModbusBuffer& data)
{
    const quint16 word = cSlaveItemCodec::u16At(data.data);
    if (item.item == m_names.total) {
        const int wanted = wantedCount(word);
        if (wanted < 0)
            return Refused;
        // An unchanged count neither resizes nor saves.
        if (wanted == count())
            return Done;
        return handler().listResized(resize(wanted)) ? Done : NotSaved;
    }
    if (item.item == m_names.current) {
        const int n = count();
        // Counts from 1: with 3 objects, 2 selects index 1, while 0 or 4 clears the selection and
        // is still answered Done.
        m_selected = word >= 1 && word <= n ? word - 1 : -1;
        return Done;
    }
    return writeField(item, data);
}
