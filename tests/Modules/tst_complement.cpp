/*
 * Runs the static update and pause of cModuleComplement on the real global registry lists and
 * checks which channel or relay ends up on which slot. initTestCase creates six module objects
 * that stay for the whole run, while init and cleanup build and delete the relays, inputs, outputs
 * and boards around each test. A test fills the lists it needs, sets the module types with
 * setModules and calls update, whose result and side effects on the lists it then compares. No bus
 * or parser takes part, so a change of modules takes effect only at the next update call.
 */
#include "Channels/ChannelOptions.h"
#include "Channels/Tablo.h"
#include "Channels/analogOutput.h"
#include "Channels/cFreqChannel.h"
#include "Channels/cRelay.h"
#include "Channels/cSteel.h"
#include "CommunicatePC/cPcLinkMessages.h"
#include "Core/registry.h"
#include "LookupTable/Transaction.h"
#include "LookupTable/cRegistersMap.h"
#include "Modules/cDevice.h"
#include "Modules/cModuleComplement.h"

#include <QtTest>

namespace {

// One byte per slot, slot 1 first: the form in which update returns the complement and slotTypes
// takes it.
QByteArray types(std::initializer_list<int> t)
{
    QByteArray b;
    for (int v : t)
        b.append(char(v));
    return b;
}

QList<int> repeat(int n, int value)
{
    QList<int> out;
    for (int i = 0; i < n; ++i)
        out << value;
    return out;
}

} // namespace

// The module complement over the registry lists, with module objects whose
// type is set directly, as their replies would set it.
class tst_complement : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void slotTypesMessageBytes();
    void standardComplementTable();
    void sameComplementDoesNothing();
    void relaysOf8RPBefore6DI6RO();
    void laterModuleTakesOverLowerNumbers();
    void relayKeepsNoStalePosition();
    void moreModulesThanObjects();
    void typeChangeRebuildsLists();
    void steelEditionHandsOutSteelAndBoards();
    void steelEditionIgnoresStandardModules();
    void pauseStopsModulesAndOtherBoards();
    void needsSixSlotTypes();
    void frequencyInputsAndOutputsGoToTheirModules();

private:
    // The n-th value is the type in slot n; 0 stands for an empty slot and also clears online.
    // Slots beyond the given values keep their old state, so the tests name all six. More than six
    // values would run past the end of listDevice.
    void setModules(std::initializer_list<int> typesOfSlots)
    {
        int i = 0;
        for (int t : typesOfSlots) {
            listDevice.at(i)->online = t != 0;
            listDevice.at(i)->deviceType = t;
            ++i;
        }
    }
    // Positions repeat every four inputs, so the input at index 5 sits at position 1 of its
    // module. Each transaction an input sends leaves only its slot number in m_traffic, enough to
    // tell which module was addressed.
    void makeStandardLists(int analogInputs = 24)
    {
        for (int i = 0; i < analogInputs; ++i) {
            auto* input = new ChannelOptions;
            input->setNumber(i + 1);
            input->setSlotChannel(i % 4);
            connect(input, &ChannelOptions::sendToWorker, this,
                [this](Transaction& tr) { m_traffic << tr.slot; });
            listAnalogIn.append(input);
        }
    }
    // The two counts are static and outlive the objects, so they go back to zero before each new
    // set is created. Steel inputs alternate between module channels 0 and 2, boards run through 0
    // to 3.
    void makeSteelLists()
    {
        cSteel::countSteel = 0;
        Tablo::countTablo = 0;
        for (int i = 0; i < 12; ++i) {
            auto* steel = new cSteel;
            steel->moduleChannel = (i % 2) * 2;
            listSteel.append(steel);
            auto* board = new Tablo;
            board->boardChannel = i % 4;
            listTablo.append(board);
        }
    }
    // Covers from up to, but not including, to. A disabled relay gives -1 whatever slot it still
    // holds, so an old slot number cannot pass for an assignment.
    QList<int> relaySlots(int from, int to) const
    {
        QList<int> out;
        for (int i = from; i < to; ++i)
            out << (listRelays.at(i)->enable ? int(listRelays.at(i)->slot) : -1);
        return out;
    }

    // Slots addressed by the analog inputs since the last clear; tests clear it again before the
    // step they want to watch.
    QList<int> m_traffic;
};

