#include "Archive/cArchWorker.h"
#include "Archive/cArchivator.h"
#include "Archive/cArchiveCodec.h"
#include "Archive/cArchiveFileWork.h"
#include "Archive/cArchiveHourDevice.h"
#include "Archive/cArchiveSampler.h"
#include "Channels/ChannelOptions.h"
#include "Channels/analogOutput.h"
#include "Channels/cFreqChannel.h"
#include "Channels/cMathChannel.h"
#include "Channels/cMb_channel.h"
#include "Channels/cRelay.h"
#include "Core/registry.h"
#include "Drivers/cClock.h"
#include "support/DrivenClock.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/RegistryCleanup.h"
#include "support/TempRoot.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

#include <sys/stat.h>

namespace {
const QDate day(2024, 3, 5);

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes, const QDateTime& modified)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    QVERIFY(f.flush()); // a write at close would set the time again
    QVERIFY(f.setFileTime(modified, QFileDevice::FileModificationTime));
}

QByteArray records(int n, quint32 firstTime)
{
    QByteArray out;
    for (int i = 0; i < n; ++i) {
        sTickCh t;
        t.time = firstTime + quint32(i);
        t.nAnalogIn = t.nCounter = 1;
        t.analogIn[0] = float(i);
        out += cArchiveCodec::hourRecord(t);
    }
    return out;
}

QList<sTickCh> recordsOf(const QString& path)
{
    return cArchiveCodec::readHourRecords(readFile(path));
}

QString hourFile(int hour)
{
    return QStringLiteral("./archive/2024_03_05-%1.dat").arg(hour, 2, 10, QLatin1Char('0'));
}

QString dataFile(int hour)
{
    return QStringLiteral("./archive/data/2024_03_05-%1.dat").arg(hour, 2, 10, QLatin1Char('0'));
}

// One tick and the file work it hands over.
void tick(cArchivator& writer)
{
    writer.addTickSek();
    writer.waitForFileWork();
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// n ticks 500 ms apart, then the file work they handed over.
void run(cArchivator& writer, cManualClock& clock, int n)
{
    for (int i = 0; i < n; ++i) {
        writer.addTickSek();
        clock.advanceMSecs(500);
    }
    writer.waitForFileWork();
}

// The failed moves of finished hours the event log holds (kind 8, category 0).
QStringList failedMoves(LogCapture& log)
{
    QStringList out;
    for (const LogCapture::Entry& e : log.entries()) {
        if (e.text.startsWith(QStringLiteral("Ошибка переноса архива")) && e.kind == 8
            && e.category == 0)
            out << e.text;
    }
    return out;
}
} // namespace

// The archive writer on a test clock, in a temporary root: start-up tidy,
// records, hour changes, rotation and the counter day files.
class tst_archivator : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startUpMovesFinishedHours();
    void startUpAfterOutage();
    void startUpCutsPartialRecord();
    void startUpKeepsFileWhoseCopyFails();
    void recordsChannelsAndRelays();
    void recordsEveryChannelKind();
    void lastValuesFile();
    void hourChangeMovesFileUnchanged();
    void reusedBuffersWriteFreshBytes();
    void clockJumps_data();
    void clockJumps();
    void clockJumpsKeepFinishedRecords();
    void clockJumpsLogged_data();
    void clockJumpsLogged();
    void startUpFinishesEveryOtherHour();
    void finishedFileNeverReplaced_data();
    void finishedFileNeverReplaced();
    void failedAppendToFinishedKeepsBoth();
    void copyFailsAtHourChange();
    void waitingHoursMovedOldestFirst_data();
    void waitingHoursMovedOldestFirst();
    void fullCardKeepsEveryRecord();
    void cardAwayAtHourChange();
    void restartWhileHoursWait();
    void clockSetBackIntoWaitingHour();
    void rotation_data();
    void rotation();
    void unwritableFolders();
    void failedAppendsLoggedOncePerRun();
    void fullStorageKeepsRecordsWhole();
    void withSdCard();
    void cardNotMountedRemovesNothing();
    void moveAcrossFileSystems();
    void counterRows_data();
    void counterRows();
    void previousDayWrittenOnce();
    void dayCloseTotalIncludesTheDay();
    void movedResetTime_data();
    void movedResetTime();

private:
    void setClock(const QTime& t, const QDate& d = day) { clock->set(QDateTime(d, t)); }
    // An SD card with the finished hours 10 and 11 of the day before; its
    // archive folder, empty when it could not be made.
    QString cardWithTwoHours(const QByteArray& df);
    // A card with room whose archive folder (inTheWay "") or its data folder
    // ("data") is a file, so nothing can be moved there; the card's archive folder.
    QString cardRefusingFiles(const QString& inTheWay = QStringLiteral("data"));
    // The refusing card's folder a folder again.
    static bool cardTakesFiles(
        const QString& card, const QString& inTheWay = QStringLiteral("data"))
    {
        return QFile::remove(QDir::cleanPath(card + inTheWay))
            && QDir().mkpath(card + QStringLiteral("data"));
    }
    // 4 records of hour 13 from 13:40, then 2 of hour 14 from 14:00: hour 13
    // has finished.
    void recordUntilTwoPastFourteen(cArchivator& writer)
    {
        run(writer, *clock, 4);
        advanceTo(QTime(14, 0));
        run(writer, *clock, 2);
    }
    void advanceTo(const QTime& t) { clock->advanceMSecs(clock->now().msecsTo(QDateTime(day, t))); }
    ChannelOptions* input(int i) { return listAnalogIn.at(i); }

    std::unique_ptr<TempRoot> root;
    std::unique_ptr<DrivenClock> clock; // runs the inputs' counter ticks too
};

void tst_archivator::init()
{
    root = std::make_unique<TempRoot>();
    clock = std::make_unique<DrivenClock>(QDateTime(day, QTime(13, 40)));
    for (int i = 0; i < 24; ++i) {
        auto* ch = new ChannelOptions();
        ch->setNumber(i + 1);
        listAnalogIn.append(ch);
    }
    for (int i = 0; i < 48; ++i)
        listRelays.append(new cRelay(static_cast<unsigned char>(i), 0));
}

void tst_archivator::cleanup()
{
    deleteRegistryObjects();
    clock.reset();
    root.reset();
}

void tst_archivator::startUpMovesFinishedHours()
{
    const QDateTime t(day, QTime(13, 30));
    const QByteArray h11 = records(3, 100), h12 = records(4, 200), h13 = records(2, 300);
    writeFile(hourFile(11), h11, t.addSecs(-7200));
    writeFile(hourFile(12), h12, t.addSecs(-3600));
    writeFile(hourFile(13), h13, t);
    writeFile(QStringLiteral("./archive/archive_5.dat"), "old", t.addSecs(-9000));
    writeFile(QStringLiteral("./archive/steel_1-2024_03_05-10_00_00.json"), "{}", t);

    cArchivator writer;
    QCOMPARE(readFile(dataFile(11)), h11);
    QCOMPARE(readFile(dataFile(12)), h12);
    QCOMPARE(filesIn(QStringLiteral("./archive/")),
        QStringList({ "2024_03_05-13.dat", "steel_1-2024_03_05-10_00_00.json" }));
    for (const char* sub : { "data", "options", "counters", "ustavki" })
        QVERIFY(QFileInfo(QStringLiteral("./archive/") + sub).isDir());
    QCOMPARE(writer.currentFileName(), hourFile(13));

    tick(writer);
    const QByteArray now13 = readFile(hourFile(13));
    QVERIFY(now13.startsWith(h13));
    QCOMPARE(cArchiveCodec::readHourRecords(now13).size(), 3);
}

