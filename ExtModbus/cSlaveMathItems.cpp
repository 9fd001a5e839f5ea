/*
 * Lets the master size the list of math channels, select one and edit its settings and arguments.
 * Plain fields go through mathRows; arguments are translated between channel references and the
 * positions a math channel stores. A write is checked first, then applied to the live channel,
 * then saved, and a failed save restores the channel from a copy packed just before the change.
 * The numbering of positions is looked up under mSysOpt, outside the access to the math list.
 */
#include "cSlaveMathItems.h"

#include "Channels/cChannelLists.h"
#include "Channels/cMathChannel.h"
#include "Channels/cParrentChannel.h"
#include "Core/registry.h"
#include "ExtModbus/ModbusSlaveWorker.h"
#include "ExtModbus/cExtModbusLookup.h"
#include "ExtModbus/cSlaveObjects.h"
#include "ExtModbus/cSlaveSettingsFiles.h"
#include "ExtModbus/cSlaveWrite.h"
#include "Settings/cAppRecords.h"

#include <cmath>
#include <memory>

using C = cSlaveItemCodec;

namespace {

using Row = tSlaveRow<void (*)(cMathChannel&, unsigned char*),
    bool (*)(cMathChannel&, const cSlaveWrite&)>;

// A setter's false result means nothing was taken, and writeField then skips saving;
// SetMathEquation passes its own result on.
const Row mathRows[] = {
    { "mathName", [](cMathChannel& m, unsigned char* d) { C::putText(d, 16, m.name); },
        [](cMathChannel& m, const cSlaveWrite& v) {
            m.setName(v.text());
            return true;
        } },
    { "mathFormula",
        [](cMathChannel& m, unsigned char* d) { C::putText(d, 32, m.GetMathString()); },
        [](cMathChannel& m, const cSlaveWrite& v) { return m.SetMathEquation(v.text(32)); } },
    { "mathUnit", [](cMathChannel& m, unsigned char* d) { C::putText(d, 8, m.units); },
        [](cMathChannel& m, const cSlaveWrite& v) {
            m.setUnits(v.text());
            return true;
        } },
    { "mathHiLimit",
        [](cMathChannel& m, unsigned char* d) { C::putFloat(d, float(m.higherMeasLimit)); },
        [](cMathChannel& m, const cSlaveWrite& v) {
            m.setHigherMeasLimit(double(v.number()));
            return true;
        } },
    { "mathLowLimit",
        [](cMathChannel& m, unsigned char* d) { C::putFloat(d, float(m.lowerMeasLimit)); },
        [](cMathChannel& m, const cSlaveWrite& v) {
            m.setLowerMeasLimit(double(v.number()));
            return true;
        } },
    { "mathPeriod",
        [](cMathChannel& m, unsigned char* d) { C::putFloat(d, float(m.updatePeriod / 1000.0)); },
        [](cMathChannel& m, const cSlaveWrite& v) {
            // NaN and infinities have been refused by the row's check before this runs.
            m.setUpdatePeriod(double(v.number()));
            return true;
        },
        [](const cSlaveWrite& v) { return std::isfinite(v.number()); } },
};

// The argument an "mathX"N item names, -1 for another item.
int argumentOf(const QByteArray& item)
{
    // "mathX3" gives 2; toInt yields 0 for missing or unreadable digits, which gives -1 as well.
    return item.startsWith("mathX") ? item.mid(5).toInt() - 1 : -1;
}

// The number of channels in a list, for the channel checks of references.
bool channelExists(InputTypes kind, int index)
{
    // The empty visitor is there for withChannel's result alone, which tells whether the channel
    // was found.
    return cChannelLists::withChannel(kind, index, [](cParrentChannel&) {});
}

} // namespace

cSlaveMathItems::cSlaveMathItems(ModbusSlaveWorker& handler)
    : cSlaveListItems(handler, { "totalMath", "currentMathNum", "math", "mathChan" })
{
}

int cSlaveMathItems::count() const
{
    return cChannelLists::channelCount(TypeMath);
}

int cSlaveMathItems::wantedCount(quint16 written) const
{
    // More than 8 is refused and not cut down; 0 is accepted and empties the list.
    return written > 8 ? -1 : written;
}

