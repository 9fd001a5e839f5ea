/*
 * Serves the current channel values as read-only floats: claim and kindOf walk the same prefix
 * table, so a prefix added there is both claimed and read, and read finds the channel by kind and
 * number.
 */
#include "cSlaveChannelValues.h"

#include "Channels/cChannelLists.h"
#include "Channels/cParrentChannel.h"
#include "ExtModbus/cExtModbusLookup.h"
#include "ExtModbus/cSlaveItemCodec.h"

namespace {

const struct
{
    const char* prefix;
    InputTypes kind;
} kinds[] = { { "analogInChan", TypeAnalog }, { "freqChan", TypeFreq },
    { "analogOutChan", TypeAnalogOut }, { "modbusChan", TypeModbus }, { "mathChan", TypeMath } };

} // namespace

cSlaveItemFamily::Claim cSlaveChannelValues::claim(
    const tExtLookupRegisters& entry, bool steel, tSlaveItem* item) const
{
    if (isWritable(entry))
        return NotMine;
    for (const auto& k : kinds) {
        if (!splitName(item->name, k.prefix, 2, item))
            continue;
        // Another suffix, such as "Status", is left to the other families; item has already been
        // split by then.
        if (!item->suffix.isEmpty() && item->suffix != QLatin1String("Value"))
            return NotMine;
        return steel ? Skipped : Read;
    }
    return NotMine;
}

InputTypes cSlaveChannelValues::kindOf(const tSlaveItem& item)
{
    for (const auto& k : kinds)
        if (item.name.startsWith(QLatin1String(k.prefix)))
            return k.kind;
    return TypeNone;
}

void cSlaveChannelValues::read(const tSlaveItem& item, unsigned char* data)
{
    const InputTypes kind = kindOf(item);
    if (kind == TypeNone)
        return;
    float value = 0;
    // Names count from 1 and lists from 0, so "freqChan5" reads index 4.
    if (cChannelLists::withChannel(
            kind, item.n - 1, [&value](cParrentChannel& c) { value = float(c.getCurrentValue()); }))
        cSlaveItemCodec::putFloat(data, value);
    else
        cSlaveItemCodec::putNaN(data);
}
