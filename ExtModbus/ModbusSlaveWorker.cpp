#include "ModbusSlaveWorker.h"

#include "Access/cExpertAccess.h"
#include "Channels/ChannelOptions.h"
#include "Channels/Ustavka.h"
#include "Channels/analogOutput.h"
#include "Channels/cChannelLists.h"
#include "Channels/cFreqChannel.h"
#include "Channels/cMathChannel.h"
#include "Channels/cMb_channel.h"
#include "Channels/cRelay.h"
#include "Channels/cSteel.h"
#include "CommunicatePC/cIpController.h"
#include "Core/cLineSettingsRules.h"
#include "Core/cLogger.h"
#include "Core/registry.h"
#include "Drivers/cClock.h"
#include "Drivers/cClockSetter.h"
#include "ExtModbus/cExtModbus.h"
#include "ExtModbus/cExtModbusLookup.h"
#include "ExtModbus/cSlaveItemCodec.h"
#include "Modules/cDevice.h"
#include "Settings/cAppOptionsFile.h"
#include "Settings/cChannelsSettingsFile.h"
#include "Settings/cFileManager.h"
#include "Settings/cSettingsHold.h"
#include "Settings/cSteelSettingsFile.h"
#include "Settings/cSystemOptionsFile.h"

#include <QHostAddress>
#include <QMutexLocker>
#include <QThread>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

using C = cSlaveItemCodec;

namespace {

// "analogInChan12Status" with prefix "analogInChan": n 12, suffix "Status".
// At most maxDigits digits form the number; false without one.
bool splitName(const QString& name, const char* prefix, int maxDigits, int* n, QString* suffix)
{
    const QLatin1String p(prefix);
    if (!name.startsWith(p))
        return false;
    int at = p.size();
    int value = 0;
    int digits = 0;
    while (at < name.size() && digits < maxDigits && name.at(at).isDigit()) {
        value = value * 10 + name.at(at).digitValue();
        ++at;
        ++digits;
    }
    if (digits == 0)
        return false;
    *n = value;
    *suffix = name.mid(at);
    return true;
}

// A family item: the instance number and what follows it.
struct ItemName
{
    bool ok = false;
    int n = 0;
    QString suffix;
    QByteArray item; // the suffix, for comparisons
};

ItemName itemName(const QString& name, const char* prefix, int maxDigits = 2)
{
    ItemName in;
    in.ok = splitName(name, prefix, maxDigits, &in.n, &in.suffix);
    in.item = in.suffix.toLatin1();
    return in;
}

// The items analog inputs, frequency inputs and analog outputs share.
bool getCommon(const QByteArray& item, const cParrentChannel& c, unsigned char* data)
{
    if (item == "Name")
        cSlaveItemCodec::putText(data, 16, c.name);
    else if (item == "Unit")
        cSlaveItemCodec::putText(data, 8, c.units);
    else if (item == "LowMeasureLim")
        cSlaveItemCodec::putFloat(data, float(c.lowerMeasLimit));
    else if (item == "HighMeasureLim")
        cSlaveItemCodec::putFloat(data, float(c.higherMeasLimit));
    else if (item == "Period")
        cSlaveItemCodec::putFloat(data, float(c.updatePeriod / 1000.0));
    else
        return false;
    return true;
}

bool setCommon(const QByteArray& item, cParrentChannel& c, float number, const QString& text)
{
    if (item == "Name")
        c.setName(text);
    else if (item == "Unit")
        c.setUnits(text);
    else if (item == "LowMeasureLim")
        c.setLowerMeasLimit(double(number));
    else if (item == "HighMeasureLim")
        c.setHigherMeasLimit(double(number));
    else if (item == "Period")
        c.setUpdatePeriod(double(number));
    else
        return false;
    return true;
}

// Runs fn on element index while the list's mutex is held; false when there
// is none or ok() refuses it.
template <typename T, typename Ok, typename Fn>
bool withElement(QList<T*>& list, cRankedMutex& mutex, int index, Ok ok, Fn fn)
{
    cRankedLocker locker(&mutex);
    if (index < 0 || index >= list.size() || !list.at(index) || !ok(*list.at(index)))
        return false;
    fn(*list.at(index));
    return true;
}

template <typename T> bool any(const T&)
{
    return true;
}

bool channelEnabled(const cParrentChannel& c)
{
    return c.enabled.load();
}

// The 32 "*" an "accessPass" read gives.
constexpr int accessPassBytes = 32;

} // namespace

// The GUI-thread half of a setter: finds the element again, releases the
// list's mutex and runs fn on it (the GUI thread deletes objects only from
// its own loop, so the object outlives fn). True when fn accepted the write.
template <typename T, typename Ok, typename Fn>
bool ModbusSlaveWorker::applyInGui(QList<T*>* list, cRankedMutex* mutex, int index, Ok ok, Fn fn)
{
    // Nothing to wait for when there is no such object.
    if (!withElement(*list, *mutex, index, ok, [](T&) {}))
        return false;
    auto accepted = std::make_shared<bool>(false);
    // Given up (shutdown): the GUI thread may still write the flag later.
    if (!inGuiThread([list, mutex, index, ok, fn, accepted] {
            T* object = nullptr;
            withElement(*list, *mutex, index, ok, [&object](T& o) { object = &o; });
            if (object)
                *accepted = fn(*object);
        }))
        return false;
    return *accepted;
}

template <typename T, typename Ok, typename Fn>
bool ModbusSlaveWorker::applyChannelInGui(InputTypes kind, int index, Ok ok, Fn fn)
{
    bool present = false;
    cChannelLists::withChannel(
        kind, index, [&](cParrentChannel& c) { present = ok(static_cast<const T&>(c)); });
    if (!present)
        return false;
    auto accepted = std::make_shared<bool>(false);
    if (!inGuiThread([kind, index, ok, fn, accepted] {
            cChannelLists::modifyAs<T>(kind, index, [&](T& c) {
                if (ok(c))
                    *accepted = fn(c);
            });
        }))
        return false;
    return *accepted;
}

ModbusSlaveWorker::ModbusSlaveWorker(QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<tModbusBuffer>("tModbusBuffer");
    int edition = 0;
    {
        cRankedLocker locker(&mSysOpt);
        edition = systemOptions.TypeRavelstock;
    }
    buildTables(edition);
}

