/*
 * Drives one steel input through a measurement by polling its module. A 200 ms tick (update) sends
 * the requests of one step, and parserSteel moves the step on when the reply arrives. Phase 0
 * polls the status; status 2 opens phase 1, which alternates temperature and status reads; a final
 * status opens phase 2, which reads the results one by one, then the curve blocks, and hands the
 * measurement to the thread pool for storing. ProgressControl repeats a register request left
 * unanswered. update, ProgressControl, SetMode and state take mListSteel themselves; RelayControl
 * takes mListRelay inside it.
 */
#include "Channels/cSteel.h"

#include "Channels/cRelay.h"
#include "Core/registry.h"
#include "Drivers/cClock.h"
#include "LookupTable/cRegistersMap.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRunnable>
#include <QThreadPool>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

int cSteel::countSteel = 0;

namespace {

const float noValue = std::numeric_limits<float>::quiet_NaN();
// A curve point with this value is skipped by curveBlock and keeps the NaN it was filled with at
// the start of the measurement.
constexpr float missingPoint = 32767.0f;
constexpr quint16 noCarbon = 0x7FFF;
constexpr int tickMs = 200;
constexpr int watchdogMs = 1000;
constexpr quint8 pulseLength = 20; // counted down to 0: the relay is on for 19 ticks
constexpr int relayBreak = 0, relayReady = 1, relayMeasuring = 2, relayTime = 3;
// One bit per curve block, the low curveBlocks bits set: the mask of a complete curve.
constexpr quint8 allBlocks = (1u << cSteel::curveBlocks) - 1;

std::atomic<cSteel::MeasurementStore> measurementStore { nullptr };

// 3..9, 11, 12 end a measurement; 0..2 take part too; 10 and 13..255 change nothing.
bool takesPart(quint8 s)
{
    return s <= 9 || s == 11 || s == 12;
}

bool isResult(quint8 s)
{
    // 9 also ends a measurement but gives no pulse; RelayControl shows it on the break relay.
    return (s >= 3 && s <= 8) || s == 11 || s == 12;
}

// NaN equals NaN here: a technology value without a number must not be
// rewritten on every echo of its own write.
bool sameValue(float a, float b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

int popcount(quint8 bits)
{
    int n = 0;
    // Each pass clears the lowest set bit: 0110 becomes 0100, then 0, which counts 2.
    for (; bits; bits &= quint8(bits - 1))
        ++n;
    return n;
}

struct ConfigField
{
    const char* suffix;
    float typeSteelTech::*field; // null: SensorType (int32)
};

// The registers compared after SteelAdditionalParameter1, in map order.
const ConfigField configFields[] = {
    { "TimeMeasure", &typeSteelTech::TimeMeasureTemp },
    { "RangeTemp", &typeSteelTech::RangeTemp },
    { "TimeSquareTemp", &typeSteelTech::TimeSquareTemp },
    { "LowTemp", &typeSteelTech::LowTemp },
    { "HiTemp", &typeSteelTech::HiTemp },
    { "SensorType", nullptr },
    { "TimeMeasureEDS", &typeSteelTech::TimeMeasureEDS },
    { "TimeSquareEDS", &typeSteelTech::TimeSquareEDS },
    { "RangeEDS", &typeSteelTech::RangeEDS },
    { "Crystallization", &typeSteelTech::Crystallization },
    { "MassCoeff", &typeSteelTech::MassCoeff },
    { "FinalOx", &typeSteelTech::FinalOx },
    { "Assimilation", &typeSteelTech::Assimilation },
    { "MassMelting", &typeSteelTech::MassMelting },
};

// Listing, "df -h" and "sync" may take seconds: the file is written on the
// global pool, and the input hears of it in its own thread.
class StoreTask : public QRunnable
{
public:
    StoreTask(const cSteel::State& measurement, cSteel::MeasurementStore store, cSteel* steel)
        : m_measurement(measurement)
        , m_store(store)
        , m_steel(steel)
        , m_num(steel->numSteel)
    {
    }

    void run() override
    {
        const QString path = m_store ? m_store(m_measurement) : QString();
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        // Local copies for the lambda: the pool deletes the task after run(), possibly before the
        // queued call executes, so this must not be captured.
        QPointer<cSteel> steel = m_steel;
        const int num = m_num;
        // The application object is the target because the input may be gone by then; the pointer
        // is tested where the call runs.
        QMetaObject::invokeMethod(
            app,
            [steel, num, path]() {
                if (steel)
                    emit steel->measurementStored(num, path);
            },
            Qt::QueuedConnection);
    }

private:
    cSteel::State m_measurement;
    cSteel::MeasurementStore m_store;
    QPointer<cSteel> m_steel;
    int m_num;
};

} // namespace

// technology is computed from numSteel, so numSteel has to be declared before it in the class.
// Both register lists are used by position: parserSteel takes the next name from configRegisters,
// and ReadParameter indexes resultRegisters with DiagnosticData, so their order must not change.
cSteel::cSteel(QObject* parent)
    : QObject(parent)
    , numSteel(countSteel++)
    // Input i starts with technology i; never null, so every record has a NumTech.
    , technology(&steelTech[numSteel % steelTechCount])
    , tempSquare(noValue)
    , primaryActivity(noValue)
    , oxActivity(noValue)
    , carbon(noValue)
    , massAl(noValue)
    , tempArray(curvePoints, noValue)
    , emfArray(curvePoints, noValue)
    , cjValue(noValue)
    , configRegisters { QStringLiteral("SteelAdditionalParameter1"),
        QStringLiteral("VerificationRead"), QStringLiteral("SteelCorrectionjValue"),
        QStringLiteral("TimeMeasure"), QStringLiteral("RangeTemp"),
        QStringLiteral("TimeSquareTemp"), QStringLiteral("LowTemp"), QStringLiteral("HiTemp"),
        QStringLiteral("SensorType"), QStringLiteral("TimeMeasureEDS"),
        QStringLiteral("TimeSquareEDS"), QStringLiteral("RangeEDS"),
        QStringLiteral("Crystallization"), QStringLiteral("MassCoeff"), QStringLiteral("FinalOx"),
        QStringLiteral("Assimilation"), QStringLiteral("MassMelting") }
    , resultRegisters { QStringLiteral("TempSquare"), QStringLiteral("PrimaryActivity"),
        QStringLiteral("SteelResultCjValue"), QStringLiteral("OxActivity"),
        QStringLiteral("MassAl"), QStringLiteral("Carbon"), QStringLiteral("SteelStatus"),
        QStringLiteral("SteelError") }
{
    timerUpdate.setInterval(tickMs);
    timerProgress.setInterval(watchdogMs);
    connect(&timerUpdate, &cClockTimer::timeout, this, &cSteel::update);
    connect(&timerProgress, &cClockTimer::timeout, this, &cSteel::ProgressControl);
}

QString cSteel::reg(const QString& suffix) const
{
    return QStringLiteral("chan") + QString::number(moduleChannel) + suffix;
}

// Completes a transaction whose data the caller has already filled in and emits it. For a count of
// 0 parserSteel falls back to the size of the register at the offset.
void cSteel::send(dir_t dir, const QString& suffix, qint32 count, Transaction& tr)
{
    tr.dir = dir;
    tr.slot = static_cast<unsigned char>(moduleSlot);
    tr.offset = cRegistersMap::getOffsetByName(reg(suffix));
    tr.count = count;
    emit sendTransToWorker(tr);
}

void cSteel::SetEnable(bool on)
{
    const bool was = enabled;
    enabled = on;
    if (on) {
        WriteVerificationData(7);
        timerUpdate.start(tickMs);
        // A read-out cut short by a disabling goes on from its first request.
        if (phase == 2 && resultActive)
            restartReadout();
        slotUpdate();
        return;
    }
    timerUpdate.stop();
    timerProgress.stop();
    if (!was)
        return;
    // The module is gone: a measurement in progress cannot end, so its pause
    // is lifted and its relays are not left standing.
    if (phase == 1) {
        // Only phase 1 is dropped. Phase 2 is left standing, so that SetEnable(true) can repeat
        // its read-out.
        phase = 0;
        readTempNext = true;
        tempRequested = false;
        // Pairs with the true sent by statusReceived when phase 1 began; without it the pause
        // would stay on.
        emit signalDevicesPause(numSteel, false);
    }
    relaysOff();
}

void cSteel::SetMode(deviceModeEnum mode)
{
    cRankedLocker locker(&mListSteel);
    const deviceModeEnum was = steelMode;
    steelMode = mode;
    if (mode == Measurement) {
        readTempNext = true;
        tempRequested = false;
        // Leaving the menu during a read-out keeps the measurement: one that
        // ran on is left alone, one that diagnostics interrupted starts again.
        if (phase == 2 && resultActive) {
            if (was != Measurement)
                restartReadout();
        } else {
            resultStep = 0;
            resultActive = false;
            resultRequested = 0;
        }
    } else if (mode == Diagnostics) {
        diagReplied = 0;
        diagRequested = 0;
        timerProgress.stop();
    }
}

void cSteel::restartReadout()
{
    // Equal counters make the next measurement tick request result 0. The curves are not cleared
    // here: points already received stay until repeated blocks overwrite them.
    resultStep = 0;
    resultRequested = 0;
    resultActive = true;
    countTempArrays = 0;
    countEmfArrays = 0;
    m_tempBlocks = 0;
    m_emfBlocks = 0;
}

void cSteel::setMeasurementStore(MeasurementStore store)
{
    measurementStore.store(store);
}

cSteel::State cSteel::state() const
{
    cRankedLocker locker(&mListSteel);
    return copyState();
}

// Takes no lock: state() locks before calling it, and writeArchive calls it under the lock
// update() holds.
cSteel::State cSteel::copyState() const
{
    State s;
    s.enabled = enabled;
    s.numSteel = numSteel;
    s.moduleSlot = moduleSlot;
    s.moduleChannel = moduleChannel;
    s.phase = phase;
    s.mode = steelMode;
    s.steelStatus = steelStatus;
    s.steelError = steelError;
    s.tempSquare = tempSquare;
    s.primaryActivity = primaryActivity;
    s.oxActivity = oxActivity;
    s.carbon = carbon;
    s.massAl = massAl;
    s.cjValue = cjValue;
    s.measureTime = measureTime;
    s.numSmelt = numSmelt;
    if (technology)
        s.technology = *technology;
    s.tempArray = tempArray;
    s.emfArray = emfArray;
    return s;
}

QString cSteel::statusText(int status)
{
    // The codes with a text of their own are those that end a measurement; 0 to 2 and 10 get the
    // default text.
    switch (status) {
    case 3:
        return QStringLiteral("ОШИБКА ТП");
    case 4:
        return QStringLiteral("ОШИБКА ЗК");
    case 5:
        return QStringLiteral("НЕТ площадки по ТП");
    case 6:
        return QStringLiteral("НЕТ площадки по ЗК");
    case 7:
        return QStringLiteral("НЕТ площадок");
    case 8:
        return QStringLiteral("ЕСТЬ площадка");
    case 9:
        return QStringLiteral("Обрыв ТП");
    case 11:
        return QStringLiteral("Высокая температура");
    case 12:
        return QStringLiteral("Низкая температура");
    default:
        return QStringLiteral("ОШИБКА");
    }
}

void cSteel::sendSteelConfig()
{
    if (!enabled || moduleChannel < 0 || !technology)
        return;
    const typeSteelTech& t = *technology;
    Transaction block;
    // In map order from SteelCorrectionjValue to MassMelting: 15 values of 4 bytes, the 60 bytes
    // sent below. Value i sits at word 2 * i; the second 0.0f holds the place of SensorType, an
    // integer, which is stored at word 12 afterwards (i = 6).
    const float values[] = { 0.0f, t.TimeMeasureTemp, t.RangeTemp, t.TimeSquareTemp, t.LowTemp,
        t.HiTemp, 0.0f, t.TimeMeasureEDS, t.TimeSquareEDS, t.RangeEDS, t.Crystallization,
        t.MassCoeff, t.FinalOx, t.Assimilation, t.MassMelting };
    for (int i = 0; i < 15; ++i)
        block.setFloat(2 * i, values[i]);
    block.setInt32(12, t.SensorActivity);
    send(WRITE, QStringLiteral("SteelCorrectionjValue"), 60, block);

    // VerificationRead lies between this register and the block, so one common write would
    // overwrite it.
    Transaction couple;
    couple.setWord(0, t.TermoCouple);
    send(WRITE, QStringLiteral("SteelAdditionalParameter1"), 0, couple);
}

void cSteel::WriteVerificationData(unsigned char value)
{
    if (value == 0)
        return;
    Transaction tr;
    tr.setWord(0, value);
    send(WRITE, QStringLiteral("VerificationRead"), 0, tr);
}

void cSteel::slotUpdate()
{
    if (!enabled || phase != 0 || !(steelStatus == 1 || steelStatus == 9 || steelStatus == 10))
        return;
    // One request covers the registers from the first to the last, which relies on the list
    // following the map without gaps; parserSteel splits the reply again.
    int bytes = 0;
    for (const QString& suffix : qAsConst(configRegisters))
        bytes += cRegistersMap::getSizeByName(reg(suffix));
    Transaction tr;
    send(READ, configRegisters.first(), bytes, tr);
}

void cSteel::ReadParameter(DiagnosticData k)
{
    const QString& suffix = resultRegisters.at(int(k));
    Transaction tr;
    send(READ, suffix, cRegistersMap::getSizeByName(reg(suffix)), tr);
}

void cSteel::ReadArrays()
{
    for (int b = 0; b < curveBlocks; ++b) {
        Transaction tr;
        send(READ, QStringLiteral("TEMParray") + QString::number(b), 0, tr);
    }
    // With SensorActivity 0 no EMF blocks are requested. curveBlock uses the same condition for
    // completeness; if the two differed, the read-out would wait for blocks nobody asked for.
    if (!technology || technology->SensorActivity == 0)
        return;
    for (int b = 0; b < curveBlocks; ++b) {
        Transaction tr;
        send(READ, QStringLiteral("EMFarray") + QString::number(b), 0, tr);
    }
}

void cSteel::update()
{
    cRankedLocker locker(&mListSteel);
    if (!enabled)
        return;
    if (steelMode == Measurement)
        UpdataMeasurement();
    else if (steelMode == Diagnostics)
        UpdataDiagnostic();
}

void cSteel::UpdataMeasurement()
{
    switch (phase) {
    case 0:
        ReadParameter(SteelStatus);
        break;
    case 1:
        // The two flags, readTempNext and tempRequested, encode four states: true/false sends the
        // temperature request, true/true waits for its reply, false/true sends the status request,
        // false/false waits for that reply. Replies flip the first flag and requests the second,
        // so a tick never sends a request twice.
        if (readTempNext && !tempRequested) {
            timerProgress.start();
            tempRequested = true;
            ReadParameter(TempSquare);
        } else if (!readTempNext && tempRequested) {
            timerProgress.start();
            tempRequested = false;
            ReadParameter(SteelStatus);
        }
        break;
    case 2:
        if (!resultActive) {
            ReadParameter(SteelStatus);
            phase = 0;
            readTempNext = true;
            tempRequested = false;
        } else if (resultRequested == resultStep && resultStep <= 8) {
            // Equal counters mean that the last reply is in. After SteelResultCjValue both are 3:
            // OxActivity (index 3) is requested with resultRequested 4, and its reply sets
            // resultStep to 4. Step 8 asks for the curves and sets resultRequested to 9.
            timerProgress.start();
            resultRequested = quint8(resultStep + 1);
            if (resultStep < 8)
                ReadParameter(DiagnosticData(resultStep));
            else
                ReadArrays();
        } else if (resultRequested == 9 && resultStep == 9) {
            timerProgress.stop();
            WriteVerificationData(steelStatus);
            // Emitted with mListSteel held, so a directly connected slot runs under that lock.
            emit resultRead(numSteel);
            writeArchive();
            phase = 0;
            readTempNext = true;
            tempRequested = false;
            resultStep = 0;
            resultActive = false;
            resultRequested = 0;
        }
        break;
    default:
        break;
    }
    // Runs on each tick of this mode whatever the phase, which makes the time pulse a count of 200
    // ms ticks.
    RelayControl();
}

void cSteel::UpdataDiagnostic()
{
    // One round: requested 1 and replied 1 for the temperature, 2 and 2 for the activity; the
    // third request sets diagRequested back to 0 and its reply does the same for diagReplied,
    // which starts the next round.
    if (diagReplied == 0 && diagRequested == 0) {
        diagRequested = 1;
        ReadParameter(TempSquare);
    } else if (diagReplied == 1 && diagRequested == 1) {
        diagRequested = 2;
        ReadParameter(PrimaryActivity);
    } else if (diagReplied == 2 && diagRequested == 2) {
        diagRequested = 0;
        ReadParameter(SteelResultCjValue);
    }
}

void cSteel::ProgressControl()
{
    cRankedLocker locker(&mListSteel);
    if (phase == 1) {
        // Both flags true: the temperature was asked for and has not come; both false: the same
        // for the status. The other combinations have nothing to repeat.
        if (readTempNext && tempRequested)
            ReadParameter(TempSquare);
        else if (!readTempNext && !tempRequested)
            ReadParameter(SteelStatus);
    } else if (phase == 2 && resultActive) {
        if (resultStep <= 7 && resultRequested == resultStep + 1)
            ReadParameter(DiagnosticData(resultStep));
        else if (resultStep == 8 && resultRequested == 9)
            resultStep = 9; // the curve blocks received so far will do
    }
}

void cSteel::RelayControl()
{
    const quint8 s = steelStatus;
    bool states[4] = { false, s == 1, s == 2, false };
    if (s != 1 && s != 2) {
        // The first tick with a result loads 20 and counts down to 19 with the relay on; the
        // twentieth reaches 0, switches it off and sets pulseDone. At 200 ms a tick the relay is
        // on for 3.8 s. pulseDone holds until statusReceived starts a new measurement.
        if (!pulseDone && isResult(s)) {
            states[relayTime] = true;
            if (pulseTicks == 0)
                pulseTicks = pulseLength;
        } else {
            states[relayBreak] = s == 9;
        }
    }
    cRankedLocker locker(&mListRelay);
    if (listRelays.isEmpty())
        return;
    auto usable = [](int index) -> cRelay* {
        if (index < 0 || index >= listRelays.size())
            return nullptr;
        cRelay* relay = listRelays.at(index);
        return relay && relay->enable ? relay : nullptr;
    };
    for (int k = relayBreak; k <= relayMeasuring; ++k) {
        // Status 0 leaves the relays as they stand.
        if (cRelay* relay = usable(relays[k]))
            if (s != 0)
                relay->setState(states[k]);
    }
    if (cRelay* relay = usable(relays[relayTime])) {
        if (states[relayTime] && pulseTicks != 0) {
            --pulseTicks;
            if (pulseTicks == 0) {
                pulseDone = true;
                states[relayTime] = false;
            }
        }
        if (s != 0)
            relay->setState(states[relayTime]);
    }
}

void cSteel::relaysOff()
{
    cRankedLocker locker(&mListRelay);
    for (qint8 index : relays) {
        if (index >= 0 && index < listRelays.size() && listRelays.at(index)
            && listRelays.at(index)->enable)
            listRelays.at(index)->setState(false);
    }
}

void cSteel::statusReceived(quint8 s)
{
    // Stored before the filter, so 10 and the other codes that change no phase are still seen by
    // slotUpdate and RelayControl.
    steelStatus = s;
    if (!takesPart(s))
        return;
    // Only status 2 leads out of phase 0: a result code still standing from an earlier measurement
    // starts nothing.
    if (phase == 0 && s == 2) {
        tempArray.fill(noValue, curvePoints);
        emfArray.fill(noValue, curvePoints);
        pulseDone = false;
        emit signalDevicesPause(numSteel, true);
        phase = 1;
    } else if (phase == 1 && s > 2) {
        countTempArrays = 0;
        countEmfArrays = 0;
        m_tempBlocks = 0;
        m_emfBlocks = 0;
        // Old results are wiped before the read-out, so each reads NaN until its own reply
        // arrives. cjValue is kept.
        tempSquare = primaryActivity = oxActivity = carbon = massAl = noValue;
        emit signalDevicesPause(numSteel, false);
        measureTime = cClock::currentDateTime();
        resultStep = 0;
        resultRequested = 0;
        resultActive = true;
        phase = 2;
    }
}

void cSteel::curveBlock(const QString& name, const Transaction& tr, int word)
{
    const bool temp = name.contains(QLatin1String("TEMParray"));
    const int d = name.right(1).toInt();
    // Blocks count only while the read-out asks for them, and each once: a
    // late or repeated reply can neither end the read-out early nor hang it.
    if (phase != 2 || !resultActive || resultRequested != 9 || d < 0 || d >= curveBlocks)
        return;
    const bool probe = technology && technology->SensorActivity != 0;
    quint8& seen = temp ? m_tempBlocks : m_emfBlocks;
    seen |= quint8(1u << d);
    countTempArrays = quint8(popcount(m_tempBlocks));
    countEmfArrays = quint8(popcount(m_emfBlocks));
    for (int i = 0; i < pointsPerBlock; ++i) {
        // Block d holds the points from pointsPerBlock * d on, two words per float. Points at or
        // past curvePoints are ignored.
        const int index = pointsPerBlock * d + i;
        const float v = tr.floatAt(word + 2 * i);
        if (index >= curvePoints || v == missingPoint)
            continue;
        if (temp)
            tempArray[index] = v;
        else if (probe)
            emfArray[index] = v;
    }
    // Plays the part that a single reply plays in the earlier steps: with both counters at 9 the
    // next measurement tick closes the read-out.
    if (m_tempBlocks == allBlocks && (m_emfBlocks == allBlocks || !probe))
        resultStep = 9;
}

// Compares one configuration register with the technology; a difference is
// written back, the technology's value alone.
bool cSteel::compareConfig(const QString& suffix, const Transaction& tr, int word)
{
    if (!technology)
        return false;
    const typeSteelTech& t = *technology;
    for (const ConfigField& f : configFields) {
        if (suffix != QLatin1String(f.suffix))
            continue;
        Transaction fix;
        if (f.field) {
            if (sameValue(tr.floatAt(word), t.*(f.field)))
                return true;
            fix.setFloat(0, t.*(f.field));
        } else {
            if (tr.int32At(word) == t.SensorActivity)
                return true;
            fix.setInt32(0, t.SensorActivity);
        }
        send(WRITE, suffix, 0, fix);
        // True means the suffix was recognised, corrected or not, so the walk in parserSteel goes
        // on to the next register.
        return true;
    }
    return false;
}

// Walks one reply register by register. A result branch takes its value, advances the handshake
// only if that register was the one asked for, and names the register that follows in the map, so
// a single status reply and a whole configuration block take the same path.
void cSteel::parserSteel(Transaction& tr)
{
    if (tr.slot != moduleSlot)
        return;
    const QString prefix = QStringLiteral("chan") + QString::number(moduleChannel);
    const QString full = cRegistersMap::getNameByOffset(tr.offset);
    if (!full.startsWith(prefix))
        return;
    QString name = full.mid(prefix.size());
    // Without a count only the register at the offset is parsed, since its own size uses up
    // remaining in one pass.
    int remaining = tr.count > 0 ? tr.count : cRegistersMap::getSizeByName(full);
    int byte = 0;
    const bool diag = steelMode == Diagnostics;
    do {
        // An unknown name, or a value reaching past the payload, ends the walk before the value is
        // read.
        const int size = cRegistersMap::getSizeByName(prefix + name);
        if (size <= 0 || byte + size > Transaction::payloadSize)
            break;
        const int k = byte / 2;
        QString next;
        if (name == QLatin1String("TempSquare")) {
            // In phase 0 outside diagnostics the last result stays as it is, whatever temperature
            // arrives.
            if (phase != 0 || diag)
                tempSquare = tr.floatAt(k);
            if (phase == 1 && tempRequested)
                readTempNext = false;
            // Step 1 is accepted only while request 1 is the latest; a reply that comes after a
            // later request changes no counter.
            if (phase == 2 && resultRequested == 1)
                resultStep = 1;
            if (diag)
                diagReplied = 1;
            next = QStringLiteral("PrimaryActivity");
        } else if (name == QLatin1String("PrimaryActivity")) {
            if (phase == 2 || diag)
                primaryActivity = tr.floatAt(k);
            if (phase == 2 && resultRequested == 2)
                resultStep = 2;
            if (diag)
                diagReplied = 2;
            next = QStringLiteral("SteelResultCjValue");
        } else if (name == QLatin1String("SteelResultCjValue")) {
            cjValue = tr.floatAt(k);
            if (phase == 2 && resultRequested == 3)
                resultStep = 3;
            if (diag)
                diagReplied = 0;
            next = QStringLiteral("OxActivity");
        } else if (name == QLatin1String("OxActivity")) {
            if (phase == 2) {
                oxActivity = tr.floatAt(k);
                if (resultRequested == 4)
                    resultStep = 4;
            }
            next = QStringLiteral("MassAl");
        } else if (name == QLatin1String("MassAl")) {
            if (phase == 2) {
                massAl = tr.floatAt(k);
                if (resultRequested == 5)
                    resultStep = 5;
            }
            next = QStringLiteral("Carbon");
        } else if (name == QLatin1String("Carbon")) {
            if (phase == 2) {
                // The marker is recognised by the first word alone and becomes NaN.
                carbon = tr.word(k) == noCarbon ? noValue : tr.floatAt(k);
                if (resultRequested == 6)
                    resultStep = 6;
            }
            next = QStringLiteral("SteelStatus");
        } else if (name == QLatin1String("SteelStatus")) {
            // This call may change the phase, and the checks below see the new one. Entering phase
            // 2 sets resultRequested to 0, so the status that ended the measurement is not taken
            // for the answer to request 7.
            statusReceived(quint8(tr.word(k) & 0xFF));
            if (phase == 1 && !tempRequested)
                readTempNext = true;
            if (phase == 2 && resultRequested == 7)
                resultStep = 7;
            next = QStringLiteral("SteelError");
        } else if (name == QLatin1String("SteelError")) {
            steelError = quint8(tr.word(k) & 0xFF);
            if (phase == 2 && resultRequested == 8)
                resultStep = 8;
            next = QStringLiteral("SteelAdditionalParameter1");
        } else if (name == QLatin1String("SteelAdditionalParameter1")) {
            if (technology) {
                // The register should hold 12 bytes: the TermoCouple value in the first word and
                // zeros after it. A difference rewrites the register.
                Transaction expected;
                std::memset(expected.data, 0, 12);
                expected.setWord(0, technology->TermoCouple);
                if (std::memcmp(tr.data + byte, expected.data, 12) != 0)
                    send(WRITE, name, 0, expected);
            }
            // VerificationRead and SteelCorrectionjValue are not compared.
            const int skipped
                = cRegistersMap::getSizeByName(prefix + QStringLiteral("VerificationRead"))
                + cRegistersMap::getSizeByName(prefix + QStringLiteral("SteelCorrectionjValue"));
            // These bytes come on top of the register's own size added at the end of the pass, so
            // byte points at TimeMeasure next.
            byte += skipped;
            remaining -= skipped;
            next = QStringLiteral("TimeMeasure");
        } else if (name.contains(QLatin1String("TEMParray"))
            || name.contains(QLatin1String("EMFarray"))) {
            curveBlock(name, tr, k);
            break; // one block per reply
        } else if (compareConfig(name, tr, k)) {
            if (name == QLatin1String("MassMelting"))
                break;
            const int i = configRegisters.indexOf(name);
            next = configRegisters.value(i + 1);
        } else {
            break; // nothing of the cycle's
        }
        byte += size;
        remaining -= size;
        name = next;
    } while (remaining > 0 && !name.isEmpty());
}

void cSteel::writeArchive()
{
    // The copy is made here, with mListSteel still held, so the store works on it and not on the
    // live fields. The pool deletes the task when it has run.
    QThreadPool::globalInstance()->start(new StoreTask(copyState(), measurementStore.load(), this));
}
