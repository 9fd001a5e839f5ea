/*
 * Binds the frequency channel's own settings to the shared channel family: the constructor joins
 * them with the name and input rows and hands the base the list, its lock and the pack and unpack
 * functions, overriding no reading or writing.
 */
#include "cSlaveFreqItems.h"

#include "Core/registry.h"
#include "Settings/cChannelRecords.h"

using C = cSlaveItemCodec;

namespace {

using Family = cSlaveChannelFamily<cFreqChannel>;

// Status reads as a constant 1 and has no setter; the other rows get and set a field of the
// channel.
Family::Rows ownRows()
{
    return {
        { "Status", [](cFreqChannel&, unsigned char* d) { C::putU16(d, 1); }, nullptr },
        { "SignalType", [](cFreqChannel& c, unsigned char* d) { C::putU16(d, c.signalType); },
            [](cFreqChannel& c, const cSlaveWrite& v) {
                // Just the low byte counts: a written 0x0102 sets signal type 2.
                c.setSignalType(v.word() & 0xFF);
                return true;
            } },
        { "ImpulseDuration",
            [](cFreqChannel& c, unsigned char* d) { C::putFloat(d, c.impulseDuration); },
            [](cFreqChannel& c, const cSlaveWrite& v) {
                c.setImpulseDuration(v.number());
                return true;
            } },
        { "ImpWeight", [](cFreqChannel& c, unsigned char* d) { C::putFloat(d, c.impulseWeight); },
            [](cFreqChannel& c, const cSlaveWrite& v) {
                c.impulseWeight = v.number();
                return true;
            } },
    };
}

} // namespace

cSlaveFreqItems::cSlaveFreqItems(ModbusSlaveWorker& handler)
    : Family(handler,
        { "freqChan", TypeFreq, &listFreq, &mListFreq, nullptr, true, &cChannelRecords::packFreq,
            &cChannelRecords::unpackFreq },
        join({ ownRows(), nameRows(), inputRows<0xFFFF>() }))
{
}