void ModbusSlaveWorker::buildTables(int edition)
{
    const bool steel = edition == 1;
    const tExtLookupRegisters* table = cExtModbusLookup::table();
    const QStringList& calibration = ChannelOptions::listCalibrationRegisters;
    for (int i = 0; i < numLookupRegisters; ++i) {
        const tExtLookupRegisters& e = table[i];
        const QString name = QString::fromLatin1(e.name);
        const bool writable
            = e.area == tExtLookupRegisters::Coil || e.area == tExtLookupRegisters::HoldingRegister;
        tExtItemHandler get = nullptr;
        tExtItemHandler set = nullptr;
        int n = 0;
        QString suffix;
        if (splitName(name, "relayState", 2, &n, &suffix)) {
            get = &ModbusSlaveWorker::extGetRelay;
            set = &ModbusSlaveWorker::extSetRelay;
        } else if (splitName(name, "setpointState", 2, &n, &suffix)) {
            get = &ModbusSlaveWorker::extGetSetpointParametr;
        } else if (splitName(name, "module", 1, &n, &suffix)) {
            get = &ModbusSlaveWorker::extGetModuleParametr;
            if (suffix == QLatin1String("Mode"))
                set = &ModbusSlaveWorker::extSetModuleParametr;
        } else if (splitName(name, "steelChan", 2, &n, &suffix)) {
            if (!steel)
                continue;
            get = &ModbusSlaveWorker::extGetSteelChannel;
            if (writable)
                set = &ModbusSlaveWorker::extSetSteelChannel;
        } else if (name.startsWith(QLatin1String("analogInChan"))
            || name.startsWith(QLatin1String("freqChan"))
            || name.startsWith(QLatin1String("analogOutChan"))
            || name.startsWith(QLatin1String("modbusChan"))
            || name.startsWith(QLatin1String("mathChan"))) {
            if (steel)
                continue;
            const char* prefixes[]
                = { "analogInChan", "freqChan", "analogOutChan", "modbusChan", "mathChan" };
            int family = 0;
            for (; family < 5; ++family)
                if (splitName(name, prefixes[family], 2, &n, &suffix))
                    break;
            if (family == 5)
                continue;
            if (!writable && (suffix.isEmpty() || suffix == QLatin1String("Value"))) {
                get = &ModbusSlaveWorker::extGetChannel;
            } else if (family == 0) {
                const bool calib = calibration.contains(suffix);
                get = calib ? &ModbusSlaveWorker::extGetChanCalibr
                            : &ModbusSlaveWorker::extGetAnalogInParametr;
                if (writable)
                    set = calib ? &ModbusSlaveWorker::extSetChanCalibr
                                : &ModbusSlaveWorker::extSetAnalogInParametr;
            } else if (family == 1) {
                get = &ModbusSlaveWorker::extGetFreqParametr;
                if (writable)
                    set = &ModbusSlaveWorker::extSetFreqParametr;
            } else if (family == 2) {
                get = &ModbusSlaveWorker::extGetAnalogOutParametr;
                if (writable)
                    set = &ModbusSlaveWorker::extSetAnalogOutParametr;
            } else if (family == 3) {
                get = &ModbusSlaveWorker::extGetModbusChannelParametr;
            } else {
                get = &ModbusSlaveWorker::extGetMathParametr;
            }
        } else if (e.area == tExtLookupRegisters::HoldingRegister
            && (name == QLatin1String("totalSetpoint")
                || name == QLatin1String("currentSetpointNum")
                || name.startsWith(QLatin1String("setpoint")))) {
            if (steel)
                continue;
            get = &ModbusSlaveWorker::extGetSetpointParametr;
            set = &ModbusSlaveWorker::extSetSetpointParametr;
        } else if (e.area == tExtLookupRegisters::HoldingRegister
            && (name == QLatin1String("totalMath") || name == QLatin1String("currentMathNum")
                || name.startsWith(QLatin1String("math")))) {
            if (steel)
                continue;
            get = &ModbusSlaveWorker::extGetMathParametr;
            set = &ModbusSlaveWorker::extSetMathParametr;
        } else if (e.area == tExtLookupRegisters::HoldingRegister
            && (name == QLatin1String("totalMbChannels")
                || name == QLatin1String("currentMbChannel")
                || name.startsWith(QLatin1String("mbChannel")))) {
            if (steel)
                continue;
            get = &ModbusSlaveWorker::extGetModbusChannelParametr;
            set = &ModbusSlaveWorker::extSetModbusChannelParametr;
        } else {
            // The identity input registers, "accessType" and the system items.
            get = &ModbusSlaveWorker::extGetMotherboardParametr;
            if (writable)
                set = &ModbusSlaveWorker::extSetMotherboardParametr;
        }
        if (writable)
            m_writeTable.insert(name, { get, set });
        else
            m_readTable.insert(name, { get });
    }
}

bool ModbusSlaveWorker::servesRead(const QString& name) const
{
    return m_readTable.contains(name) || m_writeTable.contains(name);
}

bool ModbusSlaveWorker::servesWrite(const QString& name) const
{
    return m_writeTable.value(name).setter != nullptr;
}

int ModbusSlaveWorker::itemSize(const QString& name)
{
    const int index = cExtModbusLookup::indexOf(name);
    return index < 0 ? 0 : cExtModbusLookup::table()[index].size;
}

void ModbusSlaveWorker::slotUpdateExtIntefaceData(QStringList names, QList<int> sizes)
{
    m_calibrationRefreshed = false;
    tModbusBuffer buffer {};
    int at = 0;
    for (int i = 0; i < names.size() && i < sizes.size(); ++i) {
        const int size = sizes.at(i);
        if (size < 0 || at + size > int(sizeof buffer.data))
            break;
        const QString& name = names.at(i);
        tExtItemHandler get = m_readTable.value(name).getter;
        if (!get)
            get = m_writeTable.value(name).getter;
        if (get) {
            // A getter writes into a scratch block; only the item's bytes are taken.
            unsigned char item[256] = {};
            (this->*get)(name, item);
            memcpy(buffer.data + at, item, size_t(size));
        }
        at += size;
    }
    emit signalToExtModbus(names, buffer);
}

void ModbusSlaveWorker::slotFromExtModbus(QString name, tModbusBuffer data)
{
    const tExtItemHandler set = m_writeTable.value(name).setter;
    if (!set)
        return;
    if (QThread::currentThread() == thread()) {
        (this->*set)(name, data.data);
        return;
    }
    // The engine's write waits while the menu replaces the settings files.
    const cSettingsHold::Writer writer(
        [] { return QThread::currentThread()->isInterruptionRequested(); });
    if (writer.entered())
        (this->*set)(name, data.data);
}

bool ModbusSlaveWorker::inGuiThread(std::function<void()> fn)
{
    if (QThread::currentThread() == thread()) {
        fn();
        return true;
    }
    // A standard mutex and condition rather than a QSemaphore: the hand-back
    // is then visible to ThreadSanitizer (Qt's own locking is not).
    struct Done
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool ran = false;
    };
    auto done = std::make_shared<Done>();
    QMetaObject::invokeMethod(
        this,
        [fn, done] {
            fn();
            std::lock_guard<std::mutex> lock(done->mutex);
            done->ran = true;
            done->changed.notify_one();
        },
        Qt::QueuedConnection);
    // The GUI thread may be waiting for this thread to end: then the wait
    // is given up rather than holding up the shutdown.
    std::unique_lock<std::mutex> lock(done->mutex);
    while (!done->changed.wait_for(lock, std::chrono::milliseconds(50), [&done] { return done->ran; })) {
        if (QThread::currentThread()->isInterruptionRequested())
            return false;
    }
    return true;
}

// Saving. Each takes the list mutexes it needs itself; the caller holds none.

void ModbusSlaveWorker::saveSystemOptions()
{
    std::unique_ptr<cSystemOptions> copy;
    {
        cRankedLocker locker(&mSysOpt);
        copy.reset(new cSystemOptions(systemOptions));
    }
    cFileManager::reportWrite(
        cSystemOptionsFile::write(QStringLiteral("./systemoptions.txt"), copy.get()),
        QStringLiteral("Ошибка записи в файл системных настроек"));
}

void ModbusSlaveWorker::saveApplicationOptions()
{
    cFileManager::reportWrite(cAppOptionsFile::write(QStringLiteral("./appoptions.txt")),
        QStringLiteral("Ошибка записи в файл настроек приложения"));
}

