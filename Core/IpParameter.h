/*
 * Holds one address entry as three plain strings that are compared by value.
 */
#pragma once

#include <QString>

// One device of the network address list.
class IpParameter
{
public:
    IpParameter() = default;
    IpParameter(const QString& ip, const QString& serial, const QString& name)
        : ip(ip)
        , serial(serial)
        , name(name)
    {
    }

    // All three must match exactly, so one address under two names makes two different entries.
    bool operator==(const IpParameter& o) const
    {
        return ip == o.ip && serial == o.serial && name == o.name;
    }

    QString ip;
    QString serial;
    QString name;
};
