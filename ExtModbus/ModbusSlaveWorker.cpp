/*
 * Binds every name of the external Modbus map to the item family that serves it, then routes the
 * engine's reads and writes through that table. The table is filled once at construction and not
 * changed afterwards. A read runs the getters and returns their bytes in one buffer through
 * signalToExtModbus. A write finds its entry, passes the bytes to the family and turns a refused
 * or unsaved result into a Modbus exception for the engine.
 */
#include "ModbusSlaveWorker.h"

#include "Core/Edition.h"
#include "Core/registry.h"
#include "ExtModbus/cExtModbus.h"
#include "ExtModbus/cExtModbusLookup.h"
#include "ExtModbus/cSlaveAnalogInItems.h"
#include "ExtModbus/cSlaveAnalogOutItems.h"
#include "ExtModbus/cSlaveCalibrationItems.h"
#include "ExtModbus/cSlaveChannelValues.h"
#include "ExtModbus/cSlaveFreqItems.h"
#include "ExtModbus/cSlaveMathItems.h"
#include "ExtModbus/cSlaveMbChannelItems.h"
#include "ExtModbus/cSlaveModuleItems.h"
#include "ExtModbus/cSlaveRelayItems.h"
#include "ExtModbus/cSlaveSetpointItems.h"
#include "ExtModbus/cSlaveSettingsFiles.h"
#include "ExtModbus/cSlaveSteelItems.h"
#include "ExtModbus/cSlaveSystemItems.h"
#include "Settings/cSettingsHold.h"

#include <QThread>

#include <cstring>

#include <modbus.h>

ModbusSlaveWorker::ModbusSlaveWorker(QObject* parent)
    : QObject(parent)
    , m_objects(this)
{
    qRegisterMetaType<tModbusBuffer>("tModbusBuffer");
    int edition = EditionStandard;
    {
        // Held only to copy the edition; it is released before buildTable creates the families.
        cRankedLocker locker(&mSysOpt);
        edition = systemOptions.TypeRavelstock;
    }
    buildTable(edition);
}

ModbusSlaveWorker::~ModbusSlaveWorker() = default;

void ModbusSlaveWorker::buildTable(int edition)
{
    // In the order they claim; the system items take what is left.
    auto add = [this](cSlaveItemFamily* family) {
        // m_families owns the family; the pointers in m_items, m_setpoints, m_math and
        // m_mbChannels only borrow it.
        m_families.emplace_back(family);
        return family;
    };
    add(new cSlaveRelayItems(*this));
    m_setpoints = static_cast<cSlaveSetpointItems*>(add(new cSlaveSetpointItems(*this)));
    add(new cSlaveModuleItems(*this));
    add(new cSlaveSteelItems(*this));
    add(new cSlaveChannelValues(*this));
    add(new cSlaveCalibrationItems(*this));
    add(new cSlaveAnalogInItems(*this));
    add(new cSlaveFreqItems(*this));
    add(new cSlaveAnalogOutItems(*this));
    m_math = static_cast<cSlaveMathItems*>(add(new cSlaveMathItems(*this)));
    m_mbChannels = static_cast<cSlaveMbChannelItems*>(add(new cSlaveMbChannelItems(*this)));
    add(new cSlaveSystemItems(*this));

    const bool steel = editions::isSteel(edition);
    const tExtLookupRegisters* table = cExtModbusLookup::table();
    for (int i = 0; i < numLookupRegisters; ++i) {
        const tExtLookupRegisters& e = table[i];
        // The first family that does not answer NotMine ends the search, so the order of the add
        // calls decides who gets an item. A Skipped item gets no entry and is served for neither
        // read nor write.
        for (const auto& family : m_families) {
            // Made anew for each family, so nothing a declining family wrote into the item reaches
            // the next one.
            Entry entry;
            entry.item.name = QString::fromLatin1(e.name);
            entry.item.size = e.size;
            const cSlaveItemFamily::Claim claim = family->claim(e, steel, &entry.item);
            if (claim == cSlaveItemFamily::NotMine)
                continue;
            if (claim != cSlaveItemFamily::Skipped) {
                entry.family = family.get();
                entry.setter = claim == cSlaveItemFamily::ReadWrite;
                m_items.insert(entry.item.name, entry);
            }
            break;
        }
    }
}