void ModbusSlaveWorker::saveChannelsSettings()
{
    cFileManager::reportWrite(cChannelsSettingsFile::write(QStringLiteral("./options.txt")),
        QStringLiteral("Ошибка записи в файл настроек"));
}

void ModbusSlaveWorker::saveSteelSettings()
{
    const QString path = QStringLiteral("./steeloptions.txt");
    cFileManager::reportWrite(
        cSteelSettingsFile::write(path), QStringLiteral("Ошибка записи в файл настроек ") + path);
}

// Channel values.

void ModbusSlaveWorker::extGetChannel(QString name, unsigned char* data)
{
    static const struct
    {
        const char* prefix;
        InputTypes kind;
    } kinds[] = { { "analogInChan", TypeAnalog }, { "freqChan", TypeFreq },
        { "analogOutChan", TypeAnalogOut }, { "modbusChan", TypeModbus },
        { "mathChan", TypeMath } };
    int n = 0;
    QString suffix;
    for (const auto& k : kinds) {
        if (!splitName(name, k.prefix, 2, &n, &suffix))
            continue;
        float value = 0;
        if (cChannelLists::withChannel(k.kind, n - 1,
                [&value](cParrentChannel& c) { value = float(c.getCurrentValue()); }))
            C::putFloat(data, value);
        else
            C::putNaN(data);
        return;
    }
}

// Relays and setpoint states.

void ModbusSlaveWorker::extGetRelay(QString name, unsigned char* data)
{
    const ItemName in = itemName(name, "relayState");
    if (!in.ok)
        return;
    withElement(
        listRelays, mListRelay, in.n - 1, [](const cRelay& r) { return r.enable.load(); },
        [data](cRelay& r) { data[0] = r.confirmedState.load() ? 1 : 0; });
}

void ModbusSlaveWorker::extSetRelay(QString name, unsigned char* data)
{
    const ItemName in = itemName(name, "relayState");
    if (!in.ok)
        return;
    const bool on = data[0] != 0;
    applyInGui(
        &listRelays, &mListRelay, in.n - 1, [](const cRelay& r) { return r.enable.load(); },
        [on](cRelay& r) {
            r.setState(on);
            return true;
        });
}

// Setpoints.

void ModbusSlaveWorker::extGetSetpointParametr(QString name, unsigned char* data)
{
    int n = 0;
    QString suffix;
    if (splitName(name, "setpointState", 2, &n, &suffix)) {
        withElement(listUstavok, mListUstvok, n - 1, any<Ustavka>,
            [data](Ustavka& u) { data[0] = u.getState() ? 1 : 0; });
        return;
    }
    const QByteArray item = name.toLatin1();
    if (item == "totalSetpoint") {
        cRankedLocker locker(&mListUstvok);
        C::putU16(data, unsigned(listUstavok.size()));
        return;
    }
    if (item == "currentSetpointNum") {
        C::putU16(data, unsigned(m_selectedSetpoint + 1));
        return;
    }
    withElement(listUstavok, mListUstvok, m_selectedSetpoint, any<Ustavka>, [&](Ustavka& u) {
        if (item == "setpointIdentifikator")
            C::putText(data, 16, u.name);
        else if (item == "setpointNumChan")
            C::putU16(data, C::channelReference(u.getChannelType(), u.getChannelIndex()));
        else if (item == "setpointTypeFix")
            data[0] = uint8_t(u.getTypeFix());
        else if (item == "setpointValue")
            C::putFloat(data, float(u.getValue()));
        else if (item == "setpointHisteresis")
            C::putFloat(data, float(u.getHysteresis()));
        else if (item == "setpointNumRelay")
            C::putU16(data, u.getNumRelay() < 0 ? 0xFFFF : unsigned(u.getNumRelay()));
        else if (item == "setpointOverMess")
            C::putText(data, 64, u.messOn);
        else if (item == "setpointNormMess")
            C::putText(data, 64, u.messOff);
        else if (item == "setpointUserConfirm")
            data[0] = u.kvitir ? 1 : 0;
        else if (item == "setpointTimeFilter")
            C::putFloat(data, u.getTimeUpdate());
    });
}

void ModbusSlaveWorker::extSetSetpointParametr(QString name, unsigned char* data)
{
    const QByteArray item = name.toLatin1();
    const quint16 word = C::u16At(data);
    if (item == "totalSetpoint") {
        if (word > 80)
            return;
        {
            cRankedLocker locker(&mListUstvok);
            if (listUstavok.size() == word)
                return;
        }
        const int wanted = word;
        inGuiThread([wanted] {
            QList<Ustavka*> removed;
            QList<Ustavka*> added;
            {
                cRankedLocker locker(&mListUstvok);
                while (listUstavok.size() > wanted)
                    removed.append(listUstavok.takeLast());
                while (listUstavok.size() < wanted) {
                    auto* u = new Ustavka();
                    u->name = QStringLiteral("Limit ") + QString::number(listUstavok.size() + 1);
                    listUstavok.append(u);
                    added.append(u);
                }
            }
            // Switching on looks at the channel lists: not under mListUstvok.
            for (Ustavka* u : added) {
                u->setEnable(true);
                if (myLogger)
                    myLogger->addMess(QStringLiteral("Добавлена уставка через Modbus"), 1, 4);
            }
            for (Ustavka* u : removed)
                cChannelLists::retire(u);
        });
        // The views are rebuilt from the new list and the file keeps no
        // setpoint that is gone.
        saveApplicationOptions();
        emit displayReinit();
        emit updateChannelVisual();
        return;
    }
    if (item == "currentSetpointNum") {
        cRankedLocker locker(&mListUstvok);
        m_selectedSetpoint = word >= 1 && word <= listUstavok.size() ? word - 1 : -1;
        return;
    }
    const float number = C::floatAt(data);
    const QString text16 = C::textAt(data, 16);
    const QString text64 = C::textAt(data, 64);
    const bool accepted = applyInGui(&listUstavok, &mListUstvok, m_selectedSetpoint, any<Ustavka>,
        [item, word, number, text16, text64](Ustavka& u) {
            // The other link's getters and the settings file copy these fields
            // under mListUstvok.
            cRankedLocker locker(&mListUstvok);
            if (item == "setpointIdentifikator") {
                u.name = text16;
            } else if (item == "setpointNumChan") {
                const auto channel = C::channelFromReference(word);
                u.setChannel(channel.second, channel.first);
            } else if (item == "setpointTypeFix") {
                if (word > 2)
                    return false;
                u.setTypeFix(Ustavka::TypeFixEnum(word));
            } else if (item == "setpointValue") {
                u.setUstavka(u.name, u.getChannelIndex(), u.getChannelType(), u.getTypeFix(),
                    double(number), u.getHysteresis(), u.getNumRelay());
            } else if (item == "setpointHisteresis") {
                u.setUstavka(u.name, u.getChannelIndex(), u.getChannelType(), u.getTypeFix(),
                    u.getValue(), double(number), u.getNumRelay());
            } else if (item == "setpointNumRelay") {
                u.setNumRelay(int(word) - 1);
            } else if (item == "setpointOverMess") {
                u.messOn = text64;
            } else if (item == "setpointNormMess") {
                u.messOff = text64;
            } else if (item == "setpointUserConfirm") {
                u.kvitir = word != 0;
            } else if (item == "setpointTimeFilter") {
                u.setTimeUpdate(number);
            } else {
                return false;
            }
            return true;
        });
    if (accepted)
        saveApplicationOptions();
}

