#include "Archive/cArchivator.h"
#include "Archive/cArchiveCodec.h"
#include "Archive/cArchiveCompressor.h"
#include "Archive/cArchiveHourDevice.h"
#include "Archive/cArchiveHourParts.h"
#include "Archive/cArchiveRecordReader.h"
#include "Channels/ChannelOptions.h"
#include "Core/registry.h"
#include "Drivers/cBoardProfile.h"
#include "Drivers/cPlatformPaths.h"
#include "support/ArchiveFixture.h"
#include "support/ChildCase.h"
#include "support/DrivenClock.h"
#include "support/LogCapture.h"
#include "support/RegistryCleanup.h"
#include "support/TempRoot.h"

#include <QBuffer>
#include <QtEndian>
#include <QtTest>

#include <map>
#include <memory>

#include <csignal>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>

// The roads of an archive hour between "./archive/" and the card, cut at a
// byte: a kill in the middle of the take-back of the current hour from the
// card (at start-up, or when the hour begins again), of the move of a
// finished hour onto the card, or of the append of a later run of the hour to
// the card's earlier one. A kill is a child process that the file size limit
// stops at the chosen byte of its copy or append; the states an older
// writer's kill left are laid out by hand. The next start leaves every
// record of the hour on the card once and loses none, and the readers (the
// viewer's join, what FTP lists and sends) see each once meanwhile.
namespace {

const char* caseVariable = "RAVELSTOCK_ARCHIVECUT_CASE";
const QDate day(2024, 3, 5);
const QDateTime hour10(day, QTime(10, 0));
const QString hourName = QStringLiteral("2024_03_05-10");
const ArchiveFixture::Counts counts { 1, 1, 0, 0, 0, 0, 0 };
// A large hour: its copy takes many writes.
const int largeHour = 20000;
// The value of the records written after the cut.
const float later = -1.0f;

enum class Road {
    TakeBackAtStart, // the card holds the current hour when the recorder starts
    TakeBackHourAgain, // the clock is set back into the card's hour
    MoveToCard, // the hour ends: "./archive/" onto the card
    AppendOnCard, // the hour ends: a later run appended to the card's earlier one
};

// The blocks of hourBytes' records, each with its record's value k.
QHash<QByteArray, int>& blockValues()
{
    static QHash<QByteArray, int> values;
    return values;
}

// Records 0 .. n - 1 of hour 10, record k with the value k. Compressed
// through one deflate state: a qCompress per record would take seconds.
QByteArray hourBytes(int n)
{
    static std::map<int, QByteArray> made;
    QByteArray& bytes = made[n];
    if (bytes.isEmpty()) {
        cArchiveCompressor compressor;
        QByteArray block;
        QByteArray record;
        const quint32 from = ArchiveFixture::timeOf(hour10);
        for (int k = 0; k < n; ++k) {
            const sTickCh r = ArchiveFixture::record(
                from + quint32(qint64(k) * (3600 * 1000 / n) / 1000), counts, float(k));
            compressor.compress(cArchiveCodec::payload(r), &block);
            cArchiveCodec::writeRecord(qint32(r.time), block, &record);
            bytes += record;
            blockValues().insert(block, k);
        }
    }
    return bytes;
}

// The bytes of the first records of bytes.
QByteArray firstRecords(const QByteArray& bytes, int records)
{
    qint64 length = 0;
    for (int i = 0; i < records && length + 8 <= bytes.size(); ++i)
        length += 8 + qFromBigEndian<quint32>(bytes.constData() + length + 4);
    return bytes.left(int(qMin<qint64>(length, bytes.size())));
}

// n records written after the cut, from moment on.
QByteArray laterRecords(const QDateTime& moment, int n)
{
    return ArchiveFixture::bytes(ArchiveFixture::series(ArchiveFixture::timeOf(moment), n, counts,
        500, [](sTickCh& r, int) { r.analogIn[0] = later; }));
}

QString cardFolder()
{
    return cPlatformPaths::resolve(cBoardProfile::current().sdArchiveFolder);
}

QString onCard()
{
    return cardFolder() + QStringLiteral("data/") + hourName + QStringLiteral(".dat");
}

QString inArchive()
{
    return QStringLiteral("./archive/") + hourName + QStringLiteral(".dat");
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    return ArchiveFixture::write(path, bytes);
}

// What an hour file holds against the hour's n records: empty when each of
// them is there once with its time, beside `fresh` records of the later
// value and nothing else. Records are known by their bytes, so that tens of
// thousands are told apart without inflating each.
QString faultsOf(const QByteArray& hour, int n, int fresh)
{
    const quint32 from = ArchiveFixture::timeOf(hour10);
    QVector<int> seen(n, 0);
    int records = 0;
    int laterSeen = 0;
    int foreign = 0;
    QBuffer buffer;
    buffer.setData(hour);
    buffer.open(QIODevice::ReadOnly);
    cArchiveRecordReader reader(&buffer);
    quint32 time;
    QByteArray block;
    while (reader.next(&time, &block)) {
        ++records;
        const int k = blockValues().value(block, -1);
        sTickCh r;
        if (k >= 0 && k < n && time == from + quint32(qint64(k) * (3600 * 1000 / n) / 1000))
            ++seen[k];
        else if (cArchiveCodec::fromPayload(cArchiveCodec::uncompress(block), &r)
            && r.analogIn[0] == later)
            ++laterSeen;
        else
            ++foreign;
    }
    const int once = int(std::count(seen.cbegin(), seen.cend(), 1));
    const int missing = int(std::count(seen.cbegin(), seen.cend(), 0));
    if (once == n && laterSeen == fresh && foreign == 0)
        return QString();
    return QStringLiteral("%1 records: %2 of %3 once, %4 missing, %5 repeated; %6 later (%7 "
                          "written), %8 foreign")
        .arg(records)
        .arg(once)
        .arg(n)
        .arg(missing)
        .arg(n - once - missing)
        .arg(laterSeen)
        .arg(fresh)
        .arg(foreign);
}

// The join every reader of the hour makes (the viewer, the printout, CSV,
// the stick copies and FTP's "data/").
QByteArray readersSee()
{
    cArchiveHourDevice hour;
    return hour.openFiles(cArchiveHourParts::placesOf(hourName)) ? hour.readAll() : QByteArray();
}

// Every entry of "./archive/" and the card's "data/", hidden ones too.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The bytes of the files of the hour in folder, its copies under way too.
qint64 bytesOfTheHourIn(const QString& folder)
{
    qint64 bytes = 0;
    for (const QString& name : entriesOf(folder).filter(hourName))
        bytes += QFileInfo(folder + name).size();
    return bytes;
}

QDateTime startOf(Road road)
{
    switch (road) {
    case Road::TakeBackAtStart:
        return QDateTime(day, QTime(10, 40));
    case Road::TakeBackHourAgain:
        return QDateTime(day, QTime(11, 5));
    case Road::MoveToCard:
    case Road::AppendOnCard:
        return QDateTime(day, QTime(10, 59, 59, 500));
    }
    return QDateTime();
}

// The moment of the start after the cut.
QDateTime restartOf(Road road)
{
    return road == Road::MoveToCard || road == Road::AppendOnCard
        ? QDateTime(day, QTime(11, 0, 5))
        : QDateTime(day, QTime(10, 40, 5));
}

// The child: the road, stopped by the file size limit once a write would
// take a file past limit bytes. It returns only when nothing stopped it.
int runCut(const QString& scenario)
{
    const QStringList parts = scenario.split(QLatin1Char(' '));
    const Road road = Road(parts.value(0).toInt());
    const rlim_t limit = rlim_t(parts.value(1).toLongLong());
    ::prctl(PR_SET_DUMPABLE, 0); // the kill leaves no core
    ::signal(SIGXFSZ, SIG_DFL);
    const auto limitFiles = [limit] {
        struct rlimit r;
        ::getrlimit(RLIMIT_FSIZE, &r);
        r.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &r);
    };
    DrivenClock clock(startOf(road));
    if (road == Road::TakeBackAtStart) {
        limitFiles();
        cArchivator writer;
        return 0;
    }
    cArchivator writer;
    limitFiles();
    if (road == Road::TakeBackHourAgain)
        clock.set(QDateTime(day, QTime(10, 40)));
    else
        clock.advanceMSecs(500);
    writer.addTickSek();
    writer.waitForFileWork();
    return 0;
}

} // namespace

