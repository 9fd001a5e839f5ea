/*
 * Runs one analog input of a measuring module, from its settings to register requests and back to
 * a displayed value. Setters update fields and a raw parameter image; requests leave through
 * emitRequest as sendToWorker signals, and replies come into parserChannel, which walks the
 * registers in order. A data register leads through scaling, range check and conversion to the
 * current value, the counter and the history, while parameter registers that differ from the
 * settings held here are written back. Calibration has a cycle of its own: updateCalib is raised
 * by writes, read requests and replies, and updateCalibrations decides which read goes out next.
 */
#include "Channels/ChannelOptions.h"
#include "Core/cLogCategories.h"

#include "Channels/MetrologicalCalc.h"
#include "Channels/mathresolver.h"
#include "Core/cLogger.h"
#include "LookupTable/cRegistersMap.h"

#include <QDebug>

#include <cmath>
#include <cstring>
#include <limits>

namespace {
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Limits of one selectable range. The hysteresis is the margin outside them within which
// convertSignalToValue still clamps a signal to the limit instead of returning NaN.
struct SubRange
{
    double low;
    double high;
    double hysteresis;
};

// Voltage limits are in the module's unit of the range: mV for 0..3, V for 4..7.
constexpr SubRange voltageRanges[] = {
    { -150, 150, 0.3 },
    { -300, 300, 0.6 },
    { 0, 1000, 1.0 },
    { -1000, 1000, 2.0 },
    { 0, 5, 5.0 },
    { 0, 10, 10.0 },
    { -10, 10, 20.0 },
    { -30, 30, 60.0 },
};
constexpr SubRange currentRanges[] = { { 0, 20, 0.02 }, { 4, 20, 0.016 }, { 0, 5, 0.005 } };

// Returns nullptr for a negative index, an index past the table and every type other than voltage
// and current; the callers then fall back to their own limits or to 0.
const SubRange* subRange(unsigned short type, int index)
{
    if (index < 0)
        return nullptr;
    if (type == ChannelOptions::MeasureVoltage && index < int(std::size(voltageRanges)))
        return &voltageRanges[index];
    if (type == ChannelOptions::MeasureCurrent && index < int(std::size(currentRanges)))
        return &currentRanges[index];
    return nullptr;
}

// The registers the reply parse walks, in register order; each entry's
// successor is the next one. The calibration block follows CorrectionCjValue.
enum ChainEntry {
    // The values are positions in parseChain(), so a register added or moved there has to be added
    // or moved here as well.
    ChainData,
    ChainRawData,
    ChainResultCj,
    ChainDataFlags,
    ChainStatus,
    ChainError,
    ChainUptime,
    ChainSignalType,
    ChainAdditional1,
    ChainAdditional2,
    ChainCorrectionCj,
    ChainSysOCR,
    ChainSysFSR,
    ChainCalibrationWords // first of the 33 calibration words
};

const QStringList& parseChain()
{
    // Built on first use because it appends listCalibrationRegisters, which is defined further
    // down and has to be constructed before it is read.
    static const QStringList chain = QStringList { QStringLiteral("Data"),
        QStringLiteral("RawData"), QStringLiteral("ResultCjValue"), QStringLiteral("DataFlags"),
        QStringLiteral("Status"), QStringLiteral("Error"), QStringLiteral("Uptime"),
        QStringLiteral("SignalType"), QStringLiteral("AdditionalParameter1"),
        QStringLiteral("AdditionalParameter2"), QStringLiteral("CorrectionCjValue") }
        + ChannelOptions::listCalibrationRegisters;
    return chain;
}

// Differs from == in two ways: a NaN equals a NaN of the same bit pattern, and +0 differs from -0.
bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}
} // namespace

