/*
 * Drives Ustavka setpoints by hand and checks their condition, delayed output, relay request and
 * log lines. Tests put a value on an input with setValue(), then call check() or, for PID, advance
 * the manual clock and call timeoutPID(). In the threshold modes a crossing first changes
 * getFixState(), and only the end of the delay, or a direct call of timeoutToWorkRelay(), carries
 * it to getState() and the relay; a PID step does both at once. Relays, inputs, the clock, the
 * acknowledger and systemOptions are global, so cleanup() takes them down in a fixed order.
 */
#include "Channels/ChannelOptions.h"
#include "Channels/Ustavka.h"
#include "Channels/cAcknowledger.h"
#include "Channels/cRelay.h"
#include "Core/registry.h"
#include "Drivers/cClock.h"
#include "support/LogCapture.h"
#include "support/RegistryCleanup.h"
#include "support/SetpointRig.h"
#include "support/TempRoot.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// Stands for a channel without a value, and in the delay rows for a return step that is left out.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// Stands in for the acknowledgement boxes: records the requests.
class RecordingAcknowledger : public cAcknowledger
{
public:
    struct Request
    {
        Ustavka* setpoint;
        QString header;
        QString message;
    };
    // Only records: the request stays open until the test calls operatorAcknowledged() itself, so
    // the time before the answer can be checked.
    void requestAcknowledgement(
        Ustavka* setpoint, const QString& header, const QString& message) override
    {
        requests.append({ setpoint, header, message });
    }
    void forget(Ustavka* setpoint) override { forgotten.append(setpoint); }
    QList<Request> requests;
    QList<Ustavka*> forgotten;
};

using SetpointRig::setValue;

// "40:0 52.01:1" -> pairs of value and expected condition.
QList<QPair<double, bool>> parseSteps(const QString& steps)
{
    QList<QPair<double, bool>> out;
    for (const QString& step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList parts = step.split(QLatin1Char(':'));
        const double v = parts.at(0) == QLatin1String("nan") ? NaN : parts.at(0).toDouble();
        out.append({ v, parts.at(1) == QLatin1String("1") });
    }
    return out;
}

} // namespace

class tst_ustavka : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void conditionFollowsHysteresis_data();
    void conditionFollowsHysteresis();
    void delaySwitchesOrIsCancelled_data();
    void delaySwitchesOrIsCancelled();
    void pidSteps_data();
    void pidSteps();
    void pidWithoutValueSwitchesOff();
    void badSettingsAreRefused_data();
    void badSettingsAreRefused();
    void pidPeriodRefusedAndTimersOnlyWhenEnabled();
    void channelBinding();
    void deletedChannelIsNoChannel();
    void checkReassertsRelayUnlessDiagnostic();
    void twoSetpointsOnOneRelay();
    void enableAndDisableLogAndReleaseRelay();
    void acknowledgementPrecedesStateChanged();
    void reconfiguredControlledSetpointRunsAgain();

private:
    // Moves the clock before the step, because the controller takes its interval from the clock:
    // each call is a step of 0.5 s.
    void pidStep(Ustavka* u)
    {
        m_clock->advanceMSecs(500);
        u->timeoutPID();
    }
    // Builds a setpoint with level 50 and hysteresis 2, so its band is 48 to 52, and leaves
    // enabling it to the test. It belongs to m_setpoints and is deleted in cleanup(); a test that
    // deletes one itself must take it off the list first.
    Ustavka* makeSetpoint(Ustavka::TypeFixEnum fix, int relay = 0, int input = 0);

    std::unique_ptr<TempRoot> m_root;
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<cManualClock> m_clock;
    QList<Ustavka*> m_setpoints;
};

void tst_ustavka::init()
{
    m_root = std::make_unique<TempRoot>();
    m_log = std::make_unique<LogCapture>();
    // PID steps measure their interval on this clock.
    m_clock = std::make_unique<cManualClock>(QDateTime(QDate(2026, 3, 1), QTime(10, 0)));
    cClock::setInstance(m_clock.get());
    systemOptions.deviceMode = 0;
    // Gives relay indexes 0 to 47 and input indexes 0 and 1. The tests use 48 and 2 as the first
    // invalid ones, so changing these sizes means changing those rows.
    SetpointRig::addRelays(48);
    SetpointRig::addInputs(2);
}

