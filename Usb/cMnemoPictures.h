#pragma once

#include <QString>

struct cBoardProfile;

// The pictures of the mnemonic diagrams: "./mnemoDiagramm/" + file name +
// ".jpg", copied there from "Ravelstock/mnemoDiagramm/" on the USB stick.
//
// A diagram's file name comes from the operator, the settings file or the PC
// link and ends up in a path and in a style sheet, so it is taken only as one
// plain path component: no "/", "\\", "..", control characters, and none of
// ( ) " ' ; { } that would end the style sheet's url() or rule. Every path of a
// refused name is empty, and nothing is read, copied or removed for it.
// borderImageSheet() quotes and escapes the path as well.
//
// copyFromStick() blocks on the stick; callers run it through
// cMnemoPictureCopy, off the GUI thread.
class cMnemoPictures
{
public:
    cMnemoPictures() = delete;

    enum CopyResult { Copied = 0, Missing = 1, Failed = 2, Refused = 3 };

    static QString folder() { return QStringLiteral("./mnemoDiagramm/"); }

    static bool isFileName(const QString& name);
    // folder() + name + ".jpg"; empty for a refused name.
    static QString localPath(const QString& name);
    // localPath() when that is a file whose real path (links followed) lies
    // in the folder; empty otherwise.
    static QString existingPicture(const QString& name);
    // The stick's picture as the board names it: the stick's mount point
    // (the chosen drive's on a board that mounts each drive by name), then
    // "/Ravelstock/mnemoDiagramm/", the name and ".jpg". Empty for a refused
    // name.
    static QString stickPath(
        const cBoardProfile& profile, const QString& drive, const QString& name);

    // "#objectName{ border-image: url("path") 0 0 0 0 stretch stretch;}" with
    // the path's backslashes and quotes escaped.
    static QString borderImageSheet(const QString& objectName, const QString& path);

    // Copies source (a path on this machine) to localPath(name), creating the
    // folder; through a temporary file, so a pulled stick leaves no short
    // picture. Missing when source is no file. Blocks: not in the GUI thread.
    static CopyResult copyFromStick(const QString& source, const QString& name);
    // Removes localPath(name) when it is a file; false when there was none or
    // the name is refused.
    static bool remove(const QString& name);
};
