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

bool copyVerified(const QString& source, const QString& destination)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = in.readAll();
    in.close();
    QFile out(destination);
    bool ok = out.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && out.write(bytes) == bytes.size() && cArchiveFileWork::syncToDisk(out);
    out.close();
    if (ok) {
        QFile back(destination);
        ok = back.open(QIODevice::ReadOnly) && back.readAll() == bytes;
    }
    if (!ok)
        QFile::remove(destination);
    return ok;
}

} // namespace

bool cArchiveFileWork::syncToDisk(QFileDevice& file)
{
    return file.flush() && ::fsync(file.handle()) == 0;
}

namespace {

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

} // namespace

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
    QFile::remove(destination);
    if (!copyVerified(source, destination))
        return false;
    syncFolder(destination);
    QFile::remove(source);
    syncFolder(source);
    return true;
}

bool cArchiveFileWork::storeFinished(const QString& source, const QString& destination)
{
    if (!QFileInfo(source).isFile())
        return false;
    if (!QFileInfo::exists(destination))
        return moveFile(source, destination);
    QByteArray older;
    QByteArray newer;
    if (!readWhole(destination, &older) || !readWhole(source, &newer))
        return false;
    const cArchiveHourParts::Join join = cArchiveHourParts::joinOf(older, newer);
    if (join == cArchiveHourParts::Join::Newer)
        return moveFile(source, destination);
    // Older: appended already by a move that stopped before the source went.
    if (join == cArchiveHourParts::Join::Both) {
        // An earlier file of the same hour: the later records follow its
        // whole ones (a partial tail would hide them from every reader).
        const qint64 whole = cArchiveCodec::wholeRecordsLength(older);
        if (whole < older.size()) {
            QFile cut(destination);
            if (!cut.open(QIODevice::ReadWrite) || !cut.resize(whole) || !syncToDisk(cut))
                return false;
        }
        if (!appendWhole(destination, newer))
            return false;
        if (myLogger)
            myLogger->addMess(QStringLiteral("Архив часа %1 дополнен после перевода часов: "
                                             "было записей %2, добавлено %3")
                                  .arg(QFileInfo(destination).completeBaseName())
                                  .arg(cArchiveCodec::recordCount(older.left(whole)))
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
    return !QFileInfo::exists(current) && QFileInfo(finished).isFile()
        && moveFile(finished, current);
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
