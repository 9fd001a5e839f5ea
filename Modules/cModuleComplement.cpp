#include "Modules/cModuleComplement.h"
#include "Core/cLogCategories.h"

#include "Channels/ChannelOptions.h"
#include "Channels/Tablo.h"
#include "Channels/analogOutput.h"
#include "Channels/cChannelLists.h"
#include "Channels/cFreqChannel.h"
#include "Channels/cRelay.h"
#include "Channels/cSteel.h"
#include "Core/ModuleKind.h"
#include "Core/registry.h"
#include "Modules/cDevice.h"

#include <QDebug>

#include <atomic>

namespace {

std::atomic<bool> s_searching { false };

using SlotChannels = QVector<QList<cParrentChannel*>>;
using SlotRelays = QVector<QList<cRelay*>>;

// The module types whose objects the edition hands out; relays go to their
// modules in both editions and are not filtered here.
QVector<int> typesOfEdition(const QVector<int>& types, int edition)
{
    QVector<int> kept = types;
    for (int& t : kept) {
        if (!moduleKinds::servedBy(t, edition))
            t = 0;
    }
    return kept;
}

// Hands perModule channels of the list to each module of moduleType in slot
// order; a channel that changes hands gets its slot, is enabled and sends its
// settings. The channels left over are switched off.
template <typename T, typename Send>
void handOutChannels(InputTypes kind, const QVector<int>& types, int moduleType, int perModule,
    SlotChannels& handed, Send sendSettings)
{
    // The slot of each list position handed out, in list order.
    QVector<int> slotAt;
    for (int s = 1; s <= slotCount; ++s) {
        if (types.at(s - 1) == moduleType)
            slotAt.insert(slotAt.size(), perModule, s);
    }
    cChannelLists::forEachChannel(kind, [&](int i, cParrentChannel& c) {
        T* channel = static_cast<T*>(&c);
        if (i >= slotAt.size()) {
            if (channel->enabled)
                channel->setEnable(false);
            return;
        }
        const int s = slotAt.at(i);
        handed[s - 1].append(channel);
        if (channel->slot != s || !channel->enabled) {
            channel->setSlot(s);
            channel->setEnable(true);
            sendSettings(channel);
        }
    });
}

// Hands perModule relays from index next on to each module of moduleType in
// slot order; returns the next free relay index. The caller holds mListRelay.
int handOutRelays(
    const QVector<int>& types, int moduleType, int perModule, int next, SlotRelays& handed)
{
    for (int s = 1; s <= slotCount; ++s) {
        if (types.at(s - 1) != moduleType)
            continue;
        for (int k = 0; k < perModule && next + k < listRelays.size(); ++k) {
            cRelay* relay = listRelays.at(next + k);
            handed[s - 1].append(relay);
            if (relay->slot != s || !relay->enable) {
                relay->setEnable(true);
                relay->slot = static_cast<unsigned char>(s);
            }
            // Always the position on this module: a relay that stays on its
            // slot may have sat at another position of a module of another
            // kind.
            relay->number = static_cast<unsigned char>(k);
        }
        next += perModule;
    }
    return next;
}

void handOutAllRelays(const QVector<int>& types, SlotRelays& handed)
{
    cRankedLocker locker(&mListRelay);
    // All modules of the first kind with relays (8RP) first, then those of
    // the next (6DI6RO), each in slot order.
    int next = 0;
    for (int type = Module4AI; type <= ModuleTablo; ++type) {
        const int perModule = moduleKinds::info(type).relays;
        if (perModule > 0)
            next = handOutRelays(types, type, perModule, next, handed);
    }
    for (int i = next; i < listRelays.size(); ++i) {
        if (listRelays.at(i)->enable)
            listRelays.at(i)->setEnable(false);
    }
}

// Steel inputs (two per STEEL module, positions 0 and 2) and display boards
// (four per TABLO module, only as far as there are steel inputs to show).
void handOutSteel(const QVector<int>& types)
{
    cRankedLocker locker(&mListSteel);
    int next = 0;
    for (int s = 1; s <= slotCount; ++s) {
        if (types.at(s - 1) != ModuleSteel)
            continue;
        const int perModule = moduleKinds::info(ModuleSteel).channels;
        for (int k = 0; k < perModule && next + k < listSteel.size(); ++k) {
            cSteel* steel = listSteel.at(next + k);
            if (steel->moduleSlot != s || !steel->IsEnable()) {
                steel->moduleSlot = s;
                steel->moduleChannel = 2 * k;
                steel->SetEnable(true);
                steel->sendSteelConfig();
            }
        }
        next += perModule;
    }
    for (int i = next; i < listSteel.size(); ++i) {
        if (listSteel.at(i)->IsEnable())
            listSteel.at(i)->SetEnable(false);
    }

    next = 0;
    const int boards = qMin(listTablo.size(), listSteel.size());
    for (int s = 1; s <= slotCount; ++s) {
        if (types.at(s - 1) != ModuleTablo)
            continue;
        const int perModule = moduleKinds::info(ModuleTablo).channels;
        for (int k = 0; k < perModule && next + k < boards; ++k) {
            Tablo* board = listTablo.at(next + k);
            if (board->moduleSlot != s || !board->enabled) {
                board->moduleSlot = s;
                board->boardChannel = k;
                board->setEnable(true);
            }
        }
        next += perModule;
    }
    for (int i = next; i < listTablo.size(); ++i)
        listTablo.at(i)->setEnable(false);
}

} // namespace