void tst_ustavka::cleanup()
{
    // Deleting a setpoint calls forget() on the installed acknowledger. The one used in the test
    // is a local object that is already gone here if a check failed early, so it must be
    // uninstalled before the setpoints are deleted.
    Ustavka::setAcknowledger(nullptr);
    qDeleteAll(m_setpoints);
    m_setpoints.clear();
    cClock::setInstance(nullptr);
    m_clock.reset();
    deleteRegistryObjects();
    // A failed check leaves the test at once, possibly with diagnostic mode still set.
    systemOptions.deviceMode = 0;
    m_log.reset();
    m_root.reset();
}

Ustavka* tst_ustavka::makeSetpoint(Ustavka::TypeFixEnum fix, int relay, int input)
{
    auto* u = new Ustavka(nullptr);
    m_setpoints.append(u);
    u->setUstavka(QStringLiteral("U1"), input, TypeAnalog, fix, 50, 2, relay);
    return u;
}

void tst_ustavka::conditionFollowsHysteresis_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("steps");
    // Level 50, hysteresis 2: the band 48..52 keeps the condition.
    QTest::newRow("above: 52.0 keeps, 52.01 sets") << 0 << "40:0 52.0:0 52.01:1 60:1";
    // Both limits are strict. Going down, 48.0 and 50 keep the condition and only 47.99 clears it.
    QTest::newRow("above: 48.0 keeps, 47.99 clears") << 0 << "60:1 48.0:1 50:1 47.99:0 30:0";
    // A missing value keeps either state: true after 60, false after 47.
    QTest::newRow("above: NaN changes nothing") << 0 << "60:1 nan:1 47:0 nan:0";
    QTest::newRow("below: 47.99 sets") << 1 << "60:0 48.0:0 47.99:1 10:1";
    QTest::newRow("below: 52.01 clears") << 1 << "10:1 52.0:1 52.01:0";
    QTest::newRow("negative values") << 0 << "-100:0 51:0 52.5:1 -1:0";
}

void tst_ustavka::conditionFollowsHysteresis()
{
    QFETCH(int, mode);
    QFETCH(QString, steps);
    Ustavka* u = makeSetpoint(Ustavka::TypeFixEnum(mode));
    // A delay of 60000 ms cannot run out during the steps, so the condition may change at each of
    // them while the output stays off.
    u->setTimeUpdate(60000);
    u->setEnable(true);
    for (const auto& step : parseSteps(steps)) {
        setValue(0, step.first);
        u->check();
        QVERIFY2(u->getFixState() == step.second, qPrintable(QString::number(step.first)));
        // The output waits for the delay.
        QVERIFY(!u->getState());
    }
}

void tst_ustavka::delaySwitchesOrIsCancelled_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("trip");
    QTest::addColumn<double>("back"); // NaN: the condition stays
    QTest::addColumn<bool>("switched");
    QTest::addColumn<QString>("tripLine");
    QTest::addColumn<QString>("backLine");

    QTest::newRow("above, delay runs out") << 0 << 60.0 << NaN << true << "U1 | Сработка | 60.00"
                                           << "";
    // 40 lies below 48, so it ends the condition and calls off the pending delay. The return is
    // logged, but no relay line follows.
    QTest::newRow("above, condition goes back")
        << 0 << 60.0 << 40.0 << false << "U1 | Сработка | 60.00"
        << "U1 | Нормализация | 40.00";
    // 12.345 appears as 12.35, since the log line gives the value with two decimals.
    QTest::newRow("below, delay runs out") << 1 << 12.345 << NaN << true << "U1 | Сработка | 12.35"
                                           << "";
    QTest::newRow("below, condition goes back")
        << 1 << 12.345 << 55.0 << false << "U1 | Сработка | 12.35"
        << "U1 | Нормализация | 55.00";
}

