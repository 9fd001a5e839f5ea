/*
 * Exposes the Modbus channels' settings to the master: the list size, the selected channel and one
 * row per field. Reads run the row's getter on the selected channel. Writes are checked by the
 * row, applied to the live channel, then saved with the application options; if saving fails, the
 * channel is unpacked from the record taken just before the change. Fields are served through
 * mbChannelRows alone, so readField and writeField hold no code for a particular one.
 */
#include "cSlaveMbChannelItems.h"

#include "Channels/cChannelLists.h"
#include "Channels/cMb_channel.h"
#include "Core/registry.h"
#include "ExtModbus/ModbusSlaveWorker.h"
#include "ExtModbus/cExtModbusLookup.h"
#include "ExtModbus/cSlaveObjects.h"
#include "ExtModbus/cSlaveSettingsFiles.h"
#include "ExtModbus/cSlaveWrite.h"
#include "Settings/cModbusChannelRecord.h"

#include <cmath>
#include <memory>

using C = cSlaveItemCodec;

namespace {

using Row
    = tSlaveRow<void (*)(cMb_channel&, unsigned char*), bool (*)(cMb_channel&, const cSlaveWrite&)>;

// The getters for enable, function and type fill a single byte and leave the rest of data alone;
// their setters take the low byte of the written word.
const Row mbChannelRows[] = {
    { "mbChannelName", [](cMb_channel& c, unsigned char* d) { C::putText(d, 16, c.name); },
        [](cMb_channel& c, const cSlaveWrite& v) {
            c.setName(v.text());
            return true;
        } },
    { "mbChannelEnable", [](cMb_channel& c, unsigned char* d) { d[0] = c.enabled.load() ? 1 : 0; },
        [](cMb_channel& c, const cSlaveWrite& v) {
            // 0x0100 has a zero low byte and so disables the channel.
            c.setEnable((v.word() & 0xFF) != 0);
            return true;
        } },
    { "mbChannelDevice",
        [](cMb_channel& c, unsigned char* d) { C::putU16(d, unsigned(c.slaveAddress)); },
        [](cMb_channel& c, const cSlaveWrite& v) {
            c.setSlaveAddress(v.word());
            return true;
        } },
    { "mbChannelFunction", [](cMb_channel& c, unsigned char* d) { d[0] = uint8_t(c.mbFunction); },
        [](cMb_channel& c, const cSlaveWrite& v) {
            c.setMbFunction(v.word() & 0xFF);
            return true;
        } },
    { "mbChannelAddress",
        [](cMb_channel& c, unsigned char* d) { C::putU16(d, unsigned(c.firstRegister)); },
        [](cMb_channel& c, const cSlaveWrite& v) {
            c.setFirstRegister(v.word());
            return true;
        } },
    { "mbChannelType", [](cMb_channel& c, unsigned char* d) { d[0] = uint8_t(c.dataType); },
        [](cMb_channel& c, const cSlaveWrite& v) {
            c.setDataType(v.word() & 0xFF);
            // Has to follow setDataType, because the count is derived from the type the channel
            // now holds: type 1 polls one register, type 3 two, type 5 four.
            c.setRegisterCount(C::registersForType(c.dataType));
            return true;
        } },
    { "mbChannelPeriod",
        [](cMb_channel& c, unsigned char* d) { C::putFloat(d, float(c.updatePeriod / 1000.0)); },
        [](cMb_channel& c, const cSlaveWrite& v) {
            // The getter gives updatePeriod divided by 1000, so 2500 reads as 2.5; the row's check
            // keeps NaN and infinities from this setter.
            c.setUpdatePeriod(double(v.number()));
            return true;
        },
        [](const cSlaveWrite& v) { return std::isfinite(v.number()); } },
    { "mbChannelHiLimit",
        [](cMb_channel& c, unsigned char* d) { C::putFloat(d, float(c.higherMeasLimit)); },
        [](cMb_channel& c, const cSlaveWrite& v) {
            c.setHigherMeasLimit(double(v.number()));
            return true;
        } },
    { "mbChannelLowLimit",
        [](cMb_channel& c, unsigned char* d) { C::putFloat(d, float(c.lowerMeasLimit)); },
        [](cMb_channel& c, const cSlaveWrite& v) {
            c.setLowerMeasLimit(double(v.number()));
            return true;
        } },
    { "mbChannelUnit", [](cMb_channel& c, unsigned char* d) { C::putText(d, 8, c.units); },
        [](cMb_channel& c, const cSlaveWrite& v) {
            c.setUnits(v.text());
            return true;
        } },
};

} // namespace

cSlaveMbChannelItems::cSlaveMbChannelItems(ModbusSlaveWorker& handler)
    : cSlaveListItems(handler, { "totalMbChannels", "currentMbChannel", "mbChannel", "modbusChan" })
{
}

int cSlaveMbChannelItems::count() const
{
    return cChannelLists::channelCount(TypeModbus);
}

int cSlaveMbChannelItems::wantedCount(quint16 written) const
{
    // Too large a number is cut to 6 and not refused, so 10 asks for six channels; 0 empties the
    // list.
    return qMin<int>(written, 6);
}

std::function<void(bool)> cSlaveMbChannelItems::resize(int wanted)
{
    // Filled in the GUI thread and read again by the returned function, which outlives this call
    // and therefore shares ownership.
    auto change = std::make_shared<cSlaveObjects::tResize<cMb_channel>>();
    handler().objects().inGuiThread([wanted, change] {
        *change = cSlaveObjects::resize(listMbChannels, mListModbus, wanted, [](int k) {
            auto* c = new cMb_channel();
            // Numbers and default names count from 1: k 0 becomes "Modbus 1". Unlike new math
            // channels, these are not enabled here.
            c->setNumber(k + 1);
            c->setName(QStringLiteral("Modbus ") + QString::number(k + 1));
            return c;
        });
    });
    return [change](bool saved) {
        cSlaveObjects::finishResize(listMbChannels, mListModbus, *change, saved);
    };
}

void cSlaveMbChannelItems::readField(const tSlaveItem& item, unsigned char* data)
{
    const Row* row = slaveRow(mbChannelRows, item.item);
    cSlaveObjects::withElement(listMbChannels, mListModbus, selected(), anyObject<cMb_channel>,
        [row, data](cMb_channel& c) {
            // claim takes any holding register whose name starts with "mbChannel", so an item may
            // have no row; its bytes then stay as they are.
            if (row)
                row->get(c, data);
        });
}

cSlaveItemFamily::Written cSlaveMbChannelItems::writeField(
    const tSlaveItem& item, const tModbusBuffer& data)
{
    const Row* row = slaveRow(mbChannelRows, item.item);
    const cSlaveWrite value(data, item.size);
    if (refuses(row, value))
        return Refused;
    const int index = selected();
    auto before = std::make_shared<QJsonObject>();
    const bool accepted = handler().objects().applyToChannel<cMb_channel>(
        TypeModbus, index, anyObject<cMb_channel>, [row, value, before](cMb_channel& c) {
            *before = cModbusChannelRecord::pack(c);
            // An item without a row passes the check above and ends here as not accepted, so it is
            // answered Done without a save.
            return row && row->set(c, value);
        });
    if (!accepted)
        return Done;
    if (!cSlaveSettingsFiles::saveApplicationOptions()) {
        // The live channel keeps agreeing with the file.
        handler().objects().applyToChannel<cMb_channel>(TypeModbus, index, anyObject<cMb_channel>,
            [before](cMb_channel& c) { return cModbusChannelRecord::unpack(c, *before); });
        return NotSaved;
    }
    emit handler().updateChannelVisual();
    return Done;
}