// System items.

namespace {

void putVersion(unsigned char* out, const char* version)
{
    const QList<QByteArray> parts = QByteArray(version).split('.');
    for (int i = 0; i < parts.size() && i < 4; ++i)
        out[i] = uint8_t(parts.at(i).toUInt());
}

void putAddress(unsigned char* out, const QString& address)
{
    const quint32 a = QHostAddress(address).toIPv4Address();
    out[0] = uint8_t(a >> 24);
    out[1] = uint8_t(a >> 16);
    out[2] = uint8_t(a >> 8);
    out[3] = uint8_t(a);
}

QString addressFrom(const unsigned char* in)
{
    return QStringLiteral("%1.%2.%3.%4").arg(in[0]).arg(in[1]).arg(in[2]).arg(in[3]);
}

} // namespace

void ModbusSlaveWorker::extGetMotherboardParametr(QString name, unsigned char* data)
{
    const QByteArray item = name.toLatin1();
    const int size = itemSize(name);
    std::unique_ptr<cSystemOptions> o;
    {
        cRankedLocker locker(&mSysOpt);
        o.reset(new cSystemOptions(systemOptions));
    }
    const int edition = o->TypeRavelstock;
    if (item == "modbusProtocolVersion") {
        putVersion(data, "1.3");
    } else if (item == "hardwareVersion") {
        putVersion(data, "2.0");
    } else if (item == "softwareVersion") {
        putVersion(data, "1.184");
    } else if (item == "deviceType") {
        C::putU16(data, unsigned(edition));
    } else if (item == "deviceName") {
        C::putText(data, size,
            edition == 1 ? QStringLiteral("Равелсток-Сталь") : QStringLiteral("Равелсток"));
    } else if (item == "manufacturer") {
        C::putText(data, size, QStringLiteral("Варденбрук"));
    } else if (item == "webSite") {
        // The maker's address is a build setting (RAVELSTOCK_WEBSITE).
        C::putText(data, size, QStringLiteral(RAVELSTOCK_WEBSITE));
    } else if (item == "serialNumber") {
        C::putText(data, 4, QString::number(o->SN).left(4));
    } else if (item == "manufactureDate") {
        if (o->manufactureDate.isValid()) {
            C::putU16(data, unsigned(o->manufactureDate.year()));
            data[2] = uint8_t(o->manufactureDate.month());
            data[3] = uint8_t(o->manufactureDate.day());
        }
    } else if (item == "deviceState") {
        C::putU16(data, 2);
    } else if (item == "workingTime") {
        C::putFloat(data, float(o->startTime.secsTo(cClock::currentDateTime()) / 3600.0));
    } else if (item == "countModules") {
        unsigned count = 0;
        cRankedLocker locker(&mListDev);
        for (const cDevice* d : qAsConst(listDevice))
            if (d && d->online.load())
                ++count;
        C::putU16(data, count);
    } else if (item == "motherBoardModel") {
        C::putText(data, size, QStringLiteral("ROC-3308B-CC+"));
    } else if (item == "accessType") {
        // The level of the connection that reads it, not of another one.
        C::putU16(data, cExtModbus::currentLevel());
    } else if (item == "ipAddress") {
        putAddress(data, o->ethernet0.address);
    } else if (item == "maskIP") {
        putAddress(data, o->ethernet0.mask);
    } else if (item == "broadcast") {
        putAddress(data, o->ethernet0.gateway);
    } else if (item == "modbusSlaveType") {
        C::putU16(data, unsigned(o->TypeModbusRTU));
    } else if (item == "modbusTcpPort") {
        C::putU16(data, o->Modbus.Port);
    } else if (item == "modbusSlaveAddress") {
        C::putU16(data, o->Modbus.Addr);
    } else if (item == "modbusRtuBaudrate") {
        C::putU32(data, quint32(o->Modbus.Baudrate));
    } else if (item == "modbusRtuParity") {
        C::putU16(data, unsigned(o->Modbus.Parity));
    } else if (item == "displayMode") {
        C::putU16(data, unsigned(o->Display));
    } else if (item == "displayAutoscale") {
        C::putU16(data, o->Autoscale ? 1 : 0);
    } else if (item == "displayArrows") {
        C::putU16(data, o->Arrows ? 1 : 0);
    } else if (item == "brightness") {
        C::putU16(data, unsigned(o->Brightness));
    } else if (item == "deviceMode") {
        C::putU16(data, unsigned(o->deviceMode));
    } else if (item == "currentDate") {
        const QDate d = cClock::currentDateTime().date();
        C::putU32(data, quint32(d.day() + 256 * d.month() + 65536 * d.year()));
    } else if (item == "currentTime") {
        const QTime t = cClock::currentDateTime().time();
        C::putU32(data, quint32(t.second() * 256 + t.minute() * 65536 + t.hour() * 256 * 65536));
    } else if (item == "accessPass") {
        memset(data, '*', size_t(qMin(size, accessPassBytes)));
    }
}

void ModbusSlaveWorker::extSetMotherboardParametr(QString name, unsigned char* data)
{
    const QByteArray item = name.toLatin1();
    if (item == "accessPass") {
        // The engine has checked the password, made the result this
        // connection's login and put its level behind the stars. Only a
        // factory login opens the modules' service access; any other closes it.
        const bool grant = data[accessLevelByte] == cExpertAccess::levelFactory;
        {
            cRankedLocker locker(&mListDev);
            if (listDevice.isEmpty())
                return;
        }
        inGuiThread([grant] {
            cRankedLocker locker(&mListDev);
            for (cDevice* d : qAsConst(listDevice))
                if (d)
                    d->setHashRoot(grant);
        });
        return;
    }
    const quint16 word = C::u16At(data);
    if (item == "currentDate" || item == "currentTime") {
        // Bytes that name no date or time set nothing. The clock tools may
        // take seconds: they run from the GUI thread without a wait, so this
        // engine goes on answering its masters meanwhile.
        const bool dateItem = item == "currentDate";
        const QDate d = dateItem ? C::dateFrom(data) : QDate();
        const QTime t = dateItem ? QTime() : C::timeFrom(data);
        if (dateItem ? !d.isValid() : !t.isValid())
            return;
        QMetaObject::invokeMethod(
            this,
            [this, d, t] {
                // The other half of the moment is the clock's when it is set.
                QDateTime moment = cClock::currentDateTime();
                if (d.isValid())
                    moment.setDate(d);
                else
                    moment.setTime(t);
                auto* setter = new cClockSetter(this);
                connect(setter, &cClockSetter::finished, setter, &QObject::deleteLater);
                if (!setter->set(moment))
                    delete setter;
            },
            Qt::QueuedConnection);
        saveSystemOptions();
        return;
    }

    bool changed = true;
    bool modbus = false;
    bool display = false;
    bool network = false;
    int brightness = -1;
    {
        cRankedLocker locker(&mSysOpt);
        cSystemOptions& o = systemOptions;
        if (item == "ipAddress") {
            const QString address = addressFrom(data);
            if (address == QLatin1String("0.0.0.0")) {
                o.ethernet0.type = 0;
            } else {
                o.ethernet0.type = 1;
                o.ethernet0.address = address;
            }
            network = true;
        } else if (item == "maskIP") {
            o.ethernet0.mask = addressFrom(data);
            network = true;
        } else if (item == "broadcast") {
            o.ethernet0.gateway = addressFrom(data);
            network = true;
        } else if (item == "modbusSlaveType") {
            changed = word <= 2;
            if (changed)
                o.TypeModbusRTU = word;
            modbus = changed;
        } else if (item == "modbusTcpPort") {
            changed = cLineSettingsRules::isTcpPort(word);
            if (changed)
                o.Modbus.Port = word;
            modbus = changed;
        } else if (item == "modbusSlaveAddress") {
            changed = cLineSettingsRules::isSlaveAddress(word);
            if (changed)
                o.Modbus.Addr = quint8(word);
            modbus = changed;
        } else if (item == "modbusRtuBaudrate") {
            changed = cLineSettingsRules::isBaudRate(C::u32At(data));
            if (changed)
                o.Modbus.Baudrate = qint32(C::u32At(data));
            modbus = changed;
        } else if (item == "modbusRtuParity") {
            changed = cLineSettingsRules::isParity(word);
            if (changed)
                o.Modbus.Parity = word;
            modbus = changed;
        } else if (item == "displayMode") {
            changed = word <= 7;
            if (changed)
                o.Display = word;
            display = changed;
        } else if (item == "displayAutoscale") {
            o.Autoscale = word != 0;
        } else if (item == "displayArrows") {
            o.Arrows = word != 0;
        } else if (item == "brightness") {
            brightness = C::brightness(word);
            o.updateBrightness(brightness);
        } else if (item == "deviceMode") {
            o.deviceMode = word != 0 ? 1 : 0;
        } else {
            changed = false;
        }
    }
    if (!changed)
        return;
    saveSystemOptions();
    if (network)
        reapplyNetwork();
    if (modbus)
        emit modbusSettingsUpdated();
    if (display)
        emit displayReinit();
}

