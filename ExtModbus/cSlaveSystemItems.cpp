/*
 * Answers Modbus reads and writes of the recorder's own items from one table, whose rows hold an
 * item's name, a getter and, for some items, a setter. A read copies the options record under its
 * lock and lets the getter encode the copy after the lock is gone. A write lets the setter change
 * the live record, saves the record to its file and only then starts what the returned effect asks
 * for; when the save fails, the earlier record is put back. The password and the two clock items
 * go round the setters, since they act on the modules and on the system clock.
 */
#include "cSlaveSystemItems.h"

#include "Access/cExpertAccess.h"
#include "CommunicatePC/cIpController.h"
#include "Core/Edition.h"
#include "Core/cLineSettingsRules.h"
#include "Core/cMaker.h"
#include "Core/registry.h"
#include "Drivers/cBacklight.h"
#include "Drivers/cClock.h"
#include "Drivers/cClockSetter.h"
#include "ExtModbus/ModbusSlaveWorker.h"
#include "ExtModbus/cExtModbus.h"
#include "ExtModbus/cExtModbusLookup.h"
#include "ExtModbus/cSlaveObjects.h"
#include "ExtModbus/cSlaveSettingsFiles.h"
#include "ExtModbus/cSlaveWrite.h"
#include "Modules/cDevice.h"

#include <QHostAddress>

#include <cstring>
#include <memory>

using C = cSlaveItemCodec;

