/*
 * Finds or makes a folder on the mounted stick and replaces files so that a target appears only
 * after its bytes are synced. copyFile and writeFile each hand writeWith a callback that fills an
 * open temporary file; writeWith alone flushes, syncs, renames and cleans up. Nothing is kept
 * between calls; folder returns a path ending in "/", ready for a file name to be appended.
 */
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

// Both paths must exist, since canonicalFilePath gives an empty string for a missing one. The
// added "/" keeps neighbours out: root "/udisk" does not match "/udisk2/a".
bool below(const QString& path, const QString& root)
{
    const QString r = QFileInfo(root).canonicalFilePath();
    const QString p = QFileInfo(path).canonicalFilePath();
    return !r.isEmpty() && !p.isEmpty() && p.startsWith(r + QLatin1Char('/'));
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
    // exists() follows links, so a dangling link looks missing; the isSymLink test keeps it away
    // from mkdir, and the isDir test below then refuses it.
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
        if (!create || !QDir().mkdir(path))
            return QString();
    }
    if (!QFileInfo(path).isDir() || !below(path, base))
        return QString();
    return path + QLatin1Char('/');
}

QString cStickFiles::partName(const QString& target)
{
    return target + QStringLiteral(".part");
}

// Writes through a temporary name, so a pulled stick or a cancelled copy
// never leaves a short file under the real name.
bool cStickFiles::writeWith(const QString& target, const std::function<bool(QFileDevice*)>& fill)
{
    const QString temp = partName(target);
    QFile::remove(temp);
    QFile out(temp);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    bool ok = fill(&out);
    ok = ok && out.flush() && ::fsync(out.handle()) == 0;
    out.close();
    ok = ok && out.error() == QFileDevice::NoError;
    if (ok) {
        // QFile::rename refuses an existing name, so the old target has to go first, and it goes
        // only once the new bytes are synced.
        QFile::remove(target);
        ok = QFile::rename(temp, target);
    }
    if (!ok) {
        QFile::remove(temp);
        return false;
    }
    return syncFolder(QFileInfo(target).absolutePath());
}

bool cStickFiles::copyFile(
    const QString& source, const QString& target, const std::function<bool(qint64)>& goOn)
{
    QFile in(source);
    if (!QFileInfo(source).isFile() || !in.open(QIODevice::ReadOnly))
        return false;
    return writeWith(target, [&in, &goOn](QFileDevice* out) {
        QByteArray chunk;
        qint64 written = 0;
        bool ok = true;
        // read() gives an empty array both at the end and on an error, so the return below tells
        // them apart. A source of 150000 bytes calls goOn with 65536, 131072 and 150000.
        while (ok && !(chunk = in.read(1 << 16)).isEmpty()) {
            ok = out->write(chunk) == chunk.size();
            written += chunk.size();
            ok = ok && (!goOn || goOn(written));
        }
        return ok && in.error() == QFileDevice::NoError && in.atEnd();
    });
}

bool cStickFiles::writeFile(const QString& target, const QByteArray& bytes)
{
    return writeWith(
        target, [&bytes](QFileDevice* out) { return out->write(bytes) == bytes.size(); });
}
