/*
 * Feeds hand-built module replies to an analog input's parserChannel() and checks the register
 * mirrors, the log texts, the writes sent back and the calibration polls. Each test starts with a
 * fresh channel wired directly to a sink, so the transactions it emits can be counted. A reply
 * that repeats the channel's settings causes no write; one that differs acts as a module that lost
 * them. Several tests also parse the channel's own writes as echoes, which must not set off
 * further writes. Logging goes through the global myLogger, which init() points at the test's
 * logger and cleanup() clears.
 */
#include "Channels/ChannelOptions.h"
#include "Core/cLogger.h"
#include "Core/registry.h"
#include "LookupTable/cRegistersMap.h"
#include "support/AnalogReports.h"
#include "support/DrivenClock.h"
#include "support/TempRoot.h"
#include "support/TransactionSink.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace {
// Expected log texts start with this; the 7 matches setNumber(7) in init().
const QString prefix = QStringLiteral("Аналоговый вход 7");

// Builds a transaction for slot 2, the slot init() gives the channel. The count is in bytes, so 24
// covers 12 words, and 0 stands for the first register alone. It is independent of the number of
// words passed, which lets a test claim more data than it supplies.
Transaction reply(const QString& reg, const QVector<quint16>& words, int count, dir_t dir = READ)
{
    Transaction t(dir, 2, cRegistersMap::getOffsetByName(reg));
    t.count = count;
    for (int i = 0; i < words.size(); ++i)
        t.setWord(i, words.at(i));
    return t;
}

// The periodic state read: DataFlags, Status, Error, Uptime, SignalType,
// AdditionalParameter1 (24 bytes).
Transaction stateReply(
    quint16 flags, quint16 status, quint16 error, quint16 type, const unsigned char* additional1)
{
    // Six words and the 12-byte block at word 6 make 6 * 2 + 12 = 24 bytes. The uptime goes low
    // word first: 0x5678, 0x1234 is read back as 0x12345678.
    Transaction t = reply("chan1DataFlags", { flags, status, error, 0x5678, 0x1234, type }, 24);
    t.setBlock(6, additional1, 12);
    return t;
}
} // namespace

// The reply parse of an analog input: state mirrors, logged texts,
// write-backs of what the module lost, and calibration.
class tst_analogParse : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void stateTextsOncePerChange_data();
    void stateTextsOncePerChange();
    void statusResendsSettings();
    void lostSettingWrittenBackOnce();
    void settingsEchoAfterTypeChange();
    void correctionEndsParse();
    void dataReplySetsValue();
    void badReplies();
    void calibrationPollingBounded();
    void fullCalibrationRead();
    void fullReadWaitsForEnable();
    void calibrationWrites();

private:
    QStringList loggedTexts();
    // The module's earlier report: neither logged nor recorded.
    void seedState(quint16 flags, quint16 status, quint16 error);

    std::unique_ptr<TempRoot> root;
    std::unique_ptr<cLogger> log;
    std::unique_ptr<ChannelOptions> ch;
    std::unique_ptr<TransactionSink> sink;
};

void tst_analogParse::init()
{
    root = std::make_unique<TempRoot>();
    log = std::make_unique<cLogger>();
    myLogger = log.get();
    ch = std::make_unique<ChannelOptions>();
    sink = std::make_unique<TransactionSink>();
    connect(ch.get(), &ChannelOptions::sendToWorker, sink.get(), &TransactionSink::record,
        Qt::DirectConnection);
    ch->setNumber(7);
    ch->setSlot(2);
    ch->setSlotChannel(1);
    // These settings are what replies get compared with. The setters emit nothing themselves:
    // correctionEndsParse() expects an empty sink straight after init().
    ch->setSignalType(ChannelOptions::MeasureTC);
    ch->setSensorAndSchema(5, 0);
    ch->enableColdJunction(1);
    ch->setShiftColdJunction(1.5);
    ch->setEnable(true);
}

void tst_analogParse::cleanup()
{
    ch.reset();
    sink.reset();
    // myLogger is a plain pointer to the object owned by log, so it is cleared before that object
    // is destroyed. The channel that logs through it is already gone.
    myLogger = nullptr;
    log.reset();
    root.reset();
}

void tst_analogParse::seedState(quint16 flags, quint16 status, quint16 error)
{
    // With myLogger null the seeded state leaves no text. The sink is cleared afterwards because a
    // seeded status of 2 makes the channel send its settings.
    myLogger = nullptr;
    AnalogReports::state(*ch, flags, status, error);
    myLogger = log.get();
    sink->clear();
}

