#pragma once

// What the Modbus slave tests of both links share: the access registry they
// log in with, the slave's settings and the requests both links answer alike.
#include <QByteArray>

class LogCapture;

namespace SlaveSetup {
constexpr const char* factoryPass = "8642"; // "Завод", level 255
constexpr const char* expertPass = "1357"; // "Эксперт", level 63

// A logger (if none) and the two passwords in the access registry.
void prepareAccess();
// Slave address 17 at 9600 baud without parity, TCP on a free port (0),
// the standard edition and the given RS-485 role.
void setSlaveOptions(int rs485Role);
// Columns "pdu" (hex, function code first) and "exception", with the rows
// that every link answers the same way.
void addSharedRequests();
// Function 16 writing the text to "accessPass", as hex for
// ModbusPeer::exceptionOf.
QByteArray passwordPdu(const QByteArray& text);
// The log's lines for masters' wrong passwords.
int wrongPasswordLines(LogCapture& log);
} // namespace SlaveSetup
