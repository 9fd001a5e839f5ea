#pragma once

#include "Core/typeSteelTech.h"
#include "Drivers/cClockTimer.h"
#include "LookupTable/Transaction.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QVector>

// One steel probe input of a STEEL module (module channel 0 or 2).
//
// The module measures by itself with the input's technology; the input
// configures it (sendSteelConfig, read-back and single-register repairs),
// follows each measurement through three phases on a 200 ms tick and reads the
// result and the two 160-point curves when the module reports the end:
//
//   phase 0 waiting   status poll on every tick; status 2 -> phase 1
//   phase 1 measuring temperature and status read in turn, one outstanding;
//                     status 3..9, 11, 12 -> phase 2 (results cleared)
//   phase 2 read-out  eight result registers, then the curve blocks, one
//                     request after the other; then VerificationRead = the
//                     status, the measurement file, phase 0
//
// A 1000 ms watchdog re-sends the outstanding request; missing curve blocks
// are given up after it, their points stay NaN. On every tick in measurement
// mode the four status relays follow the status (the result relay pulses for
// 19 ticks once per measurement). Diagnostics mode reads temperature, EMF and
// cold junction in turn instead and leaves the relays alone.
//
// Threads and locks: the object lives in the GUI thread (timers, SetEnable,
// SetMode, the file). parserSteel runs in the parser thread with mListSteel
// held; the tick and the watchdog take mListSteel too, so every member the
// cycle changes is only changed under it. Readers in other threads or without
// the lock use state(), which copies under mListSteel; the relays are set under
// mListRelay, taken after mListSteel.
//
// What the steel screen, the display boards and the settings dialog can use:
// - state() (a locked copy of the results, curves, status, phase, times);
// - signalDevicesPause(num, true/false): start of a measurement / its end;
// - resultRead(num): a read-out is complete (GUI thread, before the file);
// - measurementStored(num, path): the measurement file is on the medium
//   (GUI thread; an empty path when it could not be written);
// - numSmelt, relays and technology are set by the screens in the GUI thread
//   under mListSteel, then sendSteelConfig().
class cSteel : public QObject
{
    Q_OBJECT
public:
    enum deviceModeEnum { Measurement = 0, Diagnostics = 1 };
    // Index into resultRegisters.
    enum DiagnosticData {
        TempSquare = 0,
        PrimaryActivity,
        SteelResultCjValue,
        OxActivity,
        MassAl,
        Carbon,
        SteelStatus,
        SteelError
    };

    static constexpr int curvePoints = 160;
    static constexpr int curveBlocks = 5;
    static constexpr int pointsPerBlock = 32;

    // What readers copy at once under mListSteel.
    struct State
    {
        bool enabled = false;
        int numSteel = 0;
        int moduleSlot = 0;
        int moduleChannel = 0;
        int phase = 0;
        int mode = Measurement;
        quint8 steelStatus = 0;
        quint8 steelError = 0;
        float tempSquare;
        float primaryActivity;
        float oxActivity;
        float carbon;
        float massAl;
        float cjValue;
        QDateTime measureTime;
        quint16 numSmelt = 1;
        typeSteelTech technology {};
        QVector<float> tempArray;
        QVector<float> emfArray;
    };

    explicit cSteel(QObject* parent = nullptr);

    bool IsEnable() const { return enabled; }
    // Called by the board detection with mListSteel held. On: VerificationRead
    // = 7, the tick starts, the configuration read-back (only with status 1, 9
    // or 10 in phase 0); a read-out left by an earlier disabling starts again.
    // Off: timers stop, a measurement in progress releases the pause and the
    // four relays go off.
    void SetEnable(bool on);
    // Takes mListSteel itself. Diagnostics (1) or measurement (0). Back to
    // measurement, a read-out in progress is begun anew, never dropped.
    void SetMode(deviceModeEnum mode);
    deviceModeEnum mode() const { return steelMode; }
    // Writes the technology to the module: the 60-byte block from
    // SteelCorrectionjValue and the thermocouple register.
    void sendSteelConfig();
    // A locked copy for readers outside the cycle.
    State state() const;

    // Writes a finished measurement (the input's state at its end) to the
    // medium and returns the file's path, empty when none was written. Runs
    // on the global pool. The recorder core sets the archive's steel files
    // before any input measures; with none set, measurementStored reports an
    // empty path.
    using MeasurementStore = QString (*)(const State& measurement);
    static void setMeasurementStore(MeasurementStore store);
    // The status text of the measurement file and the event log.
    static QString statusText(int status);

    static int countSteel;

    int numSteel; // 0..11, from countSteel
    int moduleSlot = 0; // 1..6, 0 not assigned
    int moduleChannel = 0; // 0 or 2
    typeSteelTech* technology; // an entry of steelTech
    quint8 steelStatus = 0;
    quint8 steelError = 0;
    float tempSquare;
    float primaryActivity;
    float oxActivity;
    float carbon;
    float massAl;
    QVector<float> tempArray;
    QVector<float> emfArray;
    QDateTime measureTime;
    quint8 countTempArrays = 0; // distinct temperature blocks of this read-out
    quint8 countEmfArrays = 0;
    qint8 relays[4] = { -1, -1, -1, -1 }; // break, ready, measuring, result time
    quint8 pulseTicks = 0;
    bool pulseDone = false;
    quint16 numSmelt = 1;
    float cjValue;
    int phase = 0;
    bool enabled = false;
    deviceModeEnum steelMode = Measurement;
    cClockTimer timerUpdate;
    cClockTimer timerProgress;
    QStringList configRegisters;
    QStringList resultRegisters;
    bool readTempNext = true;
    bool tempRequested = false;
    quint8 resultStep = 0;
    bool resultActive = false;
    quint8 resultRequested = 0;
    quint8 diagReplied = 0;
    quint8 diagRequested = 0;

public slots:
    // One reply of the input's own registers, from the parser thread under mListSteel.
    void parserSteel(Transaction& tr);
    void update();
    void ProgressControl();
    // The configuration read-back request.
    void slotUpdate();

signals:
    void sendTransToWorker(Transaction& tr);
    void signalDevicesPause(int num, bool pause);
    void resultRead(int num);
    void measurementStored(int num, const QString& path);

private:
    void UpdataMeasurement();
    void UpdataDiagnostic();
    void ReadParameter(DiagnosticData k);
    void ReadArrays();
    void RelayControl();
    void relaysOff();
    void WriteVerificationData(unsigned char value);
    // The state without taking mListSteel (held by the caller or not needed).
    State copyState() const;
    void writeArchive();
    void send(dir_t dir, const QString& suffix, qint32 count, Transaction& tr);
    QString reg(const QString& suffix) const;
    void statusReceived(quint8 s);
    void curveBlock(const QString& name, const Transaction& tr, int word);
    bool compareConfig(const QString& suffix, const Transaction& tr, int word);
    void restartReadout();

    quint8 m_tempBlocks = 0; // bit per temperature block received
    quint8 m_emfBlocks = 0;
};
