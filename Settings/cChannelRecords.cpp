/*
 * Converts the settings of analog inputs, frequency inputs and analog outputs to JSON and back,
 * and defines the key check that the unpacking relies on. The index forms find the channel in its
 * global list; when packing they also skip a channel that is not enabled, while unpacking fills it
 * all the same. Each unpack checks the required keys before it changes anything, then applies the
 * fields in an order that partly matters, because some setters overwrite what others set. The two
 * kinds of input end by sending their settings when enabled. The caller must hold the lock of the
 * list when it unpacks by index.
 */
#include "Settings/cChannelRecords.h"

#include "Channels/ChannelOptions.h"
#include "Channels/analogOutput.h"
#include "Channels/cChannelLists.h"
#include "Channels/cFreqChannel.h"
#include "Core/registry.h"
#include "Settings/cFileManager.h"

#include <initializer_list>

namespace {

// Used for both writing and reading. Seconds are dropped: 08:30:45 is stored as "08:30" and comes
// back as 08:30:00.
const QString counterTimeFormat = QStringLiteral("hh:mm");

// A missing key or a value that is not a JSON number reads as 0; the string "5" also gives 0.
double num(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1String(key)).toDouble();
}

// A number with a fraction is not rounded but reads as 0, so 2.5 gives 0 and not 2.
int integer(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1String(key)).toInt();
}

QString text(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1String(key)).toString();
}

// Only a JSON boolean counts: the number 1 reads as false. EnShiftCJ is stored as 0 or 1 and is
// therefore read with integer().
bool flag(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1String(key)).toBool();
}

// Null for an index outside the list, so each index form can refuse it with one test.
template <typename T> T* at(const QList<T*>& list, int index)
{
    return index >= 0 && index < list.size() ? list.at(index) : nullptr;
}

} // namespace

// ---- analog input ----------------------------------------------------------

QJsonObject cChannelRecords::packAnalogIn(int index)
{
    const ChannelOptions* input = at(listAnalogIn, index);
    // A bad index and a disabled input give the same empty object, so the caller cannot tell them
    // apart. The reference form packs a disabled input too.
    if (!input || !input->enabled)
        return {};
    return packAnalogIn(*input);
}

QJsonObject cChannelRecords::packAnalogIn(const ChannelOptions& input)
{
    const Counter c = input.getCounter();
    const QJsonObject counter { { QStringLiteral("State"), c.state },
        { QStringLiteral("Delimiter"), int(c.delimiter) }, { QStringLiteral("Unit"), c.unit },
        { QStringLiteral("Name"), c.name },
        { QStringLiteral("ResetTime"), c.resetTime.toString(counterTimeFormat) } };
    // Period is updatePeriod divided by 1000, with a floating divisor that keeps the fraction:
    // 1500 is stored as 1.5. Unpacking hands the stored figure to setUpdatePeriod() without
    // scaling it back.
    return QJsonObject { { QStringLiteral("Slot"), input.slot },
        { QStringLiteral("Type"), int(input.signalType) }, { QStringLiteral("Name"), input.name },
        { QStringLiteral("Units"), input.units },
        { QStringLiteral("ValueMultiplier"), input.valueMultiplier },
        { QStringLiteral("Multiplier"), input.multiplier },
        { QStringLiteral("HigherMeasLimit"), input.higherMeasLimit },
        { QStringLiteral("LowerMeasLimit"), input.lowerMeasLimit },
        { QStringLiteral("Period"), input.updatePeriod / 1000.0 },
        { QStringLiteral("Diapason"), input.diapason },
        { QStringLiteral("SubDiapason"), input.subDiapason },
        { QStringLiteral("ShiftCJ"), double(input.shiftCJ) },
        { QStringLiteral("EnShiftCJ"), input.enShiftCJ ? 1 : 0 },
        { QStringLiteral("Scheme"), input.scheme }, { QStringLiteral("Dempher"), input.dempher },
        { QStringLiteral("RegistrationType"), input.registrationType },
        { QStringLiteral("ValueType"), input.valueType },
        { QStringLiteral("Precision"), input.precision }, { QStringLiteral("Counter"), counter } };
}

