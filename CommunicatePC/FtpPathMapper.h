#pragma once

#include <QString>

// Maps a client's FTP paths to files under one root folder and back. ".."
// is resolved in the client's view before the root is prepended, so no
// client path names a place above the root; toSafeLocalPath also follows
// links and refuses anything whose nearest existing place lies outside the
// canonical root. Holds the client's current directory ("/" at start).
class FtpPathMapper
{
public:
    explicit FtpPathMapper(const QString& rootPath);

    QString currentDirectory() const { return current; }
    void setCurrentDirectory(const QString& clientPath) { current = clientPath; }

    // The local path of a client path: "." and ".." resolved before the root
    // is prepended, so no client path names a place above the root.
    QString toLocalPath(const QString& fileName) const;
    // Like toLocalPath, but empty when the place lies outside the root once
    // symbolic links are followed.
    QString toSafeLocalPath(const QString& fileName) const;
    // The client's absolute form of a path, never above "/".
    QString toClientPath(const QString& fileName) const;
    // toClientPath, where each part that names nothing but does once its
    // leading blanks are gone names that entry: NLST lines start with a
    // blank, and clients ask for the names as they got them.
    QString toListedClientPath(const QString& fileName) const;

private:
    QString rootPath;
    QString current;
};
