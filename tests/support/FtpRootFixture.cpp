/*
 * Builds a small folder tree on disk with files and symbolic links inside and outside a published
 * root. Both builders chain their steps with &&, so the first failure skips the rest and leaves
 * what was already made.
 */
#include "support/FtpRootFixture.h"

#include <QDir>
#include <QFile>

namespace {

bool put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A short write counts as a failure too.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

QString makeFtpRoot(const QString& dirPath)
{
    const QDir dir(dirPath);
    const QString root = dir.filePath("pub");
    // Folders come before the files in them. A link that already exists fails the chain, so
    // dirPath should be fresh.
    const bool made = QDir().mkpath(root + "/a/c") && QDir().mkpath(root + "/etc")
        && put(root + "/a/c/file.txt", "inside a/c")
        && put(root + "/etc/passwd", "root's own passwd")
        && put(dir.filePath("secret.txt"), "outside the root")
        && QFile::link(dir.filePath("secret.txt"), root + "/escape")
        && QFile::link(dir.path(), root + "/outdir")
        // A sibling whose name starts with the root's.
        && QDir().mkpath(dir.filePath("pub2"))
        && put(dir.filePath("pub2/sibling.txt"), "beside the root")
        && QFile::link(dir.filePath("pub2"), root + "/sib")
        && QFile::link(dir.filePath("pub2/sibling.txt"), root + "/sibfile");
    return made ? root : QString();
}

bool makeTwins(const QString& root)
{
    return QDir().mkpath(root + "/twins") && put(root + "/twins/a.txt", "no blank")
        && put(root + "/twins/ a.txt", "with a blank");
}
