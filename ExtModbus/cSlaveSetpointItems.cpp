/*
 * Exposes the setpoints as a resizable list with one selected element whose fields are read and
 * written through a table of getters and setters. A field write is checked, applied in the GUI
 * thread and then saved to the application options; if saving fails, the setpoint is restored from
 * a copy taken just before the change. A resize works in two steps: the list changes at once, and
 * the function returned settles the change when the result of the save is known.
 */
#include "cSlaveSetpointItems.h"

#include "Channels/Ustavka.h"
#include "Channels/cChannelLists.h"
#include "Core/cLogger.h"
#include "Core/registry.h"
#include "ExtModbus/ModbusSlaveWorker.h"
#include "ExtModbus/cExtModbusLookup.h"
#include "ExtModbus/cSlaveObjects.h"
#include "ExtModbus/cSlaveSettingsFiles.h"
#include "ExtModbus/cSlaveWrite.h"
#include "Settings/cAppRecords.h"

#include <memory>

using C = cSlaveItemCodec;

namespace {

using Row = tSlaveRow<void (*)(Ustavka&, unsigned char*), bool (*)(Ustavka&, const cSlaveWrite&)>;

// Each row holds the item name, its getter and its setter; a fourth function, where present,
// limits the values taken and is consulted before the setpoint is touched. Getters and setters run
// with mListUstvok held, so they must stay short.
const Row setpointRows[] = {
    { "setpointIdentifikator", [](Ustavka& u, unsigned char* d) { C::putText(d, 16, u.name); },
        [](Ustavka& u, const cSlaveWrite& v) {
            u.name = v.text(16);
            return true;
        } },
    { "setpointNumChan",
        [](Ustavka& u, unsigned char* d) {
            C::putU16(d, C::channelReference(u.getChannelType(), u.getChannelIndex()));
        },
        [](Ustavka& u, const cSlaveWrite& v) {
            // One word carries both the channel's type and its index; the decoded pair is handed
            // to setChannel second half first.
            const auto channel = C::channelFromReference(v.word());
            u.setChannel(channel.second, channel.first);
            return true;
        } },
    { "setpointTypeFix", [](Ustavka& u, unsigned char* d) { d[0] = uint8_t(u.getTypeFix()); },
        [](Ustavka& u, const cSlaveWrite& v) {
            // The row's check admits 0 to 2, so a word such as 3 never reaches this cast.
            u.setTypeFix(Ustavka::TypeFixEnum(v.word()));
            return true;
        },
        [](const cSlaveWrite& v) { return v.word() <= 2; } },
    { "setpointValue", [](Ustavka& u, unsigned char* d) { C::putFloat(d, float(u.getValue())); },
        [](Ustavka& u, const cSlaveWrite& v) {
            // setUstavka takes the whole set of parameters, so the current ones are passed back
            // and only the value changes.
            u.setUstavka(u.name, u.getChannelIndex(), u.getChannelType(), u.getTypeFix(),
                double(v.number()), u.getHysteresis(), u.getNumRelay());
            return true;
        } },
    { "setpointHisteresis",
        [](Ustavka& u, unsigned char* d) { C::putFloat(d, float(u.getHysteresis())); },
        [](Ustavka& u, const cSlaveWrite& v) {
            // As for the value, the other parameters go back as they are and only the hysteresis
            // is new.
            u.setUstavka(u.name, u.getChannelIndex(), u.getChannelType(), u.getTypeFix(),
                u.getValue(), double(v.number()), u.getNumRelay());
            return true;
        } },
    { "setpointNumRelay",
        [](Ustavka& u, unsigned char* d) {
            C::putU16(d, u.getNumRelay() < 0 ? 0xFFFF : unsigned(u.getNumRelay()));
        },
        [](Ustavka& u, const cSlaveWrite& v) {
            u.setNumRelay(int(v.word()) - 1);
            return true;
        } },
    { "setpointOverMess", [](Ustavka& u, unsigned char* d) { C::putText(d, 64, u.messOn); },
        [](Ustavka& u, const cSlaveWrite& v) {
            u.messOn = v.text(64);
            return true;
        } },
    { "setpointNormMess", [](Ustavka& u, unsigned char* d) { C::putText(d, 64, u.messOff); },
        [](Ustavka& u, const cSlaveWrite& v) {
            u.messOff = v.text(64);
            return true;
        } },
    { "setpointUserConfirm", [](Ustavka& u, unsigned char* d) { d[0] = u.kvitir ? 1 : 0; },
        [](Ustavka& u, const cSlaveWrite& v) {
            u.kvitir = v.word() != 0;
            return true;
        } },
    { "setpointTimeFilter", [](Ustavka& u, unsigned char* d) { C::putFloat(d, u.getTimeUpdate()); },
        [](Ustavka& u, const cSlaveWrite& v) {
            u.setTimeUpdate(v.number());
            return true;
        },
        // The delay the setpoint keeps (setTimeUpdate ignores others).
        [](const cSlaveWrite& v) { return v.number() >= 100 && v.number() <= 60000; } },
};

} // namespace

