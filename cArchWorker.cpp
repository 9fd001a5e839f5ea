/*
 * Turns per-channel sums into averages with the worker's own sample counts, and keeps the decode
 * flag and folder paths. The read, copy and fix calls each emit finished() before returning.
 */
#include "cArchWorker.h"

#include <QFile>

#include <cmath>

cArchWorker::cArchWorker(QObject* parent)
    : QObject(parent)
{
}

void cArchWorker::setNeedDecode(bool decode)
{
    needDecode = decode;
}

void cArchWorker::setSrcAndDest(const QString& src, const QString& dst)
{
    srcDir = src;
    destDir = dst;
}

// Divides in place, so run it once per tick: a sum of 6 over 3 samples becomes 2, and a second
// call would give 0.67.
void cArchWorker::compliteAvgTick(sTickCh* tick)
{
    const auto mean = [](float* sums, const int* samples, int n) {
        // A channel without samples becomes NAN, distinct from a measured 0.
        for (int i = 0; i < n; ++i)
            sums[i] = samples[i] > 0 ? sums[i] / float(samples[i]) : NAN;
    };
    mean(tick->analogIn, samplesAnalogIn, sTickCh::maxAnalogIn);
    mean(tick->freq, samplesFreq, sTickCh::maxFreq);
    mean(tick->analogOut, samplesAnalogOut, sTickCh::maxAnalogOut);
    mean(tick->mb, samplesMb, sTickCh::maxMb);
    mean(tick->math, samplesMath, sTickCh::maxMath);
}

void cArchWorker::decodeFileArchive(QFile& file, const QString& dest)
{
    Q_UNUSED(file)
    Q_UNUSED(dest)
}

void cArchWorker::readArchive()
{
    // Cleared before the signal, so directly connected receivers find both empty.
    ticks.clear();
    changes.clear();
    emit finished();
}

void cArchWorker::copyArchive()
{
    progress = 0;
    emit finished();
}

void cArchWorker::fixArchive()
{
    emit finished();
}