// The order carries meaning. Positions 0 and 1 are the two one-word system registers, position n
// from 2 on is kept in m_calibrationWords[n - 2], and updateCalibrations reads the whole list as
// one block starting at the first name.
const QStringList ChannelOptions::listCalibrationRegisters = {
    QStringLiteral("SysOCR"),
    QStringLiteral("SysFSR"),
    QStringLiteral("OCR20mV"),
    QStringLiteral("FSR20mV"),
    QStringLiteral("Date20mV"),
    QStringLiteral("OCR100mV"),
    QStringLiteral("FSR100mV"),
    QStringLiteral("Date100mV"),
    QStringLiteral("OCR1V"),
    QStringLiteral("FSR1V"),
    QStringLiteral("Date1V"),
    QStringLiteral("OCR10V"),
    QStringLiteral("FSR10V"),
    QStringLiteral("Date10V"),
    QStringLiteral("OCR30V"),
    QStringLiteral("FSR30V"),
    QStringLiteral("Date30V"),
    QStringLiteral("OCR20mA"),
    QStringLiteral("FSR20mA"),
    QStringLiteral("Date20mA"),
    QStringLiteral("OCR4x"),
    QStringLiteral("FSR4x"),
    QStringLiteral("Date4x"),
    QStringLiteral("OCR3x"),
    QStringLiteral("FSR3x"),
    QStringLiteral("Date3x"),
    QStringLiteral("OCRinternal"),
    QStringLiteral("FSRinternal"),
    QStringLiteral("DateInternal"),
    QStringLiteral("OCR4x1000"),
    QStringLiteral("FSR4x1000"),
    QStringLiteral("Date4x1000"),
    QStringLiteral("OCR3x1000"),
    QStringLiteral("FSR3x1000"),
    QStringLiteral("Date3x1000"),
};

// The parent argument is not used, so no parent deletes this object unless one is set later.
// paramRegisters has to stay in register order, since updateParam reads it as one block from its
// first entry.
ChannelOptions::ChannelOptions(QObject* /*parent*/)
    : QObject(nullptr)
    , paramRegisters { QStringLiteral("DataFlags"), QStringLiteral("Status"),
        QStringLiteral("Error"), QStringLiteral("Uptime"), QStringLiteral("SignalType"),
        QStringLiteral("AdditionalParameter1") }
{
    setUnits(QStringLiteral("ОТКЛ"));
    setPrecision(optimalPrecision());
    setDempher(0);

    m_paramTimer.setInterval(paramPeriodMs);
    connect(&m_paramTimer, &cClockTimer::timeout, this, &ChannelOptions::updateParam);
    connect(this, &ChannelOptions::updateCalib, this, &ChannelOptions::updateCalibrations);
    // Closed periods go out with 0 as the last argument; setCounterPrevValue sends the same signal
    // with -1.
    connect(&m_counter, &cAnalogCounter::closed, this,
        [this](double closed) { emit saveCounterSignal(number, closed, 0); });
    connect(
        &m_calibrationPoll, &cCalibrationPoll::repoll, this, &ChannelOptions::updateCalibrations);
}

ChannelOptions::~ChannelOptions()
{
    m_paramTimer.stop();
    // The members are destroyed after this body has run, so their signals are cut here, before one
    // could reach a half-destroyed object.
    disconnect(this, nullptr, this, nullptr);
    disconnect(&m_counter, nullptr, this, nullptr);
    disconnect(&m_calibrationPoll, nullptr, this, nullptr);
}

void ChannelOptions::setEnable(bool on)
{
    storeEnabled(on);
    if (on)
        m_paramTimer.start(paramPeriodMs);
    else
        m_paramTimer.stop();
    m_counter.setInputEnabled(on);
}

// ---- settings ---------------------------------------------------------------

void ChannelOptions::setSignalType(unsigned short type)
{
    // The type has to be stored first: the multiplier and the parameter image below are both
    // worked out from it. A unit chosen earlier is lost, as both unit calls go back to index 0.
    signalType = type;
    setUnits(getNameUnitByParam(type, 0));
    setValueMultiplierFromIndex(0);
    rebuildAdditionalParameter1();
}

