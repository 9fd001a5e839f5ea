#pragma once

#include "Core/InputTypes.h"
#include "Drivers/cClockTimer.h"

#include <QObject>
#include <QString>

class QWidget;
class cAcknowledger;
class cParrentChannel;
class cRelay;

// One setpoint: watches the value of one channel and switches one relay, as an
// alarm threshold above or below a level (hysteresis, switching delay, event
// lines, optional operator acknowledgement) or as an on/off PID rule.
//
// The channel is named by (kind, index) and looked up again at every use, so a
// computed or Modbus channel deleted at run time is simply no channel. All
// operations, the timers and their slots belong to the GUI thread.
//
// Several setpoints may drive one relay: the relay is asked to be on while any
// of them wants it on.
//
// Ustavka (Channels/, GUI thread, listUstavok under mListUstvok): keeps (kind,
// index) and looks the channel up through cChannelLists at every check and PID
// step, so a deleted channel is no channel. Timers run only while the setpoint
// is on (a controlled one keeps them while off). Relays: a static table (GUI
// thread) of which setpoint wants which relay on; a relay is asked to be on
// while any setpoint wants it, so setpoints sharing a relay do not undo each
// other in their re-assertion. PID Δt comes from cClock, so tests step it.
//
// Acknowledgement: Ustavka asks the installed cAcknowledger
// (Channels/cAcknowledger.h); the main window installs cAcknowledgeBoxes (GUI/)
// in Init. It opens one kvitirovanie box per switching, shown
// application-modal with show() (never exec() from a timer slot); a setpoint
// that switches again opens another box on top. OK in each box calls
// Ustavka::operatorAcknowledged, which logs the line and only then emits
// stateChanged. Without an acknowledger nothing is shown or logged.
class Ustavka : public QObject
{
    Q_OBJECT

public:
    enum TypeFixEnum : int {
        FixAbove = 0, // alarm when the value rises above the level
        FixBelow = 1, // alarm when the value falls below the level
        FixPID = 2, // on/off PID rule
    };

    // The parent is not used: setpoints live in listUstavok.
    explicit Ustavka(QWidget* parent = nullptr);
    ~Ustavka() override;

    // Binds (kind, index) when such a channel exists, else no channel.
    void setChannel(int index, InputTypes type);
    // The watched channel now, or null (see cChannelNumbering::getChannelFromChannelIndex).
    cParrentChannel* getChannel() const;
    InputTypes getChannelType() const { return channelType; }
    int getChannelIndex() const { return channelIndex; }

    void setUstavka(QString name, int channel, InputTypes type, TypeFixEnum fix, double value,
        double hysteresis, int relay);
    void setEnable(bool on);
    void setTypeFix(TypeFixEnum fix);
    // A period that gives no whole millisecond (0, negative, NaN) or does not
    // fit a timer is refused; the previous period stays.
    void setPID(float Kp, float Ki, float Kd, float dT);
    // A relay left behind is asked for what the setpoints still on it want.
    void setNumRelay(int n);
    // Stored only within 100..60000 ms.
    void setTimeUpdate(float ms);
    float getTimeUpdate() const { return timeUpdate; }

    bool isEnabled() const { return enabled; }
    TypeFixEnum getTypeFix() const { return typeFix; }
    double getValue() const { return value; }
    double getHysteresis() const { return hysteresis; }
    int getNumRelay() const { return numRelay; }
    bool getState() const { return state; }
    bool getFixState() const { return fixState; }
    float getKp() const { return Kp; }
    float getKi() const { return Ki; }
    float getKd() const { return Kd; }
    float getDT() const { return dT; }
    bool isControlled() const { return controlled; }
    bool isCheckRunning() const { return checkTimer.isActive(); }
    bool isDelayRunning() const { return delayTimer.isActive(); }
    bool isPidRunning() const { return pidTimer.isActive(); }
    // Set and cleared by the discrete input that switches this setpoint.
    void setControlled(bool on) { controlled = on; }

    // Installs who shows acknowledgement requests (null: none are shown and
    // none is logged). Not owned.
    static void setAcknowledger(cAcknowledger* acknowledger);
    static cAcknowledger* acknowledger();

    // The operator confirmed one switching: logs it and reports the state.
    void operatorAcknowledged();

    QString name;
    QString messOn;
    QString messOff;
    bool kvitir = false;

    static constexpr int checkPeriodMs = 500;

signals:
    void stateChanged(bool state);

public slots:
    void check();
    void timeoutToWorkRelay();
    void timeoutPID();

private:
    cRelay* relay() const;
    // Records what this setpoint wants of its relay; returns the combined wish
    // of all setpoints on that relay (false without a relay).
    bool recordDemand(bool on);
    // Asks the relay for the combined wish.
    void requestRelay(bool on);
    // The combined wish, when it differs from what the module confirmed.
    void reassertRelay();
    // The channel's value in single precision, false when there is no channel.
    bool readChannel(float* v) const;
    bool hasChannel() const;
    void startPid();
    void log(const QString& text) const;
    static bool diagnosticMode();
    static int periodMs(float seconds);

    bool enabled = false;
    InputTypes channelType = TypeNone;
    int channelIndex = -1;
    TypeFixEnum typeFix = FixAbove;
    double value = 0;
    double hysteresis = 0;
    int numRelay = -1;
    bool state = false;
    bool fixState = false;
    cClockTimer delayTimer;
    cClockTimer checkTimer;
    float timeUpdate = 100;
    float Kp = 0;
    float Ki = 0;
    float Kd = 0;
    float dT = 0.5f;
    float prevError = 0;
    float integral = 0;
    cClockTimer pidTimer;
    qint64 pidClockMs = 0; // time of the last PID step
    bool controlled = false;
    int ackPending = 0; // switchings whose stateChanged waits for the operator
};