void tst_ustavka::delaySwitchesOrIsCancelled()
{
    QFETCH(int, mode);
    QFETCH(double, trip);
    QFETCH(double, back);
    QFETCH(bool, switched);
    QFETCH(QString, tripLine);
    QFETCH(QString, backLine);

    // The delay runs on the test's clock.
    m_clock->driveTimers(true);
    // Starts on the normal side of either mode, 0 for above and 100 for below, so the first
    // check() starts no delay.
    setValue(0, mode == 0 ? 0 : 100);
    Ustavka* u = makeSetpoint(Ustavka::TypeFixEnum(mode), 4);
    u->setTimeUpdate(300);
    u->setEnable(true);
    QSignalSpy changed(u, &Ustavka::stateChanged);
    u->check();
    QVERIFY(!u->isDelayRunning());

    setValue(0, trip);
    u->check();
    QVERIFY(u->isDelayRunning());
    if (!std::isnan(back)) {
        setValue(0, back);
        u->check();
        QVERIFY(!u->isDelayRunning());
    }
    // One millisecond short of the 300 nothing has switched; the next one completes the delay.
    // After a cancelled delay the output must be off at both points.
    m_clock->advanceMSecs(299);
    QVERIFY(!u->getState());
    m_clock->advanceMSecs(1);
    QCOMPARE(u->getState(), switched);
    // Nothing more comes in three more delays.
    m_clock->advanceMSecs(3 * 300);
    QCOMPARE(u->getState(), switched);
    QCOMPARE(bool(listRelays.at(4)->requestedState), switched);
    QCOMPARE(changed.count(), switched ? 1 : 0);
    if (switched)
        QCOMPARE(changed.at(0).at(0).toBool(), true);

    // The order matters: enabling, the trip, a possible return, then the relay switching. The log
    // numbers relays from 1, so index 4 is РЕЛЕ5.
    QStringList expected { QStringLiteral("U1 | Включение уставки."), tripLine };
    if (!backLine.isEmpty())
        expected << backLine;
    if (switched)
        expected << QStringLiteral("U1 | Переключение РЕЛЕ5");
    QCOMPARE(m_log->texts(), expected);
    const auto entries = m_log->entries();
    for (const LogCapture::Entry& e : entries) {
        QCOMPARE(e.kind, 1);
        QCOMPARE(e.category, 2);
    }
}

void tst_ustavka::pidSteps_data()
{
    QTest::addColumn<float>("kp");
    QTest::addColumn<float>("ki");
    QTest::addColumn<float>("kd");
    QTest::addColumn<double>("level");
    // "value@ms:state": channel value, milliseconds since the last step, output.
    QTest::addColumn<QString>("steps");

    // The output is on when u >= 0, with the error taken as level minus value. With all gains 0, u
    // is 0 for 10 and for 90 alike, so it is on both times.
    QTest::newRow("all gains 0: always on") << 0.f << 0.f << 0.f << 50.0 << "10@500:1 90@500:1";
    QTest::newRow("proportional") << 1.f << 0.f << 0.f << 50.0 << "40@500:1 60@500:0 50@500:1";
    // Level 0 makes 0 a real reading, which must not be taken for a missing value.
    QTest::newRow("value exactly 0") << 1.f << 0.f << 0.f << 0.0 << "0@500:1 1@500:0 -1@500:1";
    // Integral 0.5, 0, -0.5: on, on (u = 0), off.
    QTest::newRow("integral") << 0.f << 1.f << 0.f << 50.0 << "49@500:1 51@500:1 51@500:0";
    // Clamped at +1: four steps of +0.5 leave 1 (not 2), so three steps of
    // -0.5 bring it below 0.
    QTest::newRow("integral clamped") << 0.f << 1.f << 0.f << 50.0
                                      << "49@500:1 49@500:1 49@500:1 49@500:1 51@500:1 51@500:1 "
                                         "51@500:0";
    // Derivative: (e - prev) / dt.
    QTest::newRow("derivative") << 0.f << 0.f << 1.f << 50.0 << "48@1000:1 49@1000:0 49@1000:1";
}

