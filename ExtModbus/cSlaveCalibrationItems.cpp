/*
 * Reads and writes the analog inputs' calibration registers, where an item's position in the
 * shared suffix list selects both its width and its accessor. Reads use the channel's copy; writes
 * go through applyToChannel and save nothing.
 */
#include "cSlaveCalibrationItems.h"

#include "Channels/ChannelOptions.h"
#include "Core/registry.h"
#include "ExtModbus/ModbusSlaveWorker.h"
#include "ExtModbus/cExtModbusLookup.h"
#include "ExtModbus/cSlaveItemCodec.h"
#include "ExtModbus/cSlaveObjects.h"

#include <iterator>

using C = cSlaveItemCodec;

namespace {

bool channelEnabled(const ChannelOptions& c)
{
    return c.enabled.load();
}

} // namespace

cSlaveItemFamily::Claim cSlaveCalibrationItems::claim(
    const tExtLookupRegisters& entry, bool steel, tSlaveItem* item) const
{
    // splitName must run first, since it fills in the suffix tested next.
    if (!splitName(item->name, "analogInChan", 2, item)
        || !ChannelOptions::listCalibrationRegisters.contains(item->suffix))
        return NotMine;
    if (steel)
        return Skipped;
    return isWritable(entry) ? ReadWrite : Read;
}

void cSlaveCalibrationItems::read(const tSlaveItem& item, unsigned char* data)
{
    const int index = ChannelOptions::listCalibrationRegisters.indexOf(item.suffix);
    if (index < 0)
        return;
    // Channel numbers start at 1 and list positions at 0, so channel 3 is element 2.
    cSlaveObjects::withElement(
        listAnalogIn, mListAnalogIn, item.n - 1, channelEnabled, [&](ChannelOptions& c) {
            // Once per read the input is asked to refresh its copy (queued to
            // the input's own thread).
            if (!m_refreshed) {
                // The request is only queued, so the values below still come from the copy as it
                // stands.
                m_refreshed = true;
                emit c.updateCalib();
            }
            // Reordering the list would change what is read: index 4, for example, is
            // calibrationWord(2).
            if (index == 0)
                C::putU16(data, c.sysOCR());
            else if (index == 1)
                C::putU16(data, c.sysFSR());
            else if (index - 2 < ChannelOptions::calibrationWordCount)
                C::putU32(data, c.calibrationWord(index - 2));
        });
}

cSlaveItemFamily::Written cSlaveCalibrationItems::write(
    const tSlaveItem& item, const tModbusBuffer& data)
{
    const int index = ChannelOptions::listCalibrationRegisters.indexOf(item.suffix);
    if (index < 0)
        return Done;
    // Widths must mirror read(): 16 bits for the first two, 32 for the rest.
    const unsigned value = index < 2 ? C::u16At(data.data) : C::u32At(data.data);
    const QString suffix = item.suffix;
    handler().objects().applyToChannel<ChannelOptions>(
        TypeAnalog, item.n - 1, channelEnabled, [suffix, value](ChannelOptions& c) {
            c.writeCalibration(suffix, value);
            return true;
        });
    // The outcome of applyToChannel is not reported.
    return Done;
}
