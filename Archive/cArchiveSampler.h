#pragma once

#include "Archive/sTickCh.h"

#include <QDateTime>

// Reads the current value of every channel and relay from the registry lists
// into one archive record. Each kind is one function; a kind whose channel
// class is not in the program yet records a count of 0.
//
// cArchiveSampler: reads the registry lists into one sTickCh, taking each list
// mutex on its own in lock order.
class cArchiveSampler
{
public:
    static sTickCh sample(const QDateTime& now);

    // Each fills its section of the record and returns the count.
    static int analogInputs(float* values, float* counters, int capacity);
    static int frequencyInputs(float* values, int capacity);
    static int analogOutputs(float* values, int capacity);
    static int relays(sTickCh* tick, int capacity);
    static int computedChannels(float* values, int capacity);
    static int modbusChannels(float* values, int capacity);
};
