/*
 * Checks the archive's byte formats from both ends: records are built in memory, packed by
 * cArchiveCodec, then read back by the codec or, in three tests, by a Python script that shares no
 * code with it. A tick is turned into a payload of seven counts, floats and relay bits,
 * compressed, and given an eight-byte header of time and block length; an hour file is such
 * records end to end. Other tests cut, damage or extend these bytes to pin what the readers keep,
 * and how cArchiveRecordReader follows a file that still grows. No test depends on the result of
 * another.
 */
#include "Archive/cArchiveCodec.h"
#include "Archive/cArchiveCompressor.h"
#include "Archive/cArchiveRecordReader.h"
#include "Archive/sTickCh.h"
#include "CommunicatePC/cPcLinkMessages.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>

namespace {
const float NaN = std::numeric_limits<float>::quiet_NaN();

struct Counts
{
    int ai, freq, ao, relay, mb, math;
};

// A record with the given counts and distinct values in every used slot.
sTickCh makeTick(const Counts& c, quint32 time = 86400)
{
    sTickCh t;
    t.time = time;
    t.nAnalogIn = quint8(c.ai);
    t.nCounter = quint8(c.ai);
    t.nFreq = quint8(c.freq);
    t.nAnalogOut = quint8(c.ao);
    t.nRelay = quint8(c.relay);
    t.nMb = quint8(c.mb);
    t.nMath = quint8(c.math);
    for (int i = 0; i < c.ai; ++i) {
        t.analogIn[i] = 1.5f + i;
        // Counter 2 is NaN, so with three or more inputs a round trip also has to carry a missing
        // value. The others are exact in a float, such as 1003.25 for i = 3.
        t.counter[i] = i == 2 ? NaN : 1000.25f + i;
    }
    for (int i = 0; i < c.freq; ++i)
        t.freq[i] = 50.0f + i;
    for (int i = 0; i < c.ao; ++i)
        t.analogOut[i] = -4.0f - i;
    for (int i = 0; i < c.relay; ++i)
        t.setRelay(i, i % 3 == 0);
    for (int i = 0; i < c.mb; ++i)
        t.mb[i] = 7.0f * i;
    for (int i = 0; i < c.math; ++i)
        t.math[i] = i == 1 ? NaN : 0.125f * i;
    return t;
}

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// Compares bytes, not numbers: NaN is unequal to itself under ==, so a record with a missing value
// would not match its own copy. It is also stricter, as 0.0 and -0.0 differ here.
bool sameBits(const float* a, const float* b, int n)
{
    return std::memcmp(a, b, sizeof(float) * size_t(n)) == 0;
}

// Goes over the full capacity of the arrays, not just the counted slots, so a reader that leaves
// something behind in an unused slot fails the comparison.
bool sameTick(const sTickCh& a, const sTickCh& b)
{
    return a.time == b.time && a.nAnalogIn == b.nAnalogIn && a.nCounter == b.nCounter
        && a.nFreq == b.nFreq && a.nAnalogOut == b.nAnalogOut && a.nRelay == b.nRelay
        && a.nMb == b.nMb && a.nMath == b.nMath && sameBits(a.analogIn, b.analogIn, 24)
        && sameBits(a.counter, b.counter, 24) && sameBits(a.freq, b.freq, 36)
        && sameBits(a.analogOut, b.analogOut, 24) && sameBits(a.mb, b.mb, 6)
        && sameBits(a.math, b.math, 8) && std::memcmp(a.relayBits, b.relayBits, 8) == 0;
}

// Runs python3 on a script whose one argument is a file holding data; its output.
QByteArray python(const QString& script, const QByteArray& data)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("data.dat"));
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        return "cannot write";
    f.close();
    QProcess p;
    p.start(QStringLiteral("python3"), { QStringLiteral("-c"), script, file });
    // A python3 that cannot be started ends here too, since waitForFinished also returns false for
    // it.
    if (!p.waitForFinished(30000))
        return "timeout";
    // Errors are appended to the output, so a failed assert in a script shows its traceback in the
    // QCOMPARE message instead of an empty result.
    return p.readAllStandardOutput().trimmed() + p.readAllStandardError().trimmed();
}
} // namespace

