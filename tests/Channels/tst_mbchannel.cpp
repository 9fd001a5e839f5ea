/*
 * Follows a Modbus channel through its life: slotUpdate emits a read request through sendToWorker,
 * parsePacket or dispatchReply hands the answer back, and decode turns two register words into a
 * number. A poll that failed shows as NaN only at the next slotUpdate, so the order of these calls
 * carries the meaning. The record tests pack a channel into JSON and unpack it again, checking
 * that a bad record changes nothing and that odd values are brought into range. Channels reached
 * by index or by dispatchReply must first be in listMbChannels, which cleanup empties and whose
 * objects it deletes.
 */
#include "Channels/cMb_channel.h"
#include "Core/registry.h"
#include "Drivers/ext_modbus_master.h"
#include "Settings/cModbusChannelRecord.h"
#include "support/DrivenClock.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>

// Decoding, polling and the JSON record of a Modbus channel, without a line:
// the channel's requests are caught from its signal and replies handed in.
// The index forms of the records are called with the list's mutex held.
template <typename Fn> bool locked(cRankedMutex& mutex, Fn fn)
{
    // The result of fn is formed before the locker goes out of scope, so the whole call runs under
    // the mutex.
    cRankedLocker locker(&mutex);
    return fn();
}

class tst_mbchannel : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void decode_data();
    void decode();
    void unknownTypeOrOrderGivesNoValue();
    void frameGap_data();
    void frameGap();
    void pollAndReply();
    void missedReplyGivesNaNAtNextPoll();
    void zeroReadIsAValue();
    void sharedGroupTakesOneReply();
    void dispatchSkipsDeletedChannels();
    void recordKeys();
    void recordRoundTrip();
    void recordRefused_data();
    void recordRefused();
    void recordWithoutOptionalKeys();
    void recordBadValues();
    void recordActivityFalseSwitchesOff();

private:
    static ExtMBPacket replyTo(const ExtMBPacket& request, quint16 w0, quint16 w1 = 0);
};

void tst_mbchannel::cleanup()
{
    cRankedLocker locker(&mListModbus);
    qDeleteAll(listMbChannels);
    listMbChannels.clear();
}

ExtMBPacket tst_mbchannel::replyTo(const ExtMBPacket& request, quint16 w0, quint16 w1)
{
    // Copying the request keeps slave, function and address, by which a channel recognises its own
    // reply.
    ExtMBPacket p = request;
    p.setWord(0, w0);
    p.setWord(1, w1);
    // A successful exchange reports the number of items read; the tests mark a failed one with -1.
    p.result = request.num;
    return p;
}

void tst_mbchannel::decode_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("order");
    QTest::addColumn<quint16>("w0");
    QTest::addColumn<quint16>("w1");
    QTest::addColumn<double>("value");
    // Types in these rows: 0 and 1 are signed and unsigned 16 bit, 2 and 3 the same in 32 bit, 4
    // is single precision. 0xFFFE is 65534, and as a signed word 65534 - 65536 = -2.
    QTest::newRow("s16 negative") << 0 << 0 << quint16(0xFFFE) << quint16(0) << -2.0;
    QTest::newRow("u16") << 1 << 0 << quint16(0xFFFE) << quint16(0) << 65534.0;
    QTest::newRow("u16 zero") << 1 << 0 << quint16(0) << quint16(0) << 0.0;
    // A1B2 C3D4 as unsigned 32 bit, most significant byte first per order.
    QTest::newRow("u32 ABCD") << 3 << 0 << quint16(0xA1B2) << quint16(0xC3D4)
                              << double(0xA1B2C3D4u);
    // Order 1 reverses all four bytes, order 2 swaps the bytes within each word, order 3 swaps the
    // two words.
    QTest::newRow("u32 DCBA") << 3 << 1 << quint16(0xA1B2) << quint16(0xC3D4)
                              << double(0xD4C3B2A1u);
    QTest::newRow("u32 BADC") << 3 << 2 << quint16(0xA1B2) << quint16(0xC3D4)
                              << double(0xB2A1D4C3u);
    QTest::newRow("u32 CDAB") << 3 << 3 << quint16(0xA1B2) << quint16(0xC3D4)
                              << double(0xC3D4A1B2u);
    QTest::newRow("s32 ABCD") << 2 << 0 << quint16(0xFFFF) << quint16(0xFFFE) << -2.0;
    // Swapping the words gives FFFF FFFE, which is -2 in 32 bits.
    QTest::newRow("s32 CDAB") << 2 << 3 << quint16(0xFFFE) << quint16(0xFFFF) << -2.0;
    // 3DCC CCCD: 0.1 in single precision, read big-endian.
    QTest::newRow("float ABCD") << 4 << 0 << quint16(0x3DCC) << quint16(0xCCCD) << double(0.1f);
}

