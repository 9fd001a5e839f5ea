/*
 * Tracks the module in one slot: requests go out as Transactions through updateParam, and replies
 * come in through parseDeviceParam. A watchdog probes for the module type; a reply with a new type
 * fetches the constants and signals changeUpdateParamTimer, which starts the polling timers and
 * emits moduleTypeAdopted. Later replies fill the fields, channels and relays and may trigger a
 * change of personality or mode. Two silent watchdog periods switch the module off, clear its type
 * and channels and stop the status and data polls. m_stateLock guards the online state between
 * parser and watchdog.
 */
#include "Modules/cDevice.h"
#include "Core/cLogCategories.h"

#include "Channels/ChannelOptions.h"
#include "Channels/cParrentChannel.h"
#include "Channels/cRelay.h"
#include "Core/Edition.h"
#include "Core/ModuleKind.h"
#include "Core/cLogger.h"
#include "Core/cSystemOptions.h"
#include "Core/registry.h"
#include "Drivers/cClock.h"
#include "LookupTable/Transaction.h"
#include "LookupTable/cRegistersMap.h"
#include "LookupTable/crc16.h"

#include <QDebug>
#include <QMetaObject>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>

namespace {

// Registers of the device block in address order: a block reply is walked
// along this list from the register it starts at.
const QStringList& deviceBlockOrder()
{
    // parseDeviceParam finds the next register by its position in this list, so a missing or
    // swapped name would decode the bytes that follow under the wrong names.
    static const QStringList order { QStringLiteral("DataChan"), QStringLiteral("protocolVersion"),
        QStringLiteral("hardwareVersion"), QStringLiteral("softwareVersion"),
        QStringLiteral("serialNumber"), QStringLiteral("deviceType"), QStringLiteral("factoryDate"),
        QStringLiteral("softwareCrc32"), QStringLiteral("uniqueId"), QStringLiteral("deviceMode"),
        QStringLiteral("modbusBaud"), QStringLiteral("modbusParity"), QStringLiteral("mbStopBits"),
        QStringLiteral("dataOrder"), QStringLiteral("mbCommCount"), QStringLiteral("mbCommError"),
        QStringLiteral("accessType"), QStringLiteral("devErrors"), QStringLiteral("uptime"),
        QStringLiteral("configDeviceType") };
    return order;
}

// The constants block: one read from "protocolVersion" through "uniqueId".
const QStringList& constantsBlock()
{
    static const QStringList names { QStringLiteral("protocolVersion"),
        QStringLiteral("hardwareVersion"), QStringLiteral("softwareVersion"),
        QStringLiteral("serialNumber"), QStringLiteral("deviceType"), QStringLiteral("factoryDate"),
        QStringLiteral("softwareCrc32"), QStringLiteral("uniqueId") };
    return names;
}

qint64 monotonicMs()
{
    return cClock::currentMonotonicMSecs();
}

bool isModuleType(int type)
{
    return moduleKinds::isModule(type);
}

int edition()
{
    cRankedLocker locker(&mSysOpt);
    return systemOptions.TypeRavelstock;
}

void logEvent(const QString& text)
{
    if (myLogger)
        myLogger->addMess(text, cLogger::KindDevice, cLogger::CategoryDevice);
}

} // namespace

double cDevice::s_timeScale = 1.0;

void cDevice::setTimeScale(double factor)
{
    s_timeScale = factor > 0 ? factor : 1.0;
}

double cDevice::timeScale()
{
    return s_timeScale;
}

int cDevice::scaled(int ms)
{
    // At least 1 ms is kept: 300 ms at a factor of 0.001 rounds to 0 and is lifted to 1.
    return qMax(1, int(std::lround(ms * s_timeScale)));
}