// The archive's byte formats: payload, hour record, last values, counter rows.
class tst_archivecodec : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls these slots in the order declared here, not in the order of the definitions
    // below. A slot ending in _data is not a test itself: it fills the table for its namesake,
    // which then runs once per row.
    void freshRecordHasNoValues();
    void payloadSizes_data();
    void payloadSizes();
    void roundTrip_data();
    void roundTrip();
    void relayBitsLayout();
    void relayBitsEndAtTheLastRelay_data();
    void relayBitsEndAtTheLastRelay();
    void refusesBadPayloads_data();
    void refusesBadPayloads();
    void readsRecordsWithTheirOwnCounts();
    void truncatedLastRecordIsSkipped();
    void damagedBlockIsSkipped();
    void fileGrowingWhileReadIsReadOn();
    void goldenRecordDecodedIndependently();
    void lastValuesFile();
    void counterRows();
    void valuesMessageLayout();
    void namesAndTimes();
    void reusedCompressorWritesQCompressBytes();
};

void tst_archivecodec::freshRecordHasNoValues()
{
    const sTickCh t;
    QCOMPARE(t.time, 0u);
    QCOMPARE(
        int(t.nAnalogIn) + t.nCounter + t.nFreq + t.nAnalogOut + t.nRelay + t.nMb + t.nMath, 0);
    const auto* bytes = reinterpret_cast<const unsigned char*>(t.analogIn);
    for (size_t i = 0; i < sizeof t.analogIn; ++i)
        QCOMPARE(int(bytes[i]), 0xFF);
    QVERIFY(std::isnan(t.math[7]) && std::isnan(t.freq[35]));
    for (int i = 0; i < 8; ++i)
        QCOMPARE(int(t.relayBits[i]), 0);
}

void tst_archivecodec::payloadSizes_data()
{
    QTest::addColumn<int>("ai");
    QTest::addColumn<int>("freq");
    QTest::addColumn<int>("ao");
    QTest::addColumn<int>("relay");
    QTest::addColumn<int>("mb");
    QTest::addColumn<int>("math");
    QTest::addColumn<int>("size");
    // The size is 7 count bytes, 4 bytes per float and one byte for every started group of 8
    // relays. Without modules the 7 counts remain; 9 relays need 2 more bytes, which gives 9.
    QTest::newRow("no modules") << 0 << 0 << 0 << 0 << 0 << 0 << 7;
    QTest::newRow("9 relays") << 0 << 0 << 0 << 9 << 0 << 0 << 9;
    QTest::newRow("8 relays") << 0 << 0 << 0 << 8 << 0 << 0 << 8;
    // Four analog inputs bring four counters, as makeTick gives both the same count: 8 floats of 4
    // bytes make the 32.
    QTest::newRow("one 4AI") << 4 << 0 << 0 << 0 << 0 << 0 << 7 + 32;
    // 24 + 24 + 36 + 24 + 6 + 8 = 122 floats take 488 bytes; with 7 counts and 6 relay bytes that
    // is 501.
    QTest::newRow("full capacity") << 24 << 36 << 24 << 48 << 6 << 8 << 501;
}

void tst_archivecodec::payloadSizes()
{
    QFETCH(int, ai);
    QFETCH(int, freq);
    QFETCH(int, ao);
    QFETCH(int, relay);
    QFETCH(int, mb);
    QFETCH(int, math);
    QFETCH(int, size);
    const QByteArray p = cArchiveCodec::payload(makeTick({ ai, freq, ao, relay, mb, math }));
    QCOMPARE(p.size(), size);
    // Counts in file order: analog inputs, counters, frequency, outputs, relays, Modbus, computed.
    QCOMPARE(QByteArray(p.constData(), 7), bytes({ ai, ai, freq, ao, relay, mb, math }));
}

void tst_archivecodec::roundTrip_data()
{
    QTest::addColumn<int>("ai");
    QTest::addColumn<int>("freq");
    QTest::addColumn<int>("ao");
    QTest::addColumn<int>("relay");
    QTest::addColumn<int>("mb");
    QTest::addColumn<int>("math");
    QTest::newRow("no modules") << 0 << 0 << 0 << 0 << 0 << 0;
    QTest::newRow("9 relays") << 0 << 0 << 0 << 9 << 0 << 0;
    QTest::newRow("frequency only") << 0 << 6 << 0 << 0 << 0 << 0;
    // Frequency and output counts differ, 3 and 5, so a reader that swapped them or used one for
    // both would put values into wrong slots.
    QTest::newRow("outputs differ from frequency") << 2 << 3 << 5 << 0 << 1 << 0;
    QTest::newRow("full capacity") << 24 << 36 << 24 << 48 << 6 << 8;
}

