#include "Channels/ChannelOptions.h"
#include "Channels/cParrentChannel.h"
#include "Channels/cRelay.h"
#include "Core/cLogger.h"
#include "Core/registry.h"
#include "LookupTable/Transaction.h"
#include "LookupTable/cRegistersMap.h"
#include "LookupTable/crc16.h"
#include "Modules/cDevice.h"
#include "Modules/parserObject.h"
#include "support/AnalogReports.h"
#include "support/DrivenClock.h"
#include "support/TempRoot.h"

#include <QJsonObject>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {

// What a module object handed to the bus worker.
struct Sent
{
    dir_t dir;
    QString name;
    int count;
    quint16 word0;
};

QString describe(const QList<Sent>& sent)
{
    QStringList out;
    for (const Sent& s : sent)
        out << (s.dir == WRITE ? QStringLiteral("W:%1=%2").arg(s.name).arg(s.word0)
                               : QStringLiteral("R:%1").arg(s.name));
    return out.join(QLatin1Char(' '));
}

Transaction reply(int slot, const QString& name, dir_t dir = READ)
{
    Transaction tr(dir, static_cast<unsigned char>(slot), cRegistersMap::getOffsetByName(name));
    return tr;
}

// The constants block of a module, as the module answers the block read.
Transaction constantsReply(int slot, int type, quint32 serial = 4242)
{
    Transaction tr = reply(slot, QStringLiteral("protocolVersion"));
    tr.count = 38;
    tr.setUInt32(0, 7); // protocolVersion
    tr.setUInt32(2, 2); // hardwareVersion
    tr.setUInt32(4, 0x010203); // softwareVersion
    tr.setUInt32(6, serial); // serialNumber
    tr.setWord(8, quint16(type)); // deviceType
    tr.setUInt32(9, 20240131); // factoryDate
    tr.setUInt32(11, 0xCAFEBABE); // softwareCrc32
    const char id[12] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 };
    tr.setBlock(13, id, 12); // uniqueId
    return tr;
}

Transaction wordReply(int slot, const QString& name, quint16 value, dir_t dir = READ)
{
    Transaction tr = reply(slot, name, dir);
    tr.setWord(0, value);
    return tr;
}

// Counts the warnings that contain a text while it lives.
class WarningCounter
{
public:
    explicit WarningCounter(const QString& text)
    {
        s_text = text;
        s_count = 0;
        m_previous = qInstallMessageHandler(&WarningCounter::handler);
    }
    ~WarningCounter() { qInstallMessageHandler(m_previous); }
    int count() const { return s_count; }

private:
    static void handler(QtMsgType type, const QMessageLogContext&, const QString& msg)
    {
        if (type == QtWarningMsg && msg.contains(s_text))
            ++s_count;
    }
    static inline QString s_text;
    static inline int s_count = 0;
    QtMessageHandler m_previous;
};

} // namespace

Q_DECLARE_METATYPE(cRankedMutex*)

class tst_device : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void probeAnnounceAndConstants();
    void watchdogDeclaresOffAfterTwoSilentPeriods();
    void repliesHoldOffTheWatchdogWithoutCallsToItsThread();
    void stateChangesLoggedOnceInOrder_data();
    void stateChangesLoggedOnceInOrder();
    void stateChangesLoggedInOrderAcrossThreads();
    void typeCodesOutsideRangeAreIgnored_data();
    void typeCodesOutsideRangeAreIgnored();
    void typeChangeWhileRunning();
    void statusPollReadsThreeRegisters();
    void dataBlockFeedsHandedChannels_data();
    void dataBlockFeedsHandedChannels();
    void dataBlockWaitsForTheInputListLock_data();
    void dataBlockWaitsForTheInputListLock();
    void calibrationSkipsDataPoll();
    void relayControlConfirms();
    void relayWriteOnlyWhenDiffering();
    void personalitySwitch_data();
    void personalitySwitch();
    void refusedPersonalityIsCommandedOncePerPeriod();
    void differingModeIsWrittenBackOncePerPeriod();
    void setModeNeedsOnlineModule();
    void pausedModuleKeepsState();
    void repliesOfOtherSlotsAreIgnored();
    void periodsFollowTimeScale();

