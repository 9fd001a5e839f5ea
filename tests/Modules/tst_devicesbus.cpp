#include "Channels/ChannelOptions.h"
#include "Channels/Tablo.h"
#include "Channels/cRelay.h"
#include "Channels/cSteel.h"
#include "Core/registry.h"
#include "Drivers/worker.h"
#include "LookupTable/cRegistersMap.h"
#include "Modules/cDevice.h"
#include "Modules/cModuleComplement.h"
#include "Modules/cRecorderCore.h"
#include "Modules/parserObject.h"
#include "support/LogCapture.h"
#include "support/SimBus.h"
#include "support/TempRoot.h"

#include <QThread>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Module periods in tests: a fifth of the program's (watchdog 1.2 s, status
// 1 s, data 100 ms, constants 20 s).
constexpr double timeScale = 0.2;
const qint64 watchdogUs = qint64(6000 * timeScale) * 1000; // the 6 s watchdog, scaled

// The measurement road as the main window builds it, through the same core:
// the bus worker and the parser in threads of their own, the six module
// objects, the relays and the objects of the edition in the registry, and
// module detection on a timer.
class DevicesRig
{
public:
    // Without detection the test starts it itself (rig.core.startDetection).
    DevicesRig(const QString& device, int edition, double scale = timeScale, bool detection = true)
    {
        systemOptions.TypeRavelstock = edition;
        cDevice::setTimeScale(scale);
        core.startBus(device);
        core.startParser();
        core.createModules();
        core.createRelays();
        if (edition == 0)
            core.createAnalogInputs();
        else
            core.createSteel();
        if (detection)
            core.startDetection(edition, 100);
    }

    ~DevicesRig()
    {
        core.shutdown();
        // The core took back every object it made.
        QVERIFY(listDevice.isEmpty() && listRelays.isEmpty() && listAnalogIn.isEmpty()
            && listSteel.isEmpty() && listTablo.isEmpty() && slotTypes.isEmpty());
        systemOptions.TypeRavelstock = 0;
        cDevice::setTimeScale(1.0);
    }

    cRecorderCore core;
};

QList<SimFrame> requests(const QList<SimFrame>& frames, int slave)
{
    QList<SimFrame> out;
    for (const SimFrame& f : frames) {
        if (!f.reply && f.slave == slave)
            out << f;
    }
    return out;
}

// Start times of request rounds (a request and its repetitions) to one
// register: requests closer than mergeUs belong to one round (the worker
// repeats an unanswered request after 25 ms).
QList<qint64> rounds(const QList<SimFrame>& frames, int slave, int address, qint64 mergeUs = 300000)
{
    QList<qint64> out;
    for (const SimFrame& f : requests(frames, slave)) {
        if (f.function != 3 || f.address != address)
            continue;
        if (out.isEmpty() || f.timeUs - out.last() > mergeUs)
            out << f.timeUs;
    }
    return out;
}

qint64 medianGap(const QList<qint64>& times)
{
    QList<qint64> gaps;
    for (int i = 1; i < times.size(); ++i)
        gaps << times.at(i) - times.at(i - 1);
    if (gaps.isEmpty())
        return -1;
    std::sort(gaps.begin(), gaps.end());
    return gaps.at(gaps.size() / 2);
}

int registerValue(SimBus& bus, int slot, const char* name)
{
    const QString answer = bus.command(QStringLiteral("get %1 %2").arg(slot).arg(name));
    if (!answer.startsWith(QLatin1String("ok ")))
        return -1;
    return answer.mid(3).trimmed().toInt(nullptr, 0);
}

const int deviceTypeAddress = 24;

} // namespace

class tst_devicesbus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { cRegistersMap::initMap(); }
    void emptyBusIsProbedOnEverySlot();
    void moduleLifecycle();
    void channelsLiveBeforeTheFirstDetectionTick_data();
    void channelsLiveBeforeTheFirstDetectionTick();
    void lateModuleLeavesOthersFlowing();
    void moduleChangingTypeWhileRunning();
    void relaysRequestedAndConfirmed();
    void steelEditionSwitchesPersonality();
};

