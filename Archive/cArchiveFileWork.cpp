#include "Archive/cArchiveFileWork.h"

#include "Archive/cArchiveCodec.h"
#include "Archive/cArchiveHourParts.h"
#include "Archive/cFreeSpace.h"
#include "Core/cLogger.h"
#include "Core/registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void syncFolder(const QString& path)
{
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
        O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool readWhole(const QString& path, QByteArray* bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    *bytes = f.readAll();
    return f.error() == QFileDevice::NoError;
}

constexpr qint64 copyChunk = 64 * 1024;

bool writeAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

// Reads up to size bytes at offset; the bytes read, -1 on an error.
qint64 readAt(int fd, char* data, qint64 size, qint64 offset)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, data + done, size_t(size - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

// Copies in to out a chunk at a time, so that a large hour never lies whole
// in memory.
bool copyBytes(int in, int out, std::vector<char>& chunk)
{
    for (qint64 offset = 0;; offset += copyChunk) {
        const qint64 n = readAt(in, chunk.data(), copyChunk, offset);
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!writeAll(out, chunk.data(), n))
            return false;
    }
}

bool sameBytes(int a, int b, std::vector<char>& chunk)
{
    std::vector<char> other(static_cast<size_t>(copyChunk));
    for (qint64 offset = 0;; offset += copyChunk) {
        const qint64 n = readAt(a, chunk.data(), copyChunk, offset);
        if (n < 0 || readAt(b, other.data(), copyChunk, offset) != n)
            return false;
        if (n == 0)
            return true;
        if (std::memcmp(chunk.data(), other.data(), size_t(n)) != 0)
            return false;
    }
}

// Whether fd holds bytes and nothing more.
bool holds(int fd, const QByteArray& bytes, std::vector<char>& chunk)
{
    const qint64 size = bytes.size();
    for (qint64 offset = 0; offset < size; offset += copyChunk) {
        const qint64 want = qMin(copyChunk, size - offset);
        if (readAt(fd, chunk.data(), want, offset) != want
            || std::memcmp(chunk.data(), bytes.constData() + offset, size_t(want)) != 0)
            return false;
    }
    return readAt(fd, chunk.data(), 1, size) == 0;
}

// Writes destination anew through a temporary beside it (write), synced, read
// back (check) and renamed over it: a cut at any byte leaves the destination
// as it was, and a temporary the next start removes. The temporary takes
// mode, as a rename keeps a file's permissions (a card's file system may
// refuse them: no failure).
template <typename Write, typename Check>
bool replaceThroughTemporary(const QString& destination, mode_t mode, Write write, Check check)
{
    const QByteArray temp = QFile::encodeName(cArchiveFileWork::copyTemporary(destination));
    const int out = ::open(temp.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0)
        return false;
    ::fchmod(out, mode & 07777);
    bool ok = write(out) && ::fsync(out) == 0 && check(out);
    if (::close(out) != 0)
        ok = false;
    if (ok)
        ok = ::rename(temp.constData(), QFile::encodeName(destination).constData()) == 0;
    if (!ok)
        ::unlink(temp.constData());
    return ok;
}

// The source copied over the destination, as replaceThroughTemporary writes.
bool copyVerified(const QString& source, const QString& destination)
{
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st;
    std::vector<char> chunk(static_cast<size_t>(copyChunk));
    const bool ok = ::fstat(in, &st) == 0
        && replaceThroughTemporary(
            destination, st.st_mode, [&](int out) { return copyBytes(in, out, chunk); },
            [&](int out) { return sameBytes(in, out, chunk); });
    ::close(in);
    return ok;
}

// bytes written over the destination, as replaceThroughTemporary writes.
bool writeVerified(const QByteArray& bytes, const QString& destination, mode_t mode)
{
    std::vector<char> chunk(static_cast<size_t>(copyChunk));
    return replaceThroughTemporary(
        destination, mode, [&](int out) { return writeAll(out, bytes.constData(), bytes.size()); },
        [&](int out) { return holds(out, bytes, chunk); });
}

} // namespace

bool cArchiveFileWork::syncToDisk(QFileDevice& file)
{
    return file.flush() && ::fsync(file.handle()) == 0;
}

bool cArchiveFileWork::appendWhole(const char* nativePath, const char* data, qint64 size)
{
    int fd = ::open(nativePath, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(nativePath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0755);
        if (fd >= 0)
            ::fchmod(fd, 0755); // rwxr-xr-x whatever the umask
    }
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && !(writeAll(fd, data, size) && ::fsync(fd) == 0)) {
        // A short write (a full card) is taken back.
        const bool cut = ::ftruncate(fd, st.st_size) == 0;
        Q_UNUSED(cut)
        ok = false;
    }
    ::close(fd);
    return ok;
}

bool cArchiveFileWork::appendWhole(const QString& path, const QByteArray& bytes)
{
    return appendWhole(QFile::encodeName(path).constData(), bytes.constData(), bytes.size());
}

const QByteArray& cArchiveFileWork::NativeName::of(const QString& path)
{
    if (path != m_path || m_native.isEmpty()) {
        m_path = path;
        m_native = QFile::encodeName(path);
    }
    return m_native;
}