void tst_archivator::startUpAfterOutage()
{
    setClock(QTime(14, 10));
    const QByteArray h12 = records(5, 100);
    writeFile(hourFile(12), h12, QDateTime(day, QTime(12, 50)));
    cArchivator writer;
    QCOMPARE(readFile(dataFile(12)), h12);
    QVERIFY(!QFile::exists(hourFile(12)));
    QCOMPARE(writer.currentFileName(), hourFile(14));
    tick(writer);
    QCOMPARE(recordsOf(hourFile(14)).size(), 1);
}

void tst_archivator::startUpCutsPartialRecord()
{
    // A power cut during an append left half a record.
    const QByteArray whole = records(2, 100);
    writeFile(hourFile(13), whole + records(1, 102).left(11), QDateTime(day, QTime(13, 39)));
    cArchivator writer;
    tick(writer);
    int skipped = -1;
    const QList<sTickCh> got = cArchiveCodec::readHourRecords(readFile(hourFile(13)), &skipped);
    QCOMPARE(got.size(), 3);
    QCOMPARE(skipped, 0);
    QCOMPARE(got.last().time, quint32(cArchiveCodec::recordTime(QDateTime(day, QTime(13, 40)))));
}

void tst_archivator::startUpKeepsFileWhoseCopyFails()
{
    // "data" is a file, so nothing can go into the folder.
    writeFile(QStringLiteral("./archive/data"), "not a folder", QDateTime(day, QTime(9, 0)));
    const QByteArray h11 = records(3, 100);
    writeFile(hourFile(11), h11, QDateTime(day, QTime(11, 59)));
    cArchivator writer;
    QCOMPARE(readFile(hourFile(11)), h11);
    tick(writer);
    QCOMPARE(recordsOf(hourFile(13)).size(), 1);
}

void tst_archivator::recordsChannelsAndRelays()
{
    cArchivator writer;
    for (int i = 0; i < 4; ++i) {
        input(i)->setEnable(true);
        input(i)->setCurrentValue(10.5 + i);
    }
    for (int r = 0; r < 9; ++r)
        listRelays.at(r)->setEnable(true);
    listRelays.at(8)->setConfirmedState(true);
    listRelays.at(0)->setState(true); // asked for, not yet confirmed
    tick(writer);

    // A second module found during the hour: more values in the same file.
    for (int i = 4; i < 8; ++i) {
        input(i)->setEnable(true);
        input(i)->setCurrentValue(-1.0 * i);
    }
    input(5)->setEnable(false); // the run of enabled inputs ends before it
    tick(writer);

    const QList<sTickCh> got = recordsOf(hourFile(13));
    QCOMPARE(got.size(), 2);
    const sTickCh& a = got.at(0);
    QCOMPARE(a.time, quint32(cArchiveCodec::recordTime(QDateTime(day, QTime(13, 40)))));
    QCOMPARE(int(a.nAnalogIn), 4);
    QCOMPARE(int(a.nCounter), 4);
    QCOMPARE(a.analogIn[0], 10.5f);
    QCOMPARE(a.analogIn[3], 13.5f);
    QVERIFY(std::isnan(a.counter[0])); // counters off
    QCOMPARE(int(a.nRelay), 9);
    QCOMPARE(int(a.relayBits[0]), 0);
    QCOMPARE(int(a.relayBits[1]), 1);
    QCOMPARE(int(a.nFreq) + a.nAnalogOut, 0); // none of these modules
    QCOMPARE(int(a.nMb) + a.nMath, 0); // lists empty here
    const sTickCh& b = got.at(1);
    QCOMPARE(int(b.nAnalogIn), 5);
    QCOMPARE(b.analogIn[4], -4.0f);
}

void tst_archivator::recordsEveryChannelKind()
{
    for (int i = 0; i < 36; ++i)
        listFreq.append(new cFreqChannel());
    for (int i = 0; i < 24; ++i)
        listAnalogOut.append(new analogOutput());
    for (int i = 0; i < 8; ++i) {
        listMath.append(new cMathChannel());
        listMath.last()->setEnable(false);
    }
    for (int i = 0; i < 6; ++i)
        listMbChannels.append(new cMb_channel());
    // Leading runs: 6 frequency inputs then a gap, 4 outputs then a gap.
    for (int i = 0; i < 36; ++i)
        listFreq.at(i)->moduleSignalType = 1; // frequency
    for (int i = 0; i < 6; ++i) {
        listFreq.at(i)->setEnable(true);
        listFreq.at(i)->setCurrentValue(100.0 + i);
    }
    listFreq.at(7)->setEnable(true);
    listFreq.at(7)->setCurrentValue(7);
    for (int i = 0; i < 4; ++i) {
        listAnalogOut.at(i)->setEnable(true);
        listAnalogOut.at(i)->setCurrentValue(4.0 + i);
    }
    listAnalogOut.at(5)->setEnable(true);
    // Every computed and Modbus channel, disabled ones as no value.
    listMath.at(2)->setEnable(true);
    listMath.at(2)->setCurrentValue(-2.5);
    listMath.at(5)->setCurrentValue(55); // disabled: no value
    listMbChannels.at(0)->setEnable(true);
    listMbChannels.at(0)->setCurrentValue(321.25);
    listMbChannels.at(4)->setEnable(true);
    listMbChannels.at(4)->setCurrentValue(0);

    cArchivator writer;
    tick(writer);
    const QList<sTickCh> got = recordsOf(hourFile(13));
    QCOMPARE(got.size(), 1);
    const sTickCh& t = got.at(0);
    QCOMPARE(int(t.nFreq), 6);
    for (int i = 0; i < 6; ++i)
        QCOMPARE(t.freq[i], float(100 + i));
    QVERIFY(std::isnan(t.freq[6]));
    QCOMPARE(int(t.nAnalogOut), 4);
    QCOMPARE(t.analogOut[0], 4.0f);
    QCOMPARE(t.analogOut[3], 7.0f);
    QCOMPARE(int(t.nMath), 8);
    QCOMPARE(t.math[2], -2.5f);
    for (int i : { 0, 1, 3, 4, 5, 6, 7 })
        QVERIFY2(std::isnan(t.math[i]), qPrintable(QString::number(i)));
    QCOMPARE(int(t.nMb), 6);
    QCOMPARE(t.mb[0], 321.25f);
    QCOMPARE(t.mb[4], 0.0f);
    for (int i : { 1, 2, 3, 5 })
        QVERIFY(std::isnan(t.mb[i]));
}

void tst_archivator::lastValuesFile()
{
    // A kill during the last rewrite left its temporary: gone at start-up.
    const QString temp = QStringLiteral("./archive/counters/lastSavedValue.dat.new");
    writeFile(temp, "half", QDateTime(day, QTime(13, 39)));
    cArchivator writer;
    QVERIFY(!QFileInfo::exists(temp));
    Counter c;
    c.state = true;
    for (int i = 0; i < 2; ++i) {
        input(i)->setEnable(true);
        input(i)->setCurrentValue(1);
    }
    input(0)->setCounter(c);
    input(0)->setCounterValue(42.5);
    tick(writer);
    quint32 time = 0;
    QVector<float> values;
    QVERIFY(cArchiveCodec::readLastValues(
        readFile(QStringLiteral("./archive/counters/lastSavedValue.dat")), &time, &values));
    QCOMPARE(time, quint32(cArchiveCodec::recordTime(QDateTime(day, QTime(13, 40)))));
    QCOMPARE(values.size(), 2);
    QCOMPARE(values.at(0), 42.5f);
    QVERIFY(std::isnan(values.at(1)));
    QCOMPARE(recordsOf(hourFile(13)).first().counter[0], 42.5f);
    // Rewritten, not appended.
    setClock(QTime(13, 41));
    tick(writer);
    QVERIFY(cArchiveCodec::readLastValues(
        readFile(QStringLiteral("./archive/counters/lastSavedValue.dat")), &time, &values));
    QCOMPARE(time, quint32(cArchiveCodec::recordTime(QDateTime(day, QTime(13, 41)))));
    QCOMPARE(filesIn(QStringLiteral("./archive/counters")), QStringList({ "lastSavedValue.dat" }));
}

