#pragma once

#include "Core/sTickCh.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>

class QFile;

// Reads, copies, decodes and repairs archive hour files outside the GUI
// thread. The user moves a worker into a QThread of its own, connects the
// thread's started() to one slot, finished() (direct) to its own slot and to
// the thread's quit(), writes the parameters and starts the thread at the
// lowest priority. The members are public: the user writes the parameters
// before the start and reads the results after finished().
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
    // Writes the CSV of one hour file (not open yet) to dest.
    void decodeFileArchive(QFile& file, const QString& dest);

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