private:
    // Passes a reply as the parser does: marks the module present first.
    void deliver(Transaction tr)
    {
        m_device->online = true;
        m_device->parseDeviceParam(tr);
    }
    QStringList loggedTexts()
    {
        myLogger->writeMess();
        QStringList texts;
        for (const QJsonValue& v : myLogger->MessRead())
            texts << v.toObject().value(QStringLiteral("M")).toString();
        return texts;
    }
    int countWrites(const QString& name) const
    {
        int n = 0;
        for (const Sent& sent : m_sent)
            n += sent.dir == WRITE && sent.name == name;
        return n;
    }
    // Lets queued calls (timer restarts) run.
    void settle() { QCoreApplication::processEvents(); }

    std::unique_ptr<TempRoot> m_root;
    // Runs the module object's timers: a period shows at its due reading.
    std::unique_ptr<DrivenClock> m_clock;
    std::unique_ptr<cDevice> m_device;
    QList<Sent> m_sent;
};

void tst_device::initTestCase()
{
    cRegistersMap::initMap();
}

void tst_device::init()
{
    m_root = std::make_unique<TempRoot>();
    myLogger = new cLogger;
    systemOptions.TypeRavelstock = 0;
    cDevice::setTimeScale(1.0);
    m_clock = std::make_unique<DrivenClock>();
    m_device = std::make_unique<cDevice>();
    m_device->setSlot(3);
    m_sent.clear();
    connect(m_device.get(), &cDevice::updateParam, this, [this](Transaction& tr) {
        m_sent.append({ tr.dir, cRegistersMap::getNameByOffset(tr.offset), tr.count, tr.word(0) });
    });
}

void tst_device::cleanup()
{
    m_device.reset();
    m_clock.reset();
    delete myLogger;
    myLogger = nullptr;
    m_root.reset();
}

void tst_device::probeAnnounceAndConstants()
{
    // Nothing answers yet: each watchdog expiry probes the type.
    m_device->resetOnline();
    QCOMPARE(describe(m_sent), QStringLiteral("R:deviceType"));
    m_sent.clear();

    // The first reply (the parser has marked the module present) announces
    // it, adopts the type and reads the constants block at once; the first
    // data poll follows without waiting its period.
    deliver(wordReply(3, QStringLiteral("deviceType"), 1));
    QVERIFY(m_device->announced);
    QCOMPARE(int(m_device->deviceType), 1);
    QCOMPARE(describe(m_sent), QStringLiteral("R:protocolVersion R:DataChan"));
    QCOMPARE(m_sent.first().count, 38);
    settle();
    QVERIFY(m_device->isStatusTimerActive());
    QVERIFY(m_device->isDataTimerActive());

    m_sent.clear();
    deliver(constantsReply(3, 1, 987654));
    deliver(wordReply(3, QStringLiteral("devErrors"), 0x0005));
    QVERIFY(m_device->announced);
    QCOMPARE(m_device->serialNumber, quint32(987654));
    QCOMPARE(m_device->protocolVersion, quint32(7));
    QCOMPARE(m_device->softwareVersion, quint32(0x010203));
    QCOMPARE(m_device->factoryDate, quint32(20240131));
    QCOMPARE(m_device->softwareCrc32, quint32(0xCAFEBABE));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(m_device->uniqueId), 12),
        QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c"));
    QCOMPARE(m_device->devErrors, qint16(5));
    QCOMPARE(m_sent.size(), 0); // same type: no second constants read
    QCOMPARE(loggedTexts(), QStringList { QStringLiteral("Модуль 3 включен") });
}

