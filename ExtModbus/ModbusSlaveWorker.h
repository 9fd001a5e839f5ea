#pragma once

#include "Core/InputTypes.h"
#include "ExtModbus/ExtModbusTypes.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class cRankedMutex;

class ModbusSlaveWorker;

// A getter writes the item's bytes at data (at most the item's size), a
// setter reads them from there.
using tExtItemHandler = void (ModbusSlaveWorker::*)(QString name, unsigned char* data);
struct typeTableExtInterface
{
    tExtItemHandler getter = nullptr;
};
struct typeTableSetParamExtInterface
{
    tExtItemHandler getter = nullptr;
    tExtItemHandler setter = nullptr;
};

// The data handler of one slave engine. Its slots are connected Direct from
// the engine and run in the engine's thread: a read hands the names of the
// items a request covers and the handler packs their current values back to
// back (signalToExtModbus; the engine stores them in the register image); a
// write hands one item's new bytes.
//
// Getters find their object under the family's list mutex and read it there.
// Setters change live objects (channels, setpoints, relays, modules) only in
// the handler's own thread, the GUI thread, and wait for it (inGuiThread); a
// channel is changed there through cChannelLists::modify, with its list
// mutex held, so the engine reading it under that mutex never sees half a
// name;
// the system options record is written under mSysOpt. Settings files are
// saved afterwards in the engine's thread with no list mutex held. Objects
// that a list write removes are switched off and deleted later by the GUI
// thread, so a view that still shows one only sees it go.
//
// The name tables are built once, for the edition in force at construction.
//
// ModbusSlaveWorker: the data handler, one per engine (the object lives in the
// GUI thread; its slots are called Direct from the engine's thread). Two name
// tables (read-only, writable) bind every map name to an extGet* / extSet*
// member, built once from the map for the edition at construction. A read
// refresh runs each getter into a scratch block and takes the item's bytes.
// Getters find their object under the family's list mutex and read it there
// (one mutex at a time; argument references resolved after it is released).
// Setters: the system options record is written under mSysOpt in the engine's
// thread; every live object (channel, setpoint, relay, module, steel input) is
// changed in the GUI thread by inGuiThread (a queued call on the handler the
// engine waits for; it gives up when its thread is asked to end, so a shutdown
// never waits on it) — only when the object exists, so a write to nothing never
// waits. There a channel is changed through cChannelLists::modify, its list
// mutex held; other objects are found again under their list mutex, which is
// released before they are changed (the GUI thread deletes objects only from its
// loop); a setpoint is changed with mListUstvok held again, as the other link's
// getters copy its texts under it. "totalSetpoint", "totalMath" and "totalMbChannels" resize their list
// there (removed objects switched off and deleteLater-ed, as the settings files
// retire them), save "./appoptions.txt" and emit displayReinit and
// updateChannelVisual. Files are saved afterwards in the engine's thread with
// no list mutex held. "accessPass": the engine puts the connection's new login
// level behind the stars (accessLevelByte); only 255 opens the modules' service
// access. "accessType" and the factory-only "SensorTypeSchema" connection codes
// go by the login of the connection being answered (cExtModbus::currentLevel),
// never by another connection's. Clock writes, only for bytes that name a real
// date or time, hand the moment to a cClockSetter in the GUI thread and do not
// wait for its commands.
class ModbusSlaveWorker : public QObject
{
    Q_OBJECT
public:
    explicit ModbusSlaveWorker(QObject* parent = nullptr);

    int selectedSetpoint() const { return m_selectedSetpoint; }
    int selectedMath() const { return m_selectedMath; }
    int selectedModbusChannel() const { return m_selectedMb; }
    // True when the name is served by a getter (read) or a setter (write).
    bool servesRead(const QString& name) const;
    bool servesWrite(const QString& name) const;

    void extGetChannel(QString name, unsigned char* data);
    void extGetRelay(QString name, unsigned char* data);
    void extSetRelay(QString name, unsigned char* data);
    void extGetSetpointParametr(QString name, unsigned char* data);
    void extSetSetpointParametr(QString name, unsigned char* data);
    void extGetMotherboardParametr(QString name, unsigned char* data);
    void extSetMotherboardParametr(QString name, unsigned char* data);
    void extGetModuleParametr(QString name, unsigned char* data);
    void extSetModuleParametr(QString name, unsigned char* data);
    void extGetModbusChannelParametr(QString name, unsigned char* data);
    void extSetModbusChannelParametr(QString name, unsigned char* data);
    void extGetMathParametr(QString name, unsigned char* data);
    void extSetMathParametr(QString name, unsigned char* data);
    void extGetAnalogInParametr(QString name, unsigned char* data);
    void extSetAnalogInParametr(QString name, unsigned char* data);
    void extGetChanCalibr(QString name, unsigned char* data);
    void extSetChanCalibr(QString name, unsigned char* data);
    void extGetFreqParametr(QString name, unsigned char* data);
    void extSetFreqParametr(QString name, unsigned char* data);
    void extGetAnalogOutParametr(QString name, unsigned char* data);
    void extSetAnalogOutParametr(QString name, unsigned char* data);
    void extGetSteelChannel(QString name, unsigned char* data);
    void extSetSteelChannel(QString name, unsigned char* data);

public slots:
    void slotUpdateExtIntefaceData(QStringList names, QList<int> sizes);
    void slotFromExtModbus(QString name, tModbusBuffer data);

signals:
    void signalToExtModbus(QStringList names, tModbusBuffer data);
    void modbusSettingsUpdated();
    void displayReinit();
    void updateChannelVisual();

private:
    void buildTables(int edition);
    // Runs fn in the handler's thread (the GUI thread) and waits for it;
    // false when the engine's thread is asked to end meanwhile (fn may then
    // still run later, or not at all if the handler is gone). fn must capture
    // nothing by reference.
    bool inGuiThread(std::function<void()> fn);
    // Applies fn (returning whether the write was accepted) to element index
    // of a registry list in the GUI thread; false without such an element.
    template <typename T, typename Ok, typename Fn>
    bool applyInGui(QList<T*>* list, cRankedMutex* mutex, int index, Ok ok, Fn fn);
    // The same for a channel: fn runs in the GUI thread through
    // cChannelLists::modify, with the channel's list mutex held, since the
    // engine and the views read the same fields from their threads.
    template <typename T, typename Ok, typename Fn>
    bool applyChannelInGui(InputTypes kind, int index, Ok ok, Fn fn);
    // Saves a settings file and logs a failure with its text.
    void saveSystemOptions();
    void reapplyNetwork();
    void saveApplicationOptions();
    void saveChannelsSettings();
    void saveSteelSettings();
    // The item's size in bytes from the register map; 0 for no such item.
    static int itemSize(const QString& name);

    // Set by the first calibration item of a read refresh.
    bool m_calibrationRefreshed = false;
    QHash<QString, typeTableExtInterface> m_readTable;
    QHash<QString, typeTableSetParamExtInterface> m_writeTable;
    int m_selectedSetpoint = -1;
    int m_selectedMath = -1;
    int m_selectedMb = -1;
};