cDevice::cDevice(QObject* parent)
    : QObject(parent)
    , slot(0)
    , watchdogTimer(this)
    , statusTimer(this)
    , constantsTimer(this)
    , dataTimer(this)
{
    // These three timers only get their intervals here and start in changeUpdateParamTimer, once a
    // module type is known; the watchdog runs from construction.
    statusTimer.setInterval(scaled(statusPeriod));
    constantsTimer.setInterval(scaled(constantsPeriod));
    dataTimer.setInterval(scaled(dataPeriod));
    connect(&watchdogTimer, &cClockTimer::timeout, this, &cDevice::watchdogExpired);
    connect(&statusTimer, &cClockTimer::timeout, this, &cDevice::updateStatus);
    connect(&constantsTimer, &cClockTimer::timeout, this, &cDevice::updateConstParam);
    connect(&dataTimer, &cClockTimer::timeout, this, &cDevice::updateChannelsAndRelay);
    // The signal is looped back to this object's own slot so that an emit from another thread is
    // queued to the thread this object lives on.
    connect(this, &cDevice::changeUpdateParamTimerSignal, this, &cDevice::changeUpdateParamTimer);
    watchdogTimer.start(scaled(watchdogPeriod));
}

cDevice::~cDevice() = default;

void cDevice::read(const QString& name, int count)
{
    Transaction tr(READ, slot, cRegistersMap::getOffsetByName(name));
    tr.count = count;
    emit updateParam(tr);
}

void cDevice::write(const QString& name, quint16 value)
{
    Transaction tr(WRITE, slot, cRegistersMap::getOffsetByName(name));
    tr.setWord(0, value);
    emit updateParam(tr);
}

void cDevice::setSlot(const unsigned char& s)
{
    slot = s;
}

void cDevice::clearChannelList()
{
    channels.clear();
}

void cDevice::addChannel(cParrentChannel* channel)
{
    channels.append(channel);
}

void cDevice::clearRelayList()
{
    relays.clear();
}

void cDevice::addRelay(cRelay* relay)
{
    relays.append(relay);
}

unsigned short cDevice::accessAnswer(const unsigned char* id)
{
    return crc16(reinterpret_cast<const char*>(id), 12);
}

void cDevice::setMode(int mode)
{
    // A mode set while the module is off is dropped, not remembered: deviceMode keeps its old
    // value and nothing is sent.
    if (mode == deviceMode || !online)
        return;
    deviceMode = static_cast<quint16>(mode);
    write(QStringLiteral("deviceMode"), deviceMode);
}

void cDevice::setHashRoot(bool grant)
{
    write(QStringLiteral("hashRoot"), grant ? accessAnswer(uniqueId) : 0);
    read(QStringLiteral("accessType"));
}

void cDevice::resetOnline()
{
    // Counts a silent period at once, without looking at the age of the last reply.
    expire(false);
}

void cDevice::expire(bool fromTimer)
{
    bool off = false;
    {
        // The age is judged under the state lock, so a reply that comes
        // meanwhile either counts here or finds the state this expiry left.
        QMutexLocker state(&m_stateLock);
        if (fromTimer) {
            // A reply within the period moves the expiry to one period after
            // it; the parser only notes the time, so a module's replies never
            // wake this thread.
            const int period = scaled(watchdogPeriod);
            // A negative time means that no reply has been noted yet and counts as a full period
            // of silence.
            const qint64 last = m_lastReplyMs.load();
            const qint64 age = last < 0 ? period : monotonicMs() - last;
            if (age >= 0 && age < period) {
                // With a period of 3000 ms and a reply 1000 ms old, the timer is set for the
                // remaining 2000 ms.
                watchdogTimer.start(int(period - age));
                return;
            }
            watchdogTimer.start(period);
        }
        off = silentPeriodLocked();
    }
    // wentOff takes mListDev, which the parser already holds when it takes m_stateLock; calling it
    // under the state lock would reverse that order and could deadlock.
    if (off)
        wentOff();
    // A module that is off is probed too, which is how one that comes back is noticed.
    if (!paused)
        probe();
}

