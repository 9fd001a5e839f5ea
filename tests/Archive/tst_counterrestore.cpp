// The counters of the analog inputs come back from the archive writer's
// counter files when "./options.txt" is read. The files are made here by
// hand, as the archive writer lays them out.
#include "Archive/cCounterRestore.h"
#include "Channels/ChannelOptions.h"
#include "Core/registry.h"
#include "Drivers/cClock.h"
#include "Settings/cChannelsSettingsFile.h"
#include "Settings/cFileManager.h"
#include "support/TempRoot.h"

#include <QtTest>

#include <cmath>

namespace {

const QDate today(2024, 3, 5);

QDateTime local(const QDate& d, const QTime& t)
{
    return QDateTime(d, t, Qt::LocalTime);
}

// Seconds from 2000-01-01 00:00:00 local time.
quint32 savedAt(const QDateTime& moment)
{
    return quint32(local(QDate(2000, 1, 1), QTime(0, 0)).secsTo(moment));
}

// One byte n, then the values as 32-bit floats, little-endian.
QByteArray valuesBlock(const QVector<float>& values, int countByte)
{
    QByteArray raw;
    QDataStream s(&raw, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::LittleEndian);
    s.setFloatingPointPrecision(QDataStream::SinglePrecision);
    s << quint8(countByte);
    for (float v : values)
        s << v;
    return raw;
}

QByteArray lastValuesFile(quint32 time, const QVector<float>& values, int countByte = -1)
{
    QByteArray file;
    QDataStream s(&file, QIODevice::WriteOnly);
    s << time << qCompress(valuesBlock(values, countByte < 0 ? values.size() : countByte));
    return file;
}

// Rows of six texts; the restore reads the channel (second) and the total (fifth).
QByteArray dayFile(const QList<QPair<QString, QString>>& rows)
{
    QByteArray file;
    QDataStream s(&file, QIODevice::WriteOnly);
    for (const auto& row : rows)
        s << QStringLiteral("2024_03_04-08_00") << row.first << QStringLiteral("Расход")
          << QStringLiteral("1.000000") << row.second << QStringLiteral("м3");
    return file;
}

QVector<float> sequence(int n, float first)
{
    QVector<float> v;
    for (int i = 0; i < n; ++i)
        v.append(first + float(i));
    return v;
}

QJsonObject inputRecord(const QString& resetTime)
{
    return { { "Slot", 1 }, { "Type", 1 }, { "Name", "Вход" }, { "Units", "мА" },
        { "ValueMultiplier", 1.0 }, { "Multiplier", 1.0 }, { "HigherMeasLimit", 100.0 },
        { "LowerMeasLimit", 0.0 }, { "Period", 1.0 }, { "Diapason", 1 }, { "SubDiapason", 0 },
        { "ShiftCJ", 0.0 }, { "EnShiftCJ", 0 }, { "Scheme", 0 }, { "Dempher", 0 },
        { "RegistrationType", 0 }, { "ValueType", 0 }, { "Precision", 2 },
        { "Counter",
            QJsonObject { { "State", true }, { "Delimiter", 3600 }, { "Unit", "м3" },
                { "Name", "Расход" }, { "ResetTime", resetTime } } } };
}

QByteArray optionsFile(int count, const QString& resetTime)
{
    QJsonArray records;
    for (int k = 0; k < count; ++k)
        records.append(inputRecord(resetTime));
    return QJsonDocument(
        QJsonObject { { "countAnalogIn", count }, { "channelsAnalogIn", records } })
        .toJson(QJsonDocument::Compact);
}

} // namespace

class tst_counterrestore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void dayRules_data();
    void dayRules();
    void lastValuesFiles_data();
    void lastValuesFiles();
    void dayFiles();
    void dayFilesOnTheCard();
    void onlyInputsNotRunning();

private:
    // Reads "./options.txt" with the clock at today 12:00.
    int read();
    Counter counter(int k) const { return listAnalogIn.at(k)->getCounter(); }

    cManualClock m_clock { local(today, QTime(12, 0)) };
    TempRoot* m_root = nullptr;
};

void tst_counterrestore::init()
{
    m_root = new TempRoot();
    cClock::setInstance(&m_clock);
    // The restore as the recorder core wires it.
    cChannelsSettingsFile::setCounterLoader(&cCounterRestore::settingsLoader);
    for (int i = 0; i < 24; ++i) {
        auto* input = new ChannelOptions();
        input->setNumber(i + 1);
        listAnalogIn.append(input);
    }
    QVERIFY(m_root->write("options.txt", optionsFile(24, "08:00")));
}

void tst_counterrestore::cleanup()
{
    qDeleteAll(listAnalogIn);
    listAnalogIn.clear();
    cClock::setInstance(nullptr);
    delete m_root;
    m_root = nullptr;
}

int tst_counterrestore::read()
{
    return cChannelsSettingsFile::read("./options.txt");
}