void ModbusSlaveWorker::reapplyNetwork()
{
    // The controller queues the pass on its own thread and returns at once.
    if (ethernet)
        ethernet->setConfig();
}

// Slot modules.

void ModbusSlaveWorker::extGetModuleParametr(QString name, unsigned char* data)
{
    const ItemName in = itemName(name, "module", 1);
    if (!in.ok)
        return;
    withElement(
        listDevice, mListDev, in.n - 1, [](const cDevice& d) { return d.online.load(); },
        [&](cDevice& d) {
            if (in.item == "Online")
                C::putU16(data, 1);
            else if (in.item == "ProtocolVersion")
                C::putU32(data, d.protocolVersion);
            else if (in.item == "HardwareVersion")
                C::putU32(data, d.hardwareVersion);
            else if (in.item == "SoftwareVersion")
                C::putU32(data, d.softwareVersion);
            else if (in.item == "SerialNumber")
                C::putU32(data, d.serialNumber);
            else if (in.item == "FactoryDate")
                C::putU32(data, d.factoryDate);
            else if (in.item == "Type")
                C::putU16(data, unsigned(d.deviceType.load()));
            else if (in.item == "AccessType")
                C::putU16(data, d.accessType == 1 ? 1 : d.accessType == 3 ? 2 : 0);
            else if (in.item == "Errors")
                C::putU32(data, quint32(quint16(d.devErrors)));
            else if (in.item == "Mode")
                C::putU16(data, d.deviceMode.load() & 0x7FFF);
        });
}

void ModbusSlaveWorker::extSetModuleParametr(QString name, unsigned char* data)
{
    int n = 0;
    QString suffix;
    const quint16 mode = C::u16At(data);
    if (!splitName(name, "module", 1, &n, &suffix) || suffix != QLatin1String("Mode") || mode > 1)
        return;
    applyInGui(&listDevice, &mListDev, n - 1, any<cDevice>, [mode](cDevice& d) {
        d.setMode(mode);
        return true;
    });
}

// List writes: "totalMath" and "totalMbChannels" grow or shrink their list in
// the GUI thread; the file and the views follow.

namespace {

template <typename T, typename Make>
void resizeList(QList<T*>& list, cRankedMutex& mutex, int wanted, Make make)
{
    QList<T*> removed;
    {
        cRankedLocker locker(&mutex);
        while (list.size() > wanted)
            removed.append(list.takeLast());
        while (list.size() < wanted) {
            list.append(make(list.size()));
            list.last()->setListMutex(&mutex);
        }
    }
    for (T* object : removed)
        cChannelLists::retire(object);
}

// The number of channels in a list, for the channel checks of references.
bool channelExists(InputTypes kind, int index)
{
    return cChannelLists::withChannel(kind, index, [](cParrentChannel&) {});
}

} // namespace

void ModbusSlaveWorker::extGetMathParametr(QString name, unsigned char* data)
{
    const QByteArray item = name.toLatin1();
    if (item == "totalMath") {
        C::putU16(data, unsigned(cChannelLists::channelCount(TypeMath)));
        return;
    }
    if (item == "currentMathNum") {
        C::putU16(data, unsigned(m_selectedMath + 1));
        return;
    }
    // "mathChan"N"Status" has no source and reads 0.
    if (name.startsWith(QLatin1String("mathChan")))
        return;
    QList<int> arguments;
    withElement(listMath, mListMath, m_selectedMath, any<cMathChannel>, [&](cMathChannel& m) {
        if (item == "mathName")
            C::putText(data, 16, m.name);
        else if (item == "mathFormula")
            C::putText(data, 32, m.GetMathString());
        else if (item == "mathUnit")
            C::putText(data, 8, m.units);
        else if (item == "mathHiLimit")
            C::putFloat(data, float(m.higherMeasLimit));
        else if (item == "mathLowLimit")
            C::putFloat(data, float(m.lowerMeasLimit));
        else if (item == "mathPeriod")
            C::putFloat(data, float(m.updatePeriod / 1000.0));
        else if (item.startsWith("mathX"))
            arguments = m.arguments;
    });
    const int x = item.startsWith("mathX") ? item.mid(5).toInt() - 1 : -1;
    if (x < 0 || x >= arguments.size())
        return;
    // Positions of the picker numbering; one without a channel reads 0.
    QPair<InputTypes, int> channel;
    {
        cRankedLocker locker(&mSysOpt);
        channel = systemOptions.getChannelIdentifierFromChannelList(arguments.at(x), false);
    }
    if (channelExists(channel.first, channel.second))
        C::putU16(data, C::channelReference(channel.first, channel.second));
}

