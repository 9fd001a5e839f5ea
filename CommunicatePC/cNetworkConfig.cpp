/*
 * Turns a stored network record into the argument lists of the board's tools, and reads a gateway
 * back from the kernel's route table. Dotted addresses pass through one parser that gives a 32-bit
 * number with the first part in the top byte, so the mask test and the broadcast address are plain
 * bit arithmetic. configSequence puts the checks together and fixes the order in which the
 * commands have to run. Nothing is stored between calls.
 */
#include "CommunicatePC/cNetworkConfig.h"

#include "Core/cSystemOptions.h"

namespace {
bool isAsciiAlnum(QChar c)
{
    // Plain ranges instead of QChar's own letter test, which also accepts Cyrillic letters and the
    // digits of other scripts.
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

// The four parts of a dotted address, or false.
bool parseIPv4(const QString& text, quint32* value)
{
    // split keeps empty parts, so "1.2.3.4." gives five parts and is refused here, while "1..2.3"
    // gives four and fails on the empty one below.
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    quint32 result = 0;
    for (const QString& part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return false;
        // A leading zero reads as octal to inet_aton.
        if (part.size() > 1 && part.at(0) == QLatin1Char('0'))
            return false;
        for (QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        // With one to three plain digits the conversion can neither fail nor overflow; 999 is the
        // largest value that gets this far.
        const uint byte = part.toUInt();
        if (byte > 255)
            return false;
        result = (result << 8) | byte;
    }
    *value = result;
    return true;
}

QString formatIPv4(quint32 value)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(value >> 24)
        .arg((value >> 16) & 0xFF)
        .arg((value >> 8) & 0xFF)
        .arg(value & 0xFF);
}
} // namespace

bool cNetworkConfig::isInterfaceName(const QString& name)
{
    // Linux keeps interface names in 16 bytes including the closing zero, hence 15.
    if (name.isEmpty() || name.size() > 15)
        return false;
    for (QChar c : name)
        if (!isAsciiAlnum(c) && c != QLatin1Char('.') && c != QLatin1Char('-')
            && c != QLatin1Char('_'))
            return false;
    // "." and ".." are folder names, not interfaces.
    return name != QLatin1String(".") && name != QLatin1String("..");
}

bool cNetworkConfig::isIPv4(const QString& address)
{
    quint32 value;
    return parseIPv4(address, &value);
}

bool cNetworkConfig::isNetmask(const QString& mask)
{
    quint32 value;
    if (!parseIPv4(mask, &value))
        return false;
    const quint32 inverted = ~value;
    return (inverted & (inverted + 1)) == 0;
}

bool cNetworkConfig::isHostname(const QString& name)
{
    if (name.isEmpty() || name.size() > 253)
        return false;
    // Empty labels survive the split, so a dot at either end or two in a row is refused below.
    const QStringList labels = name.split(QLatin1Char('.'));
    for (const QString& label : labels) {
        if (label.isEmpty() || label.size() > 63)
            return false;
        if (label.startsWith(QLatin1Char('-')) || label.endsWith(QLatin1Char('-')))
            return false;
        for (QChar c : label)
            if (!isAsciiAlnum(c) && c != QLatin1Char('-'))
                return false;
    }
    return true;
}

QString cNetworkConfig::broadcastAddress(const QString& address, const QString& mask)
{
    quint32 a;
    quint32 m;
    if (!parseIPv4(address, &a) || !isNetmask(mask) || !parseIPv4(mask, &m))
        return QString();
    return formatIPv4(a | ~m);
}

QList<cNetworkCommand> cNetworkConfig::configSequence(const networkSettings& record)
{
    QList<cNetworkCommand> commands;
    // Comes first in both modes: a DHCP client still running could replace the address set below.
    commands.append({ QStringLiteral("killall"), { QStringLiteral("dhcpcd") } });
    const bool nameOk = isInterfaceName(record.name);
    const bool fixed = record.type == 1;
    if (fixed) {
        // An empty result covers a bad address and a bad mask alike, so neither needs a check of
        // its own.
        const QString broadcast = broadcastAddress(record.address, record.mask);
        if (nameOk && !broadcast.isEmpty())
            commands.append({ QStringLiteral("ifconfig"),
                { record.name, record.address, QStringLiteral("netmask"), record.mask,
                    QStringLiteral("broadcast"), broadcast } });
        // Follows the address, because the kernel refuses a gateway it cannot reach through a
        // configured network.
        if (isIPv4(record.gateway))
            commands.append({ QStringLiteral("route"),
                { QStringLiteral("add"), QStringLiteral("default"), QStringLiteral("gw"),
                    record.gateway } });
    } else if (nameOk) {
        // Clears the old fixed address. Types other than 0 and 1 also come here, but dhcpcd is
        // started for type 0 alone.
        commands.append({ QStringLiteral("ifconfig"), { record.name, QStringLiteral("0.0.0.0") } });
    }
    if (nameOk)
        commands.append({ QStringLiteral("ifconfig"), { record.name, QStringLiteral("up") } });
    if (record.type == 0 && nameOk)
        commands.append({ QStringLiteral("dhcpcd"), { record.name } });
    if (isHostname(record.hostname))
        commands.append({ QStringLiteral("hostname"), { record.hostname } });
    return commands;
}

QList<cNetworkCommand> cNetworkConfig::offSequence(const QString& interfaceName)
{
    if (!isInterfaceName(interfaceName))
        return {};
    return { { QStringLiteral("ifdown"), { interfaceName } } };
}

namespace {
// The columns of the first route line, empty without one. Columns are
// counted, not bytes, so an interface name of any length reads right.
QList<QByteArray> firstRoute(const QByteArray& table)
{
    const QList<QByteArray> lines = table.split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        // simplified turns the tabs into single spaces and trims the ends, so the empty text after
        // the last line break yields one column and is passed over.
        const QList<QByteArray> columns = lines.at(i).simplified().split(' ');
        if (columns.size() >= 3)
            return columns;
    }
    return {};
}
} // namespace

bool cNetworkConfig::hasRoute(const QByteArray& table)
{
    return !firstRoute(table).isEmpty();
}

QString cNetworkConfig::routeGateway(const QByteArray& table)
{
    const QList<QByteArray> route = firstRoute(table);
    if (route.isEmpty())
        return QString();
    // A short column is filled with zeros on the right, so that four pairs can be cut from it:
    // "0101A8" becomes "0101A800" and reads as 0.168.1.1.
    const QByteArray hex = route.at(2).left(8).leftJustified(8, '0');
    QStringList parts;
    for (int b = 3; b >= 0; --b) {
        bool ok = false;
        const uint byte = hex.mid(2 * b, 2).toUInt(&ok, 16);
        parts << QString::number(ok ? byte : 0);
    }
    return parts.join(QLatin1Char('.'));
}

QString cNetworkConfig::logText(const networkSettings& record, const QString& dhcpAddress)
{
    QString text = QStringLiteral("Установлен Ethernet: ") + record.name + QLatin1Char(' ');
    if (record.type == 1)
        text += record.address;
    else
        text += QStringLiteral("dhcp ") + dhcpAddress;
    return text;
}
