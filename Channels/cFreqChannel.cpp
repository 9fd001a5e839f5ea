/*
 * Handles one frequency, pulse or discrete input of a module. parserChannel walks a module reply,
 * hands readings to setCurrentValue and compares the module's settings with the channel's own,
 * writing them back where they differ. How a reading is treated follows the type the module
 * reported, moduleSignalType, while signalType is the type wanted. A discrete input also drives a
 * computed channel, a setpoint, the group shown or a relay. These actions go through inOwnThread,
 * because readings may arrive in the parser thread.
 */
#include "Channels/cFreqChannel.h"
#include "Core/cLogCategories.h"

#include "Channels/Ustavka.h"
#include "Channels/cMathChannel.h"
#include "Channels/cRelay.h"
#include "Core/cLogger.h"
#include "Core/registry.h"
#include "Drivers/cClock.h"
#include "LookupTable/cRegistersMap.h"

#include <QDebug>
#include <QStringList>
#include <QThread>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

namespace {
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The registers of one input in register order; a reply is walked along it.
const QStringList& registerChain()
{
    // The order is part of the reply format: each register's place in a reply follows from the
    // sizes of those before it, so an entry moved or left out shifts the rest.
    static const QStringList chain { QStringLiteral("MeasureFreq"), QStringLiteral("Impulse"),
        QStringLiteral("ImpulseBuff"), QStringLiteral("DigitSignalType"),
        QStringLiteral("DigitalAdditionalParameter"), QStringLiteral("ImpulseDuration") };
    return chain;
}

// A delay in whole milliseconds a timer can take.
int delayMs(double ms)
{
    // The negated test also sends NaN to 0. The cap below is needed because converting a double
    // beyond int's range is undefined.
    if (!(ms > 0))
        return 0;
    return ms >= double(INT_MAX) ? INT_MAX : int(ms);
}

// Compares bits, not values: a NaN equals the same NaN, so a setting echoed exactly by the module
// is not written again on every poll. In return, 0 and -0 count as different.
bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}
} // namespace

cFreqChannel::cFreqChannel(QObject* /*parent*/)
    : QObject(nullptr)
{
    setName(QStringLiteral("Fr"));
    setUnits(QStringLiteral("Гц"));
    setHigherSignalLimit(10000);
    setLowerSignalLimit(0);
    setPrecision(0);
    paramTimer.setInterval(paramPeriodMs);
    connect(&paramTimer, &cClockTimer::timeout, this, &cFreqChannel::updateParam);
    connect(&registrationTimer, &cClockTimer::timeout, this, &cFreqChannel::delayTimeout);
    // Queued when a change is seen in the parser thread.
    connect(this, &cFreqChannel::startDelay, this, &cFreqChannel::startDelaySlot);
}

cFreqChannel::~cFreqChannel()
{
    paramTimer.stop();
    registrationTimer.stop();
}

// The lock is only probed and released before f runs, since f may need it itself. As f may run
// after the caller has returned, it has to capture copies of the index and state, not read the
// channel's fields, which may have changed by then.
template <typename F> void cFreqChannel::inOwnThread(F f)
{
    // The actions take the setpoints' mutex, below the inputs' in the lock
    // order, and a setpoint switched on reads its channel under mListFreq.
    // A held mListFreq (this thread's or another's) only defers them.
    if (QThread::currentThread() == thread() && mListFreq.tryLock()) {
        mListFreq.unlock();
        f();
    } else {
        QMetaObject::invokeMethod(this, f, Qt::QueuedConnection);
    }
}

// The timer polls the module's settings, so a disabled channel asks for nothing.
void cFreqChannel::setEnable(bool on)
{
    storeEnabled(on);
    if (on)
        paramTimer.start(paramPeriodMs);
    else
        paramTimer.stop();
}

// ---- values -----------------------------------------------------------------

void cFreqChannel::restartPulseBase()
{
    m_havePulseBase = false;
}