bool cDevice::silentPeriodLocked()
{
    if (paused || !online)
        return false;
    if (!m_silent) {
        // The first silent period: the module stays on.
        m_silent = true;
        return false;
    }
    // A module marked online by markPresent alone was not logged as on, so its going off is not
    // logged either.
    if (announced)
        logEvent(QStringLiteral("Модуль %1 выключен").arg(slot));
    announced = false;
    m_silent = false;
    online = false;
    // With the type at 0, the next deviceType reply counts as new and starts the polls again, even
    // for the same module.
    deviceType = 0;
    return true;
}

void cDevice::wentOff()
{
    {
        cRankedLocker locker(&mListDev);
        channels.clear();
    }
    emit changeUpdateParamTimerSignal(false);
}

void cDevice::markPresent()
{
    QMutexLocker state(&m_stateLock);
    online = true;
}

void cDevice::probe()
{
    read(QStringLiteral("deviceType"));
}

void cDevice::resetTimerReload()
{
    watchdogTimer.start(scaled(watchdogPeriod));
}

void cDevice::watchdogExpired()
{
    expire(true);
}

void cDevice::stopDataTimer()
{
    dataTimer.stop();
}

void cDevice::changeUpdateParamTimer(bool on)
{
    if (on) {
        statusTimer.start(scaled(statusPeriod));
        constantsTimer.start(scaled(constantsPeriod));
        const bool firstData = moduleKinds::info(deviceType).dataPoll && !dataTimer.isActive();
        if (firstData)
            dataTimer.start(scaled(dataPeriod));
        // The objects are handed out before the first data poll, which then
        // does not wait a whole period.
        emit moduleTypeAdopted();
        if (firstData && online)
            updateChannelsAndRelay();
    } else {
        // The constants timer goes on running; updateConstParam returns at once while the module
        // is off.
        statusTimer.stop();
        dataTimer.stop();
    }
}

void cDevice::updateStatus()
{
    if (paused || (!online && announced) || !isModuleType(deviceType))
        return;
    read(QStringLiteral("mbCommError"));
    read(QStringLiteral("devErrors"));
    read(QStringLiteral("deviceMode"));
}

void cDevice::updateConstParam()
{
    if (paused || !online || !isModuleType(deviceType))
        return;
    // The sizes are summed from the map so that one read covers the whole list; this relies on the
    // registers lying next to each other.
    int count = 0;
    for (const QString& name : constantsBlock())
        count += cRegistersMap::getSizeByName(name);
    read(constantsBlock().first(), count);
}

bool cDevice::calibrationRunning() const
{
    for (cParrentChannel* channel : channels) {
        const auto* input = dynamic_cast<const ChannelOptions*>(channel);
        if (input && (input->sysOCR() != 0 || input->sysFSR() != 0))
            return true;
    }
    return false;
}

// GUI thread, the only writer of the lists: no lock needed to walk them.
void cDevice::updateChannelsAndRelay()
{
    const int type = deviceType;
    const ModuleKindInfo& kind = moduleKinds::info(type);
    // A running calibration holds back the entire poll of this module, relays included, not just
    // the measured values.
    if (kind.list == ChannelListKind::AnalogIn && calibrationRunning())
        return;
    if (kind.dataBlock)
        read(QStringLiteral("DataChan"));
    // During a change of type deviceType and handedType differ, and the relays are left alone
    // until they match again.
    if (kind.relays > 0 && type == handedType) {
        quint16 requested = 0;
        quint16 confirmed = 0;
        for (int k = 0; k < relays.size() && k < 16; ++k) {
            bool req = false;
            bool conf = false;
            relays.at(k)->moduleBits(&req, &conf);
            requested |= quint16(req) << k;
            confirmed |= quint16(conf) << k;
        }
        // Relay k is bit k: relays 0 and 2 requested give 5, and with relay 0 alone confirmed, 1,
        // so 5 is written. This repeats with each data poll until both words agree.
        if (requested != confirmed)
            write(QStringLiteral("RelayControl"), requested);
        read(QStringLiteral("RelayControl"));
    }
}