void tst_archivecodec::roundTrip()
{
    QFETCH(int, ai);
    QFETCH(int, freq);
    QFETCH(int, ao);
    QFETCH(int, relay);
    QFETCH(int, mb);
    QFETCH(int, math);
    const sTickCh in = makeTick({ ai, freq, ao, relay, mb, math }, 12345);
    const QList<sTickCh> out = cArchiveCodec::readHourRecords(cArchiveCodec::hourRecord(in));
    QCOMPARE(out.size(), 1);
    QVERIFY(sameTick(in, out.first()));
}

void tst_archivecodec::relayBitsLayout()
{
    sTickCh t;
    t.nRelay = 9;
    t.setRelay(8, true);
    t.setRelay(0, true);
    t.relayBits[1] |= 0x80; // stray bit beyond relay 8
    const QByteArray p = cArchiveCodec::payload(t);
    QCOMPARE(p.size(), 9);
    QCOMPARE(int(quint8(p.at(7))), 0x01);
    QCOMPARE(int(quint8(p.at(8))), 0x01); // relay 8 is bit 0 of the second byte, nothing above
}

void tst_archivecodec::relayBitsEndAtTheLastRelay_data()
{
    QTest::addColumn<int>("relays");
    QTest::addColumn<QByteArray>("bits");
    QTest::newRow("1 relay") << 1 << QByteArray("\x01");
    QTest::newRow("3 relays") << 3 << QByteArray("\x07");
    QTest::newRow("8 relays") << 8 << QByteArray("\xFF");
    QTest::newRow("9 relays") << 9 << QByteArray("\xFF\x01");
    // 15 relays fill the first byte and 7 bits of the second, hence 0xFF and 0x7F. With 8 or 48
    // relays there is no partial byte, and the last one must not be lost to a mask made from a
    // remainder of zero.
    QTest::newRow("15 relays") << 15 << QByteArray("\xFF\x7F");
    QTest::newRow("47 relays") << 47 << QByteArray("\xFF\xFF\xFF\xFF\xFF\x7F");
    QTest::newRow("48 relays") << 48 << QByteArray("\xFF\xFF\xFF\xFF\xFF\xFF");
}

void tst_archivecodec::relayBitsEndAtTheLastRelay()
{
    QFETCH(int, relays);
    QFETCH(QByteArray, bits);
    // Every bit set in memory: the file keeps only those of existing relays.
    sTickCh t;
    t.nRelay = quint8(relays);
    std::memset(t.relayBits, 0xFF, sizeof t.relayBits);
    const QByteArray p = cArchiveCodec::payload(t);
    QCOMPARE(p.mid(7), bits);
}

void tst_archivecodec::refusesBadPayloads_data()
{
    // Rows with a count one over the limit carry all the bytes that count asks for, such as 37 * 4
    // = 148 for frequency or 7 for 49 relays. Their length is therefore right and the limit alone
    // can refuse them; without it the values would run past the arrays of sTickCh.
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("six count bytes") << QByteArray(6, '\0');
    QTest::newRow("25 analog inputs") << bytes({ 25, 0, 0, 0, 0, 0, 0 }) + QByteArray(100, 0);
    QTest::newRow("25 counters") << bytes({ 0, 25, 0, 0, 0, 0, 0 }) + QByteArray(100, 0);
    QTest::newRow("37 frequency") << bytes({ 0, 0, 37, 0, 0, 0, 0 }) + QByteArray(148, 0);
    QTest::newRow("25 outputs") << bytes({ 0, 0, 0, 25, 0, 0, 0 }) + QByteArray(100, 0);
    QTest::newRow("49 relays") << bytes({ 0, 0, 0, 0, 49, 0, 0 }) + QByteArray(7, 0);
    QTest::newRow("7 Modbus") << bytes({ 0, 0, 0, 0, 0, 7, 0 }) + QByteArray(28, 0);
    QTest::newRow("9 computed") << bytes({ 0, 0, 0, 0, 0, 0, 9 }) + QByteArray(36, 0);
    // Two floats and two relay bytes need 10 bytes after the counts and 9 are given, so the length
    // has to be checked even when the counts are in range.
    QTest::newRow("short by one byte") << bytes({ 1, 1, 0, 0, 9, 0, 0 }) + QByteArray(9, 0);
}