void tst_complement::initTestCase()
{
    // The frequency test turns register offsets back into names, which needs the map filled.
    cRegistersMap::initMap();
    for (int i = 0; i < 6; ++i) {
        listDevice.append(new cDevice);
        // Slots count from 1, list indexes from 0: the object at index 2 is slot 3.
        listDevice.last()->setSlot(static_cast<unsigned char>(i + 1));
    }
}

void tst_complement::cleanupTestCase()
{
    qDeleteAll(listDevice);
    listDevice.clear();
}

void tst_complement::init()
{
    // update compares with the complement it handed out last, so each test starts from six empty
    // slots; otherwise a repeated complement would count as unchanged.
    slotTypes = repeat(6, 0);
    for (int i = 0; i < 48; ++i)
        listRelays.append(new cRelay(static_cast<unsigned char>(i), 0));
    setModules({ 0, 0, 0, 0, 0, 0 });
    m_traffic.clear();
}

void tst_complement::cleanup()
{
    // The module objects outlive the test and hold plain pointers to channels and relays, so their
    // lists are emptied before those objects are deleted.
    for (cDevice* d : listDevice) {
        d->clearChannelList();
        d->clearRelayList();
        d->paused = false;
    }
    qDeleteAll(listRelays);
    listRelays.clear();
    qDeleteAll(listAnalogIn);
    listAnalogIn.clear();
    qDeleteAll(listSteel);
    listSteel.clear();
    qDeleteAll(listTablo);
    listTablo.clear();
    qDeleteAll(listFreq);
    listFreq.clear();
    qDeleteAll(listAnalogOut);
    listAnalogOut.clear();
}

// The lengths are spelled out because the literals contain zero bytes, at which a plain conversion
// would stop. The first count, 0x0a, is 10: nine letters of the tag plus its closing zero. The
// second is 6, one byte per slot.
void tst_complement::slotTypesMessageBytes()
{
    // Version 16 data stream: the tag as a counted zero-terminated string,
    // then the byte array with its count.
    const QByteArray expected = QByteArray("\x00\x00\x00\x0a", 4) + QByteArray("SlotTypes", 9)
        + QByteArray("\x00", 1) + QByteArray("\x00\x00\x00\x06\x01\x02\x04\x00\x00\x00", 10);
    QCOMPARE(cPcLinkMessages::slotTypes(types({ 1, 2, 4, 0, 0, 0 })), expected);
}

void tst_complement::standardComplementTable()
{
    makeStandardLists();
    setModules({ 1, 2, 4, 0, 0, 0 });
    const QByteArray message = cModuleComplement::update(0);
    QCOMPARE(message, types({ 1, 2, 4, 0, 0, 0 }));
    QCOMPARE(slotTypes, (QList<int> { 1, 2, 4, 0, 0, 0 }));

    for (int i = 0; i < 24; ++i) {
        ChannelOptions* input = listAnalogIn.at(i);
        QCOMPARE(input->enabled, i < 4);
        if (i < 4) {
            QCOMPARE(input->slot, 1);
            QCOMPARE(input->slotChannel, i);
        }
    }
    // The 8RP takes relays 0 to 7 and the 6DI6RO the next six, 8 to 13, leaving 48 - 14 = 34
    // unused. The number restarts in each module: relay 9 has number 9 - 8 = 1.
    QCOMPARE(relaySlots(0, 8), repeat(8, 2));
    QCOMPARE(relaySlots(8, 14), repeat(6, 3));
    QCOMPARE(relaySlots(14, 48), repeat(34, -1));
    for (int i = 0; i < 14; ++i)
        QCOMPARE(int(listRelays.at(i)->number), i < 8 ? i : i - 8);

    // The module objects' lists, in position order.
    const QList<cParrentChannel*> slot1 = listDevice.at(0)->channelList();
    QCOMPARE(slot1.size(), 4);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(slot1.at(i), static_cast<cParrentChannel*>(listAnalogIn.at(i)));
    QCOMPARE(listDevice.at(1)->relayList().size(), 8);
    QCOMPARE(listDevice.at(1)->relayList().first(), listRelays.at(0));
    QCOMPARE(listDevice.at(2)->relayList().size(), 6);
    QCOMPARE(listDevice.at(2)->relayList().first(), listRelays.at(8));
    QVERIFY(listDevice.at(3)->relayList().isEmpty());

    // Each input that changed hands sent its settings to slot 1.
    QVERIFY(!m_traffic.isEmpty());
    // Holds only if every recorded slot is 1; the check for an empty list before it keeps this
    // from passing with no traffic at all.
    QCOMPARE(m_traffic.count(1), m_traffic.size());
}

