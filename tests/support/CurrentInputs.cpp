/*
 * Configures, sends and reads entries of listAnalogIn by position. Each call holds mListAnalogIn
 * from start to end, so other threads taking that mutex see a range changed as a whole.
 */
#include "support/CurrentInputs.h"

#include "Channels/ChannelOptions.h"
#include "Core/registry.h"

void CurrentInputs::configure(int first, int count, Send send)
{
    cRankedLocker lock(&mListAnalogIn);
    // The range must lie inside the list; a count of 0 touches nothing.
    for (int i = first; i < first + count; ++i) {
        ChannelOptions* input = listAnalogIn.at(i);
        input->setSignalType(ChannelOptions::MeasureCurrent);
        input->setValueType(2);
        input->setSensorAndSchema(1, 0);
        input->setSubDiapason(ChannelOptions::Current4_20mA);
        input->setLowerMeasLimit(0);
        input->setHigherMeasLimit(100);
        // Sending comes last, once all the settings above are in place.
        if (send == Send::Always || (send == Send::IfEnabled && input->enabled))
            input->sendChannelSettings();
    }
}

void CurrentInputs::sendSettings(int first, int count)
{
    cRankedLocker lock(&mListAnalogIn);
    for (int i = first; i < first + count; ++i)
        listAnalogIn.at(i)->sendChannelSettings();
}

double CurrentInputs::value(int index)
{
    cRankedLocker lock(&mListAnalogIn);
    return listAnalogIn.at(index)->getCurrentValue();
}
