// Deleting computed channels, Modbus channels and setpoints at run time: a
// delete that finds nothing changes nothing and reports so, a deleted
// setpoint gives up its relay, and every reference by position follows the
// objects that moved up.
#include "Channels/Ustavka.h"
#include "Channels/analogOutput.h"
#include "Channels/cChannelLists.h"
#include "Channels/cFreqChannel.h"
#include "Channels/cListChanges.h"
#include "Channels/cMathChannel.h"
#include "Channels/cMb_channel.h"
#include "Channels/cRelay.h"
#include "Core/GroupChannels.h"
#include "Core/Mnemoschema.h"
#include "Core/registry.h"
#include "support/RegistryCleanup.h"
#include "support/SetpointRig.h"
#include "support/TempRoot.h"

#include <QtTest>

namespace {

void flushDeletes()
{
    // An object given to deleteLater is destroyed only when its event is handled. No event loop
    // runs between the test steps, so the events are sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

Ustavka* switchedOnSetpoint(int relay)
{
    auto* u = new Ustavka();
    // Watches analog input 0 with a limit of 5, so a value of 10 sets it off. The caller picks the
    // relay by its position in listRelays.
    u->setUstavka(QStringLiteral("U"), 0, TypeAnalog, Ustavka::FixAbove, 5, 0, relay);
    u->setTimeUpdate(100);
    u->setEnable(true);
    listUstavok.append(u);
    return u;
}

} // namespace

// The tests work on the program's global lists and count on finding them empty. init() and
// cleanup() run around every test and every data row, so nothing is carried over.
class tst_listchanges : public QObject
{
    Q_OBJECT

private slots:
    void init() { root = std::make_unique<TempRoot>(); }
    void cleanup();
    void shifted_data();
    void shifted();
    void addsStopAtTheLimits_data();
    void addsStopAtTheLimits();
    void deleteOfNothingChangesNothing();
    void deletedSetpointReleasesItsRelay();
    void referencesFollowChannelDelete_data();
    void referencesFollowChannelDelete();
    void referencesFollowSetpointDelete();

private:
    std::unique_ptr<TempRoot> root;
};

void tst_listchanges::cleanup()
{
    // Pending deletions are carried out first, then the lists are emptied, and the temporary root
    // goes last so that it outlives the objects removed here.
    flushDeletes();
    deleteRegistryObjects();
    qDeleteAll(listGroup);
    listGroup.clear();
    qDeleteAll(listMnemoChemas);
    listMnemoChemas.clear();
    root.reset();
}

void tst_listchanges::shifted_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("after");
    // A position before the removed one stays, the removed one becomes -1, and one behind it moves
    // up: 3 becomes 2.
    QTest::newRow("before") << 0 << 1 << 0;
    QTest::newRow("the removed one") << 1 << 1 << -1;
    QTest::newRow("behind") << 3 << 1 << 2;
    // "No reference" must stay -1 even when position 0 is removed, and not slip to -2.
    QTest::newRow("none") << -1 << 0 << -1;
}

void tst_listchanges::shifted()
{
    QFETCH(int, position);
    QFETCH(int, removed);
    QFETCH(int, after);
    QCOMPARE(cListChanges::shifted(position, removed), after);
}

void tst_listchanges::addsStopAtTheLimits_data()
{
    QTest::addColumn<int>("list"); // 0 setpoints, 1 computed, 2 Modbus, 3 groups
    QTest::addColumn<int>("limit");
    QTest::newRow("setpoints") << 0 << 80;
    QTest::newRow("computed channels") << 1 << 8;
    QTest::newRow("Modbus channels") << 2 << 6;
    QTest::newRow("groups") << 3 << 10;
}