void ChannelOptions::setSensorAndSchema(int code, int schemeIndex)
{
    // Only the image changes here. The module receives it through sendChannelSettings, or when a
    // parameter reply shows different contents.
    diapason = code;
    scheme = schemeIndex;
    rebuildAdditionalParameter1();
}

void ChannelOptions::enableColdJunction(int on)
{
    enShiftCJ = (on != 0);
    rebuildAdditionalParameter1();
}

void ChannelOptions::setShiftColdJunction(double shift)
{
    shiftCJ = float(shift);
}

void ChannelOptions::setSubDiapason(int index)
{
    // Voltage and current take their limits from the table, for instance 4 to 20 for current index
    // 1. Other types store the index and keep the limits they had.
    subDiapason = index;
    if (const SubRange* r = subRange(signalType, index)) {
        setLowerSignalLimit(r->low);
        setHigherSignalLimit(r->high);
    }
}

void ChannelOptions::setValueMultiplierFromIndex(int unit)
{
    // The choice depends on diapason, which setSensorAndSchema changes without calling this, so
    // the unit has to be set after the range. With diapason 0 and volts chosen, a reading of 150
    // becomes about 0.15.
    valueMultiplier = 1.0;
    if (valueType != 0 || signalType != MeasureVoltage)
        return;
    if (diapason == 0 || diapason == 3) // the module reports millivolts
        valueMultiplier = (unit == voltUnit_V) ? double(0.001f) : 1.0;
    else // the module reports volts
        valueMultiplier = (unit == voltUnit_mV) ? 1000.0 : 1.0;
}

int ChannelOptions::getIndexFromValueMultiplier() const
{
    // Reverses setValueMultiplierFromIndex. The exact comparisons work because that method stores
    // constants and never a computed factor.
    if (valueType != 0 || signalType != MeasureVoltage)
        return 0;
    if (diapason == 0 || diapason == 3)
        return valueMultiplier != 1.0 ? 1 : 0;
    return valueMultiplier != 1000.0 ? 1 : 0;
}

QString ChannelOptions::getNameUnitByParam(unsigned short type, int unit)
{
    switch (type) {
    case MeasureVoltage:
        return (unit == -1 || unit == 0) ? QStringLiteral("мВ") : QStringLiteral("В");
    case MeasureCurrent:
        return QStringLiteral("мА");
    case MeasureTC:
    case MeasureTermoResistance:
        return QStringLiteral("°C");
    default:
        return QStringLiteral("ОТКЛ");
    }
}

double ChannelOptions::getMinInSubDiapason(int index) const
{
    // Index -1 asks for the limit now in force, which may differ from the table; an index without
    // a table entry gives the measurement limit.
    if (index == -1)
        return lowerSignalLimit;
    const SubRange* r = subRange(signalType, index);
    return r ? r->low : lowerMeasLimit;
}

double ChannelOptions::getMaxInSubDiapason(int index) const
{
    if (index == -1)
        return higherSignalLimit;
    const SubRange* r = subRange(signalType, index);
    return r ? r->high : higherMeasLimit;
}

double ChannelOptions::getHystInSubDiapason(int index) const
{
    // Here -1 stands for the stored sub-range. Types without a table get 0, which leaves no margin
    // outside the limits.
    const SubRange* r = subRange(signalType, index == -1 ? subDiapason : index);
    return r ? r->hysteresis : 0;
}

void ChannelOptions::setAdditionalParametr1(unsigned char* p)
{
    // The caller's buffer must hold as many bytes as the image, 12. A disabled input ignores the
    // call and does not even keep the values, and the next rebuildAdditionalParameter1 replaces
    // what was set here.
    if (!enabled || !p)
        return;
    std::memcpy(additionalParameter1, p, sizeof additionalParameter1);
    Transaction t(WRITE, quint8(slot),
        cRegistersMap::getOffsetByName(registerName(QStringLiteral("AdditionalParameter1"))));
    t.setBlock(0, additionalParameter1, sizeof additionalParameter1);
    emitRequest(t);
}

