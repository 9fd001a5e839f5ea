/*
 * Makes archive records with predictable values, encodes them and stores them as hour files. Data
 * runs from record through series and bytes to write, with the encoding left to cArchiveCodec.
 * olderRecord and rawReadAndInflate rely on the binary layout themselves, so they have to follow
 * any change to it.
 */
#include "ArchiveFixture.h"

#include "Archive/cArchiveCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cstring>

ArchiveFixture::Counts ArchiveFixture::full()
{
    return { sTickCh::maxAnalogIn, sTickCh::maxCounter, sTickCh::maxFreq, sTickCh::maxAnalogOut,
        sTickCh::maxRelay, sTickCh::maxMb, sTickCh::maxMath };
}

// The counts serve as array bounds and are narrowed to one byte, so none may exceed the capacities
// that full returns. Relays are only counted here; a caller sets their states, for instance in
// fill.
sTickCh ArchiveFixture::record(quint32 time, const Counts& c, float base)
{
    sTickCh r;
    r.time = time;
    r.nAnalogIn = quint8(c.analogIn);
    r.nCounter = quint8(c.counter);
    r.nFreq = quint8(c.freq);
    r.nAnalogOut = quint8(c.analogOut);
    r.nRelay = quint8(c.relay);
    r.nMb = quint8(c.mb);
    r.nMath = quint8(c.math);
    for (int i = 0; i < c.analogIn; ++i)
        r.analogIn[i] = base + float(i);
    for (int i = 0; i < c.counter; ++i)
        r.counter[i] = base + float(i);
    for (int i = 0; i < c.freq; ++i)
        r.freq[i] = base + float(i);
    for (int i = 0; i < c.analogOut; ++i)
        r.analogOut[i] = base + float(i);
    for (int i = 0; i < c.mb; ++i)
        r.mb[i] = base + float(i);
    for (int i = 0; i < c.math; ++i)
        r.math[i] = base + float(i);
    return r;
}

QList<sTickCh> ArchiveFixture::series(
    quint32 from, int n, const Counts& counts, int everyMs, const Fill& fill)
{
    QList<sTickCh> out;
    out.reserve(n);
    for (int k = 0; k < n; ++k) {
        // The product is formed in 64 bits so that a long series cannot overflow, and the division
        // drops the fraction: at 500 ms, k = 2 and k = 3 both give from + 1.
        sTickCh r = record(from + quint32(qint64(k) * everyMs / 1000), counts, float(k));
        if (fill)
            fill(r, k);
        out.append(r);
    }
    return out;
}

QByteArray ArchiveFixture::bytes(const QList<sTickCh>& records)
{
    QByteArray out;
    for (const sTickCh& r : records)
        out += cArchiveCodec::hourRecord(r);
    return out;
}

bool ArchiveFixture::write(const QString& path, const QByteArray& bytes)
{
    // Opening a file does not create its folder. A failed mkpath is not reported here but shows up
    // as a failed open.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QString ArchiveFixture::finishedPath(const QDateTime& hour)
{
    return QStringLiteral("./archive/data/") + cArchiveCodec::hourName(hour)
        + QStringLiteral(".dat");
}

QString ArchiveFixture::currentPath(const QDateTime& hour)
{
    return QStringLiteral("./archive/") + cArchiveCodec::hourName(hour) + QStringLiteral(".dat");
}

quint32 ArchiveFixture::timeOf(const QDateTime& moment)
{
    return quint32(cArchiveCodec::recordTime(moment));
}

QByteArray ArchiveFixture::olderRecord(const sTickCh& r)
{
    // The current payload with the relay bits replaced by 4 bytes per relay.
    const QByteArray current = cArchiveCodec::payload(r);
    // The relays follow 7 leading bytes and four kinds of 4-byte values. With 3 such values they
    // start at 7 + 12 = 19; ten relays take (10 + 7) / 8 = 2 bytes, which become 40.
    const int before = 7 + 4 * (r.nAnalogIn + r.nCounter + r.nFreq + r.nAnalogOut);
    const int bits = (r.nRelay + 7) / 8;
    QByteArray relays(4 * r.nRelay, '\0');
    for (int i = 0; i < r.nRelay; ++i)
        relays[4 * i] = r.relay(i) ? '\1' : '\0';
    const QByteArray payload = current.left(before) + relays + current.mid(before + bits);
    return cArchiveCodec::record(qint32(r.time), cArchiveCodec::compress(payload));
}

qint64 ArchiveFixture::rawReadAndInflate(const QStringList& files, qint64* records)
{
    qint64 n = 0;
    qint64 payloadBytes = 0;
    for (const QString& path : files) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray data = f.readAll();
        qint64 pos = 0;
        // Each block has an 8-byte header with the big-endian length of the compressed data in its
        // second half. Fewer than 8 bytes left end the file.
        while (pos + 8 <= data.size()) {
            const quint32 len = qFromBigEndian<quint32>(data.constData() + pos + 4);
            payloadBytes
                += qUncompress(reinterpret_cast<const uchar*>(data.constData() + pos + 8), int(len))
                       .size();
            pos += 8 + len;
            ++n;
        }
    }
    *records = n;
    return payloadBytes;
}