void cDevice::parseDeviceParam(Transaction& tr)
{
    if (tr.slot != slot)
        return;
    {
        // On from off: announced once, until it goes off again.
        QMutexLocker state(&m_stateLock);
        // Reply time, silence flag and online state change under one lock, so the watchdog cannot
        // judge a half-noted reply.
        m_lastReplyMs.store(monotonicMs());
        m_silent = false;
        online = true;
        if (!announced) {
            logEvent(QStringLiteral("Модуль %1 включен").arg(slot));
            announced = true;
        }
    }

    QString name = cRegistersMap::getNameByOffset(tr.offset);
    int pos = 0;
    // A reply may carry a run of registers. With a count of 0 the body handles one register, the
    // count falls below zero and the loop ends.
    do {
        const int size = cRegistersMap::getSizeByName(name);
        if (size <= 0 || pos + size > Transaction::payloadSize)
            break;
        const bool goOn = handleRegister(name, tr, pos);
        // The position moves on in whole words because handleRegister halves it to a register
        // index: after a 4-byte register at 0 the next stands at position 4, index 2.
        pos += size & ~1;
        tr.count -= size;
        if (!goOn)
            break;
        const int i = deviceBlockOrder().indexOf(name);
        if (i < 0 || i + 1 >= deviceBlockOrder().size())
            break;
        name = deviceBlockOrder().at(i + 1);
    } while (tr.count > 0);
}

// Handles one register of a reply; false ends the walk.
bool cDevice::handleRegister(const QString& name, const Transaction& tr, int pos)
{
    const int k = pos / 2;
    if (name == QLatin1String("DataChan")) {
        const int type = deviceType;
        const ModuleKindInfo& kind = moduleKinds::info(type);
        if (kind.dataBlock && type == handedType) {
            // Readers of the inputs hold the kind's list mutex; it comes after
            // mListDev (held by the parser here) in the lock order.
            cRankedLocker locker(channelListMutex(kind.list));
            for (int i = 0; i < channels.size() && i < 8; ++i)
                channels.at(i)->setCurrentValue(tr.floatAt(k + 2 * i));
        }
    } else if (name == QLatin1String("protocolVersion")) {
        protocolVersion = tr.uint32At(k);
    } else if (name == QLatin1String("hardwareVersion")) {
        hardwareVersion = tr.uint32At(k);
    } else if (name == QLatin1String("softwareVersion")) {
        softwareVersion = tr.uint32At(k);
    } else if (name == QLatin1String("serialNumber")) {
        serialNumber = tr.uint32At(k);
    } else if (name == QLatin1String("deviceType")) {
        const int type = tr.word(k);
        // An unchanged type, or one that is no module kind, is ignored, so the regular probe does
        // not restart the polls.
        if (type != deviceType && isModuleType(type)) {
            deviceType = type;
            // The type has to be set before this call, which returns without reading while
            // deviceType is no module type.
            updateConstParam();
            emit changeUpdateParamTimerSignal(true);
        }
    } else if (name == QLatin1String("factoryDate")) {
        factoryDate = tr.uint32At(k);
    } else if (name == QLatin1String("softwareCrc32")) {
        softwareCrc32 = tr.uint32At(k);
    } else if (name == QLatin1String("uniqueId")) {
        const QByteArray id = tr.block(k, 12);
        // block returns an empty array when 12 bytes do not fit in the payload; the old id then
        // stays.
        if (id.size() == 12)
            std::copy(id.cbegin(), id.cend(), uniqueId);
        checkPersonality();
    } else if (name == QLatin1String("deviceMode")) {
        checkMode(tr.word(k), tr.dir == WRITE);
    } else if (name == QLatin1String("mbCommCount")) {
        mbCommCount = tr.uint32At(k);
    } else if (name == QLatin1String("mbCommError")) {
        mbCommError = tr.uint32At(k);
    } else if (name == QLatin1String("accessType")) {
        accessType = tr.word(k);
    } else if (name == QLatin1String("devErrors")) {
        devErrors = static_cast<qint16>(tr.word(k));
    } else if (name == QLatin1String("uptime")) {
        uptime = tr.uint32At(k);
    } else if (name == QLatin1String("RelayControl")) {
        const int type = deviceType;
        if (moduleKinds::info(type).relays > 0 && type == handedType) {
            const quint16 bits = tr.word(k);
            for (int i = 0; i < relays.size() && i < 16; ++i) {
                cRelay* relay = relays.at(i);
                // An inverted relay takes the opposite of its bit: bit 1 with inverse set gives
                // the state false.
                relay->setConfirmedState(bool((bits >> i) & 1) != relay->inverse);
            }
        }
        return false;
    } else if (!deviceBlockOrder().contains(name)) {
        return false;
    }
    // Registers of the block that have no branch above, such as modbusBaud, arrive here too and
    // are stepped over by their size. The last one of the block ends the walk.
    return name != QLatin1String("configDeviceType");
}

