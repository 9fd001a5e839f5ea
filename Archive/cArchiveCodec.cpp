/*
 * Turns sTickCh snapshots into archive bytes and back, and builds the archive's names and paths.
 * On the way out a snapshot becomes a payload of counts and sections, is compressed, and is framed
 * with its time and length. Reading walks the frames, decompresses each block and decodes it into
 * a fresh snapshot. The last-values file uses the same frame around a smaller block, while counter
 * rows are plain QDataStream strings. Packing and unpacking each spell out the section order, so a
 * change to one must be matched in the other.
 */
#include "Archive/cArchiveCodec.h"

#include "Archive/cArchiveRecordReader.h"
#include "Drivers/cPlatformPaths.h"

#include <QBuffer>
#include <QDataStream>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

// Without an AP marker hh is the 24-hour clock, so one in the afternoon gives 13. Year first and
// fixed widths make the names sort in time order.
const QString hourPattern = QStringLiteral("yyyy_MM_dd-hh");

// Advances the caller's pointer by 4, so successive calls lay values end to end. The bits are
// copied unchanged, NaN included: 1.0 is 0x3F800000 and is stored as 00 00 80 3F. The caller must
// have sized the buffer.
void putFloat(char*& p, float v)
{
    quint32 bits;
    std::memcpy(&bits, &v, sizeof bits);
    qToLittleEndian(bits, p);
    p += 4;
}

// Does no bounds check: callers compare the block size with its counts before the first read.
float takeFloat(const char*& p)
{
    const quint32 bits = qFromLittleEndian<quint32>(p);
    p += 4;
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

void putFloats(char*& p, const float* values, int n)
{
    for (int i = 0; i < n; ++i)
        putFloat(p, values[i]);
}

void takeFloats(const char*& p, float* values, int n)
{
    for (int i = 0; i < n; ++i)
        values[i] = takeFloat(p);
}

// Rounds up to whole bytes: 0 relays take 0 bytes, 8 take 1 and 9 take 2.
int relayByteCount(int nRelay)
{
    return (nRelay + 7) / 8;
}

// The member order is the order of the count bytes in a payload. The positional initialisers below
// depend on it, so reordering the members would mix up the sections.
struct Counts
{
    int ai, cnt, freq, ao, relay, mb, math;
};

// The counts a payload is packed with: never beyond the arrays.
Counts packedCounts(const sTickCh& t)
{
    return { std::min<int>(t.nAnalogIn, sTickCh::maxAnalogIn),
        std::min<int>(t.nCounter, sTickCh::maxCounter), std::min<int>(t.nFreq, sTickCh::maxFreq),
        std::min<int>(t.nAnalogOut, sTickCh::maxAnalogOut),
        std::min<int>(t.nRelay, sTickCh::maxRelay), std::min<int>(t.nMb, sTickCh::maxMb),
        std::min<int>(t.nMath, sTickCh::maxMath) };
}

// With 8 analog inputs, 2 counters, 10 relays and nothing else this is 7 + 4 * 10 + 2 = 49 bytes.
int sizeFor(const Counts& c)
{
    return 7 + 4 * (c.ai + c.cnt + c.freq + c.ao + c.mb + c.math) + relayByteCount(c.relay);
}

} // namespace

QString cArchiveCodec::baseFolder()
{
    return cPlatformPaths::archiveFolder();
}

QString cArchiveCodec::hourName(const QDateTime& moment)
{
    return moment.toString(hourPattern);
}

QDateTime cArchiveCodec::parseHourName(const QString& name)
{
    // The pattern has no minutes, so they come out as zero and the result is the start of the
    // hour.
    QDateTime t = QDateTime::fromString(name, hourPattern);
    t.setTimeSpec(Qt::LocalTime);
    return t;
}

QString cArchiveCodec::currentHourPath(const QDateTime& moment)
{
    return currentFolder() + hourName(moment) + QStringLiteral(".dat");
}

QString cArchiveCodec::finishedHourPath(const QString& base, const QString& hourName)
{
    // The parts are joined without adding a slash, so base must already end in one.
    return base + QStringLiteral("data/") + hourName + QStringLiteral(".dat");
}

QString cArchiveCodec::lastValuesPath()
{
    return currentFolder() + QStringLiteral("counters/") + QStringLiteral("lastSavedValue")
        + QStringLiteral(".dat");
}

QString cArchiveCodec::counterDayPath(const QString& base, const QDate& day)
{
    return base + QStringLiteral("counters/") + day.toString(QStringLiteral("yyyy_MM_dd"))
        + QStringLiteral(".dat");
}

QDateTime cArchiveCodec::epoch()
{
    return QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0), Qt::LocalTime);
}