void tst_complement::sameComplementDoesNothing()
{
    makeStandardLists();
    setModules({ 1, 2, 4, 0, 0, 0 });
    QVERIFY(!cModuleComplement::update(0).isEmpty());
    m_traffic.clear();
    // An empty result means nothing changed. The channel list must still hold four inputs
    // afterwards, not eight from being handed out twice.
    QVERIFY(cModuleComplement::update(0).isEmpty());
    QVERIFY(m_traffic.isEmpty());
    QCOMPARE(listDevice.at(0)->channelList().size(), 4);
}

void tst_complement::relaysOf8RPBefore6DI6RO()
{
    setModules({ 4, 2, 0, 0, 0, 0 });
    cModuleComplement::update(0);
    // Slot 1 comes first, but the 8RP in slot 2 is served before it and gets relays 0 to 7.
    QCOMPARE(relaySlots(0, 8), repeat(8, 2));
    QCOMPARE(relaySlots(8, 14), repeat(6, 1));
    QCOMPARE(listDevice.at(0)->relayList().first(), listRelays.at(8));
}

void tst_complement::laterModuleTakesOverLowerNumbers()
{
    makeStandardLists();
    setModules({ 1, 0, 0, 1, 0, 0 });
    cModuleComplement::update(0);
    QCOMPARE(listAnalogIn.at(4)->slot, 4);
    QVERIFY(listAnalogIn.at(4)->enabled);

    // Slot 1 declared off: inputs 1 to 4 move to slot 4 and send their
    // settings there; inputs 5 to 8 are switched off.
    m_traffic.clear();
    setModules({ 0, 0, 0, 1, 0, 0 });
    cModuleComplement::update(0);
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(listAnalogIn.at(i)->enabled, i < 4);
        // Inputs 5 to 8 still hold slot 4 after being switched off, so enabled, not slot, tells
        // whether an input is in use.
        QCOMPARE(listAnalogIn.at(i)->slot, 4);
    }
    QVERIFY(!m_traffic.isEmpty());
    QCOMPARE(m_traffic.count(4), m_traffic.size());
    // The values of the slot-4 module now reach inputs 1 to 4 only.
    QCOMPARE(listDevice.at(3)->channelList().size(), 4);
    QCOMPARE(
        listDevice.at(3)->channelList().first(), static_cast<cParrentChannel*>(listAnalogIn.at(0)));
    QVERIFY(listDevice.at(0)->channelList().isEmpty());
}

void tst_complement::relayKeepsNoStalePosition()
{
    // Relays 7 and 8 stay on slot 2 when its 8RP becomes a 6DI6RO behind
    // another 6DI6RO; their position follows their new place.
    setModules({ 4, 2, 0, 0, 0, 0 });
    cModuleComplement::update(0);
    setModules({ 4, 4, 0, 0, 0, 0 });
    cModuleComplement::update(0);
    // Relay index 6 had number 6 on the 8RP. Now it is the first relay of the second 6DI6RO, so
    // its number must become 6 % 6 = 0 although its slot stays 2.
    QCOMPARE(relaySlots(0, 12), (QList<int> { 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2 }));
    for (int i = 0; i < 12; ++i)
        QCOMPARE(int(listRelays.at(i)->number), i % 6);
}

