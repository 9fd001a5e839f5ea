// The archive worker over full-capacity hour files (every channel and relay,
// a record every 500 ms): readArchive over 1 h, 24 h and 7 days against
// reading the same bytes raw and inflating every block, and the CSV decoding
// of one hour (wall time and the rise of the peak resident memory, for a
// tenth of an hour and a whole one).
#include "Archive/cArchWorker.h"
#include "Archive/cArchiveCodec.h"
#include "Archive/cArchiveRecordReader.h"
#include "Drivers/cClock.h"
#include "support/ArchiveFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstdio>

namespace {

// Every file name, record time and clock reading in this bench derives from this fixed local
// midnight, so each run builds and reads the same hours.
const QDateTime now(QDate(2024, 3, 12), QTime(0, 0, 0), Qt::LocalTime);
constexpr int recordsPerHour = 7200;

// Slowly moving values with some noise, so the blocks compress as real ones.
sTickCh fullRecord(int k)
{
    // Every count is raised to its maximum, and the loops below fill each array up to that count.
    // nAnalogIn and nCounter are equal, so one loop serves both.
    sTickCh r;
    r.nAnalogIn = r.nCounter = sTickCh::maxAnalogIn;
    r.nFreq = sTickCh::maxFreq;
    r.nAnalogOut = sTickCh::maxAnalogOut;
    r.nRelay = sTickCh::maxRelay;
    r.nMb = sTickCh::maxMb;
    r.nMath = sTickCh::maxMath;
    // A sine of amplitude 100 plus noise from 0 to 0.999. One period takes about 3770 records,
    // roughly 31 minutes, and the slot shifts the phase in radians. For k = 1 and slot 0 the sine
    // gives about 0.167 and the noise is 7919 % 1000 = 919, or 0.919, so the value is near 1.086.
    // The callers below start each group at a different hundred to keep the phases apart.
    const auto wave = [k](int slot) {
        return float(
            100.0 * std::sin(k / 600.0 + slot) + ((k * 7919 + slot * 104729) % 1000) / 1000.0);
    };
    for (int i = 0; i < sTickCh::maxAnalogIn; ++i) {
        r.analogIn[i] = wave(i);
        r.counter[i] = float(k) * 0.01f + float(i);
    }
    for (int i = 0; i < sTickCh::maxFreq; ++i)
        r.freq[i] = wave(100 + i);
    for (int i = 0; i < sTickCh::maxAnalogOut; ++i)
        r.analogOut[i] = wave(200 + i);
    for (int i = 0; i < sTickCh::maxMb; ++i)
        r.mb[i] = wave(300 + i);
    for (int i = 0; i < sTickCh::maxMath; ++i)
        r.math[i] = wave(400 + i);
    // Relay i flips every 60 + i records: relay 0 turns on at k = 60 and off at k = 120, which is
    // every 30 s, while relay 1 first turns on at k = 61. The relays therefore drift apart instead
    // of changing together.
    for (int i = 0; i < sTickCh::maxRelay; ++i)
        r.setRelay(i, (k / (60 + i)) % 2);
    return r;
}

// One hour of blocks, made once; each hour file takes them with its own times.
QList<QByteArray> hourBlocks(int n)
{
    // Block k depends on k alone, so 7200 compressions serve all 168 hour files instead of
    // 1,209,600.
    QList<QByteArray> blocks;
    for (int k = 0; k < n; ++k)
        blocks.append(cArchiveCodec::compress(cArchiveCodec::payload(fullRecord(k))));
    return blocks;
}

QByteArray hourFile(const QDateTime& hour, const QList<QByteArray>& blocks)
{
    QByteArray out;
    // The integer division gives two neighbouring records the same second: k = 0 and 1 get t0, and
    // k = 7199 gets t0 + 3599, still inside the hour.
    const qint32 t0 = cArchiveCodec::recordTime(hour);
    for (int k = 0; k < blocks.size(); ++k)
        out += cArchiveCodec::record(t0 + k / 2, blocks.at(k));
    return out;
}

// Returns the number from one line of the process status, or -1 when the file can't be opened or
// no line starts with the key. The key includes its colon: "VmRSS:" is cut from the line, the
// padding is trimmed, and the first word of "12345 kB" is converted.
long statusKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Resets the peak resident size to the current one (Linux 4.0 and later).
bool resetPeak()
{
    // Writing 5 is the kernel's command for this reset. On false, decodeHour() still measures but
    // marks its figure as the peak of the whole process.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

} // namespace

class bench_archworker : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void read_data();
    void read();
    void decodeHour_data();
    void decodeHour();

private:
    QTemporaryDir m_dir;
    QString m_oldCwd;
    cManualClock m_clock { now };
    // Kept after the set-up because decodeHour() builds its shorter and full files from the same
    // blocks.
    QList<QByteArray> m_blocks;
    QStringList m_files;
};