void tst_ustavka::pidSteps()
{
    QFETCH(float, kp);
    QFETCH(float, ki);
    QFETCH(float, kd);
    QFETCH(double, level);
    QFETCH(QString, steps);

    auto* u = new Ustavka(nullptr);
    m_setpoints.append(u);
    u->setUstavka(QStringLiteral("PID"), 0, TypeAnalog, Ustavka::FixPID, level, 0, 7);
    // A long period: the test takes the steps itself.
    u->setPID(kp, ki, kd, 10000);
    u->setEnable(true);
    QVERIFY(u->isPidRunning());
    QVERIFY(!u->isCheckRunning());
    // Exactly one space must separate the steps: empty parts are not skipped here, and one would
    // have no a.at(1).
    for (const QString& step : steps.split(QLatin1Char(' '))) {
        const QStringList a = step.split(QRegularExpression(QStringLiteral("[@:]")));
        setValue(0, a.at(0).toDouble());
        // The interval comes from this advance, not from the 10000 given to setPID(): an error of
        // 1 over 500 ms adds 0.5 to the integral. In the derivative row the errors 2, 1, 1 at one
        // second each give -1 at the second step, off, and 0 at the third, on.
        m_clock->advanceMSecs(a.at(1).toInt());
        u->timeoutPID();
        const bool on = a.at(2) == QLatin1String("1");
        // The PID step has no delay: condition, output and relay request agree right after
        // timeoutPID().
        QVERIFY2(u->getState() == on, qPrintable(step));
        QCOMPARE(u->getFixState(), on);
        QCOMPARE(bool(listRelays.at(7)->requestedState), on);
    }
    // The PID step writes no line.
    QCOMPARE(m_log->texts(), QStringList { QStringLiteral("PID | Включение уставки.") });
}

void tst_ustavka::pidWithoutValueSwitchesOff()
{
    auto* u = makeSetpoint(Ustavka::FixPID, 2);
    u->setPID(1, 0, 0, 10000);
    u->setEnable(true);
    // The error is 50 - 10 = 40, so u is 40 and the output is on.
    setValue(0, 10);
    pidStep(u);
    QVERIFY(u->getState());
    QVERIFY(listRelays.at(2)->requestedState);

    // A missing value switches the output and the relay request off at the very next step, whereas
    // the threshold modes keep their last state.
    setValue(0, NaN);
    pidStep(u);
    QVERIFY(!u->getState());
    QVERIFY(!u->getFixState());
    QVERIFY(!listRelays.at(2)->requestedState);

    // Back on first, so that the infinite value has an output to switch off.
    setValue(0, 10);
    pidStep(u);
    QVERIFY(u->getState());
    setValue(0, std::numeric_limits<double>::infinity());
    pidStep(u);
    QVERIFY(!u->getState());
    QVERIFY(!listRelays.at(2)->requestedState);
}

void tst_ustavka::badSettingsAreRefused_data()
{
    QTest::addColumn<float>("delay");
    QTest::addColumn<float>("delayKept");
    QTest::addColumn<int>("relay");
    QTest::addColumn<int>("relayKept");

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The rows sit on and beyond the limits: 100 and 60000 are taken as delays, 0 and 47 as relay
    // indexes. A refused delay leaves the initial 100 in place, a refused index ends as -1.
    QTest::newRow("50 ms, relay -1") << 50.f << 100.f << -1 << -1;
    QTest::newRow("70000 ms, relay 48") << 70000.f << 100.f << 48 << -1;
    QTest::newRow("NaN, relay -5") << nan << 100.f << -5 << -1;
    QTest::newRow("99.9 ms, relay 1000") << 99.9f << 100.f << 1000 << -1;
    QTest::newRow("100 ms, relay 0") << 100.f << 100.f << 0 << 0;
    QTest::newRow("60000 ms, relay 47") << 60000.f << 60000.f << 47 << 47;
    QTest::newRow("2500 ms, relay 12") << 2500.f << 2500.f << 12 << 12;
}