class tst_archivecut : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void killedAtAByte_data();
    void killedAtAByte();
    void leftByAnOlderWriter_data();
    void leftByAnOlderWriter();

private:
    // An SD card on a file system of its own, so that a move between it and
    // "./archive/" is a copy, as on the recorder. False when there is none.
    bool insertCard();
    // The hour as it lay before the cut, for the road.
    void layOut(Road road, int n);
    // Starts again after the cut: 10 records, and the hour change if the hour
    // is still the current one; then every record is checked once.
    void startAgainAndCheck(Road road, int n, int fresh, const QString& appendedLine);

    std::unique_ptr<TempRoot> root;
    std::unique_ptr<QTemporaryDir> cardFs;
};

void tst_archivecut::init()
{
    root = std::make_unique<TempRoot>();
    QVERIFY(root->isValid());
    for (int i = 0; i < 24; ++i)
        listAnalogIn.append(new ChannelOptions());
}

void tst_archivecut::cleanup()
{
    deleteRegistryObjects();
    root.reset();
    cardFs.reset();
}

bool tst_archivecut::insertCard()
{
    cardFs = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/tst_archivecut-XXXXXX"));
    struct stat here, there;
    if (!cardFs->isValid() || ::stat(".", &here) != 0
        || ::stat(QFile::encodeName(cardFs->path()).constData(), &there) != 0
        || here.st_dev == there.st_dev)
        return false;
    // The card's mount point a link to that file system.
    const QString mount = QFileInfo(QDir::cleanPath(cardFolder())).path();
    return QDir().mkpath(cPlatformPaths::resolve(cBoardProfile::current().sdBlockDevice))
        && QDir().mkpath(QFileInfo(mount).path()) && QFile::link(cardFs->path(), mount)
        && QDir().mkpath(cardFolder() + QStringLiteral("data"));
}