void tst_archivator::hourChangeMovesFileUnchanged()
{
    cArchivator writer;
    QSignalSpy moved(&writer, &cArchivator::hourFinished);
    setClock(QTime(13, 59, 59));
    tick(writer);
    tick(writer);
    const QByteArray finished = readFile(hourFile(13));
    setClock(QTime(14, 0, 0));
    tick(writer);
    QCOMPARE(writer.currentFileName(), hourFile(14));
    // The first record of the new hour is in the new file.
    const QList<sTickCh> first = recordsOf(hourFile(14));
    QCOMPARE(first.size(), 1);
    QCOMPARE(first.first().time, quint32(cArchiveCodec::recordTime(QDateTime(day, QTime(14, 0)))));
    QTRY_COMPARE_WITH_TIMEOUT(moved.count(), 1, 30000);
    QCOMPARE(moved.first().at(2).toBool(), true);
    QCOMPARE(readFile(dataFile(13)), finished);
    QVERIFY(!QFile::exists(hourFile(13)));
}

// The tick reuses its buffers, compressor and file work items; what it writes
// is byte for byte what a record built fresh (payload, qCompress, data stream)
// gives, while the records shrink and grow and across an hour change.
void tst_archivator::reusedBuffersWriteFreshBytes()
{
    cArchivator writer;
    QSignalSpy moved(&writer, &cArchivator::hourFinished);
    for (int i = 0; i < 24; ++i) {
        input(i)->setEnable(true);
        Counter c;
        c.state = i % 3 == 0;
        input(i)->setCounter(c);
    }
    for (int r = 0; r < 48; ++r)
        listRelays.at(r)->setEnable(true);

    QByteArray expected13;
    QByteArray expected14;
    setClock(QTime(13, 59, 57));
    for (int k = 0; k < 12; ++k) {
        for (int i = 0; i < 24; ++i)
            input(i)->setCurrentValue(100.0 * std::sin(0.3 * (k + i)));
        for (int r = 0; r < 48; ++r)
            listRelays.at(r)->setConfirmedState((k + r) % 3 == 0);
        if (k == 3)
            input(4)->setEnable(false); // a module goes: shorter records
        if (k == 8)
            input(4)->setEnable(true); // and comes back after the hour change
        const sTickCh fresh = cArchiveSampler::sample(clock->now());
        (clock->now().time().hour() == 13 ? expected13 : expected14)
            += cArchiveCodec::hourRecord(fresh);
        tick(writer);
        QCOMPARE(readFile(QStringLiteral("./archive/counters/lastSavedValue.dat")),
            cArchiveCodec::lastValuesFile(fresh));
        clock->advanceMSecs(500);
    }
    QTRY_COMPARE_WITH_TIMEOUT(moved.count(), 1, 30000);
    QVERIFY(!expected13.isEmpty() && !expected14.isEmpty());
    QCOMPARE(readFile(dataFile(13)), expected13);
    QCOMPARE(readFile(hourFile(14)), expected14);
    QCOMPARE(recordsOf(hourFile(14)).size(), 6);
}

void tst_archivator::clockJumps_data()
{
    QTest::addColumn<QTime>("to");
    QTest::addColumn<int>("current");
    QTest::addColumn<bool>("moved");
    // Every record goes into the file of its own hour.
    QTest::newRow("back 20 minutes") << QTime(13, 50) << 13 << true;
    QTest::newRow("back 80 minutes") << QTime(12, 50) << 12 << true;
    QTest::newRow("forward 70 minutes") << QTime(15, 20) << 15 << true;
    QTest::newRow("back within the hour") << QTime(14, 0) << 14 << false;
}

void tst_archivator::clockJumps()
{
    QFETCH(QTime, to);
    QFETCH(int, current);
    QFETCH(bool, moved);
    setClock(QTime(14, 10));
    cArchivator writer;
    tick(writer);
    setClock(to);
    tick(writer);
    writer.waitForFileWork();
    QCOMPARE(writer.currentFileName(), hourFile(current));
    QCOMPARE(QFile::exists(dataFile(14)), moved);
    if (moved) {
        QCOMPARE(recordsOf(dataFile(14)).size(), 1);
        QCOMPARE(recordsOf(hourFile(current)).size(), 1);
    } else {
        // Later records carry earlier times, in the same file.
        const QList<sTickCh> got = recordsOf(hourFile(14));
        QCOMPARE(got.size(), 2);
        QVERIFY(got.at(1).time < got.at(0).time);
    }
}

// The clock set back an hour, forward a day, then back to the hour of the
// first records: the finished hour keeps all its records, the later ones
// follow them, each record is in the file of its own hour, the readers find
// them all, and each jump is logged once.
void tst_archivator::clockJumpsKeepFinishedRecords()
{
    LogCapture log;
    input(0)->setEnable(true);
    setClock(QTime(10, 0, 0));
    cArchivator writer;
    const auto run = [&](int n, float value) {
        input(0)->setCurrentValue(value);
        for (int i = 0; i < n; ++i) {
            writer.addTickSek();
            clock->advanceMSecs(500);
        }
        writer.waitForFileWork();
    };
    run(1111, 1.0f); // 10:00:00 .. 10:09:15
    QCOMPARE(recordsOf(hourFile(10)).size(), 1111);
    clock->set(clock->now().addSecs(-3600));
    run(3, 2.0f); // 09:09:15.5 ..
    clock->set(clock->now().addDays(1));
    run(3, 3.0f); // tomorrow 09:09:17 ..
    clock->set(clock->now().addSecs(-86400 + 3600));
    run(118, 4.0f); // today 10:09:18.5 .. 10:10:17
    setClock(QTime(11, 0, 0));
    run(1, 5.0f);

    const QList<sTickCh> hour10 = recordsOf(dataFile(10));
    QCOMPARE(hour10.size(), 1111 + 118);
    const quint32 from = quint32(cArchiveCodec::recordTime(QDateTime(day, QTime(10, 0))));
    for (int i = 0; i < hour10.size(); ++i) {
        QVERIFY(hour10.at(i).time >= from && hour10.at(i).time < from + 3600);
        QCOMPARE(hour10.at(i).analogIn[0], i < 1111 ? 1.0f : 4.0f);
    }
    QCOMPARE(recordsOf(dataFile(9)).size(), 3);
    QCOMPARE(recordsOf(QStringLiteral("./archive/data/2024_03_06-09.dat")).size(), 3);
    QCOMPARE(recordsOf(hourFile(11)).size(), 1);
    QCOMPARE(filesIn(QStringLiteral("./archive/data")),
        QStringList({ "2024_03_05-09.dat", "2024_03_05-10.dat", "2024_03_06-09.dat" }));

    const QStringList jumps = log.texts().filter(QStringLiteral("Часы переведены"));
    QCOMPARE(jumps,
        QStringList({ "Часы переведены с 05.03.2024 10:09:15 на 05.03.2024 09:09:15",
            "Часы переведены с 05.03.2024 09:09:17 на 06.03.2024 09:09:17",
            "Часы переведены с 06.03.2024 09:09:18 на 05.03.2024 10:09:18",
            "Часы переведены с 05.03.2024 10:10:17 на 05.03.2024 11:00:00" }));
    QCOMPARE(log.texts().filter(QStringLiteral("Архив часа 2024_03_05-10 продолжен")).size(), 1);

    // The viewer's reader: both runs of hour 10 (10:00 .. 10:11).
    cArchWorker reader;
    reader.period = 11 * 60;
    reader.endOffset = 49 * 60;
    reader.readArchive();
    QSet<float> values;
    for (const sTickCh& t : qAsConst(reader.ticks))
        values.insert(t.analogIn[0]);
    QVERIFY(values.contains(1.0f));
    QVERIFY(values.contains(4.0f));
}

