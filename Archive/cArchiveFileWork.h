#pragma once

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>

#include <atomic>

class QFileDevice;

// The archive writer's file work, run in its file thread in the order the
// tick hands it over, so that the GUI thread never waits for an fsync, for
// "df" or for a copy to the card: appending a record to the current hour
// file, rewriting the last-values file, and the hour change: free space
// (removing the oldest finished hour when it is low), then the move of the
// finished hour into the base folder's "data/".
//
// cArchiveFileWork (the writer's file thread, fed in tick order): the append of
// each record under mutex_archive (fsync; a short write taken back; new files
// rwxr-xr-x), the last-values file (temporary file, fsync, rename; neither
// allocates in the steady state), and the hour change: free
// space, removal of the oldest finished hour when it is known to be low (5 MB
// card, 10 MB root), and the move of the finished hour: rename(2) on one file
// system, else copy + fsync + read-back check before the source goes. A
// failed move leaves the file in "./archive/" (logged once per file); it is
// tried again, oldest hour first, at every hour change and at start-up, with
// the hours finished into "./archive/data/" while no card was there
// (cArchiveHourParts::waitingFiles). The move is queued after the last append
// of its hour.
//
// The moves and the take-back run under mutex_archive, as the appends do: the
// PC link's copy of the running hour (copyRunningHour, on the thread pool)
// writes the same files.
//
// A finished hour file is never replaced by a later file of the same hour
// (the clock was set back): an hour that begins again takes its finished file
// back into "./archive/" and goes on appending to it (resumeHour); should a
// finished file be there anyway, the later records are appended to it.
class cArchiveFileWork : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Free megabytes below which the oldest finished hour goes.
    static constexpr float sdThresholdMb = 5.0f;
    static constexpr float rootThresholdMb = 10.0f;
    // The last-values file is written through path + this suffix.
    static constexpr const char* lastValuesTempSuffix = ".new";

    // Whether the oldest finished hour goes at an hour change with freeMb
    // megabytes free: only when the free space is known (not -1) and low.
    static bool rotationDue(float freeMb, bool sd);

    // Moves source to destination (replacing it): a rename on the same file
    // system, else a copy to copyTemporary(destination) that is synced, read
    // back and renamed over the destination before the source is deleted. A
    // failure or a cut at any point leaves the destination as it was and the
    // source in place.
    static bool moveFile(const QString& source, const QString& destination);
    // The hidden name beside destination that a copy is written under
    // (".<name>.new": FTP lists no hidden file, no reader takes it for an hour).
    static QString copyTemporary(const QString& destination);
    static constexpr const char* copyTemporarySuffix = ".new";
    // Removes what a kill left of copies into folder.
    static void removeCopyTemporaries(const QString& folder);
    // Flushes and fsyncs an open file; false when either fails.
    static bool syncToDisk(QFileDevice& file);
    // Appends and fsyncs; a short write (a full card) is taken back, so the
    // file still ends on a whole record or row. A new file gets rwxr-xr-x.
    // False when the bytes are not in the file.
    static bool appendWhole(const QString& path, const QByteArray& bytes);
    static bool appendWhole(const char* nativePath, const char* data, qint64 size);
    // Puts a finished hour file at destination without losing what is there:
    // moved when destination is absent or holds the start of source (the PC
    // link's copy of the running hour, a copy cut short), else source's
    // records that destination lacks are appended to it (an earlier file of
    // the same hour; an append cut short goes on where it stopped), joined
    // as cArchiveHourParts::seamOf says. The source goes only once its
    // records are in destination, so a cut at any byte leaves every record
    // once in the join of the two. Under mutex_archive, so no
    // copyRunningHour of the same hour runs in the middle of it.
    static bool storeFinished(const QString& source, const QString& destination);
    // The PC link's copy of the running hour (current) into base + "data/"
    // (finished), where the PC downloads it: finished becomes the join of
    // what it holds and current, as the move at the hour's end will join
    // them (a copy of current's start, from an earlier request or cut short,
    // is replaced; an earlier run of the hour stays before current's
    // records), written under copyTemporary, read back and renamed into
    // place, so a cut or a full card leaves finished as it was. Under
    // mutex_archive: the copy ends on a record boundary, and neither an
    // append nor the move of the hour runs meanwhile. When current is gone
    // (the hour was moved meanwhile) or finished holds every record of it
    // already, nothing is written. True when finished then holds every
    // record of current.
    static bool copyRunningHour(const QString& current, const QString& finished);
    // Before the first record of an hour: takes its finished file back
    // (under mutex_archive), so the hour goes on in one file, when current
    // is not there or holds nothing the finished file lacks (what a take-back
    // cut short left). True when a finished file was taken back.
    static bool takeBackFinished(const QString& current, const QString& finished);
    // Free-space check and rotation for the base folder, then the move.
    static bool finishHourNow(const QString& source, const QString& hourName);

    // storeFinished, a failure logged once per source file.
    bool storeLogged(const QString& source, const QString& destination);
    // Moves every hour waiting for base + "data/" but the hour named current,
    // oldest first. Whether source was among them and stored.
    bool storeWaiting(const QString& current, const QString& source = QString());

    // Hour records that could not be stored since start-up.
    qint64 droppedRecords() const { return m_dropped.load(); }

public slots:
    // One hour record, under mutex_archive (readers copy the file under it).
    // A run of failed appends is logged once when it starts and once when
    // records are stored again, so the operator learns the archive stopped
    // without a log line every 500 ms.
    void appendRecord(const QString& path, const QByteArray& record);
    // Replaced whole (temporary file beside it, fsync, rename): never left
    // short or empty.
    void writeLastValues(const QString& path, const QByteArray& file);
    // The move of source and of every other waiting hour but the hour named
    // current. No hourFinished when source was never written.
    void finishHour(const QString& source, const QString& hourName, const QString& current);
    void resumeHour(const QString& current, const QString& hourName);

signals:
    void hourFinished(const QString& source, const QString& destination, bool ok);

private:
    // The encoded name of the last path asked for, so that the same path
    // every tick is not encoded (allocated) again.
    class NativeName
    {
    public:
        const QByteArray& of(const QString& path);

    private:
        QString m_path;
        QByteArray m_native;
    };

    // Free-space check and rotation (passing over the parts of the waiting
    // hours), and "data/" made.
    static void prepareBase(const QString& base, const QStringList& waiting = QStringList());

    NativeName m_recordName; // file thread only, like the three below
    NativeName m_lastName;
    QByteArray m_lastTemp;
    QSet<QString> m_failedMoves; // sources whose failed move was logged
    std::atomic<qint64> m_dropped { 0 };
    qint64 m_droppedInRun = 0; // file thread only
};
