#include "Archive/cArchWorker.h"
#include "Archive/cArchivator.h"
#include "Archive/cArchiveCodec.h"
#include "Archive/cArchiveCsv.h"
#include "Channels/analogOutput.h"
#include "Channels/cFreqChannel.h"
#include "Channels/cMathChannel.h"
#include "Channels/cMb_channel.h"
#include "Core/registry.h"
#include "Drivers/cClock.h"
#include "Drivers/ext_modbus_master.h"
#include "mainwindow.h"
#include "support/CurrentInputs.h"
#include "support/MbServer.h"
#include "support/SimBus.h"
#include "support/TempRoot.h"

#include <QTextCodec>
#include <QtTest>

#include <cmath>

namespace {
// Every record of the current and the finished hours whose time lies in [from, to).
QList<sTickCh> recordsBetween(qint32 from, qint32 to)
{
    QList<sTickCh> out;
    for (const QString& folder :
        { QStringLiteral("./archive/"), QStringLiteral("./archive/data/") }) {
        const QDir dir(folder);
        for (const QString& name : dir.entryList({ QStringLiteral("*.dat") }, QDir::Files)) {
            QFile f(dir.filePath(name));
            if (!f.open(QIODevice::ReadOnly))
                continue;
            for (const sTickCh& t : cArchiveCodec::readHourRecords(f.readAll()))
                if (qint32(t.time) >= from && qint32(t.time) < to)
                    out.append(t);
        }
    }
    return out;
}
} // namespace

// The whole road of an archive record: a simulated 4AI, the bus, the parser,
// the analog inputs and the writer started by the start-up hand-over.
class tst_archivee2e : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        qunsetenv("RAVELSTOCK_BUS");
        qunsetenv("RAVELSTOCK_RS485");
    }
    void oneMinuteOfRecords();
    void everyChannelKind();
};

void tst_archivee2e::oneMinuteOfRecords()
{
    TempRoot root;
    SimBus bus({ QStringLiteral("1=4AI") });
    QVERIFY2(bus.start(), qPrintable(bus.errorString()));
    qputenv("RAVELSTOCK_BUS", bus.devicePath().toLocal8Bit());
    // 12 mA, below the range, above it, 8 mA.
    for (const char* line : { "value 1 0 12", "value 1 1 3.5", "value 1 2 20.01", "value 1 3 8" })
        QVERIFY(bus.send(QString::fromLatin1(line)));

    MainWindow w;
    QTRY_VERIFY_WITH_TIMEOUT(w.isStartupDone(), 30000);
    QVERIFY(w.archivator() && w.archivator()->isStarted());
    CurrentInputs::configure(0, 4, CurrentInputs::Send::IfEnabled);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(CurrentInputs::value(0) - 50.0) < 1e-3, 40000);
    CurrentInputs::sendSettings(0, 4);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(CurrentInputs::value(3) - 25.0) < 1e-3, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(CurrentInputs::value(2) - 100.0) < 1e-3, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(std::isnan(CurrentInputs::value(1)), 20000);

    // The writer's own timer runs: records arrive in real time.
    const qint32 started = cArchiveCodec::recordTime(cClock::currentDateTime());
    QTRY_VERIFY_WITH_TIMEOUT(recordsBetween(started, started + 3600).size() >= 4, 20000);

    // Then a minute on the test's clock: the tick the timer calls, 120 times
    // 500 ms apart, from a whole second ahead of every real-time record.
    QDateTime start = cClock::currentDateTime().addSecs(5);
    start = start.addMSecs(-start.time().msec());
    cManualClock clock(start);
    struct Restore
    {
        ~Restore() { cClock::setInstance(nullptr); }
    } restore;
    cClock::setInstance(&clock);
    const qint32 from = cArchiveCodec::recordTime(start);
    for (int i = 0; i < 120; ++i) {
        w.archivator()->addTickSek();
        clock.advanceMSecs(500);
    }
    w.archivator()->waitForFileWork();
    const QList<sTickCh> got = recordsBetween(from, from + 60);
    QVERIFY2(got.size() >= 118 && got.size() <= 122, qPrintable(QString::number(got.size())));
    for (const sTickCh& t : got) {
        QCOMPARE(int(t.nAnalogIn), 4);
        QCOMPARE(int(t.nCounter), 4);
        QCOMPARE(t.analogIn[0], 50.0f);
        QVERIFY(std::isnan(t.analogIn[1]));
        QCOMPARE(t.analogIn[2], 100.0f);
        QCOMPARE(t.analogIn[3], 25.0f);
        QVERIFY(std::isnan(t.counter[0])); // counters off
    }
    cClock::setInstance(nullptr);
}