void tst_complement::moreModulesThanObjects()
{
    makeStandardLists(6);
    setModules({ 1, 1, 2, 2, 2, 2 });
    QVERIFY(!cModuleComplement::update(0).isEmpty());
    QCOMPARE(listDevice.at(0)->channelList().size(), 4);
    // Two 4AI modules could take eight inputs but only six exist, so the second gets the remaining
    // two.
    QCOMPARE(listDevice.at(1)->channelList().size(), 2);
    QCOMPARE(relaySlots(0, 32), [] {
        QList<int> s;
        for (int i = 0; i < 32; ++i)
            s << 3 + i / 8;
        return s;
    }());

    // Six 8RP modules take all 48 relays; a 6DI6RO gets none (no crash).
    setModules({ 2, 2, 2, 2, 2, 4 });
    cModuleComplement::update(0);
    setModules({ 2, 2, 2, 2, 2, 2 });
    cModuleComplement::update(0);
    // Five modules before slot 6 use 5 x 8 = 40 relays, so the last one gets 40 to 47, the end of
    // the list.
    QCOMPARE(relaySlots(40, 48), repeat(8, 6));
}

void tst_complement::typeChangeRebuildsLists()
{
    makeStandardLists();
    setModules({ 1, 0, 0, 0, 0, 0 });
    cModuleComplement::update(0);
    QCOMPARE(listDevice.at(0)->channelList().size(), 4);
    // The module in slot 1 now reports 8RP: its analog inputs go, relays come.
    setModules({ 2, 0, 0, 0, 0, 0 });
    // The type changes without the slot being empty in between, so this one update has to withdraw
    // the inputs and hand out the relays.
    cModuleComplement::update(0);
    QVERIFY(listDevice.at(0)->channelList().isEmpty());
    QCOMPARE(listDevice.at(0)->relayList().size(), 8);
    for (int i = 0; i < 4; ++i)
        QVERIFY(!listAnalogIn.at(i)->enabled);
}

void tst_complement::steelEditionHandsOutSteelAndBoards()
{
    makeSteelLists();
    setModules({ 0, 3, 0, 0, 7, 0 });
    // The argument 1 selects the steel edition. Type 3 takes two steel inputs and type 7 four
    // boards, each kind counted from the start of its own list.
    QCOMPARE(cModuleComplement::update(1), types({ 0, 3, 0, 0, 7, 0 }));
    for (int i = 0; i < 12; ++i) {
        QCOMPARE(listSteel.at(i)->IsEnable(), i < 2);
        QCOMPARE(listTablo.at(i)->enabled, i < 4);
    }
    QCOMPARE(listSteel.at(0)->moduleSlot, 2);
    QCOMPARE(listSteel.at(0)->moduleChannel, 0);
    QCOMPARE(listSteel.at(1)->moduleSlot, 2);
    QCOMPARE(listSteel.at(1)->moduleChannel, 2);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(listTablo.at(i)->moduleSlot, 5);
        QCOMPARE(listTablo.at(i)->boardChannel, i);
    }

    // A second STEEL module takes inputs 3 and 4; the first keeps its own.
    setModules({ 0, 3, 3, 0, 7, 0 });
    cModuleComplement::update(1);
    QCOMPARE(listSteel.at(2)->moduleSlot, 3);
    QCOMPARE(listSteel.at(3)->moduleChannel, 2);
    QVERIFY(listSteel.at(3)->IsEnable());
    QCOMPARE(listSteel.at(0)->moduleSlot, 2);
}

void tst_complement::steelEditionIgnoresStandardModules()
{
    makeSteelLists();
    setModules({ 1, 5, 2, 0, 0, 0 });
    // Types 1 and 5 still appear in the message, but no steel input or board is handed to them.
    QCOMPARE(cModuleComplement::update(1), types({ 1, 5, 2, 0, 0, 0 }));
    for (int i = 0; i < 12; ++i) {
        QVERIFY(!listSteel.at(i)->IsEnable());
        QVERIFY(!listTablo.at(i)->enabled);
    }
    // Relays go to their module in both editions.
    QCOMPARE(relaySlots(0, 8), repeat(8, 3));
}

