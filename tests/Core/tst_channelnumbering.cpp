/*
 * Checks the translation between a position in a channel picker's flat list and a channel given by
 * kind and index, in both directions, for three Modbus roles and for lists with and without analog
 * outputs. The decode and encode tables fix the borders between the blocks of channels, and the
 * round trip then ties the two directions together. Further tests read the texts built for those
 * positions and look up live channels in the registry lists. init() fills only the analog inputs
 * before each test or data row, so a test that needs another kind appends it itself.
 */
#include "Channels/ChannelOptions.h"
#include "Channels/analogOutput.h"
#include "Channels/cChannelLists.h"
#include "Channels/cChannelNumbering.h"
#include "Channels/cFreqChannel.h"
#include "Channels/cMathChannel.h"
#include "Channels/cMb_channel.h"
#include "Core/cSystemOptions.h"
#include "Core/registry.h"
#include "support/RegistryCleanup.h"

#include <QtTest>

using ChannelId = QPair<InputTypes, int>;
// The alias is needed here: written out, the comma in the pair's template arguments would split
// the macro argument in two.
Q_DECLARE_METATYPE(ChannelId)

// The flat numbering of the channel pickers against a device with the 24
// analog inputs of the standard edition.
class tst_channelnumbering : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void decode_data();
    void decode();
    void encode_data();
    void encode();
    void roundTrip();
    void pickerTexts_data();
    void pickerTexts();
    void pickerTextsOfEveryKind();
    void liveChannelLookup();
    void accessorRunsUnderTheListLock();
};

void tst_channelnumbering::init()
{
    cRankedLocker lock(&mListAnalogIn);
    for (int i = 0; i < 24; ++i) {
        auto* input = new ChannelOptions();
        input->setName(QStringLiteral("T%1").arg(i + 1));
        // Even indexes are on, so T1 is on while T2 and T24 (index 23) are off. The picker texts
        // below depend on this.
        input->enabled = (i % 2 == 0);
        listAnalogIn.append(input);
    }
}

void tst_channelnumbering::cleanup()
{
    deleteRegistryObjects();
}

// With outputs the list runs: 0 none, 1 to 24 analog, 25 to 60 frequency, 61 to 84 outputs, 85 to
// 90 Modbus, 91 to 98 computed. Without outputs the 24 output places drop out and the later blocks
// move down by 24, so the first computed channel goes from 91 to 67.
void tst_channelnumbering::decode_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("withoutOutputs");
    QTest::addColumn<int>("role");
    // Kinds are written as the plain numbers behind InputTypes, so a renumbered enum makes these
    // rows fail. Kind 0 goes with index -1 and means no channel.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("index");

    for (int role : { 0, 1, 2 }) {
        const QByteArray r = " role " + QByteArray::number(role);
        // Only role 2 yields Modbus channels. In roles 0 and 1 the six Modbus places decode to
        // none but still take up room, which is why computed channels start at 91 in every role.
        const bool master = role == 2;
        QTest::newRow("0 none" + r) << 0 << false << role << 0 << -1;
        QTest::newRow("-3 none" + r) << -3 << false << role << 0 << -1;
        QTest::newRow("1 first analog" + r) << 1 << false << role << 1 << 0;
        QTest::newRow("24 last analog" + r) << 24 << false << role << 1 << 23;
        QTest::newRow("25 first freq" + r) << 25 << false << role << 3 << 0;
        QTest::newRow("60 last freq" + r) << 60 << false << role << 3 << 35;
        QTest::newRow("61 first output" + r) << 61 << false << role << 5 << 0;
        QTest::newRow("84 last output" + r) << 84 << false << role << 5 << 23;
        QTest::newRow("85 Modbus" + r)
            << 85 << false << role << (master ? 4 : 0) << (master ? 0 : -1);
        QTest::newRow("86 Modbus" + r)
            << 86 << false << role << (master ? 4 : 0) << (master ? 1 : -1);
        QTest::newRow("90 Modbus" + r)
            << 90 << false << role << (master ? 4 : 0) << (master ? 5 : -1);
        QTest::newRow("91 first computed" + r) << 91 << false << role << 2 << 0;
        QTest::newRow("98 last computed" + r) << 98 << false << role << 2 << 7;
        QTest::newRow("99 beyond" + r) << 99 << false << role << 0 << -1;
        QTest::newRow("no outputs: 24 analog" + r) << 24 << true << role << 1 << 23;
        QTest::newRow("no outputs: 60 freq" + r) << 60 << true << role << 3 << 35;
        QTest::newRow("no outputs: 61 Modbus" + r)
            << 61 << true << role << (master ? 4 : 0) << (master ? 0 : -1);
        QTest::newRow("no outputs: 66 Modbus" + r)
            << 66 << true << role << (master ? 4 : 0) << (master ? 5 : -1);
        QTest::newRow("no outputs: 67 computed" + r) << 67 << true << role << 2 << 0;
        QTest::newRow("no outputs: 74 computed" + r) << 74 << true << role << 2 << 7;
        QTest::newRow("no outputs: 75 beyond" + r) << 75 << true << role << 0 << -1;
        // 84 is the last output in the full list, but lies past the end (74) once the outputs are
        // left out.
        QTest::newRow("no outputs: 84 beyond" + r) << 84 << true << role << 0 << -1;
    }
}

