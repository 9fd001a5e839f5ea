/*
 * Checks line settings against fixed sets and ranges, either as a yes or no for a whole line or as
 * a text naming the first fault. Both ways use the same single-value tests, so they agree on each
 * value.
 */
#include "Core/cLineSettingsRules.h"

#include "Core/cSystemOptions.h"

QList<qint32> cLineSettingsRules::baudRates()
{
    return { 9600, 19200, 38400, 57600, 115200 };
}

// Compares in 64 bits: 4294976896 is refused, though cut to 32 bits it would read as 9600.
bool cLineSettingsRules::isBaudRate(qint64 baud)
{
    for (qint32 rate : baudRates())
        if (rate == baud)
            return true;
    return false;
}

// The TCP port is not looked at here; slaveLineFault() does test it.
bool cLineSettingsRules::isSlaveLine(const modbusSlaveSettings& line)
{
    return isSlaveAddress(line.Addr) && isBaudRate(line.Baudrate) && isParity(line.Parity);
}

bool cLineSettingsRules::isMasterLine(const modbusMasterSettings& line)
{
    return isBaudRate(line.Baudrate) && isParity(line.Parity);
}

// The order decides the text: address 0 with port 0 reports only the address.
QString cLineSettingsRules::slaveLineFault(qint64 address, qint64 baud, qint64 parity, qint64 port)
{
    if (!isSlaveAddress(address))
        return QStringLiteral("Адрес прибора должен быть от %1 до %2")
            .arg(minSlaveAddress)
            .arg(maxSlaveAddress);
    if (!isBaudRate(baud))
        return QStringLiteral("Недопустимая скорость передачи");
    if (!isParity(parity))
        return QStringLiteral("Недопустимая чётность");
    if (!isTcpPort(port))
        return QStringLiteral("Порт должен быть от %1 до %2").arg(minTcpPort).arg(maxTcpPort);
    return QString();
}
