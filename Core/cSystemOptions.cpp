#include "Core/cSystemOptions.h"

#include "Core/cLineSettingsRules.h"

#include "Channels/cParrentChannel.h"
#include "Drivers/cBoardProfile.h"
#include "Drivers/cPlatformPaths.h"
#include "Channels/cChannelLists.h"

#include <QDebug>
#include <QFile>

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

// The raw maximum of the backlight, or 100 when the file is missing, unreadable
// or holds no positive integer (a 0 there would switch the panel dark).
int readBacklightMaximum(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 100;
    bool ok = false;
    const int value = file.read(64).trimmed().toInt(&ok);
    if (!ok || value <= 0) {
        qDebug() << "Backlight maximum unusable in" << path << "- using 100";
        return 100;
    }
    return value;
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

void cSystemOptions::updateBrightness(int percent)
{
    const int wanted = percent == 0 ? Brightness : percent;
    // The percentage is kept within its own range; the raw maximum of the
    // backlight only scales it, so a small maximum cannot shrink the setting.
    Brightness = qBound(minBrightness, wanted, maxBrightness);

    const QString folder = cPlatformPaths::resolve(cBoardProfile::current().backlightFolder);
    const int maximum = readBacklightMaximum(folder + QStringLiteral("max_brightness"));
    const int raw = qMax(1, static_cast<int>(Brightness / 100.0 * maximum));

    QFile file(folder + QStringLiteral("brightness"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qDebug() << "Backlight not writable:" << file.fileName();
        return;
    }
    file.write(QByteArray::number(raw));
}

namespace {

// The fixed blocks of the channel numbering.
constexpr int analogBlock = 24;
constexpr int freqBlock = 36;
constexpr int outputBlock = 24;
constexpr int modbusBlock = 6;
constexpr int mathBlock = 8;

QString placeholderText()
{
    return QStringLiteral("ОТСУТСТВУЕТ");
}

// Appends the block of one kind: a text per channel, then placeholders up to
// the block's size, so that every later position stays where it is whatever
// the list holds.
void appendBlock(QStringList& out, InputTypes kind, int blockSize, const QString& tag,
    const QString& separator, bool withState)
{
    int added = 0;
    cChannelLists::forEachChannel(kind, [&](int index, cParrentChannel& channel) {
        if (added >= blockSize)
            return;
        QString text = channel.name + QStringLiteral(" (") + tag + QString::number(index + 1);
        if (withState) {
            text
                += separator + (channel.enabled ? QStringLiteral("ВКЛ.") : QStringLiteral("ОТКЛ."));
        } else {
            text += QLatin1Char(')');
        }
        out << text;
        ++added;
    });
    for (; added < blockSize; ++added)
        out << placeholderText();
}

} // namespace

QStringList cSystemOptions::formChannelsList(bool withoutOutputs) const
{
    QStringList out;
    out << QStringLiteral("НЕ ВЫБРАН");
    const QString bar = QStringLiteral(") | ");
    appendBlock(out, TypeAnalog, analogBlock, QStringLiteral("AIn"), bar, true);
    appendBlock(out, TypeFreq, freqBlock, QStringLiteral("Freq"), bar, true);
    if (!withoutOutputs)
        appendBlock(out, TypeAnalogOut, outputBlock, QStringLiteral("AOut"), bar, true);
    if (TypeModbusRTU == 2) {
        appendBlock(out, TypeModbus, modbusBlock, QStringLiteral("Modbus"), bar, true);
    } else {
        for (int i = 0; i < modbusBlock; ++i)
            out << placeholderText();
    }
    appendBlock(out, TypeMath, mathBlock, QStringLiteral("Math"), QString(), false);
    return out;
}

QPair<InputTypes, int> cSystemOptions::getChannelIdentifierFromChannelList(
    int position, bool withoutOutputs) const
{
    const QPair<InputTypes, int> none(TypeNone, -1);
    const int c = position - 1;
    if (c < 0)
        return none;
    if (c < analogBlock)
        return { TypeAnalog, c };
    if (c < analogBlock + freqBlock)
        return { TypeFreq, c - analogBlock };
    int next = analogBlock + freqBlock;
    if (!withoutOutputs) {
        if (c < next + outputBlock)
            return { TypeAnalogOut, c - next };
        next += outputBlock;
    }
    if (c < next + modbusBlock)
        return TypeModbusRTU == 2 ? QPair<InputTypes, int>(TypeModbus, c - next) : none;
    next += modbusBlock;
    if (c < next + mathBlock)
        return { TypeMath, c - next };
    return none;
}

int cSystemOptions::getComboIndexFromChannelIndex(
    int index, InputTypes kind, bool withoutOutputs) const
{
    const int modbusStart = 1 + analogBlock + freqBlock + (withoutOutputs ? 0 : outputBlock);
    switch (kind) {
    case TypeAnalog:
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

cParrentChannel* cSystemOptions::getChannelFromChannelIndex(InputTypes kind, int index) const
{
    cParrentChannel* found = nullptr;
    cChannelLists::withChannel(kind, index, [&](cParrentChannel& channel) { found = &channel; });
    return found;
}

cParrentChannel* cSystemOptions::getChannelFromChannelIndex(QPair<InputTypes, int> channel) const
{
    return getChannelFromChannelIndex(channel.first, channel.second);
}
