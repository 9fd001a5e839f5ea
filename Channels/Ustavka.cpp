/*
 * Watches one channel value and switches a relay along one of two timer-driven paths. On the
 * threshold path check() turns the value into the pending fixState, delayTimer holds it for
 * timeUpdate, and timeoutToWorkRelay() commits it to state and asks the relay. On the PID path
 * timeoutPID() sets state directly, with no delay, acknowledgement or stateChanged. Both paths
 * reach the relay through the shared demand table, so it gets the combined wish and not one
 * setpoint's own.
 */
#include "Ustavka.h"

#include "Channels/cAcknowledger.h"
#include "Channels/cChannelLists.h"
#include "Channels/cChannelNumbering.h"
#include "Channels/cParrentChannel.h"
#include "Channels/cRelay.h"
#include "Core/cLogger.h"
#include "Core/registry.h"
#include "Drivers/cClock.h"

#include <QHash>

#include <climits>
#include <cmath>

namespace {

cAcknowledger* g_acknowledger = nullptr;

// Setpoint -> the relay it currently wants on. A relay is asked to be on while
// any setpoint wants it on, so two setpoints on one relay do not undo each
// other's switching. GUI thread only, like the setpoints.
QHash<const Ustavka*, int>& relayDemands()
{
    // One entry per setpoint: inserting again overwrites, and a missing entry means the setpoint
    // does not want its relay on.
    static QHash<const Ustavka*, int> demands;
    return demands;
}

bool anyDemandOn(int relayIndex)
{
    const QHash<const Ustavka*, int>& demands = relayDemands();
    for (auto it = demands.cbegin(); it != demands.cend(); ++it) {
        if (it.value() == relayIndex)
            return true;
    }
    return false;
}

qint64 clockMs()
{
    return cClock::currentMSecsSinceEpoch();
}

} // namespace

Ustavka::Ustavka(QWidget* /*parent*/)
    : QObject(nullptr)
{
    checkTimer.setInterval(checkPeriodMs);
    connect(&delayTimer, &cClockTimer::timeout, this, &Ustavka::timeoutToWorkRelay);
    connect(&checkTimer, &cClockTimer::timeout, this, &Ustavka::check);
    connect(&pidTimer, &cClockTimer::timeout, this, &Ustavka::timeoutPID);
}

Ustavka::~Ustavka()
{
    delayTimer.stop();
    checkTimer.stop();
    pidTimer.stop();
    // The table is keyed by this address, so the entry must go with the object or it would keep
    // counting as a wish.
    relayDemands().remove(this);
    if (g_acknowledger)
        g_acknowledger->forget(this);
}

void Ustavka::setAcknowledger(cAcknowledger* acknowledger)
{
    g_acknowledger = acknowledger;
}

cAcknowledger* Ustavka::acknowledger()
{
    return g_acknowledger;
}

void Ustavka::setChannel(int index, InputTypes type)
{
    // The empty callback makes this an existence test. On failure kind and index are both reset,
    // so later reads stop at readChannel's first test.
    if (cChannelLists::withChannel(type, index, [](cParrentChannel&) {})) {
        channelType = type;
        channelIndex = index;
    } else {
        channelType = TypeNone;
        channelIndex = -1;
    }
}

cParrentChannel* Ustavka::getChannel() const
{
    return cChannelNumbering::getChannelFromChannelIndex(channelType, channelIndex);
}

bool Ustavka::readChannel(float* v) const
{
    if (channelType == TypeNone || channelIndex < 0)
        return false;
    // The value is narrowed to float here, so a reading of 0.1 is compared with the double level
    // as about 0.1000000015.
    return cChannelLists::withChannel(channelType, channelIndex,
        [v](cParrentChannel& channel) { *v = float(channel.getCurrentValue()); });
}

bool Ustavka::hasChannel() const
{
    return channelType != TypeNone && channelIndex >= 0
        && cChannelLists::withChannel(channelType, channelIndex, [](cParrentChannel&) {});
}

cRelay* Ustavka::relay() const
{
    // listRelays is filled once at start-up and never shrinks: no lock.
    if (numRelay < 0 || numRelay >= listRelays.size())
        return nullptr;
    return listRelays.at(numRelay);
}

bool Ustavka::recordDemand(bool on)
{
    if (!relay())
        return false;
    // The wish is stored before the table is scanned: with two setpoints on one relay, the first
    // going off still returns true while the other's entry stands.
    if (on)
        relayDemands().insert(this, numRelay);
    else
        relayDemands().remove(this);
    return anyDemandOn(numRelay);
}

void Ustavka::requestRelay(bool on)
{
    if (cRelay* r = relay())
        r->setState(recordDemand(on));
}

