#pragma once

#include <QByteArray>
#include <QFileInfoList>
#include <QString>
#include <QStringList>

// Free space of the archive storage and the rotation of finished hours.
//
// cFreeSpace, getFreeMem, removeOldFiles: the "df -h" parse (K, M, G, T),
// statvfs of the folder when df has no line for it, -1 when neither knows.
class cFreeSpace
{
public:
    // The available megabytes of the "df -h" line that holds marker: the
    // third field after the marker, cut before the first "%", with the unit
    // suffix K, M, G or T. -1 when the report has no such line or too few fields.
    static float parseDf(const QByteArray& report, const QString& marker);
    // Free megabytes of the file system holding path (statvfs); -1 when unknown.
    static float statFs(const QString& path);
    // The "*.dat" files (files only) of a folder, oldest modification first;
    // equal times by name, which is the hour order.
    static QFileInfoList datFilesOldestFirst(const QString& folder);
};

// Free megabytes of the SD card partition (sd) or of the root file system:
// "df -h" as the report says, the file system itself where df gives nothing,
// -1 when neither knows. Blocks up to 30 s: call it off the GUI thread.
float getFreeMem(bool sd);

// Deletes the oldest (by modification time) "*.dat" file of base + "data/"
// whose name is not in keep.
void removeOldFiles(const QString& base, const QStringList& keep = QStringList());
