/*
 * Describes each register item of an analog input as a row: a getter that encodes the live channel
 * into the reply and, for writable items, a setter with an optional check of the written word. The
 * base class looks the row up by item name, runs the check first and then the setter. A setter's
 * true makes the base send the settings to the module, save them and refresh the views, while
 * false ends the write without these steps. Counter items share one path that edits a copy of the
 * counter and hands it back whole.
 */
#include "cSlaveAnalogInItems.h"

#include "Core/registry.h"
#include "Settings/cChannelRecords.h"

using C = cSlaveItemCodec;

namespace {

using Family = cSlaveChannelFamily<ChannelOptions>;

// A counter item is set only on a counting input, which has a counter.
template <typename Fn> bool setCounter(ChannelOptions& c, Fn fn)
{
    // For another value type the false reaches the base's write(), which saves nothing yet still
    // returns Done, not Refused.
    if (c.valueType != 2)
        return false;
    // Fn edits a local copy, so fields it leaves alone keep their values, and a false from it
    // leaves the channel untouched.
    Counter counter = c.getCounter();
    if (!fn(counter))
        return false;
    c.setCounter(counter);
    return true;
}

// Hour in the high byte, minute in the low one; invalid for no time of day.
QTime resetTimeOf(const cSlaveWrite& v)
{
    // 0x0D1E gives 13:30:00; 0x1800 asks for hour 24 and yields an invalid time, which the row's
    // check turns down.
    return QTime(v.word() >> 8, v.word() & 0xFF, 0);
}

Family::Rows ownRows()
{
    return {
        { "SignalType", [](ChannelOptions& c, unsigned char* d) { C::putU16(d, c.signalType); },
            [](ChannelOptions& c, const cSlaveWrite& v) {
                // Only the low byte counts: 0x0103 sets type 3.
                c.setSignalType(v.word() & 0xFF);
                return true;
            } },
        { "SensorTypeSchema",
            [](ChannelOptions& c, unsigned char* d) {
                // The low item depends on the present signal type, so a write to SignalType can
                // change what this item reads.
                const bool range = c.signalType == ChannelOptions::MeasureCurrent
                    || c.signalType == ChannelOptions::MeasureVoltage;
                d[0] = uint8_t(range ? c.subDiapason : c.diapason);
                d[1] = uint8_t(
                    c.signalType == ChannelOptions::MeasureTC ? (c.enShiftCJ ? 1 : 0) : c.scheme);
            },
            [](ChannelOptions& c, const cSlaveWrite& v) {
                // 0x0203 splits into s = 3 and scheme = 2.
                const int s = v.word() & 0xFF;
                const int scheme = v.word() >> 8;
                // The sensor code is looked up with the signal type the channel has now, so a
                // master changing both must write SignalType first.
                c.setSensorAndSchema(C::sensorCode(c.signalType, s), scheme);
                c.setSubDiapason(s);
                c.setValueMultiplierFromIndex(scheme);
                // Here the high byte doubles as the cold junction switch, matching the getter,
                // which returns enShiftCJ instead of the scheme for this type.
                if (c.signalType == ChannelOptions::MeasureTC)
                    c.enableColdJunction(scheme);
                return true;
            },
            [](const cSlaveWrite& v) {
                // Runs before the channel is touched. 0x000A is refused because 10 is above 9;
                // which schemes pass also depends on the writer having the factory login.
                return (v.word() & 0xFF) <= 9 && C::schemeAllowed(v.word() >> 8, v.factoryLogin());
            } },
        { "CorrectionCjValue",
            [](ChannelOptions& c, unsigned char* d) { C::putFloat(d, c.shiftCJ); },
            [](ChannelOptions& c, const cSlaveWrite& v) {
                c.setShiftColdJunction(double(v.number()));
                return true;
            } },
        { "CounterEnable",
            [](ChannelOptions& c, unsigned char* d) { C::putU16(d, c.getCounter().state ? 1 : 0); },
            [](ChannelOptions& c, const cSlaveWrite& v) {
                return setCounter(c, [&v](Counter& counter) {
                    // The high byte is ignored, so 0x0100 switches the counter off.
                    counter.state = (v.word() & 0xFF) != 0;
                    return true;
                });
            } },
        { "CounterName",
            [](ChannelOptions& c, unsigned char* d) { C::putText(d, 16, c.getCounter().name); },
            [](ChannelOptions& c, const cSlaveWrite& v) {
                return setCounter(c, [&v](Counter& counter) {
                    counter.name = v.text();
                    return true;
                });
            } },
        { "CounterUnit",
            [](ChannelOptions& c, unsigned char* d) { C::putText(d, 8, c.getCounter().unit); },
            [](ChannelOptions& c, const cSlaveWrite& v) {
                return setCounter(c, [&v](Counter& counter) {
                    counter.unit = v.text();
                    return true;
                });
            } },
        { "CounterResetTime",
            [](ChannelOptions& c, unsigned char* d) {
                const QTime t = c.getCounter().resetTime;
                // Inverse of resetTimeOf: 13:30 becomes 13 * 256 + 30 = 3358, which is 0x0D1E.
                C::putU16(d, unsigned(t.hour() * 256 + t.minute()));
            },
            [](ChannelOptions& c, const cSlaveWrite& v) {
                return setCounter(c, [&v](Counter& counter) {
                    counter.resetTime = resetTimeOf(v);
                    return true;
                });
            },
            [](const cSlaveWrite& v) { return resetTimeOf(v).isValid(); } },
        { "CounterTimeDelta",
            [](ChannelOptions& c, unsigned char* d) {
                // A delimiter beyond 16 bits reads as its low word, 65537 as 1.
                C::putU16(d, unsigned(c.getCounter().delimiter) & 0xFFFF);
            },
            [](ChannelOptions& c, const cSlaveWrite& v) {
                return setCounter(c, [&v](Counter& counter) {
                    counter.delimiter = v.word();
                    return true;
                });
            },
            // A unit of 0 s would divide the count by zero.
            [](const cSlaveWrite& v) { return v.word() != 0; } },
        // A request for the module's copy, not a setting: nothing is saved.
        { "NeedReadCalibrations",
            [](ChannelOptions& c, unsigned char* d) {
                d[0] = c.needCalibrationRead.load() ? 1 : 0;
            },
            [](ChannelOptions& c, const cSlaveWrite& v) {
                if (v.word() != 0)
                    c.needReadCalibration();
                // False although the request was taken: true would also send the settings to the
                // module and refresh the views.
                return false;
            } },
        { "ProcessReadCalibrations",
            [](ChannelOptions& c, unsigned char* d) { C::putFloat(d, c.calibrationProgress); },
            nullptr },
        { "Status", [](ChannelOptions& c, unsigned char* d) { C::putU16(d, c.channelStatus()); },
            nullptr },
        { "CounterValue",
            [](ChannelOptions& c, unsigned char* d) {
                // A float holds whole numbers exactly only up to 16777216, so larger counts may
                // read rounded.
                C::putFloat(d, float(c.getCurrentCounterValue()));
            },
            nullptr },
        { "CounterFullValue",
            [](ChannelOptions& c, unsigned char* d) {
                C::putFloat(d, float(c.getCounter().totalValue));
            },
            nullptr },
    };
}

} // namespace

// The 0x7FFF mask applies to reads of Dempher and TypeValue: a stored 0x8002 reads as 2. The send
// hook runs before the file is saved; if saving fails, unpackAnalogIn puts the old settings back.
cSlaveAnalogInItems::cSlaveAnalogInItems(ModbusSlaveWorker& handler)
    : Family(handler,
        { "analogInChan", TypeAnalog, &listAnalogIn, &mListAnalogIn,
            // The settings go to the module.
            [](ChannelOptions& c) { c.sendChannelSettings(); }, true,
            &cChannelRecords::packAnalogIn, &cChannelRecords::unpackAnalogIn },
        join({ ownRows(), nameRows(), inputRows<0x7FFF>() }))
{
}

bool cSlaveAnalogInItems::owns(const QString& suffix) const
{
    // Both families on this prefix test the same list, so a suffix added to it moves from here to
    // the calibration items.
    return !ChannelOptions::listCalibrationRegisters.contains(suffix);
}