// Turns a running pulse count into a rate per second and returns true only when currentValue was
// renewed. With weight 0.5, a count going from 100 to 150 in 2 s gives 50 * 0.5 / 2 = 12.5. The
// first count after restartPulseBase only sets the base.
bool cFreqChannel::takePulseCount(double v)
{
    // The module's count is an unsigned 32-bit number; anything else is no
    // reading.
    if (!(v >= 0) || v > double(std::numeric_limits<quint32>::max()))
        return false;
    const quint32 count = quint32(v);
    const qint64 now = cClock::currentMSecsSinceEpoch();
    if (!m_havePulseBase) {
        impulseCount = count;
        m_pulseBaseMs = now;
        m_havePulseBase = true;
        return false;
    }
    const qint64 elapsed = now - m_pulseBaseMs;
    if (elapsed <= 0)
        return false; // no time has passed: no rate, the base stays
    // Modulo 2^32: a count that passed its top is still a small step. A step
    // of more than half the range is a module that started counting anew.
    const quint32 step = count - impulseCount;
    // From 4294967290 to 4 the unsigned step is 10, a normal wrap. From 1000 to 5 it is
    // 4294966301, over half the range, so the count only becomes the new base.
    if (step > 0x80000000u) {
        impulseCount = count;
        m_pulseBaseMs = now;
        return false;
    }
    currentValue = double(step) * double(impulseWeight) / (double(elapsed) / 1000.0);
    impulseCount = count;
    m_pulseBaseMs = now;
    return true;
}

// An unknown reported type, or a pulse count that gives no rate, returns before the histories, so
// nothing is recorded for it.
void cFreqChannel::setCurrentValue(double v)
{
    switch (moduleSignalType) {
    case 1:
        // The limit is compared with the raw reading, before the multiplier. A NaN reading fails
        // the comparison and stays NaN through the product.
        currentValue = v > maxFrequency ? NaN : v * freqMultiplier;
        break;
    case 2:
        if (!takePulseCount(v))
            return;
        break;
    case 3:
        currentValue = v;
        // Acts on changes only. For Manage the new state is remembered here; for Registration that
        // is left to startDelaySlot, which runs in the channel's own thread.
        if (!std::isnan(v) && v != lastDiscreteValue) {
            if (function == Manage) {
                lastDiscreteValue = v;
                if (controllObject != GroupObj) {
                    // Only a change to 1 switches groups, so an input held at 1 steps once and its
                    // return to 0 does nothing but get remembered.
                    updateControlObject(v == 1);
                } else if (v == 1) {
                    if (numberGroup == -2)
                        emit prevGroup();
                    else if (numberGroup == -1)
                        emit nextGroup();
                    else if (numberGroup >= 0)
                        emit setGroup(numberGroup);
                }
            } else if (function == Registration) {
                emit startDelay(v);
            }
        }
        break;
    default:
        return;
    }
    const qint64 now = nowMs();
    if (periodElapsed(now))
        appendHistories(now);
}

// NaN stands for no value: channel off or type not known. For pulses typeImpulse chooses between
// the total and the rate: a count of 200 with weight 0.5 reads 100 as a total.
double cFreqChannel::getCurrentValue() const
{
    if (!enabled)
        return NaN;
    switch (moduleSignalType) {
    case 1:
    case 3:
        return getDempheredValue();
    case 2:
        if (typeImpulse != 0)
            return double(float(impulseCount) * impulseWeight);
        return currentValue;
    default:
        return NaN;
    }
}

void cFreqChannel::slotUpdate() { }

// ---- registration delay -----------------------------------------------------

void cFreqChannel::startDelaySlot(double value)
{
    if (registrationTimer.isActive() && value != lastDiscreteValue) {
        // The change was withdrawn before its delay ended.
        registrationTimer.stop();
        return;
    }
    lastDiscreteValue = value;
    // mode inverts the input: normally 1 is the active state, with mode set everything but 1 is.
    // The delay is chosen by the state being entered, so switching on and off can take different
    // times.
    const bool active = mode ? value != 1 : value == 1;
    registrationTimer.start(delayMs(active ? actionTimeoutOn : actionTimeoutOff));
}

// Uses lastDiscreteValue, the state whose delay has run out, not the latest reading. activity
// governs only the message; the relay is switched either way.
void cFreqChannel::delayTimeout()
{
    registrationTimer.stop();
    const double last = lastDiscreteValue;
    const bool active = mode ? last != 1 : last == 1;
    if (activity)
        emit needNotify(name, active ? messageOn : messageOff);
    updateControlObject(active);
}

// ---- controlled objects -----------------------------------------------------

