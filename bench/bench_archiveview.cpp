// The archive viewer over full-capacity hour files (every channel and relay,
// a record every 500 ms): the time from asking for a window of a day and of
// a week until its curves are drawn (four channels and eight relays), against
// reading the same files raw and inflating every block; and the part of it
// that runs in the GUI thread (series built from the reader's lists and the
// plot redrawn). Run with QT_QPA_PLATFORM=offscreen.
#include "Archive/cArchiveCodec.h"
#include "Drivers/cClock.h"
#include "GUI/archiveDialog.h"
#include "support/ArchiveFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstdio>
#include <malloc.h>

namespace {

const QDateTime now(QDate(2024, 3, 12), QTime(0, 0, 0), Qt::LocalTime);
constexpr int recordsPerHour = 7200;

// One hour of blocks with slowly moving values and toggling relays, made once.
QList<QByteArray> hourBlocks()
{
    const QList<sTickCh> records = ArchiveFixture::series(
        0, recordsPerHour, ArchiveFixture::full(), 500, [](sTickCh& r, int k) {
            for (int i = 0; i < sTickCh::maxAnalogIn; ++i)
                r.analogIn[i] = float(100.0 * std::sin(k / 600.0 + i) + (k * 7919 % 1000) / 1000.0);
            for (int i = 0; i < sTickCh::maxRelay; ++i)
                r.setRelay(i, (k / (60 + i)) % 2);
        });
    QList<QByteArray> blocks;
    for (const sTickCh& r : records)
        blocks.append(cArchiveCodec::compress(cArchiveCodec::payload(r)));
    return blocks;
}

} // namespace

class bench_archiveview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void show_data();
    void show();

private:
    QTemporaryDir m_dir;
    QString m_oldCwd;
    cManualClock m_clock { now };
    QStringList m_files;
};

void bench_archiveview::initTestCase()
{
    mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    QVERIFY(m_dir.isValid());
    m_oldCwd = QDir::currentPath();
    QDir::setCurrent(m_dir.path());
    QDir().mkpath(QStringLiteral("./archive/data"));
    cClock::setInstance(&m_clock);
    const QList<QByteArray> blocks = hourBlocks();
    qint64 bytes = 0;
    for (int h = 7 * 24; h >= 1; --h) {
        const QDateTime hour = now.addSecs(-3600 * h);
        const QString path = cArchiveCodec::finishedHourPath(
            QStringLiteral("./archive/"), cArchiveCodec::hourName(hour));
        QByteArray file;
        const qint32 t0 = cArchiveCodec::recordTime(hour);
        for (int k = 0; k < blocks.size(); ++k)
            file += cArchiveCodec::record(t0 + k / 2, blocks.at(k));
        QVERIFY(ArchiveFixture::write(path, file));
        bytes += file.size();
        m_files.prepend(path);
    }
    std::printf("generated %d hour files, %.1f MB\n", int(m_files.size()), bytes / 1e6);
}

void bench_archiveview::cleanupTestCase()
{
    cClock::setInstance(nullptr);
    QDir::setCurrent(m_oldCwd);
}

void bench_archiveview::show_data()
{
    QTest::addColumn<int>("hours");
    QTest::newRow("day") << 24;
    QTest::newRow("week") << 7 * 24;
}

void bench_archiveview::show()
{
    QFETCH(int, hours);
    const QStringList files = m_files.mid(m_files.size() - hours);
    qint64 records = 0;
    ArchiveFixture::rawReadAndInflate(files, &records); // page cache warm for both
    QElapsedTimer timer;
    timer.start();
    ArchiveFixture::rawReadAndInflate(files, &records);
    const double rawS = timer.nsecsElapsed() / 1e9;

    archiveDialog d;
    for (int i = 0; i < 4; ++i)
        d.selection().channels[i] = { TypeAnalog, i };
    for (int j = 0; j < 8; ++j)
        d.selection().relays[j] = j;
    d.resize(1024, 768);
    QVERIFY(QTest::qWaitFor([&] { return d.redrawCount() == 1; }, 60000)); // the first hour
    d.setWindow(now.addSecs(-3600 * hours), now);
    timer.restart();
    d.loadArchive();
    QVERIFY(QTest::qWaitFor([&] { return d.redrawCount() == 2; }, 600000));
    const double showS = timer.nsecsElapsed() / 1e9;

    // The GUI thread's share: series from the held lists and the replot.
    timer.restart();
    emit d.needUpdate();
    const double guiS = timer.nsecsElapsed() / 1e9;
    QCOMPARE(d.redrawCount(), 3);
    int points = 0;
    for (const auto& s : d.channelSeries())
        points += s.size();
    for (const auto& s : d.relaySeries())
        points += s.size();

    std::printf("%-5s %8lld records | shown in %7.3f s | raw read + inflate %7.3f s | ratio %.2f | "
                "GUI thread %6.1f ms for %d points\n",
        QTest::currentDataTag(), records, showS, rawS, showS / rawS, guiS * 1000, points);
}

QTEST_MAIN(bench_archiveview)
#include "bench_archiveview.moc"
