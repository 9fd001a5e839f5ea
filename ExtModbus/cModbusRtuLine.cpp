/*
 * Sets up and drives the serial line through libmodbus: create() builds a context from the
 * settings, connect() opens the port, receive() takes requests and close() gives everything back.
 * They share m_ctx, which is null while there is no context. The order is create(), connect(),
 * receive(), since receive() passes m_ctx on without testing it.
 */
#include "cModbusRtuLine.h"

#include "Core/cLineSettingsRules.h"
#include "Core/cLogCategories.h"
#include "Core/cSerialParity.h"
#include "Core/cSystemOptions.h"
#include "Drivers/cPlatformPaths.h"

#include <QDebug>

#include <modbus.h>

#include <cerrno>

cModbusRtuLine::~cModbusRtuLine()
{
    close();
}

bool cModbusRtuLine::create(const modbusSlaveSettings& line)
{
    // Frees an earlier context, so create() can be called again for changed settings.
    close();
    const QString device = cPlatformPaths::rs485Device();
    if (!cPlatformPaths::deviceExists(device)) {
        qCDebug(lcExtModbus) << "No serial port found";
        qCDebug(lcExtModbus) << "Could not find any serial port ";
        qCDebug(lcExtModbus) << "on this computer!";
        return false;
    }
    if (!cLineSettingsRules::isParity(line.Parity)
        || !cLineSettingsRules::isSlaveAddress(line.Addr)) {
        // No line that no master could reach; the next settings change
        // opens it.
        qCWarning(lcExtModbus) << "Modbus RTU slave: no line for parity" << line.Parity << "address"
                               << line.Addr;
        return false;
    }
    const char parity = cSerialParity::letter(line.Parity);
    const int stop = cSerialParity::stopBits(line.Parity);
    m_ctx = modbus_new_rtu(device.toLocal8Bit().constData(), line.Baudrate, parity, 8, stop);
    if (!m_ctx)
        return false;
    modbus_set_slave(m_ctx, line.Addr);
    // The wait for a request, so that the loop sees its flags.
    modbus_set_indication_timeout(m_ctx, 0, 500000);
    modbus_set_response_timeout(m_ctx, 0, 500000);
    return true;
}

bool cModbusRtuLine::connect()
{
    if (m_ctx && modbus_connect(m_ctx) == 0)
        return true;
    qCDebug(lcExtModbus) << "Connection failed"
                         << "Could not connect serial port!";
    // The port did not open, so the context is only freed; the null set below keeps a later
    // close() from freeing it again.
    if (m_ctx)
        modbus_free(m_ctx);
    m_ctx = nullptr;
    return false;
}

void cModbusRtuLine::close()
{
    if (!m_ctx)
        return;
    modbus_close(m_ctx);
    modbus_free(m_ctx);
    m_ctx = nullptr;
}

int cModbusRtuLine::receive(uint8_t* buffer)
{
    const int rc = modbus_receive(m_ctx, buffer);
    // A time-out just means a quiet line. After other errors, received bytes not yet read are
    // discarded, so leftovers are not taken for the start of the next request.
    if (rc < 0 && errno != ETIMEDOUT)
        recover();
    return rc;
}

void cModbusRtuLine::recover()
{
    if (m_ctx)
        modbus_flush(m_ctx);
}
