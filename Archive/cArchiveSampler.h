#pragma once

#include "Archive/sTickCh.h"

#include <QDateTime>

// Reads the current value of every channel and relay from the registry lists
// into one archive record, one function per kind.
class cArchiveSampler
{
public:
    static sTickCh sample(const QDateTime& now);
    // With the record time already worked out.
    static sTickCh sample(quint32 time);

    // Each fills its section of the record and returns the count.
    static int analogInputs(float* values, float* counters, int capacity);
    static int frequencyInputs(float* values, int capacity);
    static int analogOutputs(float* values, int capacity);
    static int relays(sTickCh* tick, int capacity);
    static int computedChannels(float* values, int capacity);
    static int modbusChannels(float* values, int capacity);
};