void ChannelOptions::setAdditionalParametr2(unsigned char* p)
{
    if (!enabled || !p)
        return;
    // Unlike the first image, this one is not touched by rebuildAdditionalParameter1, so a change
    // of type or range leaves it as it is.
    std::memcpy(additionalParameter2, p, sizeof additionalParameter2);
    Transaction t(WRITE, quint8(slot),
        cRegistersMap::getOffsetByName(registerName(QStringLiteral("AdditionalParameter2"))));
    t.setBlock(0, additionalParameter2, sizeof additionalParameter2);
    emitRequest(t);
}

void ChannelOptions::getAdditionalParametr1(unsigned short* out) const
{
    // The size is that of the member and not of the pointer, so the caller has to provide room for
    // six words.
    if (out)
        std::memcpy(out, additionalParameter1, sizeof additionalParameter1);
}

void ChannelOptions::getAdditionalParametr2(unsigned char* out) const
{
    if (out)
        std::memcpy(out, additionalParameter2, sizeof additionalParameter2);
}

// The image always follows the settings: word 0 the range code, word 1 the
// wiring scheme (resistance thermometer) or the cold-junction flag
// (thermocouple), otherwise 0. A word left over from an earlier signal type
// would otherwise be written back to the module by the reply parse.
void ChannelOptions::rebuildAdditionalParameter1()
{
    // A thermocouple with range code 3 and the cold junction on gives 3, 1, 0, 0, 0, 0.
    quint16 words[6] = { quint16(diapason), 0, 0, 0, 0, 0 };
    if (signalType == MeasureTermoResistance)
        words[1] = quint16(scheme);
    else if (signalType == MeasureTC)
        words[1] = enShiftCJ ? 1 : 0;
    std::memcpy(additionalParameter1, words, sizeof additionalParameter1);
}

// ---- value road -------------------------------------------------------------

void ChannelOptions::setCurrentValue(double reading)
{
    // The unit factor comes before the conversion, so the signal limits are compared with the
    // scaled reading and not with what the module sent.
    if (!std::isnan(reading))
        reading *= valueMultiplier;
    double v = convertSignalToValue(reading);
    if (valueType == 2)
        v *= multiplier;
    currentValue = v;
    const qint64 now = nowMs();
    // The counter sees each reading, while the history gets an entry only when its period has
    // elapsed.
    m_counter.count(currentValue);
    if (!periodElapsed(now))
        return;
    // One append under the history lock keeps the counter history aligned.
    appendEntry(nextEntry(now), &m_counterBuffer, m_counter.total());
}

double ChannelOptions::convertSignalToValue(double x) const
{
    // Type 0 shows the signal itself, without any limit check.
    if (valueType == 0)
        return x;
    if (std::isnan(x))
        return NaN;
    // With the 4 to 20 mA range the margin is 0.016: 3.99 is raised to 4, while 3.98 lies below
    // 3.984 and gives NaN. At the upper end 20.01 becomes 20 and 20.02 gives NaN.
    const double h = getHystInSubDiapason(-1);
    if (x < lowerSignalLimit - h)
        return NaN;
    if (x < lowerSignalLimit)
        x = lowerSignalLimit;
    if (x > higherSignalLimit + h)
        return NaN;
    if (x > higherSignalLimit)
        x = higherSignalLimit;
    if (valueType == 2)
        return MetrologicalCalc::ConvertSignalToValue(
            x, lowerSignalLimit, higherSignalLimit, lowerMeasLimit, higherMeasLimit);
    return MetrologicalCalc::ConvertSignalToValue(x, lowerMeasLimit, higherMeasLimit, 0, 100);
}

double ChannelOptions::getCurrentValue() const
{
    // A disabled input gives NaN, so an old reading is not taken for a present one.
    if (!enabled)
        return NaN;
    switch (registrationType) {
    case 1:
        return getAverageValue();
    case 2:
        return getMinimumValue();
    case 3:
        return getMaximumValue();
    case 4:
        return getMaxplusMinChannelValue();
    default:
        return getDempheredValue();
    }
}