void tst_listchanges::addsStopAtTheLimits()
{
    QFETCH(int, list);
    QFETCH(int, limit);
    const auto add = [list] {
        switch (list) {
        case 0:
            return cListChanges::addSetpoint();
        case 1:
            return cListChanges::addChannel(TypeMath);
        case 2:
            return cListChanges::addChannel(TypeModbus);
        default:
            return cListChanges::addGroup();
        }
    };
    const auto size = [list] {
        switch (list) {
        case 0:
            return listUstavok.size();
        case 1:
            return listMath.size();
        case 2:
            return listMbChannels.size();
        default:
            return listGroup.size();
        }
    };
    int added = 0;
    // Allows one attempt more than the limit. With a limit of 8 the ninth add must fail, leaving
    // 8; if it succeeded, the loop would end at 9 and the comparison below would fail, instead of
    // running on for ever.
    while (added <= limit && add())
        ++added;
    QCOMPARE(added, limit);
    QCOMPARE(size(), limit);
    // Refused again, still nothing added.
    QVERIFY(!add());
    QCOMPARE(size(), limit);
}

void tst_listchanges::deleteOfNothingChangesNothing()
{
    QVERIFY(cListChanges::addChannel(TypeMath));
    QVERIFY(cListChanges::addSetpoint());
    // With one entry in the list, 1 is the first position past the end. The Modbus list is empty,
    // so there every index has to be refused.
    for (int index : { -1, 1, 5 }) {
        QVERIFY(!cListChanges::removeChannel(TypeMath, index));
        QVERIFY(!cListChanges::removeChannel(TypeModbus, index));
        QVERIFY(!cListChanges::removeSetpoint(index));
    }
    // Analog inputs cannot be deleted this way, whatever the index.
    QVERIFY(!cListChanges::removeChannel(TypeAnalog, 0));
    QCOMPARE(listMath.size(), 1);
    QCOMPARE(listUstavok.size(), 1);
    // The valid index still works after all the refusals.
    QVERIFY(cListChanges::removeChannel(TypeMath, 0));
    QVERIFY(cListChanges::removeSetpoint(0));
    QVERIFY(listMath.isEmpty());
    QVERIFY(listUstavok.isEmpty());
}

void tst_listchanges::deletedSetpointReleasesItsRelay()
{
    SetpointRig::addRelays(2);
    SetpointRig::addInputs(1);
    // Setpoint a holds the first relay alone, while b and c share the second. The comments below
    // count relays from 1, the list from 0.
    Ustavka* a = switchedOnSetpoint(0);
    Ustavka* b = switchedOnSetpoint(1);
    Ustavka* c = switchedOnSetpoint(1);
    SetpointRig::setValue(0, 10);
    for (Ustavka* u : { a, b, c }) {
        u->check();
        // Calls the end of the switching delay directly by name, so the test does not have to wait
        // for it.
        QVERIFY(QMetaObject::invokeMethod(u, "timeoutToWorkRelay"));
    }
    QVERIFY(listRelays.at(0)->requestedState);
    QVERIFY(listRelays.at(1)->requestedState);
    // The only setpoint on relay 1 goes: the relay goes off.
    QVERIFY(cListChanges::removeSetpoint(0));
    QVERIFY(!listRelays.at(0)->requestedState);
    // One of two on relay 2 goes: the other still holds it on.
    QVERIFY(cListChanges::removeSetpoint(0));
    QVERIFY(listRelays.at(1)->requestedState);
    QVERIFY(cListChanges::removeSetpoint(0));
    QVERIFY(!listRelays.at(1)->requestedState);
}

void tst_listchanges::referencesFollowChannelDelete_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("computed") << int(TypeMath);
    QTest::newRow("modbus") << int(TypeModbus);
}