void tst_ustavka::badSettingsAreRefused()
{
    QFETCH(float, delay);
    QFETCH(int, relay);
    Ustavka u(nullptr);
    QCOMPARE(u.getTimeUpdate(), 100.f);
    u.setTimeUpdate(delay);
    QTEST(u.getTimeUpdate(), "delayKept");
    u.setNumRelay(relay);
    QTEST(u.getNumRelay(), "relayKept");

    // A refused relay index still lets the setpoint work, without relay lines.
    u.setUstavka(QStringLiteral("R"), 0, TypeAnalog, Ustavka::FixAbove, 50, 2, relay);
    u.setEnable(true);
    setValue(0, 70);
    u.check();
    // Takes the place of the delay running out, so the test need not wait for a timer.
    u.timeoutToWorkRelay();
    QVERIFY(u.getState());
    QFETCH(int, relayKept);
    const QString relayLine = QStringLiteral("R | Переключение РЕЛЕ%1").arg(relayKept + 1);
    QCOMPARE(m_log->texts().contains(relayLine), relayKept >= 0);
    // With relayKept at -1 no index matches, so no relay may be requested.
    for (int i = 0; i < listRelays.size(); ++i)
        QCOMPARE(bool(listRelays.at(i)->requestedState), i == relayKept);
}

void tst_ustavka::pidPeriodRefusedAndTimersOnlyWhenEnabled()
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Ustavka u(nullptr);
    u.setUstavka(QStringLiteral("P"), 0, TypeAnalog, Ustavka::FixPID, 50, 0, 1);
    QCOMPARE(u.getDT(), 0.5f);
    // Only the period is refused: getDT() stays 0.5 while the gains from the same call are still
    // taken, as Kp 1 and Kd 3 show below. 0.0004 is greater than zero and still refused.
    for (float bad : { 0.f, -1.f, nan, 0.0004f, std::numeric_limits<float>::infinity() }) {
        u.setPID(1, 2, 3, bad);
        QCOMPARE(u.getDT(), 0.5f);
    }
    QCOMPARE(u.getKp(), 1.f);
    QCOMPARE(u.getKd(), 3.f);
    // Disabled: setting the rule starts nothing.
    QVERIFY(!u.isPidRunning());
    u.setPID(1, 0, 0, 2);
    QCOMPARE(u.getDT(), 2.f);
    QVERIFY(!u.isPidRunning());
    QVERIFY(!u.isCheckRunning());

    u.setEnable(true);
    QVERIFY(u.isPidRunning());
    // A refused period on an enabled setpoint must leave the running timer and the earlier 2 in
    // place.
    u.setPID(1, 0, 0, 0);
    QCOMPARE(u.getDT(), 2.f);
    QVERIFY(u.isPidRunning());
    u.setEnable(false);
    QVERIFY(!u.isPidRunning());

    // Changing the mode of a disabled setpoint starts nothing either.
    u.setTypeFix(Ustavka::FixAbove);
    QVERIFY(!u.isCheckRunning());
    u.setEnable(true);
    QVERIFY(u.isCheckRunning());
    // On an enabled setpoint a mode change swaps the timers at once: the check timer stops and the
    // PID timer starts.
    u.setTypeFix(Ustavka::FixPID);
    QVERIFY(u.isPidRunning());
    QVERIFY(!u.isCheckRunning());
}

void tst_ustavka::channelBinding()
{
    Ustavka u(nullptr);
    QCOMPARE(u.getChannelType(), TypeNone);
    QCOMPARE(u.getChannelIndex(), -1);
    QVERIFY(!u.getChannel());

    u.setChannel(1, TypeAnalog);
    QCOMPARE(u.getChannelType(), TypeAnalog);
    QCOMPARE(u.getChannelIndex(), 1);
    QCOMPARE(u.getChannel(), static_cast<cParrentChannel*>(listAnalogIn.at(1)));

    // No such channel, no kind, a negative index: no channel at all.
    const QList<QPair<int, InputTypes>> none { { 2, TypeAnalog }, { 0, TypeNone },
        { -1, TypeAnalog }, { 0, InputTypes(9) }, { 0, TypeMath } };
    // The first pair also shows that a failed binding drops the valid one made above; the later
    // pairs start unbound. Index 2 is one past the two inputs, and init() adds analog inputs but
    // no TypeMath channel.
    for (const auto& c : none) {
        u.setChannel(c.first, c.second);
        QCOMPARE(u.getChannelType(), TypeNone);
        QCOMPARE(u.getChannelIndex(), -1);
        QVERIFY(!u.getChannel());
    }

    // Without a channel the check leaves everything as it is.
    u.setEnable(true);
    u.check();
    u.timeoutToWorkRelay();
    QVERIFY(!u.isDelayRunning());
    QVERIFY(!u.getState());
}

