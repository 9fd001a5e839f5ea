#pragma once

#include "ExtModbus/ExtModbusTypes.h"
#include "ExtModbus/cExtModbusLookup.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// The data handler of one slave engine. Its slots are connected Direct from
// the engine and run in the engine's thread: a read hands the names of the
// items a request covers, the handler packs their current values back to back
// and returns them through signalToExtModbus (the engine stores them in the
// register image); a write hands one item's new bytes. Each item is served by
// readItem / writeItem, found by its map entry; items nothing serves read as
// zeros and writes to them change nothing.
class ModbusSlaveWorker : public QObject
{
    Q_OBJECT
public:
    explicit ModbusSlaveWorker(QObject* parent = nullptr);

    // Fills entry.size bytes of out (zeroed by the caller) with the item's
    // value in image order; false when nothing serves the item.
    bool readItem(const tExtLookupRegisters& entry, unsigned char* out);
    // Applies the item's written bytes; false when nothing serves the item.
    bool writeItem(const tExtLookupRegisters& entry, const unsigned char* in);

public slots:
    void slotUpdateExtIntefaceData(QStringList names, QList<int> sizes);
    void slotFromExtModbus(QString name, tModbusBuffer data);

signals:
    void signalToExtModbus(QStringList names, tModbusBuffer data);
    void modbusSettingsUpdated();
    void displayReinit();
    void updateChannelVisual();

private:
    bool readIdentity(const tExtLookupRegisters& entry, unsigned char* out);
};