// Reading does not use the messages up: a second call returns the earlier texts again, so an
// unchanged list means that nothing new was logged.
QStringList tst_analogParse::loggedTexts()
{
    log->writeMess();
    QStringList texts;
    for (const QJsonValue& v : log->MessRead()) {
        const QJsonObject o = v.toObject();
        if (o.value("S").toInt() == 3 && o.value("C").toInt() == 0)
            texts << o.value("M").toString();
    }
    return texts;
}

void tst_analogParse::stateTextsOncePerChange_data()
{
    QTest::addColumn<QVector<int>>("before"); // flags, status, error mirrors
    QTest::addColumn<QVector<int>>("reported");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("line break after normal") << QVector<int> { 1, 0, 0 } << QVector<int> { 2, 0, 0 }
                                             << QStringList { prefix + " | Обрыв линии" };
    QTest::newRow("steady fault") << QVector<int> { 2, 0, 0 } << QVector<int> { 2, 0, 0 }
                                  << QStringList {};
    QTest::newRow("back to normal") << QVector<int> { 2, 0, 0 } << QVector<int> { 1, 0, 0 }
                                    << QStringList { prefix + " | Нормальное измерение" };
    QTest::newRow("below the limit")
        << QVector<int> { 1, 0, 0 } << QVector<int> { 3, 0, 0 }
        << QStringList { prefix + " | Выход за нижний предел измерения" };
    QTest::newRow("above the limit")
        << QVector<int> { 1, 0, 0 } << QVector<int> { 4, 0, 0 }
        << QStringList { prefix + " | Выход за верхний предел измерения" };
    QTest::newRow("channel error")
        << QVector<int> { 1, 0, 0 } << QVector<int> { 5, 0, 0 }
        << QStringList { prefix + " | Ошибка канала, измерение невозможно" };
    QTest::newRow("unknown flags stored silently")
        << QVector<int> { 1, 0, 0 } << QVector<int> { 9, 0, 0 } << QStringList {};
    // The error value is a bit mask: 3 sets bits 0 and 1, and each newly set bit gives its own
    // text, bit 0 first.
    QTest::newRow("error bits 0 and 1")
        << QVector<int> { 1, 0, 0 } << QVector<int> { 1, 0, 3 }
        << QStringList { prefix + " | Ошибкаа связи с АЦП", prefix + " | Ошибка холодного спая" };
    // Going from 1 to 0x0C clears bit 0 and sets bits 2 and 3, yet one text is expected: the
    // cleared bit is silent, and so is one of the new ones.
    QTest::newRow("calibration error, high bits silent") << QVector<int> { 1, 0,
        1 } << QVector<int> { 1, 0, 0x0C } << QStringList { prefix + " | Ошибка калибровки" };
    QTest::newRow("invalid configuration") << QVector<int> { 1, 0, 0 } << QVector<int> { 1, 2, 0 }
                                           << QStringList { prefix + " | Неверная конфигурация" };
    QTest::newRow("status error") << QVector<int> { 1, 2, 0 } << QVector<int> { 1, 3, 0 }
                                  << QStringList { prefix + " | Ошибка" };
}

void tst_analogParse::stateTextsOncePerChange()
{
    QFETCH(QVector<int>, before);
    QFETCH(QVector<int>, reported);
    QFETCH(QStringList, texts);
    seedState(quint16(before[0]), quint16(before[1]), quint16(before[2]));
    // Type and parameter block repeat the channel's own values, so the parse finds no lost setting
    // and the row tests the three state words alone.
    Transaction r = stateReply(quint16(reported[0]), quint16(reported[1]), quint16(reported[2]),
        ch->signalType, ch->additionalParameter1);
    ch->parserChannel(r);
    QCOMPARE(loggedTexts(), texts);
    QCOMPARE(int(ch->dataFlags()), reported[0]);
    QCOMPARE(int(ch->channelStatus()), reported[1]);
    QCOMPARE(int(ch->channelError()), reported[2]);
    QCOMPARE(ch->uptime(), 0x12345678u);
    // The same report again logs nothing.
    Transaction again = stateReply(quint16(reported[0]), quint16(reported[1]), quint16(reported[2]),
        ch->signalType, ch->additionalParameter1);
    ch->parserChannel(again);
    QCOMPARE(loggedTexts(), texts);
}