void tst_counterrestore::dayRules_data()
{
    QTest::addColumn<QString>("resetTime");
    QTest::addColumn<QDateTime>("saved");
    QTest::addColumn<int>("into"); // 0 current value, 1 previous period, 2 neither
    const QDateTime reset = local(today, QTime(8, 0));
    QTest::newRow("1 h before the reset") << "08:00" << reset.addSecs(-3600) << 0;
    QTest::newRow("1 h after the reset") << "08:00" << reset.addSecs(3600) << 0;
    QTest::newRow("a second short of a day") << "08:00" << reset.addSecs(-86399) << 0;
    QTest::newRow("a day") << "08:00" << reset.addSecs(-86400) << 1;
    QTest::newRow("26 h before") << "08:00" << reset.addSecs(-26 * 3600) << 1;
    QTest::newRow("a second short of two days") << "08:00" << reset.addSecs(-172799) << 1;
    QTest::newRow("two days") << "08:00" << reset.addSecs(-172800) << 2;
    QTest::newRow("50 h before") << "08:00" << reset.addSecs(-50 * 3600) << 2;
    // A reset time that does not parse keeps the counter's own, midnight
    // (from 08:00 these would be 54 h and 26 h).
    QTest::newRow("garbage reset time, 46 h before midnight")
        << "25:99" << local(today.addDays(-2), QTime(2, 0)) << 1;
    QTest::newRow("garbage reset time, 18 h before midnight")
        << "8 o'clock" << local(today.addDays(-1), QTime(6, 0)) << 0;
}

void tst_counterrestore::dayRules()
{
    QFETCH(QString, resetTime);
    QFETCH(QDateTime, saved);
    QFETCH(int, into);
    QVERIFY(m_root->write("options.txt", optionsFile(24, resetTime)));
    QVERIFY(m_root->write(
        "archive/counters/lastSavedValue.dat", lastValuesFile(savedAt(saved), sequence(24, 10))));
    QSignalSpy recorded(listAnalogIn.at(2), &ChannelOptions::saveCounterSignal);
    QCOMPARE(read(), 0);
    for (int k = 0; k < 24; ++k) {
        const Counter c = counter(k);
        QCOMPARE(c.state, true);
        QCOMPARE(c.value, into == 0 ? 10.0f + float(k) : 0.0f);
        QCOMPARE(c.prevValue, into == 1 ? 10.0f + float(k) : 0.0f);
    }
    // A previous period's value also goes to yesterday's counter day file.
    QCOMPARE(recorded.count(), into == 1 ? 1 : 0);
    if (into == 1)
        QCOMPARE(recorded.at(0), QVariantList({ 3, 12.0, -1 }));
}

void tst_counterrestore::lastValuesFiles_data()
{
    QTest::addColumn<QByteArray>("file"); // "-": none
    QTest::addColumn<int>("restored"); // inputs 1..n get 10, 11, ...; the rest 0
    const quint32 t = savedAt(local(today, QTime(7, 0)));
    const QByteArray whole = lastValuesFile(t, sequence(24, 10));
    QTest::newRow("whole") << whole << 24;
    QTest::newRow("missing") << QByteArray("-") << 0;
    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("truncated") << whole.left(whole.size() - 5) << 0;
    QTest::newRow("only the time") << whole.left(4) << 0;
    QByteArray garbage;
    {
        // A block that claims 16 bytes but is no zlib stream.
        QDataStream s(&garbage, QIODevice::WriteOnly);
        s << t << QByteArray(QByteArray::fromHex("00000010") + QByteArray(56, 'x'));
    }
    QTest::newRow("garbage block") << garbage << 0;
    QTest::newRow("30 values") << lastValuesFile(t, sequence(30, 10)) << 24;
    QTest::newRow("255 said, 5 there") << lastValuesFile(t, sequence(5, 10), 255) << 5;
    QTest::newRow("10 said, 3 there") << lastValuesFile(t, sequence(3, 10), 10) << 3;
    QTest::newRow("fewer values") << lastValuesFile(t, sequence(4, 10)) << 4;
    QTest::newRow("none") << lastValuesFile(t, {}) << 0;
    QTest::newRow("bytes after the values")
        << QByteArray(lastValuesFile(t, sequence(24, 10)) + QByteArray(7, '\x01')) << 24;
}

// Whatever the file holds, every counter gets a number: a counter without a
// saved value starts from 0.
void tst_counterrestore::lastValuesFiles()
{
    QFETCH(QByteArray, file);
    QFETCH(int, restored);
    if (file != "-")
        QVERIFY(m_root->write("archive/counters/lastSavedValue.dat", file));
    for (ChannelOptions* input : qAsConst(listAnalogIn))
        input->setCounterValue(std::nan(""));
    QCOMPARE(read(), 0);
    for (int k = 0; k < 24; ++k)
        QCOMPARE(counter(k).value, k < restored ? 10.0f + float(k) : 0.0f);
}

