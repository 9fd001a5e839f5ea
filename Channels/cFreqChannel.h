#pragma once

#include "Channels/cParrentChannel.h"
#include "Drivers/cClockTimer.h"
#include "LookupTable/Transaction.h"

#include <QObject>
#include <QString>

#include <atomic>

// One input of a 6DI6RO module: frequency, pulse counting or discrete state,
// by the signal type written to the module. A discrete input can switch the
// channel group, a setpoint or a computed channel (control input), or drive a
// relay after a delay (registration input). The module's signal type and
// pulse duration are read back every 5 s and corrected.
//
// Threads: the object, its timers and setters live in the GUI thread.
// setCurrentValue() and parserChannel() run in the parser thread,
// parserChannel() under mListFreq. Actions on setpoints, computed channels
// and relays are carried out in the GUI thread (queued from the parser).
//
// cFreqChannel (frequency, pulse or discrete input of a 6DI6RO): the value by
// the type the module reports (moduleSignalType), the 5 s read-back and
// corrections of "DigitSignalType", "DigitalAdditionalParameter" and
// "ImpulseDuration", adoption of a type from a reply or a write's echo. Pulse
// rates need a previous count and elapsed time > 0; the 32-bit count is taken
// modulo 2^32 (a step above 2^31 is a module that counts anew: new base, no
// rate). The pulse duration is stored also while no module holds the input and
// goes out with sendFreqSettings on the hand-out. setCurrentValue and
// parserChannel run in the parser thread (parserChannel under mListFreq); the
// registration delay (startDelay, auto connection) and every action on computed
// channels (mListMath) and relays (mListRelay) run in the GUI thread: a change
// seen in the parser thread, or made while mListFreq is held (a record applied
// through cChannelLists::modify), is queued there (inOwnThread), so no second
// list mutex is taken under mListFreq.
class cFreqChannel : public QObject, public cParrentChannel
{
    Q_OBJECT

public:
    // Fixed type: a record may hold -1 (no function chosen), which must stay a value.
    enum FuncType : int { Manage = 0, Registration = 1, NoneFunc = 2 };
    Q_ENUM(FuncType)
    enum ControlObjType : int { GroupObj = 0, UstavkaObj = 1, MathChanObj = 2, NoneObj = 3 };
    Q_ENUM(ControlObjType)

    static constexpr int paramPeriodMs = 5000;
    // Highest module frequency reading that is still a value.
    static constexpr double maxFrequency = 10100;

    explicit cFreqChannel(QObject* parent = nullptr);
    ~cFreqChannel() override;

    void setEnable(bool on) override;
    void setCurrentValue(double v) override;
    double getCurrentValue() const override;

    void parserChannel(Transaction& reply);

    void setSignalType(unsigned short type);
    // Kept whether or not a module holds the channel; sent with the settings.
    void setImpulseDuration(float duration);
    void setMultiplierByIndex(int index);
    void setFunction(FuncType f);
    void setControllObject(ControlObjType o);
    void setNumberMathChannel(int n);
    void setNumberUstavka(int n);
    void setNumberRelay(int n);
    // Switches the controlled object (only while the module reports discrete).
    void updateControlObject(bool on);

    FuncType getFunction() const { return function; }
    ControlObjType getControllObject() const { return controllObject; }
    int getNumberMathChannel() const { return numberMathChannel; }
    int getNumberUstavka() const { return numberUstavka; }
    int getNumberRelay() const { return numberRelay; }
    double getFreqMultiplier() const { return freqMultiplier; }
    double getLastDiscreteValue() const { return lastDiscreteValue; }
    bool isRegistrationPending() const { return registrationTimer.isActive(); }

    std::atomic<quint32> impulseCount { 0 };
    // Mirrors of the module, written only by parserChannel.
    std::atomic<quint16> moduleSignalType { 0 };
    unsigned char moduleAdditionalParameter[12] = {};
    float moduleImpulseDuration = 0;
    // Wanted on the module.
    quint16 signalType = 0;
    unsigned char additionalParameter[12] = {};
    float impulseDuration = 40;
    // Settings written directly.
    float impulseWeight = 1.0f;
    int typeImpulse = 0;
    int numberGroup = -2;
    bool activity = false;
    QString messageOn;
    QString messageOff;
    bool mode = false;
    double actionTimeoutOn = 0;
    double actionTimeoutOff = 0;

public slots:
    void sendFreqSettings();
    void updateParam();
    void slotResetImpulsBuffer();
    void startDelaySlot(double value);
    void delayTimeout();
    void slotUpdate() override;

signals:
    void sendToWorker(Transaction& tr);
    void nextGroup();
    void prevGroup();
    void setGroup(int group);
    void needNotify(QString name, QString message);
    void startDelay(double value);

private:
    QString registerName(const QString& suffix) const;
    void emitRequest(Transaction t);
    void write(const QString& suffix, Transaction t);
    // The pulse rate for a running count; false when there is none yet.
    bool takePulseCount(double v);
    void restartPulseBase();
    // Marks or unmarks the object a control input of kind o names.
    void markObject(ControlObjType o, int index, bool mark);
    void markCurrent(bool mark);
    int indexOf(ControlObjType o) const;
    // The index setter of a control input's setpoint or computed channel.
    void setManagedIndex(ControlObjType kind, int* field, int n);
    // Runs f in the object's thread: at once there while no one holds
    // mListFreq, queued otherwise (from elsewhere, or from a settings change
    // made through cChannelLists::modify, which holds it).
    template <typename F> void inOwnThread(F f);

    cClockTimer paramTimer;
    FuncType function = NoneFunc;
    ControlObjType controllObject = NoneObj;
    int numberMathChannel = -1;
    int numberUstavka = -1;
    int numberRelay = -1;
    cClockTimer registrationTimer;
    std::atomic<double> lastDiscreteValue { -1 };
    double freqMultiplier = 1.0;
    // Pulse rate base: the count and time of the previous reading.
    std::atomic<bool> m_havePulseBase { false };
    qint64 m_pulseBaseMs = 0;
};