void tst_mbchannel::decode()
{
    QFETCH(int, type);
    QFETCH(int, order);
    QFETCH(quint16, w0);
    QFETCH(quint16, w1);
    QFETCH(double, value);
    const quint16 words[2] = { w0, w1 };
    const auto v = cMb_channel::decode(words, type, order);
    // Reading an empty optional is undefined; QVERIFY leaves the function before the next line can
    // do so.
    QVERIFY(v.has_value());
    QCOMPARE(*v, value);
}

void tst_mbchannel::unknownTypeOrOrderGivesNoValue()
{
    const quint16 words[2] = { 0x3DCC, 0xCCCD };
    // Order 3 of the same words: bytes CC CD 3D CC, about -1.076e8.
    const auto swapped = cMb_channel::decode(words, 4, 3);
    QVERIFY(swapped.has_value());
    QVERIFY(std::fabs(*swapped - -1.076e8) < 0.001e8);
    // Types run from 0 to 4 and orders from 0 to 3. Outside these ranges the optional is empty, so
    // a caller cannot mistake the outcome for a measured 0.
    QVERIFY(!cMb_channel::decode(words, 5, 0).has_value());
    QVERIFY(!cMb_channel::decode(words, 4, 4).has_value());
    QVERIFY(!cMb_channel::decode(words, -1, 0).has_value());
}

void tst_mbchannel::frameGap_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("atLeast");
    QTest::addColumn<int>("atMost");
    // 3.5 characters of 11 bits, never below 1750 us; above 19200 exactly 1750.
    QTest::newRow("9600") << 9600 << 4010 << 4100;
    // 3.5 * 11 = 38.5 bits, which take 2005.2 us at this rate.
    QTest::newRow("19200") << 19200 << 2005 << 2100;
    // 38.5 bits would need only 1002.6 us here, so the lower limit decides.
    QTest::newRow("38400") << 38400 << 1750 << 1750;
    QTest::newRow("115200") << 115200 << 1750 << 1750;
    QTest::newRow("1200") << 1200 << 32083 << 32100;
}

void tst_mbchannel::frameGap()
{
    QFETCH(int, baud);
    QFETCH(int, atLeast);
    QFETCH(int, atMost);
    const int gap = ext_modbus_master::frameGapFor(baud);
    QVERIFY2(gap >= atLeast && gap <= atMost, qPrintable(QString::number(gap)));
}