void tst_device::watchdogDeclaresOffAfterTwoSilentPeriods()
{
    deliver(wordReply(3, QStringLiteral("deviceType"), 2));
    deliver(wordReply(3, QStringLiteral("devErrors"), 0));
    settle();
    cRelay relay;
    m_device->addRelay(&relay);
    QVERIFY(m_device->announced);

    m_sent.clear();
    m_device->resetOnline(); // first silent period: still online
    QVERIFY(m_device->online);
    QCOMPARE(int(m_device->deviceType), 2);
    QCOMPARE(describe(m_sent), QStringLiteral("R:deviceType"));
    QVERIFY(m_device->announced); // no change: announced once

    m_device->resetOnline(); // second: off
    settle();
    QVERIFY(!m_device->online);
    QVERIFY(!m_device->announced);
    QCOMPARE(int(m_device->deviceType), 0);
    QVERIFY(m_device->channelList().isEmpty());
    QVERIFY(!m_device->isStatusTimerActive());
    QVERIFY(!m_device->isDataTimerActive());
    QCOMPARE(loggedTexts(),
        (QStringList { QStringLiteral("Модуль 3 включен"), QStringLiteral("Модуль 3 выключен") }));

    // It answers again: the type comes back and it is announced again.
    deliver(wordReply(3, QStringLiteral("deviceType"), 2));
    deliver(wordReply(3, QStringLiteral("devErrors"), 0));
    QCOMPARE(int(m_device->deviceType), 2);
    QCOMPARE(loggedTexts().count(QStringLiteral("Модуль 3 включен")), 2);
}

namespace {

// Counts the queued calls (QMetaCallEvent) that reach one object.
class QueuedCallCounter : public QObject
{
public:
    int calls = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MetaCall)
            ++calls;
        return false;
    }
};

} // namespace

// Replies from the parser thread keep the watchdog from expiring without a
// queued call per reply to the object's thread; once they stop, the module
// goes off two periods after the last one, to the millisecond.
void tst_device::repliesHoldOffTheWatchdogWithoutCallsToItsThread()
{
    int probes = 0;
    connect(m_device.get(), &cDevice::updateParam, this, [&probes](Transaction& tr) {
        probes += cRegistersMap::getNameByOffset(tr.offset) == QLatin1String("deviceType");
    });
    deliver(wordReply(3, QStringLiteral("deviceType"), 1));
    settle();
    QueuedCallCounter counter;
    m_device->installEventFilter(&counter);

    // A reply every 500 ms for 20 s, over three watchdog periods of 6000 ms,
    // each handed over in a thread of its own as the parser does.
    for (int i = 0; i < 40; ++i) {
        m_clock->advanceMSecs(500);
        std::unique_ptr<QThread> parser(QThread::create([this] {
            m_device->online = true;
            Transaction tr = wordReply(3, QStringLiteral("devErrors"), 0);
            m_device->parseDeviceParam(tr);
        }));
        parser->start();
        QVERIFY(parser->wait(10000));
        QCoreApplication::processEvents();
    }
    QCOMPARE(counter.calls, 0);
    QCOMPARE(probes, 0);
    QVERIFY(m_device->online);
    QVERIFY(m_device->announced);

    // Two periods after the last reply, and not a millisecond before.
    m_clock->advanceMSecs(12000 - 1);
    QVERIFY(m_device->online);
    QCOMPARE(probes, 1); // the first silent period asks again
    m_clock->advanceMSecs(1);
    QVERIFY(!m_device->online);
    QCOMPARE(int(m_device->deviceType), 0);
    QCOMPARE(probes, 2);
}