void bench_archworker::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_oldCwd = QDir::currentPath();
    // The archive paths below are relative, so the change of directory has to come before anything
    // is created or read.
    QDir::setCurrent(m_dir.path());
    QDir().mkpath(QStringLiteral("./archive/data"));
    cClock::setInstance(&m_clock);
    m_blocks = hourBlocks(recordsPerHour);
    // Seven days of finished hours before now.
    qint64 bytes = 0;
    // The oldest hour starts 168 hours before now and the last one starts one hour before it, so
    // the final file ends exactly at now.
    for (int h = 7 * 24; h >= 1; --h) {
        const QDateTime hour = now.addSecs(-3600 * h);
        const QString path = cArchiveCodec::finishedHourPath(
            QStringLiteral("./archive/"), cArchiveCodec::hourName(hour));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QByteArray file = hourFile(hour, m_blocks);
        f.write(file);
        bytes += file.size();
        m_files.prepend(path);
    }
    std::printf("generated %d hour files, %.1f MB, %.0f bytes per record\n", int(m_files.size()),
        bytes / 1e6, double(bytes) / (7 * 24 * recordsPerHour));
}

void bench_archworker::cleanupTestCase()
{
    // The clock is a member of this object, so the global pointer is cleared before it goes. The
    // old directory is restored before m_dir removes the temporary one.
    cClock::setInstance(nullptr);
    QDir::setCurrent(m_oldCwd);
}

void bench_archworker::read_data()
{
    QTest::addColumn<int>("hours");
    QTest::newRow("1 h") << 1;
    QTest::newRow("24 h") << 24;
    QTest::newRow("7 days") << 7 * 24;
}

void bench_archworker::read()
{
    QFETCH(int, hours);
    const QStringList files = m_files.mid(m_files.size() - hours);
    qint64 bytes = 0;
    for (const QString& path : files)
        bytes += QFileInfo(path).size();

    // Warm the page cache for both.
    qint64 records = 0;
    ArchiveFixture::rawReadAndInflate(files, &records);

    QElapsedTimer timer;
    timer.start();
    ArchiveFixture::rawReadAndInflate(files, &records);
    const double rawS = timer.nsecsElapsed() / 1e9;

    cArchWorker worker;
    // The period is in seconds, so 24 hours become 86400. The worker gets no file list, only this
    // length.
    worker.period = hours * 3600;
    timer.restart();
    worker.readArchive();
    const double readS = timer.nsecsElapsed() / 1e9;
    // Keeps a read that found nothing from being reported as a very fast one.
    QVERIFY(worker.ticks.size() >= 2);

    std::printf("%-7s %8lld records %7.1f MB | readArchive %7.3f s %9.0f records/s %6.1f MB/s | "
                "raw read + inflate %7.3f s %9.0f records/s %6.1f MB/s | ratio %.2f | %d ticks, "
                "%d changes\n",
        QTest::currentDataTag(), records, bytes / 1e6, readS, records / readS, bytes / 1e6 / readS,
        rawS, records / rawS, bytes / 1e6 / rawS, readS / rawS, int(worker.ticks.size()),
        int(worker.changes.size()));
}

void bench_archworker::decodeHour_data()
{
    QTest::addColumn<int>("records");
    // 720 records against 7200: comparing the two memory figures shows whether the decoder's use
    // grows with the file.
    QTest::newRow("tenth of an hour") << recordsPerHour / 10;
    QTest::newRow("full hour") << recordsPerHour;
}

void bench_archworker::decodeHour()
{
    QFETCH(int, records);
    const QDateTime hour = now.addSecs(-3600);
    const QString path = QStringLiteral("./decode.dat");
    {
        // The block closes the file, so its data is written out before the decoder opens it. Both
        // rows use the same path, hence the truncation.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(hourFile(hour, m_blocks.mid(0, records)));
    }
    const QString out = QStringLiteral("./decode.csv");
    cArchWorker worker;
    // The peak is reset before the current size is taken, so that peak minus before is the rise
    // during the decoding and not a leftover of the set-up.
    const bool peakReset = resetPeak();
    const long before = statusKb("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    QFile file(path);
    worker.decodeFileArchive(file, out);
    const double s = timer.nsecsElapsed() / 1e9;
    const long peak = statusKb("VmHWM:");
    std::printf("decode %-17s %5d records %6.1f MB of CSV: %6.3f s, %7.0f records/s, peak resident "
                "+%ld kB%s\n",
        QTest::currentDataTag(), records, QFileInfo(out).size() / 1e6, s, records / s,
        peak - before, peakReset ? "" : " (peak not reset: figure is the process peak)");
    QVERIFY(QFileInfo(out).size() > 0);
}

QTEST_GUILESS_MAIN(bench_archworker)
#include "bench_archworker.moc"