int cFreqChannel::indexOf(ControlObjType o) const
{
    switch (o) {
    case MathChanObj:
        return numberMathChannel;
    case UstavkaObj:
        return numberUstavka;
    default:
        return -1;
    }
}

namespace {
// The setpoint at index, or null. Taken under mListUstvok and used after it
// in the GUI thread, where setpoints are created and deleted: switching a
// setpoint reads its channel under that channel's list mutex, which must not
// be taken under mListUstvok.
Ustavka* setpointAt(int index)
{
    cRankedLocker locker(&mListUstvok);
    return index >= 0 && index < listUstavok.size() ? listUstavok.at(index) : nullptr;
}
} // namespace

// Sets or clears the target's controlled mark; a group has none and is passed over. The index is
// checked inside the deferred action, because the list may have changed before it runs.
void cFreqChannel::markObject(ControlObjType o, int index, bool mark)
{
    if (o == MathChanObj) {
        inOwnThread([index, mark] {
            cRankedLocker locker(&mListMath);
            if (index >= 0 && index < listMath.size())
                listMath.at(index)->setControlled(mark);
        });
    } else if (o == UstavkaObj) {
        inOwnThread([index, mark] {
            if (Ustavka* setpoint = setpointAt(index))
                setpoint->setControlled(mark);
        });
    }
}

// Reads the target from the fields at the moment of the call, so a setter clears the mark before
// it changes a field and sets the new one after.
void cFreqChannel::markCurrent(bool mark)
{
    markObject(controllObject, indexOf(controllObject), mark);
}

// Picks the target from function and controllObject as they are now and does nothing unless the
// module reports a discrete input. A managed group matches no branch; setCurrentValue switches
// groups itself.
void cFreqChannel::updateControlObject(bool on)
{
    if (moduleSignalType != 3)
        return;
    if (function == Manage && controllObject == MathChanObj) {
        const int index = numberMathChannel;
        inOwnThread([index, on] {
            cRankedLocker locker(&mListMath);
            if (index < 0 || index >= listMath.size())
                return;
            cMathChannel* math = listMath.at(index);
            if (myLogger)
                myLogger->addMess(math->name + QStringLiteral("|")
                        + (on ? QStringLiteral("Включение") : QStringLiteral("Выключение"))
                        + QStringLiteral(" мат.канала"),
                    cLogger::KindChannel, cLogger::CategoryStructure);
            math->setEnable(on);
        });
    } else if (function == Manage && controllObject == UstavkaObj) {
        const int index = numberUstavka;
        inOwnThread([index, on] {
            if (Ustavka* setpoint = setpointAt(index))
                setpoint->setEnable(on);
        });
    } else if (function == Registration) {
        const int index = numberRelay;
        inOwnThread([index, on] {
            cRankedLocker locker(&mListRelay);
            if (index >= 0 && index < listRelays.size())
                listRelays.at(index)->setState(on);
        });
    }
}

// Lets go of the old target before function changes, since updateControlObject and markCurrent
// find it through that field. A managed object is left switched on and unmarked, a relay switched
// off.
void cFreqChannel::setFunction(FuncType f)
{
    if (f == function)
        return;
    if (moduleSignalType == 3) {
        if (function == Manage) {
            updateControlObject(true);
            markCurrent(false);
        } else {
            updateControlObject(false);
        }
        function = f;
        if (f == Manage)
            markCurrent(true);
    } else {
        function = f;
    }
    // Brings the new target to the present input state at once, without waiting for the next
    // change.
    updateControlObject(currentValue == 1);
}

// Same order as setFunction: the old object is switched on and unmarked while controllObject still
// names it, then the new one is marked and set to the input's state.
void cFreqChannel::setControllObject(ControlObjType o)
{
    if (o == controllObject)
        return;
    if (moduleSignalType == 3 && function == Manage) {
        updateControlObject(true);
        markCurrent(false);
        controllObject = o;
        markCurrent(true);
        updateControlObject(currentValue == 1);
    } else {
        controllObject = o;
    }
}

// field must be the member indexOf returns for kind: the calls before the assignment reach the old
// object through it, and those after it the new one.
void cFreqChannel::setManagedIndex(ControlObjType kind, int* field, int n)
{
    if (n == *field)
        return;
    if (moduleSignalType == 3 && function == Manage && controllObject == kind) {
        // markObject and updateControlObject do nothing for an index outside
        // its list.
        updateControlObject(true);
        markCurrent(false);
        *field = n;
        markCurrent(true);
        updateControlObject(currentValue == 1);
    } else {
        *field = n;
    }
}