void tst_archivecut::layOut(Road road, int n)
{
    const QByteArray all = hourBytes(n);
    const QByteArray first = firstRecords(all, n / 2);
    switch (road) {
    case Road::TakeBackAtStart:
    case Road::TakeBackHourAgain:
        QVERIFY(writeFile(onCard(), all));
        break;
    case Road::MoveToCard:
        QVERIFY(writeFile(inArchive(), all));
        break;
    case Road::AppendOnCard:
        QVERIFY(writeFile(onCard(), first));
        QVERIFY(writeFile(inArchive(), all.mid(first.size())));
        break;
    }
}

void tst_archivecut::startAgainAndCheck(Road road, int n, int fresh, const QString& appendedLine)
{
    LogCapture log;
    DrivenClock clock(restartOf(road));
    const bool goesOn = road == Road::TakeBackAtStart || road == Road::TakeBackHourAgain;
    const int written = goesOn ? 10 : 0;
    const QString seenBefore = faultsOf(readersSee(), n, fresh - written);

    listAnalogIn.at(0)->setEnable(true);
    listAnalogIn.at(0)->setCurrentValue(later);
    {
        cArchivator writer;
        for (int i = 0; i < 10; ++i) {
            writer.addTickSek();
            clock.advanceMSecs(500);
        }
        // Past the hour's end when it went on.
        clock.advanceMSecs(clock.now().msecsTo(QDateTime(day, QTime(11, 30))));
        writer.addTickSek();
        writer.waitForFileWork();
    }
    const QByteArray stored = readFile(onCard());
    const QString storedFaults = faultsOf(stored, n, fresh);
    QVERIFY2(seenBefore.isEmpty() && storedFaults.isEmpty(),
        qPrintable(QStringLiteral("the readers before the start: %1; the card's file after: %2")
                       .arg(seenBefore, storedFaults)));
    QCOMPARE(entriesOf(QStringLiteral("./archive/")).filter(hourName), QStringList());
    QCOMPARE(entriesOf(cardFolder() + QStringLiteral("data/")),
        QStringList({ hourName + QStringLiteral(".dat") }));

    // What FTP lists for "data/" and sends.
    QCOMPARE(cArchiveHourDevice::hourSize(onCard()), qint64(stored.size()));
    std::unique_ptr<QIODevice> sent(cArchiveHourDevice::openHour(onCard(), nullptr));
    QVERIFY(sent);
    QCOMPARE(sent->readAll(), stored);

    QCOMPARE(log.texts().filter(QStringLiteral("дополнен")),
        appendedLine.isEmpty() ? QStringList() : QStringList { appendedLine });
}

