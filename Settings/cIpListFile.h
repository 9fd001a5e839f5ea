#pragma once

#include "Core/IpParameter.h"

#include <QList>
#include <QString>

// "./listipaddresses.txt": the device address list as "ListIp", one element
// {"Ip", "Serial", "Name"} per device in list order.
class cIpListFile
{
public:
    cIpListFile() = delete;

    static QString path() { return QStringLiteral("./listipaddresses.txt"); }

    // 0 written, 1 not written.
    static int write(const QString& path, const QList<IpParameter>& list);
    // Appends the devices to `list` (the caller empties it first). 0 read;
    // 1, 2, 4 the layer's result; 8 "ListIp" missing, or an element lacks one
    // of its keys: reading stops there, the devices before it stay appended.
    static int read(const QString& path, QList<IpParameter>* list);
};