void ModbusSlaveWorker::extSetMathParametr(QString name, unsigned char* data)
{
    const QByteArray item = name.toLatin1();
    const quint16 word = C::u16At(data);
    if (item == "totalMath") {
        if (word > 8 || word == cChannelLists::channelCount(TypeMath))
            return;
        const int wanted = word;
        inGuiThread([wanted] {
            resizeList(listMath, mListMath, wanted, [](int k) {
                auto* c = new cMathChannel();
                c->setNumber(k + 1);
                c->setName(QStringLiteral("Math ") + QString::number(k + 1));
                c->setEnable(true);
                return c;
            });
        });
        saveApplicationOptions();
        emit displayReinit();
        emit updateChannelVisual();
        return;
    }
    if (item == "currentMathNum") {
        const int count = cChannelLists::channelCount(TypeMath);
        m_selectedMath = word >= 1 && word <= count ? word - 1 : -1;
        return;
    }
    int position = -1;
    int x = -1;
    if (item.startsWith("mathX")) {
        x = item.mid(5).toInt() - 1;
        const auto channel = C::channelFromReference(word, true);
        if (channel.first == TypeNone) {
            position = 0;
        } else if (channelExists(channel.first, channel.second)) {
            cRankedLocker locker(&mSysOpt);
            position
                = systemOptions.getComboIndexFromChannelIndex(channel.second, channel.first, false);
        }
        // A channel that does not exist, or has no place in the numbering
        // now, changes nothing.
        if (position <= 0 && channel.first != TypeNone)
            return;
    }
    const float number = C::floatAt(data);
    const QString text = C::textAt(data, itemSize(name));
    const QString formula = C::textAt(data, 32);
    if (item == "mathFormula") {
        // Only a formula of the keyboard's language that evaluates is taken.
        // The trial reads the argument channels' lists, so it runs on a probe
        // before mListMath is taken for the change.
        auto evaluates = std::make_shared<bool>(false);
        const bool ran = inGuiThread([formula, evaluates] {
            cMathChannel probe;
            *evaluates = !probe.testFormula(formula, 1, 1, 1, 1).isError();
        });
        if (!ran || !*evaluates)
            return;
    }
    const bool accepted = applyChannelInGui<cMathChannel>(TypeMath, m_selectedMath,
        any<cMathChannel>, [item, number, text, formula, x, position](cMathChannel& m) {
            if (item == "mathName") {
                m.setName(text);
            } else if (item == "mathFormula") {
                return m.SetMathEquation(formula);
            } else if (item == "mathUnit") {
                m.setUnits(text);
            } else if (item == "mathHiLimit") {
                m.setHigherMeasLimit(double(number));
            } else if (item == "mathLowLimit") {
                m.setLowerMeasLimit(double(number));
            } else if (item == "mathPeriod") {
                if (!std::isfinite(number))
                    return false;
                m.setUpdatePeriod(double(number));
            } else if (x >= 0 && x < m.arguments.size()) {
                m.setArgument(x, position);
            } else {
                return false;
            }
            return true;
        });
    if (!accepted)
        return;
    saveApplicationOptions();
    emit updateChannelVisual();
}

void ModbusSlaveWorker::extGetModbusChannelParametr(QString name, unsigned char* data)
{
    const QByteArray item = name.toLatin1();
    if (item == "totalMbChannels") {
        C::putU16(data, unsigned(cChannelLists::channelCount(TypeModbus)));
        return;
    }
    if (item == "currentMbChannel") {
        C::putU16(data, unsigned(m_selectedMb + 1));
        return;
    }
    // "modbusChan"N"Status" has no source and reads 0.
    if (name.startsWith(QLatin1String("modbusChan")))
        return;
    withElement(listMbChannels, mListModbus, m_selectedMb, any<cMb_channel>, [&](cMb_channel& c) {
        if (item == "mbChannelName")
            C::putText(data, 16, c.name);
        else if (item == "mbChannelEnable")
            data[0] = c.enabled.load() ? 1 : 0;
        else if (item == "mbChannelDevice")
            C::putU16(data, unsigned(c.slaveAddress));
        else if (item == "mbChannelFunction")
            data[0] = uint8_t(c.mbFunction);
        else if (item == "mbChannelAddress")
            C::putU16(data, unsigned(c.firstRegister));
        else if (item == "mbChannelType")
            data[0] = uint8_t(c.dataType);
        else if (item == "mbChannelPeriod")
            C::putFloat(data, float(c.updatePeriod / 1000.0));
        else if (item == "mbChannelHiLimit")
            C::putFloat(data, float(c.higherMeasLimit));
        else if (item == "mbChannelLowLimit")
            C::putFloat(data, float(c.lowerMeasLimit));
        else if (item == "mbChannelUnit")
            C::putText(data, 8, c.units);
    });
}

void ModbusSlaveWorker::extSetModbusChannelParametr(QString name, unsigned char* data)
{
    const QByteArray item = name.toLatin1();
    const quint16 word = C::u16At(data);
    if (item == "totalMbChannels") {
        const int wanted = qMin<int>(word, 6);
        if (wanted == cChannelLists::channelCount(TypeModbus))
            return;
        inGuiThread([wanted] {
            resizeList(listMbChannels, mListModbus, wanted, [](int k) {
                auto* c = new cMb_channel();
                c->setNumber(k + 1);
                c->setName(QStringLiteral("Modbus ") + QString::number(k + 1));
                return c;
            });
        });
        saveApplicationOptions();
        emit displayReinit();
        emit updateChannelVisual();
        return;
    }
    if (item == "currentMbChannel") {
        const int count = cChannelLists::channelCount(TypeModbus);
        m_selectedMb = word >= 1 && word <= count ? word - 1 : -1;
        return;
    }
    const float number = C::floatAt(data);
    const QString text = C::textAt(data, itemSize(name));
    const bool accepted = applyChannelInGui<cMb_channel>(
        TypeModbus, m_selectedMb, any<cMb_channel>, [item, word, number, text](cMb_channel& c) {
            if (item == "mbChannelName") {
                c.setName(text);
            } else if (item == "mbChannelEnable") {
                c.setEnable((word & 0xFF) != 0);
            } else if (item == "mbChannelDevice") {
                c.setSlaveAddress(word);
            } else if (item == "mbChannelFunction") {
                c.setMbFunction(word & 0xFF);
            } else if (item == "mbChannelAddress") {
                c.setFirstRegister(word);
            } else if (item == "mbChannelType") {
                c.setDataType(word & 0xFF);
                c.setRegisterCount(C::registersForType(c.dataType));
            } else if (item == "mbChannelPeriod") {
                if (!std::isfinite(number))
                    return false;
                c.setUpdatePeriod(double(number));
            } else if (item == "mbChannelHiLimit") {
                c.setHigherMeasLimit(double(number));
            } else if (item == "mbChannelLowLimit") {
                c.setLowerMeasLimit(double(number));
            } else if (item == "mbChannelUnit") {
                c.setUnits(text);
            } else {
                return false;
            }
            return true;
        });
    if (!accepted)
        return;
    saveApplicationOptions();
    emit updateChannelVisual();
}

// Analog inputs, their counters and calibration registers.

void ModbusSlaveWorker::extGetAnalogInParametr(QString name, unsigned char* data)
{
    const ItemName in = itemName(name, "analogInChan");
    if (!in.ok)
        return;
    withElement(listAnalogIn, mListAnalogIn, in.n - 1, channelEnabled, [&](ChannelOptions& c) {
        const Counter counter = c.getCounter();
        if (in.item == "SignalType") {
            C::putU16(data, c.signalType);
        } else if (in.item == "SensorTypeSchema") {
            const bool range = c.signalType == ChannelOptions::MeasureCurrent
                || c.signalType == ChannelOptions::MeasureVoltage;
            data[0] = uint8_t(range ? c.subDiapason : c.diapason);
            data[1] = uint8_t(
                c.signalType == ChannelOptions::MeasureTC ? (c.enShiftCJ ? 1 : 0) : c.scheme);
        } else if (in.item == "CorrectionCjValue") {
            C::putFloat(data, c.shiftCJ);
        } else if (getCommon(in.item, c, data)) {
        } else if (in.item == "Dempher") {
            C::putU16(data, unsigned(c.dempher) & 0x7FFF);
        } else if (in.item == "TypeValue") {
            C::putU16(data, unsigned(c.valueType) & 0x7FFF);
        } else if (in.item == "CounterEnable") {
            C::putU16(data, counter.state ? 1 : 0);
        } else if (in.item == "CounterName") {
            C::putText(data, 16, counter.name);
        } else if (in.item == "CounterUnit") {
            C::putText(data, 8, counter.unit);
        } else if (in.item == "CounterResetTime") {
            C::putU16(data, unsigned(counter.resetTime.hour() * 256 + counter.resetTime.minute()));
        } else if (in.item == "CounterTimeDelta") {
            C::putU16(data, unsigned(counter.delimiter) & 0xFFFF);
        } else if (in.item == "NeedReadCalibrations") {
            data[0] = c.needCalibrationRead.load() ? 1 : 0;
        } else if (in.item == "ProcessReadCalibrations") {
            C::putFloat(data, c.calibrationProgress);
        } else if (in.item == "Status") {
            C::putU16(data, c.channelStatus);
        } else if (in.item == "CounterValue") {
            C::putFloat(data, float(c.getCurrentCounterValue()));
        } else if (in.item == "CounterFullValue") {
            C::putFloat(data, counter.totalValue);
        }
    });
}

