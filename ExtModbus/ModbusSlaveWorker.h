#pragma once

#include "ExtModbus/ExtModbusTypes.h"
#include "ExtModbus/cSlaveItemFamily.h"
#include "ExtModbus/cSlaveObjects.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class cSlaveMathItems;
class cSlaveMbChannelItems;
class cSlaveSetpointItems;

// The data handler of one slave engine. Its slots are connected Direct from
// the engine and run in the engine's thread: a read hands the names of the
// items a request covers and the handler packs their current values back to
// back (signalToExtModbus; the engine stores them in the register image); a
// write hands one item's new bytes.
//
// ModbusSlaveWorker: the data handler, one per engine (the object lives in the
// GUI thread; its slots are called Direct from the engine's thread). The items
// are served by families (cSlaveItemFamily), each a table of one row per item
// with its getter and setter: relays, setpoints, modules, steel inputs,
// channel values, analog inputs and their calibration, frequency inputs,
// analog outputs, computed and Modbus channels, system items. The name table
// binds every map name to its family, built once from the map for the edition
// at construction. A read refresh runs each item's getter into a scratch block
// and takes the item's bytes. Getters find their object under the family's
// list mutex and read it there (one mutex at a time; argument references
// resolved after it is released). Setters: the system options record is
// written under mSysOpt in the engine's thread; every live object is changed in
// the GUI thread (cSlaveObjects), only when it exists, so a write to nothing
// never waits. "totalSetpoint", "totalMath" and "totalMbChannels" resize their
// list there, save "./appoptions.txt", then retire the removed objects
// (switched off and deleteLater-ed, as the settings files retire them) or,
// the file not saved, put the list back, and emit displayReinit and
// updateChannelVisual. Files are saved afterwards in the engine's thread with
// no list mutex held (cSlaveSettingsFiles). A value a row does not take
// (tSlaveRow::takes) is answered 03; a file that cannot be saved is answered
// 04, and the object gets its previous settings back, so that it keeps
// agreeing with the file (cExtModbus::refuseWrite). "accessType" and the factory-only
// "SensorTypeSchema" connection codes go by the login of the connection being
// answered (cExtModbus::currentLevel), never by another connection's.
class ModbusSlaveWorker : public QObject
{
    Q_OBJECT
public:
    explicit ModbusSlaveWorker(QObject* parent = nullptr);
    ~ModbusSlaveWorker() override;

    int selectedSetpoint() const;
    int selectedMath() const;
    int selectedModbusChannel() const;
    // True when the name is served by a getter (read) or a setter (write).
    bool servesRead(const QString& name) const;
    bool servesWrite(const QString& name) const;

    // For the families: how they reach the live objects, and what follows a
    // resized list (the file saved, the views rebuilt).
    const cSlaveObjects& objects() const { return m_objects; }
    // Saves the file, finishes the resize in the GUI thread (finish(saved))
    // and rebuilds the views; false when the file could not be saved.
    bool listResized(const std::function<void(bool saved)>& finish);

public slots:
    void slotUpdateExtIntefaceData(QStringList names, QList<int> sizes);
    void slotFromExtModbus(QString name, tModbusBuffer data);

signals:
    void signalToExtModbus(QStringList names, tModbusBuffer data);
    void modbusSettingsUpdated();
    void displayReinit();
    void updateChannelVisual();

private:
    struct Entry
    {
        cSlaveItemFamily* family = nullptr;
        tSlaveItem item;
        bool setter = false;
    };

    void buildTable(int edition);

    cSlaveObjects m_objects;
    std::vector<std::unique_ptr<cSlaveItemFamily>> m_families;
    cSlaveSetpointItems* m_setpoints = nullptr;
    cSlaveMathItems* m_math = nullptr;
    cSlaveMbChannelItems* m_mbChannels = nullptr;
    QHash<QString, Entry> m_items;
};