qint32 cArchiveCodec::recordTime(const QDateTime& moment)
{
    // An invalid moment gives 0, the same value as the epoch itself.
    return moment.isValid() ? recordTime(moment.toMSecsSinceEpoch(), epoch().toMSecsSinceEpoch())
                            : 0;
}

QDateTime cArchiveCodec::momentOf(quint32 time)
{
    // Undoes recordTime to the whole second, since milliseconds are dropped there: 3661 gives
    // 01:01:01 on the epoch day.
    return epoch().addSecs(qint64(time));
}

int cArchiveCodec::payloadSize(const sTickCh& tick)
{
    return sizeFor(packedCounts(tick));
}

QByteArray cArchiveCodec::payload(const sTickCh& t)
{
    QByteArray out;
    writePayload(t, &out);
    return out;
}

// Sizes the buffer exactly once, then walks a single pointer through it. The loops below must
// therefore write precisely the bytes sizeFor counted.
void cArchiveCodec::writePayload(const sTickCh& t, QByteArray* out)
{
    // The same cut counts drive the size, the count bytes and the loops, so a record with too
    // large a count still yields a payload that agrees with itself.
    const Counts c = packedCounts(t);
    out->resize(sizeFor(c));
    char* p = out->data();
    for (int n : { c.ai, c.cnt, c.freq, c.ao, c.relay, c.mb, c.math })
        *p++ = char(quint8(n));
    putFloats(p, t.analogIn, c.ai);
    putFloats(p, t.counter, c.cnt);
    putFloats(p, t.freq, c.freq);
    putFloats(p, t.analogOut, c.ao);
    for (int i = 0; i < relayByteCount(c.relay); ++i) {
        quint8 bits = t.relayBits[i];
        // Relays left from this byte on. With 10 relays byte 0 sees 10 and is kept whole; byte 1
        // sees 2 and is masked with binary 11.
        const int inByte = c.relay - 8 * i;
        if (inByte < 8)
            bits &= quint8((1u << inByte) - 1); // no bits beyond the last relay
        *p++ = char(bits);
    }
    putFloats(p, t.mb, c.mb);
    putFloats(p, t.math, c.math);
}

namespace {

// Largest payload any seven count bytes can describe, in either layout.
constexpr int maxPayloadBytes = 7 + 4 * 6 * 255 + 4 * 255;

// Refuses instead of cutting as packing does: each section's position follows from the counts
// before it, so a reduced count would make later sections start at the wrong byte. It also keeps
// the reads inside the record's arrays.
bool withinCapacity(const Counts& c)
{
    return c.ai <= sTickCh::maxAnalogIn && c.cnt <= sTickCh::maxCounter
        && c.freq <= sTickCh::maxFreq && c.ao <= sTickCh::maxAnalogOut
        && c.relay <= sTickCh::maxRelay && c.mb <= sTickCh::maxMb && c.math <= sTickCh::maxMath;
}

enum class RelayLayout { Bits, FourBytes };

// Decodes into a local record and copies it out as the last step, so each refusal leaves *tick as
// it was. Bytes after the last section are ignored.
bool decodePayload(const QByteArray& payload, sTickCh* tick, RelayLayout layout)
{
    if (payload.size() < 7)
        return false;
    const auto* u = reinterpret_cast<const quint8*>(payload.constData());
    const Counts c { u[0], u[1], u[2], u[3], u[4], u[5], u[6] };
    if (!withinCapacity(c))
        return false;
    // sizeFor assumes relay bits, so the size check swaps that part for the layout's own. For 10
    // floats and 10 relays the bit layout needs 49 bytes, the older one 49 - 2 + 40 = 87.
    const int relaySection = layout == RelayLayout::Bits ? relayByteCount(c.relay) : 4 * c.relay;
    if (payload.size() < sizeFor(c) - relayByteCount(c.relay) + relaySection)
        return false;
    sTickCh t;
    // The payload carries no time, so the caller's is kept through the full assignment at the end.
    t.time = tick->time;
    t.nAnalogIn = quint8(c.ai);
    t.nCounter = quint8(c.cnt);
    t.nFreq = quint8(c.freq);
    t.nAnalogOut = quint8(c.ao);
    t.nRelay = quint8(c.relay);
    t.nMb = quint8(c.mb);
    t.nMath = quint8(c.math);
    const char* p = payload.constData() + 7;
    takeFloats(p, t.analogIn, c.ai);
    takeFloats(p, t.counter, c.cnt);
    takeFloats(p, t.freq, c.freq);
    takeFloats(p, t.analogOut, c.ao);
    if (layout == RelayLayout::Bits) {
        for (int i = 0; i < relayByteCount(c.relay); ++i)
            t.relayBits[i] = quint8(*p++);
    } else {
        // p moves 4 bytes with each relay, so after the loop it stands at the Modbus values, as it
        // does after the bit layout.
        for (int r = 0; r < c.relay; ++r, p += 4)
            t.setRelay(r, p[0] || p[1] || p[2] || p[3]);
    }
    takeFloats(p, t.mb, c.mb);
    takeFloats(p, t.math, c.math);
    *tick = t;
    return true;
}

} // namespace