void tst_archivecodec::refusesBadPayloads()
{
    QFETCH(QByteArray, payload);
    sTickCh t = makeTick({ 1, 0, 0, 0, 0, 0 }, 77);
    const sTickCh before = t;
    QVERIFY(!cArchiveCodec::fromPayload(payload, &t));
    QVERIFY(sameTick(before, t));
    int skipped = 0;
    // The same payload, now properly compressed and framed: the file reader must drop it as well
    // and count it as one skipped record.
    const QByteArray file = cArchiveCodec::record(5, qCompress(payload, -1));
    QVERIFY(cArchiveCodec::readHourRecords(file, &skipped).isEmpty());
    QCOMPARE(skipped, 1);
}

void tst_archivecodec::readsRecordsWithTheirOwnCounts()
{
    // A module added during the hour: the second record carries more values.
    const sTickCh first = makeTick({ 4, 0, 0, 8, 0, 0 }, 100);
    const sTickCh second = makeTick({ 8, 0, 0, 16, 0, 0 }, 101);
    // Back to the smaller counts. sameTick looks at all 24 slots, so channels 4 to 7 of the second
    // record must not linger in the third.
    const sTickCh third = makeTick({ 4, 0, 0, 8, 0, 0 }, 102);
    const QByteArray file = cArchiveCodec::hourRecord(first) + cArchiveCodec::hourRecord(second)
        + cArchiveCodec::hourRecord(third);
    const QList<sTickCh> out = cArchiveCodec::readHourRecords(file);
    QCOMPARE(out.size(), 3);
    QVERIFY(sameTick(out.at(0), first));
    QVERIFY(sameTick(out.at(1), second));
    QVERIFY(sameTick(out.at(2), third));
    QVERIFY(std::isnan(out.at(0).analogIn[4])); // no value for the later module's channel
}

void tst_archivecodec::truncatedLastRecordIsSkipped()
{
    const QByteArray whole = cArchiveCodec::hourRecord(makeTick({ 4, 0, 0, 0, 0, 0 }, 1))
        + cArchiveCodec::hourRecord(makeTick({ 4, 0, 0, 0, 0, 0 }, 2));
    const QByteArray last = cArchiveCodec::hourRecord(makeTick({ 4, 0, 0, 0, 0, 0 }, 3));
    // The cuts fall inside the time, right after it, inside the length, after the whole 8-byte
    // header, one byte into the block and one byte before its end. Each time the two whole records
    // stay and the rest counts as one skipped.
    for (int cut : { 1, 4, 7, 8, 9, last.size() - 1 }) {
        const QByteArray file = whole + last.left(cut);
        int skipped = 0;
        const QList<sTickCh> out = cArchiveCodec::readHourRecords(file, &skipped);
        QCOMPARE(out.size(), 2);
        QCOMPARE(skipped, 1);
        QCOMPARE(cArchiveCodec::wholeRecordsLength(file), qint64(whole.size()));
    }
    QCOMPARE(cArchiveCodec::wholeRecordsLength(whole + last), qint64(whole.size() + last.size()));
}

void tst_archivecodec::damagedBlockIsSkipped()
{
    QByteArray broken = cArchiveCodec::hourRecord(makeTick({ 2, 0, 0, 0, 0, 0 }, 9));
    // The third byte from the end lies in the four-byte checksum that closes a zlib stream. The
    // record's length stays right, so the reader can step over the block to the next record.
    broken[broken.size() - 3] = char(broken.at(broken.size() - 3) ^ 0x5A); // zlib check fails
    const QByteArray file = broken + cArchiveCodec::hourRecord(makeTick({ 2, 0, 0, 0, 0, 0 }, 10));
    int skipped = 0;
    const QList<sTickCh> out = cArchiveCodec::readHourRecords(file, &skipped);
    QCOMPARE(out.size(), 1);
    QCOMPARE(out.first().time, 10u);
    QCOMPARE(skipped, 1);
}

