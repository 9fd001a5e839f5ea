/*
 * Checks how replies from modules find their target: the slot picks the module, the register name
 * tells whether a channel is meant, and the module's type decides which list of inputs is
 * searched. Most tests call handleReply() directly on the test's own thread; the later ones put
 * replies in the shared queue, and some of them let run() take them out on a second thread. The
 * modules and most inputs live in global lists that are filled once and reset before each test, so
 * every test sets the slots and types it relies on.
 */
#include "Channels/ChannelOptions.h"
#include "Channels/cFreqChannel.h"
#include "Channels/cSteel.h"
#include "Core/registry.h"
#include "LookupTable/Transaction.h"
#include "LookupTable/cRegistersMap.h"
#include "Modules/cDevice.h"
#include "Modules/parserObject.h"
#include "support/AnalogReports.h"

#include "support/RegistryCleanup.h"

#include <QThread>

#include <QtTest>

namespace {

// Builds the reply a module would give to a read of one named register. The offset comes from the
// register map, so initMap() must have run. The slot is cut to one byte, which makes 255 the
// highest that can be tested, and word 0 carries the value under test.
Transaction reply(int slot, const QString& name, quint16 word0 = 0)
{
    Transaction tr(READ, static_cast<unsigned char>(slot), cRegistersMap::getOffsetByName(name));
    tr.setWord(0, word0);
    return tr;
}

} // namespace

class tst_parser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void channelPosition_data();
    void channelPosition();
    void repliesOutsideSlotsAreDropped_data();
    void repliesOutsideSlotsAreDropped();
    void deviceRegistersGoToTheirModule_data();
    void deviceRegistersGoToTheirModule();
    void unknownRegisterIsDropped();
    void channelReplyReachesInputOfSlotAndPosition();
    void firstOfTwoEqualInputsReceives();
    void channelRepliesOfTypesWithoutChannelsAreDropped_data();
    void channelRepliesOfTypesWithoutChannelsAreDropped();
    void steelReplyReachesSteelInput();
    void frequencyReplyReachesFrequencyInput();
    void indexLookups();
    void threadTakesRepliesInOrderAndStops();
    void finishBeforeStartStops();
    void longQueueIsReported();
    void idleParserSleepsAndWakesForAReply();
};

void tst_parser::initTestCase()
{
    cRegistersMap::initMap();
    // Slots count from 1 and list indexes from 0, so the module in slot 4 is listDevice.at(3).
    for (int i = 0; i < 6; ++i) {
        listDevice.append(new cDevice);
        listDevice.last()->setSlot(static_cast<unsigned char>(i + 1));
    }
    // Positions repeat 0 to 3 along the list: input 6 has position 2, inputs 1, 5 and 9 have
    // position 1. Tests choose their indexes by this pattern and only set the slot.
    for (int i = 0; i < 24; ++i) {
        listAnalogIn.append(new ChannelOptions);
        listAnalogIn.last()->setSlotChannel(i % 4);
    }
    for (int i = 0; i < 4; ++i) {
        listSteel.append(new cSteel);
        // The four steel inputs get positions 0, 2, 0, 2.
        listSteel.last()->moduleChannel = (i % 2) * 2;
    }
}

void tst_parser::cleanupTestCase()
{
    deleteRegistryObjects();
}

// QtTest runs this before every test function and every data row. Slot 0 belongs to no module, so
// an input keeps out of all lookups until a test gives it a slot. The flags are cleared as well,
// since several tests expect 0 in each input that was not addressed.
void tst_parser::init()
{
    for (cDevice* d : listDevice) {
        d->online = false;
        d->announced = false;
        d->deviceType = 0;
    }
    for (ChannelOptions* c : listAnalogIn) {
        c->setSlot(0);
        AnalogReports::state(*c, 0, c->channelStatus(), c->channelError());
    }
    for (cSteel* s : listSteel)
        s->moduleSlot = 0;
}

void tst_parser::channelPosition_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("position");
    QTest::newRow("analog") << "chan2Data" << 2;
    QTest::newRow("frequency") << "chan5ImpulseDuration" << 5;
    QTest::newRow("output") << "chan0OutputCurrent" << 0;
    // A name that contains the word but does not start with the lower-case prefix and a digit has
    // no position; -1 marks it as a register of the module itself.
    QTest::newRow("device block") << "DataChan" << -1;
    QTest::newRow("bare prefix") << "chan" << -1;
    QTest::newRow("no digit") << "chanXData" << -1;
    QTest::newRow("case matters") << "Chan1Data" << -1;
}