namespace {

// The 32 "*" an "accessPass" read gives.
constexpr int accessPassBytes = 32;

// Gives each dot-separated part one byte, four at most: "1.184" writes 1 and 184 and leaves the
// bytes after them as the caller passed them. A part has to stay within 255 to fit its byte.
void putVersion(unsigned char* out, const char* version)
{
    const QList<QByteArray> parts = QByteArray(version).split('.');
    for (int i = 0; i < parts.size() && i < 4; ++i)
        out[i] = uint8_t(parts.at(i).toUInt());
}

// The highest byte goes first, so the four numbers of the address stand in the registers in
// reading order. Text that does not parse as an address gives four zero bytes.
void putAddress(unsigned char* out, const QString& address)
{
    const quint32 a = QHostAddress(address).toIPv4Address();
    out[0] = uint8_t(a >> 24);
    out[1] = uint8_t(a >> 16);
    out[2] = uint8_t(a >> 8);
    out[3] = uint8_t(a);
}

// The inverse of putAddress(), with the same byte order. Any four bytes make a well-formed
// address, which is why the three setters that use it have no NotTaken case.
QString addressFrom(const unsigned char* in)
{
    return QStringLiteral("%1.%2.%3.%4").arg(in[0]).arg(in[1]).arg(in[2]).arg(in[3]);
}

// What a taken write of the record is followed by, besides saving it;
// NotTaken for a value the item does not take.
enum Effect { Ignored, NotTaken, Saved, Network, SlaveLine, Display };

// NotTaken when the rule refuses the value, else set(o) and the effect.
template <typename Set> Effect ruled(bool allowed, Effect effect, Set set)
{
    // A refused value returns before the record is touched, so write() can answer Refused without
    // restoring anything.
    if (!allowed)
        return NotTaken;
    set();
    return effect;
}

using O = const cSystemOptions&;
using Row
    = tSlaveRow<void (*)(O, unsigned char*, int), Effect (*)(cSystemOptions&, const cSlaveWrite&)>;

// A null setter marks a row that write() does not change: the effect stays Ignored and the answer
// is Done. The lambdas capture nothing, because a row stores them as plain function pointers.
const Row systemRows[] = {
    { "modbusProtocolVersion", [](O, unsigned char* d, int) { putVersion(d, "1.3"); }, nullptr },
    { "hardwareVersion", [](O, unsigned char* d, int) { putVersion(d, "2.0"); }, nullptr },
    { "softwareVersion", [](O, unsigned char* d, int) { putVersion(d, "1.184"); }, nullptr },
    { "deviceType", [](O o, unsigned char* d, int) { C::putU16(d, unsigned(o.TypeRavelstock)); },
        nullptr },
    { "deviceName",
        [](O o, unsigned char* d, int size) {
            C::putText(d, size,
                editions::isSteel(o.TypeRavelstock) ? QStringLiteral("Равелсток-Сталь")
                                                    : QStringLiteral("Равелсток"));
        },
        nullptr },
    { "manufacturer",
        [](O, unsigned char* d, int size) { C::putText(d, size, QStringLiteral("Варденбрук")); },
        nullptr },
    // The maker's address is a build setting (RAVELSTOCK_WEBSITE).
    { "webSite", [](O, unsigned char* d, int size) { C::putText(d, size, cMaker::webSite()); },
        nullptr },
    { "serialNumber",
        [](O o, unsigned char* d, int) { C::putText(d, 4, QString::number(o.SN).left(4)); },
        nullptr },
    { "manufactureDate",
        [](O o, unsigned char* d, int) {
            // Without a valid date the four bytes stay as the caller passed them. Otherwise the
            // year fills the first two and the month and the day take one each.
            if (o.manufactureDate.isValid()) {
                C::putU16(d, unsigned(o.manufactureDate.year()));
                d[2] = uint8_t(o.manufactureDate.month());
                d[3] = uint8_t(o.manufactureDate.day());
            }
        },
        nullptr },
    { "deviceState", [](O, unsigned char* d, int) { C::putU16(d, 2); }, nullptr },
    { "workingTime",
        [](O o, unsigned char* d, int) {
            // Whole seconds turned into hours: 5400 seconds since the start read as 1.5. If the
            // clock is set back to before startTime, the value is negative.
            C::putFloat(d, float(o.startTime.secsTo(cClock::currentDateTime()) / 3600.0));
        },
        nullptr },
    { "countModules",
        [](O, unsigned char* d, int) {
            unsigned count = 0;
            // mListDev guards listDevice here as in writeAccess(), so it is held for the whole
            // walk. The list may hold null entries, which are not counted.
            cRankedLocker locker(&mListDev);
            for (const cDevice* m : qAsConst(listDevice))
                if (m && m->online.load())
                    ++count;
            C::putU16(d, count);
        },
        nullptr },
    { "motherBoardModel",
        [](O, unsigned char* d, int size) { C::putText(d, size, QStringLiteral("ROC-3308B-CC+")); },
        nullptr },
    // The level of the connection that reads it, not of another one.
    { "accessType", [](O, unsigned char* d, int) { C::putU16(d, cExtModbus::currentLevel()); },
        nullptr },
    { "ipAddress", [](O o, unsigned char* d, int) { putAddress(d, o.ethernet0.address); },
        [](cSystemOptions& o, const cSlaveWrite& v) {
            // Four zero bytes ask for a dynamic address: the type becomes 0 and the last static
            // address stays in the record. Any other address is stored and also switches the type
            // to 1, so no separate item is needed for the type.
            const QString address = addressFrom(v.data());
            if (address == QLatin1String("0.0.0.0")) {
                o.ethernet0.type = 0;
            } else {
                o.ethernet0.type = 1;
                o.ethernet0.address = address;
            }
            return Network;
        } },
    { "maskIP", [](O o, unsigned char* d, int) { putAddress(d, o.ethernet0.mask); },
        [](cSystemOptions& o, const cSlaveWrite& v) {
            o.ethernet0.mask = addressFrom(v.data());
            return Network;
        } },
    { "broadcast", [](O o, unsigned char* d, int) { putAddress(d, o.ethernet0.gateway); },
        [](cSystemOptions& o, const cSlaveWrite& v) {
            o.ethernet0.gateway = addressFrom(v.data());
            return Network;
        } },
    { "modbusSlaveType",
        [](O o, unsigned char* d, int) { C::putU16(d, unsigned(o.TypeModbusRTU)); },
        [](cSystemOptions& o, const cSlaveWrite& v) {
            // Takes 0, 1 and 2; from 3 on the record keeps its value and the master gets a
            // refusal.
            return ruled(v.word() <= 2, SlaveLine, [&] { o.TypeModbusRTU = v.word(); });
        } },
    { "modbusTcpPort", [](O o, unsigned char* d, int) { C::putU16(d, o.Modbus.Port); },
        [](cSystemOptions& o, const cSlaveWrite& v) {
            // The import of system settings from a stick applies the same port rule, so the two
            // ways agree on which ports can be stored.
            return ruled(cLineSettingsRules::isTcpPort(v.word()), SlaveLine,
                [&] { o.Modbus.Port = v.word(); });
        } },
    { "modbusSlaveAddress", [](O o, unsigned char* d, int) { C::putU16(d, o.Modbus.Addr); },
        [](cSystemOptions& o, const cSlaveWrite& v) {
            // The rule sees the full 16-bit word before the cast to one byte, so 257 is judged as
            // 257 and not as 1.
            return ruled(cLineSettingsRules::isSlaveAddress(v.word()), SlaveLine,
                [&] { o.Modbus.Addr = quint8(v.word()); });
        } },
    { "modbusRtuBaudrate",
        [](O o, unsigned char* d, int) { C::putU32(d, quint32(o.Modbus.Baudrate)); },
        [](cSystemOptions& o, const cSlaveWrite& v) {
            // A rate such as 115200 does not fit 16 bits, so this item is 32 bits wide in both
            // directions.
            return ruled(cLineSettingsRules::isBaudRate(v.dword()), SlaveLine,
                [&] { o.Modbus.Baudrate = qint32(v.dword()); });
        } },
    { "modbusRtuParity",
        [](O o, unsigned char* d, int) { C::putU16(d, unsigned(o.Modbus.Parity)); },
        [](cSystemOptions& o, const cSlaveWrite& v) {
            return ruled(cLineSettingsRules::isParity(v.word()), SlaveLine,
                [&] { o.Modbus.Parity = v.word(); });
        } },
    { "displayMode", [](O o, unsigned char* d, int) { C::putU16(d, unsigned(o.Display)); },
        [](cSystemOptions& o, const cSlaveWrite& v) {
            // Modes 0 to 7 are taken and 8 is refused. The Display effect makes write() emit
            // displayReinit() once the record is saved.
            return ruled(v.word() <= 7, Display, [&] { o.Display = v.word(); });
        } },
    { "displayAutoscale", [](O o, unsigned char* d, int) { C::putU16(d, o.Autoscale ? 1 : 0); },
        [](cSystemOptions& o, const cSlaveWrite& v) {
            // Any word other than 0 means on, and a read then gives 1 whatever was written.
            o.Autoscale = v.word() != 0;
            return Saved;
        } },
    { "displayArrows", [](O o, unsigned char* d, int) { C::putU16(d, o.Arrows ? 1 : 0); },
        [](cSystemOptions& o, const cSlaveWrite& v) {
            o.Arrows = v.word() != 0;
            return Saved;
        } },
    { "brightness", [](O o, unsigned char* d, int) { C::putU16(d, unsigned(o.Brightness)); },
        [](cSystemOptions& o, const cSlaveWrite& v) {
            // The setter does not assign Brightness itself: it hands the live record, still
            // locked, to cBacklight together with the value the codec makes of the word.
            cBacklight::update(o, C::brightness(v.word()));
            return Saved;
        } },
    { "deviceMode", [](O o, unsigned char* d, int) { C::putU16(d, unsigned(o.deviceMode)); },
        [](cSystemOptions& o, const cSlaveWrite& v) {
            // Reduced to 0 or 1, so a written 7 is stored and read back as 1.
            o.deviceMode = v.word() != 0 ? 1 : 0;
            return Saved;
        } },
    { "currentDate",
        [](O, unsigned char* d, int) {
            const QDate day = cClock::currentDateTime().date();
            // The day is in the low byte, the month in the next and the year in the upper half: 5
            // March 2024 gives 5 + 256 * 3 + 65536 * 2024 = 132645637.
            C::putU32(d, quint32(day.day() + 256 * day.month() + 65536 * day.year()));
        },
        nullptr },
    { "currentTime",
        [](O, unsigned char* d, int) {
            const QTime t = cClock::currentDateTime().time();
            // The low byte stays 0, with seconds, minutes and hours in the bytes above it:
            // 10:20:30 gives 30 * 256 + 20 * 65536 + 10 * 16777216 = 169090560.
            C::putU32(d, quint32(t.second() * 256 + t.minute() * 65536 + t.hour() * 256 * 65536));
        },
        nullptr },
    { "accessPass",
        [](O, unsigned char* d, int size) { memset(d, '*', size_t(qMin(size, accessPassBytes))); },
        nullptr },
};

} // namespace