bool cChannelRecords::unpackAnalogIn(int index, const QJsonObject& record)
{
    cChannelLists::assertHeld(TypeAnalog);
    ChannelOptions* input = at(listAnalogIn, index);
    // The enabled state is not tested here: a disabled input takes the record too, but its
    // settings are not sent.
    return input && unpackAnalogIn(*input, record);
}

bool cChannelRecords::unpackAnalogIn(ChannelOptions& input, const QJsonObject& o)
{
    input.checkWriter();
    // "Counter" is not in this list. A record without it is accepted and leaves the input's
    // counter as it is.
    if (!cFileManager::hasKeys(o,
            { "Slot", "Type", "Name", "Units", "ValueMultiplier", "HigherMeasLimit",
                "LowerMeasLimit", "Period", "Diapason", "SubDiapason", "ShiftCJ", "EnShiftCJ",
                "Scheme", "Dempher", "RegistrationType", "ValueType", "Precision", "Multiplier" }))
        return false;
    // "Slot" is required but never applied: a record never moves a channel.
    input.setUpdatePeriod(num(o, "Period"));
    input.setName(text(o, "Name"));
    // The type sets its default unit and multiplier; the stored ones follow.
    input.setSignalType(static_cast<unsigned short>(integer(o, "Type")));
    input.setValueType(integer(o, "ValueType"));
    input.setUnits(text(o, "Units"));
    input.setHigherMeasLimit(num(o, "HigherMeasLimit"));
    input.setLowerMeasLimit(num(o, "LowerMeasLimit"));
    input.registrationType = integer(o, "RegistrationType");
    input.setDempher(integer(o, "Dempher"));
    input.setSensorAndSchema(integer(o, "Diapason"), integer(o, "Scheme"));
    input.setSubDiapason(integer(o, "SubDiapason"));
    input.setShiftColdJunction(num(o, "ShiftCJ"));
    // Any number other than 0 switches it on; 2 is passed as 1.
    input.enableColdJunction(integer(o, "EnShiftCJ") != 0 ? 1 : 0);
    input.setPrecision(integer(o, "Precision"));
    // Both multipliers must stay below setSignalType(), which would otherwise put its default over
    // the stored value.
    input.valueMultiplier = num(o, "ValueMultiplier");
    input.multiplier = num(o, "Multiplier");

    if (o.contains(QLatin1String("Counter"))) {
        // The record carries the counter's settings only: the running value,
        // the previous period and the total stay what the input has counted.
        const QJsonObject co = o.value(QLatin1String("Counter")).toObject();
        // The keys inside "Counter" are not checked. A missing one does not keep the old setting:
        // without "Delimiter" the delimiter becomes 0, without "State" the state becomes false.
        Counter c = input.getCounter();
        c.state = flag(co, "State");
        c.delimiter = integer(co, "Delimiter");
        c.unit = text(co, "Unit");
        c.name = text(co, "Name");
        // Text that does not fit the format gives an invalid time, which is packed again as an
        // empty string.
        c.resetTime = QTime::fromString(text(co, "ResetTime"), counterTimeFormat);
        input.setCounter(c);
    }
    // Comes after the last field and the counter, so that one send covers the whole record.
    if (input.enabled)
        input.sendChannelSettings();
    return true;
}

// ---- frequency/discrete input ----------------------------------------------

QJsonObject cChannelRecords::packFreq(int index)
{
    const cFreqChannel* input = at(listFreq, index);
    // As for the analog input, a disabled channel packs to the same empty object as an index
    // outside the list.
    if (!input || !input->enabled)
        return {};
    return packFreq(*input);
}

