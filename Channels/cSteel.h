#pragma once

#include "Channels/typeSteelTech.h"
#include "LookupTable/Transaction.h"

#include <QObject>

// One steel probe input of a STEEL module. For now it holds what start-up,
// module detection and the steel settings file touch; the measurement cycle
// and the module configuration come with the steel edition.
class cSteel : public QObject
{
    Q_OBJECT
public:
    explicit cSteel(QObject* parent = nullptr);

    bool IsEnable() const { return enabled; }
    void SetEnable(bool on);
    // 0 measurement, 1 the diagnostic cycle (the menu's diagnostics page).
    void SetMode(int mode) { steelMode = mode; }
    // Writes the current technology to the module (steel edition).
    void sendSteelConfig();
    // One reply of the input's own registers, from the parser thread under mListSteel.
    void parserSteel(Transaction& tr);

    static int countSteel;

    int numSteel; // 0..11, from countSteel
    int moduleSlot = 0; // 1..6, 0 not assigned
    int moduleChannel = 0; // 0 or 2
    typeSteelTech* technology; // an entry of steelTech
    qint8 relays[4] = { -1, -1, -1, -1 }; // break, ready, measuring, result time
    quint16 numSmelt = 1;
    bool enabled = false;
    int steelMode = 0;

signals:
    void sendTransToWorker(Transaction& tr);
    void signalDevicesPause(int num, bool pause);
};