void cFreqChannel::setNumberMathChannel(int n)
{
    setManagedIndex(MathChanObj, &numberMathChannel, n);
}

void cFreqChannel::setNumberUstavka(int n)
{
    setManagedIndex(UstavkaObj, &numberUstavka, n);
}

// The old relay is switched off while numberRelay still points at it, otherwise it would stay in
// its last state. Relays carry no controlled mark, so there is none to move.
void cFreqChannel::setNumberRelay(int n)
{
    if (n == numberRelay)
        return;
    if (moduleSignalType == 3 && function == Registration) {
        updateControlObject(false);
        numberRelay = n;
        updateControlObject(currentValue == 1);
    } else {
        numberRelay = n;
    }
}

// ---- settings ---------------------------------------------------------------

void cFreqChannel::setSignalType(unsigned short type)
{
    if (type == signalType)
        return;
    // Letting go follows the type the module still reports, because that is what drives the target
    // now. The new type is only stored here; parserChannel adopts it once the module reports the
    // same.
    const quint16 reported = moduleSignalType;
    if (reported == 3) {
        if (function == Manage) {
            updateControlObject(true);
            markCurrent(false);
        } else {
            updateControlObject(false);
        }
    }
    if (reported == 2 || reported == 3)
        setPrecision(0);
    else if (reported == 1)
        setPrecision(1);
    // A base from an earlier spell of counting would give a rate over the whole time in between.
    if (type == 2)
        restartPulseBase();
    signalType = type;
}

void cFreqChannel::setImpulseDuration(float duration)
{
    // Also while no module holds the channel (the settings file is read
    // before the modules are found): the hand-out sends it.
    impulseDuration = duration;
}

// Index 1 divides by a thousand and shows three decimals, so 1234 reads as 1.234; other indexes
// leave the reading as it is.
void cFreqChannel::setMultiplierByIndex(int index)
{
    if (index == 1) {
        freqMultiplier = 0.001;
        setPrecision(3);
    } else {
        freqMultiplier = 1.0;
        setPrecision(1);
    }
}

// Position 2 with "Impulse" gives "chan2Impulse", the form of name parserChannel takes apart
// again.
QString cFreqChannel::registerName(const QString& suffix) const
{
    return QStringLiteral("chan") + QString::number(slotChannel) + suffix;
}

// Requests leave the channel through here, so one for a register the map does not know is logged
// and dropped.
void cFreqChannel::emitRequest(Transaction t)
{
    if (t.offset == Transaction::noOffset) {
        qCDebug(lcChannels) << "cFreqChannel: input" << number << "has no register for position"
                            << slotChannel;
        return;
    }
    emit sendToWorker(t);
}

// t arrives with its payload filled in; the direction, slot and offset are set here. parserChannel
// reads a count of 0 as the register's own size.
void cFreqChannel::write(const QString& suffix, Transaction t)
{
    t.dir = WRITE;
    t.slot = quint8(slot);
    t.offset = cRegistersMap::getOffsetByName(registerName(suffix));
    t.count = 0;
    emitRequest(t);
}

void cFreqChannel::sendFreqSettings()
{
    if (!enabled || slot <= 0)
        return;
    Transaction t(WRITE, quint8(slot),
        cRegistersMap::getOffsetByName(registerName(QStringLiteral("DigitSignalType"))));
    // In bytes: the type takes 2 (word 0), the parameters 12 (words 1 to 6) and the float 4 (words
    // 7 and 8), 18 in all. The three registers go out as one write, so they must stay neighbours
    // in the map.
    t.count = 18; // DigitSignalType, DigitalAdditionalParameter, ImpulseDuration
    t.setWord(0, signalType);
    t.setBlock(1, additionalParameter, sizeof additionalParameter);
    t.setFloat(7, impulseDuration);
    emitRequest(t);
}

