/*
 * Maps each relay item to one relay of listRelays, its number less one being the index. Reads take
 * the state under mListRelay, writes go through the GUI thread, and both pass over a relay that is
 * missing or disabled.
 */
#include "cSlaveRelayItems.h"

#include "Channels/cRelay.h"
#include "Core/registry.h"
#include "ExtModbus/ModbusSlaveWorker.h"
#include "ExtModbus/cSlaveObjects.h"

namespace {

bool relayEnabled(const cRelay& r)
{
    return r.enable.load();
}

} // namespace

cSlaveItemFamily::Claim cSlaveRelayItems::claim(
    const tExtLookupRegisters& entry, bool, tSlaveItem* item) const
{
    if (!splitName(item->name, "relayState", 2, item))
        return NotMine;
    return isWritable(entry) ? ReadWrite : Read;
}

void cSlaveRelayItems::read(const tSlaveItem& item, unsigned char* data)
{
    // Without an enabled relay the lambda does not run and data keeps its earlier content.
    cSlaveObjects::withElement(listRelays, mListRelay, item.n - 1, relayEnabled,
        [data](cRelay& r) { data[0] = r.confirmedState.load() ? 1 : 0; });
}

cSlaveItemFamily::Written cSlaveRelayItems::write(const tSlaveItem& item, const tModbusBuffer& data)
{
    const bool on = data.data[0] != 0;
    handler().objects().apply(&listRelays, &mListRelay, item.n - 1, relayEnabled, [on](cRelay& r) {
        r.setState(on);
        return true;
    });
    return Done;
}