void ModbusSlaveWorker::extSetAnalogInParametr(QString name, unsigned char* data)
{
    const ItemName in = itemName(name, "analogInChan");
    if (!in.ok)
        return;
    const quint16 word = C::u16At(data);
    const float number = C::floatAt(data);
    const QString text = C::textAt(data, itemSize(name));
    // The writing connection's own login decides, never another's.
    const bool factory = cExtModbus::currentLevel() == cExpertAccess::levelFactory;
    const bool applied = applyChannelInGui<ChannelOptions>(
        TypeAnalog, in.n - 1, channelEnabled, [in, word, number, text, factory](ChannelOptions& c) {
            if (in.item == "NeedReadCalibrations") {
                if (word != 0)
                    c.needReadCalibration();
                return false;
            }
            if (in.item.startsWith("Counter")) {
                // Only a counting input has a counter to set.
                if (c.valueType != 2)
                    return false;
                Counter counter = c.getCounter();
                if (in.item == "CounterEnable")
                    counter.state = (word & 0xFF) != 0;
                else if (in.item == "CounterName")
                    counter.name = text;
                else if (in.item == "CounterUnit")
                    counter.unit = text;
                else if (in.item == "CounterResetTime") {
                    const QTime t(word >> 8, word & 0xFF, 0);
                    if (!t.isValid())
                        return false;
                    counter.resetTime = t;
                } else if (in.item == "CounterTimeDelta")
                    counter.delimiter = word;
                else
                    return false;
                c.setCounter(counter);
            } else if (in.item == "SignalType") {
                c.setSignalType(word & 0xFF);
            } else if (in.item == "SensorTypeSchema") {
                const int s = word & 0xFF;
                const int scheme = word >> 8;
                if (s <= 9 && C::schemeAllowed(scheme, factory)) {
                    c.setSensorAndSchema(C::sensorCode(c.signalType, s), scheme);
                    c.setSubDiapason(s);
                    c.setValueMultiplierFromIndex(scheme);
                    if (c.signalType == ChannelOptions::MeasureTC)
                        c.enableColdJunction(scheme);
                }
            } else if (in.item == "CorrectionCjValue") {
                c.setShiftColdJunction(double(number));
            } else if (setCommon(in.item, c, number, text)) {
            } else if (in.item == "Dempher") {
                c.setDempher(word);
            } else if (in.item == "TypeValue") {
                c.setValueType(word);
            } else {
                return false;
            }
            // The settings go to the module.
            c.sendChannelSettings();
            return true;
        });
    if (!applied)
        return;
    saveChannelsSettings();
    emit updateChannelVisual();
}

void ModbusSlaveWorker::extGetChanCalibr(QString name, unsigned char* data)
{
    const ItemName in = itemName(name, "analogInChan");
    if (!in.ok)
        return;
    const int index = ChannelOptions::listCalibrationRegisters.indexOf(in.suffix);
    if (index < 0)
        return;
    withElement(listAnalogIn, mListAnalogIn, in.n - 1, channelEnabled, [&](ChannelOptions& c) {
        // Once per read the input is asked to refresh its copy (queued to
        // the input's own thread).
        if (!m_calibrationRefreshed) {
            m_calibrationRefreshed = true;
            emit c.updateCalib();
        }
        if (index == 0)
            C::putU16(data, c.sysOCR);
        else if (index == 1)
            C::putU16(data, c.sysFSR);
        else if (index - 2 < int(std::size(c.calibrationWords)))
            C::putU32(data, c.calibrationWords[index - 2]);
    });
}

void ModbusSlaveWorker::extSetChanCalibr(QString name, unsigned char* data)
{
    const ItemName in = itemName(name, "analogInChan");
    if (!in.ok)
        return;
    const int index = ChannelOptions::listCalibrationRegisters.indexOf(in.suffix);
    if (index < 0)
        return;
    const unsigned value = index < 2 ? C::u16At(data) : C::u32At(data);
    applyChannelInGui<ChannelOptions>(
        TypeAnalog, in.n - 1, channelEnabled, [in, value](ChannelOptions& c) {
            c.writeCalibration(in.suffix, value);
            return true;
        });
}

// Frequency/discrete inputs.

void ModbusSlaveWorker::extGetFreqParametr(QString name, unsigned char* data)
{
    const ItemName in = itemName(name, "freqChan");
    if (!in.ok)
        return;
    withElement(listFreq, mListFreq, in.n - 1, channelEnabled, [&](cFreqChannel& c) {
        if (in.item == "Status")
            C::putU16(data, 1);
        else if (in.item == "SignalType")
            C::putU16(data, c.signalType);
        else if (in.item == "ImpulseDuration")
            C::putFloat(data, c.impulseDuration);
        else if (in.item == "ImpWeight")
            C::putFloat(data, c.impulseWeight);
        else if (getCommon(in.item, c, data))
            return;
        else if (in.item == "Dempher")
            C::putU16(data, unsigned(c.dempher) & 0xFFFF);
        else if (in.item == "TypeValue")
            C::putU16(data, unsigned(c.valueType) & 0xFFFF);
    });
}

void ModbusSlaveWorker::extSetFreqParametr(QString name, unsigned char* data)
{
    const ItemName in = itemName(name, "freqChan");
    if (!in.ok)
        return;
    const quint16 word = C::u16At(data);
    const float number = C::floatAt(data);
    const QString text = C::textAt(data, itemSize(name));
    const bool applied = applyChannelInGui<cFreqChannel>(
        TypeFreq, in.n - 1, channelEnabled, [in, word, number, text](cFreqChannel& c) {
            if (in.item == "SignalType")
                c.setSignalType(word & 0xFF);
            else if (in.item == "ImpulseDuration")
                c.setImpulseDuration(number);
            else if (in.item == "ImpWeight")
                c.impulseWeight = number;
            else if (setCommon(in.item, c, number, text))
                return true;
            else if (in.item == "Dempher")
                c.setDempher(word);
            else if (in.item == "TypeValue")
                c.setValueType(word);
            else
                return false;
            return true;
        });
    if (!applied)
        return;
    saveChannelsSettings();
    emit updateChannelVisual();
}

// Analog outputs.

