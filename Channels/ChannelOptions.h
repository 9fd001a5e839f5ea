#pragma once

#include "Channels/cAnalogCounter.h"
#include "Channels/cCalibrationPoll.h"
#include "Channels/cHistoryRing.h"
#include "Channels/cParrentChannel.h"
#include "Core/Counter.h"
#include "LookupTable/Transaction.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>

#include <atomic>

// One analog input of a 4AI slot module: its settings and their registers,
// the value road (scaling, range rules, registration type), the parse of its
// registers' replies and the calibration registers. The totalising counter is
// a cAnalogCounter, the calibration poll a cCalibrationPoll.
//
// Threads: the object lives in the GUI thread (timers, settings, counter close,
// calibration polls). setCurrentValue() and parserChannel() run in the parser
// thread, parserChannel() under mListAnalogIn. Requests leave through
// sendToWorker, connected directly to the bus worker's queue, so they are
// queued in whichever thread emits them. The counter's running value is
// guarded by its own mutex (taken after mListAnalogIn, never with the
// histories' mutex held); its close reaches the archive writer as
// saveCounterSignal. The mirrors of the module's registers are written by the
// reply parse and writeCalibration only.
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
    bool calibrationPollPending() const { return m_calibrationPoll.pending(); }

    // Mirrors of the module's registers, as the module last reported them.
    static constexpr int calibrationWordCount = 33;
    quint16 sysOCR() const { return m_sysOCR; }
    quint16 sysFSR() const { return m_sysFSR; }
    // Index 0 is OCR20mV, the third register of listCalibrationRegisters.
    quint32 calibrationWord(int index) const { return m_calibrationWords[index]; }
    quint16 dataFlags() const { return m_dataFlags; }
    quint16 channelStatus() const { return m_channelStatus; }
    quint16 channelError() const { return m_channelError; }
    quint32 uptime() const { return m_uptime; }
    qint32 rawData() const { return m_rawData; }
    quint16 signalTypeRead() const { return m_signalTypeRead; }
    const unsigned char* additionalParameter1Read() const { return m_additionalParameter1Read; }
    const unsigned char* additionalParameter2Read() const { return m_additionalParameter2Read; }
    float correctionCjValueRead() const { return m_correctionCjValueRead; }
    float resultCjValue() const { return m_resultCjValue; }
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
    // The 5 s state read (updateParam); it runs while the input is enabled.
    const cClockTimer& paramTimer() const { return m_paramTimer; }
    QStringList paramRegisters;
    float calibrationProgress = 0;
    std::atomic<bool> needCalibrationRead { false };
    // The next reset moment the counter will close at; invalid while the
    // counter does not run.
    QDateTime nextCounterClose() const;
    // The counter itself (its tick for tests); settings go through setCounter.
    cAnalogCounter& counter() { return m_counter; }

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
    // Closes the counter's period now; its own tick closes it at the reset time.
    void saveCounter();
    void updateCalibrations();

private:
    QString registerName(const QString& suffix) const;
    void emitRequest(Transaction t);
    void rebuildAdditionalParameter1();
    void logState(const QString& suffix) const;

    quint16 m_sysOCR = 0;
    quint16 m_sysFSR = 0;
    quint32 m_calibrationWords[calibrationWordCount] = {};
    // Written by the reply parse, read by the screens' ticks without the
    // list mutex: atomic.
    std::atomic<quint16> m_dataFlags { 0 };
    std::atomic<quint16> m_channelStatus { 0 };
    std::atomic<quint16> m_channelError { 0 };
    quint32 m_uptime = 0;
    qint32 m_rawData = 0;
    quint16 m_signalTypeRead = 0;
    unsigned char m_additionalParameter1Read[12] = {};
    unsigned char m_additionalParameter2Read[12] = {};
    float m_correctionCjValueRead = 0;
    float m_resultCjValue = 0;

    cClockTimer m_paramTimer;
    cCalibrationPoll m_calibrationPoll;
    cAnalogCounter m_counter;
    cHistoryRing m_counterBuffer; // under buffersMutex, aligned with timeBuffer
    const cHistoryRing* counterHistory() const override { return &m_counterBuffer; }
};
