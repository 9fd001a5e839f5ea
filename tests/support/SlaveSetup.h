#pragma once

// What the Modbus slave tests of both links share: the access registry they
// log in with, the slave's settings and the requests both links answer alike.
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
} // namespace SlaveSetup