void tst_channelnumbering::decode()
{
    QFETCH(int, position);
    QFETCH(bool, withoutOutputs);
    QFETCH(int, role);
    // A local options object carries the role, so the rows leave the global settings alone.
    cSystemOptions options;
    options.TypeModbusRTU = role;
    const ChannelId id = options.getChannelIdentifierFromChannelList(position, withoutOutputs);
    QTEST(int(id.first), "kind");
    QTEST(id.second, "index");
}

void tst_channelnumbering::encode_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("withoutOutputs");
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("position");

    for (int role : { 0, 1, 2 }) {
        const QByteArray r = " role " + QByteArray::number(role);
        const bool master = role == 2;
        // Index 3 is given on purpose: with kind 0 the index has no influence and the result is
        // position 0.
        QTest::newRow("none" + r) << 0 << 3 << false << role << 0;
        QTest::newRow("analog 0" + r) << 1 << 0 << false << role << 1;
        QTest::newRow("analog 23, no outputs" + r) << 1 << 23 << true << role << 24;
        // A counter has no block of its own and takes the place of the analog input with the same
        // index: 5 + 1 = 6.
        QTest::newRow("counter of analog 5" + r) << 6 << 5 << false << role << 6;
        QTest::newRow("freq 0" + r) << 3 << 0 << false << role << 25;
        QTest::newRow("freq 35, no outputs" + r) << 3 << 35 << true << role << 60;
        QTest::newRow("output 0" + r) << 5 << 0 << false << role << 61;
        QTest::newRow("output 23" + r) << 5 << 23 << false << role << 84;
        // An output has no place in a list without outputs, so it falls back to position 0 and not
        // to the place of some other channel.
        QTest::newRow("output, no outputs" + r) << 5 << 2 << true << role << 0;
        // The Modbus block starts at 85, so index 3 gives 85 + 3 = 88 for role 2. The other roles
        // get 0.
        QTest::newRow("Modbus 3" + r) << 4 << 3 << false << role << (master ? 88 : 0);
        QTest::newRow("Modbus 0, no outputs" + r) << 4 << 0 << true << role << (master ? 61 : 0);
        QTest::newRow("computed 0" + r) << 2 << 0 << false << role << 91;
        QTest::newRow("computed 7" + r) << 2 << 7 << false << role << 98;
        QTest::newRow("computed 0, no outputs" + r) << 2 << 0 << true << role << 67;
        QTest::newRow("unknown kind" + r) << 11 << 0 << false << role << 0;
    }
}

void tst_channelnumbering::encode()
{
    QFETCH(int, kind);
    QFETCH(int, index);
    QFETCH(bool, withoutOutputs);
    QFETCH(int, role);
    cSystemOptions options;
    options.TypeModbusRTU = role;
    // The two overloads, one with separate arguments and one with a pair, must agree on every row.
    QTEST(
        options.getComboIndexFromChannelIndex(index, InputTypes(kind), withoutOutputs), "position");
    QTEST(options.getComboIndexFromChannelIndex(ChannelId(InputTypes(kind), index), withoutOutputs),
        "position");
}

