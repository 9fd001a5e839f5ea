#pragma once

#include <QString>

// Everything that differs between the boards the recorder ships on. The build
// picks one row of the table (RAVELSTOCK_BOARD); code asks the profile instead
// of testing the board itself.
//
// cBoardProfile: one table row per board (FIREFLY, MYD) with every device path
// and board difference; -DRAVELSTOCK_BOARD picks the row.
struct cBoardProfile
{
    QString name; // "FIREFLY" or "MYD"
    QString initFolderName; // folder of init scripts on the stick
    QString boardModel; // model text sent to the PC program
    QString busDevice; // internal bus to the slot modules
    QString rs485Device; // external RS-485 line
    QString usbRoot; // stick mount point ("/udisk/" or "/media/")
    QString usbStartupFolder; // "Ravelstock/" folder of the start-up files
    QString usbBlockDevice; // present while a stick is plugged in
    QString sdBlockDevice; // present while an SD card is plugged in
    QString sdArchiveFolder; // archive folder on the SD card
    QString rootFsDfMarker; // "df -h" line of the internal root file system
    QString sdDfMarker; // "df -h" line of the SD card partition
    QString backlightFolder; // sysfs backlight of the panel
    QString installedMemoryText; // splash text before "df -h" answers
    bool usbListedByLs = false; // sticks found by "ls /media" instead of sysfs
    QString spiDevice0;
    QString spiDevice1;
    QString gpioFolder;

    // The profile this binary was built for.
    static const cBoardProfile& current();
    // A row of the table by name; nullptr for an unknown name.
    static const cBoardProfile* byName(const QString& name);
};
