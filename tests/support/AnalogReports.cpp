/*
 * Builds register replies for an analog input and passes them to its parserChannel, so a test can
 * set the input's state without a module.
 */
#include "support/AnalogReports.h"

#include "Channels/ChannelOptions.h"
#include "LookupTable/cRegistersMap.h"

namespace {
Transaction reportOf(ChannelOptions& input, const char* suffix)
{
    // A negative slotChannel means not placed yet; the register name needs a real position.
    if (input.slotChannel < 0)
        input.setSlotChannel(0);
    return Transaction(READ, quint8(input.slot),
        cRegistersMap::getOffsetByName(
            QStringLiteral("chan") + QString::number(input.slotChannel) + QLatin1String(suffix)));
}
} // namespace

namespace AnalogReports {
void state(ChannelOptions& input, quint16 flags, quint16 status, quint16 error)
{
    Transaction t = reportOf(input, "DataFlags");
    t.count = 6;
    t.setWord(0, flags);
    t.setWord(1, status);
    t.setWord(2, error);
    input.parserChannel(t);
}

void calibration(ChannelOptions& input, quint16 ocr, quint16 fsr, const quint32* words)
{
    Transaction t = reportOf(input, "SysOCR");
    t.count = 4;
    t.setWord(0, ocr);
    t.setWord(1, fsr);
    if (words) {
        // count is in bytes: 4 for the two leading registers plus 4 for each 32-bit word, so 33
        // words give 136.
        t.count += 4 * ChannelOptions::calibrationWordCount;
        for (int i = 0; i < ChannelOptions::calibrationWordCount; ++i)
            t.setUInt32(2 + 2 * i, words[i]);
    }
    input.parserChannel(t);
}
} // namespace AnalogReports