void tst_complement::pauseStopsModulesAndOtherBoards()
{
    makeSteelLists();
    cModuleComplement::pause(3, true);
    for (cDevice* d : listDevice)
        QVERIFY(d->paused);
    // The board whose inputIndex equals the given number keeps running, while every module stops.
    // Resuming clears the flag on all of them, whichever number is passed.
    for (Tablo* board : listTablo)
        QCOMPARE(board->paused, board->inputIndex != 3);
    cModuleComplement::pause(3, false);
    for (cDevice* d : listDevice)
        QVERIFY(!d->paused);
    for (Tablo* board : listTablo)
        QVERIFY(!board->paused);
}

void tst_complement::needsSixSlotTypes()
{
    setModules({ 2, 0, 0, 0, 0, 0 });
    // With five entries update returns empty and assigns nothing, although the 8RP in slot 1 would
    // otherwise enable the first relay. The next init restores six entries.
    slotTypes.removeLast();
    QVERIFY(cModuleComplement::update(0).isEmpty());
    QVERIFY(!listRelays.first()->enable);
}

void tst_complement::frequencyInputsAndOutputsGoToTheirModules()
{
    QList<Transaction> sent;
    for (int i = 0; i < 36; ++i) {
        auto* input = new cFreqChannel;
        input->setSlotChannel(i % 6);
        connect(input, &cFreqChannel::sendToWorker, this, [&sent](Transaction& tr) { sent << tr; });
        listFreq.append(input);
    }
    for (int i = 0; i < 24; ++i) {
        auto* output = new analogOutput;
        output->setSlotChannel(i % 4);
        listAnalogOut.append(output);
    }
    // Set before any module takes the input (the settings file is read first).
    listFreq.at(7)->setImpulseDuration(90);
    setModules({ 4, 5, 4, 0, 5, 0 });
    QVERIFY(!cModuleComplement::update(0).isEmpty());

    // Frequency inputs go out in sixes to the type 4 modules in slots 1 and 3, outputs in fours to
    // the type 5 modules in slots 2 and 5.
    for (int i = 0; i < 36; ++i) {
        QCOMPARE(listFreq.at(i)->enabled, i < 12);
        if (i < 12)
            QCOMPARE(listFreq.at(i)->slot, i < 6 ? 1 : 3);
    }
    for (int i = 0; i < 24; ++i) {
        QCOMPARE(listAnalogOut.at(i)->enabled, i < 8);
        if (i < 8)
            QCOMPARE(listAnalogOut.at(i)->slot, i < 4 ? 2 : 5);
    }
    QVERIFY(listAnalogOut.at(0)->updateTimer->isActive());
    QCOMPARE(listDevice.at(0)->channelList().size(), 6);
    QCOMPARE(
        listDevice.at(2)->channelList().first(), static_cast<cParrentChannel*>(listFreq.at(6)));
    QCOMPARE(listDevice.at(4)->channelList().size(), 4);

    // Each input that changed hands wrote its settings once.
    QCOMPARE(sent.size(), 12);
    // Index 7 is the second input of the second 6DI6RO: position 7 % 6 = 1, hence chan1, in slot
    // 3. The duration set earlier must arrive with these settings.
    const Transaction& eighth = sent.at(7);
    QCOMPARE(int(eighth.slot), 3);
    QCOMPARE(cRegistersMap::getNameByOffset(eighth.offset), QStringLiteral("chan1DigitSignalType"));
    QCOMPARE(eighth.floatAt(7), 90.0f);

    // The second 6DI6RO goes: its inputs are switched off.
    setModules({ 4, 5, 0, 0, 5, 0 });
    QVERIFY(!cModuleComplement::update(0).isEmpty());
    QVERIFY(listFreq.at(5)->enabled);
    QVERIFY(!listFreq.at(6)->enabled);
}

QTEST_GUILESS_MAIN(tst_complement)
#include "tst_complement.moc"
