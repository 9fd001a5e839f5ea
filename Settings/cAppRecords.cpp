/*
 * Converts one setpoint or one computed channel to a flat JSON object and back. The index forms
 * find the object in its global list and pass it to the reference forms, which do the conversion.
 * Unpacking checks the required keys before it changes any field, so a refused record leaves the
 * object as it was; after that check nothing returns false. Pack and unpack share their key names,
 * so a key renamed on one side must be renamed on the other.
 */
#include "Settings/cAppRecords.h"

#include "Channels/Ustavka.h"
#include "Channels/cChannelLists.h"
#include "Channels/cMathChannel.h"
#include "Core/registry.h"
#include "Settings/cFileManager.h"

#include <initializer_list>

namespace {

QJsonValue value(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1String(key));
}

// Turns a bad index into null, which the callers answer with an empty object or false. With 3
// entries, 0 to 2 are valid, while -1 and 3 give null.
template <typename T> T* at(const QList<T*>& list, int index)
{
    return index >= 0 && index < list.size() ? list.at(index) : nullptr;
}

} // namespace

QJsonObject cAppRecords::packUstavka(int index)
{
    const Ustavka* setpoint = at(listUstavok, index);
    return setpoint ? packUstavka(*setpoint) : QJsonObject();
}

QJsonObject cAppRecords::packUstavka(const Ustavka& u)
{
    // The enums are stored as plain numbers, so renumbering their values would change the meaning
    // of records already saved.
    return QJsonObject { { QStringLiteral("Identifikator"), u.name },
        { QStringLiteral("UstavkaChannel"), u.getChannelIndex() },
        { QStringLiteral("ChannelType"), int(u.getChannelType()) },
        { QStringLiteral("TypeFix"), int(u.getTypeFix()) },
        { QStringLiteral("StateHiValue"), u.getValue() },
        { QStringLiteral("lowHisteresis"), u.getHysteresis() },
        { QStringLiteral("numRelayUp"), u.getNumRelay() },
        { QStringLiteral("MessInHigh"), u.messOn }, { QStringLiteral("MessNormHigh"), u.messOff },
        { QStringLiteral("KvitirUp"), u.kvitir },
        { QStringLiteral("TimeUpdate"), double(u.getTimeUpdate()) },
        { QStringLiteral("Kp"), double(u.getKp()) }, { QStringLiteral("Ki"), double(u.getKi()) },
        { QStringLiteral("Kd"), double(u.getKd()) }, { QStringLiteral("dT"), double(u.getDT()) } };
}

bool cAppRecords::unpackUstavka(int index, const QJsonObject& record)
{
    // Only the index form checks the mutex. The reference form makes no such check, so it can also
    // fill an object that is in no list.
    mListUstvok.assertHeld("changing a setpoint by its index");
    Ustavka* setpoint = at(listUstavok, index);
    return setpoint && unpackUstavka(*setpoint, record);
}

bool cAppRecords::unpackUstavka(Ustavka& u, const QJsonObject& o)
{
    // The PID keys are not required. A missing one does not refuse the record but reads as 0.
    if (!cFileManager::hasKeys(o,
            { "Identifikator", "UstavkaChannel", "ChannelType", "TypeFix", "StateHiValue",
                "lowHisteresis", "numRelayUp", "MessInHigh", "MessNormHigh", "KvitirUp",
                "TimeUpdate" }))
        return false;
    auto f = [&](const char* key) { return float(value(o, key).toDouble()); };
    // Older records carry the period as "DT"; "dT" wins when the whole PID
    // set is there.
    u.setPID(f("Kp"), f("Ki"), f("Kd"), f("DT"));
    u.kvitir = value(o, "KvitirUp").toBool();
    u.messOn = value(o, "MessInHigh").toString();
    u.messOff = value(o, "MessNormHigh").toString();
    u.setTimeUpdate(f("TimeUpdate"));
    // With DT 2 and dT 5 the second call passes 5. If Ki is missing, this call is skipped and the
    // first one stands, with Ki 0 and the period 2.
    if (cFileManager::hasKeys(o, { "Kp", "Ki", "Kd", "dT" }))
        u.setPID(f("Kp"), f("Ki"), f("Kd"), f("dT"));
    u.setUstavka(value(o, "Identifikator").toString(), value(o, "UstavkaChannel").toInt(),
        InputTypes(value(o, "ChannelType").toInt()),
        Ustavka::TypeFixEnum(value(o, "TypeFix").toInt()), value(o, "StateHiValue").toDouble(),
        value(o, "lowHisteresis").toDouble(), value(o, "numRelayUp").toInt());
    return true;
}

QJsonObject cAppRecords::packMathChannel(int index)
{
    const cMathChannel* channel = at(listMath, index);
    return channel ? packMathChannel(*channel) : QJsonObject();
}

QJsonObject cAppRecords::packMathChannel(const cMathChannel& c)
{
    // value() gives a default past the end, so all four X keys are written even for a shorter
    // list: arguments 5 and 7 become 5, 7, 0, 0.
    return QJsonObject { { QStringLiteral("Name"), c.name },
        { QStringLiteral("MathString"), c.GetMathString() },
        { QStringLiteral("MathUnit"), c.units },
        { QStringLiteral("HigherMeasureLimit"), c.higherMeasLimit },
        { QStringLiteral("LowerMeasureLimit"), c.lowerMeasLimit },
        { QStringLiteral("X1"), c.arguments.value(0) },
        { QStringLiteral("X2"), c.arguments.value(1) },
        { QStringLiteral("X3"), c.arguments.value(2) },
        { QStringLiteral("X4"), c.arguments.value(3) } };
}

bool cAppRecords::unpackMathChannel(int index, const QJsonObject& record)
{
    cChannelLists::assertHeld(TypeMath);
    cMathChannel* channel = at(listMath, index);
    return channel && unpackMathChannel(*channel, record);
}

bool cAppRecords::unpackMathChannel(cMathChannel& c, const QJsonObject& o)
{
    c.checkWriter();
    if (!cFileManager::hasKeys(o,
            { "Name", "MathString", "MathUnit", "HigherMeasureLimit", "LowerMeasureLimit", "X1",
                "X2", "X3", "X4" }))
        return false;
    c.setName(value(o, "Name").toString());
    // A formula that fails its trial keeps the previous one; the record stands.
    c.SetMathEquation(value(o, "MathString").toString());
    c.setUnits(value(o, "MathUnit").toString());
    c.setHigherMeasLimit(value(o, "HigherMeasureLimit").toDouble());
    c.setLowerMeasLimit(value(o, "LowerMeasureLimit").toDouble());
    // The order must match packMathChannel, where X1 is argument 0 and X4 is argument 3.
    c.setArguments({ value(o, "X1").toInt(), value(o, "X2").toInt(), value(o, "X3").toInt(),
        value(o, "X4").toInt() });
    return true;
}
