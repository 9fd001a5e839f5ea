/*
 * Fills the global relay and analog input lists with new objects, holding the list's own lock
 * during each change. setValue() takes a list index, so that input must have been appended first.
 */
#include "support/SetpointRig.h"

#include "Channels/ChannelOptions.h"
#include "Channels/cRelay.h"
#include "Core/registry.h"

void SetpointRig::addRelays(int n)
{
    cRankedLocker lock(&mListRelay);
    for (int i = 0; i < n; ++i) {
        // Numbering restarts at 0 on each call.
        auto* relay = new cRelay(static_cast<unsigned char>(i), 1);
        relay->setEnable(true);
        listRelays.append(relay);
    }
}

void SetpointRig::addInputs(int n)
{
    cRankedLocker lock(&mListAnalogIn);
    for (int i = 0; i < n; ++i) {
        auto* input = new ChannelOptions();
        input->enabled = true;
        input->currentValue = 0;
        listAnalogIn.append(input);
    }
}

void SetpointRig::setValue(int input, double v)
{
    cRankedLocker lock(&mListAnalogIn);
    listAnalogIn.at(input)->currentValue = v;
}