double ChannelOptions::getMaxplusMinChannelValue() const
{
    QVector<double> raw = getRawBuffer();
    // An empty history gives 0 and not NaN. Otherwise the result is the span, maximum minus
    // minimum: 3, 7 and 5 give 4.
    if (raw.isEmpty())
        return 0;
    return mathresolver::dGetMaximumValue(raw) - mathresolver::dGetMinimumValue(raw);
}

bool ChannelOptions::isError() const
{
    // Flags 3 and 4, a reading beyond the lower or upper limit, are no error by themselves; they
    // count only when the conversion has turned the value into NaN.
    return m_dataFlags == 2 || m_dataFlags == 5 || m_channelError != 0 || m_channelStatus == 2
        || m_channelStatus == 3 || std::isnan(currentValue);
}

int ChannelOptions::optimalPrecision() const
{
    if (valueType == 1)
        return 2;
    switch (signalType) {
    case MeasureCurrent:
        return 3;
    case MeasureVoltage:
        return diapason == 0 ? 1 : 2;
    case MeasureTC:
        return 1;
    default:
        return 2;
    }
}

// ---- counter ----------------------------------------------------------------

QDateTime ChannelOptions::nextCounterClose() const
{
    return m_counter.nextClose();
}

void ChannelOptions::saveCounter()
{
    m_counter.close();
}

void ChannelOptions::setCounter(const Counter& c)
{
    m_counter.apply(c, enabled);
}

void ChannelOptions::setCounterValue(double v)
{
    m_counter.setValue(v);
}

void ChannelOptions::setCounterPrevValue(double v)
{
    // The signal carries the value m_counter returns, which need not be the argument.
    emit saveCounterSignal(number, double(m_counter.setPrevValue(v)), -1);
}

double ChannelOptions::getCurrentCounterValue() const
{
    return m_counter.current(enabled);
}

QVector<double> ChannelOptions::getCounterBuffer() const
{
    QMutexLocker lock(&buffersMutex);
    return m_counterBuffer.toVector();
}

Counter ChannelOptions::getCounter() const
{
    return m_counter.record();
}

// ---- register traffic -------------------------------------------------------

QString ChannelOptions::registerName(const QString& suffix) const
{
    // Built from the position on the module, not from the input's number: position 3 and "Data"
    // give "chan3Data".
    return QStringLiteral("chan") + QString::number(slotChannel) + suffix;
}

void ChannelOptions::emitRequest(Transaction t)
{
    // Requests of this class pass through here, so callers need not check whether a register name
    // was found; one without an offset is logged and dropped.
    if (t.offset == Transaction::noOffset) {
        qCDebug(lcChannels) << "ChannelOptions: input" << number << "has no register for position"
                            << slotChannel;
        return;
    }
    emit sendToWorker(t);
}

void ChannelOptions::sendChannelSettings()
{
    if (!enabled || slot <= 0)
        return;
    const quint8 address = quint8(slot);

    Transaction type(
        WRITE, address, cRegistersMap::getOffsetByName(registerName(QStringLiteral("SignalType"))));
    // Counted in bytes: 2 for the type and 12 for the image. This needs the two registers to lie
    // next to each other, and it keeps the module from running a new type with the old range code.
    type.count = 14; // SignalType and AdditionalParameter1 in one write
    type.setWord(0, signalType);
    type.setBlock(1, additionalParameter1, sizeof additionalParameter1);
    emitRequest(type);

    Transaction cj(WRITE, address,
        cRegistersMap::getOffsetByName(registerName(QStringLiteral("CorrectionCjValue"))));
    cj.setFloat(0, shiftCJ);
    emitRequest(cj);

    Transaction low(WRITE, address,
        cRegistersMap::getOffsetByName(registerName(QStringLiteral("TransferSignalLowLim"))));
    low.setFloat(0, float(lowerMeasLimit));
    emitRequest(low);

    Transaction high(WRITE, address,
        cRegistersMap::getOffsetByName(registerName(QStringLiteral("TransferSignalHighLim"))));
    high.setFloat(0, float(higherMeasLimit));
    emitRequest(high);
}