void tst_archivator::clockJumpsLogged_data()
{
    QTest::addColumn<int>("setMSecs");
    QTest::addColumn<int>("passSecs");
    QTest::addColumn<QString>("logged");
    QTest::newRow("set 61 s forward")
        << 61000 << 0 << "с 05.03.2024 13:40:00 на 05.03.2024 13:41:01";
    QTest::newRow("set 61 s back") << -61000 << 0 << "с 05.03.2024 13:40:00 на 05.03.2024 13:38:59";
    QTest::newRow("set 59 s forward") << 59000 << 0 << QString();
    QTest::newRow("set 59 s back") << -59000 << 0 << QString();
    // More than a minute: exactly 60 s is not.
    QTest::newRow("set 60 s forward") << 60000 << 0 << QString();
    QTest::newRow("set 60 s back") << -60000 << 0 << QString();
    QTest::newRow("set 60 s + 1 ms forward")
        << 60001 << 0 << "с 05.03.2024 13:40:00 на 05.03.2024 13:41:00";
    QTest::newRow("set 60 s + 1 ms back")
        << -60001 << 0 << "с 05.03.2024 13:40:00 на 05.03.2024 13:38:59";
    QTest::newRow("an hour passing") << 0 << 3600 << QString();
    QTest::newRow("set a day back after an hour")
        << -86400000 << 3600 << "с 05.03.2024 14:40:00 на 04.03.2024 14:40:00";
}

void tst_archivator::clockJumpsLogged()
{
    QFETCH(int, setMSecs);
    QFETCH(int, passSecs);
    QFETCH(QString, logged);
    LogCapture log;
    cArchivator writer;
    tick(writer);
    clock->advanceSecs(passSecs);
    clock->set(clock->now().addMSecs(setMSecs));
    tick(writer);
    clock->advanceMSecs(500);
    tick(writer);
    const QStringList jumps = log.texts().filter(QStringLiteral("Часы переведены"));
    QCOMPARE(jumps,
        logged.isEmpty() ? QStringList()
                         : QStringList { QStringLiteral("Часы переведены ") + logged });
}

// Start-up at 13:40 after the clock was set back while the recorder was off:
// the file of hour 14 is finished like that of hour 12, and hour 13, finished
// before, goes on in its own file.
void tst_archivator::startUpFinishesEveryOtherHour()
{
    LogCapture log;
    const QByteArray h12 = records(3, 100), h13 = records(5, 200), h14 = records(2, 300);
    writeFile(hourFile(12), h12, QDateTime(day, QTime(12, 59)));
    writeFile(dataFile(13), h13, QDateTime(day, QTime(13, 59)));
    writeFile(hourFile(14), h14, QDateTime(day, QTime(14, 20)));
    cArchivator writer;
    QCOMPARE(readFile(dataFile(12)), h12);
    QCOMPARE(readFile(dataFile(14)), h14);
    QVERIFY(!QFile::exists(dataFile(13)));
    QCOMPARE(filesIn(QStringLiteral("./archive/")), QStringList({ "2024_03_05-13.dat" }));
    QCOMPARE(log.texts().filter(QStringLiteral("Архив часа")),
        QStringList({ "Архив часа 2024_03_05-13 продолжен после перевода часов" }));
    tick(writer);
    const QByteArray now13 = readFile(hourFile(13));
    QVERIFY(now13.startsWith(h13));
    QCOMPARE(cArchiveCodec::readHourRecords(now13).size(), 6);
}

void tst_archivator::finishedFileNeverReplaced_data()
{
    QTest::addColumn<bool>("finishedThere");
    QTest::addColumn<QByteArray>("finished");
    QTest::addColumn<QByteArray>("later");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("logged"); // codes 4, 5
    const QByteArray earlier = records(4, 100), later = records(3, 50);
    const QString appended = QStringLiteral(
        "Архив часа 2024_03_05-13 дополнен после перевода часов: было записей 4, добавлено 3");
    QTest::newRow("no finished file") << false << QByteArray() << later << later << QString();
    QTest::newRow("the PC link's copy of the hour")
        << true << later.left(cArchiveCodec::wholeRecordsLength(records(2, 50))) << later << later
        << QString();
    QTest::newRow("an earlier file of the hour")
        << true << earlier << later << earlier + later << appended;
    QTest::newRow("appended at an interrupted start-up")
        << true << earlier + later << later << earlier + later << QString();
    QTest::newRow("an earlier file cut by a power cut")
        << true << earlier + records(1, 104).left(11) << later << earlier + later << appended;
}

void tst_archivator::finishedFileNeverReplaced()
{
    QFETCH(bool, finishedThere);
    QFETCH(QByteArray, finished);
    QFETCH(QByteArray, later);
    QFETCH(QByteArray, stored);
    QFETCH(QString, logged);
    LogCapture log;
    const QDateTime t(day, QTime(13, 59));
    QVERIFY(QDir().mkpath(QStringLiteral("./archive/data")));
    if (finishedThere)
        writeFile(dataFile(13), finished, t.addSecs(-3600));
    writeFile(hourFile(13), later, t);
    QVERIFY(cArchiveFileWork::storeFinished(hourFile(13), dataFile(13)));
    QCOMPARE(readFile(dataFile(13)), stored);
    QVERIFY(!QFile::exists(hourFile(13)));
    QList<LogCapture::Entry> expected;
    if (!logged.isEmpty())
        expected << LogCapture::Entry { logged, 4, 5 };
    QCOMPARE(log.entries(), expected);
}

// The card fills while the later records are appended to a finished hour:
// the finished file keeps its bytes and the later file stays for the next try.
void tst_archivator::failedAppendToFinishedKeepsBoth()
{
    const QByteArray earlier = records(4, 100), later = records(3, 50);
    writeFile(dataFile(13), earlier, QDateTime(day, QTime(13, 0)));
    writeFile(hourFile(13), later, QDateTime(day, QTime(13, 59)));
    bool stored = true;
    {
        const FileSizeLimit full(earlier.size() + later.size() / 2);
        QVERIFY(full.isSet());
        stored = cArchiveFileWork::storeFinished(hourFile(13), dataFile(13));
    }
    QVERIFY(!stored);
    QCOMPARE(readFile(dataFile(13)), earlier);
    QCOMPARE(readFile(hourFile(13)), later);
    QVERIFY(cArchiveFileWork::storeFinished(hourFile(13), dataFile(13)));
    QCOMPARE(readFile(dataFile(13)), earlier + later);
}

void tst_archivator::copyFailsAtHourChange()
{
    cArchivator writer;
    QSignalSpy moved(&writer, &cArchivator::hourFinished);
    tick(writer);
    QVERIFY(QDir(QStringLiteral("./archive/data")).removeRecursively());
    writeFile(QStringLiteral("./archive/data"), "in the way", QDateTime(day, QTime(9, 0)));
    const QByteArray finished = readFile(hourFile(13));
    setClock(QTime(14, 0, 1));
    tick(writer);
    QTRY_COMPARE_WITH_TIMEOUT(moved.count(), 1, 30000);
    QCOMPARE(moved.first().at(2).toBool(), false);
    QCOMPARE(readFile(hourFile(13)), finished); // kept, tried again at the next hour change
    QCOMPARE(recordsOf(hourFile(14)).size(), 1);
}

