/*
 * Appends objects to the program's lists and removes them, then repairs the list positions that
 * other objects remember. A removal runs in three steps: the pointer leaves its list under that
 * list's mutex, the object is retired, and the holders of references are walked one list after
 * another. Positions go through shifted(), and channel references through shiftChannel(), which
 * keeps kind and index in step.
 */
#include "Channels/cListChanges.h"

#include "Channels/Ustavka.h"
#include "Channels/analogOutput.h"
#include "Channels/cChannelLists.h"
#include "Channels/cFreqChannel.h"
#include "Channels/cMathChannel.h"
#include "Channels/cMb_channel.h"
#include "Core/GroupChannels.h"
#include "Core/Mnemoschema.h"
#include "Core/registry.h"

namespace {

// The range check and the removal share one lock, so the index is tested against the same list it
// is applied to. The lock ends with the return, and the caller retires the object with this mutex
// free.
template <typename T> T* takeAt(cRankedMutex* mutex, QList<T*>& list, int index)
{
    cRankedLocker lock(mutex);
    if (index < 0 || index >= list.size())
        return nullptr;
    return list.takeAt(index);
}

// (kind, index) after channel `removed` of `kind` left its list.
void shiftChannel(InputTypes* refKind, int* refIndex, InputTypes kind, int removed)
{
    if (*refKind != kind)
        return;
    *refIndex = cListChanges::shifted(*refIndex, removed);
    // Kind and index must end together: a kind left beside -1 would still look like a channel
    // reference. A reference of this kind that was already negative is cleared the same way.
    if (*refIndex < 0)
        *refKind = TypeNone;
}

void adjustChannelReferences(InputTypes kind, int removed, const cSystemOptions& numbering)
{
    {
        // The enclosing block ends before the analog outputs are visited, so mListUstvok is
        // released before the next list is locked.
        cRankedLocker lock(&mListUstvok);
        for (Ustavka* u : qAsConst(listUstavok)) {
            InputTypes k = u->getChannelType();
            int i = u->getChannelIndex();
            if (k != kind)
                continue;
            // k and i are local copies; the setpoint itself changes through setChannel, which
            // takes the moved pair in one call.
            shiftChannel(&k, &i, kind, removed);
            u->setChannel(i, k);
        }
    }
    for (int o = 0; o < cChannelLists::channelCount(TypeAnalogOut); ++o) {
        cChannelLists::modifyAs<analogOutput>(TypeAnalogOut, o, [&](analogOutput& out) {
            InputTypes k = out.getSourceType();
            int i = out.getSourceIndex();
            if (k != kind)
                return;
            shiftChannel(&k, &i, kind, removed);
            out.setSource(i, k);
        });
    }
    for (GroupChannels* group : qAsConst(listGroup)) {
        if (!group)
            continue;
        for (auto& place : group->channels)
            shiftChannel(&place.first, &place.second, kind, removed);
    }
    // Argument rows of the computed channels are picker positions.
    cChannelLists::forEachChannel(TypeMath, [&](int, cParrentChannel& channel) {
        auto& math = static_cast<cMathChannel&>(channel);
        // A row is not simply lowered by one, because the numbering spans several kinds of
        // channel. It is decoded to kind and index, shifted and encoded again: with Modbus index 1
        // removed, a row for Modbus index 3 becomes the row for index 2, and a row for index 1
        // becomes 0, no channel.
        for (int k = 0; k < math.arguments.size(); ++k) {
            const int row = math.arguments.at(k);
            QPair<InputTypes, int> id = numbering.getChannelIdentifierFromChannelList(row, false);
            if (id.first != kind)
                continue;
            shiftChannel(&id.first, &id.second, kind, removed);
            math.setArgument(
                k, id.first == TypeNone ? 0 : numbering.getComboIndexFromChannelIndex(id, false));
        }
    });
    // Inputs store a bare index that means a computed channel, so a Modbus removal must leave it
    // alone. Inputs that name none are passed over without calling the setter.
    if (kind == TypeMath) {
        for (int f = 0; f < cChannelLists::channelCount(TypeFreq); ++f) {
            cChannelLists::modifyAs<cFreqChannel>(TypeFreq, f, [&](cFreqChannel& input) {
                if (input.getNumberMathChannel() >= 0)
                    input.setNumberMathChannel(
                        cListChanges::shifted(input.getNumberMathChannel(), removed));
            });
        }
    }
    cRankedLocker lock(&mListMnemoChemas);
    for (Mnemoschema* diagram : qAsConst(listMnemoChemas)) {
        if (!diagram)
            continue;
        // types and channels run in parallel; stopping at the shorter one keeps both accesses in
        // range.
        for (int e = 0; e < diagram->channels.size() && e < diagram->types.size(); ++e)
            shiftChannel(&diagram->types[e], &diagram->channels[e], kind, removed);
    }
}

// A setpoint position has no kind beside it, so a reference to the removed setpoint becomes plain
// -1. The inputs are changed one by one through modifyAs before mListMnemoChemas is locked.
void adjustSetpointReferences(int removed)
{
    for (int f = 0; f < cChannelLists::channelCount(TypeFreq); ++f) {
        cChannelLists::modifyAs<cFreqChannel>(TypeFreq, f, [&](cFreqChannel& input) {
            if (input.getNumberUstavka() >= 0)
                input.setNumberUstavka(cListChanges::shifted(input.getNumberUstavka(), removed));
        });
    }
    cRankedLocker lock(&mListMnemoChemas);
    for (Mnemoschema* diagram : qAsConst(listMnemoChemas)) {
        if (!diagram)
            continue;
        for (int& u : diagram->ustavki)
            u = cListChanges::shifted(u, removed);
    }
}

template <typename T>
bool appendChannel(cRankedMutex* mutex, QList<T*>& list, int limit, const QString& prefix)
{
    // The lock is held from the limit check to the append, so the length that passed the check
    // also gives the number: with three channels listed, the new one gets number 4 and the prefix
    // followed by 4.
    cRankedLocker lock(mutex);
    if (list.size() >= limit)
        return false;
    auto* channel = new T();
    const int n = list.size() + 1;
    channel->setNumber(n);
    channel->setName(prefix + QString::number(n));
    list.append(channel);
    channel->setListMutex(mutex);
    return true;
}

} // namespace