void ChannelOptions::updateParam()
{
    if (slot == 0 || !enabled)
        return;
    Transaction t(
        READ, quint8(slot), cRegistersMap::getOffsetByName(registerName(paramRegisters.first())));
    // One read covers the whole list, so its registers must follow each other without a gap; the
    // reply parse steps through them in the same order.
    int bytes = 0;
    for (const QString& suffix : qAsConst(paramRegisters))
        bytes += cRegistersMap::getSizeByName(registerName(suffix));
    t.count = bytes;
    emitRequest(t);
}

void ChannelOptions::updateStatus()
{
    if (slot == 0 || !enabled)
        return;
    Transaction t(READ, quint8(slot),
        cRegistersMap::getOffsetByName(registerName(QStringLiteral("DataFlags"))));
    t.count = 6; // DataFlags, Status, Error
    emitRequest(t);
}

void ChannelOptions::slotUpdate()
{
    // An input of type off asks for no data, but updateParam still runs for it, so a module set to
    // another type is found and corrected.
    if (slot == 0 || !enabled || signalType == MeasureOff)
        return;
    emitRequest(Transaction(
        READ, quint8(slot), cRegistersMap::getOffsetByName(registerName(QStringLiteral("Data")))));
}

// ---- reply parse ------------------------------------------------------------

void ChannelOptions::logState(const QString& suffix) const
{
    if (myLogger)
        myLogger->addMess(QStringLiteral("Аналоговый вход ") + QString::number(number) + suffix,
            cLogger::KindChannel, cLogger::CategoryFailure);
}