void tst_archivator::waitingHoursMovedOldestFirst_data()
{
    QTest::addColumn<QString>("inTheWay");
    QTest::newRow("the card's data folder a file") << QStringLiteral("data");
    QTest::newRow("the card's archive folder a file") << QString();
}

// The card's data or archive folder is a file from 13:40 on: at 14:00 and
// 15:00 the finished hours stay in "./archive/", each failure logged once
// with the file's name however often it is tried; once the card takes files
// again every waiting hour goes, whole, at the next hour change.
void tst_archivator::waitingHoursMovedOldestFirst()
{
    QFETCH(QString, inTheWay);
    LogCapture log;
    const QString card = cardRefusingFiles(inTheWay);
    QVERIFY(!card.isEmpty());
    input(0)->setEnable(true);
    cArchivator writer;
    QSignalSpy moved(&writer, &cArchivator::hourFinished);
    recordUntilTwoPastFourteen(writer);
    advanceTo(QTime(15, 0));
    run(writer, *clock, 2);
    QTRY_COMPARE_WITH_TIMEOUT(moved.count(), 2, 30000);
    QCOMPARE(moved.at(0).at(2).toBool(), false);
    QCOMPARE(moved.at(1).at(2).toBool(), false);
    QCOMPARE(filesIn(QStringLiteral("./archive/")),
        QStringList({ "2024_03_05-13.dat", "2024_03_05-14.dat", "2024_03_05-15.dat" }));
    QStringList failed = failedMoves(log);
    QCOMPARE(failed.size(), 2);
    QVERIFY(failed.at(0).contains(QStringLiteral("./archive/2024_03_05-13.dat")));
    QVERIFY(failed.at(1).contains(QStringLiteral("./archive/2024_03_05-14.dat")));

    QVERIFY(cardTakesFiles(card, inTheWay));
    advanceTo(QTime(16, 0));
    run(writer, *clock, 1);
    QTRY_COMPARE_WITH_TIMEOUT(moved.count(), 3, 30000);
    QCOMPARE(moved.at(2).at(2).toBool(), true);
    QCOMPARE(filesIn(card + QStringLiteral("data")),
        QStringList({ "2024_03_05-13.dat", "2024_03_05-14.dat", "2024_03_05-15.dat" }));
    QCOMPARE(recordsOf(card + QStringLiteral("data/2024_03_05-13.dat")).size(), 4);
    QCOMPARE(recordsOf(card + QStringLiteral("data/2024_03_05-14.dat")).size(), 2);
    QCOMPARE(recordsOf(card + QStringLiteral("data/2024_03_05-15.dat")).size(), 2);
    QCOMPARE(filesIn(QStringLiteral("./archive/")), QStringList({ "2024_03_05-16.dat" }));
    QCOMPARE(failedMoves(log).size(), 2);
    QCOMPARE(log.texts().filter(QStringLiteral("перенесён")).size(), 2);
}

// A full card: the later run of hour 13 cannot be appended to the earlier run
// on the card (152 and 162 records). Both stay; the readers find all 314
// meanwhile; the free-space rotation removes older hours but never the part
// of the waiting hour, although it is the oldest file there; at 15:00 the
// hour is joined whole.
void tst_archivator::fullCardKeepsEveryRecord()
{
    LogCapture log;
    const QString card = cardWithTwoHours(
        "overlayroot 3.6G 1G 2G 33% /\n/dev/mmcblk0p1 7.4G 7.4G 4.0M 99% /sdcard\n");
    QVERIFY(!card.isEmpty());
    input(0)->setEnable(true);
    input(0)->setCurrentValue(1000.0);
    cArchivator writer;
    QSignalSpy moved(&writer, &cArchivator::hourFinished);
    // An earlier run of the hour on the card (the clock was set back over it
    // while the card was away), older than the card's other hours.
    const QString onCard = card + QStringLiteral("data/2024_03_05-13.dat");
    writeFile(onCard, records(152, cArchiveCodec::recordTime(QDateTime(day, QTime(13, 0)))),
        QDateTime(day, QTime(0, 30)));
    run(writer, *clock, 162);
    const QByteArray later = readFile(hourFile(13));
    advanceTo(QTime(14, 0));
    {
        const FileSizeLimit full(QFileInfo(onCard).size() + later.size() / 2);
        QVERIFY(full.isSet());
        run(writer, *clock, 2);
    }
    QTRY_COMPARE_WITH_TIMEOUT(moved.count(), 1, 30000);
    QCOMPARE(moved.first().at(2).toBool(), false);
    QCOMPARE(readFile(hourFile(13)), later);
    QCOMPARE(recordsOf(onCard).size(), 152);
    QCOMPARE(filesIn(card + QStringLiteral("data")),
        QStringList({ "2024_03_04-11.dat", "2024_03_05-13.dat" }));
    const QStringList failed = failedMoves(log);
    QCOMPARE(failed.size(), 1);
    QVERIFY(failed.first().contains(QStringLiteral("2024_03_05-13.dat")));

    // The viewer shows both runs; what FTP sends holds all 314 records.
    cArchWorker viewer;
    viewer.period = 3600;
    viewer.endOffset = int(QDateTime(day, QTime(14, 0)).secsTo(clock->now()));
    viewer.readArchive();
    QSet<float> shown;
    for (const sTickCh& t : qAsConst(viewer.ticks))
        shown.insert(t.analogIn[0]);
    QVERIFY(shown.contains(1000.0f));
    QVERIFY(std::any_of(shown.cbegin(), shown.cend(), [](float v) { return v < 152.0f; }));
    std::unique_ptr<QIODevice> ftp(cArchiveHourDevice::openHour(onCard, nullptr));
    QVERIFY(ftp);
    QCOMPARE(cArchiveCodec::readHourRecords(ftp->readAll()).size(), 314);

    advanceTo(QTime(15, 0));
    run(writer, *clock, 1);
    QTRY_COMPARE_WITH_TIMEOUT(moved.count(), 2, 30000);
    QCOMPARE(recordsOf(onCard).size(), 314);
    QCOMPARE(filesIn(card + QStringLiteral("data")),
        QStringList({ "2024_03_05-13.dat", "2024_03_05-14.dat" }));
    QCOMPARE(filesIn(QStringLiteral("./archive/")), QStringList({ "2024_03_05-15.dat" }));
    QCOMPARE(log.texts().filter(QStringLiteral("дополнен")),
        QStringList({ "Архив часа 2024_03_05-13 дополнен после перевода часов: было записей "
                      "152, добавлено 162" }));
    QCOMPARE(failedMoves(log).size(), 1);
}

