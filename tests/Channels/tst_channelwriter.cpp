/*
 * Checks that a channel in a list can be changed through its setters while the list mutex is held,
 * and that a bare change ends the program. The executable plays both parts: the test side composes
 * a case line and starts a child through ChildCase, and main() in the child sees the line in the
 * environment and runs that one case instead of the tests. The child fills one list, calls one
 * setter with or without the lock, and reports through its exit code or its abort. Two further
 * tests call setters in-process on channels that belong to no list.
 */
#include "Channels/ChannelOptions.h"
#include "Channels/analogOutput.h"
#include "Channels/cChannelLists.h"
#include "Channels/cFreqChannel.h"
#include "Channels/cMathChannel.h"
#include "Channels/cMb_channel.h"
#include "Core/registry.h"
#include "support/ChildCase.h"
#include "support/KindChannels.h"

#include <QtTest>

#include <functional>
#include <map>

// A channel's settings are written with its list mutex held; in the lock-rank
// builds every setter checks it. Each case runs in a child process, as an
// abort ends the program.

namespace {

// Both sides use this name: runChild() passes it on with the case line, and main() reads it to
// tell whether it is the child.
const char* caseVariable = "RAVELSTOCK_CHANNELWRITER_CASE";

using Write = std::function<void(cParrentChannel&)>;

// One write through each setter of the shared settings.
const std::map<QString, Write>& writes()
{
    // The keys are also the test row names and the second word of a case line, which is split at
    // spaces, so a key must not contain one. A new entry is picked up by the tests that loop over
    // this table.
    static const std::map<QString, Write> table {
        { "name", [](cParrentChannel& c) { c.setName(QStringLiteral("Печь")); } },
        { "units", [](cParrentChannel& c) { c.setUnits(QStringLiteral("°C")); } },
        { "number", [](cParrentChannel& c) { c.setNumber(7); } },
        { "slot", [](cParrentChannel& c) { c.setSlot(3); } },
        { "slotChannel", [](cParrentChannel& c) { c.setSlotChannel(2); } },
        { "valueType", [](cParrentChannel& c) { c.setValueType(1); } },
        { "higherMeasLimit", [](cParrentChannel& c) { c.setHigherMeasLimit(250); } },
        { "lowerMeasLimit", [](cParrentChannel& c) { c.setLowerMeasLimit(-50); } },
        { "higherSignalLimit", [](cParrentChannel& c) { c.setHigherSignalLimit(20); } },
        { "lowerSignalLimit", [](cParrentChannel& c) { c.setLowerSignalLimit(4); } },
        { "dempher", [](cParrentChannel& c) { c.setDempher(5); } },
        { "precision", [](cParrentChannel& c) { c.setPrecision(1); } },
        { "bufferSize", [](cParrentChannel& c) { c.setBufferSize(120); } },
        { "updatePeriod", [](cParrentChannel& c) { c.setUpdatePeriod(1.0); } },
    };
    return table;
}

template <typename T> void put(QList<T*>& list, cRankedMutex& mutex)
{
    cRankedLocker locker(&mutex);
    list.append(new T());
    // From here on the setters of this channel have a mutex to check. It is linked while that
    // mutex is held, so the channel is not reachable through the list half set up.
    list.last()->setListMutex(&mutex);
}

// Puts one channel of the kind in its list (the mutex the setters check is
// set there, as where the program fills a list).
void fillList(InputTypes kind)
{
    switch (kind) {
    case TypeAnalog:
        return put(listAnalogIn, mListAnalogIn);
    case TypeFreq:
        return put(listFreq, mListFreq);
    case TypeAnalogOut:
        return put(listAnalogOut, mListAnalogOut);
    case TypeMath:
        return put(listMath, mListMath);
    case TypeModbus:
        return put(listMbChannels, mListModbus);
    default:
        break;
    }
}

// Lets the pointer outlive the lock on purpose: the mutex is free again on return, which is the
// state the bare case needs. This works because the child has no other thread that could remove
// the channel. Returns null when the list has no channel at index 0.
cParrentChannel* unlockedChannel(InputTypes kind)
{
    cParrentChannel* found = nullptr;
    cChannelLists::withChannel(kind, 0, [&](cParrentChannel& c) { found = &c; });
    return found;
}

// The child: RAVELSTOCK_CHANNELWRITER_CASE = "<kind> <setter> <locked|bare>".
// Returns 0 when the write ran to its end, 2 when it did not take effect.
int runCase(const QString& caseLine)
{
    const QStringList parts = caseLine.split(QLatin1Char(' '));
    // Exit code 3 marks a case that could not be set up: a malformed line, an unknown setter or no
    // channel. It keeps such mistakes apart from a write that did not happen.
    if (parts.size() != 3)
        return 3;
    const InputTypes kind = InputTypes(parts.at(0).toInt());
    const auto write = writes().find(parts.at(1));
    if (write == writes().end())
        return 3;
    fillList(kind);
    if (parts.at(2) == QLatin1String("locked")) {
        // Stays false if modify() does not call the function, so a skipped write shows up as code
        // 2 rather than as success.
        bool ran = false;
        cChannelLists::modify(kind, 0, [&](cParrentChannel& c) {
            write->second(c);
            ran = true;
        });
        KindChannels::clear();
        return ran ? 0 : 2;
    }
    cParrentChannel* channel = unlockedChannel(kind);
    if (!channel)
        return 3;
    // With checking built in, the process ends inside this call. Without it the write goes through
    // and the child returns 0, which is why the tests for bare writes are skipped in such builds.
    write->second(*channel); // past cChannelLists::modify: must not pass
    return 0;
}

ChildCase runChild(const QString& caseLine)
{
    return ChildCase::run(caseVariable, caseLine);
}

QString caseLine(InputTypes kind, const QString& setter, const char* how)
{
    // The kind travels as a number because runCase() reads it back with toInt(). For example,
    // setter "name" with "bare" gives the kind's number followed by "name bare".
    return QStringLiteral("%1 %2 %3").arg(int(kind)).arg(setter, QLatin1String(how));
}

} // namespace

