#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Replaces a file's bytes so that a power cut at any moment leaves either the
// old or the new file whole, and keeps a ".backup" copy beside it:
//   1. the new bytes go to "<path>.tmp", created owner-only, then fsync;
//   2. the backup goes the same way through "<path>.backup.tmp" and a rename;
//   3. "<path>.tmp" is renamed over the file and the folder is fsynced.
// Every file is created with mode 0600 from its first byte, never chmod-ed
// later. Writes of the same path are serialised; a failing step returns false
// and leaves the old file in place.
//
// cAtomicWriter: the one way a settings file is replaced. New bytes go to
// <path>.tmp (created 0600 with open(2), never chmod-ed later), fsync, close;
// the previous bytes go the same way to <path>.backup (through
// <path>.backup.tmp and a rename); then <path>.tmp is renamed over the file and
// the folder is fsynced. A power cut at any point leaves every file old or new,
// whole. Any failing step of the file itself returns false and the old file
// stays; a failed backup refresh is only noted. Writes of one path are
// serialised by a mutex per absolute path. setFaultHook lets tests fail or
// "crash" before any step.
class cAtomicWriter
{
public:
    static constexpr unsigned fileMode = 0600;

    // What the ".backup" file holds after a write.
    enum class Backup {
        PreviousBytes, // the file as it was before this write (when it existed)
        NewBytes, // the new bytes too: drops a previous version that must not survive
        None, // no ".backup" is made or touched (files that keep none)
    };

    enum class Step {
        OpenTemp,
        WriteTemp,
        SyncTemp,
        CloseTemp,
        ReadPrevious,
        OpenBackupTemp,
        WriteBackupTemp,
        SyncBackupTemp,
        CloseBackupTemp,
        RenameBackup,
        RenameTemp,
        SyncFolder,
    };
    static constexpr int stepCount = int(Step::SyncFolder) + 1;

    // Fault injection for tests: called before every step.
    enum class Fault {
        None,
        Fail, // the step reports an I/O error (a full disk, a read-only folder)
        Crash, // the process "dies" here: return at once and clean up nothing
    };
    using FaultHook = std::function<Fault(Step step, const QString& path)>;
    static void setFaultHook(FaultHook hook);

    static bool write(
        const QString& path, const QByteArray& bytes, Backup backup = Backup::PreviousBytes);

    static QString backupPath(const QString& path) { return path + QStringLiteral(".backup"); }
    static QString tempPath(const QString& path) { return path + QStringLiteral(".tmp"); }
    static const char* stepName(Step step);
};