void tst_counterrestore::dayFiles()
{
    QVector<float> saved = sequence(24, 10);
    saved[5] = std::nanf(""); // what an input without a running counter saves
    QVERIFY(m_root->write("archive/counters/lastSavedValue.dat",
        lastValuesFile(savedAt(local(today, QTime(7, 0))), saved)));
    QVERIFY(m_root->write("archive/counters/2024_03_05.dat",
        dayFile({ { "2", "100.5" }, { "2", "200.25" }, { "0", "7" }, { "25", "8" }, { "x", "9" },
            { "24", "2400" } })
            + QByteArray(6, '\0'))); // a row cut short at the end
    // Older by modification time, although its name sorts later.
    QVERIFY(m_root->write("archive/counters/2024_03_09.dat", dayFile({ { "1", "55" } })));
    QFile older(m_root->file("archive/counters/2024_03_09.dat"));
    QVERIFY(older.open(QIODevice::ReadWrite));
    QVERIFY(older.setFileTime(
        QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime));
    older.close();

    QCOMPARE(read(), 0);
    QCOMPARE(counter(1).totalValue, 200.25);
    QCOMPARE(counter(23).totalValue, 2400.0);
    QCOMPARE(counter(0).totalValue, 0.0);
    QCOMPARE(counter(3).totalValue, 0.0);
    QCOMPARE(counter(5).value, 0.0f);
    QCOMPARE(counter(6).value, 16.0f);

    // A day file without a whole row leaves the totals at 0; the read still succeeds.
    QVERIFY(QFile::remove(m_root->file("archive/counters/2024_03_05.dat")));
    QVERIFY(m_root->write("archive/counters/2024_03_05.dat", QByteArray(3, '\0')));
    QCOMPARE(read(), 0);
    QCOMPARE(counter(1).totalValue, 0.0);
}

// With an SD card the day files are in its archive folder; the last values
// stay in "./archive/".
void tst_counterrestore::dayFilesOnTheCard()
{
    QVERIFY(m_root->write("sys/block/mmcblk0/size", "1"));
    QVERIFY(m_root->write("sdcard/archive/counters/2024_03_05.dat", dayFile({ { "3", "33" } })));
    QVERIFY(m_root->write("archive/counters/2024_03_05.dat", dayFile({ { "3", "44" } })));
    QVERIFY(m_root->write("archive/counters/lastSavedValue.dat",
        lastValuesFile(savedAt(local(today, QTime(7, 0))), sequence(24, 10))));
    QCOMPARE(read(), 0);
    QCOMPARE(counter(2).totalValue, 33.0);
    QCOMPARE(counter(2).value, 12.0f);
}

// A read while modules run (PC link, USB import) leaves running counters and
// inputs whose record was refused alone; a skipped section restores nothing.
void tst_counterrestore::onlyInputsNotRunning()
{
    QVERIFY(m_root->write("archive/counters/lastSavedValue.dat",
        lastValuesFile(savedAt(local(today, QTime(7, 0))), sequence(24, 10))));
    QVERIFY(m_root->write("archive/counters/2024_03_05.dat", dayFile({ { "1", "5" } })));
    listAnalogIn.at(0)->enabled = true;
    listAnalogIn.at(0)->setCounterValue(1.5);
    listAnalogIn.at(1)->setCounterValue(2.5);
    QJsonObject o = QJsonDocument::fromJson(optionsFile(24, "08:00")).object();
    QJsonArray records = o.value("channelsAnalogIn").toArray();
    QJsonObject refused = records.at(1).toObject();
    refused.remove("Precision");
    records[1] = refused;
    records[2] = QStringLiteral("not an object");
    o["channelsAnalogIn"] = records;
    QVERIFY(m_root->write("options.txt", QJsonDocument(o).toJson(QJsonDocument::Compact)));
    QCOMPARE(read(), 8);
    QCOMPARE(counter(0).value, 1.5f);
    QCOMPARE(counter(0).totalValue, 0.0);
    QCOMPARE(counter(1).value, 2.5f);
    QCOMPARE(counter(3).value, 13.0f);
    listAnalogIn.at(0)->enabled = false;

    for (const QByteArray& file : { QByteArray(R"({"countAnalogIn":0,"channelsAnalogIn":[]})"),
             QByteArray(R"({"countAnalogIn":1000000})"), QByteArray(R"({"countAnalogIn":-24})") }) {
        listAnalogIn.at(3)->setCounterValue(0.5);
        QVERIFY(m_root->write("options.txt", file));
        QCOMPARE(read(), file.contains("\":0") ? 0 : 8);
        QCOMPARE(counter(3).value, 0.5f);
    }
}

QTEST_MAIN(tst_counterrestore)
#include "tst_counterrestore.moc"
