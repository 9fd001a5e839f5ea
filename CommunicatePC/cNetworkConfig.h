#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct networkSettings;

// One board tool with its arguments, never joined into a shell line.
struct cNetworkCommand
{
    QString program;
    QStringList arguments;

    bool operator==(const cNetworkCommand& other) const
    {
        return program == other.program && arguments == other.arguments;
    }
};

// What applying a network record means, without running anything: the
// checks every value passes before it reaches a tool, the broadcast address,
// and the command sequence of one pass.
//
// cNetworkConfig (static, no I/O): the checks of interface name, IPv4 address,
// netmask (contiguous), host name (ASCII, RFC 1123 labels), the broadcast
// address (address | ~mask) and the argument lists of one pass ("killall
// dhcpcd"; "ifconfig" address or 0.0.0.0; "route add default gw"; "ifconfig
// up"; "dhcpcd"; "hostname"). A command whose value fails its check is left
// out; the others run. The gateway of the routing table's first route.
class cNetworkConfig
{
public:
    // Letters, digits, ".", "-", "_", 1 to 15 characters.
    static bool isInterfaceName(const QString& name);
    // Four decimal parts 0..255, no leading zeros, nothing else.
    static bool isIPv4(const QString& address);
    // A dotted IPv4 mask whose one bits are contiguous from the top.
    static bool isNetmask(const QString& mask);
    // ASCII letters, digits, "-" and "."; labels of 1..63 characters that
    // neither begin nor end with "-"; 253 characters at most.
    static bool isHostname(const QString& name);

    // address | ~mask; empty when either is not valid.
    static QString broadcastAddress(const QString& address, const QString& mask);

    // The pass for the record: "killall dhcpcd", the address (fixed) or
    // 0.0.0.0 (DHCP), "up", "dhcpcd" (DHCP), "hostname". A command with a value
    // that fails its check is left out; the others stay.
    static QList<cNetworkCommand> configSequence(const networkSettings& record);
    // "ifdown" for the interface; empty for an invalid name.
    static QList<cNetworkCommand> offSequence(const QString& interfaceName);

    // The routing table ("/proc/net/route"): a header line, then one line of
    // tab-separated columns per route, the gateway third, as eight hex digits
    // of the address in little-endian byte order. hasRoute: at least one route
    // line. routeGateway: the gateway of the first route line as dotted text
    // ("0101A8C0" gives "192.168.1.1"; a pair that is not hex counts as 0),
    // empty when there is no route line.
    static bool hasRoute(const QByteArray& table);
    static QString routeGateway(const QByteArray& table);

    // The event log line of a finished pass. dhcpAddress is the address the
    // interface holds after DHCP (may be empty).
    static QString logText(const networkSettings& record, const QString& dhcpAddress);
};