void tst_mbchannel::pollAndReply()
{
    // Time moves by hand in this test, so the first poll can be fixed to the millisecond: none
    // after 99 ms, one after 100.
    DrivenClock clock;
    cMb_channel ch;
    // Numbers count from 1 and the packet's index from 0, hence the 2 expected in the request
    // below.
    ch.setNumber(3);
    ch.setSlaveAddress(7);
    ch.setMbFunction(4);
    ch.setFirstRegister(100);
    ch.setRegisterCount(2);
    ch.setDataType(cMb_channel::Float32);
    // The spy is attached before the channel is switched on, so no request can slip past it.
    QSignalSpy sent(&ch, &cMb_channel::sendToWorker);
    ch.setUpdatePeriodMs(100);
    ch.setEnable(true);
    // The first poll a period (100 ms) after switching on.
    clock.advanceMSecs(99);
    QCOMPARE(sent.count(), 0);
    clock.advanceMSecs(1);
    QCOMPARE(sent.count(), 1);
    ch.setEnable(false);
    const ExtMBPacket req = sent.first().first().value<ExtMBPacket>();
    // Direction 0 is a read; the write built further down carries 1.
    QCOMPARE(req.dir, 0);
    QCOMPARE(int(req.slave), 7);
    QCOMPARE(int(req.func), 4);
    QCOMPARE(req.addr, 100);
    QCOMPARE(int(req.num), 2);
    QCOMPARE(req.index, 2);
    QCOMPARE(req.result, 0);

    // Only the flag is set, not setEnable, so the channel takes replies while its timer stays
    // stopped.
    ch.enabled = true;
    ch.parsePacket(replyTo(req, 0x3DCC, 0xCCCD));
    // The expected value is widened from float, since 0.1 in single precision differs from the
    // double 0.1 from about the ninth decimal on.
    QCOMPARE(ch.getCurrentValue(), double(0.1f));
    QVERIFY(ch.replied);

    // A failed exchange, a write and another group are not this channel's.
    ExtMBPacket failed = replyTo(req, 0x4000, 0);
    failed.result = -1;
    ch.parsePacket(failed);
    ExtMBPacket other = replyTo(req, 0x4000, 0);
    other.addr = 101;
    ch.parsePacket(other);
    ExtMBPacket write = replyTo(req, 0x4000, 0);
    write.dir = 1;
    ch.parsePacket(write);
    QCOMPARE(ch.getCurrentValue(), double(0.1f));
}

void tst_mbchannel::missedReplyGivesNaNAtNextPoll()
{
    cMb_channel ch;
    ch.setDataType(cMb_channel::UInt16);
    // With the flag set directly no timer runs, and each slotUpdate below stands for one elapsed
    // period.
    ch.enabled = true;
    QSignalSpy sent(&ch, &cMb_channel::sendToWorker);
    ch.slotUpdate();
    ch.parsePacket(replyTo(sent.last().first().value<ExtMBPacket>(), 42));
    QCOMPARE(ch.getCurrentValue(), 42.0);
    // The first poll was answered, so this one keeps 42 and sends the second request.
    ch.slotUpdate();
    QCOMPARE(sent.count(), 2);
    // While that poll is on its way, the period passes without another one
    // and without NaN: a slow line is no dead device.
    ch.slotUpdate();
    ch.slotUpdate();
    QCOMPARE(sent.count(), 2);
    QCOMPARE(ch.getCurrentValue(), 42.0);
    // It comes back failed: the next poll shows NaN and asks again.
    ExtMBPacket failed = sent.last().first().value<ExtMBPacket>();
    failed.result = -1;
    // The failure ends the pending poll but leaves the value alone; the NaN is written by the next
    // slotUpdate.
    ch.parsePacket(failed);
    QCOMPARE(ch.getCurrentValue(), 42.0);
    const int before = ch.historySize();
    ch.slotUpdate();
    QVERIFY(std::isnan(ch.getCurrentValue()));
    // The missed reply leaves exactly one NaN entry in the history.
    QCOMPARE(ch.historySize(), before + 1);
    QCOMPARE(sent.count(), 3);
}

void tst_mbchannel::zeroReadIsAValue()
{
    cMb_channel ch;
    ch.setDataType(cMb_channel::UInt16);
    ch.setMbFunction(3);
    ch.enabled = true;
    QSignalSpy sent(&ch, &cMb_channel::sendToWorker);
    ch.slotUpdate();
    ch.parsePacket(replyTo(sent.last().first().value<ExtMBPacket>(), 0));
    // This update would replace the value by NaN had the reply been counted as missed, so a read 0
    // must not stand for "no answer".
    ch.slotUpdate();
    QCOMPARE(ch.getCurrentValue(), 0.0);
}