// No card at 14:00: hour 13 goes to "./archive/data/". The card comes in:
// the readers find hour 13 there, and at 15:00 it goes to the card with hour 14.
void tst_archivator::cardAwayAtHourChange()
{
    input(0)->setEnable(true);
    cArchivator writer;
    recordUntilTwoPastFourteen(writer);
    QCOMPARE(recordsOf(dataFile(13)).size(), 4);

    QVERIFY(QDir().mkpath(root->file(QStringLiteral("/sys/block/mmcblk0"))));
    QVERIFY(root->write(QStringLiteral("commands.replies/df"),
        "overlayroot 3.6G 1G 2G 33% /\n/dev/mmcblk0p1 7.4G 1.2G 6.2G 17% /sdcard\n"));
    const QString card = root->file(QStringLiteral("/sdcard/archive/"));
    cArchWorker viewer;
    viewer.period = 3600;
    viewer.endOffset = int(QDateTime(day, QTime(14, 0)).secsTo(clock->now()));
    viewer.readArchive();
    QCOMPARE(viewer.ticks.first().time,
        quint32(cArchiveCodec::recordTime(QDateTime(day, QTime(13, 40)))));

    advanceTo(QTime(15, 0));
    run(writer, *clock, 1);
    QCOMPARE(filesIn(card + QStringLiteral("data")),
        QStringList({ "2024_03_05-13.dat", "2024_03_05-14.dat" }));
    QCOMPARE(recordsOf(card + QStringLiteral("data/2024_03_05-13.dat")).size(), 4);
    QCOMPARE(recordsOf(card + QStringLiteral("data/2024_03_05-14.dat")).size(), 2);
    QCOMPARE(filesIn(QStringLiteral("./archive/data")), QStringList());
    QCOMPARE(filesIn(QStringLiteral("./archive/")), QStringList({ "2024_03_05-15.dat" }));
}

// A restart while hour 13 waits and the card still refuses: the start-up
// leaves it (logged once more, for this start), the next hour change moves it.
void tst_archivator::restartWhileHoursWait()
{
    LogCapture log;
    const QString card = cardRefusingFiles();
    QVERIFY(!card.isEmpty());
    input(0)->setEnable(true);
    {
        cArchivator writer;
        recordUntilTwoPastFourteen(writer);
    }
    QCOMPARE(failedMoves(log).size(), 1);
    advanceTo(QTime(14, 10));
    cArchivator writer;
    QCOMPARE(recordsOf(hourFile(13)).size(), 4);
    QCOMPARE(failedMoves(log).size(), 2);
    run(writer, *clock, 2);
    QCOMPARE(recordsOf(hourFile(14)).size(), 4);

    QVERIFY(cardTakesFiles(card));
    advanceTo(QTime(15, 0));
    run(writer, *clock, 1);
    QCOMPARE(recordsOf(card + QStringLiteral("data/2024_03_05-13.dat")).size(), 4);
    QCOMPARE(recordsOf(card + QStringLiteral("data/2024_03_05-14.dat")).size(), 4);
    QCOMPARE(filesIn(QStringLiteral("./archive/")), QStringList({ "2024_03_05-15.dat" }));
    QCOMPARE(failedMoves(log).size(), 2);
}

// The clock set back into hour 13 while it waits: the writer goes on in its
// file in "./archive/", which is not moved while it is the current hour;
// once the card takes files, each hour goes whole when it ends.
void tst_archivator::clockSetBackIntoWaitingHour()
{
    LogCapture log;
    const QString card = cardRefusingFiles();
    QVERIFY(!card.isEmpty());
    input(0)->setEnable(true);
    cArchivator writer;
    recordUntilTwoPastFourteen(writer);
    setClock(QTime(13, 50));
    run(writer, *clock, 2);
    QCOMPARE(writer.currentFileName(), hourFile(13));
    QCOMPARE(recordsOf(hourFile(13)).size(), 6);
    QCOMPARE(recordsOf(hourFile(14)).size(), 2);

    QVERIFY(cardTakesFiles(card));
    setClock(QTime(14, 0));
    run(writer, *clock, 2);
    QCOMPARE(recordsOf(card + QStringLiteral("data/2024_03_05-13.dat")).size(), 6);
    QCOMPARE(recordsOf(hourFile(14)).size(), 4);
    advanceTo(QTime(15, 0));
    run(writer, *clock, 1);
    QCOMPARE(recordsOf(card + QStringLiteral("data/2024_03_05-14.dat")).size(), 4);
    QCOMPARE(filesIn(QStringLiteral("./archive/")), QStringList({ "2024_03_05-15.dat" }));
    QStringList failed = failedMoves(log);
    QCOMPARE(failed.size(), 2);
    QVERIFY(failed.at(0).contains(QStringLiteral("2024_03_05-13.dat")));
    QVERIFY(failed.at(1).contains(QStringLiteral("2024_03_05-14.dat")));
    // Each hour went on in its file in "./archive/": none was taken back.
    QCOMPARE(log.texts().filter(QStringLiteral("продолжен")), QStringList());
}

void tst_archivator::rotation_data()
{
    QTest::addColumn<QByteArray>("df");
    QTest::addColumn<QStringList>("left");
    const QStringList all { "2024_03_05-10.dat", "2024_03_05-11.dat", "2024_03_05-12.dat",
        "2024_03_05-13.dat" };
    QTest::newRow("4 MB free") << QByteArray("overlayroot 3.6G 3.5G 4.0M 99% /\n")
                               << QStringList(all.mid(1));
    QTest::newRow("812 MB free") << QByteArray("overlayroot 3.6G 2.7G 812M 78% /\n") << all;
    QTest::newRow("9.9 MB free") << QByteArray("overlayroot 3.6G 3.5G 9.9M 99% /\n")
                                 << QStringList(all.mid(1));
    // No line for the root file system: the file system's own answer counts.
    QTest::newRow("no line") << QByteArray("tmpfs 1G 0 1G 0% /run\n") << all;
}

void tst_archivator::rotation()
{
    QFETCH(QByteArray, df);
    QFETCH(QStringList, left);
    QVERIFY(root->write(QStringLiteral("commands.replies/df"), df));
    for (int h = 10; h <= 12; ++h)
        writeFile(dataFile(h), records(1, quint32(h)), QDateTime(day, QTime(h, 59)));
    cArchivator writer;
    QSignalSpy moved(&writer, &cArchivator::hourFinished);
    tick(writer);
    setClock(QTime(14, 0, 0));
    tick(writer);
    QTRY_COMPARE_WITH_TIMEOUT(moved.count(), 1, 30000);
    QCOMPARE(filesIn(QStringLiteral("./archive/data")), left);
    QVERIFY(root->read(QStringLiteral("commands.log")).contains("df -h"));
}

void tst_archivator::unwritableFolders()
{
    // "./archive" itself is a file: nothing can be written, nothing breaks.
    writeFile(QStringLiteral("./archive"), "x", QDateTime(day, QTime(9, 0)));
    {
        cArchivator writer;
        tick(writer);
        writer.saveCounter(1, 5.0, 0);
    }
    QCOMPARE(readFile(QStringLiteral("./archive")), QByteArray("x"));
    QVERIFY(QFile::remove(QStringLiteral("./archive")));

    // Only the counters folder is in the way: records still go to the hour file.
    writeFile(QStringLiteral("./archive/counters"), "x", QDateTime(day, QTime(9, 0)));
    cArchivator writer;
    tick(writer);
    QCOMPARE(recordsOf(hourFile(13)).size(), 1);
}

QString tst_archivator::cardWithTwoHours(const QByteArray& df)
{
    if (!QDir().mkpath(root->file(QStringLiteral("/sys/block/mmcblk0")))
        || !root->write(QStringLiteral("commands.replies/df"), df))
        return QString();
    const QString card = root->file(QStringLiteral("/sdcard/archive/"));
    writeFile(card + QStringLiteral("data/2024_03_04-10.dat"), records(1, 1),
        QDateTime(day, QTime(1, 0)));
    writeFile(card + QStringLiteral("data/2024_03_04-11.dat"), records(1, 2),
        QDateTime(day, QTime(2, 0)));
    return card;
}

QString tst_archivator::cardRefusingFiles(const QString& inTheWay)
{
    if (!QDir().mkpath(root->file(QStringLiteral("/sys/block/mmcblk0")))
        || !root->write(QStringLiteral("commands.replies/df"),
            "overlayroot 3.6G 1G 2G 33% /\n/dev/mmcblk0p1 7.4G 1.2G 6.2G 17% /sdcard\n")
        || !root->write(
            QDir::cleanPath(QStringLiteral("/sdcard/archive/") + inTheWay), "in the way"))
        return QString();
    return root->file(QStringLiteral("/sdcard/archive/"));
}