void tst_parser::channelPosition()
{
    QFETCH(QString, name);
    QTEST(parserObject::channelPosition(name), "position");
}

void tst_parser::repliesOutsideSlotsAreDropped_data()
{
    QTest::addColumn<int>("slot");
    // 0 and 7 are the direct neighbours of the valid range 1 to 6, where an index of slot - 1
    // would just miss the list.
    QTest::newRow("0") << 0;
    QTest::newRow("7") << 7;
    QTest::newRow("255") << 255;
}

void tst_parser::repliesOutsideSlotsAreDropped()
{
    QFETCH(int, slot);
    parserObject parser;
    Transaction tr = reply(slot, QStringLiteral("deviceType"), 1);
    parser.handleReply(tr);
    for (cDevice* d : listDevice) {
        QVERIFY(!d->online);
        QCOMPARE(int(d->deviceType), 0);
    }
}

void tst_parser::deviceRegistersGoToTheirModule_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("deviceType") << "deviceType";
    QTest::newRow("DataChan") << "DataChan";
    QTest::newRow("RelayControl") << "RelayControl";
}

void tst_parser::deviceRegistersGoToTheirModule()
{
    QFETCH(QString, name);
    parserObject parser;
    // The value 2 is sent to each of the registers, but only deviceType may store it as the type;
    // for the other two the type has to stay 0.
    Transaction tr = reply(4, name, 2);
    parser.handleReply(tr);
    for (cDevice* d : listDevice) {
        const bool mine = d->slot == 4;
        QCOMPARE(bool(d->online), mine);
        // The module object saw the reply: it announced itself.
        QCOMPARE(bool(d->announced), mine);
    }
    QCOMPARE(int(listDevice.at(3)->deviceType), name == QLatin1String("deviceType") ? 2 : 0);
}

void tst_parser::unknownRegisterIsDropped()
{
    parserObject parser;
    // The offset is given as a bare number because reply() can only build registers that have a
    // name.
    Transaction tr(READ, 2, 49);
    tr.setWord(0, 1);
    parser.handleReply(tr);
    QVERIFY(listDevice.at(1)->online); // marked present all the same
    QVERIFY(!listDevice.at(1)->announced);
    QCOMPARE(int(listDevice.at(1)->deviceType), 0);
}

void tst_parser::channelReplyReachesInputOfSlotAndPosition()
{
    // A 4AI in slot 3 carries analog inputs 5 to 8.
    for (int i = 4; i < 8; ++i)
        listAnalogIn.at(i)->setSlot(3);
    // The type is set by hand, as if the module had already reported itself; without it the
    // channel reply would be dropped.
    listDevice.at(2)->deviceType = 1;
    parserObject parser;
    // Inputs 4 to 7 hold positions 0 to 3 of slot 3, so position 2 is input 6, and the loop below
    // makes sure that no other input changed.
    Transaction tr = reply(3, QStringLiteral("chan2DataFlags"), 0x55);
    parser.handleReply(tr);
    for (int i = 0; i < listAnalogIn.size(); ++i)
        QCOMPARE(int(listAnalogIn.at(i)->dataFlags()), i == 6 ? 0x55 : 0);
    QVERIFY(listDevice.at(2)->online);
}

void tst_parser::firstOfTwoEqualInputsReceives()
{
    // Index 1 and index 5 both give position 1 (5 % 4), so slot and position match twice and the
    // order in the list decides.
    listAnalogIn.at(1)->setSlot(5);
    listAnalogIn.at(5)->setSlot(5); // also position 1
    listDevice.at(4)->deviceType = 1;
    parserObject parser;
    Transaction tr = reply(5, QStringLiteral("chan1DataFlags"), 7);
    parser.handleReply(tr);
    QCOMPARE(int(listAnalogIn.at(1)->dataFlags()), 7);
    QCOMPARE(int(listAnalogIn.at(5)->dataFlags()), 0);
}

void tst_parser::channelRepliesOfTypesWithoutChannelsAreDropped_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::newRow("4AO output") << 5 << "chan0OutputCurrent";
    QTest::newRow("8RP") << 2 << "chan0DataFlags";
    QTest::newRow("TABLO") << 7 << "chan0TempValue";
    QTest::newRow("no module known") << 0 << "chan0DataFlags";
}

