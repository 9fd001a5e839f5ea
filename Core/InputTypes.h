#pragma once

// Kind of a channel; a channel is named by (kind, index in the list of that kind).
// The numbers are stored in the settings files and sent to the PC.
enum InputTypes : int {
    TypeNone = 0,
    TypeAnalog = 1, // analog input, listAnalogIn
    TypeMath = 2, // computed channel, listMath
    TypeFreq = 3, // frequency/discrete input, listFreq
    TypeModbus = 4, // channel of an external Modbus device, listMbChannels
    TypeAnalogOut = 5, // analog output, listAnalogOut
    TypeCounter = 6, // counter of an analog input (same index as the input)
};

// Tile kind of a mnemonic diagram element, stored as its integer.
enum WidgetTypes : int {
    WidgetValueForm = 0,
    WidgetValue = 1,
    WidgetValueBar = 2,
};
