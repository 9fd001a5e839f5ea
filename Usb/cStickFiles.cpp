#include "Usb/cStickFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace {
bool syncFolder(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    // Some file systems refuse fsync on a folder; the file's own fsync counts.
    ::fsync(fd);
    ::close(fd);
    return true;
}

bool below(const QString& path, const QString& root)
{
    const QString r = QFileInfo(root).canonicalFilePath();
    const QString p = QFileInfo(path).canonicalFilePath();
    return !r.isEmpty() && !p.isEmpty() && p.startsWith(r + QLatin1Char('/'));
}

// Writes through a temporary name, so a pulled stick never leaves a short
// file under the real name.
bool writeSynced(const QString& target, QFile* source, const QByteArray* bytes)
{
    const QString temp = target + QStringLiteral(".part");
    QFile::remove(temp);
    QFile out(temp);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    bool ok = true;
    if (source) {
        QByteArray chunk;
        while (ok && !(chunk = source->read(1 << 16)).isEmpty())
            ok = out.write(chunk) == chunk.size();
        ok = ok && source->error() == QFileDevice::NoError && source->atEnd();
    } else {
        ok = out.write(*bytes) == bytes->size();
    }
    ok = ok && out.flush() && ::fsync(out.handle()) == 0;
    out.close();
    ok = ok && out.error() == QFileDevice::NoError;
    if (ok) {
        QFile::remove(target);
        ok = QFile::rename(temp, target);
    }
    if (!ok) {
        QFile::remove(temp);
        return false;
    }
    return syncFolder(QFileInfo(target).absolutePath());
}
} // namespace

bool cStickFiles::isFolderName(const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.contains(QLatin1String("..")) || name == QLatin1String("."))
        return false;
    for (QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    return true;
}

QString cStickFiles::folder(const QString& mount, const QString& name, bool create)
{
    if (!isFolderName(name) || !QFileInfo(mount).isDir())
        return QString();
    QString base = mount;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    const QString path = base + name;
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
        if (!create || !QDir().mkdir(path))
            return QString();
    }
    if (!QFileInfo(path).isDir() || !below(path, base))
        return QString();
    return path + QLatin1Char('/');
}

bool cStickFiles::copyFile(const QString& source, const QString& target)
{
    QFile in(source);
    if (!QFileInfo(source).isFile() || !in.open(QIODevice::ReadOnly))
        return false;
    return writeSynced(target, &in, nullptr);
}

bool cStickFiles::writeFile(const QString& target, const QByteArray& bytes)
{
    return writeSynced(target, nullptr, &bytes);
}
