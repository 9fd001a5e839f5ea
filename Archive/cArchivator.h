#pragma once

#include "Archive/cArchiveCompressor.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <memory>

class cClockTimer;
class cArchiveFileQueue;
class cArchiveFileWork;

// The archive writer (standard edition). At start-up it prepares the archive
// folders and moves finished hours out of "./archive/"; from start() on it
// builds one record of every channel every 500 ms and reports it
// (valuesRecorded; the PC link sends it on as "Values"); its file thread
// appends it to the current hour file, rewrites the last counter values and,
// at the hour change, frees space and moves the finished file into the base
// folder's "data/". It also writes the counter day files.
// Lives in the GUI thread; the tick never waits for an fsync or a board command.
//
// cArchivator (GUI thread): start-up tidy (synchronous, before the file thread
// starts), the 500 ms tick (sample, pack, compress, hand the bytes to the file
// thread, valuesRecorded for the PC link), the hour change decision, saveCounter
// (rare; appends its row itself). A partial record left by a power cut in the
// hour file it goes on with is cut at start-up. No board command and no fsync
// runs on the tick; fsync replaces "sync". cApplicationRoot deletes the writer,
// which drains and joins its file thread. The tick reuses its buffers, its
// compressor and the file thread's work items: in the steady state (no PC
// connected, no hour change) a record allocates nothing.
//
// Every record goes into the file of its own hour: the file changes whenever
// the clock leaves the current file's hour, either way. An hour that begins
// again after the clock was set back goes on in its finished file (taken back
// into "./archive/"), so no finished record is replaced. A clock jump of more
// than a minute (the wall clock against the monotonic one between two ticks)
// is logged once with both times. A finished hour that cannot reach the base
// folder (the card read-only, full or away) waits in "./archive/" and goes at
// a later hour change; the readers find it there (cArchiveHourParts).
class cArchivator : public QObject
{
    Q_OBJECT
public:
    explicit cArchivator(QObject* parent = nullptr);
    ~cArchivator() override;

    // Start-up preparation: folders, tidy-up of "./archive/", the timer.
    void reinit();
    // Starts the tick; from then on one archive record per tick. Once only.
    void start();
    bool isStarted() const;

    QString currentFileName() const { return currentFile; }
    // Waits until the file thread has done what was handed to it.
    void waitForFileWork();
    // Hour records the file thread could not store since start-up.
    qint64 droppedRecords() const;

public slots:
    // One archive record.
    void addTickSek();
    // One counter value of analog input numCh (1..24) for today + date days.
    void saveCounter(int numCh, double value, int date = 0);

signals:
    // A finished hour was moved (ok) or left in place; from the file thread.
    void hourFinished(const QString& source, const QString& destination, bool ok);
    // Every tick's record once it is handed to the file thread: its time and
    // compressed block (valid during the call only; the next tick reuses it).
    void valuesRecorded(qint32 time, const QByteArray& block);

private:
    void noteClockJump(qint64 nowMSecs);
    void changeHourIfDue(qint64 nowMSecs);
    void setCurrentFile(const QDateTime& now);

    QString currentFile;
    // The tick works in milliseconds since 1970 UTC: the local hour that
    // currentFile is named after, [start, end), and the records' epoch, each
    // converted from local time once.
    qint64 m_hourStartMSecs = 0;
    qint64 m_hourEndMSecs = 0;
    qint64 m_epochMSecs = 0;
    // Wall clock minus monotonic clock at the last tick.
    bool m_ticked = false;
    qint64 m_clockOffsetMSecs = 0;
    std::unique_ptr<cClockTimer> tickTimer;
    cArchiveFileWork* m_files = nullptr;
    cArchiveFileQueue* m_fileThread = nullptr;
    // Reused by every tick.
    const QString m_lastValuesPath;
    cArchiveCompressor m_compressor;
    QByteArray m_payload;
    QByteArray m_block;
    QByteArray m_record;
};
