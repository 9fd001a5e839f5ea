/*
 * Tests how the module types in six slots are turned into assignments of relays, steel inputs and
 * boards. setModules puts the types into the global listDevice; cModuleComplement::update then
 * hands out the objects of the other global lists and returns a message, or an empty array if
 * there is nothing to do. Its argument selects the edition, 1 being the steel one. The devices
 * live for the whole run, while the other objects are rebuilt for each case so that no assignment
 * carries over.
 */
#include "Channels/Tablo.h"
#include "Channels/cRelay.h"
#include "Channels/cSteel.h"
#include "LookupTable/Transaction.h"
#include "LookupTable/cRegistersMap.h"
#include "cDevice.h"
#include "cModuleComplement.h"
#include "registry.h"

#include <QtTest>

namespace {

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
    void sameComplementDoesNothing();
    void relaysOf8RPBefore6DI6RO();
    void relayKeepsNoStalePosition();
    void moreModulesThanObjects();
    void steelEditionHandsOutSteelAndBoards();
    void steelEditionIgnoresStandardModules();
    void pauseStopsModulesAndOtherBoards();
    void needsSixSlotTypes();

private:
    // The position in the list is the slot number less one, and type 0 stands for an empty slot,
    // hence an offline device. At most six types may be passed, as there are six devices.
    void setModules(std::initializer_list<int> typesOfSlots)
    {
        int i = 0;
        for (int t : typesOfSlots) {
            listDevice.at(i)->online = t != 0;
            listDevice.at(i)->deviceType = t;
            ++i;
        }
    }
    void makeSteelLists()
    {
        // These static counters outlive the objects that cleanup deletes, so they go back to zero
        // before new objects are made.
        cSteel::countSteel = 0;
        Tablo::countTablo = 0;
        for (int i = 0; i < 12; ++i) {
            auto* steel = new cSteel;
            // Two inputs belong to a module, on channels 0 and 2, and four boards, on 0 to 3.
            // Index 7 thus gets (7 % 2) * 2 = 2 as an input and 7 % 4 = 3 as a board.
            steel->moduleChannel = (i % 2) * 2;
            listSteel.append(steel);
            auto* board = new Tablo;
            board->boardChannel = i % 4;
            listTablo.append(board);
        }
    }
    QList<int> relaySlots(int from, int to) const
    {
        QList<int> out;
        // A disabled relay reads as -1, so a slot number left over in it cannot pass for an
        // assignment. The end index is not included.
        for (int i = from; i < to; ++i)
            out << (listRelays.at(i)->enable ? int(listRelays.at(i)->slot) : -1);
        return out;
    }
};