void Ustavka::reassertRelay()
{
    cRelay* r = relay();
    if (!r)
        return;
    const bool wanted = recordDemand(state);
    // A relay that already confirms the wish gets no request; one that does not is asked again on
    // each check until it does.
    if (r->confirmedState != wanted)
        r->setState(wanted);
}

bool Ustavka::diagnosticMode()
{
    // Read in the GUI thread, where the record's writers hold no other lock.
    return systemOptions.deviceMode == 1;
}

int Ustavka::periodMs(float seconds)
{
    const float ms = seconds * 1000.0f;
    // Written as a negation so that NaN is refused too: 0.5 s gives 500, while 0.0004 s is 0.4 ms
    // and gives 0.
    if (!(ms >= 1.0f) || ms > float(INT_MAX / 2))
        return 0;
    return int(ms);
}

void Ustavka::startPid()
{
    pidTimer.start(periodMs(dT));
    // Without a fresh time stamp the first step would count the whole idle time as its dt.
    pidClockMs = clockMs();
}

void Ustavka::log(const QString& text) const
{
    if (myLogger)
        myLogger->addMess(text, cLogger::KindSetpoint, cLogger::CategoryAlarm);
}

// A controlled setpoint that is off still gets these ticks and leaves at the enabled test. A
// missing channel or a NaN reading changes nothing: state stays and a delay already running
// carries on.
void Ustavka::check()
{
    float v = 0;
    if (!enabled || !readChannel(&v))
        return;
    if (typeFix == FixPID || std::isnan(v))
        return;

    // Re-asserts the committed state, not fixState, so a switch still waiting for its delay is not
    // sent early.
    if (!diagnosticMode())
        reassertRelay();

    // With level 100 and hysteresis 2, FixAbove turns on above 102 and off below 98; from 98 to
    // 102 fixState keeps its last value, which stops chatter around the level.
    if (v > value + hysteresis)
        fixState = (typeFix == FixAbove);
    else if (v < value - hysteresis)
        fixState = (typeFix == FixBelow);
    const bool wanted = fixState;

    const bool running = delayTimer.isActive();
    // The delay starts when the wish first departs from state and is cancelled when the wish
    // returns to it. With a delay of 1000 ms, an excursion seen by one check and gone at the next,
    // 500 ms later, never reaches the relay.
    if ((!running && wanted != state) || (running && wanted == state)) {
        if (running)
            delayTimer.stop();
        else
            delayTimer.start(int(timeUpdate));
        log(name + QStringLiteral(" | ")
            + (fixState ? QStringLiteral("Сработка") : QStringLiteral("Нормализация"))
            + QStringLiteral(" | ") + QString::number(double(v), 'f', 2));
    }
}

void Ustavka::timeoutToWorkRelay()
{
    delayTimer.stop();
    // A controlled setpoint switched off during the delay keeps delayTimer running, so the timeout
    // can arrive while disabled and must not switch.
    if (!enabled)
        return;
    state = fixState;
    if (relay()) {
        log(name + QStringLiteral(" | Переключение РЕЛЕ") + QString::number(numRelay + 1));
        requestRelay(fixState);
    }
    if (kvitir && g_acknowledger) {
        // The box does not block: the operator's OK arrives later through
        // operatorAcknowledged, which reports the state then.
        ++ackPending;
        g_acknowledger->requestAcknowledgement(this, name, fixState ? messOn : messOff);
        return;
    }
    emit stateChanged(state);
}

void Ustavka::operatorAcknowledged()
{
    // An OK with no switching waiting is ignored. Otherwise the present state is emitted, not the
    // one the box was opened for: after on and then off with two boxes open, both OKs report
    // false.
    if (ackPending == 0)
        return;
    --ackPending;
    log(name + QStringLiteral("| получено подтверждение оператора"));
    emit stateChanged(state);
}

void Ustavka::timeoutPID()
{
    float v = 0;
    const bool bound = enabled && readChannel(&v);
    if (!bound || !std::isfinite(v)) {
        // Keeps the clock current while there is no usable value, so the first step after a gap
        // integrates one period and not the whole gap.
        pidClockMs = clockMs();
        const bool wasOn = state;
        fixState = false;
        state = false;
        // Without a channel only a setpoint that was on asks its relay off;
        // a value that is no number always does.
        if (bound || wasOn)
            requestRelay(false);
        return;
    }
    const float e = float(value - double(v));
    const qint64 now = clockMs();
    const float dt = float(now - pidClockMs) / 1000.0f;
    pidClockMs = now;
    // The clamp limits windup to a contribution of Ki either way. With value 50, reading 48 and dt
    // 0.5 s, e is 2 and the integral goes from 0 to 1; Kp 1, Ki 0.5 and Kd 0 then give u = 2.5, so
    // the relay is wanted on.
    integral = qBound(-1.0f, integral + e * dt, 1.0f);
    const float u = Kp * e + Ki * integral + Kd * (e - prevError) / dt;
    prevError = e;
    state = fixState = (u >= 0);
    requestRelay(state);
}