// The hour file of the current hour grows while it is read: a record
// appended after the reader started is read, one half written ends the
// reading as cut short.
void tst_archivecodec::fileGrowingWhileReadIsReadOn()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile writer(dir.filePath(QStringLiteral("hour.dat")));
    QVERIFY(writer.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const auto record = [](quint32 t) {
        return cArchiveCodec::hourRecord(makeTick({ 4, 0, 0, 8, 0, 0 }, t));
    };
    QVERIFY(writer.write(record(1) + record(2)) > 0);
    QFile file(writer.fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    cArchiveRecordReader reader(&file);
    quint32 time = 0;
    QByteArray block;
    QVERIFY(reader.next(&time, &block));
    QCOMPARE(time, 1u);
    // Written after the reader has started, so the reader must not rely on a file size taken at
    // the beginning.
    QVERIFY(writer.write(record(3)) > 0);
    QVERIFY(reader.next(&time, &block));
    QCOMPARE(time, 2u);
    QVERIFY(reader.next(&time, &block));
    QCOMPARE(time, 3u);
    // An end exactly on a record boundary is a normal end, not a cut, and the reader may be asked
    // again once the file has grown.
    QVERIFY(!reader.next(&time, &block));
    QVERIFY(!reader.truncated());
    const QByteArray fourth = record(4);
    // Two bytes short: the header promises more than the file holds. The position stays after
    // record 3, so the half record does not count as read.
    QVERIFY(writer.write(fourth.left(fourth.size() - 2)) > 0);
    QVERIFY(!reader.next(&time, &block));
    QVERIFY(reader.truncated());
    // The records are equally long because the time lies outside the compressed block and the
    // values are the same.
    QCOMPARE(reader.position(), qint64(3 * record(1).size()));
}

void tst_archivecodec::goldenRecordDecodedIndependently()
{
    sTickCh t;
    t.time = 777600000;
    t.nAnalogIn = t.nCounter = 2;
    t.analogIn[0] = 12.5f;
    t.analogIn[1] = -3.25f;
    // counter[1] is left unset although nCounter is 2, so the script has to print it as nan.
    t.counter[0] = 100.0f;
    t.nFreq = 1;
    t.freq[0] = 49.75f;
    t.nAnalogOut = 1;
    t.analogOut[0] = 4.0f;
    t.nRelay = 9;
    t.setRelay(1, true);
    t.setRelay(8, true);
    t.nMb = 1;
    t.mb[0] = 0.5f;
    t.nMath = 1;
    t.math[0] = 2.0f;
    const QByteArray rec = cArchiveCodec::hourRecord(t);
    const QByteArray& data = rec;
    // The script spells the format out: a big-endian header of signed time and unsigned block
    // length, then the big-endian unpacked size and zlib stream that qCompress writes, with
    // little-endian floats inside. Its asserts demand that no byte is left over, neither in the
    // file nor in the payload.
    const QString script = QStringLiteral(R"(
import struct, sys, zlib
d = open(sys.argv[1], 'rb').read()
t, n = struct.unpack('>iI', d[:8])
blk = d[8:8 + n]
assert len(d) == 8 + n
ulen = struct.unpack('>I', blk[:4])[0]
p = zlib.decompress(blk[4:])
assert len(p) == ulen
c = list(p[:7])
o = 7
def fl(k):
    global o
    v = struct.unpack('<%df' % k, p[o:o + 4 * k]); o += 4 * k
    return ['nan' if x != x else repr(x) for x in v]
ai = fl(c[0]); cnt = fl(c[1]); fr = fl(c[2]); ao = fl(c[3])
rb = list(p[o:o + (c[4] + 7) // 8]); o += (c[4] + 7) // 8
mb = fl(c[5]); ma = fl(c[6])
assert o == len(p)
print(t, c, ai, cnt, fr, ao, rb, mb, ma)
)");
    // The values are exact in binary, so Python prints them short; 0.1 would show its float
    // rounding as a long row of digits. Relays 1 and 8 give the bytes 2 and 1.
    QCOMPARE(python(script, data),
        QByteArray("777600000 [2, 2, 1, 1, 9, 1, 1] ['12.5', '-3.25'] ['100.0', 'nan'] "
                   "['49.75'] ['4.0'] [2, 1] ['0.5'] ['2.0']"));
}

void tst_archivecodec::lastValuesFile()
{
    sTickCh t = makeTick({ 3, 0, 0, 0, 0, 0 }, 4242);
    const QByteArray file = cArchiveCodec::lastValuesFile(t);
    quint32 time = 0;
    QVector<float> values;
    QVERIFY(cArchiveCodec::readLastValues(file, &time, &values));
    QCOMPARE(time, 4242u);
    QCOMPARE(values.size(), 3);
    // The values are the counters, not the analog inputs, whose first slot holds 1.5.
    QCOMPARE(values.at(0), 1000.25f);
    QVERIFY(std::isnan(values.at(2)));

    const QByteArray& data = file;
    // This block has one count byte followed by the floats, 1 + 3 * 4 = 13 bytes. Offset 12 skips
    // the time, the block length and the unpacked size.
    QCOMPARE(python(QStringLiteral("import struct,sys,zlib\n"
                                   "d=open(sys.argv[1],'rb').read()\n"
                                   "t,n=struct.unpack('>iI',d[:8]);assert len(d)==8+n\n"
                                   "p=zlib.decompress(d[12:]);k=p[0]\n"
                                   "print(t,k,struct.unpack('<%df'%k,p[1:])[:2],len(p))"),
                 data),
        QByteArray("4242 3 (1000.25, 1001.25) 13"));

    // One missing byte refuses the whole file: it holds a single record, so no earlier one is left
    // to return.
    QVERIFY(!cArchiveCodec::readLastValues(file.left(file.size() - 1), &time, &values));
    QVERIFY(!cArchiveCodec::readLastValues(QByteArray(), &time, &values));
}

void tst_archivecodec::counterRows()
{
    const QDateTime at(QDate(2024, 3, 5), QTime(0, 0));
    const QStringList texts = cArchiveCodec::counterRowTexts(
        at, 24, QStringLiteral("Расход"), 12.5, 1012.5, QStringLiteral("м3"));
    QCOMPARE(texts,
        QStringList({ "2024_03_05-00_00", "24", "Расход", "12.500000", "1012.500000", "м3" }));
    const QByteArray rows = cArchiveCodec::counterRow(texts)
        + cArchiveCodec::counterRow(
            cArchiveCodec::counterRowTexts(at, 3, QString(), 0, 0, QString()));

    const QByteArray& data = rows;
    // Six length-prefixed UTF-16BE texts per row; a null text is length 0xFFFFFFFF.
    QCOMPARE(python(QStringLiteral("import struct,sys\n"
                                   "d=open(sys.argv[1],'rb').read();o=0;r=[]\n"
                                   "while o<len(d):\n"
                                   " n=struct.unpack('>I',d[o:o+4])[0];o+=4\n"
                                   " if n==0xFFFFFFFF: r.append(None); continue\n"
                                   " r.append(d[o:o+n].decode('utf-16-be'));o+=n\n"
                                   "print(len(r),r[1],r[3],r[4],r[5]=='м3',r[7],r[8],r[11])"),
                 data),
        QByteArray("12 24 12.500000 1012.500000 True 3 None None"));

    // The ten extra bytes are a length and three characters of a 16-character time, so the third
    // row is incomplete and is dropped while the two whole ones stay.
    const QList<QStringList> back = cArchiveCodec::readCounterRows(rows + rows.left(10));
    QCOMPARE(back.size(), 2);
    QCOMPARE(back.at(0), texts);
    QVERIFY(cArchiveCodec::hasCounterRow(rows, 24));
    QVERIFY(cArchiveCodec::hasCounterRow(rows, 3));
    // Channel 2 has no row, though "24" begins with that digit: the channel has to match as a
    // whole.
    QVERIFY(!cArchiveCodec::hasCounterRow(rows, 2));
}

void tst_archivecodec::valuesMessageLayout()
{
    const QByteArray block = qCompress(QByteArray(7, '\0'), -1);
    const QByteArray m = cPcLinkMessages::values(256, block);
    // The length 7 covers "Values" and its closing zero byte, and 4 + 7 makes 11. The explicit
    // size is needed because the literal starts with a zero byte, which would end a plain C
    // string.
    QCOMPARE(m.left(11), QByteArray("\x00\x00\x00\x07Values\x00", 11));
    // The same two items as the hour record.
    QCOMPARE(m.mid(11), cArchiveCodec::record(256, block));
}

void tst_archivecodec::namesAndTimes()
{
    QCOMPARE(cArchiveCodec::momentOf(0), QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
    QCOMPARE(cArchiveCodec::recordTime(QDateTime(QDate(2000, 1, 2), QTime(0, 0, 1))), 86401);
    const QDateTime t(QDate(2024, 3, 5), QTime(13, 40, 12));
    // Minutes and seconds are dropped, so every moment of an hour gives one name, and parsing that
    // name returns the start of the hour.
    QCOMPARE(cArchiveCodec::hourName(t), QStringLiteral("2024_03_05-13"));
    QCOMPARE(cArchiveCodec::currentHourPath(t), QStringLiteral("./archive/2024_03_05-13.dat"));
    QCOMPARE(cArchiveCodec::parseHourName(QStringLiteral("2024_03_05-13")),
        QDateTime(QDate(2024, 3, 5), QTime(13, 0)));
    // A name that is no hour gives an invalid QDateTime, so a caller has to test isValid() before
    // using it.
    QVERIFY(!cArchiveCodec::parseHourName(QStringLiteral("archive_1")).isValid());
    QCOMPARE(
        cArchiveCodec::lastValuesPath(), QStringLiteral("./archive/counters/lastSavedValue.dat"));
    QCOMPARE(cArchiveCodec::counterDayPath(QStringLiteral("./archive/"), QDate(2024, 3, 5)),
        QStringLiteral("./archive/counters/2024_03_05.dat"));
}

QTEST_GUILESS_MAIN(tst_archivecodec)
#include "tst_archivecodec.moc"

// One compressor over blocks that grow, shrink and repeat gives the bytes of a
// fresh qCompress every time, and keeps its buffer once it is large enough.
void tst_archivecodec::reusedCompressorWritesQCompressBytes()
{
    sTickCh full;
    full.nAnalogIn = full.nCounter = 24;
    full.nFreq = 36;
    full.nAnalogOut = 24;
    full.nRelay = 48;
    full.nMb = 6;
    full.nMath = 8;
    for (int i = 0; i < 24; ++i)
        full.analogIn[i] = 0.37f * float(i * i) - 3.0f;
    std::memset(full.relayBits, 0xA5, 6);
    sTickCh few;
    few.nAnalogIn = few.nCounter = 1;
    few.analogIn[0] = 12.5f;
    QByteArray noise(700, Qt::Uninitialized); // does not compress: the block outgrows the data
    quint32 x = 12345;
    // A linear congruential generator with unsigned wrap-around, so the bytes are the same in each
    // run. The top byte is taken because the low bits of such a generator repeat after short
    // periods.
    for (char& c : noise)
        c = char((x = x * 1103515245u + 12345u) >> 24);
    // The order matters: small blocks follow large ones, so state or length left over from the
    // block before would spoil the bytes.
    const QList<QByteArray> blocks { cArchiveCodec::payload(full), cArchiveCodec::payload(few),
        QByteArray("\0\0\0\0\0\0\0", 7), noise, cArchiveCodec::payload(full), QByteArray(),
        cArchiveCodec::payload(few), QByteArray(501, 'a') };

    cArchiveCompressor compressor;
    QByteArray out;
    for (int i = 0; i < blocks.size(); ++i) {
        QVERIFY(compressor.compress(blocks.at(i), &out));
        QCOMPARE(out, qCompress(blocks.at(i), -1));
        if (!blocks.at(i).isEmpty())
            QCOMPARE(qUncompress(out), blocks.at(i));
    }
    // After the largest block the buffer stays where it is.
    const char* buffer = out.constData();
    // The first loop has already made the buffer as large as these blocks need, so an unchanged
    // address means no reallocation. This holds while out is not shared with another QByteArray,
    // since writing to a shared one detaches it.
    for (const QByteArray& block : blocks) {
        QVERIFY(compressor.compress(block, &out));
        QCOMPARE(out.constData(), buffer);
    }
}