void tst_archivator::withSdCard()
{
    const QString card = cardWithTwoHours(
        "overlayroot 3.6G 1G 2G 33% /\n/dev/mmcblk0p1 7.4G 7.4G 4.0M 99% /sdcard\n");
    QVERIFY(!card.isEmpty());
    cArchivator writer;
    QSignalSpy moved(&writer, &cArchivator::hourFinished);
    for (const char* sub : { "data", "options", "counters", "ustavki" })
        QVERIFY(QFileInfo(card + sub).isDir());
    for (const char* sub : { "options", "counters", "ustavki" })
        QVERIFY(QFileInfo(QStringLiteral("./archive/") + sub).isDir());
    QVERIFY(!QFileInfo::exists(QStringLiteral("./archive/data")));

    tick(writer);
    QCOMPARE(writer.currentFileName(), hourFile(13)); // the current hour stays in ./archive/
    QCOMPARE(QFile::permissions(hourFile(13)) & 0x0777, QFileDevice::Permissions(0x0755));
    QVERIFY(QFile::exists(QStringLiteral("./archive/counters/lastSavedValue.dat")));
    writer.saveCounter(2, 1.0, 0);
    QVERIFY(QFile::exists(card + QStringLiteral("counters/2024_03_05.dat")));

    const QByteArray finished = readFile(hourFile(13));
    setClock(QTime(14, 0, 0));
    tick(writer);
    QTRY_COMPARE_WITH_TIMEOUT(moved.count(), 1, 30000);
    QCOMPARE(readFile(card + QStringLiteral("data/2024_03_05-13.dat")), finished);
    // 4 MB left on the card: the oldest finished hour went first.
    QCOMPARE(filesIn(card + QStringLiteral("data")),
        QStringList({ "2024_03_04-11.dat", "2024_03_05-13.dat" }));
}

// The card's block device is there but "df -h" has no "mmcblk0p1" line (not
// mounted): the free space is that of the folder's own file system, and no
// finished hour is removed on a guess.
void tst_archivator::cardNotMountedRemovesNothing()
{
    const QString card = cardWithTwoHours("overlayroot 3.6G 3.5G 4.0M 99% /\n");
    QVERIFY(!card.isEmpty());
    cArchivator writer;
    QSignalSpy moved(&writer, &cArchivator::hourFinished);
    tick(writer);
    setClock(QTime(14, 0, 0));
    tick(writer);
    QTRY_COMPARE_WITH_TIMEOUT(moved.count(), 1, 30000);
    QCOMPARE(filesIn(card + QStringLiteral("data")),
        QStringList({ "2024_03_04-10.dat", "2024_03_04-11.dat", "2024_03_05-13.dat" }));
}

void tst_archivator::moveAcrossFileSystems()
{
    QTemporaryDir other(QStringLiteral("/dev/shm/tst_archivator-XXXXXX"));
    if (!other.isValid())
        QSKIP("no /dev/shm");
    struct stat a, b;
    if (::stat(".", &a) != 0 || ::stat(QFile::encodeName(other.path()).constData(), &b) != 0
        || a.st_dev == b.st_dev)
        QSKIP("/dev/shm is on the working directory's file system");
    const QByteArray bytes = records(50, 7);
    writeFile(hourFile(13), bytes, QDateTime(day, QTime(13, 59)));
    const QString target = other.filePath(QStringLiteral("2024_03_05-13.dat"));
    writeFile(target, "older partial copy", QDateTime(day, QTime(13, 30)));
    QVERIFY(cArchiveFileWork::moveFile(hourFile(13), target));
    QCOMPARE(readFile(target), bytes);
    QVERIFY(!QFile::exists(hourFile(13)));

    // A destination folder that is not there: the source stays.
    writeFile(hourFile(12), bytes, QDateTime(day, QTime(12, 59)));
    QVERIFY(!cArchiveFileWork::moveFile(hourFile(12), other.filePath(QStringLiteral("no/x.dat"))));
    QCOMPARE(readFile(hourFile(12)), bytes);
}

void tst_archivator::failedAppendsLoggedOncePerRun()
{
    LogCapture log;
    cArchivator writer;
    tick(writer);
    QCOMPARE(writer.droppedRecords(), qint64(0));
    // The hour file turns into a folder: no append can succeed.
    QVERIFY(QFile::remove(hourFile(13)));
    QVERIFY(QDir().mkpath(hourFile(13)));
    for (int i = 0; i < 5; ++i)
        tick(writer);
    QCOMPARE(writer.droppedRecords(), qint64(5));
    QStringList failed = log.texts().filter(QStringLiteral("Ошибка записи архива"));
    QCOMPARE(failed.size(), 1);
    QVERIFY(failed.first().contains(QStringLiteral("2024_03_05-13.dat")));

    QVERIFY(QDir().rmdir(hourFile(13)));
    tick(writer);
    tick(writer);
    QCOMPARE(recordsOf(hourFile(13)).size(), 2);
    QCOMPARE(writer.droppedRecords(), qint64(5));
    QCOMPARE(log.texts().filter(QStringLiteral("потеряно записей: 5")).size(), 1);

    // A second run is logged again.
    QVERIFY(QFile::remove(hourFile(13)));
    QVERIFY(QDir().mkpath(hourFile(13)));
    tick(writer);
    QCOMPARE(log.texts().filter(QStringLiteral("Ошибка записи архива")).size(), 2);
    QCOMPARE(writer.droppedRecords(), qint64(6));
}

void tst_archivator::fullStorageKeepsRecordsWhole()
{
    cArchivator writer;
    for (int i = 0; i < 24; ++i)
        input(i)->setEnable(true);
    tick(writer);
    const qint64 one = QFileInfo(hourFile(13)).size();
    // Files may not grow beyond one and a half records: the second append is cut short.
    {
        const FileSizeLimit full(one + one / 2);
        QVERIFY(full.isSet());
        tick(writer);
    }
    QCOMPARE(QFileInfo(hourFile(13)).size(), one);
    tick(writer);
    int skipped = -1;
    QCOMPARE(cArchiveCodec::readHourRecords(readFile(hourFile(13)), &skipped).size(), 2);
    QCOMPARE(skipped, 0);
}

void tst_archivator::counterRows_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<int>("numCh");
    QTest::addColumn<int>("date");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("row");
    QTest::newRow("reset of channel 1 at midnight")
        << QDateTime(day, QTime(0, 0)) << 1 << 0 << "2024_03_05.dat"
        << QStringList({ "2024_03_05-00_00", "1", "Расход", "12.500000", "1012.500000", "м3" });
    QTest::newRow("channel 24") << QDateTime(day, QTime(8, 15)) << 24 << 0 << "2024_03_05.dat"
                                << QStringList({ "2024_03_05-08_15", "24", "Расход", "12.500000",
                                       "1012.500000", "м3" });
    QTest::newRow("previous day on the first of a month")
        << QDateTime(QDate(2024, 3, 1), QTime(9, 5)) << 3 << -1 << "2024_02_29.dat"
        << QStringList({ "2024_03_01-09_05", "3", "Расход", "12.500000", "1012.500000", "м3" });
    QTest::newRow("channel 0") << QDateTime(day, QTime(9, 0)) << 0 << 0 << QString()
                               << QStringList();
    QTest::newRow("channel 25") << QDateTime(day, QTime(9, 0)) << 25 << 0 << QString()
                                << QStringList();
}

