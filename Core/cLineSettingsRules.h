#pragma once

#include "Core/cSerialParity.h"

#include <QList>
#include <QString>

struct modbusSlaveSettings;
struct modbusMasterSettings;

// The one set of rules for the Modbus line settings, whoever brings them: the
// menu pages, the PC link, the Modbus slave's registers, the USB import and
// the drivers that open the lines. A value that fails is refused where it
// arrives; the drivers refuse to open a line from one.
//
// cLineSettingsRules (static, no I/O): TCP port 1..65535; baud rate one of
// baudRates(); parity as cSerialParity; RTU slave address 1..247 (0 is the
// broadcast address, to which a slave never answers).
class cLineSettingsRules
{
public:
    cLineSettingsRules() = delete;

    static constexpr int minTcpPort = 1;
    static constexpr int maxTcpPort = 65535;
    static constexpr int minSlaveAddress = 1;
    static constexpr int maxSlaveAddress = 247;

    // The selectable baud rates, in the order the pages list them.
    static QList<qint32> baudRates();

    static bool isTcpPort(qint64 port) { return port >= minTcpPort && port <= maxTcpPort; }
    static bool isBaudRate(qint64 baud);
    static bool isParity(qint64 parity)
    {
        return parity == int(parity) && cSerialParity::isValid(int(parity));
    }
    static bool isSlaveAddress(qint64 address)
    {
        return address >= minSlaveAddress && address <= maxSlaveAddress;
    }

    // The serial part of the slave line (address, baud rate, parity).
    static bool isSlaveLine(const modbusSlaveSettings& line);
    static bool isMasterLine(const modbusMasterSettings& line);

    // The operator's text for the first value that fails, empty when all pass.
    static QString slaveLineFault(qint64 address, qint64 baud, qint64 parity, qint64 port);
};