void tst_analogParse::statusResendsSettings()
{
    // Flags are seeded to 1, the value reported below, so the status is the one state word that
    // changes and a single text is due.
    seedState(1, ch->channelStatus(), ch->channelError());
    for (int i = 0; i < 3; ++i) {
        Transaction r = stateReply(1, 2, 0, ch->signalType, ch->additionalParameter1);
        ch->parserChannel(r);
    }
    // Every reply reporting status 2 re-sends the four settings writes.
    QCOMPARE(sink.get()->of("chan1SignalType").size(), 3);
    // Three replies with four writes each make 12. The text comes once, because the status changes
    // with the first reply and then stays at 2.
    QCOMPARE(sink->size(), 12);
    QCOMPARE(loggedTexts().size(), 1);
    Transaction ok = stateReply(1, 0, 0, ch->signalType, ch->additionalParameter1);
    ch->parserChannel(ok);
    QCOMPARE(sink->size(), 12);
}

void tst_analogParse::lostSettingWrittenBackOnce()
{
    // The module forgot its configuration: type 0 and an empty parameter block.
    const unsigned char empty[12] = {};
    Transaction r = stateReply(1, 0, 0, 0, empty);
    ch->parserChannel(r);
    // The mirror takes the reported 0 while the channel's own setting stays MeasureTC; this
    // difference is what triggers the write-back.
    QCOMPARE(ch->signalTypeRead(), quint16(0));
    QCOMPARE(sink->size(), 2);
    const QList<Transaction> type = sink->of("chan1SignalType");
    QCOMPARE(type.size(), 1);
    QCOMPARE(type[0].dir, WRITE);
    QCOMPARE(int(type[0].slot), 2);
    QCOMPARE(type[0].count, 0);
    QCOMPARE(type[0].word(0), quint16(ChannelOptions::MeasureTC));
    const QList<Transaction> block = sink->of("chan1AdditionalParameter1");
    QCOMPARE(block.size(), 1);
    QCOMPARE(block[0].count, 0);
    // All 12 bytes travel under count 0, since that count means one register whatever its width.
    QCOMPARE(block[0].block(0, 12),
        QByteArray(reinterpret_cast<const char*>(ch->additionalParameter1), 12));

    // The completed write-backs come back through the parse: nothing more.
    for (Transaction echo : sink->all())
        ch->parserChannel(echo);
    Transaction held = stateReply(1, 0, 0, ch->signalType, ch->additionalParameter1);
    ch->parserChannel(held);
    QCOMPARE(sink->size(), 2);
}

void tst_analogParse::settingsEchoAfterTypeChange()
{
    // Resistance thermometer on 4 wires, then a voltage input: the completed
    // settings write must match the image, or the old scheme word would be
    // written back to the module.
    ch->setSignalType(ChannelOptions::MeasureTermoResistance);
    ch->setSensorAndSchema(2, 1);
    ch->sendChannelSettings();
    ch->setSignalType(ChannelOptions::MeasureVoltage);
    ch->setSensorAndSchema(1, 1);
    sink->clear();
    ch->sendChannelSettings();
    const QList<Transaction> writes = sink->all();
    QCOMPARE(writes.size(), 4);
    QCOMPARE(writes[0].word(2), quint16(0));
    for (Transaction echo : writes)
        ch->parserChannel(echo);
    // The four echoes add nothing, so the total stays at the four original writes.
    QCOMPARE(sink->size(), 4);
    QCOMPARE(ch->additionalParameter1Read()[2], static_cast<unsigned char>(0));
}

void tst_analogParse::correctionEndsParse()
{
    QSignalSpy calib(ch.get(), &ChannelOptions::updateCalib);
    // 1.5 is the shift set in init(), so the reply matches and nothing is written. updateCalib
    // stays silent because the parse returns at this register; badReplies() shows the signal for a
    // parse that runs to its end.
    Transaction same = reply("chan1CorrectionCjValue", {}, 0);
    same.setFloat(0, 1.5f);
    ch->parserChannel(same);
    QCOMPARE(ch->correctionCjValueRead(), 1.5f);
    QCOMPARE(sink->size(), 0);
    QCOMPARE(calib.count(), 0);

    Transaction lost = reply("chan1CorrectionCjValue", {}, 0);
    lost.setFloat(0, 0.0f);
    ch->parserChannel(lost);
    QCOMPARE(sink->size(), 1);
    QCOMPARE(sink->all()[0].floatAt(0), 1.5f);
    QCOMPARE(calib.count(), 0);

    // A NaN correction is written once; its echo is the same NaN.
    ch->setShiftColdJunction(std::numeric_limits<double>::quiet_NaN());
    // NaN compares unequal to itself, so a plain != would find the echo different and write the
    // value again after each echo. The total staying at four shows that the same NaN counts as a
    // match.
    sink->clear();
    ch->sendChannelSettings();
    for (Transaction echo : sink->all())
        ch->parserChannel(echo);
    QCOMPARE(sink->size(), 4);
}