bool cListChanges::addChannel(InputTypes kind)
{
    if (kind == TypeMath)
        return appendChannel(&mListMath, listMath, maxMath, QStringLiteral("Math "));
    if (kind == TypeModbus)
        return appendChannel(&mListModbus, listMbChannels, maxModbus, QStringLiteral("Modbus "));
    return false;
}

bool cListChanges::addSetpoint()
{
    // The count is read under a short lock, and the setpoint is created and enabled with
    // mListUstvok free. At 79 the new one is "Limit 80"; at 80 nothing is created.
    int count = 0;
    {
        cRankedLocker lock(&mListUstvok);
        count = listUstavok.size();
    }
    if (count >= maxUstavki)
        return false;
    auto* setpoint = new Ustavka();
    setpoint->name = QStringLiteral("Limit ") + QString::number(count + 1);
    setpoint->setEnable(true);
    // GUI thread: only this thread adds setpoints, so the count still holds.
    cRankedLocker lock(&mListUstvok);
    listUstavok.append(setpoint);
    return true;
}

bool cListChanges::addGroup()
{
    if (listGroup.size() >= maxGroups)
        return false;
    auto* group = new GroupChannels();
    group->enabled = true;
    group->name = QStringLiteral("Group ") + QString::number(listGroup.size() + 1);
    listGroup.append(group);
    return true;
}

bool cListChanges::addDiagram()
{
    cRankedLocker lock(&mListMnemoChemas);
    if (listMnemoChemas.size() >= maxMnemo)
        return false;
    listMnemoChemas.append(new Mnemoschema());
    return true;
}

int cListChanges::shifted(int position, int removed)
{
    // With position 2 removed, 1 stays 1, 2 becomes -1 and 5 becomes 4. A negative position means
    // none and stays -1, so callers may pass it unchecked.
    if (position < 0 || position == removed)
        return -1;
    return position > removed ? position - 1 : position;
}

void cListChanges::channelRemoved(InputTypes kind, int index)
{
    if (kind != TypeMath && kind != TypeModbus)
        return;
    // Working on a copy lets mSysOpt go before the list mutexes are taken, and keeps the role set
    // below out of the global settings.
    cSystemOptions numbering;
    {
        cRankedLocker lock(&mSysOpt);
        numbering = systemOptions;
    }
    // Argument rows keep their Modbus block whatever the RS-485 role is now.
    numbering.TypeModbusRTU = 2;
    adjustChannelReferences(kind, index, numbering);
}

bool cListChanges::removeChannel(InputTypes kind, int index)
{
    if (kind == TypeMath) {
        cMathChannel* gone = takeAt(&mListMath, listMath, index);
        if (!gone)
            return false;
        cChannelLists::retire(gone);
    } else if (kind == TypeModbus) {
        cMb_channel* gone = takeAt(&mListModbus, listMbChannels, index);
        if (!gone)
            return false;
        cChannelLists::retire(gone);
    } else {
        return false;
    }
    // A bad index has already returned above, so references move only after a real removal.
    channelRemoved(kind, index);
    return true;
}

bool cListChanges::removeSetpoint(int index)
{
    Ustavka* gone = takeAt(&mListUstvok, listUstavok, index);
    if (!gone)
        return false;
    // Off first: an active setpoint's demand on its relay is withdrawn and the
    // relay follows the setpoints that remain.
    cChannelLists::retire(gone);
    adjustSetpointReferences(index);
    return true;
}