bool cArchiveCodec::fromPayload(const QByteArray& payload, sTickCh* tick)
{
    return decodePayload(payload, tick, RelayLayout::Bits);
}

bool cArchiveCodec::fromOlderPayload(const QByteArray& payload, sTickCh* tick)
{
    return decodePayload(payload, tick, RelayLayout::FourBytes);
}

// Does not check capacities, so it also gives a size for payloads that decoding refuses. An empty
// payload gives 7; a lone byte of 3 gives 7 + 4 * 3 = 19.
int cArchiveCodec::requiredPayloadSize(const QByteArray& payload)
{
    int n[7] = {};
    for (int i = 0; i < 7 && i < payload.size(); ++i)
        n[i] = quint8(payload.at(i));
    return sizeFor({ n[0], n[1], n[2], n[3], n[4], n[5], n[6] });
}

QByteArray cArchiveCodec::uncompress(const QByteArray& block)
{
    // qCompress blocks start with the payload length; 4 bytes or fewer hold no data.
    if (block.size() <= 4)
        return QByteArray();
    // qUncompress sizes its buffer from this claimed length, so it is checked first. The limit is
    // 7 + 6120 + 1020 = 7147 bytes.
    if (qFromBigEndian<quint32>(block.constData()) > quint32(maxPayloadBytes))
        return QByteArray();
    return qUncompress(block);
}

QByteArray cArchiveCodec::record(qint32 time, const QByteArray& block)
{
    QByteArray out;
    writeRecord(time, block, &out);
    return out;
}

// The time and the length take 8 bytes ahead of the block: a 20-byte block makes a 28-byte record
// whose length field is 00 00 00 14.
void cArchiveCodec::writeRecord(qint32 time, const QByteArray& block, QByteArray* out)
{
    // What QDataStream writes for a qint32 and a QByteArray (a null array
    // has the length 0xFFFFFFFF and no bytes).
    out->resize(8 + block.size());
    char* p = out->data();
    qToBigEndian(time, p);
    qToBigEndian(block.isNull() ? 0xFFFFFFFFu : quint32(block.size()), p + 4);
    if (!block.isEmpty())
        std::memcpy(p + 8, block.constData(), size_t(block.size()));
}

QByteArray cArchiveCodec::hourRecord(const sTickCh& tick)
{
    return record(qint32(tick.time), compress(payload(tick)));
}

namespace {

// Runs f on each whole record of an hour file in memory; the bytes of the
// whole records, and whether a record cut short ended them.
template <typename F> qint64 forEachRecord(const QByteArray& data, bool* truncated, F f)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    cArchiveRecordReader reader(&buffer);
    quint32 time;
    QByteArray block;
    while (reader.next(&time, &block))
        f(time, block);
    *truncated = reader.truncated();
    return reader.position();
}

} // namespace

// Looks only at the framing: a whole record with a damaged block still counts towards the length.
qint64 cArchiveCodec::wholeRecordsLength(const QByteArray& data)
{
    bool truncated;
    return forEachRecord(data, &truncated, [](quint32, const QByteArray&) {});
}

// Counts framed records without decoding them. If one of 10 whole records is damaged, this gives
// 10 while readHourRecords returns 9.
int cArchiveCodec::recordCount(const QByteArray& data)
{
    int n = 0;
    bool truncated;
    forEachRecord(data, &truncated, [&n](quint32, const QByteArray&) { ++n; });
    return n;
}

QList<sTickCh> cArchiveCodec::readHourRecords(const QByteArray& data, int* skipped)
{
    QList<sTickCh> out;
    int bad = 0;
    bool truncated;
    forEachRecord(data, &truncated, [&out, &bad](quint32 time, const QByteArray& block) {
        sTickCh t;
        // Must be set before fromPayload, which carries the time over from the record it is given.
        t.time = time;
        const QByteArray payload = uncompress(block);
        if (payload.isEmpty() || !fromPayload(payload, &t))
            ++bad;
        else
            out.append(t);
    });
    // A cut tail never reaches the callback, so it is added here, as one.
    if (truncated)
        ++bad;
    if (skipped)
        *skipped = bad;
    return out;
}

QByteArray cArchiveCodec::lastValuesBlock(const sTickCh& tick)
{
    QByteArray raw;
    writeLastValuesPayload(tick, &raw);
    return compress(raw);
}

