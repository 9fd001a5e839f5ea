#pragma once

#include "Archive/sTickCh.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

// The archive's byte formats and names in one place, shared by the writer,
// the readers and the PC link. No file access here except reading the base
// folder rule; everything works on byte arrays.
//
// Hour file: records back to back, each the record time (qint32 big-endian,
// seconds since 2000-01-01 00:00:00 local) and a QByteArray (u32 big-endian
// length + qCompress block) of the payload: seven count bytes (analog inputs,
// counters, frequency, analog outputs, relays, Modbus, computed), then the
// sections, floats little-endian, relays as bits.
//
// cArchiveCodec: static functions only, no file access: the base-folder rule
// (delegates to cPlatformPaths::archiveFolder), hour names and record times
// (seconds since 2000-01-01 local), payload <-> sTickCh (counts above the
// capacities or a short payload are refused), hour records and reading a hour
// file (a partial tail ends the list, a damaged record is skipped), the
// last-values file, the PC "Values" message, counter day rows. Readers, the PC
// link and tests use it; nothing else packs archive bytes.
class cArchiveCodec
{
public:
    // Folders and names.
    static QString baseFolder(); // "/sdcard/archive/" with a card, else "./archive/"
    static QString currentFolder() { return QStringLiteral("./archive/"); }
    static QString hourName(const QDateTime& moment); // "yyyy_MM_dd-hh"
    // The start of the hour a name gives; invalid when it does not parse.
    static QDateTime parseHourName(const QString& name);
    static QString currentHourPath(const QDateTime& moment);
    static QString finishedHourPath(const QString& base, const QString& hourName);
    static QString lastValuesPath(); // "./archive/counters/lastSavedValue.dat"
    static QString counterDayPath(const QString& base, const QDate& day);

    // Record times.
    static QDateTime epoch(); // 2000-01-01 00:00:00 local time
    static qint32 recordTime(const QDateTime& moment);
    // The same from milliseconds since 1970 UTC and the epoch's, which a
    // caller can keep: converting a local time back to UTC (mktime) re-reads
    // the zone and allocates every time.
    static qint32 recordTime(qint64 msecsSinceEpoch, qint64 epochMSecs)
    {
        return qint32((msecsSinceEpoch - epochMSecs) / 1000);
    }
    static QDateTime momentOf(quint32 time);

    // Payload <-> record. Counts above the capacities are cut to them when
    // packing; unpacking refuses such a payload, or one shorter than its
    // counts say, and leaves the record untouched then.
    static int payloadSize(const sTickCh& tick);
    static QByteArray payload(const sTickCh& tick);
    // The same bytes into *out, which keeps its capacity (the writer's tick
    // reuses one buffer).
    static void writePayload(const sTickCh& tick, QByteArray* out);
    static bool fromPayload(const QByteArray& payload, sTickCh* tick);
    static QByteArray compress(const QByteArray& payload) { return qCompress(payload, -1); }
    // The payload of a compressed block; empty when it does not decompress or
    // claims more bytes than any payload can have (never allocated).
    static QByteArray uncompress(const QByteArray& block);
    // The size the counts of a payload call for in this layout; a count whose
    // byte lies beyond the payload is 0.
    static int requiredPayloadSize(const QByteArray& payload);
    // The older layout: the same counts and value sections, but 4 bytes per
    // relay in place of the relay bits; a relay is on when its 4 bytes are not
    // all zero. Refused like fromPayload.
    static bool fromOlderPayload(const QByteArray& payload, sTickCh* tick);

    // One hour record: time and compressed block as the data stream writes them.
    static QByteArray record(qint32 time, const QByteArray& block);
    static void writeRecord(qint32 time, const QByteArray& block, QByteArray* out);
    static QByteArray hourRecord(const sTickCh& tick);
    // Reads the records of an hour file. A record cut short at the end (a
    // power cut during the append) ends the list; a whole record whose block
    // does not decompress or whose payload is refused is skipped. skipped
    // counts both.
    static QList<sTickCh> readHourRecords(const QByteArray& data, int* skipped = nullptr);
    // Bytes of the leading whole records (a partial tail excluded).
    static qint64 wholeRecordsLength(const QByteArray& data);
    // The number of those records.
    static int recordCount(const QByteArray& data);

    // Last-values file: record time and a block of n (one byte) and n floats.
    static QByteArray lastValuesBlock(const sTickCh& tick);
    // The uncompressed block: n and the n counter values.
    static void writeLastValuesPayload(const sTickCh& tick, QByteArray* out);
    static QByteArray lastValuesFile(const sTickCh& tick);
    static bool readLastValues(const QByteArray& data, quint32* time, QVector<float>* values);
    // What a reader that must go on with a damaged file can use: the values
    // the block holds, at most maxCounter, whatever its count byte says.
    // False only when the file is cut short or the block does not uncompress.
    static bool readLastValuesPresent(
        const QByteArray& data, quint32* time, QVector<float>* values);

    // Counter day rows: six strings each.
    static QStringList counterRowTexts(const QDateTime& moment, int numCh, const QString& name,
        double value, double total, const QString& unit);
    static QByteArray counterRow(const QStringList& texts);
    // Whole rows only; a row cut short ends the list. With partialTail a row
    // cut short at the end is kept, its missing texts empty.
    static QList<QStringList> readCounterRows(const QByteArray& data, bool partialTail = false);
    static bool hasCounterRow(const QByteArray& data, int numCh);
};
