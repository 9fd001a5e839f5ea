/*
 * Turns a Modbus channel into a flat JSON object and applies such an object back. The index forms
 * only find the channel in listMbChannels and hand it to the object forms, which do the work.
 * Packing reads the channel's fields, while unpacking goes through its setters, in an order that
 * matters for the register count and for switching the channel on.
 */
#include "Settings/cModbusChannelRecord.h"

#include "Channels/cChannelLists.h"
#include "Channels/cMb_channel.h"
#include "Core/registry.h"
#include "Settings/cFileManager.h"

#include <QStringList>

namespace {

// IsFloat and ByteOrder are packed but not demanded here: a record without them is still applied,
// and toInt() then yields 0 for both.
const QStringList& requiredKeys()
{
    static const QStringList keys { QStringLiteral("Name"), QStringLiteral("UpdatePeriod"),
        QStringLiteral("AddressChModbus"), QStringLiteral("CountRegisterModbus"),
        QStringLiteral("Activity"), QStringLiteral("AddressFirst"), QStringLiteral("Function"),
        QStringLiteral("ModbusUnit"), QStringLiteral("HigherLimitModbus"),
        QStringLiteral("LowerLimitModbus") };
    return keys;
}

} // namespace

QJsonObject cModbusChannelRecord::pack(int index)
{
    if (index < 0 || index >= listMbChannels.size() || !listMbChannels.at(index))
        return QJsonObject();
    return pack(*listMbChannels.at(index));
}

QJsonObject cModbusChannelRecord::pack(const cMb_channel& channel)
{
    QJsonObject o;
    o.insert(QStringLiteral("Name"), channel.name);
    // Divided as double to keep the fraction: 1500 goes out as 1.5, where integer division would
    // give 1.
    o.insert(QStringLiteral("UpdatePeriod"), double(channel.updatePeriod) / 1000.0);
    o.insert(QStringLiteral("AddressChModbus"), channel.slaveAddress);
    o.insert(QStringLiteral("CountRegisterModbus"), channel.registerCount);
    o.insert(QStringLiteral("Activity"), channel.enabled.load());
    o.insert(QStringLiteral("AddressFirst"), channel.firstRegister);
    o.insert(QStringLiteral("Function"), channel.mbFunction);
    o.insert(QStringLiteral("ModbusUnit"), channel.units);
    o.insert(QStringLiteral("IsFloat"), channel.dataType);
    o.insert(QStringLiteral("ByteOrder"), channel.GetByteOrder());
    o.insert(QStringLiteral("HigherLimitModbus"), channel.higherMeasLimit);
    o.insert(QStringLiteral("LowerLimitModbus"), channel.lowerMeasLimit);
    return o;
}

bool cModbusChannelRecord::unpack(int index, const QJsonObject& record)
{
    cChannelLists::assertHeld(TypeModbus);
    if (index < 0 || index >= listMbChannels.size() || !listMbChannels.at(index))
        return false;
    return unpack(*listMbChannels.at(index), record);
}

bool cModbusChannelRecord::unpack(cMb_channel& channel, const QJsonObject& record)
{
    channel.checkWriter();
    // The whole key check runs before the first setter, so an incomplete record leaves the
    // channel's settings untouched. Only presence is tested: a key whose value has the wrong type
    // passes and is read as 0, false or an empty string.
    for (const QString& key : requiredKeys()) {
        if (!record.contains(key))
            return false;
    }
    channel.setName(record.value(QStringLiteral("Name")).toString());
    channel.setUpdatePeriod(record.value(QStringLiteral("UpdatePeriod")).toDouble());
    channel.setSlaveAddress(record.value(QStringLiteral("AddressChModbus")).toInt());
    // Held back until Function is set, since the bound below is computed from channel.mbFunction,
    // which would still be the old one here.
    const int count = record.value(QStringLiteral("CountRegisterModbus")).toInt();
    channel.setFirstRegister(record.value(QStringLiteral("AddressFirst")).toInt());
    channel.setMbFunction(record.value(QStringLiteral("Function")).toInt());
    // A count beyond one reply's payload would overrun it.
    channel.setRegisterCount(cMb_channel::boundedCount(channel.mbFunction, count));
    channel.setDataType(record.value(QStringLiteral("IsFloat")).toInt());
    channel.SetByteOrder(record.value(QStringLiteral("ByteOrder")).toInt());
    channel.setUnits(record.value(QStringLiteral("ModbusUnit")).toString());
    channel.setHigherMeasLimit(record.value(QStringLiteral("HigherLimitModbus")).toDouble());
    channel.setLowerMeasLimit(record.value(QStringLiteral("LowerLimitModbus")).toDouble());
    channel.setEnable(record.value(QStringLiteral("Activity")).toBool());
    return true;
}