// Turns no entry down and ignores the edition, so this family has to be asked after those that do
// choose. Whether the item is writable comes from the register entry, not from the presence of a
// setter in the table.
cSlaveItemFamily::Claim cSlaveSystemItems::claim(
    const tExtLookupRegisters& entry, bool, tSlaveItem* item) const
{
    // The identity input registers, "accessType" and the system items: every
    // item no other family claims.
    item->item = item->name.toLatin1();
    return isWritable(entry) ? ReadWrite : Read;
}

// Encodes one item into data, which needs room for item.size bytes. An item without a row leaves
// data as it was.
void cSlaveSystemItems::read(const tSlaveItem& item, unsigned char* data)
{
    // The copy is made in an inner block so that mSysOpt is free before a getter runs. The
    // "countModules" getter takes mListDev, which is thus not nested inside mSysOpt.
    std::unique_ptr<cSystemOptions> o;
    {
        cRankedLocker locker(&mSysOpt);
        o.reset(new cSystemOptions(systemOptions));
    }
    if (const Row* row = slaveRow(systemRows, item.item))
        row->get(*o, data, item.size);
}

// Done also answers a write to an item without a row or setter, which changes nothing. Refused
// means the value was not taken, and NotSaved means it was taken but the file could not be
// written, so the record was put back.
cSlaveItemFamily::Written cSlaveSystemItems::write(
    const tSlaveItem& item, const tModbusBuffer& data)
{
    // The password and the clock items have to branch off before the table lookup, since their
    // rows have no setter and would end as Ignored.
    if (item.item == "accessPass") {
        writeAccess(data);
        return Done;
    }
    if (item.item == "currentDate" || item.item == "currentTime")
        return writeClock(item, data);
    const Row* row = slaveRow(systemRows, item.item);
    const cSlaveWrite value(data, item.size);
    // Keeps this value when there is no row or no setter, and before then stays empty. The restore
    // further down is reached only after a setter has run, so before is set whenever it is read.
    Effect effect = Ignored;
    std::unique_ptr<cSystemOptions> before;
    {
        cRankedLocker locker(&mSysOpt);
        if (row && row->set) {
            // The copy and the change share one lock, so before holds exactly the state the setter
            // started from.
            before.reset(new cSystemOptions(systemOptions));
            effect = row->set(systemOptions, value);
        }
    }
    if (effect == Ignored)
        return Done;
    if (effect == NotTaken)
        return Refused;
    // Runs with mSysOpt released, so a slow file write does not hold up the other users of the
    // record.
    if (!cSlaveSettingsFiles::saveSystemOptions()) {
        // The record keeps agreeing with the file; nothing follows. The
        // assignment leaves the network and the device mode to the target.
        cRankedLocker locker(&mSysOpt);
        systemOptions = *before;
        systemOptions.ethernet0 = before->ethernet0;
        systemOptions.deviceMode = before->deviceMode;
        return NotSaved;
    }
    // The controller queues the pass on its own thread and returns at once.
    if (effect == Network && ethernet)
        ethernet->setConfig();
    // The signals come only after a successful save, so that listeners do not act on a value that
    // is still to be rolled back.
    if (effect == SlaveLine)
        emit handler().modbusSettingsUpdated();
    if (effect == Display)
        emit handler().displayReinit();
    return Done;
}

