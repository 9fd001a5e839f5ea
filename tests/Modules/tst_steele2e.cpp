/*
 * Runs the recorder core against a simulated bus of three modules and follows one measurement
 * through it. The test tells the simulator to measure, then reads the outcome from three sides:
 * the core's global lists and signals, the simulator's own register values and the bus frames it
 * recorded. Clock, edition flag and simulator are set up before the core is built, because the
 * core works from all three. The core is shut down and the thread pool emptied before the
 * process-wide settings are put back.
 */
#include "Channels/Tablo.h"
#include "Channels/cRelay.h"
#include "Channels/cSteel.h"
#include "Core/registry.h"
#include "Drivers/cClock.h"
#include "LookupTable/cRegistersMap.h"
#include "Modules/cDevice.h"
#include "Modules/cRecorderCore.h"
#include "support/LogCapture.h"
#include "support/SimBus.h"
#include "support/TempRoot.h"

#include <QtTest>

// A probe measurement of the simulated STEEL module through the real bus
// worker and parser on a pseudo-terminal pair: pause and release, the ordered
// read-out, the relays, the measurement file and its log line.
class tst_steele2e : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { cRegistersMap::initMap(); }
    void probeMeasurementEndToEnd();
};

namespace {

// Gives the text after "ok ", trimmed, so "ok 1800" yields "1800". A refused command yields an
// empty string, which lets the retrying comparisons ask again until the value appears.
QString simValue(SimBus& sim, const QString& what)
{
    const QString answer = sim.command(QStringLiteral("get ") + what);
    return answer.startsWith(QLatin1String("ok ")) ? answer.mid(3).trimmed() : QString();
}

// Reads the state the program asked for, not the one the module confirmed. The list lock is held
// because the core's own threads run meanwhile; an index past the end reads as off.
bool relayOn(int index)
{
    cRankedLocker locker(&mListRelay);
    return index < listRelays.size() && listRelays.at(index)->requestedState;
}

} // namespace

