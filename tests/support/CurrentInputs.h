#pragma once

// The analog inputs of a running program as current-loop inputs: 4-20 mA
// shown as 0..100, the way the end-to-end tests drive them from a simulated
// 4AI. Each call takes mListAnalogIn itself, so the caller holds no list lock.
namespace CurrentInputs {
enum class Send { No, IfEnabled, Always };
// Sets analog inputs first .. first+count-1 to 4-20 mA onto 0..100; with
// `send` their settings also go to the module.
void configure(int first, int count, Send send = Send::No);
// Sends the settings of inputs first .. first+count-1 to their module.
void sendSettings(int first, int count);
// The value of an analog input, read as the GUI thread reads it.
double value(int index);
} // namespace CurrentInputs