void tst_analogParse::dataReplySetsValue()
{
    Transaction r = reply("chan1Data", {}, 12); // Data, RawData, ResultCjValue
    // In words, the float is at 0, the int32 at 2 and the second float at 4, 12 bytes in all.
    // 812.5 is exact in binary, so reading it back as a double loses nothing.
    r.setFloat(0, 812.5f);
    r.setInt32(2, -42);
    r.setFloat(4, 21.25f);
    ch->parserChannel(r);
    QCOMPARE(ch->getCurrentValue(), 812.5);
    QCOMPARE(ch->rawData(), -42);
    QCOMPARE(ch->resultCjValue(), 21.25f);
    QCOMPARE(ch->getRawBuffer().size(), 1);
}

void tst_analogParse::badReplies()
{
    QSignalSpy calib(ch.get(), &ChannelOptions::updateCalib);
    // A register outside the chain is skipped, and what follows it with it.
    Transaction outside = reply("chan1TransferSignalLowLim", { 0, 0, 7, 7, 7, 7 }, 12);
    ch->parserChannel(outside);
    QCOMPARE(sink->size(), 0);
    // The unlisted register ends the walk over the payload, but the parse still reaches its end
    // and emits updateCalib.
    QCOMPARE(calib.count(), 1);

    // A count far beyond the payload stops at its end.
    outside.count = 100000;
    ch->parserChannel(outside);
    QCOMPARE(sink->size(), 0);
    // A state reply claiming more than it has walks on into zeros and ends
    // at CorrectionCjValue, which it finds lost.
    Transaction huge = stateReply(2, 0, 0, ch->signalType, ch->additionalParameter1);
    huge.count = 100000;
    ch->parserChannel(huge);
    QCOMPARE(ch->dataFlags(), quint16(2));
    QCOMPARE(sink->size(), 1);
    QCOMPARE(sink->of("chan1CorrectionCjValue").size(), 1);
    sink->clear();

    // Count 0 carries the first register only.
    Transaction single = reply("chan1DataFlags", { 1, 3, 7 }, 0);
    // The 3 and the 7 lie in the payload behind the first register and must be ignored, so status
    // and error keep the zeros of the previous reply.
    ch->parserChannel(single);
    QCOMPARE(ch->dataFlags(), quint16(1));
    QCOMPARE(ch->channelStatus(), quint16(0));
    QCOMPARE(ch->channelError(), quint16(0));

    // An address the map does not know.
    Transaction unknown(READ, 2, 49);
    unknown.count = 24;
    ch->parserChannel(unknown);
    QCOMPARE(sink->size(), 0);
    // The texts come from huge (flags 2) and then single (flags 1); the other replies here log
    // nothing.
    QCOMPARE(loggedTexts(),
        QStringList { prefix + " | Обрыв линии" } << prefix + " | Нормальное измерение");
}

void tst_analogParse::calibrationPollingBounded()
{
    DrivenClock clock; // the re-read and the lost poll's time run on it
    const unsigned short sysOcr = cRegistersMap::getOffsetByName("chan1SysOCR");
    // Direction tells a poll from the write that starts a calibration, and the count tells it from
    // the full read: a poll asks for the 4 bytes of SysOCR and SysFSR, the full read for 136.
    auto polls = [&] {
        int n = 0;
        for (const Transaction& t : sink->all())
            if (t.dir == READ && t.offset == sysOcr && t.count == 4)
                ++n;
        return n;
    };
    // The 2 is not what goes out. Starting through SysOCR writes 1 to both SysOCR and SysFSR, sets
    // both mirrors to 1 before any reply arrives, and sends the first poll after the write.
    ch->writeCalibration("SysOCR", 2);
    const QList<Transaction> start = sink->of("chan1SysOCR");
    QCOMPARE(start.size(), 2);
    QCOMPARE(start[0].dir, WRITE);
    QCOMPARE(start[0].count, 4);
    QCOMPARE(start[0].word(0), quint16(1));
    QCOMPARE(start[0].word(1), quint16(1));
    QCOMPARE(ch->sysOCR(), quint16(1));
    QCOMPARE(ch->sysFSR(), quint16(1));
    QCOMPARE(polls(), 1);
    QVERIFY(ch->calibrationPollPending());

    // The echo of the start and other replies do not add polls while one is out.
    Transaction echo = start[0];
    ch->parserChannel(echo);
    Transaction state = stateReply(1, 0, 0, ch->signalType, ch->additionalParameter1);
    ch->parserChannel(state);
    QCOMPARE(polls(), 1);

    // Each poll reply lets exactly one new poll out.
    for (int i = 0; i < 50; ++i) {
        Transaction busy = reply("chan1SysOCR", { 1, 1 }, 4);
        ch->parserChannel(busy);
        // One poll was out before the loop, so reply i brings the total to i + 2: 2 after the
        // first reply, 51 after the fiftieth.
        QCOMPARE(polls(), i + 2);
    }
    // The once-a-second re-read waits for the outstanding poll...
    clock.advanceMSecs(2999);
    QCOMPARE(polls(), 51);
    // ...until it counts as lost, 3 s after it went out.
    clock.advanceMSecs(1);
    QCOMPARE(polls(), 52);

    Transaction done = reply("chan1SysOCR", { 0, 0 }, 4);
    ch->parserChannel(done);
    QCOMPARE(ch->sysOCR(), quint16(0));
    QCOMPARE(ch->sysFSR(), quint16(0));
    // Nine seconds would be enough for three lost-poll repeats, so an unchanged total shows that
    // polling has really ended.
    clock.advanceMSecs(3 * 3000); // no poll once the calibration is done
    QCOMPARE(polls(), 52);
}