void tst_devicesbus::emptyBusIsProbedOnEverySlot()
{
    TempRoot root;
    SimBus sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    DevicesRig rig(sim.devicePath(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(rounds(sim.frames(), 6, deviceTypeAddress).size() >= 4, 30000);
    const QList<SimFrame> frames = sim.frames();
    for (int slave = 1; slave <= 6; ++slave) {
        const QList<qint64> probes = rounds(frames, slave, deviceTypeAddress);
        QVERIFY2(probes.size() >= 3, qPrintable(QString::number(slave)));
        // One probe per watchdog period (loosely: a loaded machine is slow).
        const qint64 gap = medianGap(probes);
        QVERIFY2(gap > watchdogUs / 2 && gap < 3 * watchdogUs, qPrintable(QString::number(gap)));
        // Nothing but probes goes to an empty slot.
        for (const SimFrame& f : requests(frames, slave))
            QCOMPARE(f.address, deviceTypeAddress);
    }
    QCOMPARE(slotTypes, (QList<int> { 0, 0, 0, 0, 0, 0 }));
}

void tst_devicesbus::moduleLifecycle()
{
    TempRoot root;
    LogCapture log;
    SimBus sim({ QStringLiteral("1=4AI") });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    DevicesRig rig(sim.devicePath(), 0);
    const QString on = QStringLiteral("Модуль 1 включен");
    const QString off = QStringLiteral("Модуль 1 выключен");

    QTRY_VERIFY_WITH_TIMEOUT(log.contains(on, 4, 5), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(slotTypes.at(0), 1, 10000);
    ChannelOptions* first = listAnalogIn.at(0);
    QTRY_VERIFY_WITH_TIMEOUT(!std::isnan(first->getCurrentValue()), 10000);
    for (int i = 0; i < 24; ++i) {
        QCOMPARE(listAnalogIn.at(i)->enabled, i < 4);
        QCOMPARE(listAnalogIn.at(i)->slot, i < 4 ? 1 : 0);
    }

    // Enough of the log for the gaps below: three rounds of each status read.
    auto statusRoundsSeen = [&sim] {
        const QList<SimFrame> log = sim.frames();
        for (int address : { 42, 45, 35 })
            if (rounds(log, 1, address).size() < 3)
                return false;
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(statusRoundsSeen(), 30000);
    // The first answered probe is followed at once by the constants block.
    const QList<SimFrame> frames = sim.frames();
    const QList<SimFrame> toSlot1 = requests(frames, 1);
    int firstAnswered = -1;
    for (int i = 0; i < toSlot1.size() && firstAnswered < 0; ++i) {
        if (toSlot1.at(i).address == deviceTypeAddress && toSlot1.at(i).note == QLatin1String("ok"))
            firstAnswered = i;
    }
    QVERIFY(firstAnswered >= 0 && firstAnswered + 1 < toSlot1.size());
    // The worker's repeats of that probe (its reply came late on a loaded
    // machine) belong to the same exchange.
    int next = firstAnswered + 1;
    while (next + 1 < toSlot1.size() && toSlot1.at(next).address == deviceTypeAddress
        && toSlot1.at(next).timeUs - toSlot1.at(next - 1).timeUs < 300000)
        ++next;
    QCOMPARE(toSlot1.at(next).address, 16);
    QCOMPARE(toSlot1.at(next).count, 19);

    // Data block every 100 ms, the three status reads every second. Timers slip
    // on a loaded machine, so the bounds are loose; the data block must still
    // come round more often than the status reads.
    const qint64 dataGap = medianGap(rounds(frames, 1, 0, 20000));
    QVERIFY2(dataGap > 40000 && dataGap < 1500000, qPrintable(QString::number(dataGap)));
    for (int address : { 42, 45, 35 }) {
        const qint64 statusGap = medianGap(rounds(frames, 1, address));
        QVERIFY2(statusGap > 500000 && statusGap < 6000000, qPrintable(QString::number(statusGap)));
        QVERIFY2(
            dataGap < statusGap, qPrintable(QStringLiteral("%1 %2").arg(dataGap).arg(statusGap)));
    }
    // The inputs handed to the module sent their settings to it.
    const unsigned short signalType
        = cRegistersMap::getOffsetByName(QStringLiteral("chan0SignalType"));
    auto settingsSent = [&sim, signalType] {
        const QList<SimFrame> sent = requests(sim.frames(), 1);
        return std::any_of(sent.begin(), sent.end(), [signalType](const SimFrame& f) {
            return f.function == 16 && f.address == signalType;
        });
    };
    QTRY_VERIFY_WITH_TIMEOUT(settingsSent(), 20000);

    // Silenced: off after two silent watchdog periods, inputs switched off.
    QVERIFY(sim.send(QStringLiteral("silent 1")));
    const qint64 silencedAt = SimBus::monotonicUs();
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(off, 4, 5), 20000);
    const qint64 offAfter = SimBus::monotonicUs() - silencedAt;
    QVERIFY2(
        offAfter > watchdogUs && offAfter < 5 * watchdogUs, qPrintable(QString::number(offAfter)));
    QCOMPARE(int(listDevice.at(0)->deviceType), 0);
    QTRY_COMPARE_WITH_TIMEOUT(slotTypes.at(0), 0, 10000);
    for (int i = 0; i < 4; ++i) {
        QVERIFY(!listAnalogIn.at(i)->enabled);
        QVERIFY(std::isnan(listAnalogIn.at(i)->getCurrentValue()));
    }

    // Answering again: announced again, inputs back.
    QVERIFY(sim.send(QStringLiteral("resume 1")));
    QTRY_COMPARE_WITH_TIMEOUT(log.texts().count(on), 2, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(first->enabled && !std::isnan(first->getCurrentValue()), 10000);
    QCOMPARE(log.texts().count(off), 1);
}

void tst_devicesbus::channelsLiveBeforeTheFirstDetectionTick_data()
{
    QTest::addColumn<bool>("answersLater");
    QTest::newRow("answered the start-up probe") << false;
    QTest::newRow("answers once detection runs") << true;
}

// Detection ticks once an hour here: a module's inputs must be live from its
// first answers all the same, whether it answered before detection started
// or after.
void tst_devicesbus::channelsLiveBeforeTheFirstDetectionTick()
{
    QFETCH(bool, answersLater);
    TempRoot root;
    SimBus sim({ QStringLiteral("1=4AI") });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    if (answersLater)
        QVERIFY(sim.send(QStringLiteral("silent 1")));
    DevicesRig rig(sim.devicePath(), 0, timeScale, false);
    if (!answersLater) // the module's polls run before detection does
        QTRY_VERIFY_WITH_TIMEOUT(listDevice.at(0)->isDataTimerActive(), 20000);
    rig.core.startDetection(0, 3600 * 1000);
    if (answersLater)
        QVERIFY(sim.send(QStringLiteral("resume 1")));
    ChannelOptions* first = listAnalogIn.at(0);
    QTRY_VERIFY_WITH_TIMEOUT(first->enabled && !std::isnan(first->getCurrentValue()), 20000);
    QCOMPARE(int(first->slot), 1);
    QCOMPARE(slotTypes.at(0), 1);
}

namespace {

// The entries of one slot's module in the log, "on" / "off", in order.
QStringList moduleEntries(LogCapture& log, int slot)
{
    QStringList out;
    for (const QString& text : log.texts()) {
        if (text == QStringLiteral("Модуль %1 включен").arg(slot))
            out << QStringLiteral("on");
        else if (text == QStringLiteral("Модуль %1 выключен").arg(slot))
            out << QStringLiteral("off");
    }
    return out;
}

} // namespace

// One module answering 200 ms late, far past the bus's 25 ms, at the
// program's own periods: the others' values keep coming (each new value
// within 3 s) and stay on; the late one is on again once it is quick again.
// Every module's entries alternate.
void tst_devicesbus::lateModuleLeavesOthersFlowing()
{
    TempRoot root;
    LogCapture log;
    SimBus sim({ QStringLiteral("1=4AI"), QStringLiteral("2=4AI"), QStringLiteral("3=4AI") });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    DevicesRig rig(sim.devicePath(), 0, 1.0);
    // The value of the first input handed to a slot's module, NaN while none
    // is (the inputs are handed out anew when a module goes).
    auto value = [](int slot) {
        for (ChannelOptions* c : listAnalogIn)
            if (c->enabled && c->slot == slot && c->slotChannel == 0)
                return c->getCurrentValue();
        return std::nan("");
    };
    QTRY_VERIFY_WITH_TIMEOUT(!std::isnan(value(3)), 20000);
    // The start-up settings of the inputs are through.
    QTRY_COMPARE_WITH_TIMEOUT(rig.core.busWorker()->queueSize(), 0, 20000);

    // The late one is the last: the inputs of the modules before it stay
    // theirs whether or not it is declared off meanwhile.
    QVERIFY(sim.send(QStringLiteral("delay 3 200")));
    // Two watchdog periods and more: 30 new values, each within 3 s.
    QElapsedTimer since;
    since.start();
    for (int fresh = 1; fresh <= 30 || since.elapsed() < 2 * 6000 + 1000; ++fresh) {
        QVERIFY(sim.send(QStringLiteral("value 1 0 %1").arg(fresh)));
        QVERIFY(sim.send(QStringLiteral("value 2 0 %1").arg(-fresh)));
        QTRY_VERIFY_WITH_TIMEOUT(value(1) == fresh && value(2) == -fresh, 3000);
    }

    QVERIFY(sim.send(QStringLiteral("delay 3 0")));
    QTRY_VERIFY_WITH_TIMEOUT(!std::isnan(value(3)), 20000);
    // Whether the late module was declared off (its late answers may have
    // been taken in time now and then), its entries alternate and it is on.
    const QString on = QStringLiteral("on");
    const QStringList late = moduleEntries(log, 3);
    QVERIFY(!late.isEmpty() && late.last() == on);
    for (int i = 0; i < late.size(); ++i)
        QVERIFY2(late.at(i) == (i % 2 ? QStringLiteral("off") : on), qPrintable(late.join(' ')));
    QCOMPARE(moduleEntries(log, 1), QStringList { on });
    QCOMPARE(moduleEntries(log, 2), QStringList { on });
}

void tst_devicesbus::moduleChangingTypeWhileRunning()
{
    TempRoot root;
    LogCapture log;
    SimBus sim({ QStringLiteral("1=4AI") });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    DevicesRig rig(sim.devicePath(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!std::isnan(listAnalogIn.at(0)->getCurrentValue()), 20000);

    // Another module in the slot before the watchdog notices a gap: its type
    // comes with the next probe, and the objects follow.
    QSignalSpy reported(&rig.core, &cRecorderCore::slotTypesChanged);
    QVERIFY(sim.send(QStringLiteral("unplug 1")));
    QVERIFY(sim.send(QStringLiteral("plug 1 8RP")));
    QTRY_COMPARE_WITH_TIMEOUT(int(listDevice.at(0)->deviceType), 2, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(slotTypes.at(0), 2, 10000);
    // The new types are reported (the main window sends them to the PC).
    QVERIFY(!reported.isEmpty());
    QCOMPARE(reported.last().at(0).toByteArray(), QByteArray("\x02\0\0\0\0\0", 6));
    for (int i = 0; i < 4; ++i)
        QVERIFY(!listAnalogIn.at(i)->enabled);
    for (int i = 0; i < 8; ++i) {
        QVERIFY(listRelays.at(i)->enable);
        QCOMPARE(int(listRelays.at(i)->slot), 1);
    }
    QCOMPARE(listDevice.at(0)->relayList().size(), 8);
    QVERIFY(listDevice.at(0)->channelList().isEmpty());
}

void tst_devicesbus::relaysRequestedAndConfirmed()
{
    TempRoot root;
    SimBus sim({ QStringLiteral("2=8RP") });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    DevicesRig rig(sim.devicePath(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(listRelays.at(7)->enable, 20000);
    QCOMPARE(int(listRelays.at(7)->slot), 2);
    QVERIFY(!listRelays.at(8)->enable);

    listRelays.at(0)->setState(true);
    listRelays.at(2)->setState(true);
    QVERIFY(!listRelays.at(0)->stateConfirmed);
    QTRY_COMPARE_WITH_TIMEOUT(registerValue(sim, 2, "RelayControl"), 5, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(
        listRelays.at(0)->stateConfirmed && listRelays.at(2)->stateConfirmed, 10000);
    QVERIFY(listRelays.at(0)->confirmedState);
    QVERIFY(listRelays.at(2)->confirmedState);
    QVERIFY(!listRelays.at(1)->confirmedState);

    // An inverse relay: off is the module's bit set.
    listRelays.at(0)->setState(false);
    listRelays.at(3)->inverse = true;
    QTRY_COMPARE_WITH_TIMEOUT(registerValue(sim, 2, "RelayControl"), 0x0C, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!listRelays.at(0)->confirmedState, 10000);
    QVERIFY(!listRelays.at(3)->confirmedState);
}

void tst_devicesbus::steelEditionSwitchesPersonality()
{
    TempRoot root;
    SimBus sim({ QStringLiteral("2=4AI") });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    DevicesRig rig(sim.devicePath(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(
        sim.command(QStringLiteral("type 2")), QStringLiteral("ok STEEL"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(int(listDevice.at(1)->deviceType), 3, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(listSteel.at(1)->IsEnable(), 10000);
    QCOMPARE(listSteel.at(0)->moduleSlot, 2);
    QCOMPARE(listSteel.at(0)->moduleChannel, 0);
    QCOMPARE(listSteel.at(1)->moduleSlot, 2);
    QCOMPARE(listSteel.at(1)->moduleChannel, 2);
    QVERIFY(!listSteel.at(2)->IsEnable());

    // The write sequence: access answer, access read-back, new personality,
    // type read; then the constants of the new module.
    QList<int> sequence;
    bool constantsSeen = false;
    for (const SimFrame& f : requests(sim.frames(), 2)) {
        if (f.address == 16)
            constantsSeen = true;
        else if (constantsSeen && (f.address == 500 || f.address == 44 || f.address == 48))
            sequence << f.address;
        else if (constantsSeen && f.address == deviceTypeAddress && !sequence.isEmpty())
            sequence << f.address;
        if (sequence.size() == 4)
            break;
    }
    QCOMPARE(sequence, (QList<int> { 500, 44, 48, deviceTypeAddress }));
    // One switch, not a loop.
    int switches = 0;
    for (const SimFrame& f : requests(sim.frames(), 2))
        switches += f.function == 16 && f.address == 48;
    QCOMPARE(switches, 1);
}

QTEST_GUILESS_MAIN(tst_devicesbus)
#include "tst_devicesbus.moc"