void Ustavka::setEnable(bool on)
{
    if (on == enabled)
        return;
    enabled = on;
    QString text;
    if (on) {
        text = QStringLiteral("Включение уставки.");
        // A controlled setpoint keeps its timers while it is off; one whose
        // timers were stopped meanwhile (a new configuration) starts them here.
        if (typeFix == FixPID) {
            // An error and integral left from an earlier run would distort the first derivative
            // and sum.
            prevError = 0;
            integral = 0;
            if (!pidTimer.isActive())
                startPid();
        } else {
            if (!checkTimer.isActive())
                checkTimer.start(checkPeriodMs);
            // Starts from off, so a value already past the level has to sit out the delay again
            // before the relay switches.
            state = false;
            fixState = false;
        }
    } else {
        if (typeFix != FixPID) {
            state = false;
            cRelay* r = relay();
            if (!diagnosticMode() && r && r->confirmedState)
                requestRelay(false);
            if (!controlled) {
                delayTimer.stop();
                checkTimer.stop();
            }
        } else if (!controlled) {
            pidTimer.stop();
        }
        text = QStringLiteral("Выключение уставки. ");
        if (relay()) {
            text
                += QStringLiteral("Переключение настроенного РЕЛЕ") + QString::number(numRelay + 1);
            // Withdraws this setpoint's wish; the relay is still asked to be on if another
            // setpoint wants it.
            requestRelay(false);
        }
    }
    log(name + QStringLiteral(" | ") + text);
}

void Ustavka::setUstavka(QString name, int channel, InputTypes type, TypeFixEnum fix, double value,
    double hysteresis, int relay)
{
    // The timers stay stopped while the fields change and restart only if the setpoint was on. A
    // controlled one that was off therefore gets its timers back at the next setEnable(true).
    const bool wasEnabled = enabled;
    delayTimer.stop();
    checkTimer.stop();
    pidTimer.stop();
    enabled = false;
    setChannel(channel, type);
    this->name = std::move(name);
    typeFix = fix;
    this->value = value;
    this->hysteresis = hysteresis;
    setNumRelay(relay);
    state = false;
    fixState = false;
    if (wasEnabled) {
        enabled = true;
        if (typeFix != FixPID) {
            checkTimer.start(checkPeriodMs);
        } else {
            prevError = 0;
            integral = 0;
            startPid();
        }
    }
}

void Ustavka::setTypeFix(TypeFixEnum fix)
{
    // Setting the same type again returns early, so a running PID keeps its integral and its timer
    // is not restarted.
    if (fix == typeFix)
        return;
    typeFix = fix;
    if (!enabled)
        return;
    if (fix == FixPID) {
        prevError = 0;
        integral = 0;
        checkTimer.stop();
        startPid();
    } else {
        checkTimer.start(checkPeriodMs);
        pidTimer.stop();
    }
}

void Ustavka::setPID(float Kp, float Ki, float Kd, float dT)
{
    this->Kp = Kp;
    this->Ki = Ki;
    this->Kd = Kd;
    // A refused period leaves dT alone, but the new gains still apply and the PID memory is
    // cleared.
    if (periodMs(dT) > 0)
        this->dT = dT;
    prevError = 0;
    integral = 0;
    // Timers run only for a setpoint that is on (or controlled and kept running).
    if (typeFix == FixPID && (enabled || pidTimer.isActive()))
        startPid();
}

void Ustavka::setNumRelay(int n)
{
    const int relayIndex = (n < 0 || n >= listRelays.size()) ? -1 : n;
    // The order matters: numRelay still names the old relay, and this setpoint's entry is gone
    // before the remaining wishes are read. If it alone held relay 0, moving to relay 1 asks relay
    // 0 off; relay 1 is asked nothing here.
    if (relayIndex != numRelay && relayDemands().remove(this) > 0) {
        // The relay left behind follows the setpoints still on it; nothing
        // else would switch it off.
        if (cRelay* old = relay())
            old->setState(anyDemandOn(numRelay));
    }
    numRelay = relayIndex;
}

void Ustavka::setTimeUpdate(float ms)
{
    // NaN fails both comparisons, so the old delay stays. A new value counts from the next start
    // of delayTimer; a delay already running keeps its length.
    if (ms >= 100 && ms <= 60000)
        timeUpdate = ms;
}
