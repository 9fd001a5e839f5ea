/*
 * Replaces a file through a chain of steps, each a lambda given to step(), which asks the fault
 * hook first and then turns the action's result into Ok, Failed or Crashed. writeTemp() serves
 * twice, for the new bytes and for the backup, with different step names. The order matters: a
 * temporary file is synced and closed before its rename, and the backup is made while the old file
 * still stands at the path. The hook and the table of path mutexes are shared by the whole
 * process, each behind its own mutex.
 */
#include "Settings/cAtomicWriter.h"
#include "Core/cLogCategories.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Outcome { Ok, Failed, Crashed };

QMutex hookMutex;
cAtomicWriter::FaultHook faultHook;

// Guards the table only, for the time of a lookup, so writes of different paths can run side by
// side.
QMutex pathsMutex;
std::map<QString, std::unique_ptr<QMutex>> pathMutexes;

// One mutex per absolute path, created on first use and kept: the set of
// settings paths is small and fixed.
QMutex* mutexFor(const QString& path)
{
    // The absolute form is the key, so with /data as the current folder "a.txt" and "/data/a.txt"
    // share one mutex.
    const QString key = QFileInfo(path).absoluteFilePath();
    QMutexLocker locker(&pathsMutex);
    // operator[] adds a null entry for a new key. The mutex lives on the heap and entries are not
    // erased, so the returned pointer stays valid after pathsMutex is released and while the map
    // grows.
    std::unique_ptr<QMutex>& slot = pathMutexes[key];
    if (!slot)
        slot = std::make_unique<QMutex>();
    return slot.get();
}

cAtomicWriter::Fault injected(cAtomicWriter::Step step, const QString& path)
{
    // The hook is copied under the lock and called outside it. Called under the lock, a hook that
    // itself calls setFaultHook would deadlock.
    cAtomicWriter::FaultHook hook;
    {
        QMutexLocker locker(&hookMutex);
        hook = faultHook;
    }
    return hook ? hook(step, path) : cAtomicWriter::Fault::None;
}

// Runs one step: Ok when it succeeded, Failed with errno set, Crashed when the
// test hook pulled the plug before it.
template <typename Action>
Outcome step(cAtomicWriter::Step which, const QString& path, Action action)
{
    switch (injected(which, path)) {
    case cAtomicWriter::Fault::Crash:
        return Outcome::Crashed;
    case cAtomicWriter::Fault::Fail:
        // Gives the injected failure an errno, as a real failed system call would.
        errno = EIO;
        qCDebug(lcSettings) << "cAtomicWriter: injected failure at"
                            << cAtomicWriter::stepName(which) << path;
        return Outcome::Failed;
    case cAtomicWriter::Fault::None:
        break;
    }
    if (action())
        return Outcome::Ok;
    qCDebug(lcSettings) << "cAtomicWriter:" << cAtomicWriter::stepName(which) << "failed for"
                        << path << ":" << std::strerror(errno);
    return Outcome::Failed;
}

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        // write() may take fewer bytes than asked. If 4096 of 10000 go out, data moves on by 4096
        // and the next call asks for the remaining 5904.
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0) {
            // A signal came before anything was written, so the same bytes are tried again.
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            // A zero result sets no errno. Giving one and returning keeps the loop from running
            // forever without progress.
            errno = ENOSPC;
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

// Names the four steps for one use of writeTemp(), so the hook and the log can tell the file from
// its backup.
struct TempSteps
{
    cAtomicWriter::Step open, write, sync, close;
};

// Writes bytes to a fresh owner-only temporary file and makes them durable.
// A failed attempt removes the temporary file; a crash leaves it as it is.
Outcome writeTemp(const QString& tempPath, const QByteArray& bytes, const TempSteps& steps)
{
    const QByteArray name = QFile::encodeName(tempPath);
    int fd = -1;
    Outcome r = step(steps.open, tempPath, [&] {
        ::unlink(name.constData()); // a leftover of an interrupted write
        // O_EXCL refuses a name that exists, which is why the unlink comes first. O_NOFOLLOW
        // refuses a symbolic link, and O_CLOEXEC keeps the descriptor out of programs started by
        // exec.
        fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
            mode_t(cAtomicWriter::fileMode));
        return fd >= 0;
    });
    if (r != Outcome::Ok)
        return r;
    r = step(steps.write, tempPath, [&] { return writeAll(fd, bytes); });
    if (r == Outcome::Ok)
        r = step(steps.sync, tempPath, [&] { return ::fsync(fd) == 0; });
    // Frees only the descriptor, as the end of a process would; the temporary file stays for the
    // next write to unlink.
    if (r == Outcome::Crashed) {
        ::close(fd);
        return r;
    }
    // The close step can overwrite errno, so the cause of an earlier write or sync failure is kept
    // and put back below.
    const int savedErrno = errno;
    // This step also follows a failed write or sync; its own result counts only when both
    // succeeded.
    const Outcome closed = step(steps.close, tempPath, [&] { return ::close(fd) == 0; });
    if (closed == Outcome::Crashed) {
        ::close(fd);
        return closed;
    }
    if (r == Outcome::Ok)
        r = closed;
    else
        errno = savedErrno;
    if (r != Outcome::Ok)
        ::unlink(name.constData());
    return r;
}