QJsonObject cChannelRecords::packFreq(const cFreqChannel& input)
{
    // Both limits are written twice, as HigherLimit and LowerLimit and under the MeasLimit names,
    // with equal values. Unpacking requires all four keys.
    return QJsonObject { { QStringLiteral("Slot"), input.slot },
        { QStringLiteral("Type"), int(input.signalType) }, { QStringLiteral("Name"), input.name },
        { QStringLiteral("Units"), input.units },
        { QStringLiteral("HigherLimit"), input.higherMeasLimit },
        { QStringLiteral("LowerLimit"), input.lowerMeasLimit },
        { QStringLiteral("HigherMeasLimit"), input.higherMeasLimit },
        { QStringLiteral("LowerMeasLimit"), input.lowerMeasLimit },
        { QStringLiteral("Period"), input.updatePeriod / 1000.0 },
        { QStringLiteral("Dempher"), double(input.dempher) },
        { QStringLiteral("ImpulseDuration"), double(input.impulseDuration) },
        { QStringLiteral("ImpulseWeight"), double(input.impulseWeight) },
        { QStringLiteral("Function"), int(input.getFunction()) },
        { QStringLiteral("ControllObject"), int(input.getControllObject()) },
        { QStringLiteral("NumberGroup"), input.numberGroup },
        { QStringLiteral("NumberMatchChannel"), input.getNumberMathChannel() },
        { QStringLiteral("NumberUstavka"), input.getNumberUstavka() },
        { QStringLiteral("NumberRelay"), input.getNumberRelay() },
        { QStringLiteral("MessageOn"), input.messageOn },
        { QStringLiteral("MessageOff"), input.messageOff },
        { QStringLiteral("Activity"), input.activity }, { QStringLiteral("Mode"), input.mode },
        { QStringLiteral("ActionTimeeoutOn"), input.actionTimeoutOn },
        { QStringLiteral("ActionTimeeoutOff"), input.actionTimeoutOff },
        { QStringLiteral("TypeImpulse"), input.typeImpulse } };
}

bool cChannelRecords::unpackFreq(int index, const QJsonObject& record)
{
    cChannelLists::assertHeld(TypeFreq);
    cFreqChannel* input = at(listFreq, index);
    return input && unpackFreq(*input, record);
}

bool cChannelRecords::unpackFreq(cFreqChannel& input, const QJsonObject& o)
{
    input.checkWriter();
    // Slot is packed but neither required nor read here. ImpulseDuration and TypeImpulse are read
    // but not required, so a record without them sets 0.
    if (!cFileManager::hasKeys(o,
            { "Type", "Name", "HigherLimit", "LowerLimit", "HigherMeasLimit", "LowerMeasLimit",
                "Units", "Period", "Dempher", "ImpulseWeight", "Function", "ControllObject",
                "NumberGroup", "NumberMatchChannel", "NumberUstavka", "NumberRelay", "MessageOn",
                "MessageOff", "Activity", "Mode", "ActionTimeeoutOn", "ActionTimeeoutOff" }))
        return false;
    input.setSignalType(static_cast<unsigned short>(integer(o, "Type")));
    input.setName(text(o, "Name"));
    input.setHigherMeasLimit(num(o, "HigherLimit"));
    input.setLowerMeasLimit(num(o, "LowerLimit"));
    // The second pair is applied over the first. With HigherLimit 100 and HigherMeasLimit 50, the
    // last call passes 50.
    input.setHigherMeasLimit(num(o, "HigherMeasLimit"));
    input.setLowerMeasLimit(num(o, "LowerMeasLimit"));
    input.setUnits(text(o, "Units"));
    // The record holds no multiplier index, so it is derived from the unit: 1 for exactly "кГц", 0
    // for any other text. It reads input.units and must therefore follow setUnits().
    input.setMultiplierByIndex(input.units == QStringLiteral("кГц") ? 1 : 0);
    input.setUpdatePeriod(num(o, "Period"));
    input.setDempher(integer(o, "Dempher"));
    input.setImpulseDuration(float(num(o, "ImpulseDuration")));
    input.impulseWeight = float(num(o, "ImpulseWeight"));
    // A number outside the kinds would leave the input with no valid one.
    const int function = integer(o, "Function");
    // The test takes Manage as the lowest number and NoneFunc as the highest. A kind added outside
    // that range would be turned into NoneFunc here, just as -1 is.
    input.setFunction(function >= cFreqChannel::Manage && function <= cFreqChannel::NoneFunc
            ? cFreqChannel::FuncType(function)
            : cFreqChannel::NoneFunc);
    const int object = integer(o, "ControllObject");
    // The same rule with GroupObj and NoneObj as the ends of the range: a number outside it
    // becomes NoneObj.
    input.setControllObject(object >= cFreqChannel::GroupObj && object <= cFreqChannel::NoneObj
            ? cFreqChannel::ControlObjType(object)
            : cFreqChannel::NoneObj);
    input.numberGroup = integer(o, "NumberGroup");
    // The key says "Match" where the method says "Math", and the timeout keys below have a doubled
    // "ee". packFreq() writes the same spellings, so correcting one side alone would make this
    // function refuse the records.
    input.setNumberMathChannel(integer(o, "NumberMatchChannel"));
    input.setNumberUstavka(integer(o, "NumberUstavka"));
    input.setNumberRelay(integer(o, "NumberRelay"));
    input.messageOn = text(o, "MessageOn");
    input.messageOff = text(o, "MessageOff");
    input.activity = flag(o, "Activity");
    input.mode = flag(o, "Mode");
    input.actionTimeoutOn = num(o, "ActionTimeeoutOn");
    input.actionTimeoutOff = num(o, "ActionTimeeoutOff");
    input.typeImpulse = integer(o, "TypeImpulse");
    // As for the analog input, the send waits until the last field is in place.
    if (input.enabled)
        input.sendFreqSettings();
    return true;
}