void cArchiveFileWork::appendRecord(const QString& path, const QByteArray& record)
{
    bool ok;
    {
        cRankedLocker lock(&mutex_archive);
        ok = appendWhole(m_recordName.of(path).constData(), record.constData(), record.size());
    }
    if (!ok) {
        ++m_dropped;
        if (m_droppedInRun++ == 0 && myLogger)
            myLogger->addMess(QStringLiteral("Ошибка записи архива: ") + path, cLogger::KindInfo,
                cLogger::CategoryFailure);
    } else if (m_droppedInRun > 0) {
        if (myLogger)
            myLogger->addMess(QStringLiteral("Запись архива восстановлена, потеряно записей: %1")
                                  .arg(m_droppedInRun),
                cLogger::KindInfo, cLogger::CategoryDevice);
        m_droppedInRun = 0;
    }
}

void cArchiveFileWork::writeLastValues(const QString& path, const QByteArray& file)
{
    // Written beside the file, synced, then renamed over it, so the file is
    // never left short or empty (the same steps as QSaveFile, without its
    // allocations every tick).
    const QByteArray& target = m_lastName.of(path);
    if (m_lastTemp.size() != target.size() + int(qstrlen(lastValuesTempSuffix))
        || !m_lastTemp.startsWith(target))
        m_lastTemp = target + lastValuesTempSuffix; // only when the path changes
    const int fd = ::open(m_lastTemp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return;
    struct stat st;
    if (::stat(target.constData(), &st) == 0)
        ::fchmod(fd, st.st_mode & 07777); // the file keeps its permissions
    const bool ok = writeAll(fd, file.constData(), file.size()) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !ok || ::rename(m_lastTemp.constData(), target.constData()) != 0)
        ::unlink(m_lastTemp.constData());
}

bool cArchiveFileWork::moveFile(const QString& source, const QString& destination)
{
    if (!QFileInfo(source).isFile())
        return false;
    // rename(2) replaces the destination in one step on the same file system.
    if (::rename(QFile::encodeName(source).constData(), QFile::encodeName(destination).constData())
        == 0) {
        syncFolder(destination);
        return true;
    }
    if (errno != EXDEV)
        return false;
    if (!copyVerified(source, destination))
        return false;
    syncFolder(destination);
    QFile::remove(source);
    syncFolder(source);
    return true;
}

bool cArchiveFileWork::storeFinished(const QString& source, const QString& destination)
{
    // The PC link's copy of the running hour writes destination too.
    cRankedLocker lock(&mutex_archive);
    if (!QFileInfo(source).isFile())
        return false;
    if (!QFileInfo::exists(destination))
        return moveFile(source, destination);
    QByteArray older;
    QByteArray newer;
    if (!readWhole(destination, &older) || !readWhole(source, &newer))
        return false;
    const cArchiveHourParts::Seam seam = cArchiveHourParts::seamOf(older, newer);
    if (seam.join == cArchiveHourParts::Join::Newer)
        return moveFile(source, destination);
    // Older: appended already by a move that stopped before the source went,
    // or a copy of the finished file cut short.
    if (seam.join == cArchiveHourParts::Join::Both) {
        // The newer's records not yet there follow the older's whole ones (a
        // partial tail would hide them from every reader).
        if (seam.olderLength < older.size()) {
            QFile cut(destination);
            if (!cut.open(QIODevice::ReadWrite) || !cut.resize(seam.olderLength)
                || !syncToDisk(cut))
                return false;
        }
        if (!appendWhole(QFile::encodeName(destination).constData(),
                newer.constData() + seam.newerFrom, newer.size() - seam.newerFrom))
            return false;
        // A later run of the hour (the clock was set back). One that goes on
        // from the older's first records is the same run, taken back in part.
        if (seam.newerHead == 0 && myLogger)
            myLogger->addMess(QStringLiteral("Архив часа %1 дополнен после перевода часов: "
                                             "было записей %2, добавлено %3")
                                  .arg(QFileInfo(destination).completeBaseName())
                                  .arg(cArchiveCodec::recordCount(
                                      older.left(int(seam.olderLength - seam.newerFrom))))
                                  .arg(cArchiveCodec::recordCount(newer)),
                cLogger::KindDevice, cLogger::CategoryDevice);
    }
    QFile::remove(source);
    syncFolder(source);
    return true;
}

bool cArchiveFileWork::takeBackFinished(const QString& current, const QString& finished)
{
    cRankedLocker lock(&mutex_archive);
    if (!QFileInfo(finished).isFile())
        return false;
    if (QFileInfo::exists(current)) {
        // A current file that holds nothing the finished one lacks is what a
        // take-back cut short left (or a move cut before its source went):
        // the finished file replaces it. Any other goes on as it is.
        QByteArray finishedBytes;
        QByteArray currentBytes;
        if (!readWhole(finished, &finishedBytes) || !readWhole(current, &currentBytes)
            || cArchiveHourParts::joinOf(finishedBytes, currentBytes)
                != cArchiveHourParts::Join::Older)
            return false;
    }
    return moveFile(finished, current);
}

