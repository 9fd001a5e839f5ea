/*
 * Sets up what the slave tests rely on: logger and passwords, slave options written under their
 * lock, shared data rows and ready-made password requests.
 */
#include "support/SlaveSetup.h"
#include "support/AccessRegistry.h"

#include "Access/cExpertAccess.h"
#include "Core/cLogger.h"
#include "Core/registry.h"
#include "support/LogCapture.h"
#include "support/ModbusPeer.h"

#include <QtTest>

void SlaveSetup::prepareAccess()
{
    if (!myLogger)
        myLogger = new cLogger();
    testAccess();
    expertAccess->addPasswords(
        { { factoryPass, { "Завод", 255 } }, { expertPass, { "Эксперт", 63 } } });
}

void SlaveSetup::setSlaveOptions(int rs485Role)
{
    cRankedLocker locker(&mSysOpt);
    systemOptions.Modbus.Addr = 17;
    systemOptions.Modbus.Baudrate = 9600;
    systemOptions.Modbus.Parity = 0;
    systemOptions.Modbus.Port = 0;
    // A default-constructed object supplies the limits, so values set by an earlier test do not
    // carry over.
    const modbusSlaveSettings defaults;
    systemOptions.Modbus.MaxClients = defaults.MaxClients;
    systemOptions.Modbus.IdleTimeout = defaults.IdleTimeout;
    systemOptions.TypeModbusRTU = rs485Role;
    systemOptions.TypeRavelstock = 0;
}

void SlaveSetup::addSharedRequests()
{
    QTest::addColumn<QByteArray>("pdu");
    QTest::addColumn<int>("exception");
    // The hex is function, start address and count. 007e asks for 126 registers and 07d1 for 2001
    // coils, each one above the protocol's limit, hence exception 3; 0 means a normal answer.
    QTest::newRow("identity") << QByteArray("04 0000 0007") << 0;
    QTest::newRow("into a float") << QByteArray("03 1388 0003") << 2;
    QTest::newRow("quantity 126") << QByteArray("03 0000 007e") << 3;
    QTest::newRow("coils 2001") << QByteArray("01 0000 07d1") << 3;
    QTest::newRow("past the last coil") << QByteArray("01 002f 0002") << 2;
    QTest::newRow("calibration at level 0") << QByteArray("03 13ec 0001") << 1;
}

QByteArray SlaveSetup::passwordPdu(const QByteArray& text)
{
    // Function 16, address 0x012c (300), 16 registers, 32 bytes. The loop must therefore add
    // exactly 16 registers, high byte first.
    QByteArray pdu = QByteArray::fromHex("10012c001020");
    for (const quint16 r : ModbusPeer::textRegisters(text, 16)) {
        pdu.append(char(r >> 8));
        pdu.append(char(r & 0xFF));
    }
    return pdu.toHex();
}

int SlaveSetup::wrongPasswordLines(LogCapture& log)
{
    int lines = 0;
    // The whole text is compared, so a line with different wording is not counted.
    for (const auto& e : log.entries())
        if (e.text
            == QStringLiteral(
                "При попытке входа через внешний интерфейс, был не правильно введён пароль"))
            ++lines;
    return lines;
}
