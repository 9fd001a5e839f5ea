#pragma once

#include "Channels/cHistoryRing.h"
#include "Channels/cParrentChannel.h"
#include "Core/Counter.h"
#include "LookupTable/Transaction.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <atomic>

// One analog input of a 4AI slot module: its settings and their registers,
// the value road (scaling, range rules, registration type), the totalising
// counter, the parse of its registers' replies and the calibration registers.
//
// Threads: the object lives in the GUI thread (timers, settings, counter close,
// calibration polls). setCurrentValue() and parserChannel() run in the parser
// thread, parserChannel() under mListAnalogIn. Requests leave through
// sendToWorker, connected directly to the bus worker's queue, so they are
// queued in whichever thread emits them. The counter's running value is
// guarded by its own mutex (taken after mListAnalogIn, never with the
// histories' mutex held).
//
// ChannelOptions (analog input): settings and their register writes
// (sendChannelSettings), the 5 s state read, the value road, registration
// types, the counter (daily close on cClock, running value summed in double
// under its own leaf mutex, saveCounterSignal to the archive writer), the reply
// parse parserChannel(Transaction&) (a plain method; the parser calls it in its
// thread under mListAnalogIn) and calibration (at most one SysOCR/SysFSR poll
// outstanding; a poll without reply for 3 s counts as lost). Requests leave
// through sendToWorker(Transaction&), connected directly to the bus worker.
//
// Daily counter close: a 1 s tick (counterTick) judges wall time (cClock): it
// closes when a reset moment lies between the previous tick and now, and never
// twice for one day (m_closedDay). A clock set forward over several days closes
// once; one set back over the reset time does not close again.
// nextCounterClose() shows the next moment.
class ChannelOptions : public QObject, public cParrentChannel
{
    Q_OBJECT

public:
    enum SignalTypeSelect {
        MeasureOff = 0,
        MeasureCurrent = 1,
        MeasureVoltage = 2,
        MeasureTC = 3,
        MeasureTermoResistance = 4,
        MeasureResistance = 5
    };
    Q_ENUM(SignalTypeSelect)
    enum CurrentDiapason {
        Current0_20mA = 0,
        Current4_20mA = 1,
        Current0_5mA = 2,
        Current0_20mA_sqrt = 3,
        Current4_20mA_sqrt = 4,
        Current_20_20mA = 5
    };
    Q_ENUM(CurrentDiapason)
    enum VoltageDiapason {
        Voltage150mV = 0,
        Voltage300mV = 1,
        Voltage0_1V = 2,
        Voltage1V = 3,
        Voltage0_5V = 4,
        Voltage0_10V = 5,
        Voltage10V = 6,
        Voltage30V = 7
    };
    Q_ENUM(VoltageDiapason)
    enum typeVoltUnit { voltUnit_mV = 0, voltUnit_V = 1 };
    Q_ENUM(typeVoltUnit)
    enum TimeBase { Seconds = 0, Minutes = 1, Hours = 2, Days = 3 };
    Q_ENUM(TimeBase)

    static constexpr int paramPeriodMs = 5000;
    static constexpr int calibrationRepollMs = 1000;
    // A calibration poll with no reply after this long counts as lost (the
    // worker drops a request silently after three failed attempts).
    static constexpr int calibrationPollLostMs = 3000;

    // The parent is not passed on: inputs live unparented in the registry.
    explicit ChannelOptions(QObject* parent = nullptr);
    ~ChannelOptions() override;

    void setEnable(bool on) override;
    void setCurrentValue(double reading) override;
    double getCurrentValue() const override;
    bool isError() const override;

    // Settings; they change the object only (sendChannelSettings sends them).
    void setSignalType(unsigned short type);
    void setSensorAndSchema(int code, int scheme);
    void enableColdJunction(int on);
    void setShiftColdJunction(double shift);
    void setSubDiapason(int index);
    void setValueMultiplierFromIndex(int unit);
    int getIndexFromValueMultiplier() const;
    static QString getNameUnitByParam(unsigned short type, int unit);
    double getMinInSubDiapason(int index) const;
    double getMaxInSubDiapason(int index) const;
    double getHystInSubDiapason(int index) const;
    void setAdditionalParametr1(unsigned char* p);
    void setAdditionalParametr2(unsigned char* p);
    void getAdditionalParametr1(unsigned short* out) const;
    void getAdditionalParametr2(unsigned char* out) const;

