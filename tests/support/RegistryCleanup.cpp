/*
 * Destroys the objects held in ten global lists and resets slotTypes. The lists own nothing
 * themselves, so clearing them alone would leak the objects.
 */
#include "support/RegistryCleanup.h"

#include "Channels/ChannelOptions.h"
#include "Channels/Tablo.h"
#include "Channels/Ustavka.h"
#include "Channels/analogOutput.h"
#include "Channels/cFreqChannel.h"
#include "Channels/cMathChannel.h"
#include "Channels/cMb_channel.h"
#include "Channels/cRelay.h"
#include "Channels/cSteel.h"
#include "Core/registry.h"
#include "Modules/cDevice.h"

namespace {
template <typename T> void deleteAll(QList<T*>& list)
{
    qDeleteAll(list);
    // qDeleteAll leaves the pointers in the list; without this the next test would find dangling
    // ones.
    list.clear();
}
} // namespace

void deleteRegistryObjects()
{
    deleteAll(listUstavok);
    deleteAll(listDevice);
    deleteAll(listRelays);
    deleteAll(listAnalogIn);
    deleteAll(listFreq);
    deleteAll(listAnalogOut);
    deleteAll(listMath);
    deleteAll(listMbChannels);
    deleteAll(listSteel);
    deleteAll(listTablo);
    slotTypes.clear();
}
