#pragma once

#include "Archive/sTickCh.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>

class QFile;
class QIODevice;

// Reads, copies, decodes and repairs archive hour files outside the GUI
// thread. The user moves a worker into a QThread of its own, connects the
// thread's started() to one slot, finished() (direct) to its own slot and to
// the thread's quit(), writes the parameters and starts the thread at the
// lowest priority. The members are public: the user writes the parameters
// before the start and reads the results after finished().
//
// cArchWorker (QObject, moved by its user into a QThread of its own; never the
// GUI thread): readArchive (window [now - endOffset - period, now - endOffset),
// step table, ticks stored twice, relay change points), copyArchive (N days or
// every file, raw or CSV, progress is atomic for the GUI thread's poll),
// decodeFileArchive (two streaming passes: widths, then lines; memory stays one
// record), fixArchive (the data folder only, each file through QSaveFile,
// records of neither layout and a cut tail kept as they were). Each slot emits
// finished() once.
//
// The current hour is read from a copy made under mutex_archive (lock level 9,
// nothing else held), named "<hour>.dat1.<pid>.<serial>", removed after use; a
// reader first removes copies whose process is gone and the single shared name
// "<hour>.dat1" of earlier versions. The recorder's own hours are read from
// every place a part of them waits (cArchiveHourParts): readArchive through a
// cArchiveHourDevice, the copies from a copy of the join under the same name.
//
// The relay change list keeps the first and the last change pair of each tick
// (a third change in one tick replaces the second pair), so it stays within
// four entries per tick whatever the relays do.
class cArchWorker : public QObject
{
    Q_OBJECT
public:
    explicit cArchWorker(QObject* parent = nullptr);

    // Results of readArchive: each averaged tick twice (at its start and one
    // second before the next), and the relay states at the change points.
    QList<sTickCh> ticks;
    QList<sTickCh> changes;
    // Hour files handled by copyArchive; the GUI thread polls it while the copy runs.
    std::atomic<int> progress { 0 };
    // Hour files of the last copyArchive / copyArchivePeriod that exist but
    // could not be copied or decoded.
    std::atomic<int> failures { 0 };
    // readArchive: window length in seconds; copyArchive: days, 0 for every file.
    int period = 60;
    // readArchive: seconds from the end of the window back to now.
    int endOffset = 0;
    bool needDecode = false;
    // copyArchive's source; readArchive takes the hour files from it when set
    // (an archive copied off a recorder), else from the archive folder.
    QString srcDir;
    QString destDir;
    // copyArchivePeriod: the hours from the one holding periodStart to the one
    // holding periodEnd.
    QDateTime periodStart;
    QDateTime periodEnd;

    // Samples counted per slot in the tick being accumulated.
    int samplesAnalogIn[sTickCh::maxAnalogIn] = {};
    int samplesFreq[sTickCh::maxFreq] = {};
    int samplesAnalogOut[sTickCh::maxAnalogOut] = {};
    int samplesMb[sTickCh::maxMb] = {};
    int samplesMath[sTickCh::maxMath] = {};

    // The tick length in seconds for a window of period seconds.
    static int stepFor(int period);

    void setNeedDecode(bool decode);
    void setSrcAndDest(const QString& src, const QString& dst);
    // Turns the sums of a tick into means over the counted samples.
    void compliteAvgTick(sTickCh* tick);
    // Writes the CSV of one hour file (not open yet) to dest; false when
    // either file does not open or a write fails.
    bool decodeFileArchive(QFile& file, const QString& dest);
    // The same into an open device; stops when *cancel turns true. False when
    // the file does not open, a write fails or the decoding was cancelled.
    bool decodeFileArchive(QFile& file, QIODevice* out, const std::atomic<bool>* cancel);

    // The hour files copyArchive handles for the moment now, in its order:
    // the finished hours of the last days in src (every file of src and of
    // the current folder for days 0, with the hours waiting for the card when
    // src is the archive's "data/"), then the current hour.
    static QStringList copySources(const QString& src, int days, const QDateTime& now);
    // The name copyArchive gives the copy of hourFile: the hour, ".dat" or ".csv".
    static QString copyName(const QString& hourFile, bool decode);
    // A file to read hourFile from at the moment now: the file itself once its
    // hour is over; for the hour the writer may still append to, a copy made
    // under mutex_archive (*copied set, the caller removes it), empty when
    // that copy could not be made. An hour file of the recorder's own folders
    // whose parts wait in more than one of them (cArchiveHourParts) is read
    // from a copy of their join (*copied set).
    static QString readableHour(const QString& hourFile, const QDateTime& now, bool* copied);

public slots:
    void readArchive();
    void copyArchive();
    void copyArchivePeriod();
    void fixArchive();

signals:
    void finished();

private:
    struct Window;
    void clearSamples();
    void processRecord(Window& w, quint32 time, const QByteArray& block);
    QString destinationFor(const QString& hourFile) const;
    void copyHourFile(const QString& hourFile, const QDateTime& now);
    // Rewrites one file of the older relay layout; false when left as it was.
    bool fixHourFile(const QString& path);
};
