#include "Archive/cArchiveFileWork.h"

#include "Archive/cArchiveCodec.h"
#include "Archive/cFreeSpace.h"
#include "Core/cLogger.h"
#include "Core/registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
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

bool cArchiveFileWork::appendWhole(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.exists()) {
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
            | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
            | QFileDevice::ExeOther);
    }
    // Unbuffered: bytes the device refused are not kept to be written at close.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    const qint64 before = f.size();
    if (f.write(bytes) != bytes.size() || !syncToDisk(f)) {
        f.resize(before);
        return false;
    }
    f.close();
    return true;
}

void cArchiveFileWork::appendRecord(const QString& path, const QByteArray& record)
{
    bool ok;
    {
        cRankedLocker lock(&mutex_archive);
        ok = appendWhole(path, record);
    }
    if (!ok) {
        ++m_dropped;
        if (m_droppedInRun++ == 0 && myLogger)
            myLogger->addMess(QStringLiteral("Ошибка записи архива: ") + path, 2, 0);
    } else if (m_droppedInRun > 0) {
        if (myLogger)
            myLogger->addMess(QStringLiteral("Запись архива восстановлена, потеряно записей: %1")
                                  .arg(m_droppedInRun),
                2, 5);
        m_droppedInRun = 0;
    }
}

void cArchiveFileWork::writeLastValues(const QString& path, const QByteArray& file)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return;
    if (f.write(file) != file.size()) {
        f.cancelWriting();
        return;
    }
    f.commit();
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

bool cArchiveFileWork::finishHourNow(const QString& source, const QString& hourName)
{
    const QString base = cArchiveCodec::baseFolder();
    const bool sd = base != cArchiveCodec::currentFolder();
    const float free = getFreeMem(sd);
    // An unknown free space (-1) removes nothing.
    if (free >= 0 && free < (sd ? sdThresholdMb : rootThresholdMb))
        removeOldFiles(base);
    QDir().mkpath(base + QStringLiteral("data"));
    return moveFile(source, cArchiveCodec::finishedHourPath(base, hourName));
}

void cArchiveFileWork::finishHour(const QString& source, const QString& hourName)
{
    const bool ok = finishHourNow(source, hourName);
    emit hourFinished(
        source, cArchiveCodec::finishedHourPath(cArchiveCodec::baseFolder(), hourName), ok);
}