void ModbusSlaveWorker::extGetAnalogOutParametr(QString name, unsigned char* data)
{
    const ItemName in = itemName(name, "analogOutChan");
    if (!in.ok)
        return;
    withElement(listAnalogOut, mListAnalogOut, in.n - 1, channelEnabled, [&](analogOutput& c) {
        if (in.item == "Status") {
            const float value = float(c.getCurrentValue());
            unsigned status = 1;
            if (!c.outputOn)
                status = 2;
            else if (value < float(c.lowerMeasLimit))
                status = 3;
            else if (value > float(c.higherMeasLimit))
                status = 4;
            C::putU16(data, status);
        } else if (in.item == "EnableGen") {
            data[0] = c.outputOn ? 1 : 0;
        } else if (in.item == "Name" || in.item == "Unit") {
            getCommon(in.item, c, data);
        } else if (in.item == "HiLim") {
            C::putFloat(data, float(c.sourceHigh));
        } else if (in.item == "LowLim") {
            C::putFloat(data, float(c.sourceLow));
        } else if (in.item == "Source") {
            C::putU16(data, C::channelReference(c.getSourceType(), c.getSourceIndex()));
        }
    });
}

void ModbusSlaveWorker::extSetAnalogOutParametr(QString name, unsigned char* data)
{
    const ItemName in = itemName(name, "analogOutChan");
    if (!in.ok)
        return;
    const quint16 word = C::u16At(data);
    const float number = C::floatAt(data);
    const QString text = C::textAt(data, itemSize(name));
    const bool applied = applyChannelInGui<analogOutput>(
        TypeAnalogOut, in.n - 1, channelEnabled, [in, word, number, text](analogOutput& c) {
            if (in.item == "EnableGen") {
                c.setOutputOn(word != 0);
            } else if (in.item == "Name" || in.item == "Unit") {
                setCommon(in.item, c, number, text);
            } else if (in.item == "HiLim") {
                c.setSourceHigh(double(number));
                c.setSourceSpan(c.sourceHigh - c.sourceLow);
            } else if (in.item == "LowLim") {
                c.setSourceLow(double(number));
                c.setSourceSpan(c.sourceHigh - c.sourceLow);
            } else if (in.item == "Source") {
                const auto channel = C::channelFromReference(word);
                c.setSource(channel.second, channel.first);
            } else {
                return false;
            }
            return true;
        });
    if (applied)
        saveChannelsSettings();
}

// Steel inputs: the settings of the technology each input measures with.

namespace {

struct SteelField
{
    const char* suffix;
    float typeSteelTech::*field;
    float low;
    float high;
};

const SteelField steelFloats[] = {
    { "LowTemp", &typeSteelTech::LowTemp, 300, 1700 },
    { "HiTemp", &typeSteelTech::HiTemp, 700, 2500 },
    { "RangeTemp", &typeSteelTech::RangeTemp, 1, 20 },
    { "TimeSquareTemp", &typeSteelTech::TimeSquareTemp, 0.5f, 8 },
    { "RangeEDS", &typeSteelTech::RangeEDS, 2, 48 },
    { "TimeSquareEDS", &typeSteelTech::TimeSquareEDS, 0.5f, 8 },
    { "TimeMeasure", &typeSteelTech::TimeMeasureTemp, 1, 16 },
    { "Crystallization", &typeSteelTech::Crystallization, 1300, 1600 },
    { "MassCoeff", &typeSteelTech::MassCoeff, 30, 99 },
    { "MassMelting", &typeSteelTech::MassMelting, 10, 400 },
    { "FinalOx", &typeSteelTech::FinalOx, 0, 50 },
    { "Assimilation", &typeSteelTech::Assimilation, 10, 100 },
};

const SteelField* steelFloat(const QString& suffix)
{
    for (const SteelField& f : steelFloats)
        if (suffix == QLatin1String(f.suffix))
            return &f;
    return nullptr;
}

bool steelEnabled(const cSteel& s)
{
    return s.IsEnable() && s.technology;
}

} // namespace

void ModbusSlaveWorker::extGetSteelChannel(QString name, unsigned char* data)
{
    const ItemName in = itemName(name, "steelChan");
    if (!in.ok)
        return;
    withElement(listSteel, mListSteel, in.n - 1, steelEnabled, [&](cSteel& s) {
        const typeSteelTech& t = *s.technology;
        const struct {
            const char* suffix;
            float value;
        } results[] = { { "TempSquare", s.tempSquare }, { "PrimaryActivity", s.primaryActivity },
            { "ResultCjValue", s.cjValue }, { "OxActivity", s.oxActivity },
            { "MassAl", s.massAl }, { "Carbon", s.carbon } };
        for (const auto& r : results) {
            if (in.suffix == QLatin1String(r.suffix)) {
                C::putFloat(data, r.value);
                return;
            }
        }
        if (in.suffix == QLatin1String("Status")) {
            C::putU16(data, s.steelStatus);
            return;
        }
        if (in.suffix == QLatin1String("Error")) {
            C::putU16(data, s.steelError);
            return;
        }
        for (const char* curve : { "TEMParray", "EMFarray" }) {
            const QString head = QLatin1String(curve);
            if (!in.suffix.startsWith(head) || in.suffix.size() != head.size() + 1)
                continue;
            const int block = in.suffix.at(head.size()).digitValue();
            const QVector<float>& points = head == QLatin1String("TEMParray") ? s.tempArray
                                                                              : s.emfArray;
            for (int i = 0; i < cSteel::pointsPerBlock; ++i) {
                const int index = cSteel::pointsPerBlock * block + i;
                C::putFloat(data + 4 * i, index >= 0 && index < points.size() ? points.at(index)
                                                                              : 0.0f);
            }
            return;
        }
        if (const SteelField* f = steelFloat(in.suffix))
            C::putFloat(data, t.*(f->field));
        else if (in.suffix == QLatin1String("TimeMeasureEDS"))
            C::putFloat(data, t.TimeMeasureEDS);
        else if (in.suffix == QLatin1String("SensorType"))
            C::putU16(data, unsigned(t.SensorActivity));
        else if (in.suffix == QLatin1String("TypeTC"))
            data[0] = t.TermoCouple;
    });
}

void ModbusSlaveWorker::extSetSteelChannel(QString name, unsigned char* data)
{
    const ItemName in = itemName(name, "steelChan");
    if (!in.ok)
        return;
    // "TimeMeasureEDS" and "Name" are not written from here.
    if (in.suffix == QLatin1String("TimeMeasureEDS") || in.suffix == QLatin1String("Name"))
        return;
    const SteelField* f = steelFloat(in.suffix);
    if (!f && in.suffix != QLatin1String("SensorType") && in.suffix != QLatin1String("TypeTC"))
        return;
    const quint16 word = C::u16At(data);
    const float number = C::floatAt(data);
    const bool applied = applyInGui(
        &listSteel, &mListSteel, in.n - 1, steelEnabled, [f, in, word, number](cSteel& s) {
            {
                // steelTech is guarded by mListSteel as well.
                cRankedLocker locker(&mListSteel);
                typeSteelTech& t = *s.technology;
                if (f) {
                    if (number >= f->low && number <= f->high)
                        t.*(f->field) = number;
                } else if (in.suffix == QLatin1String("SensorType")) {
                    if (word <= 1)
                        t.SensorActivity = word;
                } else if (word == 0 || word == 3 || word == 4) {
                    t.TermoCouple = quint8(word);
                }
            }
            s.sendSteelConfig();
            return true;
        });
    if (applied)
        saveSteelSettings();
}