// Passes the outcome of a login on to the modules. The grant is worked out from the level byte
// alone; with no modules in the list there is nothing to tell and the method ends early.
void cSlaveSystemItems::writeAccess(const tModbusBuffer& data)
{
    // The engine has checked the password, made the result this
    // connection's login and put its level behind the stars. Only a
    // factory login opens the modules' service access; any other closes it.
    const bool grant = data.data[accessLevelByte] == cExpertAccess::levelFactory;
    {
        // The lock covers only the check for an empty list and is released before the hand-over.
        // The job takes mListDev itself in the GUI thread, and keeping it here could make the two
        // threads wait for each other.
        cRankedLocker locker(&mListDev);
        if (listDevice.isEmpty())
            return;
    }
    // The job carries the flag by value and walks the list as it stands when it runs, so modules
    // added or removed since the check are treated correctly.
    handler().objects().inGuiThread([grant] {
        cRankedLocker locker(&mListDev);
        for (cDevice* d : qAsConst(listDevice))
            if (d)
                d->setHashRoot(grant);
    });
}

// Checks the bytes at once, so the master gets its answer without delay, and queues the change
// itself. Done therefore means that the value was accepted, not that the clock has already been
// set.
cSlaveItemFamily::Written cSlaveSystemItems::writeClock(
    const tSlaveItem& item, const tModbusBuffer& data)
{
    // Bytes that name no date or time set nothing. The clock tools may
    // take seconds: they run from the GUI thread without a wait, so this
    // engine goes on answering its masters meanwhile.
    const bool dateItem = item.item == "currentDate";
    // Just one of d and t can be valid, the other being left invalid on purpose. The queued job
    // asks d.isValid() to learn which half was written.
    const QDate d = dateItem ? C::dateFrom(data.data) : QDate();
    const QTime t = dateItem ? QTime() : C::timeFrom(data.data);
    if (dateItem ? !d.isValid() : !t.isValid())
        return Refused;
    // As the receiver of the queued call, home decides the thread the job runs in, and the job is
    // dropped if home is destroyed first. The captures are by value because this method has
    // returned by the time it runs.
    QObject* home = handler().objects().home();
    QMetaObject::invokeMethod(
        home,
        [home, d, t] {
            // The other half of the moment is the clock's when it is set.
            QDateTime moment = cClock::currentDateTime();
            if (d.isValid())
                moment.setDate(d);
            else
                moment.setTime(t);
            // The setter outlives this job: it belongs to home and deletes itself on finished().
            // When set() returns false, it is deleted at once instead.
            auto* setter = new cClockSetter(home);
            QObject::connect(setter, &cClockSetter::finished, setter, &QObject::deleteLater);
            if (!setter->set(moment))
                delete setter;
        },
        Qt::QueuedConnection);
    cSlaveSettingsFiles::saveSystemOptions();
    return Done;
}