void tst_channelnumbering::roundTrip()
{
    // Every position of either list decodes to a channel that encodes back to
    // it, or to no channel.
    for (int role : { 0, 1, 2 }) {
        cSystemOptions options;
        options.TypeModbusRTU = role;
        for (bool withoutOutputs : { false, true }) {
            // Running to 99 goes past the end of both lists, whose last positions are 98 and 74,
            // so positions beyond the end are covered as well.
            for (int position = 0; position < 100; ++position) {
                const ChannelId id
                    = options.getChannelIdentifierFromChannelList(position, withoutOutputs);
                const int back = options.getComboIndexFromChannelIndex(id, withoutOutputs);
                // A position without a channel comes back as 0, not as itself: 85 in role 0
                // decodes to none and encodes to 0.
                QVERIFY2(id.first == TypeNone ? back == 0 : back == position,
                    qPrintable(QStringLiteral("role %1, %2, position %3")
                                   .arg(role)
                                   .arg(withoutOutputs)
                                   .arg(position)));
            }
        }
    }
    // The counter of analog input 5 sits at 6, which is analog input 5.
    cSystemOptions options;
    // Counters are the one-way case: encoding gives the analog input's position, and decoding that
    // position returns the analog kind.
    QCOMPARE(options.getComboIndexFromChannelIndex(5, TypeCounter, false), 6);
    QCOMPARE(options.getChannelIdentifierFromChannelList(6, false), ChannelId(TypeAnalog, 5));
}

void tst_channelnumbering::pickerTexts_data()
{
    QTest::addColumn<int>("role");
    QTest::addRow("role 0") << 0;
    QTest::addRow("role 1") << 1;
    QTest::addRow("role 2") << 2;
}

void tst_channelnumbering::pickerTexts()
{
    QFETCH(int, role);
    cSystemOptions options;
    options.TypeModbusRTU = role;
    const QString none = QStringLiteral("ОТСУТСТВУЕТ");

    const QStringList full = cChannelNumbering::formChannelsList(options, false);
    // One entry for no choice plus 24 + 36 + 24 + 6 + 8 places makes 99. The size is the same in
    // every role, since unused places are kept.
    QCOMPARE(full.size(), 99);
    QCOMPARE(full.at(0), QStringLiteral("НЕ ВЫБРАН"));
    QCOMPARE(full.at(1), QStringLiteral("T1 (AIn1) | ВКЛ."));
    QCOMPARE(full.at(2), QStringLiteral("T2 (AIn2) | ОТКЛ."));
    QCOMPARE(full.at(24), QStringLiteral("T24 (AIn24) | ОТКЛ."));
    // No frequency inputs, outputs, Modbus or computed channels on this
    // device: every later place keeps its position as a placeholder.
    for (int p = 25; p <= 98; ++p)
        QCOMPARE(full.at(p), none);

    const QStringList withoutOutputs = cChannelNumbering::formChannelsList(options, true);
    // 99 less the 24 outputs. The first 25 entries lie before the removed block, so they must
    // match the full list exactly.
    QCOMPARE(withoutOutputs.size(), 75);
    QCOMPARE(withoutOutputs.mid(0, 25), full.mid(0, 25));
    for (int p = 25; p <= 74; ++p)
        QCOMPARE(withoutOutputs.at(p), none);
}

void tst_channelnumbering::pickerTextsOfEveryKind()
{
    // Returns the pointer with its own type, so the result can go straight into the typed list of
    // each kind.
    auto named = [](auto* c, const char* name, bool on) {
        c->setName(QString::fromUtf8(name));
        c->enabled = on;
        return c;
    };
    {
        // Each list has its own lock, and each block releases its lock before the next one is
        // taken, so no two are held together and all are free when the texts are built.
        cRankedLocker lock(&mListFreq);
        listFreq.append(named(new cFreqChannel(), "F1", true));
    }
    {
        cRankedLocker lock(&mListAnalogOut);
        listAnalogOut.append(named(new analogOutput(), "AO1", true));
        listAnalogOut.append(named(new analogOutput(), "AO2", false));
    }
    {
        cRankedLocker lock(&mListModbus);
        listMbChannels.append(named(new cMb_channel(), "M1", true));
    }
    {
        cRankedLocker lock(&mListMath);
        listMath.append(named(new cMathChannel(), "Sum", true));
    }
    cSystemOptions options;
    // Role 2 is needed for the Modbus channel to have a place in the list at 85.
    options.TypeModbusRTU = 2;
    const QStringList full = cChannelNumbering::formChannelsList(options, false);
    QCOMPARE(full.size(), 99);
    // Every kind with a state reads ") | " before it.
    QCOMPARE(full.at(1), QStringLiteral("T1 (AIn1) | ВКЛ."));
    QCOMPARE(full.at(25), QStringLiteral("F1 (Freq1) | ВКЛ."));
    QCOMPARE(full.at(61), QStringLiteral("AO1 (AOut1) | ВКЛ."));
    QCOMPARE(full.at(62), QStringLiteral("AO2 (AOut2) | ОТКЛ."));
    QCOMPARE(full.at(85), QStringLiteral("M1 (Modbus1) | ВКЛ."));
    // A computed channel shows no state, although this one is enabled.
    QCOMPARE(full.at(91), QStringLiteral("Sum (Math1)"));
}