// A 6DI6RO and a 4AO on the bus, one computed channel, one Modbus channel
// read from an RTU server on the RS-485 line: every kind reaches the hour
// file, the archive reader and the CSV.
void tst_archivee2e::everyChannelKind()
{
    TempRoot root;
    SimBus bus({ QStringLiteral("2=6DI6RO"), QStringLiteral("3=4AO") });
    QVERIFY2(bus.start(), qPrintable(bus.errorString()));
    qputenv("RAVELSTOCK_BUS", bus.devicePath().toLocal8Bit());
    QVERIFY(bus.send(QStringLiteral("value 2 0 123")));
    MbServer line({ 4 });
    QVERIFY2(line.start(), qPrintable(line.errorString()));
    QVERIFY(line.set(4, "hr", 1, { 321 }));
    qputenv("RAVELSTOCK_RS485", line.devicePath().toLocal8Bit());

    MainWindow w;
    QTRY_VERIFY_WITH_TIMEOUT(w.isStartupDone(), 30000);
    QVERIFY(w.archivator() && w.archivator()->isStarted());
    {
        cRankedLocker locker(&mSysOpt);
        systemOptions.TypeModbusRTU = 2; // master on the RS-485 line
        systemOptions.ModbusMaster.Baudrate = 9600;
        systemOptions.ModbusMaster.Parity = 0;
    }
    w.updateSystemOptions();
    QTRY_VERIFY_WITH_TIMEOUT(modbusMaster && modbusMaster->hasLine(), 10000);

    auto* mb = new cMb_channel;
    mb->setSlaveAddress(4);
    mb->setMbFunction(3);
    mb->setFirstRegister(1);
    mb->setDataType(1);
    mb->setUpdatePeriodMs(200);
    auto* math = new cMathChannel;
    QVERIFY(math->SetMathEquation(QStringLiteral("2+3")));
    {
        cRankedLocker locker(&mListModbus);
        mb->setNumber(1);
        listMbChannels.append(mb);
    }
    {
        cRankedLocker locker(&mListMath);
        math->setNumber(1);
        listMath.append(math);
    }
    mb->setEnable(true);
    math->setEnable(true);

    // Frequency input 1 measures frequency; output 1 follows the computed
    // channel, 0..10 onto 4..20 mA.
    {
        cRankedLocker lock(&mListFreq);
        listFreq.at(0)->setSignalType(1);
        listFreq.at(0)->sendFreqSettings();
    }
    {
        cRankedLocker lock(&mListAnalogOut);
        analogOutput* output = listAnalogOut.at(0);
        output->setSourceLow(0);
        output->setSourceHigh(10);
        output->setSourceSpan(10);
    }
    listAnalogOut.at(0)->setSource(0, TypeMath);

    const auto value = [](cRankedMutex& m, const cParrentChannel* c) {
        cRankedLocker lock(&m);
        return c->getCurrentValue();
    };
    QTRY_COMPARE_WITH_TIMEOUT(value(mListModbus, mb), 321.0, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(value(mListMath, math), 5.0, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(value(mListFreq, listFreq.at(0)), 123.0, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(listFreq.at(5)->enabled && !listFreq.at(6)->enabled, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(listAnalogOut.at(3)->enabled, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(value(mListAnalogOut, listAnalogOut.at(0)), 12.0, 10000);

    const qint32 from = cArchiveCodec::recordTime(cClock::currentDateTime()) + 1;
    QTRY_VERIFY_WITH_TIMEOUT(recordsBetween(from, from + 3).size() >= 5, 10000);
    const QList<sTickCh> got = recordsBetween(from, from + 3);
    for (const sTickCh& t : got) {
        QCOMPARE(int(t.nAnalogIn), 0);
        QCOMPARE(int(t.nFreq), 6);
        QCOMPARE(t.freq[0], 123.0f);
        QCOMPARE(int(t.nAnalogOut), 4);
        QCOMPARE(t.analogOut[0], 12.0f);
        QCOMPARE(int(t.nRelay), 6);
        QCOMPARE(int(t.nMb), 1);
        QCOMPARE(t.mb[0], 321.0f);
        QCOMPARE(int(t.nMath), 1);
        QCOMPARE(t.math[0], 5.0f);
    }

    // The reader: averaged ticks of the last minute carry each kind (a
    // tick's means are per slot; its counts are not used).
    cArchWorker reader;
    reader.period = 60;
    reader.readArchive();
    QVERIFY(!reader.ticks.isEmpty());
    sTickCh last;
    for (const sTickCh& t : reader.ticks)
        if (qint32(t.time) >= from && !std::isnan(t.mb[0]))
            last = t;
    QCOMPARE(last.freq[0], 123.0f);
    QVERIFY(std::isnan(last.freq[6]));
    QCOMPARE(last.analogOut[0], 12.0f);
    QCOMPARE(last.mb[0], 321.0f);
    QCOMPARE(last.math[0], 5.0f);

    // The CSV of the current hour (a copy, taken as the readers take it).
    const QString hour = w.archivator()->currentFileName();
    {
        cRankedLocker lock(&mutex_archive);
        QFile::remove(hour + QStringLiteral("1"));
        QVERIFY(QFile::copy(hour, hour + QStringLiteral("1")));
    }
    QFile copy(hour + QStringLiteral("1"));
    reader.decodeFileArchive(copy, QStringLiteral("./h.csv"));
    QFile csv(QStringLiteral("./h.csv"));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QTextCodec::codecForName("windows-1251")
                                  ->toUnicode(csv.readAll())
                                  .split(QLatin1Char('\n'));
    const QString header = lines.first();
    for (const char* column : { "Дискретный Вх. 6;", "Аналоговый Вых. 4;", "Реле. 6;",
             "Модбас канал 1;", "Мат. канал 1;" })
        QVERIFY2(header.contains(QString::fromUtf8(column)), qPrintable(header));
    const QString timeOfFirst = QString::fromLatin1(cArchiveCsv::timeText(got.first().time));
    QString row;
    for (const QString& l : lines)
        if (l.startsWith(timeOfFirst))
            row = l;
    QVERIFY2(!row.isEmpty(), qPrintable(timeOfFirst));
    const QStringList fields = row.split(QLatin1Char(';'));
    // Time, 6 inputs, 4 outputs, 6 relays, the Modbus and the computed channel.
    QCOMPARE(fields.value(1), QStringLiteral("123,000000"));
    QCOMPARE(fields.value(7), QStringLiteral("12,000000"));
    QCOMPARE(fields.value(17), QStringLiteral("321,000000"));
    QCOMPARE(fields.value(18), QStringLiteral("5,000000"));

    {
        cRankedLocker locker(&mListModbus);
        listMbChannels.removeAll(mb);
    }
    {
        cRankedLocker locker(&mListMath);
        listMath.removeAll(math);
    }
    delete mb;
    delete math;
}

QTEST_MAIN(tst_archivee2e)
#include "tst_archivee2e.moc"
