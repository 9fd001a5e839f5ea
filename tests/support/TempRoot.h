#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A temporary working directory that is also the platform root: the test's
// settings files, log and board paths all land in it and vanish afterwards.
// Restores the previous working directory and RAVELSTOCK_ROOT on destruction.
class TempRoot
{
public:
    TempRoot();
    ~TempRoot();
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    // Absolute path of a board path ("/udisk/x") or a working-directory file.
    QString file(const QString& relative) const;
    // Writes bytes to a file below the root, creating folders.
    bool write(const QString& relative, const QByteArray& bytes) const;
    QByteArray read(const QString& relative) const;

private:
    QTemporaryDir m_dir;
    QString m_oldCwd;
    QByteArray m_oldRoot;
    bool m_hadRoot = false;
};