bool cArchiveFileWork::copyRunningHour(const QString& current, const QString& finished)
{
    cRankedLocker lock(&mutex_archive);
    if (!QFileInfo(current).isFile())
        return false; // the hour was moved into finished meanwhile
    QByteArray older;
    QByteArray newer;
    const bool finishedThere = QFileInfo::exists(finished);
    if ((finishedThere && !readWhole(finished, &older)) || !readWhole(current, &newer))
        return false;
    const cArchiveHourParts::Seam seam
        = finishedThere ? cArchiveHourParts::seamOf(older, newer) : cArchiveHourParts::Seam();
    if (seam.join == cArchiveHourParts::Join::Older)
        return true;
    const QByteArray joined = seam.join == cArchiveHourParts::Join::Newer
        ? newer
        : older.left(int(seam.olderLength)) + newer.mid(int(seam.newerFrom));
    struct stat st;
    if (::stat(QFile::encodeName(current).constData(), &st) != 0
        || !writeVerified(joined, finished, st.st_mode))
        return false;
    syncFolder(finished);
    return true;
}

QString cArchiveFileWork::copyTemporary(const QString& destination)
{
    const QFileInfo info(destination);
    return info.path() + QStringLiteral("/.") + info.fileName()
        + QLatin1String(copyTemporarySuffix);
}

void cArchiveFileWork::removeCopyTemporaries(const QString& folder)
{
    const QDir dir(folder);
    const QString pattern = QStringLiteral(".*.dat") + QLatin1String(copyTemporarySuffix);
    for (const QString& name : dir.entryList({ pattern }, QDir::Files | QDir::Hidden))
        QFile::remove(dir.filePath(name));
}

bool cArchiveFileWork::rotationDue(float freeMb, bool sd)
{
    // An unknown free space (-1) removes nothing: a full storage shows itself
    // by failed appends, which are logged.
    return freeMb >= 0 && freeMb < (sd ? sdThresholdMb : rootThresholdMb);
}

void cArchiveFileWork::prepareBase(const QString& base, const QStringList& waiting)
{
    const bool sd = base != cArchiveCodec::currentFolder();
    if (rotationDue(getFreeMem(sd), sd)) {
        // The part of an hour already there stays while the rest waits.
        QStringList keep;
        for (const QString& file : waiting)
            keep << QFileInfo(file).fileName();
        removeOldFiles(base, keep);
    }
    QDir().mkpath(base + QStringLiteral("data"));
}

bool cArchiveFileWork::finishHourNow(const QString& source, const QString& hourName)
{
    const QString base = cArchiveCodec::baseFolder();
    prepareBase(base);
    return storeFinished(source, cArchiveCodec::finishedHourPath(base, hourName));
}

bool cArchiveFileWork::storeLogged(const QString& source, const QString& destination)
{
    const bool ok = storeFinished(source, destination);
    // Once per file, not once per try: it is tried again at every hour change.
    if (!ok && !m_failedMoves.contains(source)) {
        m_failedMoves.insert(source);
        if (myLogger)
            myLogger->addMess(
                QStringLiteral("Ошибка переноса архива %1 в %2, повтор при смене часа")
                    .arg(source, destination),
                cLogger::KindError, cLogger::CategoryFailure);
    } else if (ok && m_failedMoves.remove(source) && myLogger) {
        myLogger->addMess(QStringLiteral("Архив %1 перенесён в %2").arg(source, destination),
            cLogger::KindInfo, cLogger::CategoryDevice);
    }
    return ok;
}

bool cArchiveFileWork::storeWaiting(const QString& current, const QString& source)
{
    const QString base = cArchiveCodec::baseFolder();
    bool stored = false;
    for (const QString& file : cArchiveHourParts::waitingFiles(current)) {
        const bool ok = storeLogged(
            file, cArchiveCodec::finishedHourPath(base, QFileInfo(file).completeBaseName()));
        if (file == source)
            stored = ok;
    }
    return stored;
}

void cArchiveFileWork::finishHour(
    const QString& source, const QString& hourName, const QString& current)
{
    // Every finished hour still in "./archive/" goes too, oldest first: the
    // card was read-only, full or away when its hour ended.
    const bool written = QFileInfo::exists(source);
    const QStringList waiting = cArchiveHourParts::waitingFiles(current);
    if (waiting.isEmpty())
        return;
    prepareBase(cArchiveCodec::baseFolder(), waiting);
    const bool ok = storeWaiting(current, source);
    if (written)
        emit hourFinished(
            source, cArchiveCodec::finishedHourPath(cArchiveCodec::baseFolder(), hourName), ok);
}

void cArchiveFileWork::resumeHour(const QString& current, const QString& hourName)
{
    const QString finished = cArchiveCodec::finishedHourPath(cArchiveCodec::baseFolder(), hourName);
    if (takeBackFinished(current, finished) && myLogger)
        myLogger->addMess(
            QStringLiteral("Архив часа %1 продолжен после перевода часов").arg(hourName),
            cLogger::KindDevice, cLogger::CategoryDevice);
}