void tst_ustavka::deletedChannelIsNoChannel()
{
    Ustavka* above = makeSetpoint(Ustavka::FixAbove, 3, 1);
    Ustavka* pid = makeSetpoint(Ustavka::FixPID, 5, 1);
    pid->setPID(1, 0, 0, 10000);
    above->setEnable(true);
    pid->setEnable(true);
    setValue(1, 70);
    above->check();
    above->timeoutToWorkRelay();
    pidStep(pid);
    QVERIFY(above->getState());
    QVERIFY(!pid->getState()); // 50 - 70 < 0
    // Only the PID setpoint is stepped on 10, so the threshold one keeps its output, and both are
    // on when the channel goes.
    setValue(1, 10);
    pidStep(pid);
    QVERIFY(pid->getState());
    QVERIFY(listRelays.at(5)->requestedState);

    // The watched channel goes away; the setpoints must not touch it again.
    {
        cRankedLocker lock(&mListAnalogIn);
        delete listAnalogIn.takeAt(1);
    }
    QVERIFY(!above->getChannel());
    above->check();
    QVERIFY(!above->isDelayRunning());
    QVERIFY(above->getState()); // left as it was
    pidStep(pid);
    QVERIFY(!pid->getState());
    QVERIFY(!listRelays.at(5)->requestedState);
}

void tst_ustavka::checkReassertsRelayUnlessDiagnostic()
{
    Ustavka* u = makeSetpoint(Ustavka::FixAbove, 6);
    u->setEnable(true);
    setValue(0, 70);
    u->check();
    u->timeoutToWorkRelay();
    cRelay* relay = listRelays.at(6);
    QVERIFY(relay->requestedState);
    relay->setConfirmedState(true);
    QVERIFY(relay->stateConfirmed);

    // The module drops the relay and something asked it off: the check asks again.
    relay->setConfirmedState(false);
    relay->setState(false);
    u->check();
    QVERIFY(relay->requestedState);

    // In diagnostic mode the check leaves the relay to the operator.
    relay->setState(false);
    systemOptions.deviceMode = 1;
    u->check();
    QVERIFY(!relay->requestedState);
    systemOptions.deviceMode = 0;
    // Back in normal mode the still active output is enough for the check to ask again; no new
    // trip is needed.
    u->check();
    QVERIFY(relay->requestedState);
}

void tst_ustavka::twoSetpointsOnOneRelay()
{
    Ustavka* a = makeSetpoint(Ustavka::FixAbove, 0, 0);
    Ustavka* b = makeSetpoint(Ustavka::FixAbove, 0, 1);
    a->setEnable(true);
    b->setEnable(true);
    cRelay* relay = listRelays.at(0);

    setValue(0, 70);
    setValue(1, 10);
    a->check();
    b->check();
    a->timeoutToWorkRelay();
    QVERIFY(relay->requestedState);
    relay->setConfirmedState(true);
    // b does not want the relay, but a does: b's checks leave it on.
    for (int i = 0; i < 3; ++i) {
        b->check();
        a->check();
        QVERIFY(relay->requestedState);
        QVERIFY(relay->stateConfirmed);
    }
    // b trips too, then a returns to normal: still on for b.
    setValue(1, 80);
    b->check();
    b->timeoutToWorkRelay();
    setValue(0, 0);
    a->check();
    a->timeoutToWorkRelay();
    QVERIFY(!a->getState());
    QVERIFY(relay->requestedState);
    // Disabling b releases the relay: nobody wants it any more.
    b->setEnable(false);
    QVERIFY(!relay->requestedState);
    a->check();
    QVERIFY(!relay->requestedState);
}

