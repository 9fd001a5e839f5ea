/*
 * Splits numbered item names and tells writable map areas, for the claim methods of the families.
 */
#include "cSlaveItemFamily.h"

#include "ExtModbus/cExtModbusLookup.h"

bool cSlaveItemFamily::splitName(
    const QString& name, const char* prefix, int maxDigits, tSlaveItem* item)
{
    const QLatin1String p(prefix);
    if (!name.startsWith(p))
        return false;
    int at = p.size();
    int value = 0;
    int digits = 0;
    // Digits past maxDigits fall into the suffix: with 2, "freqChan123" gives n 12, suffix "3".
    while (at < name.size() && digits < maxDigits && name.at(at).isDigit()) {
        value = value * 10 + name.at(at).digitValue();
        ++at;
        ++digits;
    }
    if (digits == 0)
        return false;
    // name may refer to item->name, so that field is left alone; a failed split changes nothing in
    // item.
    item->n = value;
    item->suffix = name.mid(at);
    item->item = item->suffix.toLatin1();
    return true;
}

bool cSlaveItemFamily::isWritable(const tExtLookupRegisters& entry)
{
    return entry.area == tExtLookupRegisters::Coil
        || entry.area == tExtLookupRegisters::HoldingRegister;
}