void tst_mbchannel::sharedGroupTakesOneReply()
{
    auto* a = new cMb_channel;
    auto* b = new cMb_channel;
    auto* c = new cMb_channel;
    for (cMb_channel* ch : { a, b, c }) {
        ch->enabled = true;
        ch->setMbFunction(3);
        ch->setSlaveAddress(2);
        ch->setFirstRegister(10);
        ch->setDataType(cMb_channel::Int16);
    }
    // Only the first register differs, which is enough to make it another group.
    c->setFirstRegister(11);
    {
        cRankedLocker locker(&mListModbus);
        listMbChannels << a << b << c;
    }
    QSignalSpy sent(a, &cMb_channel::sendToWorker);
    // Only the first channel asks; the second gets its value from the same reply without a request
    // of its own.
    a->slotUpdate();
    cMb_channel::dispatchReply(replyTo(sent.last().first().value<ExtMBPacket>(), 0xFFF6));
    // 0xFFF6 is 65526, and 65526 - 65536 = -10 as a signed word.
    QCOMPARE(a->getCurrentValue(), -10.0);
    QCOMPARE(b->getCurrentValue(), -10.0);
    // The third channel keeps the 0 it started with.
    QCOMPARE(c->getCurrentValue(), 0.0);
}

void tst_mbchannel::dispatchSkipsDeletedChannels()
{
    // Replies are dispatched in another thread while channels come and go
    // under the list mutex; the sanitizer build catches a stale channel.
    std::atomic<bool> stop { false };
    ExtMBPacket reply;
    reply.slave = 1;
    reply.func = 1;
    reply.num = 1;
    reply.result = 1;
    reply.data[0] = 1;
    QThread* replies = QThread::create([&] {
        while (!stop.load())
            cMb_channel::dispatchReply(reply);
    });
    replies->start();
    for (int i = 0; i < 300; ++i) {
        auto* ch = new cMb_channel;
        ch->enabled = true;
        {
            cRankedLocker locker(&mListModbus);
            listMbChannels.append(ch);
        }
        QThread::usleep(50); // the window in which replies race the list
        cMb_channel* gone = nullptr;
        {
            cRankedLocker locker(&mListModbus);
            // The channel leaves the list under the mutex and is deleted after it is released.
            // That works only if dispatchReply holds the mutex for as long as it uses a channel,
            // which is the rule this loop puts under load.
            gone = listMbChannels.takeFirst();
        }
        delete gone;
    }
    // The flag has to be set before wait(), or the thread would never end. The thread also uses
    // stop and reply by reference and must have finished before they, or the QThread itself, are
    // destroyed.
    stop = true;
    replies->wait();
    delete replies;
}

void tst_mbchannel::recordKeys()
{
    cMb_channel ch;
    ch.setName(QStringLiteral("Давление"));
    ch.setUnits(QStringLiteral("кПа"));
    ch.setUpdatePeriodMs(1500);
    ch.setSlaveAddress(12);
    ch.setRegisterCount(2);
    ch.setFirstRegister(300);
    ch.setMbFunction(4);
    ch.setDataType(4);
    ch.SetByteOrder(3);
    ch.setHigherMeasLimit(250);
    ch.setLowerMeasLimit(-5);
    const QJsonObject o = cModbusChannelRecord::pack(ch);
    QStringList keys = o.keys();
    // Both lists are sorted, so the comparison is about which keys exist: one added or dropped in
    // the record fails here.
    keys.sort();
    QStringList expected { "Name", "UpdatePeriod", "AddressChModbus", "CountRegisterModbus",
        "Activity", "AddressFirst", "Function", "ModbusUnit", "IsFloat", "ByteOrder",
        "HigherLimitModbus", "LowerLimitModbus" };
    expected.sort();
    QCOMPARE(keys, expected);
    QCOMPARE(o.value("Name").toString(), QStringLiteral("Давление"));
    // The record keeps the period in seconds: 1500 ms becomes 1.5.
    QCOMPARE(o.value("UpdatePeriod").toDouble(), 1.5);
    QCOMPARE(o.value("AddressChModbus").toInt(), 12);
    QCOMPARE(o.value("CountRegisterModbus").toInt(), 2);
    // The default is true, so a missing key or a value of another type cannot pass for the
    // expected false.
    QCOMPARE(o.value("Activity").toBool(true), false);
    QVERIFY(o.value("Activity").isBool());
    QCOMPARE(o.value("AddressFirst").toInt(), 300);
    QCOMPARE(o.value("Function").toInt(), 4);
    QCOMPARE(o.value("ModbusUnit").toString(), QStringLiteral("кПа"));
    // Despite its key this holds the data type number, 0 to 4, not a yes or no.
    QCOMPARE(o.value("IsFloat").toInt(), 4);
    QCOMPARE(o.value("ByteOrder").toInt(), 3);
    QCOMPARE(o.value("HigherLimitModbus").toDouble(), 250.0);
    QCOMPARE(o.value("LowerLimitModbus").toDouble(), -5.0);

    // By index: the empty object outside the list.
    QVERIFY(cModbusChannelRecord::pack(0).isEmpty());
    QVERIFY(cModbusChannelRecord::pack(-1).isEmpty());
}