// Three counters make 1 + 4 * 3 = 13 bytes. A count above the capacity is cut, so the count byte
// matches the values that follow.
void cArchiveCodec::writeLastValuesPayload(const sTickCh& tick, QByteArray* out)
{
    const int n = std::min<int>(tick.nCounter, sTickCh::maxCounter);
    out->resize(1 + 4 * n);
    char* p = out->data();
    *p++ = char(quint8(n));
    putFloats(p, tick.counter, n);
}

QByteArray cArchiveCodec::lastValuesFile(const sTickCh& tick)
{
    return record(qint32(tick.time), lastValuesBlock(tick));
}

namespace {

// The time and the uncompressed block of a last-values file; false when the
// file is cut short or the block does not uncompress.
bool lastValuesBlockOf(const QByteArray& data, quint32* time, QByteArray* raw)
{
    if (data.size() < 8)
        return false;
    const quint32 len = qFromBigEndian<quint32>(data.constData() + 4);
    // Refuses a null array, a block too short to hold data, and a length beyond the file. The
    // comparison is made in 64 bits so that a huge length cannot turn negative; after it, len fits
    // an int. A 30-byte file may hold a block of at most 22 bytes.
    if (len == 0xFFFFFFFFu || len <= 4 || qint64(len) > data.size() - 8)
        return false;
    *raw = qUncompress(data.mid(8, int(len)));
    // Refusing an empty result lets both callers read the count byte without a check of their own.
    if (raw->isEmpty())
        return false;
    *time = qFromBigEndian<quint32>(data.constData());
    return true;
}

} // namespace

// The strict reader: a count above the capacity or beyond the stored values fails the whole read.
// Outputs are written only on success, and either pointer may be null.
bool cArchiveCodec::readLastValues(const QByteArray& data, quint32* time, QVector<float>* values)
{
    quint32 t = 0;
    QByteArray raw;
    if (!lastValuesBlockOf(data, &t, &raw))
        return false;
    const int n = quint8(raw.at(0));
    if (n > sTickCh::maxCounter || raw.size() < 1 + 4 * n)
        return false;
    QVector<float> v(n);
    const char* p = raw.constData() + 1;
    takeFloats(p, v.data(), n);
    if (time)
        *time = t;
    if (values)
        *values = v;
    return true;
}

bool cArchiveCodec::readLastValuesPresent(
    const QByteArray& data, quint32* time, QVector<float>* values)
{
    quint32 t = 0;
    QByteArray raw;
    if (!lastValuesBlockOf(data, &t, &raw))
        return false;
    // The smallest of the claimed count, the capacity and the whole floats present. A count of 5
    // over a 14-byte block leaves (14 - 1) / 4 = 3 values, capacity permitting.
    const int n = std::min({ int(quint8(raw.at(0))), sTickCh::maxCounter, (raw.size() - 1) / 4 });
    QVector<float> v(n);
    const char* p = raw.constData() + 1;
    takeFloats(p, v.data(), n);
    if (time)
        *time = t;
    if (values)
        *values = v;
    return true;
}

// The positions matter: hasCounterRow looks for the channel number at index 1. QString::number
// ignores the locale, so 1.5 becomes 1.500000 with a point.
QStringList cArchiveCodec::counterRowTexts(const QDateTime& moment, int numCh, const QString& name,
    double value, double total, const QString& unit)
{
    return { moment.toString(QStringLiteral("yyyy_MM_dd-hh_mm")), QString::number(numCh), name,
        QString::number(value, 'f', 6), QString::number(total, 'f', 6), unit };
}

QByteArray cArchiveCodec::counterRow(const QStringList& texts)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    // Writes exactly six strings, because rows have no count or separator and the reader finds the
    // next row by counting. Missing texts go out as null strings and extra ones are dropped.
    for (int i = 0; i < 6; ++i)
        s << (i < texts.size() ? texts.at(i) : QString());
    return out;
}

QList<QStringList> cArchiveCodec::readCounterRows(const QByteArray& data, bool partialTail)
{
    QList<QStringList> rows;
    QDataStream s(data);
    while (!s.atEnd()) {
        QStringList row;
        for (int i = 0; i < 6; ++i) {
            QString text;
            s >> text;
            row.append(text);
        }
        // One check per row is enough, since a stream keeps its first error until it is reset. The
        // row has six entries even when reading failed.
        if (s.status() != QDataStream::Ok) {
            if (partialTail)
                rows.append(row);
            break;
        }
        rows.append(row);
    }
    return rows;
}

bool cArchiveCodec::hasCounterRow(const QByteArray& data, int numCh)
{
    const QList<QStringList> rows = readCounterRows(data);
    return std::any_of(rows.cbegin(), rows.cend(), [numCh](const QStringList& row) {
        // A text that is not a number converts to 0, so without ok it would match channel 0.
        bool ok = false;
        return row.at(1).toInt(&ok, 10) == numCh && ok;
    });
}