namespace {

// The module's entries of the event log, "on" / "off", in order.
QStringList stateEntries(const QStringList& texts, int slot)
{
    QStringList out;
    for (const QString& text : texts) {
        if (text == QStringLiteral("Модуль %1 включен").arg(slot))
            out << QStringLiteral("on");
        else if (text == QStringLiteral("Модуль %1 выключен").arg(slot))
            out << QStringLiteral("off");
    }
    return out;
}

// Puts a module object into the registry as the parser finds it, for a
// test's lifetime.
class ListedDevice
{
public:
    explicit ListedDevice(cDevice* device)
    {
        cRankedLocker locker(&mListDev);
        for (int s = 1; s <= 6; ++s)
            listDevice.append(device);
    }
    ~ListedDevice()
    {
        cRankedLocker locker(&mListDev);
        listDevice.clear();
    }
};

} // namespace

// Replies reach the module object the parser's way: every reply marks it
// present, a device register's also reaches parseDeviceParam; "w" is a
// watchdog expiry without a reply since the last one. Each change of state is
// logged once: a silent period that ends in a reply is no change, and a
// channel's reply to a module declared off does not make it go off twice.
void tst_device::stateChangesLoggedOnceInOrder_data()
{
    QTest::addColumn<QString>("events"); // r: device reply, c: channel reply, w: expiry
    QTest::addColumn<QStringList>("logged");
    const QString on = QStringLiteral("on");
    const QString off = QStringLiteral("off");
    QTest::newRow("a reply in every period") << "rwrwrwr" << QStringList { on };
    QTest::newRow("a silent period, then replies again") << "rwrww" << QStringList { on, off };
    QTest::newRow("off and on twice") << "rwwrwwr" << QStringList { on, off, on, off, on };
    QTest::newRow("a channel's reply after off") << "rwwcww" << QStringList { on, off };
    QTest::newRow("a channel's reply, then the module's")
        << "rwwcrww" << QStringList { on, off, on, off };
}

void tst_device::stateChangesLoggedOnceInOrder()
{
    QFETCH(QString, events);
    QFETCH(QStringList, logged);
    ListedDevice listed(m_device.get());
    parserObject parser;
    for (const QChar event : events) {
        if (event == QLatin1Char('w')) {
            m_device->resetOnline();
            continue;
        }
        Transaction tr = event == QLatin1Char('r') ? wordReply(3, QStringLiteral("devErrors"), 0)
                                                   : wordReply(3, QStringLiteral("chan0Status"), 0);
        parser.handleReply(tr);
    }
    QCOMPARE(stateEntries(loggedTexts(), 3), logged);
}

// Replies in the parser thread and watchdog expiries in this one, in every
// interleaving the two threads happen to take: the entries alternate,
// beginning with "on", and the last one agrees with the module's state.
void tst_device::stateChangesLoggedInOrderAcrossThreads()
{
    ListedDevice listed(m_device.get());
    std::atomic<bool> done { false };
    std::unique_ptr<QThread> parserThread(QThread::create([&done] {
        parserObject parser;
        for (int burst = 0; burst < 300; ++burst) {
            for (int i = 0; i < burst % 3; ++i) {
                Transaction tr = wordReply(3, QStringLiteral("devErrors"), 0);
                parser.handleReply(tr);
            }
            QThread::yieldCurrentThread();
        }
        done = true;
    }));
    parserThread->start();
    int expiries = 0;
    while (!done) {
        m_device->resetOnline();
        ++expiries;
        QThread::yieldCurrentThread();
    }
    parserThread->wait();
    const QStringList entries = stateEntries(loggedTexts(), 3);
    QVERIFY(!entries.isEmpty());
    for (int i = 0; i < entries.size(); ++i)
        QVERIFY2(entries.at(i) == (i % 2 ? QStringLiteral("off") : QStringLiteral("on")),
            qPrintable(QStringLiteral("%1 expiries: %2").arg(expiries).arg(entries.join(' '))));
    QCOMPARE(entries.last() == QLatin1String("on"), bool(m_device->announced));
}