int ModbusSlaveWorker::selectedSetpoint() const
{
    return m_setpoints->selected();
}

int ModbusSlaveWorker::selectedMath() const
{
    return m_math->selected();
}

int ModbusSlaveWorker::selectedModbusChannel() const
{
    return m_mbChannels->selected();
}

bool ModbusSlaveWorker::servesRead(const QString& name) const
{
    return m_items.contains(name);
}

bool ModbusSlaveWorker::servesWrite(const QString& name) const
{
    // An unknown name yields a default Entry, whose setter is false.
    return m_items.value(name).setter;
}

bool ModbusSlaveWorker::listResized(const std::function<void(bool saved)>& finish)
{
    // The file keeps no object that is gone; the views are rebuilt from the
    // list as it then stands (queued after the finish).
    const bool saved = cSlaveSettingsFiles::saveApplicationOptions();
    // Runs finish for a failed save too, since it has to put the list back then.
    m_objects.inGuiThread([finish, saved] { finish(saved); });
    emit displayReinit();
    emit updateChannelVisual();
    return saved;
}

void ModbusSlaveWorker::slotUpdateExtIntefaceData(QStringList names, QList<int> sizes)
{
    // Every family is told of the new refresh before the first getter runs.
    for (const auto& family : m_families)
        family->startRefresh();
    tModbusBuffer buffer {};
    int at = 0;
    for (int i = 0; i < names.size() && i < sizes.size(); ++i) {
        const int size = sizes.at(i);
        // With 250 bytes packed, a 6-byte item still fits (256), while an 8-byte one would end at
        // 258 and stops the packing; the remaining bytes stay zero.
        if (size < 0 || at + size > int(sizeof buffer.data))
            break;
        const auto it = m_items.constFind(names.at(i));
        if (it != m_items.constEnd()) {
            // A getter writes into a scratch block; only the item's bytes are taken.
            unsigned char item[256] = {};
            it->family->read(it->item, item);
            memcpy(buffer.data + at, item, size_t(size));
        }
        // Advances for an unserved name as well, leaving zeros in its place, because the engine
        // unpacks by position: with sizes 4, 2, 4 the third item starts at byte 6 whether or not
        // the second is served.
        at += size;
    }
    emit signalToExtModbus(names, buffer);
}

// Must run in the emitting engine's thread: refuseWrite sets a thread-local code that the engine
// reads as soon as its signal returns.
void ModbusSlaveWorker::slotFromExtModbus(QString name, tModbusBuffer data)
{
    const auto it = m_items.constFind(name);
    if (it == m_items.constEnd() || !it->setter)
        return;
    cSlaveItemFamily::Written written = cSlaveItemFamily::Done;
    // A call in this object's own thread writes without entering the settings hold.
    if (QThread::currentThread() == thread()) {
        written = it->family->write(it->item, data);
    } else {
        // The engine's write waits while the menu replaces the settings files.
        const cSettingsHold::Writer writer(
            [] { return QThread::currentThread()->isInterruptionRequested(); });
        if (!writer.entered()) {
            // Shutting down: the value was not taken.
            cExtModbus::refuseWrite(MODBUS_EXCEPTION_SLAVE_OR_SERVER_BUSY);
            return;
        }
        written = it->family->write(it->item, data);
    }
    // The master learns that its value was not taken, or not kept.
    if (written == cSlaveItemFamily::Refused)
        cExtModbus::refuseWrite(MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE);
    else if (written == cSlaveItemFamily::NotSaved)
        cExtModbus::refuseWrite(MODBUS_EXCEPTION_SLAVE_OR_SERVER_FAILURE);
}