class tst_channelwriter : public QObject
{
    Q_OBJECT

private slots:
    void unlockedSetterEndsTheProgram_data();
    void unlockedSetterEndsTheProgram();
    void everyKindIsChecked_data();
    void everyKindIsChecked();
    void settersUnderModifyRun_data();
    void settersUnderModifyRun();
    void settersTakeEffect();
    void channelInNoListIsFree();
};

void tst_channelwriter::unlockedSetterEndsTheProgram_data()
{
    QTest::addColumn<QString>("setter");
    for (const auto& w : writes())
        QTest::newRow(qPrintable(w.first)) << w.first;
}

void tst_channelwriter::unlockedSetterEndsTheProgram()
{
    if (!cRankedMutex::checked())
        QSKIP("built without RAVELSTOCK_LOCK_RANKS");
    QFETCH(QString, setter);
    const ChildCase r = runChild(caseLine(TypeAnalog, setter, "bare"));
    QVERIFY2(r.crashed, qPrintable(r.errors));
    // A crash alone could have another cause, so the message must also name the mutex that was not
    // held.
    QVERIFY2(r.errors.contains(QLatin1String("changing a channel without holding mListAnalogIn")),
        qPrintable(r.errors));
}

void tst_channelwriter::everyKindIsChecked_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("mutex");
    QTest::newRow("analog input") << int(TypeAnalog) << "mListAnalogIn";
    QTest::newRow("frequency input") << int(TypeFreq) << "mListFreq";
    QTest::newRow("analog output") << int(TypeAnalogOut) << "mListAnalogOut";
    QTest::newRow("computed") << int(TypeMath) << "mListMath";
    QTest::newRow("Modbus") << int(TypeModbus) << "mListModbus";
}

void tst_channelwriter::everyKindIsChecked()
{
    if (!cRankedMutex::checked())
        QSKIP("built without RAVELSTOCK_LOCK_RANKS");
    QFETCH(int, kind);
    QFETCH(QString, mutex);
    // One setter is enough here: the other test goes through all of them on analog inputs, and
    // what differs between kinds is the mutex each list links to its channels.
    const ChildCase r = runChild(caseLine(InputTypes(kind), QStringLiteral("name"), "bare"));
    QVERIFY2(r.crashed, qPrintable(r.errors));
    QVERIFY2(r.errors.contains(mutex), qPrintable(r.errors));
}

void tst_channelwriter::settersUnderModifyRun_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("setter");
    // The full set of setters runs on analog inputs, and the other kinds get one row each to show
    // that modify() takes the mutex their channels check.
    for (const auto& w : writes())
        QTest::newRow(qPrintable(QStringLiteral("analog input, ") + w.first))
            << int(TypeAnalog) << w.first;
    QTest::newRow("frequency input, name") << int(TypeFreq) << "name";
    QTest::newRow("analog output, name") << int(TypeAnalogOut) << "name";
    QTest::newRow("computed, name") << int(TypeMath) << "name";
    QTest::newRow("Modbus, name") << int(TypeModbus) << "name";
}

void tst_channelwriter::settersUnderModifyRun()
{
    QFETCH(int, kind);
    QFETCH(QString, setter);
    const ChildCase r = runChild(caseLine(InputTypes(kind), setter, "locked"));
    // Checked before the exit code, so that an abort is reported with the child's error output.
    // This test also runs in builds without lock checking, where the write must still succeed.
    QVERIFY2(!r.crashed, qPrintable(r.errors));
    QCOMPARE(r.exitCode, 0);
}

void tst_channelwriter::settersTakeEffect()
{
    ChannelOptions c;
    // The map runs in key order, so bufferSize is written before updatePeriod, and setting the
    // period computes the capacity anew. The 120 is therefore gone by the end and is not compared
    // below.
    for (const auto& w : writes())
        w.second(c);
    QCOMPARE(c.name, QStringLiteral("Печь"));
    QCOMPARE(c.units, QStringLiteral("°C"));
    QCOMPARE(c.number, 7);
    QCOMPARE(c.slot, 3);
    QCOMPARE(c.slotChannel, 2);
    QCOMPARE(c.valueType, 1);
    QCOMPARE(c.higherMeasLimit, 250.0);
    QCOMPARE(c.lowerMeasLimit, -50.0);
    QCOMPARE(c.higherSignalLimit, 20.0);
    QCOMPARE(c.lowerSignalLimit, 4.0);
    QCOMPARE(c.dempher, 5);
    QCOMPARE(c.precision, 1);
    // The setter takes seconds and the field holds milliseconds, so 1.0 becomes 1000.
    QCOMPARE(c.updatePeriod, 1000u);
}

// A channel no list holds yet (being built, or in a test) has no lock to
// check.
void tst_channelwriter::channelInNoListIsFree()
{
    cMathChannel c;
    c.setName(QStringLiteral("Math 1"));
    c.setBufferSize(42);
    QCOMPARE(c.name, QStringLiteral("Math 1"));
    QCOMPARE(c.bufferSize, 42);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString c = qEnvironmentVariable(caseVariable);
    // Decided before any test object exists: a child that went on to the tests would start
    // children of its own.
    if (!c.isEmpty())
        return runCase(c);
    tst_channelwriter test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_channelwriter.moc"