void tst_device::typeCodesOutsideRangeAreIgnored_data()
{
    QTest::addColumn<int>("code");
    QTest::newRow("0") << 0;
    QTest::newRow("8") << 8;
    QTest::newRow("255") << 255;
}

void tst_device::typeCodesOutsideRangeAreIgnored()
{
    QFETCH(int, code);
    deliver(wordReply(3, QStringLiteral("deviceType"), quint16(code)));
    QCOMPARE(int(m_device->deviceType), 0);
    deliver(wordReply(3, QStringLiteral("deviceType"), 4));
    m_sent.clear();
    deliver(wordReply(3, QStringLiteral("deviceType"), quint16(code)));
    QCOMPARE(int(m_device->deviceType), 4);
    QVERIFY(m_sent.isEmpty());
}

void tst_device::typeChangeWhileRunning()
{
    // The lists handed out for an 8RP are not used once the module reports
    // another type, until the complement hands out anew.
    deliver(wordReply(3, QStringLiteral("deviceType"), 2));
    cRelay relay;
    relay.setEnable(true);
    m_device->addRelay(&relay);
    m_device->setHandedType(2);
    deliver(wordReply(3, QStringLiteral("RelayControl"), 1));
    QVERIFY(relay.confirmedState);

    m_sent.clear();
    deliver(wordReply(3, QStringLiteral("deviceType"), 4));
    QCOMPARE(int(m_device->deviceType), 4);
    QCOMPARE(describe(m_sent), QStringLiteral("R:protocolVersion"));
    deliver(wordReply(3, QStringLiteral("RelayControl"), 0));
    QVERIFY(relay.confirmedState);
    relay.setState(false);
    m_sent.clear();
    m_device->updateChannelsAndRelay();
    QCOMPARE(describe(m_sent), QStringLiteral("R:DataChan"));
}

void tst_device::statusPollReadsThreeRegisters()
{
    m_device->updateStatus(); // no module known
    QVERIFY(m_sent.isEmpty());
    deliver(wordReply(3, QStringLiteral("deviceType"), 1));
    m_sent.clear();
    m_device->updateStatus();
    QCOMPARE(describe(m_sent), QStringLiteral("R:mbCommError R:devErrors R:deviceMode"));
}

void tst_device::dataBlockFeedsHandedChannels_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("handedType");
    QTest::addColumn<bool>("fed");
    QTest::newRow("4AI") << 1 << 1 << true;
    QTest::newRow("6DI6RO") << 4 << 4 << true;
    QTest::newRow("8RP has no inputs") << 2 << 2 << false;
    QTest::newRow("handed out for another type") << 4 << 1 << false;
}

void tst_device::dataBlockFeedsHandedChannels()
{
    QFETCH(int, type);
    QFETCH(int, handedType);
    QFETCH(bool, fed);
    deliver(wordReply(3, QStringLiteral("deviceType"), quint16(type)));
    cParrentChannel channels[6];
    for (cParrentChannel& c : channels) {
        c.setEnable(true);
        m_device->addChannel(&c);
    }
    m_device->setHandedType(handedType);
    Transaction tr = reply(3, QStringLiteral("DataChan"));
    for (int i = 0; i < 8; ++i)
        tr.setFloat(2 * i, 1.5f + i);
    deliver(tr);
    for (int i = 0; i < 6; ++i)
        QCOMPARE(channels[i].getCurrentValue(), fed ? 1.5 + i : 0.0);
}

void tst_device::dataBlockWaitsForTheInputListLock_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<cRankedMutex*>("listLock");
    QTest::newRow("4AI: analog inputs") << 1 << &mListAnalogIn;
    QTest::newRow("6DI6RO: frequency inputs") << 4 << &mListFreq;
}

