#pragma once

#include "ExtModbus/cExtModbusLookup.h"

#include <QList>
#include <QStringList>

#include <cstdint>

// Judges one Modbus request against the register map: the function code, the
// protocol's quantity and byte-count limits, the edition's address window, the
// tiling of the requested range by whole items and the access class of each
// item against the level of the requesting connection. Pure: no socket, no
// image, no lock; what it lets through is answered by the engine.
class cModbusRequestJudge
{
public:
    struct Verdict
    {
        // MODBUS_EXCEPTION_* to answer with, 0 when the request may be served.
        int exception = 0;
        int function = 0;
        uint16_t address = 0;
        int quantity = 0;
        // The item at the start address (null when it names none).
        const tExtLookupRegisters* first = nullptr;
        // The items a served request other than a single write covers, in map
        // order.
        QStringList names;
        QList<int> sizes;
    };

    // pdu: the request from its function code on (which is read whatever the
    // length); length: its bytes without a frame check. edition: 0 standard,
    // 1 steel.
    static Verdict judge(const uint8_t* pdu, int length, int edition, unsigned char level);

    // Whether a connection at this login level may use the function on an
    // item of this access class.
    static bool isAccess(unsigned char function, unsigned char accessClass, unsigned char level);
    static bool isWrite(int function);
    // Quantity limits of the Modbus application protocol.
    static bool quantityValid(int function, int quantity);
};
