#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QFileDevice;

// File work on the USB stick, without widgets: the target folder named by
// the operator, and copies that are on the medium before they are reported.
//
// cStickFiles (static): the folder name is one path component (no "/", "\\",
// "..", control characters) and the folder, links followed, stays below the
// mount; copies go through "<name>.part", fsync, rename and a folder fsync, so
// a pulled stick leaves no short file under the real name and "успешно" is
// shown only for bytes on the medium.
class cStickFiles
{
public:
    cStickFiles() = delete;

    // One plain path component: not empty, no "/", "\\", "..", no control
    // characters.
    static bool isFolderName(const QString& name);

    // mount + name + "/" when the name is one component and the folder
    // (followed through links) stays below the mount point; created when
    // create is true. Empty when refused, or missing and not created.
    static QString folder(const QString& mount, const QString& name, bool create);

    // Replaces target with the bytes of source and syncs file and folder.
    // False on any failure, and then no partial target is left. goOn, when
    // given, is asked after every chunk with the bytes written so far; false
    // stops the copy (a cancelled copy is a failed one).
    static bool copyFile(
        const QString& source, const QString& target, const std::function<bool(qint64)>& goOn = {});
    // The same for bytes held in memory.
    static bool writeFile(const QString& target, const QByteArray& bytes);
    // The same for bytes that fill writes into the open temporary file;
    // false from fill discards them.
    static bool writeWith(const QString& target, const std::function<bool(QFileDevice*)>& fill);
    // The temporary name a copy to target is written under.
    static QString partName(const QString& target);
};
