#pragma once

#include <QObject>
#include <QString>

class QFileDevice;

// The file work of an hour change, run in the writer's file thread so that
// the tick never waits for "df" or for a copy to the card: free space
// (removing the oldest finished hour when it is low), then the move of the
// finished hour into the base folder's "data/".
class cArchiveMover : public QObject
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
    // Free-space check and rotation for the base folder, then the move.
    static bool finishHourNow(const QString& source, const QString& hourName);

public slots:
    void finishHour(const QString& source, const QString& hourName);

signals:
    void hourFinished(const QString& source, const QString& destination, bool ok);
};