void tst_parser::channelRepliesOfTypesWithoutChannelsAreDropped()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    // An input does match slot 1 and position 0, so what keeps the reply from it is the module's
    // type alone.
    listAnalogIn.at(0)->setSlot(1);
    listDevice.at(0)->deviceType = type;
    parserObject parser;
    Transaction tr = reply(1, name, 9);
    parser.handleReply(tr);
    QVERIFY(listDevice.at(0)->online);
    QCOMPARE(int(listAnalogIn.at(0)->dataFlags()), 0);
    QVERIFY(!listDevice.at(0)->announced); // not handed to the module either
}

void tst_parser::steelReplyReachesSteelInput()
{
    // A STEEL module's channel replies go to the steel inputs, not to the
    // module object or an analog input of the same slot and position.
    listSteel.at(2)->moduleSlot = 2; // position 0
    listSteel.at(3)->moduleSlot = 2; // position 2
    listAnalogIn.at(2)->setSlot(2); // position 2
    // With type 3 the search goes to the steel inputs. The analog input set above matches slot 2
    // and position 2 too, and would take the flags reply if the type were ignored.
    listDevice.at(1)->deviceType = 3;
    parserObject parser;
    Transaction tr = reply(2, QStringLiteral("chan2SteelStatus"), 4);
    parser.handleReply(tr);
    QVERIFY(listDevice.at(1)->online);
    QVERIFY(!listDevice.at(1)->announced);
    Transaction flags = reply(2, QStringLiteral("chan2DataFlags"), 4);
    parser.handleReply(flags);
    QCOMPARE(int(listAnalogIn.at(2)->dataFlags()), 0);
}

void tst_parser::indexLookups()
{
    listAnalogIn.at(9)->setSlot(6); // position 1
    // The result is an index into listAnalogIn, not a channel number. Input 9 is the only one with
    // a slot here, so another position in slot 6 and any position in slot 1 give -1.
    QCOMPARE(getIndexAnalogBySlotAndCh(6, 1), 9);
    QCOMPARE(getIndexAnalogBySlotAndCh(6, 2), -1);
    QCOMPARE(getIndexAnalogBySlotAndCh(1, 0), -1);
}

void tst_parser::threadTakesRepliesInOrderAndStops()
{
    QThread thread;
    auto* parser = new parserObject;
    parser->moveToThread(&thread);
    connect(&thread, &QThread::started, parser, &parserObject::run);
    // The parser lives in the thread, so its deferred deletion is carried out as the thread ends;
    // the pointer must not be used once wait() has returned.
    connect(&thread, &QThread::finished, parser, &QObject::deleteLater);
    thread.start();

    // Replies come from another thread, as from the bus worker.
    QThread* feeder = QThread::create([parser] {
        for (int slot = 1; slot <= 6; ++slot) {
            Transaction tr = reply(slot, QStringLiteral("deviceType"), quint16(slot));
            parser->getTransFromWorkerSlot(tr);
        }
    });
    feeder->start();
    QVERIFY(feeder->wait(5000));
    // The feeder must have ended before this, since destroying a running QThread aborts the
    // program.
    delete feeder;
    QTRY_VERIFY_WITH_TIMEOUT(parser->IsEmptyQueue(), 5000);
    // An empty queue does not yet mean that the last reply has been handled, as it may have been
    // taken out a moment ago. Replies are handled in order, so once slot 6 has its type the other
    // five are done, and the loop below needs no waiting.
    QTRY_COMPARE_WITH_TIMEOUT(int(listDevice.at(5)->deviceType), 6, 5000);
    for (int i = 0; i < 6; ++i)
        QCOMPARE(int(listDevice.at(i)->deviceType), i + 1);

    // run() occupies the thread until finish() ends its loop, and only then can quit() take
    // effect, so both calls are needed.
    parser->finish();
    thread.quit();
    QVERIFY(thread.wait(5000));
}

void tst_parser::finishBeforeStartStops()
{
    // A stop asked for before the thread runs still ends the loop.
    QThread thread;
    auto* parser = new parserObject;
    // The request has to outlive the start: if run() cleared it on entry, the loop would go on and
    // wait() would time out.
    parser->finish();
    parser->moveToThread(&thread);
    connect(&thread, &QThread::started, parser, &parserObject::run);
    connect(&thread, &QThread::finished, parser, &QObject::deleteLater);
    thread.start();
    thread.quit();
    QVERIFY(thread.wait(5000));
}