void tst_mbchannel::recordRoundTrip()
{
    auto* from = new cMb_channel;
    auto* to = new cMb_channel;
    {
        cRankedLocker locker(&mListModbus);
        listMbChannels << from << to;
    }
    from->setName(QStringLiteral("Расход"));
    from->setUpdatePeriodMs(2000);
    from->setSlaveAddress(5);
    from->setRegisterCount(2);
    from->setFirstRegister(7);
    from->setMbFunction(3);
    from->setDataType(3);
    from->SetByteOrder(2);
    // Setting the flag alone makes pack write Activity as true without starting this channel's
    // timer.
    from->enabled = true;
    const QJsonObject o = cModbusChannelRecord::pack(0);
    // Through the file's text form.
    const QJsonObject back = QJsonDocument::fromJson(QJsonDocument(o).toJson()).object();
    QVERIFY(locked(mListModbus, [&] { return cModbusChannelRecord::unpack(1, back); }));
    QCOMPARE(to->name, from->name);
    QCOMPARE(to->updatePeriod, 2000u);
    QCOMPARE(to->slaveAddress, 5);
    QCOMPARE(to->registerCount, 2);
    QCOMPARE(to->firstRegister, 7);
    QCOMPARE(to->mbFunction, 3);
    QCOMPARE(to->dataType, 3);
    QCOMPARE(to->GetByteOrder(), 2);
    QVERIFY(to->enabled);
    // Unpacking an active record also starts polling, not just the flag.
    QVERIFY(to->updateTimer->isActive());
    // Packing the copy again must give the same object, which covers the fields not compared one
    // by one.
    QCOMPARE(cModbusChannelRecord::pack(1), o);
    to->setEnable(false);
}

void tst_mbchannel::recordRefused_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("dropKey");
    // An empty dropKey leaves the record complete, so the index is the only reason to refuse it.
    QTest::newRow("index -1") << -1 << QString();
    // The list holds one channel, so 1 is the first index past its end.
    QTest::newRow("index past the list") << 1 << QString();
    // Each of these keys is required; IsFloat and ByteOrder are left out because a record may lack
    // them.
    for (const char* key :
        { "Name", "UpdatePeriod", "AddressChModbus", "CountRegisterModbus", "Activity",
            "AddressFirst", "Function", "ModbusUnit", "HigherLimitModbus", "LowerLimitModbus" })
        QTest::newRow(key) << 0 << QString::fromLatin1(key);
}

void tst_mbchannel::recordRefused()
{
    QFETCH(int, index);
    QFETCH(QString, dropKey);
    auto* ch = new cMb_channel;
    {
        cRankedLocker locker(&mListModbus);
        listMbChannels << ch;
    }
    QJsonObject o = cModbusChannelRecord::pack(0);
    // The record differs from the channel in name, activity and address, so one applied halfway
    // would show in the comparison below.
    o.insert("Name", QStringLiteral("new"));
    o.insert("Activity", true);
    o.insert("AddressFirst", 99);
    if (!dropKey.isEmpty())
        o.remove(dropKey);
    const QJsonObject before = cModbusChannelRecord::pack(0);
    QVERIFY(!locked(mListModbus, [&] { return cModbusChannelRecord::unpack(index, o); }));
    // Refusal is all or nothing: the keys have to be checked before the first field is written.
    QCOMPARE(cModbusChannelRecord::pack(0), before);
    QVERIFY(!ch->updateTimer->isActive());
}

