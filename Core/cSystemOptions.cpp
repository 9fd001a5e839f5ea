/*
 * Builds the settings record with its defaults and converts between picker positions and channels.
 * Both conversions add up the same fixed block sizes in the same order, so a change to the blocks
 * must be made in both. Apart from the outputs flag, only TypeModbusRTU alters how they map.
 */
#include "Core/cSystemOptions.h"

#include "Core/cLineSettingsRules.h"

namespace {

networkSettings defaultInterface(const char* name, const char* address, const char* gateway)
{
    networkSettings n;
    n.type = 1;
    n.name = QLatin1String(name);
    n.address = QLatin1String(address);
    n.mask = QStringLiteral("255.255.255.0");
    n.gateway = QLatin1String(gateway);
    n.hostname = QStringLiteral("Ravelstock");
    return n;
}

} // namespace

cSystemOptions::cSystemOptions()
    : manufactureDate(2020, 7, 29)
    , ethernet0(defaultInterface("eth0", "10.12.13.5", "10.12.13.255"))
    , ethernet1(defaultInterface("eth1", "192.168.254.5", "192.168.254.255"))
    , baudRates(cLineSettingsRules::baudRates())
    , startTime(QDate(2000, 1, 1), QTime(0, 0, 0), Qt::LocalTime)
    , channelColors(
          { QColor(13, 163, 140), QColor(66, 66, 165), QColor(232, 76, 61), QColor(43, 62, 76),
              QColor(225, 115, 27), QColor(120, 0, 120), QColor(0, 180, 92), QColor(28, 32, 154) })
    , channelColorsLight({ QColor(51, 234, 204), QColor(100, 100, 219), QColor(255, 131, 119),
          QColor(81, 117, 142), QColor(239, 155, 91), QColor(198, 61, 198), QColor(27, 229, 128),
          QColor(56, 62, 255) })
{
}

// The by-value argument is a copy of the source, so self-assignment works and its strings can be
// moved out. A new field reaches the target only if it is added here, while copy construction
// takes every field.
cSystemOptions& cSystemOptions::operator=(cSystemOptions other)
{
    Display = other.Display;
    Arrows = other.Arrows;
    XRange = other.XRange;
    Autoscale = other.Autoscale;
    Brightness = other.Brightness;
    DateFormatIndex = other.DateFormatIndex;
    TimeFormatIndex = other.TimeFormatIndex;
    SN = other.SN;
    manufactureDate = other.manufactureDate;
    TypeRavelstock = other.TypeRavelstock;
    Modbus = other.Modbus;
    ModbusMaster = other.ModbusMaster;
    TypeModbusRTU = other.TypeModbusRTU;
    ftpUser = std::move(other.ftpUser);
    ftpPassword = std::move(other.ftpPassword);
    return *this;
}

int cSystemOptions::storeBrightness(int percent)
{
    // Zero is replaced before the clamp: with 80 stored, 0 gives 80, 5 gives 10 and 130 gives 100.
    const int wanted = percent == 0 ? Brightness : percent;
    // The percentage is kept within its own range; the raw maximum of the
    // backlight only scales it, so a small maximum cannot shrink the setting.
    Brightness = qBound(minBrightness, wanted, maxBrightness);
    return Brightness;
}

QPair<InputTypes, int> cSystemOptions::getChannelIdentifierFromChannelList(
    int position, bool withoutOutputs) const
{
    const QPair<InputTypes, int> none(TypeNone, -1);
    // Position 0 is the empty entry, so position 25 gives c = 24, the first frequency channel.
    const int c = position - 1;
    if (c < 0)
        return none;
    if (c < analogBlock)
        return { TypeAnalog, c };
    if (c < analogBlock + freqBlock)
        return { TypeFreq, c - analogBlock };
    // The first offset of the block being tested. Position 61 gives c = 60: output 0 with outputs
    // listed, Modbus channel 0 without them while the role is 2.
    int next = analogBlock + freqBlock;
    if (!withoutOutputs) {
        if (c < next + outputBlock)
            return { TypeAnalogOut, c - next };
        next += outputBlock;
    }
    // In other roles the block keeps its six places, so a position in it yields none and not a
    // computed channel.
    if (c < next + modbusBlock)
        return TypeModbusRTU == 2 ? QPair<InputTypes, int>(TypeModbus, c - next) : none;
    next += modbusBlock;
    if (c < next + mathBlock)
        return { TypeMath, c - next };
    return none;
}

// The index is not checked and must lie within its kind's block: frequency index 36 would give 61,
// the first output's place.
int cSystemOptions::getComboIndexFromChannelIndex(
    int index, InputTypes kind, bool withoutOutputs) const
{
    const int modbusStart = 1 + analogBlock + freqBlock + (withoutOutputs ? 0 : outputBlock);
    switch (kind) {
    case TypeAnalog:
    // A counter shares the place of the analog input with its index, so converting that position
    // back gives TypeAnalog.
    case TypeCounter:
        return index + 1;
    case TypeFreq:
        return index + 1 + analogBlock;
    case TypeAnalogOut:
        return withoutOutputs ? 0 : index + 1 + analogBlock + freqBlock;
    case TypeModbus:
        return TypeModbusRTU == 2 ? index + modbusStart : 0;
    case TypeMath:
        return index + modbusStart + modbusBlock;
    case TypeNone:
        break;
    }
    return 0;
}

int cSystemOptions::getComboIndexFromChannelIndex(
    QPair<InputTypes, int> channel, bool withoutOutputs) const
{
    return getComboIndexFromChannelIndex(channel.second, channel.first, withoutOutputs);
}