// Runs on each tick of paramTimer. The answers come back through parserChannel, which corrects
// settings that differ. The pulse duration is asked for only when pulses are the wanted type.
void cFreqChannel::updateParam()
{
    if (!enabled || slot <= 0)
        return;
    emitRequest(Transaction(READ, quint8(slot),
        cRegistersMap::getOffsetByName(registerName(QStringLiteral("DigitSignalType")))));
    if (signalType == 2)
        emitRequest(Transaction(READ, quint8(slot),
            cRegistersMap::getOffsetByName(registerName(QStringLiteral("ImpulseDuration")))));
}

void cFreqChannel::slotResetImpulsBuffer()
{
    if (!enabled || slot <= 0)
        return;
    Transaction t;
    // Sends the latest count taken, not zero, and currentValue reads 0 until the next reading.
    t.setUInt32(0, impulseCount);
    write(QStringLiteral("ImpulseBuff"), t);
    currentValue = 0;
}

// ---- reply walk -------------------------------------------------------------

void cFreqChannel::parserChannel(Transaction& reply)
{
    if (!enabled)
        return;
    const QString prefix = QStringLiteral("chan") + QString::number(slotChannel);
    const QString full = cRegistersMap::getNameByOffset(reply.offset);
    if (!full.startsWith(prefix))
        return;
    const QStringList& chain = registerChain();
    // A reply may begin at any register of the chain. The prefix "chan1" also fits
    // "chan10Impulse", but the rest, "0Impulse", is not in the chain, so another input's reply is
    // dropped here.
    int i = chain.indexOf(full.mid(prefix.size()));
    if (i < 0)
        return;
    int remaining = reply.count > 0 ? reply.count : cRegistersMap::getSizeByName(full);
    int byte = 0;
    for (; i < chain.size() && remaining > 0; ++i) {
        const QString& suffix = chain.at(i);
        const int size = cRegistersMap::getSizeByName(prefix + suffix);
        // Checked before the register is read, so an unknown size or one reaching past the payload
        // ends the walk.
        if (size <= 0 || byte + size > Transaction::payloadSize)
            break;
        const int k = byte / 2;
        if (suffix == QLatin1String("MeasureFreq")) {
            setCurrentValue(double(reply.floatAt(k)));
        } else if (suffix == QLatin1String("Impulse")) {
            setCurrentValue(double(reply.uint32At(k)));
        } else if (suffix == QLatin1String("DigitSignalType")) {
            const quint16 reported = reply.word(k);
            // While the module reports another type than the wanted one, it is only told again and
            // moduleSignalType stays. The type is adopted when both agree, so readings are never
            // interpreted by a type the module has not confirmed.
            if (reported != signalType) {
                Transaction t;
                t.setWord(0, signalType);
                write(suffix, t);
            } else if (reported != moduleSignalType) {
                // Must come before updateControlObject, which looks at moduleSignalType. The value
                // restarts from 0 because the old one was measured as another type.
                moduleSignalType = reported;
                if (reported == 2)
                    restartPulseBase();
                if (reported == 3 && function == Manage)
                    markCurrent(true);
                currentValue = 0;
                updateControlObject(false);
            }
        } else if (suffix == QLatin1String("DigitalAdditionalParameter")) {
            const QByteArray bytes = reply.block(k, int(sizeof moduleAdditionalParameter));
            // The copy is bounded by the bytes received as well as by the array, so a short block
            // leaves the tail as it was.
            std::memcpy(moduleAdditionalParameter, bytes.constData(),
                size_t(qMin(bytes.size(), int(sizeof moduleAdditionalParameter))));
            if (std::memcmp(
                    moduleAdditionalParameter, additionalParameter, sizeof additionalParameter)
                != 0) {
                Transaction t;
                t.setBlock(0, additionalParameter, sizeof additionalParameter);
                write(suffix, t);
            }
        } else if (suffix == QLatin1String("ImpulseDuration")) {
            moduleImpulseDuration = reply.floatAt(k);
            // A difference is written back and looked at again in the next reply, so a lost write
            // is repeated until the module reports the wanted value.
            if (!sameBits(moduleImpulseDuration, impulseDuration)) {
                Transaction t;
                t.setFloat(0, impulseDuration);
                write(suffix, t);
            }
            break; // the last register of the input
        }
        // Clearing the lowest bit keeps byte even, so that byte / 2 is always the number of a
        // whole word. ImpulseBuff has no branch above, yet still has to be counted here for the
        // registers behind it to be found.
        byte += size & ~1;
        remaining -= size;
    }
}
