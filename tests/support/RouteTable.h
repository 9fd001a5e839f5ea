#pragma once

#include <QByteArray>

// Lines of "/proc/net/route" as the kernel writes them: tab-separated
// columns, each line padded to 127 characters, so the header alone is 128
// bytes. route(): one route with the given destination and gateway (eight
// hex digits, little-endian).
namespace RouteTable {

inline QByteArray line(const QByteArray& columns)
{
    return columns.leftJustified(127, ' ') + '\n';
}

inline QByteArray header()
{
    return line(
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT");
}

inline QByteArray route(const QByteArray& iface, const QByteArray& destination,
    const QByteArray& gateway, const QByteArray& mask = "00000000")
{
    return line(
        iface + '\t' + destination + '\t' + gateway + "\t0003\t0\t0\t0\t" + mask + "\t0\t0\t0");
}

} // namespace RouteTable