void tst_channelnumbering::liveChannelLookup()
{
    // QCOMPARE needs both sides to have the same type, hence the cast to the base class pointer.
    QCOMPARE(cChannelNumbering::getChannelFromChannelIndex(TypeAnalog, 0),
        static_cast<cParrentChannel*>(listAnalogIn.at(0)));
    // A counter lookup returns the analog input object itself, because both kinds share one list.
    QCOMPARE(cChannelNumbering::getChannelFromChannelIndex(ChannelId(TypeCounter, 23)),
        static_cast<cParrentChannel*>(listAnalogIn.at(23)));
    // A lookup that finds nothing gives null. With 24 inputs, 24 is the first index past the end,
    // and the kinds that init() leaves empty give null even for index 0.
    QVERIFY(!cChannelNumbering::getChannelFromChannelIndex(TypeAnalog, 24));
    QVERIFY(!cChannelNumbering::getChannelFromChannelIndex(TypeAnalog, -1));
    QVERIFY(!cChannelNumbering::getChannelFromChannelIndex(TypeNone, 0));
    QVERIFY(!cChannelNumbering::getChannelFromChannelIndex(TypeMath, 7));
    QVERIFY(!cChannelNumbering::getChannelFromChannelIndex(TypeFreq, 0));
    QVERIFY(!cChannelNumbering::getChannelFromChannelIndex(TypeModbus, 0));
    QVERIFY(!cChannelNumbering::getChannelFromChannelIndex(TypeAnalogOut, 0));
    QVERIFY(!cChannelNumbering::getChannelFromChannelIndex(InputTypes(7), 0));
    QCOMPARE(cChannelLists::channelCount(TypeAnalog), 24);
    QCOMPARE(cChannelLists::channelCount(TypeMath), 0);
}

void tst_channelnumbering::accessorRunsUnderTheListLock()
{
    bool ran = false;
    bool lockedDuring = false;
    // withChannel() returns true when the channel exists and the function was run on it. The flags
    // are captured by reference so they can be checked after the lock is gone.
    QVERIFY(cChannelLists::withChannel(TypeAnalog, 3, [&](cParrentChannel& channel) {
        ran = true;
        // A failed comparison leaves only the lambda, not the test. lockedDuring then stays false,
        // so the check after the call stops the test.
        QCOMPARE(channel.name, QStringLiteral("T4"));
        // Another thread cannot take the list while the function runs.
        lockedDuring = !mListAnalogIn.tryLock();
        // If the try did get the lock, it has to be given back here, or the list would stay locked
        // for the code that follows.
        if (!lockedDuring)
            mListAnalogIn.unlock();
    }));
    QVERIFY(ran);
    QVERIFY(lockedDuring);
    // Released afterwards.
    QVERIFY(mListAnalogIn.tryLock());
    mListAnalogIn.unlock();

    // Reset so that the calls below can show that the function is not run for an index past the
    // end or for an empty list.
    ran = false;
    QVERIFY(!cChannelLists::withChannel(TypeAnalog, 24, [&](cParrentChannel&) { ran = true; }));
    QVERIFY(!cChannelLists::withChannel(TypeMath, 0, [&](cParrentChannel&) { ran = true; }));
    QVERIFY(!ran);

    QStringList names;
    // Asking for counters walks the analog inputs, with an index that starts at 0 while the names
    // start at T1.
    cChannelLists::forEachChannel(TypeCounter, [&](int index, cParrentChannel& channel) {
        QCOMPARE(channel.name, QStringLiteral("T%1").arg(index + 1));
        names << channel.name;
    });
    // Without this count the test would pass even if the function were never called, since the
    // comparisons sit inside it.
    QCOMPARE(names.size(), 24);
}

QTEST_MAIN(tst_channelnumbering)
#include "tst_channelnumbering.moc"
