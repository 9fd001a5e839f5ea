#pragma once

#include "Archive/cArchiveCsv.h"
#include "Archive/sTickCh.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Hour files made through the archive codec, with chosen record times, counts
// and relay toggles, for the archive readers' tests and the benchmark.
class ArchiveFixture
{
public:
    // Counts per kind (the CSV's column widths are the same numbers).
    using Counts = cArchiveCsv::Columns;
    static Counts full(); // every capacity
    // Fills record k of a series.
    using Fill = std::function<void(sTickCh& record, int k)>;

    // One record with these counts and every value of it set to base + slot.
    static sTickCh record(quint32 time, const Counts& counts, float base = 0.0f);
    // n records, one every everyMs milliseconds from time `from` (the record
    // time is whole seconds, so two records every second share one); record
    // k has values k + slot unless fill says otherwise.
    static QList<sTickCh> series(
        quint32 from, int n, const Counts& counts, int everyMs = 500, const Fill& fill = Fill());

    static QByteArray bytes(const QList<sTickCh>& records);
    static bool write(const QString& path, const QByteArray& bytes);
    static bool write(const QString& path, const QList<sTickCh>& records)
    {
        return write(path, bytes(records));
    }

    // Paths below the working directory (a TempRoot): a finished hour in
    // "./archive/data/", the current hour in "./archive/".
    static QString finishedPath(const QDateTime& hour);
    static QString currentPath(const QDateTime& hour);
    static quint32 timeOf(const QDateTime& moment);
    // A record of the older relay layout: 4 bytes per relay, 1 for on.
    static QByteArray olderRecord(const sTickCh& record);
    // What any reader of the files must do, for the benchmarks to compare
    // against: read them and inflate every block. The payload bytes; the
    // number of blocks in records.
    static qint64 rawReadAndInflate(const QStringList& files, qint64* records);
};