bool cModuleComplement::searching()
{
    return s_searching.load(std::memory_order_relaxed);
}

void cModuleComplement::setSearching(bool on)
{
    s_searching.store(on, std::memory_order_relaxed);
}

QByteArray cModuleComplement::update(int edition)
{
    if (slotTypes.size() != slotCount)
        return {};

    QVector<int> types(slotCount, 0);
    {
        cRankedLocker locker(&mListDev);
        for (int i = 0; i < slotCount && i < listDevice.size(); ++i) {
            const cDevice* device = listDevice.at(i);
            types[i] = device->online ? int(device->deviceType) : 0;
        }
    }
    bool changed = false;
    for (int i = 0; i < slotCount; ++i)
        changed = changed || slotTypes.at(i) != types.at(i);
    if (!changed)
        return {};

    // Every module's lists are rebuilt, so a value of one module never
    // reaches an object now handed to another.
    {
        cRankedLocker locker(&mListDev);
        for (cDevice* device : listDevice) {
            device->clearChannelList();
            device->clearRelayList();
            device->setHandedType(0);
        }
    }

    const QVector<int> ofEdition = typesOfEdition(types, edition);
    SlotChannels channels(slotCount);
    SlotRelays relays(slotCount);
    handOutAllRelays(types, relays);
    handOutChannels<ChannelOptions>(TypeAnalog, ofEdition, Module4AI,
        moduleKinds::info(Module4AI).channels, channels, [](ChannelOptions* input) {
            input->sendChannelSettings();
            input->updateParam();
        });
    handOutChannels<cFreqChannel>(TypeFreq, ofEdition, 4, 6, channels,
        [](cFreqChannel* input) { input->sendFreqSettings(); });
    handOutChannels<analogOutput>(TypeAnalogOut, ofEdition, 5, 4, channels, [](analogOutput*) {});
    handOutSteel(ofEdition);

    {
        cRankedLocker locker(&mListDev);
        for (int i = 0; i < slotCount && i < listDevice.size(); ++i) {
            cDevice* device = listDevice.at(i);
            device->setHandedType(types.at(i));
            for (cParrentChannel* channel : channels.at(i))
                device->addChannel(channel);
            for (cRelay* relay : relays.at(i))
                device->addRelay(relay);
        }
    }

    QByteArray bytes;
    for (int i = 0; i < slotCount; ++i) {
        slotTypes[i] = types.at(i);
        bytes.append(char(types.at(i)));
    }
    qCDebug(lcModules) << "Module complement, slots 1 to 6:" << slotTypes;
    return bytes;
}

void cModuleComplement::pause(int num, bool f)
{
    {
        cRankedLocker locker(&mListDev);
        for (cDevice* device : listDevice)
            device->paused = f;
    }
    for (Tablo* board : listTablo) {
        if (board->inputIndex != num)
            board->pause(f);
    }
}
