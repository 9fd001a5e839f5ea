#pragma once

#include "Core/InputTypes.h"

class cParrentChannel;

// Channels of every kind in the registry lists, for tests of rules that walk
// all five lists. Each call takes the list's mutex; clear() deletes what was
// added (the lists are emptied).
namespace KindChannels {
// Appends a channel of the kind (TypeAnalog, TypeFreq, TypeAnalogOut,
// TypeMath, TypeModbus) with the number, period and enable flag.
cParrentChannel* add(InputTypes kind, int number, unsigned periodMs, bool enabled = true);
void clear();
} // namespace KindChannels
