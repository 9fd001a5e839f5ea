/*
 * Builds one record of device paths and texts per board and hands out references to them. Each
 * record is a function-local static, filled on first use and shared from then on, so callers may
 * keep the pointer or reference while the program runs. The second record starts as a copy of the
 * first and overrides what differs.
 */
#include "Drivers/cBoardProfile.h"

#ifndef RAVELSTOCK_BOARD_NAME
// Applies when the build defines no board name. A definition has to be a string literal, because
// QStringLiteral takes it in current().
#define RAVELSTOCK_BOARD_NAME "FIREFLY"
#endif

namespace {

const cBoardProfile& fireflyProfile()
{
    static const cBoardProfile p = [] {
        cBoardProfile b;
        b.name = QStringLiteral("FIREFLY");
        b.initFolderName = QStringLiteral("FIREFLY");
        b.boardModel = QStringLiteral("ROC-3308B-CC+");
        b.busDevice = QStringLiteral("/dev/ttyS0");
        b.rs485Device = QStringLiteral("/dev/ttyS1");
        b.usbRoot = QStringLiteral("/udisk/");
        b.usbStartupFolder = QStringLiteral("/udisk/Ravelstock/");
        b.usbBlockDevice = QStringLiteral("/sys/block/sda/");
        b.sdBlockDevice = QStringLiteral("/sys/block/mmcblk0/");
        b.sdArchiveFolder = QStringLiteral("/sdcard/archive/");
        b.rootFsDfMarker = QStringLiteral("overlayroot");
        b.sdDfMarker = QStringLiteral("mmcblk0p1");
        b.backlightFolder = QStringLiteral("/sys/class/backlight/backlight/");
        b.installedMemoryText = QStringLiteral("УСТАНОВЛЕННАЯ ПАМЯТЬ: 3GB");
        b.usbListedByLs = false;
        b.spiDevice0 = QStringLiteral("/dev/spidev2.0");
        b.spiDevice1 = QStringLiteral("/dev/spidev2.1");
        b.gpioFolder = QStringLiteral("/sys/class/gpio/");
        return b;
    }();
    return p;
}

const cBoardProfile& mydProfile()
{
    static const cBoardProfile p = [] {
        // Fields not assigned below keep the FIREFLY values: sdBlockDevice, sdDfMarker,
        // spiDevice0, spiDevice1 and gpioFolder. A field added to fireflyProfile() alone therefore
        // reaches this row too.
        cBoardProfile b = fireflyProfile();
        b.name = QStringLiteral("MYD");
        b.initFolderName = QStringLiteral("MYD");
        b.boardModel = QStringLiteral("MYD-AM335X");
        b.busDevice = QStringLiteral("/dev/ttyO1");
        b.rs485Device = QStringLiteral("/dev/ttyO3");
        b.usbRoot = QStringLiteral("/media/");
        b.usbStartupFolder = QStringLiteral("/media/sda1/Ravelstock/");
        b.usbBlockDevice = QStringLiteral("/sys/block/sda/");
        b.sdArchiveFolder = QStringLiteral("/media/mmcblk0p1/archive/");
        b.rootFsDfMarker = QStringLiteral("ubi0:rootfs");
        b.backlightFolder = QStringLiteral("/sys/class/backlight/pwm-backlight/");
        b.installedMemoryText = QStringLiteral("УСТАНОВЛЕННАЯ ПАМЯТЬ: 384MB");
        b.usbListedByLs = true;
        return b;
    }();
    return p;
}

} // namespace

const cBoardProfile* cBoardProfile::byName(const QString& name)
{
    // The comparison is exact and case-sensitive, so "myd" yields nullptr.
    if (name == QLatin1String("FIREFLY"))
        return &fireflyProfile();
    if (name == QLatin1String("MYD"))
        return &mydProfile();
    return nullptr;
}

const cBoardProfile& cBoardProfile::current()
{
    static const cBoardProfile* p = byName(QStringLiteral(RAVELSTOCK_BOARD_NAME));
    // A build name that matches no row falls back to FIREFLY.
    return p ? *p : fireflyProfile();
}