bool renameFile(const QString& from, const QString& to)
{
    // rename() replaces the target in one step within a file system. The temporary file stands in
    // the target's folder for that reason.
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool syncFolder(const QString& path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The fsync of the file covers its contents; the new name is an entry of the folder and needs
    // this one.
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

void cAtomicWriter::setFaultHook(FaultHook hook)
{
    QMutexLocker locker(&hookMutex);
    faultHook = std::move(hook);
}

const char* cAtomicWriter::stepName(Step s)
{
    switch (s) {
    case Step::OpenTemp:
        return "open temp";
    case Step::WriteTemp:
        return "write temp";
    case Step::SyncTemp:
        return "sync temp";
    case Step::CloseTemp:
        return "close temp";
    case Step::ReadPrevious:
        return "read previous";
    case Step::OpenBackupTemp:
        return "open backup temp";
    case Step::WriteBackupTemp:
        return "write backup temp";
    case Step::SyncBackupTemp:
        return "sync backup temp";
    case Step::CloseBackupTemp:
        return "close backup temp";
    case Step::RenameBackup:
        return "rename backup";
    case Step::RenameTemp:
        return "rename temp";
    case Step::SyncFolder:
        return "sync folder";
    }
    return "?";
}

bool cAtomicWriter::write(const QString& path, const QByteArray& bytes, Backup backup)
{
    // Held to the end of the write, because two writers of one path would use the same temporary
    // names.
    QMutexLocker locker(mutexFor(path));
    const QString temp = tempPath(path);

    Outcome r = writeTemp(
        temp, bytes, { Step::OpenTemp, Step::WriteTemp, Step::SyncTemp, Step::CloseTemp });
    if (r != Outcome::Ok)
        return false;

    // The backup is a convenience: failing to refresh it keeps the one there
    // and does not stop the write of the file itself.
    const bool existed = QFileInfo::exists(path);
    // PreviousBytes needs an existing file, NewBytes goes ahead even for a first write, and None
    // skips the block.
    if ((existed && backup != Backup::None) || backup == Backup::NewBytes) {
        // Starts as the new bytes, which is what NewBytes stores; only PreviousBytes replaces them
        // with the old file's contents.
        QByteArray previous = bytes;
        if (backup == Backup::PreviousBytes) {
            QFile old(path);
            r = step(Step::ReadPrevious, path, [&] {
                if (!old.open(QIODevice::ReadOnly))
                    return false;
                previous = old.readAll();
                // readAll() returns what it got even after an error, so this check keeps a partial
                // read out of the backup.
                return old.error() == QFileDevice::NoError;
            });
        }
        const QString backupFile = backupPath(path);
        const QString backupTemp = tempPath(backupFile);
        if (r == Outcome::Ok)
            r = writeTemp(backupTemp, previous,
                { Step::OpenBackupTemp, Step::WriteBackupTemp, Step::SyncBackupTemp,
                    Step::CloseBackupTemp });
        if (r == Outcome::Ok) {
            r = step(
                Step::RenameBackup, backupFile, [&] { return renameFile(backupTemp, backupFile); });
            if (r == Outcome::Failed)
                QFile::remove(backupTemp);
        }
        // A crash must end the write here. A mere failure falls through, and the rename below
        // overwrites r, so it does not reach the result.
        if (r == Outcome::Crashed)
            return false;
        if (r == Outcome::Failed)
            qCDebug(lcSettings) << "cAtomicWriter: backup of" << path << "not refreshed";
    }

    r = step(Step::RenameTemp, path, [&] { return renameFile(temp, path); });
    if (r == Outcome::Failed)
        QFile::remove(temp);
    if (r != Outcome::Ok)
        return false;
    // The new bytes already stand at the path here. False from this step means that the rename was
    // not confirmed as durable.
    return step(Step::SyncFolder, path, [&] { return syncFolder(path); }) == Outcome::Ok;
}