void ChannelOptions::parserChannel(Transaction& reply)
{
    // Copied from the reply so that the write goes to the module that answered. The reply is the
    // caller's object, and the loop below runs its count down.
    Transaction writeBack = reply;
    writeBack.dir = WRITE;
    writeBack.count = 0;
    // The caller places the payload in writeBack first; this only picks the register and sends.
    auto sendBack = [&](const QString& suffix) {
        writeBack.offset = cRegistersMap::getOffsetByName(registerName(suffix));
        writeBack.count = 0;
        emitRequest(writeBack);
    };

    const QString prefix = QStringLiteral("chan") + QString::number(slotChannel);
    const QString full = cRegistersMap::getNameByOffset(reply.offset);
    QString name = full.startsWith(prefix) ? full.mid(prefix.size()) : full;
    const QStringList& chain = parseChain();
    // Calibration reads start at SysOCR, which is how their replies are known. This has to happen
    // before updateCalib is emitted below, because updateCalibrations asks m_calibrationPoll
    // whether the next read is due.
    if (reply.dir == READ && name == listCalibrationRegisters.first())
        m_calibrationPoll.replyArrived();

    int byte = 0;
    int calibrationRegisters = 0;
    bool endedAtCorrection = false;
    // Each pass handles one register: byte is its place in the payload, k the same place in words,
    // and reply.count what is left. A status reply of 6 bytes is read at words 0, 1 and 2 while
    // the count falls to 4, 2 and 0, which ends the walk after Error.
    for (;;) {
        const int size = cRegistersMap::getSizeByName(prefix + name);
        if (size == 0 || byte + size > Transaction::payloadSize)
            break; // an unknown register, or a count beyond the payload
        const int k = byte / 2;
        const int entry = chain.indexOf(name);
        switch (entry) {
        case -1:
            break; // not ours to interpret: skipped with its size
        case ChainData:
            setCurrentValue(double(reply.floatAt(k)));
            break;
        case ChainRawData:
            m_rawData = reply.int32At(k);
            break;
        case ChainResultCj:
            m_resultCjValue = reply.floatAt(k);
            break;
        case ChainDataFlags: {
            static const char* const texts[] = { " | Нормальное измерение", " | Обрыв линии",
                " | Выход за нижний предел измерения", " | Выход за верхний предел измерения",
                " | Ошибка канала, измерение невозможно" };
            const quint16 v = reply.word(k);
            // Only a change is logged, so a lasting line break gives one entry and not one per
            // reply. Codes outside 1 to 5 are stored without a text.
            if (v != m_dataFlags) {
                if (v >= 1 && v <= 5)
                    logState(QString::fromUtf8(texts[v - 1]));
                m_dataFlags = v;
            }
            break;
        }
        case ChainStatus: {
            const quint16 v = reply.word(k);
            if (v != m_channelStatus) {
                if (v == 2)
                    logState(QStringLiteral(" | Неверная конфигурация"));
                else if (v == 3)
                    logState(QStringLiteral(" | Ошибка"));
                m_channelStatus = v;
            }
            // Outside the change check on purpose of repetition: the settings go out again with
            // each reply that still reports 2 or 3.
            if (v == 2 || v == 3)
                sendChannelSettings();
            break;
        }
        case ChainError: {
            static const char* const texts[]
                = { " | Ошибкаа связи с АЦП", " | Ошибка холодного спая", " | Ошибка калибровки" };
            const quint16 v = reply.word(k);
            if (v != m_channelError) {
                // The register is a bit mask, and a change logs all known bits now set: going from
                // 1 to 3 writes the texts of bits 0 and 1, although bit 0 was set before.
                for (int bit = 0; bit < 3; ++bit)
                    if (v & (1u << bit))
                        logState(QString::fromUtf8(texts[bit]));
                m_channelError = v;
            }
            break;
        }
        case ChainUptime:
            m_uptime = reply.uint32At(k);
            break;
        case ChainSignalType:
            m_signalTypeRead = reply.word(k);
            // The settings held here win over the module's. A difference, for instance after the
            // type was changed here, is written back at once.
            if (m_signalTypeRead != signalType) {
                writeBack.setWord(0, signalType);
                sendBack(name);
            }
            break;
        case ChainAdditional1: {
            const QByteArray got = reply.block(k, sizeof m_additionalParameter1Read);
            std::memcpy(
                m_additionalParameter1Read, got.constData(), sizeof m_additionalParameter1Read);
            if (std::memcmp(m_additionalParameter1Read, additionalParameter1,
                    sizeof additionalParameter1)) {
                writeBack.setBlock(0, additionalParameter1, sizeof additionalParameter1);
                sendBack(name);
            }
            break;
        }
        case ChainAdditional2: {
            const QByteArray got = reply.block(k, sizeof m_additionalParameter2Read);
            std::memcpy(
                m_additionalParameter2Read, got.constData(), sizeof m_additionalParameter2Read);
            if (std::memcmp(m_additionalParameter2Read, additionalParameter2,
                    sizeof additionalParameter2)) {
                writeBack.setBlock(0, additionalParameter2, sizeof additionalParameter2);
                sendBack(name);
            }
            break;
        }
        case ChainCorrectionCj:
            m_correctionCjValueRead = reply.floatAt(k);
            // Compared bit for bit: a NaN correction must not be written back forever.
            if (!sameBits(m_correctionCjValueRead, shiftCJ)) {
                writeBack.setFloat(0, shiftCJ);
                sendBack(name);
            }
            // Ends the walk although the chain goes on with the calibration registers; such a
            // reply neither raises updateCalib nor changes the progress.
            endedAtCorrection = true;
            break;
        case ChainSysOCR:
            m_sysOCR = reply.word(k);
            break;
        case ChainSysFSR:
            m_sysFSR = reply.word(k);
            break;
        default:
            // The first calibration word is chain entry 13, so OCR20mV goes to index 0 and
            // Date3x1000, entry 45, to index 32.
            m_calibrationWords[entry - ChainCalibrationWords] = reply.uint32At(k);
            ++calibrationRegisters;
            break;
        }
        if (endedAtCorrection)
            break;
        if (entry >= 0)
            name = entry + 1 < chain.size() ? chain.at(entry + 1) : QString();
        reply.count -= size;
        // An odd size is rounded down, which keeps byte on a word boundary.
        byte += size & ~1;
        if (reply.count <= 0)
            break;
    }
    if (endedAtCorrection)
        return;

    // While a calibration runs, updateCalibrations keeps the one-second
    // re-read armed; polls themselves go out one at a time.
    emit updateCalib();
    if (reply.offset > 59999)
        calibrationProgress = float(calibrationRegisters) / float(listCalibrationRegisters.size());
}

