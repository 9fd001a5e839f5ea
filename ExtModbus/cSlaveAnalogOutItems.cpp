/*
 * Serves the analog outputs' register items from a table of getters and setters that the base
 * class searches by item name. Status is worked out at each read, either end of the source range
 * renews the span, and the source channel travels as one packed reference.
 */
#include "cSlaveAnalogOutItems.h"

#include "Core/registry.h"
#include "Settings/cChannelRecords.h"

using C = cSlaveItemCodec;

namespace {

using Family = cSlaveChannelFamily<analogOutput>;

Family::Rows ownRows()
{
    return {
        { "Status",
            [](analogOutput& c, unsigned char* d) {
                // Value and limits are compared as floats, so equal numbers stay equal after
                // rounding.
                const float value = float(c.getCurrentValue());
                unsigned status = 1;
                // Being off outranks the limits. With limits 4 and 20, a value of 21 gives 4, 3
                // gives 3, and exactly 20 stays 1.
                if (!c.outputOn)
                    status = 2;
                else if (value < float(c.lowerMeasLimit))
                    status = 3;
                else if (value > float(c.higherMeasLimit))
                    status = 4;
                C::putU16(d, status);
            },
            nullptr },
        { "EnableGen", [](analogOutput& c, unsigned char* d) { d[0] = c.outputOn ? 1 : 0; },
            [](analogOutput& c, const cSlaveWrite& v) {
                c.setOutputOn(v.word() != 0);
                return true;
            } },
        { "HiLim", [](analogOutput& c, unsigned char* d) { C::putFloat(d, float(c.sourceHigh)); },
            [](analogOutput& c, const cSlaveWrite& v) {
                c.setSourceHigh(double(v.number()));
                // Must follow setSourceHigh, as the span is computed from the stored fields: high
                // 100 and low 20 give 80.
                c.setSourceSpan(c.sourceHigh - c.sourceLow);
                return true;
            } },
        { "LowLim", [](analogOutput& c, unsigned char* d) { C::putFloat(d, float(c.sourceLow)); },
            [](analogOutput& c, const cSlaveWrite& v) {
                c.setSourceLow(double(v.number()));
                c.setSourceSpan(c.sourceHigh - c.sourceLow);
                return true;
            } },
        { "Source",
            [](analogOutput& c, unsigned char* d) {
                C::putU16(d, C::channelReference(c.getSourceType(), c.getSourceIndex()));
            },
            [](analogOutput& c, const cSlaveWrite& v) {
                const auto channel = C::channelFromReference(v.word());
                // The decoded pair is passed second member first, the order setSource takes.
                c.setSource(channel.second, channel.first);
                return true;
            } },
    };
}

} // namespace

// Without inputRows, the limits Status compares with cannot be written through this table.
cSlaveAnalogOutItems::cSlaveAnalogOutItems(ModbusSlaveWorker& handler)
    : Family(handler,
        { "analogOutChan", TypeAnalogOut, &listAnalogOut, &mListAnalogOut, nullptr, false,
            &cChannelRecords::packAnalogOut, &cChannelRecords::unpackAnalogOut },
        join({ ownRows(), nameRows() }))
{
}