cSlaveSetpointItems::cSlaveSetpointItems(ModbusSlaveWorker& handler)
    : cSlaveListItems(
        handler, { "totalSetpoint", "currentSetpointNum", "setpoint", "setpointState" })
{
}

cSlaveItemFamily::Claim cSlaveSetpointItems::claimNumbered(
    const tExtLookupRegisters& entry, bool, const tSlaveItem&) const
{
    return isWritable(entry) ? ReadWrite : Read;
}

void cSlaveSetpointItems::readNumbered(const tSlaveItem& item, unsigned char* data)
{
    // Numbered items count from 1: setpoint 1 is index 0, and a number past the end leaves data
    // untouched.
    cSlaveObjects::withElement(listUstavok, mListUstvok, item.n - 1, anyObject<Ustavka>,
        [data](Ustavka& u) { data[0] = u.getState() ? 1 : 0; });
}

int cSlaveSetpointItems::count() const
{
    cRankedLocker locker(&mListUstvok);
    return listUstavok.size();
}

int cSlaveSetpointItems::wantedCount(quint16 written) const
{
    // 80 is still taken and 81 gives -1 instead of a count; 0 is a valid count and empties the
    // list.
    return written > 80 ? -1 : written;
}

void cSlaveSetpointItems::readField(const tSlaveItem& item, unsigned char* data)
{
    // The lookup needs no mutex because the table is constant. selected() is already a list index,
    // so nothing is subtracted from it, unlike item.n.
    const Row* row = slaveRow(setpointRows, item.item);
    cSlaveObjects::withElement(
        listUstavok, mListUstvok, selected(), anyObject<Ustavka>, [row, data](Ustavka& u) {
            if (row)
                row->get(u, data);
        });
}

cSlaveItemFamily::Written cSlaveSetpointItems::writeField(
    const tSlaveItem& item, const tModbusBuffer& data)
{
    const Row* row = slaveRow(setpointRows, item.item);
    const cSlaveWrite value(data, item.size);
    // Refusing here spares the wait for the GUI thread and leaves both the setpoint and the file
    // alone.
    if (refuses(row, value))
        return Refused;
    // Shared rather than local: if the wait is given up at shutdown, the GUI thread may still fill
    // this copy after writeField() has returned.
    auto before = std::make_shared<QJsonObject>();
    // Taken once, so that the undo below addresses the same position as the change, whatever is
    // selected by then.
    const int index = selected();
    const bool accepted = handler().objects().apply(
        &listUstavok, &mListUstvok, index, anyObject<Ustavka>, [row, value, before](Ustavka& u) {
            // The other link's getters and the settings file copy these fields
            // under mListUstvok.
            cRankedLocker locker(&mListUstvok);
            *before = cAppRecords::packUstavka(u);
            // An item without a row counts as not accepted, so no file is written for it.
            return row && row->set(u, value);
        });
    // A change that was not accepted, for instance because no setpoint has this index, has nothing
    // to save and still answers Done.
    if (!accepted || cSlaveSettingsFiles::saveApplicationOptions())
        return Done;
    // The live setpoint keeps agreeing with the file.
    handler().objects().apply(
        &listUstavok, &mListUstvok, index, anyObject<Ustavka>, [before](Ustavka& u) {
            cRankedLocker locker(&mListUstvok);
            return cAppRecords::unpackUstavka(u, *before);
        });
    return NotSaved;
}

std::function<void(bool)> cSlaveSetpointItems::resize(int wanted)
{
    // Held by both the GUI thread's lambda and the returned function, so the lists of added and
    // removed setpoints outlive this call.
    auto change = std::make_shared<cSlaveObjects::tResize<Ustavka>>();
    handler().objects().inGuiThread([wanted, change] {
        *change = cSlaveObjects::resize(listUstavok, mListUstvok, wanted, [](int k) {
            // k is the list size before the append: growing from 3 to 5 names the new setpoints
            // Limit 4 and Limit 5.
            auto* u = new Ustavka();
            u->name = QStringLiteral("Limit ") + QString::number(k + 1);
            return u;
        });
        // Switching on looks at the channel lists: not under mListUstvok.
        for (Ustavka* u : qAsConst(change->added)) {
            u->setEnable(true);
            if (myLogger)
                myLogger->addMess(QStringLiteral("Добавлена уставка через Modbus"),
                    cLogger::KindSetpoint, cLogger::CategoryService);
        }
    });
    // Must be called once the save has ended, since until then the removed setpoints are held only
    // by change. With true they retire; with false the added ones retire and the removed ones go
    // back in their old order.
    return [change](bool saved) {
        cSlaveObjects::finishResize(listUstavok, mListUstvok, *change, saved);
    };
}
