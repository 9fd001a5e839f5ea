#pragma once

#include <cstdint>

struct _modbus;
struct modbusSlaveSettings;

// The RS-485 line of the RTU slave: its libmodbus context on the platform's
// serial device with the slave line settings, the receive of one request
// (bounded by 0.5 s, so that the engine's loop sees its flags) and the
// recovery after a failed exchange, the one place the line is recovered.
// Owns the context; the engine answers on it while it is open.
class cModbusRtuLine
{
public:
    cModbusRtuLine() = default;
    ~cModbusRtuLine();
    cModbusRtuLine(const cModbusRtuLine&) = delete;
    cModbusRtuLine& operator=(const cModbusRtuLine&) = delete;

    // Makes the context; false, with what is missing on the debug output,
    // when there is no serial port or the settings make no line a master
    // could reach.
    bool create(const modbusSlaveSettings& line);
    // Opens the port of the context made; false (the context dropped) when
    // it does not open.
    bool connect();
    void close();
    _modbus* context() const { return m_ctx; }

    // Receives one request into buffer (at least 256 bytes): its length, or
    // 0 or -1 as libmodbus gives them; a failure other than a time-out
    // recovers the line.
    int receive(uint8_t* buffer);

private:
    void recover();

    _modbus* m_ctx = nullptr;
};