// ---- calibration ------------------------------------------------------------

void ChannelOptions::writeCalibration(QString name, unsigned value)
{
    if (!enabled)
        return;
    const int index = listCalibrationRegisters.indexOf(name);
    if (index < 0) {
        qCDebug(lcChannels) << "ChannelOptions: no calibration register" << name;
        return;
    }
    Transaction t(WRITE, quint8(slot), cRegistersMap::getOffsetByName(registerName(name)));
    // For SysOCR the value 2 is a request for both flags: it becomes two words of 1 written from
    // SysOCR on, so SysFSR has to be the register right after it.
    if (index == 0 && value == 2) {
        // Both system calibrations at once.
        t.count = 4;
        t.setWord(0, 1);
        t.setWord(1, 1);
        emitRequest(t);
        // Set without waiting for the module, so that updateCalibrations, raised below, already
        // sees a calibration in progress and starts to poll. Poll replies then replace both flags
        // with the module's values.
        m_sysOCR = 1;
        m_sysFSR = 1;
    } else if (index < 2) {
        t.setWord(0, quint16(value));
        emitRequest(t);
        if (index == 0)
            m_sysOCR = value & 1;
        else
            m_sysFSR = value & 1;
    } else {
        t.setUInt32(0, value);
        emitRequest(t);
        // The same slot the reply parse fills: FSR20mV is position 3 here and chain entry 14
        // there, and both give index 1.
        m_calibrationWords[index - 2] = value;
    }
    emit updateCalib();
}

void ChannelOptions::needReadCalibration()
{
    calibrationProgress = 0;
    // The flag has to be set before the signal, because updateCalibrations looks at it and clears
    // it.
    needCalibrationRead = true;
    emit updateCalib();
}

// Sends the calibration reads that are due. A calibration in progress is
// polled with at most one read outstanding: the next goes out when the reply
// of the last has been parsed, at the latest by the one-second re-read once
// the last poll counts as lost.
void ChannelOptions::updateCalibrations()
{
    if (!enabled)
        return;
    const QString first = listCalibrationRegisters.first();
    // Taking and clearing the flag in one step gives one full read per request, even if two calls
    // meet. A disabled input returns above, so its request waits until a later call finds it
    // enabled.
    if (needCalibrationRead.exchange(false)) {
        Transaction t(READ, quint8(slot), cRegistersMap::getOffsetByName(registerName(first)));
        int bytes = 0;
        for (const QString& suffix : listCalibrationRegisters)
            bytes += cRegistersMap::getSizeByName(registerName(suffix));
        t.count = bytes;
        // Noted before the request leaves, so that its reply cannot be reported first. The full
        // read counts as a poll too, since its reply also starts at SysOCR.
        m_calibrationPoll.sent();
        emitRequest(t);
    }
    // With both flags at 0 no calibration runs, so nothing is polled and the re-read is not armed
    // again; this is how the cycle ends.
    if (m_sysOCR == 0 && m_sysFSR == 0)
        return;
    if (m_calibrationPoll.statusReadDue()) {
        Transaction t(READ, quint8(slot), cRegistersMap::getOffsetByName(registerName(first)));
        t.count = 4; // SysOCR and SysFSR
        m_calibrationPoll.sent();
        emitRequest(t);
    }
    m_calibrationPoll.armRepoll();
}