    // Value road.
    double convertSignalToValue(double x) const;
    // Registration type "РАЗМАХ": the span of the raw history, maximum minus
    // minimum; 0 for an empty history.
    double getMaxplusMinChannelValue() const;
    int optimalPrecision() const;

    // Counter.
    void setCounter(const Counter& c);
    void setCounterValue(double v);
    void setCounterPrevValue(double v);
    double getCurrentCounterValue() const;
    QVector<double> getCounterBuffer() const;
    // A consistent copy of the counter record.
    Counter getCounter() const;

    // Parses one reply (or completed write) of this input's registers. Called
    // by the parser thread with mListAnalogIn held; returns at once.
    void parserChannel(Transaction& reply);

    // Calibration.
    // The 35 calibration register suffixes in the order of the module's block.
    static const QStringList listCalibrationRegisters;
    void writeCalibration(QString name, unsigned value);
    void needReadCalibration();
    bool calibrationPollPending() const { return m_calibrationPollPending; }

    // Mirrors of the module's registers.
    quint16 sysOCR = 0;
    quint16 sysFSR = 0;
    quint32 calibrationWords[33] = {};
    quint16 dataFlags = 0;
    quint16 channelStatus = 0;
    quint16 channelError = 0;
    quint32 uptime = 0;
    qint32 rawData = 0;
    quint16 signalTypeRead = 0;
    unsigned char additionalParameter1Read[12] = {};
    unsigned char additionalParameter2Read[12] = {};
    float correctionCjValueRead = 0;
    // Images: what the input wants the module to hold.
    quint16 signalType = MeasureOff;
    unsigned char additionalParameter1[12] = {};
    unsigned char additionalParameter2[12] = {};
    float shiftCJ = 0;
    // Settings.
    double valueMultiplier = 1.0;
    double multiplier = 1.0;
    int diapason = 0;
    int subDiapason = 0;
    int scheme = 0;
    int registrationType = 0;
    bool enShiftCJ = false;
    float resultCjValue = 0;
    QTimer paramTimer;
    QStringList paramRegisters;
    float calibrationProgress = 0;
    std::atomic<bool> needCalibrationRead { false };
    // The counter record; its running value mirrors the double total below.
    Counter counter;
    // Short tick of the daily close: the close is judged on wall time, so a
    // clock change (date page, hwclock, time sync) never moves it.
    QTimer counterTick;
    static constexpr int counterTickMs = 1000;
    // The next reset moment the counter will close at; invalid while the
    // counter does not run.
    QDateTime nextCounterClose() const;

public slots:
    void sendChannelSettings();
    void updateParam();
    void slotUpdate() override;

signals:
    void sendToWorker(Transaction& t);
    void saveCounterSignal(int numCh, double value, int date = 0);
    void updateCalib();

private slots:
    void updateStatus();
    void saveCounter();
    // One tick: closes once when the wall clock has passed a reset moment
    // since the last tick, never twice for one day.
    void checkCounterClose();
    void updateCalibrations();

private:
    QString registerName(const QString& suffix) const;
    void emitRequest(Transaction t);
    void rebuildAdditionalParameter1();
    void logState(const QString& suffix) const;
    // Starts (on) or stops the daily close; the tick runs in the object's thread.
    void armCounterClose(bool on);
    void restartCounterClock();
    void countReading(qint64 nowMs);

    QTimer m_calibrationTimer; // the once-a-second calibration re-read
    std::atomic<bool> m_calibrationPollPending { false };
    QElapsedTimer m_calibrationPollSent;

    mutable QMutex m_counterMutex; // counter.value/prevValue/totalValue, the total, the clock
    double m_counterTotal = 0; // the running value, summed in double
    qint64 m_counterClockMs = -1; // the previous counted reading; -1 = not started
    bool m_closeArmed = false;
    QDateTime m_closeLastTick; // the wall time the close was last judged at
    QDate m_closedDay; // the day of the reset moment closed last
    cHistoryRing m_counterBuffer; // under buffersMutex, aligned with timeBuffer
    const cHistoryRing* counterHistory() const override { return &m_counterBuffer; }
};
