#pragma once

#include <QString>
#include <QStringList>

// The start-up rules for files on a USB stick: software update into "/opt/",
// init scripts into "/etc/init.d/", touch calibration, then "sync". All paths
// are board paths under the platform root; file names from the stick are only
// ever passed to file-system calls or as single arguments, never to a shell.
//
// cUsbStartup (called by main before the window exists): update files of the
// stick's Ravelstock/update go to "/opt/" only where no file or link of that
// name is there; the board's init folder replaces files in "/etc/init.d/"
// (remove + copy, file-system calls), then one chmod 755 with the expanded S*
// list as arguments; "ts_calibrate" only with ts_calib.txt; always "sync". Only
// regular files of the stick are taken (no links, folders, devices, pipes); no
// name ever reaches a shell.
class cUsbStartup
{
public:
    // Applies every rule in order.
    static void apply();

    // Copies each plain file of the update folder into "/opt/" unless a file
    // (or link) of that name is already there. Returns the names copied.
    static QStringList copyUpdateFiles();
    // Replaces each plain file of the board's init folder in "/etc/init.d/" and
    // makes the "S*" scripts executable. Returns the names replaced.
    static QStringList replaceInitScripts();
    // Runs "ts_calibrate" and waits when the marker file is on the stick.
    static bool runTouchCalibration();

private:
    // Plain files of a folder: no folders, links, devices or pipes.
    static QStringList plainFiles(const QString& folder);
};