void tst_parser::longQueueIsReported()
{
    // No thread runs this parser, so nothing leaves the queue and its length is simply the number
    // of calls.
    parserObject parser;
    Transaction tr = reply(1, QStringLiteral("devErrors"));
    for (int i = 0; i < 101; ++i)
        parser.getTransFromWorkerSlot(tr);
    // QtTest fails the test if the announced message does not come, so this line is the check of
    // the report as well as its filter.
    QTest::ignoreMessage(QtDebugMsg, "parserQueue is over 100!!!");
    parser.getTransFromWorkerSlot(tr);
    QVERIFY(!parser.IsEmptyQueue());
    cRankedLocker locker(&mQTr);
    QCOMPARE(queueTransaction.size(), 102); // queued all the same
    // The queue is global and outlives the parser; entries left here would be handled by the next
    // test that starts a parser thread.
    queueTransaction.clear();
}

void tst_parser::frequencyReplyReachesFrequencyInput()
{
    // A 6DI6RO's channel replies go to the frequency input on that slot and
    // position, not to an analog input of the same place.
    QList<cFreqChannel*> inputs;
    {
        cRankedLocker locker(&mListFreq);
        for (int i = 0; i < 12; ++i) {
            auto* input = new cFreqChannel;
            // Inputs 0 to 5 get slot 2 and inputs 6 to 11 get slot 4, each with positions 0 to 5.
            // Slot 4, position 1 is therefore input 7, while input 1 shares only the position and
            // must stay at 0.
            input->setSlotChannel(i % 6);
            input->setSlot(i < 6 ? 2 : 4);
            input->signalType = 3;
            input->setEnable(true);
            listFreq.append(input);
        }
        // The copied pointers let the checks read the inputs after the lock is released, which
        // leaves mListFreq free while handleReply() runs.
        inputs = listFreq;
    }
    listAnalogIn.at(1)->setSlot(4); // position 1
    listDevice.at(3)->deviceType = 4;
    parserObject parser;
    Transaction tr = reply(4, QStringLiteral("chan1DigitSignalType"), 3);
    parser.handleReply(tr);
    for (int i = 0; i < 12; ++i)
        QCOMPARE(int(inputs.at(i)->moduleSignalType), i == 7 ? 3 : 0);
    Transaction flags = reply(4, QStringLiteral("chan1DataFlags"), 4);
    parser.handleReply(flags);
    QCOMPARE(int(listAnalogIn.at(1)->dataFlags()), 0);
    cRankedLocker locker(&mListFreq);
    // init() does not touch this list, so the test that filled it also empties it.
    qDeleteAll(listFreq);
    listFreq.clear();
}

// An idle parser sleeps on its queue (not a 1 ms poll), yet handles a reply
// that arrives and ends on finish.
void tst_parser::idleParserSleepsAndWakesForAReply()
{
    const int idleWindowMs = 1000;
    QThread thread;
    auto* parser = new parserObject;
    parser->moveToThread(&thread);
    connect(&thread, &QThread::started, parser, &parserObject::run);
    connect(&thread, &QThread::finished, parser, &QObject::deleteLater);
    listDevice.at(2)->deviceType = 0;
    thread.start();
    QTRY_VERIFY(thread.isRunning());
    const int before = parser->turns();
    // A rate over a window: nothing marks a turn that does not come.
    QTest::qWait(idleWindowMs);
    const int idleTurns = parser->turns() - before;
    // A 1 ms poll would make about 1000 turns in this window. The limit of 20 leaves room for a
    // turn at the start and for an occasional timed wake-up.
    QVERIFY2(idleTurns <= 20, qPrintable(QString::number(idleTurns)));

    Transaction tr = reply(3, QStringLiteral("deviceType"), quint16(2));
    parser->getTransFromWorkerSlot(tr);
    QTRY_COMPARE_WITH_TIMEOUT(int(listDevice.at(2)->deviceType), 2, 5000);

    parser->finish();
    thread.quit();
    QVERIFY(thread.wait(5000));
}

// Waiting with qWait and the QTRY macros needs an application object for its event loop, but no
// GUI.
QTEST_GUILESS_MAIN(tst_parser)
#include "tst_parser.moc"
