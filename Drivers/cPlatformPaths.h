#pragma once

#include <QString>

// Maps the board's absolute paths to where they live on this machine. On the
// board every path is itself; on a desktop or in a test RAVELSTOCK_ROOT=DIR puts
// every absolute platform path under DIR, and RAVELSTOCK_BUS / RAVELSTOCK_RS485
// name the serial lines (usually the ends of pseudo-terminal pairs).
//
// cPlatformPaths: RAVELSTOCK_ROOT puts absolute board paths under a folder;
// RAVELSTOCK_BUS / RAVELSTOCK_RS485 name the serial lines.
class cPlatformPaths
{
public:
    // The platform root, empty on the board.
    static QString root();
    static bool isSandboxed() { return !root().isEmpty(); }

    // An absolute board path ("/udisk/...", "/sys/...") as this machine sees it.
    // Relative paths (the working directory's files) are returned unchanged.
    static QString resolve(const QString& boardPath);

    // Serial device of the internal bus and of the RS-485 line.
    static QString busDevice();
    static QString rs485Device();

    // True when the device exists as a file: a pseudo-terminal is not listed
    // by the serial port enumeration but is a valid line.
    static bool deviceExists(const QString& device);

    // The archive base folder: the SD card's when its block device is present,
    // else "./archive/". Asked anew by every user, as the card may come and go.
    static QString archiveFolder();
};