void tst_mbchannel::recordWithoutOptionalKeys()
{
    cMb_channel ch;
    // Both fields start away from 0, so falling back to 0 can be seen.
    ch.setDataType(4);
    ch.SetByteOrder(2);
    QJsonObject o = cModbusChannelRecord::pack(ch);
    o.remove("IsFloat");
    o.remove("ByteOrder");
    QVERIFY(cModbusChannelRecord::unpack(ch, o));
    QCOMPARE(ch.dataType, 0);
    // A missing order resets the channel to 0, whereas an invalid one keeps the old order, as
    // recordBadValues shows.
    QCOMPARE(ch.GetByteOrder(), 0);
}

void tst_mbchannel::recordBadValues()
{
    // Count 200 of registers would overrun the 244-byte reply: 122 registers;
    // of coils 200 fit. Byte order 4 keeps the order the channel had.
    cMb_channel ch;
    ch.SetByteOrder(1);
    QJsonObject o = cModbusChannelRecord::pack(ch);
    o.insert("CountRegisterModbus", 200);
    o.insert("Function", 3);
    o.insert("ByteOrder", 4);
    QVERIFY(cModbusChannelRecord::unpack(ch, o));
    // 244 bytes at two bytes a register give 122.
    QCOMPARE(ch.registerCount, 122);
    QCOMPARE(ch.GetByteOrder(), 1);
    // The record still asks for 200; only the function changes, and with it the limit.
    o.insert("Function", 1);
    QVERIFY(cModbusChannelRecord::unpack(ch, o));
    QCOMPARE(ch.registerCount, 200);
    o.insert("CountRegisterModbus", 300);
    QVERIFY(cModbusChannelRecord::unpack(ch, o));
    // Coils have a limit too: 300 is cut to 244.
    QCOMPARE(ch.registerCount, 244);
    o.insert("CountRegisterModbus", 0);
    QVERIFY(cModbusChannelRecord::unpack(ch, o));
    // A count of 0 is raised to 1, so a request asks for at least one item.
    QCOMPARE(ch.registerCount, 1);
    // Function 7 is kept; the master refuses it without traffic.
    o.insert("Function", 7);
    QVERIFY(cModbusChannelRecord::unpack(ch, o));
    QCOMPARE(ch.mbFunction, 7);
    // Strict conversions: a fraction is no integer.
    o.insert("AddressChModbus", 2.5);
    QVERIFY(cModbusChannelRecord::unpack(ch, o));
    // The fraction turns into address 0, yet the record as a whole is taken.
    QCOMPARE(ch.slaveAddress, 0);
    // Period in whole 100 ms.
    o.insert("UpdatePeriod", 0.25);
    QVERIFY(cModbusChannelRecord::unpack(ch, o));
    // 0.25 s is 250 ms, which is cut to 200 rather than raised to 300.
    QCOMPARE(ch.updatePeriod, 200u);
}

void tst_mbchannel::recordActivityFalseSwitchesOff()
{
    cMb_channel ch;
    ch.setEnable(true);
    QJsonObject o = cModbusChannelRecord::pack(ch);
    QCOMPARE(o.value("Activity").toBool(), true);
    o.insert("Activity", false);
    // Unpacking false has the full effect of switching off: flag cleared, timer stopped and NaN as
    // the value.
    QVERIFY(cModbusChannelRecord::unpack(ch, o));
    QVERIFY(!ch.enabled);
    QVERIFY(!ch.updateTimer->isActive());
    QVERIFY(std::isnan(ch.getCurrentValue()));
}

QTEST_MAIN(tst_mbchannel)
#include "tst_mbchannel.moc"