void tst_ustavka::enableAndDisableLogAndReleaseRelay()
{
    Ustavka* u = makeSetpoint(Ustavka::FixAbove, 2);
    // Set after setUstavka(), which gave the name U1, and before enabling, so the log lines carry
    // the new one.
    u->name = QStringLiteral("Котёл");
    u->setEnable(true);
    u->setEnable(true); // no change, no line
    setValue(0, 70);
    u->check();
    u->timeoutToWorkRelay();
    listRelays.at(2)->setConfirmedState(true);
    // Disabling takes effect at once: the output, the relay request and the check timer drop
    // without waiting for a delay.
    u->setEnable(false);
    QVERIFY(!listRelays.at(2)->requestedState);
    QVERIFY(!u->getState());
    QVERIFY(!u->isCheckRunning());
    QVERIFY(!u->isDelayRunning());
    const QStringList texts = m_log->texts();
    QCOMPARE(texts.first(), QStringLiteral("Котёл | Включение уставки."));
    QCOMPARE(texts.last(),
        QStringLiteral("Котёл | Выключение уставки. Переключение настроенного РЕЛЕ3"));

    // Without a relay the line ends after the blank.
    Ustavka* free = makeSetpoint(Ustavka::FixBelow, -1);
    free->setEnable(true);
    free->setEnable(false);
    QCOMPARE(m_log->texts().last(), QStringLiteral("U1 | Выключение уставки. "));
}

void tst_ustavka::acknowledgementPrecedesStateChanged()
{
    RecordingAcknowledger ack;
    Ustavka::setAcknowledger(&ack);
    Ustavka* u = makeSetpoint(Ustavka::FixAbove, 1);
    // With kvitir set, the relay still switches at once, but stateChanged waits until
    // operatorAcknowledged() is called.
    u->kvitir = true;
    u->messOn = QStringLiteral("Перегрев");
    u->messOff = QStringLiteral("Норма");
    u->setEnable(true);
    QSignalSpy changed(u, &Ustavka::stateChanged);

    setValue(0, 70);
    u->check();
    u->timeoutToWorkRelay();
    QCOMPARE(ack.requests.size(), 1);
    QCOMPARE(ack.requests.at(0).setpoint, u);
    QCOMPARE(ack.requests.at(0).header, QStringLiteral("U1"));
    QCOMPARE(ack.requests.at(0).message, QStringLiteral("Перегрев"));
    QVERIFY(listRelays.at(1)->requestedState); // switched before the operator answers
    QCOMPARE(changed.count(), 0);
    const QString ackLine = QStringLiteral("U1| получено подтверждение оператора");
    QVERIFY(!m_log->texts().contains(ackLine));

    u->operatorAcknowledged();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_log->texts().last(), ackLine);
    u->operatorAcknowledged(); // nothing open: nothing logged
    QCOMPARE(m_log->texts().count(ackLine), 1);

    setValue(0, 0);
    u->check();
    u->timeoutToWorkRelay();
    QCOMPARE(ack.requests.size(), 2);
    QCOMPARE(ack.requests.at(1).message, QStringLiteral("Норма"));

    // Without kvitir the state is reported at once.
    u->kvitir = false;
    setValue(0, 70);
    u->check();
    u->timeoutToWorkRelay();
    QCOMPARE(ack.requests.size(), 2);

    Ustavka* gone = u;
    // Off the list first, or cleanup() would delete it a second time. The pointer in gone serves
    // only for comparing addresses with what forget() received.
    m_setpoints.removeAll(u);
    delete u;
    QCOMPARE(ack.forgotten, QList<Ustavka*> { gone });
    Ustavka::setAcknowledger(nullptr);
}

void tst_ustavka::reconfiguredControlledSetpointRunsAgain()
{
    // A discrete input holds the setpoint: switched off, timers kept running.
    Ustavka* u = makeSetpoint(Ustavka::FixAbove, 0);
    u->setEnable(true);
    // Must come before disabling: without it setEnable(false) stops the check timer.
    u->setControlled(true);
    u->setEnable(false);
    QVERIFY(u->isCheckRunning());
    // A new configuration meanwhile stops the timers; switching on must start
    // them again, or the setpoint would never check.
    u->setUstavka(QStringLiteral("U1"), 0, TypeAnalog, Ustavka::FixAbove, 40, 1, 0);
    QVERIFY(!u->isCheckRunning());
    u->setEnable(true);
    QVERIFY(u->isCheckRunning());
}

QTEST_MAIN(tst_ustavka)
#include "tst_ustavka.moc"