void tst_complement::initTestCase()
{
    cRegistersMap::initMap();
    for (int i = 0; i < 6; ++i) {
        listDevice.append(new cDevice);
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
    // update needs exactly this length, and six zeros mean that no module is known yet. The 48
    // relays below are enough for six modules of eight.
    slotTypes = repeat(6, 0);
    for (int i = 0; i < 48; ++i)
        listRelays.append(new cRelay(static_cast<unsigned char>(i), 0));
    setModules({ 0, 0, 0, 0, 0, 0 });
}

void tst_complement::cleanup()
{
    // The devices outlive the case and hold pointers to the relays, so their lists must be emptied
    // before the relays are deleted.
    for (cDevice* d : listDevice) {
        d->clearChannelList();
        d->clearRelayList();
        d->paused = false;
    }
    qDeleteAll(listRelays);
    listRelays.clear();
    qDeleteAll(listSteel);
    listSteel.clear();
    qDeleteAll(listTablo);
    listTablo.clear();
}

void tst_complement::slotTypesMessageBytes()
{
    // Version 16 data stream: the tag as a counted zero-terminated string,
    // then the byte array with its count.
    const QByteArray expected = QByteArray("\x00\x00\x00\x0a", 4) + QByteArray("SlotTypes", 9)
        + QByteArray("\x00", 1) + QByteArray("\x00\x00\x00\x06\x01\x02\x04\x00\x00\x00", 10);
    // The tag's count is 10: nine letters and the closing zero. The lengths are given explicitly
    // above because a QByteArray made from a bare literal would end at its first zero byte.
    QCOMPARE(cModuleComplement::slotTypesMessage(types({ 1, 2, 4, 0, 0, 0 })), expected);
}

void tst_complement::sameComplementDoesNothing()
{
    setModules({ 1, 2, 4, 0, 0, 0 });
    QVERIFY(!cModuleComplement::update(0).isEmpty());
    QVERIFY(cModuleComplement::update(0).isEmpty());
    // The second call must not append the relays again: the 8RP in slot 2 has 8 of them, not 16.
    QCOMPARE(listDevice.at(1)->relayList().size(), 8);
}

void tst_complement::relaysOf8RPBefore6DI6RO()
{
    setModules({ 4, 2, 0, 0, 0, 0 });
    cModuleComplement::update(0);
    // The kind of module outranks the slot order: the 8RP in slot 2 takes indices 0 to 7, and only
    // then does the 6DI6RO in slot 1 take 8 to 13.
    QCOMPARE(relaySlots(0, 8), repeat(8, 2));
    QCOMPARE(relaySlots(8, 14), repeat(6, 1));
    QCOMPARE(listDevice.at(0)->relayList().first(), listRelays.at(8));
}

void tst_complement::relayKeepsNoStalePosition()
{
    // Relays 7 and 8 stay on slot 2 when its 8RP becomes a 6DI6RO behind
    // another 6DI6RO; their position follows their new place.
    setModules({ 4, 2, 0, 0, 0, 0 });
    cModuleComplement::update(0);
    setModules({ 4, 4, 0, 0, 0, 0 });
    cModuleComplement::update(0);
    QCOMPARE(relaySlots(0, 12), (QList<int> { 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2 }));
    // Indices 6 and 7 stay on slot 2 but are now the first two outputs there, so their numbers
    // must become 6 % 6 = 0 and 7 % 6 = 1.
    for (int i = 0; i < 12; ++i)
        QCOMPARE(int(listRelays.at(i)->number), i % 6);
}

void tst_complement::moreModulesThanObjects()
{
    setModules({ 1, 1, 2, 2, 2, 2 });
    QVERIFY(!cModuleComplement::update(0).isEmpty());
    // The 8RP modules sit in slots 3 to 6, eight relays each: index 0 gives 3 + 0 / 8 = 3 and
    // index 31 gives 3 + 31 / 8 = 6.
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
    // Five 8RP modules use 40 relays and leave the last eight for slot 6. Once that slot holds an
    // 8RP as well, indices 40 to 47 must all belong to it.
    QCOMPARE(relaySlots(40, 48), repeat(8, 6));
}

void tst_complement::steelEditionHandsOutSteelAndBoards()
{
    makeSteelLists();
    setModules({ 0, 3, 0, 0, 7, 0 });
    QCOMPARE(cModuleComplement::update(1),
        cModuleComplement::slotTypesMessage(types({ 0, 3, 0, 0, 7, 0 })));
    // One module of type 3 enables two steel inputs and one of type 7 four boards, taken from the
    // front of their lists; the rest must stay disabled.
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
    // Inputs 3 and 4 are indices 2 and 3 here; the new module in slot 3 starts again at channel 0,
    // so index 3 has channel 2.
    QCOMPARE(listSteel.at(2)->moduleSlot, 3);
    QCOMPARE(listSteel.at(3)->moduleChannel, 2);
    QVERIFY(listSteel.at(3)->IsEnable());
    QCOMPARE(listSteel.at(0)->moduleSlot, 2);
}

void tst_complement::steelEditionIgnoresStandardModules()
{
    makeSteelLists();
    setModules({ 1, 5, 2, 0, 0, 0 });
    QCOMPARE(cModuleComplement::update(1),
        cModuleComplement::slotTypesMessage(types({ 1, 5, 2, 0, 0, 0 })));
    for (int i = 0; i < 12; ++i) {
        QVERIFY(!listSteel.at(i)->IsEnable());
        QVERIFY(!listTablo.at(i)->enabled);
    }
    // Relays go to their module in both editions.
    QCOMPARE(relaySlots(0, 8), repeat(8, 3));
}

// Pausing for one input stops every module but leaves the boards of that input running. The
// expected value is worked out from each board's own inputIndex.
void tst_complement::pauseStopsModulesAndOtherBoards()
{
    makeSteelLists();
    cModuleComplement::pause(3, true);
    for (cDevice* d : listDevice)
        QVERIFY(d->paused);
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
    slotTypes.removeLast();
    QVERIFY(cModuleComplement::update(0).isEmpty());
    // An empty result can also mean that nothing changed, so the relay is checked too: with five
    // slot types, none may be handed out although slot 1 holds an 8RP.
    QVERIFY(!listRelays.first()->enable);
}

QTEST_GUILESS_MAIN(tst_complement)
#include "tst_complement.moc"