std::function<void(bool)> cSlaveMathItems::resize(int wanted)
{
    // Shared, because the GUI-thread closure fills it and the returned function needs it after
    // this method has ended.
    auto change = std::make_shared<cSlaveObjects::tResize<cMathChannel>>();
    handler().objects().inGuiThread([wanted, change] {
        *change = cSlaveObjects::resize(listMath, mListMath, wanted, [](int k) {
            // k counts from 0, so the third channel is number 3, "Math 3".
            auto* c = new cMathChannel();
            c->setNumber(k + 1);
            c->setName(QStringLiteral("Math ") + QString::number(k + 1));
            c->setEnable(true);
            return c;
        });
    });
    return
        [change](bool saved) { cSlaveObjects::finishResize(listMath, mListMath, *change, saved); };
}

void cSlaveMathItems::readField(const tSlaveItem& item, unsigned char* data)
{
    const Row* row = slaveRow(mathRows, item.item);
    const int x = argumentOf(item.item);
    // Copied out so that the lookups below run after withElement has returned.
    QList<int> arguments;
    cSlaveObjects::withElement(
        listMath, mListMath, selected(), anyObject<cMathChannel>, [&](cMathChannel& m) {
            if (row)
                row->get(m, data);
            else if (x >= 0)
                arguments = m.arguments;
        });
    // With no channel found the list stayed empty, so this returns and leaves data untouched.
    if (x < 0 || x >= arguments.size())
        return;
    // Positions of the picker numbering; one without a channel reads 0.
    QPair<InputTypes, int> channel;
    {
        cRankedLocker locker(&mSysOpt);
        channel = systemOptions.getChannelIdentifierFromChannelList(arguments.at(x), false);
    }
    // A reference goes out only for a channel that is found now; frequency index 4 reads as
    // 0x0105.
    if (channelExists(channel.first, channel.second))
        C::putU16(data, C::channelReference(channel.first, channel.second));
}

cSlaveItemFamily::Written cSlaveMathItems::writeField(
    const tSlaveItem& item, const tModbusBuffer& data)
{
    const quint16 word = C::u16At(data.data);
    int position = -1;
    const int x = argumentOf(item.item);
    if (item.item.startsWith("mathX")) {
        // The true lets kind codes above 4 mean Modbus channels; a number of 0 gives TypeNone,
        // which becomes position 0, no channel.
        const auto channel = C::channelFromReference(word, true);
        if (channel.first == TypeNone) {
            position = 0;
        } else if (channelExists(channel.first, channel.second)) {
            cRankedLocker locker(&mSysOpt);
            position
                = systemOptions.getComboIndexFromChannelIndex(channel.second, channel.first, false);
        }
        // A channel that does not exist, or has no place in the numbering
        // now, changes nothing.
        if (position <= 0 && channel.first != TypeNone)
            return Refused;
    }
    const cSlaveWrite value(data, item.size);
    if (item.item == "mathFormula") {
        // Only a formula of the keyboard's language that evaluates is taken.
        // The trial reads the argument channels' lists, so it runs on a probe
        // before mListMath is taken for the change.
        const QString formula = value.text(32);
        auto evaluates = std::make_shared<bool>(false);
        const bool ran = handler().objects().inGuiThread([formula, evaluates] {
            cMathChannel probe;
            *evaluates = !probe.testFormula(formula, 1, 1, 1, 1).isError();
        });
        // When the closure did not run there is no verdict on the formula, so nothing is changed
        // and the write counts as done.
        if (!ran)
            return Done;
        if (!*evaluates)
            return Refused;
    }
    const Row* row = slaveRow(mathRows, item.item);
    if (refuses(row, value))
        return Refused;
    const int index = selected();
    // Packed in the same step as the change, so a restore brings back the values this write
    // replaced.
    auto before = std::make_shared<QJsonObject>();
    const bool accepted = handler().objects().applyToChannel<cMathChannel>(TypeMath, index,
        anyObject<cMathChannel>, [row, value, x, position, before](cMathChannel& m) {
            *before = cAppRecords::packMathChannel(m);
            // Argument items have no row, so they fall through to the x check; an argument the
            // channel does not have changes nothing.
            if (row)
                return row->set(m, value);
            if (x >= 0 && x < m.arguments.size()) {
                m.setArgument(x, position);
                return true;
            }
            return false;
        });
    // Nothing was taken, so there is nothing to save or show.
    if (!accepted)
        return Done;
    if (!cSlaveSettingsFiles::saveApplicationOptions()) {
        // The live channel keeps agreeing with the file.
        handler().objects().applyToChannel<cMathChannel>(TypeMath, index, anyObject<cMathChannel>,
            [before](cMathChannel& m) { return cAppRecords::unpackMathChannel(m, *before); });
        return NotSaved;
    }
    emit handler().updateChannelVisual();
    return Done;
}
