#pragma once

#include <QtGlobal>

class ChannelOptions;

// What a 4AI module reports for one analog input, handed to the input's reply
// parse as the parser thread would (the mirrors have no other writer). An
// input not yet placed on a module reports as position 0.
namespace AnalogReports {
// One reply of DataFlags, Status and Error.
void state(ChannelOptions& input, quint16 flags, quint16 status, quint16 error);
// One reply of SysOCR and SysFSR; with words, the whole calibration block
// (the 33 words after them).
void calibration(ChannelOptions& input, quint16 ocr, quint16 fsr, const quint32* words = nullptr);
} // namespace AnalogReports