void cDevice::checkPersonality()
{
    // A module whose twin personality serves the edition is switched to it
    // (4AI <-> STEEL, 4AO <-> TABLO).
    const int type = deviceType;
    const ModuleKindInfo& kind = moduleKinds::info(type);
    const int ownEdition = editions::isStandard(edition()) ? EditionStandard : EditionSteel;
    // The twin is wanted when the module has one, serves a single edition and that edition is not
    // the running one; otherwise 0 leaves the module as it is.
    const int wanted
        = kind.twin != ModuleNone && kind.edition != EditionBoth && kind.edition != ownEdition
        ? int(kind.twin)
        : 0;
    if (wanted == 0) {
        personalityRefusalLogged = false;
        return;
    }
    // A module that answered the last change with its old type again is
    // commanded once more only after a constants period.
    if (m_personalityCommandMs >= 0
        && monotonicMs() - m_personalityCommandMs < scaled(constantsPeriod)) {
        if (!personalityRefusalLogged) {
            qCWarning(lcModules) << "Module in slot" << slot << "keeps type" << type
                                 << "and refuses type" << wanted;
            personalityRefusalLogged = true;
        }
        return;
    }
    m_personalityCommandMs = monotonicMs();
    setHashRoot(true);
    // If the caller is on another thread, the stop is queued to this object's thread. With the
    // data timer stopped, the next adoption of a polled type starts it afresh and polls at once.
    QMetaObject::invokeMethod(this, "stopDataTimer", Qt::AutoConnection);
    write(QStringLiteral("configDeviceType"), static_cast<quint16>(wanted));
    // Cleared so that the reply to the read below is adopted as a new type, even if the module
    // answers with its old one.
    deviceType = 0;
    read(QStringLiteral("deviceType"));
}

// The module's mode follows the one set through setMode: a module that
// reports another is told once per constants period, and reported once, rather
// than re-commanded with every reply.
void cDevice::checkMode(quint16 reported, bool isEcho)
{
    if (reported == deviceMode) {
        // A matching echo does not rearm the warning: a module that echoes the command but keeps
        // reading back another mode is reported once, not every round.
        if (!isEcho)
            modeMismatchLogged = false;
        return;
    }
    if (!modeMismatchLogged) {
        qCWarning(lcModules) << "Module in slot" << slot << "reports mode" << reported
                             << "instead of" << deviceMode;
        modeMismatchLogged = true;
    }
    // A negative time means that no correction has been sent yet, so the first mismatch is
    // answered at once.
    if (m_modeCommandMs >= 0 && monotonicMs() - m_modeCommandMs < scaled(constantsPeriod))
        return;
    m_modeCommandMs = monotonicMs();
    write(QStringLiteral("deviceMode"), deviceMode);
}