void tst_archivecut::killedAtAByte_data()
{
    QTest::addColumn<int>("road");
    QTest::addColumn<int>("cut"); // bytes of the copy or append
    const QByteArray all = hourBytes(largeHour);
    const QByteArray rest = all.mid(firstRecords(all, largeHour / 2).size());
    const struct
    {
        Road road;
        const char* name;
        QByteArray copied; // the bytes the road writes
    } roads[] = {
        { Road::TakeBackAtStart, "take-back at start-up", all },
        { Road::TakeBackHourAgain, "take-back as the hour begins again", all },
        { Road::MoveToCard, "move onto the card", all },
        { Road::AppendOnCard, "append to the card's earlier run", rest },
    };
    for (const auto& r : roads) {
        const int record = firstRecords(r.copied, 1).size();
        const struct
        {
            const char* name;
            int cut;
        } cuts[] = {
            { "nothing", 0 },
            { "4 bytes", 4 },
            { "one record", record },
            { "one record and 4 bytes", record + 4 },
            { "half", r.copied.size() / 2 },
            { "all but 4 bytes", r.copied.size() - 4 },
        };
        for (const auto& c : cuts)
            QTest::addRow("%s, %s", r.name, c.name) << int(r.road) << c.cut;
    }
}

// A kill at a byte of the copy or append; the next start.
void tst_archivecut::killedAtAByte()
{
    QFETCH(int, road);
    QFETCH(int, cut);
    if (!insertCard())
        QSKIP("no file system apart from the working directory's (/dev/shm) for the card");
    layOut(Road(road), largeHour);
    // The command log does not count against the limit.
    QVERIFY(QFile::link(QStringLiteral("/dev/null"), root->file(QStringLiteral("commands.log"))));
    const bool takesBack
        = Road(road) == Road::TakeBackAtStart || Road(road) == Road::TakeBackHourAgain;
    const QString written
        = takesBack ? QStringLiteral("./archive/") : cardFolder() + QStringLiteral("data/");
    const qint64 before = bytesOfTheHourIn(written);
    const qint64 limit = cut + (Road(road) == Road::AppendOnCard ? QFileInfo(onCard()).size() : 0);
    const ChildCase child
        = ChildCase::run(caseVariable, QStringLiteral("%1 %2").arg(road).arg(limit));
    QVERIFY2(child.crashed, qPrintable(child.errors));
    // It was cut at that byte of its copy or append.
    QCOMPARE(bytesOfTheHourIn(written) - before, qint64(cut));
    QVERIFY(QFile::remove(root->file(QStringLiteral("commands.log"))));

    startAgainAndCheck(Road(road), largeHour, takesBack ? 10 : 0,
        Road(road) == Road::AppendOnCard
            ? QStringLiteral("Архив часа 2024_03_05-10 дополнен после перевода часов: было "
                             "записей 10000, добавлено 10000")
            : QString());
}