// Values reach the inputs only under the input kind's list mutex: a reader
// that holds it (a view, the archive) never sees them change under it.
void tst_device::dataBlockWaitsForTheInputListLock()
{
    QFETCH(int, type);
    QFETCH(cRankedMutex*, listLock);
    deliver(wordReply(3, QStringLiteral("deviceType"), quint16(type)));
    cParrentChannel input;
    input.setEnable(true);
    m_device->addChannel(&input);
    m_device->setHandedType(type);
    Transaction tr = reply(3, QStringLiteral("DataChan"));
    tr.setFloat(0, 7.25f);

    listLock->lock();
    std::unique_ptr<QThread> parser(QThread::create([this, tr] {
        cRankedLocker devices(&mListDev);
        Transaction copy = tr;
        m_device->parseDeviceParam(copy);
    }));
    parser->start();
    // Nothing marks a thread waiting on a mutex: it is given time to get past
    // it if it did not wait.
    QTest::qWait(300);
    const double whileHeld = input.getCurrentValue();
    listLock->unlock();
    QVERIFY(parser->wait(10000));
    QCOMPARE(whileHeld, 0.0);
    QCOMPARE(input.getCurrentValue(), 7.25);
}

void tst_device::calibrationSkipsDataPoll()
{
    deliver(wordReply(3, QStringLiteral("deviceType"), 1));
    ChannelOptions input;
    m_device->addChannel(&input);
    m_device->setHandedType(1);
    m_sent.clear();
    m_device->updateChannelsAndRelay();
    QCOMPARE(describe(m_sent), QStringLiteral("R:DataChan"));
    AnalogReports::calibration(input, 0, 1);
    m_sent.clear();
    m_device->updateChannelsAndRelay();
    QVERIFY(m_sent.isEmpty());
}

void tst_device::relayControlConfirms()
{
    deliver(wordReply(3, QStringLiteral("deviceType"), 2));
    QList<std::shared_ptr<cRelay>> relays;
    for (int k = 0; k < 8; ++k) {
        relays.append(std::make_shared<cRelay>(k, 3));
        relays.last()->setEnable(true);
        m_device->addRelay(relays.last().get());
    }
    relays[1]->inverse = true;
    m_device->setHandedType(2);
    deliver(wordReply(3, QStringLiteral("RelayControl"), 0x0005));
    QList<bool> states;
    for (const auto& r : relays)
        states << r->confirmedState;
    // Bits 0 and 2 are set; relay 1 is inverse, so its clear bit means on.
    QCOMPARE(states, (QList<bool> { true, true, true, false, false, false, false, false }));
}

void tst_device::relayWriteOnlyWhenDiffering()
{
    deliver(wordReply(3, QStringLiteral("deviceType"), 4));
    cRelay r0(0, 3), r1(1, 3);
    r0.setEnable(true);
    r1.setEnable(true);
    r1.inverse = true;
    m_device->addRelay(&r0);
    m_device->addRelay(&r1);
    m_device->setHandedType(4);

    // Confirmed as requested: read only. (Relay 1 is inverse: off is bit 1.)
    deliver(wordReply(3, QStringLiteral("RelayControl"), 0x0002));
    m_sent.clear();
    m_device->updateChannelsAndRelay();
    QCOMPARE(describe(m_sent), QStringLiteral("R:DataChan R:RelayControl"));

    // A request waiting: write the requested pattern, then read back.
    r0.setState(true);
    m_sent.clear();
    m_device->updateChannelsAndRelay();
    QCOMPARE(describe(m_sent), QStringLiteral("R:DataChan W:RelayControl=3 R:RelayControl"));

    // The write echo confirms at once.
    deliver(wordReply(3, QStringLiteral("RelayControl"), 3, WRITE));
    QVERIFY(r0.stateConfirmed);
    QVERIFY(r0.confirmedState);
    QVERIFY(!r1.confirmedState);

    // Requested on and off again before the module confirmed: nothing written.
    r1.setState(true);
    r1.setState(false);
    QVERIFY(r1.stateConfirmed);
    m_sent.clear();
    m_device->updateChannelsAndRelay();
    QCOMPARE(describe(m_sent), QStringLiteral("R:DataChan R:RelayControl"));
}