void tst_listchanges::referencesFollowChannelDelete()
{
    QFETCH(int, kind);
    const InputTypes k = InputTypes(kind);
    for (int i = 0; i < 3; ++i)
        QVERIFY(cListChanges::addChannel(k));
    // A computed channel more, whose arguments name the channels of the kind.
    if (k == TypeModbus)
        QVERIFY(cListChanges::addChannel(TypeMath));
    // An argument is one number that covers both kind and position: the start of the kind's block
    // plus the index.
    const int block = k == TypeMath ? 91 : 85; // picker rows of the kind
    const int mathIndex = 0;
    cChannelLists::modifyAs<cMathChannel>(TypeMath, mathIndex, [&](cMathChannel& c) {
        // Names the channels 2, 3 and 1 of the kind, plus a row outside the block. For computed
        // channels these are 92, 93, 91 and 1.
        c.setArguments({ block + 1, block + 2, block + 0, 1 });
    });

    auto* u = new Ustavka();
    u->setChannel(2, k);
    listUstavok.append(u);
    auto* removedRef = new Ustavka();
    removedRef->setChannel(1, k);
    listUstavok.append(removedRef);
    {
        cRankedLocker lock(&mListAnalogOut);
        listAnalogOut.append(new analogOutput());
    }
    listAnalogOut.first()->setSource(2, k);
    {
        cRankedLocker lock(&mListFreq);
        listFreq.append(new cFreqChannel());
        // Always refers to a computed channel, so it should move only when that kind is deleted.
        listFreq.first()->setNumberMathChannel(2);
    }
    auto* group = new GroupChannels();
    group->channels[0] = { k, 1 };
    group->channels[1] = { k, 2 };
    // Same index as the removed channel but another kind, so it must stay as it is.
    group->channels[2] = { TypeAnalog, 1 };
    listGroup.append(group);
    auto* diagram = new Mnemoschema();
    diagram->channels = { 0, 1, 2 };
    diagram->types = { k, k, k };
    listMnemoChemas.append(diagram);

    // Removing the middle one of three covers a reference before, at and behind the gap in a
    // single step.
    QVERIFY(cListChanges::removeChannel(k, 1));

    QCOMPARE(u->getChannelType(), k);
    QCOMPARE(u->getChannelIndex(), 1);
    QCOMPARE(removedRef->getChannelType(), TypeNone);
    QCOMPARE(removedRef->getChannelIndex(), -1);
    QCOMPARE(listAnalogOut.first()->getSourceIndex(), 1);
    QCOMPARE(listAnalogOut.first()->getSourceType(), k);
    // A reference to the removed channel loses kind and index together, so it cannot end up
    // pointing at the channel that took its place.
    QCOMPARE(group->channels.at(0), qMakePair(TypeNone, -1));
    QCOMPARE(group->channels.at(1), qMakePair(k, 1));
    QCOMPARE(group->channels.at(2), qMakePair(TypeAnalog, 1));
    // The diagram keeps its three places: the middle one is emptied, not taken out, so the others
    // keep their order.
    QCOMPARE(diagram->channels, (QList<int> { 0, -1, 1 }));
    QCOMPARE(diagram->types, (QList<InputTypes> { k, TypeNone, k }));
    // The argument that named the removed channel becomes 0, and the one behind it moves up: 92,
    // 93, 91, 1 turns into 0, 92, 91, 1.
    QCOMPARE(listMath.at(mathIndex)->arguments, (QList<int> { 0, block + 1, block + 0, 1 }));
    QCOMPARE(listFreq.first()->getNumberMathChannel(), k == TypeMath ? 1 : 2);
}

void tst_listchanges::referencesFollowSetpointDelete()
{
    for (int i = 0; i < 3; ++i)
        QVERIFY(cListChanges::addSetpoint());
    {
        cRankedLocker lock(&mListFreq);
        for (int i = 0; i < 3; ++i) {
            listFreq.append(new cFreqChannel());
            listFreq.last()->setNumberUstavka(i);
        }
    }
    auto* diagram = new Mnemoschema();
    // Deliberately not in ascending order: each entry must be adjusted by its value and not by its
    // place, giving 1, 0, -1.
    diagram->ustavki = { 2, 0, 1 };
    listMnemoChemas.append(diagram);
    // The three inputs pointed at 0, 1 and 2; afterwards the first is unchanged, the second points
    // at nothing and the third has moved to 1.
    QVERIFY(cListChanges::removeSetpoint(1));
    QCOMPARE(listUstavok.size(), 2);
    QCOMPARE(listFreq.at(0)->getNumberUstavka(), 0);
    QCOMPARE(listFreq.at(1)->getNumberUstavka(), -1);
    QCOMPARE(listFreq.at(2)->getNumberUstavka(), 1);
    QCOMPARE(diagram->ustavki, (QList<int> { 1, 0, -1 }));
}

QTEST_MAIN(tst_listchanges)
#include "tst_listchanges.moc"
