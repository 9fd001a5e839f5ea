#pragma once

#include "Drivers/ExtMBPacket.h"

#include <QStringList>

// One operator-made write to a device on the RS-485 line, as the one-shot
// write page builds it for the external master: function 05, 06, 15 or 16
// by the page's function index 0..3, a value of one of seven data types put
// in the payload as little-endian bytes (registers then go out lowest word
// first), and the rule by which a reply of the master belongs to it.
//
// cModbusWriteRequest (static, no I/O): data types "Short", "Word", "DWord",
// "Integer", "Float", "Int64", "Double" (indexes 0..6; functions 05 and 06
// offer the first two), the register count each sets (1, 1, 2, 2, 2, 4, 4),
// the packet, and matches(). For function 15 the value's bits are spread over
// the coils, one payload byte per coil (coil k = bit k of the value's bytes),
// as the master writes one coil per byte.
class cModbusWriteRequest
{
public:
    cModbusWriteRequest() = delete;

    enum DataType { Short, Word, DWord, Integer, Float, Int64, Double };

    // 5, 6, 15, 16 for the indexes 0..3; 0 for any other.
    static int functionCode(int functionIndex);
    static QStringList dataTypes(int functionIndex);
    static int countFor(int dataType);
    static bool isReal(int dataType) { return dataType == Float || dataType == Double; }

    // The write request: direction 1, no channel (-1), result 0; the value is
    // whole for the whole-number types and real for Float and Double.
    static ExtMBPacket build(int slave, int functionIndex, int firstRegister, int count,
        int dataType, qint64 whole, double real);

    // Whether a packet the master executed is the answer to the request sent:
    // a write with the same device, function, first register and count.
    static bool matches(const ExtMBPacket& sent, const ExtMBPacket& executed);
};