void tst_device::personalitySwitch_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("wanted"); // 0: left as it is
    QTest::newRow("steel edition, 4AI") << 1 << 1 << 3;
    QTest::newRow("steel edition, 4AO") << 1 << 5 << 7;
    QTest::newRow("steel edition, STEEL") << 1 << 3 << 0;
    QTest::newRow("steel edition, 8RP") << 1 << 2 << 0;
    QTest::newRow("standard, STEEL") << 0 << 3 << 1;
    QTest::newRow("standard, TABLO") << 0 << 7 << 5;
    QTest::newRow("standard, 4AI") << 0 << 1 << 0;
    QTest::newRow("standard, 6DI6RO") << 0 << 4 << 0;
    QTest::newRow("standard, 4PO") << 0 << 6 << 0;
}

void tst_device::personalitySwitch()
{
    QFETCH(int, edition);
    QFETCH(int, type);
    QFETCH(int, wanted);
    systemOptions.TypeRavelstock = edition;
    deliver(wordReply(3, QStringLiteral("deviceType"), quint16(type)));
    settle();
    m_sent.clear();
    const Transaction block = constantsReply(3, type);
    deliver(block);
    settle();
    if (wanted == 0) {
        QVERIFY(m_sent.isEmpty());
        QCOMPARE(int(m_device->deviceType), type);
        return;
    }
    const quint16 answer = crc16(block.block(13, 12).constData(), 12);
    QCOMPARE(describe(m_sent),
        QStringLiteral("W:hashRoot=%1 R:accessType W:configDeviceType=%2 R:deviceType")
            .arg(answer)
            .arg(wanted));
    QCOMPARE(int(m_device->deviceType), 0);
    QVERIFY(!m_device->isDataTimerActive());

    // The module takes the new personality.
    m_sent.clear();
    deliver(wordReply(3, QStringLiteral("deviceType"), quint16(wanted)));
    QCOMPARE(int(m_device->deviceType), wanted);
    deliver(constantsReply(3, wanted));
    // Types 1, 2 and 4 are polled for data, the first poll at once.
    const bool polled = wanted == 1 || wanted == 2 || wanted == 4;
    QCOMPARE(describe(m_sent),
        polled ? QStringLiteral("R:protocolVersion R:DataChan")
               : QStringLiteral("R:protocolVersion"));
}

void tst_device::refusedPersonalityIsCommandedOncePerPeriod()
{
    WarningCounter warnings(QStringLiteral("refuses"));
    systemOptions.TypeRavelstock = 1;
    const auto commands = [this] { return countWrites(QStringLiteral("configDeviceType")); };
    deliver(wordReply(3, QStringLiteral("deviceType"), 1));
    deliver(constantsReply(3, 1));
    QCOMPARE(commands(), 1);

    // The module answers with its old type: adopted again, constants read at
    // once, but no new command within the period, and one report.
    for (int i = 0; i < 3; ++i) {
        deliver(wordReply(3, QStringLiteral("deviceType"), 1));
        deliver(constantsReply(3, 1));
    }
    QCOMPARE(int(m_device->deviceType), 1);
    QCOMPARE(commands(), 1);
    QCOMPARE(warnings.count(), 1);

    // The next constants period (100000 ms after the command) commands again,
    // once.
    m_clock->advanceMSecs(100000 - 1);
    deliver(constantsReply(3, 1));
    QCOMPARE(commands(), 1);
    m_clock->advanceMSecs(1);
    deliver(constantsReply(3, 1));
    QCOMPARE(commands(), 2);
    deliver(constantsReply(3, 1));
    QCOMPARE(commands(), 2);
    QCOMPARE(warnings.count(), 1);
}