void tst_archivator::counterRows()
{
    QFETCH(QDateTime, now);
    QFETCH(int, numCh);
    QFETCH(int, date);
    QFETCH(QString, file);
    QFETCH(QStringList, row);
    cArchivator writer;
    clock->set(now);
    for (ChannelOptions* ch : listAnalogIn) {
        Counter c;
        c.name = QStringLiteral("Расход");
        c.unit = QStringLiteral("м3");
        c.totalValue = 1012.5f;
        ch->setCounter(c);
    }
    writer.saveCounter(numCh, 12.5, date);
    if (file.isEmpty()) {
        QVERIFY(filesIn(QStringLiteral("./archive/counters")).isEmpty());
        return;
    }
    QCOMPARE(filesIn(QStringLiteral("./archive/counters")), QStringList({ file }));
    const QList<QStringList> rows
        = cArchiveCodec::readCounterRows(readFile(QStringLiteral("./archive/counters/") + file));
    QCOMPARE(rows, QList<QStringList>({ row }));
}

void tst_archivator::previousDayWrittenOnce()
{
    cArchivator writer;
    setClock(QTime(9, 0));
    writer.saveCounter(3, 1.0, -1); // name and unit empty
    writer.saveCounter(3, 2.0, -1);
    writer.saveCounter(4, 3.0, -1);
    writer.saveCounter(3, 4.0, 0);
    writer.saveCounter(3, 5.0, 0); // a second reset on one day: a second row
    const QList<QStringList> yesterday = cArchiveCodec::readCounterRows(
        readFile(QStringLiteral("./archive/counters/2024_03_04.dat")));
    QCOMPARE(yesterday.size(), 2);
    QCOMPARE(
        yesterday.at(0), QStringList({ "2024_03_05-09_00", "3", "", "1.000000", "0.000000", "" }));
    QCOMPARE(yesterday.at(1).at(1), QStringLiteral("4"));
    QCOMPARE(cArchiveCodec::readCounterRows(
                 readFile(QStringLiteral("./archive/counters/2024_03_05.dat")))
                 .size(),
        2);
}

void tst_archivator::dayCloseTotalIncludesTheDay()
{
    // The day's value and the total are written in one precision: the total
    // of a row includes that row's value.
    cArchivator writer;
    ChannelOptions* ch = input(0);
    connect(ch, &ChannelOptions::saveCounterSignal, &writer, &cArchivator::saveCounter);
    ch->setEnable(true);
    Counter c;
    c.state = true;
    ch->setCounter(c);
    // Closes the day before d with dayValue counted, at the counter's next
    // 1 s tick; the day file of d.
    const auto closeAt = [&](const QDate& d, double dayValue) {
        setClock(QTime(23, 59, 59), d.addDays(-1));
        ch->setCounterValue(dayValue);
        setClock(QTime(0, 0), d);
        const QString path = QStringLiteral("./archive/counters/")
            + d.toString(QStringLiteral("yyyy_MM_dd")) + QStringLiteral(".dat");
        clock->advanceMSecs(999);
        if (QFile::exists(path))
            return QString();
        clock->advanceMSecs(1);
        return path;
    };
    const QString firstDay = closeAt(QDate(2024, 3, 6), 236797.666504);
    QVERIFY(QFile::exists(firstDay));
    const QStringList first = cArchiveCodec::readCounterRows(readFile(firstDay)).value(0);
    QCOMPARE(first.value(3), QStringLiteral("236797.666504"));
    QCOMPARE(first.value(4), QStringLiteral("236797.666504"));
    const QString secondDay = closeAt(QDate(2024, 3, 7), 0.25);
    QVERIFY(QFile::exists(secondDay));
    const QStringList second = cArchiveCodec::readCounterRows(readFile(secondDay)).value(0);
    QCOMPARE(second.value(3), QStringLiteral("0.250000"));
    QCOMPARE(second.value(4), QStringLiteral("236797.916504"));
    QCOMPARE(ch->getCounter().totalValue, 236797.916504);
}

void tst_archivator::movedResetTime_data()
{
    // AI1 closes at 14:32; at 14:33 its reset time is written anew; at 14:35
    // the clock may be set back.
    QTest::addColumn<QTime>("movedTo");
    QTest::addColumn<QTime>("setBackTo"); // invalid: not set back
    QTest::addColumn<QStringList>("rows"); // the times of the day file's rows by 14:40
    QTest::addColumn<QDateTime>("next"); // the close after that
    const QTime none;
    const QDate tomorrow = day.addDays(1);
    QTest::newRow("moved to 14:34: a second close today")
        << QTime(14, 34) << none << QStringList { "2024_03_05-14_32", "2024_03_05-14_34" }
        << QDateTime(tomorrow, QTime(14, 34));
    QTest::newRow("moved to 14:30: tomorrow at 14:30")
        << QTime(14, 30) << none << QStringList { "2024_03_05-14_32" }
        << QDateTime(tomorrow, QTime(14, 30));
    QTest::newRow("the same time written again")
        << QTime(14, 32) << none << QStringList { "2024_03_05-14_32" }
        << QDateTime(tomorrow, QTime(14, 32));
    QTest::newRow("the clock set back over the reset time")
        << QTime(14, 32) << QTime(14, 31) << QStringList { "2024_03_05-14_32" }
        << QDateTime(tomorrow, QTime(14, 32));
    QTest::newRow("moved to 14:34, then the clock set back over it")
        << QTime(14, 34) << QTime(14, 33) << QStringList { "2024_03_05-14_32", "2024_03_05-14_34" }
        << QDateTime(tomorrow, QTime(14, 34));
}

// A reset time moved after the day's close arms its own moment: today's when
// it lies ahead, so that day's file has two rows, else tomorrow's; a clock set
// back over a moment already closed still closes nothing.
void tst_archivator::movedResetTime()
{
    QFETCH(QTime, movedTo);
    QFETCH(QTime, setBackTo);
    QFETCH(QStringList, rows);
    QFETCH(QDateTime, next);
    cArchivator writer;
    ChannelOptions* ch = input(0);
    connect(ch, &ChannelOptions::saveCounterSignal, &writer, &cArchivator::saveCounter);
    ch->setEnable(true);
    const auto rowTimes = [](const QDate& d) {
        QStringList times;
        const QString path = QStringLiteral("./archive/counters/")
            + d.toString(QStringLiteral("yyyy_MM_dd")) + QStringLiteral(".dat");
        for (const QStringList& row : cArchiveCodec::readCounterRows(readFile(path)))
            times << row.value(0);
        return times;
    };
    setClock(QTime(14, 31, 58));
    Counter c;
    c.state = true;
    c.resetTime = QTime(14, 32);
    ch->setCounter(c);
    clock->advanceSecs(3);
    QCOMPARE(rowTimes(day), QStringList { "2024_03_05-14_32" });

    clock->advanceSecs(59); // 14:33:01
    c.resetTime = movedTo;
    ch->setCounter(c);
    clock->advanceSecs(119); // 14:35
    QTime from(14, 35);
    if (setBackTo.isValid()) {
        setClock(setBackTo);
        from = setBackTo;
    }
    clock->advanceSecs(from.secsTo(QTime(14, 40)));
    QCOMPARE(rowTimes(day), rows);
    QCOMPARE(ch->nextCounterClose(), next);
    // And it closes there.
    clock->set(next.addSecs(-2));
    clock->advanceSecs(3);
    QCOMPARE(
        rowTimes(next.date()), QStringList { next.toString(QStringLiteral("yyyy_MM_dd-hh_mm")) });
}

QTEST_GUILESS_MAIN(tst_archivator)
#include "tst_archivator.moc"