// ---- analog output ---------------------------------------------------------

QJsonObject cChannelRecords::packAnalogOut(int index)
{
    const analogOutput* output = at(listAnalogOut, index);
    // enabled decides whether the output is packed at all, while the "Enable" key carries
    // outputOn. An enabled output that is switched off is packed with Enable false.
    if (!output || !output->enabled)
        return {};
    return packAnalogOut(*output);
}

QJsonObject cChannelRecords::packAnalogOut(const analogOutput& output)
{
    // CurrentValue is written for the reader of the record only; unpackAnalogOut() neither
    // requires nor applies it.
    return QJsonObject { { QStringLiteral("Enable"), output.outputOn },
        { QStringLiteral("Name"), output.name },
        { QStringLiteral("HigherLimit"), output.sourceHigh },
        { QStringLiteral("LowerLimit"), output.sourceLow },
        { QStringLiteral("IndexSource"), output.getSourceIndex() },
        { QStringLiteral("TypeSource"), int(output.getSourceType()) },
        { QStringLiteral("CurrentValue"), output.getCurrentValue() } };
}

bool cChannelRecords::unpackAnalogOut(int index, const QJsonObject& record)
{
    cChannelLists::assertHeld(TypeAnalogOut);
    analogOutput* output = at(listAnalogOut, index);
    return output && unpackAnalogOut(*output, record);
}

bool cChannelRecords::unpackAnalogOut(analogOutput& output, const QJsonObject& o)
{
    output.checkWriter();
    if (!cFileManager::hasKeys(
            o, { "HigherLimit", "LowerLimit", "Enable", "Name", "IndexSource", "TypeSource" }))
        return false;
    output.setSourceHigh(num(o, "HigherLimit"));
    // The span is worked out again after each limit, so it does not stay at the old limits. Going
    // from 0..100 to 50..200, it is 200 - 0 = 200 here and 200 - 50 = 150 after the low limit.
    output.setSourceSpan(output.sourceHigh - output.sourceLow);
    output.setSourceLow(num(o, "LowerLimit"));
    output.setSourceSpan(output.sourceHigh - output.sourceLow);
    output.setOutputOn(flag(o, "Enable"));
    output.setName(text(o, "Name"));
    // Index and type go in together, so the new index is not paired with the old type.
    output.setSource(integer(o, "IndexSource"), InputTypes(integer(o, "TypeSource")));
    // Unlike the two kinds of input, an output gets no explicit send call here.
    return true;
}

// ---- under the names callers use -------------------------------------------

bool cFileManager::hasKeys(const QJsonObject& record, std::initializer_list<const char*> keys)
{
    // Tests presence only. A key that holds null or the wrong type passes and later reads as 0,
    // false or empty text. An empty list of keys gives true.
    for (const char* key : keys) {
        if (!record.contains(QLatin1String(key)))
            return false;
    }
    return true;
}