void tst_device::differingModeIsWrittenBackOncePerPeriod()
{
    WarningCounter warnings(QStringLiteral("reports mode"));
    deliver(wordReply(3, QStringLiteral("deviceType"), 1));
    const auto writes = [this] { return countWrites(QStringLiteral("deviceMode")); };

    // A module still in mode 1 from before is told the remembered mode once.
    deliver(wordReply(3, QStringLiteral("deviceMode"), 1));
    QCOMPARE(writes(), 1);
    QCOMPARE(m_sent.last().word0, quint16(0));
    QCOMPARE(int(m_device->deviceMode), 0);
    deliver(wordReply(3, QStringLiteral("deviceMode"), 0, WRITE)); // the echo
    deliver(wordReply(3, QStringLiteral("deviceMode"), 1));
    deliver(wordReply(3, QStringLiteral("deviceMode"), 1));
    QCOMPARE(writes(), 1);
    QCOMPARE(warnings.count(), 1);
    QCOMPARE(int(m_device->deviceMode), 0);

    // Told again a constants period (100000 ms) after the first time.
    m_clock->advanceMSecs(100000 - 1);
    deliver(wordReply(3, QStringLiteral("deviceMode"), 1));
    QCOMPARE(writes(), 1);
    m_clock->advanceMSecs(1);
    deliver(wordReply(3, QStringLiteral("deviceMode"), 1));
    QCOMPARE(writes(), 2);
    QCOMPARE(warnings.count(), 1);

    // Once the module agrees, a later disagreement is reported again.
    deliver(wordReply(3, QStringLiteral("deviceMode"), 0));
    deliver(wordReply(3, QStringLiteral("deviceMode"), 1));
    QCOMPARE(warnings.count(), 2);
}

void tst_device::setModeNeedsOnlineModule()
{
    m_device->setMode(1);
    QVERIFY(m_sent.isEmpty());
    QCOMPARE(int(m_device->deviceMode), 0);
    deliver(wordReply(3, QStringLiteral("deviceType"), 1));
    m_sent.clear();
    m_device->setMode(1);
    QCOMPARE(describe(m_sent), QStringLiteral("W:deviceMode=1"));
    m_device->setMode(1);
    QCOMPARE(m_sent.size(), 1);
}

void tst_device::pausedModuleKeepsState()
{
    deliver(wordReply(3, QStringLiteral("deviceType"), 1));
    m_device->paused = true;
    m_sent.clear();
    m_device->resetOnline();
    m_device->resetOnline();
    m_device->updateStatus();
    m_device->updateConstParam();
    QVERIFY(m_device->online);
    QCOMPARE(int(m_device->deviceType), 1);
    QVERIFY(m_sent.isEmpty());
    m_device->updateChannelsAndRelay(); // the data poll goes on
    QCOMPARE(describe(m_sent), QStringLiteral("R:DataChan"));
}

void tst_device::repliesOfOtherSlotsAreIgnored()
{
    m_device->online = true;
    Transaction tr = wordReply(4, QStringLiteral("deviceType"), 1);
    m_device->parseDeviceParam(tr);
    QCOMPARE(int(m_device->deviceType), 0);
    QVERIFY(m_sent.isEmpty());
}

void tst_device::periodsFollowTimeScale()
{
    cDevice::setTimeScale(0.01);
    cDevice device;
    device.setSlot(1);
    int probes = 0;
    connect(&device, &cDevice::updateParam, this, [&probes](Transaction&) { ++probes; });
    // The watchdog probes every 60 ms now.
    m_clock->advanceMSecs(59);
    QCOMPARE(probes, 0);
    m_clock->advanceMSecs(1);
    QCOMPARE(probes, 1);
    m_clock->advanceMSecs(120);
    QCOMPARE(probes, 3);
    QCOMPARE(cDevice::scaled(cDevice::watchdogPeriod), 60);
    QCOMPARE(cDevice::scaled(1), 1);
}

QTEST_GUILESS_MAIN(tst_device)
#include "tst_device.moc"
