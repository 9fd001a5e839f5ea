#pragma once

#include <QObject>
#include <QString>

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
// rwxr-xr-x), the last-values file through QSaveFile, and the hour change: free
// space, removal of the oldest finished hour when it is known to be low (5 MB
// card, 10 MB root), and the move of the finished hour: rename(2) on one file
// system, else copy + fsync + read-back check before the source goes; a failed
// move leaves the file in "./archive/" for the next start-up. The move is
// queued after the last append of its hour.
class cArchiveFileWork : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Free megabytes below which the oldest finished hour goes.
    static constexpr float sdThresholdMb = 5.0f;
    static constexpr float rootThresholdMb = 10.0f;

    // Moves source to destination (replacing it): a rename on the same file
    // system, else a copy that is synced and read back before the source is
    // deleted. On failure the source stays and no partial destination is left.
    static bool moveFile(const QString& source, const QString& destination);
    // Flushes and fsyncs an open file; false when either fails.
    static bool syncToDisk(QFileDevice& file);
    // Appends and fsyncs; a short write (a full card) is taken back, so the
    // file still ends on a whole record or row. A new file gets rwxr-xr-x.
    static void appendWhole(const QString& path, const QByteArray& bytes);
    // Free-space check and rotation for the base folder, then the move.
    static bool finishHourNow(const QString& source, const QString& hourName);

public slots:
    // One hour record, under mutex_archive (readers copy the file under it).
    void appendRecord(const QString& path, const QByteArray& record);
    // Replaced whole (temporary file, fsync, rename): never left short or empty.
    void writeLastValues(const QString& path, const QByteArray& file);
    void finishHour(const QString& source, const QString& hourName);

signals:
    void hourFinished(const QString& source, const QString& destination, bool ok);
};