void tst_archivecut::leftByAnOlderWriter_data()
{
    QTest::addColumn<int>("road");
    QTest::addColumn<int>("records");
    QTest::addColumn<QByteArray>("card"); // the card's file of the hour
    QTest::addColumn<QByteArray>("local"); // "./archive/"'s
    QTest::addColumn<int>("fresh"); // records of the later value in the end
    QTest::addColumn<QString>("appended"); // the "дополнен" line
    const QByteArray all = hourBytes(largeHour);
    const QByteArray first = firstRecords(all, largeHour / 2);
    const QByteArray rest = all.mid(first.size());
    const QString appended = QStringLiteral(
        "Архив часа 2024_03_05-10 дополнен после перевода часов: было записей 10000, добавлено "
        "10000");
    const auto cuts = [](const QByteArray& bytes) {
        const int record = firstRecords(bytes, 1).size();
        return QList<QPair<QString, int>> { { QStringLiteral("nothing"), 0 },
            { QStringLiteral("4 bytes"), 4 }, { QStringLiteral("one record"), record },
            { QStringLiteral("one record and 4 bytes"), record + 4 },
            { QStringLiteral("half"), bytes.size() / 2 },
            { QStringLiteral("all but 4 bytes"), bytes.size() - 4 } };
    };
    const int take = int(Road::TakeBackAtStart);
    for (const auto& c : cuts(all))
        QTest::addRow("take-back copied %s", qPrintable(c.first))
            << take << largeHour << all << all.left(c.second) << 10 << QString();
    QTest::newRow("take-back copied, the card's not yet removed")
        << take << largeHour << all << all << 10 << QString();
    QTest::newRow("take-back copied in half, gone on with 5 records")
        << take << largeHour << all << first + laterRecords(QDateTime(day, QTime(10, 30)), 5) << 15
        << QString();
    // The case set up by hand: the card's 2000 records, "./archive/" its first 500 and 4 bytes.
    const QByteArray small = hourBytes(2000);
    QTest::newRow("2000 records, 500 of them and 4 bytes taken back")
        << take << 2000 << small
        << firstRecords(small, 501).left(firstRecords(small, 500).size() + 4) << 10 << QString();

    const int move = int(Road::MoveToCard);
    for (const auto& c : cuts(all))
        QTest::addRow("move copied %s", qPrintable(c.first))
            << move << largeHour << all.left(c.second) << all << 0 << QString();
    QTest::newRow("moved, ./archive's not yet removed")
        << move << largeHour << all << all << 0 << QString();

    const int append = int(Road::AppendOnCard);
    for (const auto& c : cuts(rest))
        QTest::addRow("append cut after %s", qPrintable(c.first))
            << append << largeHour << first + rest.left(c.second) << rest << 0 << appended;
    QTest::newRow("appended, ./archive's not yet removed")
        << append << largeHour << all << rest << 0 << QString();
}

// The states a kill left under the older writer, which copied in place (the
// hour's file itself growing in the other place) and appended in place.
void tst_archivecut::leftByAnOlderWriter()
{
    QFETCH(int, road);
    QFETCH(int, records);
    QFETCH(QByteArray, card);
    QFETCH(QByteArray, local);
    QFETCH(int, fresh);
    QFETCH(QString, appended);
    if (!insertCard())
        QSKIP("no file system apart from the working directory's (/dev/shm) for the card");
    QVERIFY(writeFile(onCard(), card));
    QVERIFY(writeFile(inArchive(), local));
    startAgainAndCheck(Road(road), records, fresh, appended);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString scenario = qEnvironmentVariable(caseVariable);
    if (!scenario.isEmpty())
        return runCut(scenario);
    tst_archivecut test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_archivecut.moc"