void tst_steele2e::probeMeasurementEndToEnd()
{
    TempRoot root;
    LogCapture log;
    // The clock stands still at this moment, so the name of the measurement file can be predicted
    // to the second.
    cManualClock clock(QDateTime(QDate(2020, 7, 29), QTime(14, 5, 9)));
    cClock::setInstance(&clock);
    SimBus sim({ QStringLiteral("1=8RP"), QStringLiteral("2=STEEL"), QStringLiteral("3=TABLO") });
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));

    systemOptions.TypeRavelstock = 1;
    cDevice::setTimeScale(0.2);
    {
        cRecorderCore core;
        core.startBus(sim.devicePath());
        core.startParser();
        core.createModules();
        core.createRelays();
        core.createSteel();
        core.startDetection(1, 100);

        QTRY_VERIFY_WITH_TIMEOUT(listSteel.at(1)->IsEnable(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(listTablo.at(1)->enabled, 20000);
        cSteel* input = listSteel.at(1);
        QCOMPARE(input->moduleSlot, 2);
        QCOMPARE(input->moduleChannel, 2);
        QCOMPARE(steelTechName(*input->technology), QStringLiteral("Group 2"));
        {
            cRankedLocker locker(&mListSteel);
            // Relay k gets index k. The checks below then tell the states apart: relay 1 is on
            // when ready, 2 while measuring and 3 for the result pulse.
            for (int k = 0; k < 4; ++k)
                input->relays[k] = qint8(k); // the 8RP in slot 1
        }
        // The configuration reached the module; it reports ready.
        QTRY_COMPARE_WITH_TIMEOUT(simValue(sim, "2 chan2SensorType"), QStringLiteral("1"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(simValue(sim, "2 chan2HiTemp"), QStringLiteral("1800"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(relayOn(1), 10000);

        // Both spies have to exist before the measurement is ordered, since a spy records only
        // what is emitted after its creation. The frame mark likewise keeps the configuration
        // traffic out of the read-out check.
        QSignalSpy pause(input, &cSteel::signalDevicesPause);
        QSignalSpy stored(input, &cSteel::measurementStored);
        sim.markFrames();
        QVERIFY(sim.send(QStringLiteral("measure 2 2 3 2")));
        QTRY_VERIFY_WITH_TIMEOUT(relayOn(2), 10000); // measuring
        QVERIFY(!relayOn(1));
        QTRY_VERIFY_WITH_TIMEOUT(relayOn(3), 15000); // result pulse
        QVERIFY(!relayOn(2));
        // The wait counts only a signal that arrives after this call, so the file has to be stored
        // later than the moment the result relay was seen on.
        QVERIFY(stored.wait(15000));
        QTRY_VERIFY_WITH_TIMEOUT(!relayOn(3), 10000); // the pulse ends
        QTRY_VERIFY_WITH_TIMEOUT(relayOn(1), 10000); // acknowledged: ready again

        QCOMPARE(pause.count(), 2);
        QCOMPARE(pause.at(0).at(0).toInt(), 1);
        QCOMPARE(pause.at(0).at(1).toBool(), true);
        QCOMPARE(pause.at(1).at(1).toBool(), false);

        // The read-out of channel 2 in order, each request once (the
        // worker's own repetitions merged), then the acknowledgement.
        QList<int> order;
        bool readout = false;
        for (const SimFrame& f : sim.framesSinceMark()) {
            if (f.reply || f.slave != 2 || f.address < 7000 || f.address >= 8000)
                continue;
            if (f.function == 3 && f.address == 7002)
                readout = true; // the EMF is read only in the read-out
            if (!readout)
                continue;
            // Writes are kept as negative numbers: function 16 at 7020 becomes -7020 and cannot be
            // taken for a read of the same register.
            const int item = f.function == 16 ? -f.address : f.address;
            // Only neighbouring repeats are merged. A run of 7004, 7004 counts once, while 7004,
            // 7006, 7004 stays as three entries and fails the comparison.
            if (order.isEmpty() || order.last() != item)
                order << item;
            if (item == -7020)
                break;
        }
        // Seven single steps come first, then ten blocks whose addresses lie 64 apart, from 7051
        // to 7627, and the write last.
        const QList<int> expected { 7002, 7004, 7006, 7008, 7010, 7012, 7013, 7051, 7115, 7179,
            7243, 7307, 7371, 7435, 7499, 7563, 7627, -7020 };
        QCOMPARE(order, expected);

        const QString path = stored.first().at(1).toString();
        QCOMPARE(
            QFileInfo(path).fileName(), QStringLiteral("steel_Group 2-2020_07_29-14_05_09.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QFile golden(QStringLiteral(RAVELSTOCK_SOURCE_DIR)
            + QStringLiteral("/tests/support/steel/steel_Group 2-2020_07_29-14_05_09.json"));
        QVERIFY(golden.open(QIODevice::ReadOnly));
        // The files are compared byte by byte, so a changed key order or number format fails here
        // as well as a changed value.
        QCOMPARE(file.readAll(), golden.readAll());
        QVERIFY(log.contains(
            QStringLiteral("Group 2 - №1: 1610 °C, 152 mV, 28 ppm - ОШИБКА ТП"), 4, 1));
        QCOMPARE(simValue(sim, "2 chan2VerificationRead"), QStringLiteral("3"));
        QCOMPARE(input->phase, 0);
        // Board 2 (channel 1 of the TABLO) kept the result's temperature and
        // shows the ready state again; board 1 shows its ready input.
        QTRY_COMPARE_WITH_TIMEOUT(simValue(sim, "3 chan1TempValue"), QStringLiteral("1610"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(simValue(sim, "3 chan1Status1Row"), QStringLiteral("2"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(simValue(sim, "3 chan0Status1Row"), QStringLiteral("2"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(
            simValue(sim, "3 chan2Status1Row"), QStringLiteral("32"), 10000); // input off
        core.shutdown();
    }
    // Pool tasks have to end before the clock is taken away, because the clock is a local object
    // of this function.
    QThreadPool::globalInstance()->waitForDone();
    systemOptions.TypeRavelstock = 0;
    cDevice::setTimeScale(1.0);
    cClock::setInstance(nullptr);
}

QTEST_MAIN(tst_steele2e)
#include "tst_steele2e.moc"
