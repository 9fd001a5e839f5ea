/*
 * Serves the values of one module by item suffix. claim() splits the name into a number and a
 * suffix, read() looks the suffix up in a table of getters and runs the getter under mListDev, and
 * write() lets only Mode through, handing the change to the GUI thread and waiting for it. Item
 * numbers start at 1 and listDevice at 0, so both paths subtract one.
 */
#include "cSlaveModuleItems.h"

#include "Core/registry.h"
#include "ExtModbus/ModbusSlaveWorker.h"
#include "ExtModbus/cSlaveItemCodec.h"
#include "ExtModbus/cSlaveObjects.h"
#include "Modules/cDevice.h"

using C = cSlaveItemCodec;

namespace {

struct ModuleRow
{
    const char* suffix;
    void (*get)(cDevice&, unsigned char*);
};

// The getters run on an online module only, which is why Online can be a constant 1; for an absent
// or offline module read() leaves data untouched.
const ModuleRow moduleRows[] = {
    { "Online", [](cDevice&, unsigned char* d) { C::putU16(d, 1); } },
    { "ProtocolVersion", [](cDevice& m, unsigned char* d) { C::putU32(d, m.protocolVersion); } },
    { "HardwareVersion", [](cDevice& m, unsigned char* d) { C::putU32(d, m.hardwareVersion); } },
    { "SoftwareVersion", [](cDevice& m, unsigned char* d) { C::putU32(d, m.softwareVersion); } },
    { "SerialNumber", [](cDevice& m, unsigned char* d) { C::putU32(d, m.serialNumber); } },
    { "FactoryDate", [](cDevice& m, unsigned char* d) { C::putU32(d, m.factoryDate); } },
    { "Type", [](cDevice& m, unsigned char* d) { C::putU16(d, unsigned(m.deviceType.load())); } },
    { "AccessType",
        [](cDevice& m, unsigned char* d) {
            // Access type 1 reads 1, 3 reads 2, and anything else, 2 included, reads 0.
            C::putU16(d, m.accessType == 1 ? 1 : m.accessType == 3 ? 2 : 0);
        } },
    { "Errors", [](cDevice& m, unsigned char* d) { C::putU32(d, quint32(quint16(m.devErrors))); } },
    { "Mode", [](cDevice& m, unsigned char* d) { C::putU16(d, m.deviceMode.load() & 0x7FFF); } },
};

bool online(const cDevice& d)
{
    return d.online.load();
}

} // namespace

cSlaveItemFamily::Claim cSlaveModuleItems::claim(
    const tExtLookupRegisters& entry, bool, tSlaveItem* item) const
{
    if (!splitName(item->name, "module", 1, item))
        return NotMine;
    return isWritable(entry) && item->suffix == QLatin1String("Mode") ? ReadWrite : Read;
}

void cSlaveModuleItems::read(const tSlaveItem& item, unsigned char* data)
{
    const ModuleRow* row = slaveRow(moduleRows, item.item);
    cSlaveObjects::withElement(listDevice, mListDev, item.n - 1, online, [row, data](cDevice& d) {
        if (row)
            row->get(d, data);
    });
}

cSlaveItemFamily::Written cSlaveModuleItems::write(
    const tSlaveItem& item, const tModbusBuffer& data)
{
    const quint16 mode = C::u16At(data.data);
    if (item.suffix != QLatin1String("Mode"))
        return Done;
    // Checked before the hop to the GUI thread, so a mode of 2 is refused even when there is no
    // such module.
    if (mode > 1)
        return Refused;
    // anyObject rather than online: the mode is also set on a module that is offline.
    handler().objects().apply(
        &listDevice, &mListDev, item.n - 1, anyObject<cDevice>, [mode](cDevice& d) {
            d.setMode(mode);
            return true;
        });
    return Done;
}