void tst_analogParse::fullCalibrationRead()
{
    ch->needReadCalibration();
    QCOMPARE(ch->calibrationProgress, 0.0f);
    const QList<Transaction> reads = sink->of("chan1SysOCR");
    QCOMPARE(reads.size(), 1);
    QCOMPARE(reads[0].dir, READ);
    // Two 16-bit registers and 33 values of 32 bits: 2 * 2 + 33 * 4 = 136 bytes.
    QCOMPARE(reads[0].count, 136);
    QVERIFY(!ch->needCalibrationRead);

    Transaction r = reply("chan1SysOCR", { 0, 0 }, 136);
    // Value i starts at word 2 + 2 * i, so the last one fills words 66 and 67, the end of the 136
    // bytes. A different number at each index makes a shifted read visible.
    for (int i = 0; i < 33; ++i)
        r.setUInt32(2 + 2 * i, 0xA0000000u + quint32(i));
    ch->parserChannel(r);
    // A completed full read leaves the progress at 33/35, about 0.94, not at 1.
    QCOMPARE(ch->calibrationProgress, 33.0f / 35.0f);
    for (int i = 0; i < 33; ++i)
        QCOMPARE(ch->calibrationWord(i), 0xA0000000u + quint32(i));
    QCOMPARE(sink->size(), 1); // nothing calibrating: no polls
}

void tst_analogParse::fullReadWaitsForEnable()
{
    ch->setEnable(false);
    ch->needReadCalibration();
    // While the channel is disabled the request is kept in needCalibrationRead instead of being
    // sent. Once it is enabled, the next parsed state reply sends the read.
    QCOMPARE(sink->size(), 0);
    QVERIFY(ch->needCalibrationRead);
    ch->setEnable(true);
    Transaction state = stateReply(1, 0, 0, ch->signalType, ch->additionalParameter1);
    ch->parserChannel(state);
    QCOMPARE(sink->of("chan1SysOCR").size(), 1);
    QCOMPARE(sink->of("chan1SysOCR")[0].count, 136);
}

void tst_analogParse::calibrationWrites()
{
    QSignalSpy calib(ch.get(), &ChannelOptions::updateCalib);
    ch->writeCalibration("OCR20mV", 0x12345678u);
    ch->writeCalibration("SysFSR", 3);
    ch->writeCalibration("NoSuchRegister", 1);
    // Three calls give two signals: the unknown register name is dropped without one.
    QCOMPARE(calib.count(), 2);
    const QList<Transaction> ocr = sink->of("chan1OCR20mV");
    QCOMPARE(ocr.size(), 1);
    QCOMPARE(ocr[0].uint32At(0), 0x12345678u);
    QCOMPARE(ocr[0].count, 0);
    QCOMPARE(ch->calibrationWord(0), 0x12345678u);
    const QList<Transaction> fsr = sink->of("chan1SysFSR");
    QCOMPARE(fsr.size(), 1);
    // The module is sent the 3 as given, but the mirror holds 1. The poll this sets off starts at
    // SysOCR, although the write went to SysFSR.
    QCOMPARE(fsr[0].word(0), quint16(3));
    QCOMPARE(ch->sysFSR(), quint16(1));
    // SysFSR now reads as a calibration in progress: one poll went out.
    QCOMPARE(sink->of("chan1SysOCR").size(), 1);
}

// The guiless main creates a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(tst_analogParse)
#include "tst_analogParse.moc"
