#pragma once

#include <QMetaType>

#include <cstdint>
#include <cstring>

// One request to an external Modbus device on the RS-485 line and, once the
// master has carried it out, its reply. Copied by value through the master's
// queue and signals.
//
// ExtMBPacket (Drivers/): one RS-485 request and, once carried out, its reply
// (direction, slave, function, address, 8-bit count, channel index, result,
// 244-byte payload: registers as host-order words, coils one byte each).
struct ExtMBPacket
{
    static constexpr int payloadSize = 244;

    qint32 dir = 0; // 1 write, anything else read
    quint8 slave = 0;
    quint8 func = 0; // 1-4 reads, 5, 6, 15, 16 writes
    qint32 addr = 0; // first coil or register
    quint8 num = 0; // coils or registers; for 15 the groups of eight coils
    qint32 index = 0; // a channel's number - 1; the master does not use it
    qint32 result = 0; // coils or registers transferred, -1 on failure
    // Registers: 16-bit words in host order, first register first; coils and
    // discrete inputs: one byte (0 or 1) each.
    quint8 data[payloadSize] = {};

    quint16 word(int i) const
    {
        quint16 w = 0;
        if (i >= 0 && i < payloadSize / 2)
            std::memcpy(&w, data + 2 * i, 2);
        return w;
    }
    void setWord(int i, quint16 w)
    {
        if (i >= 0 && i < payloadSize / 2)
            std::memcpy(data + 2 * i, &w, 2);
    }
};
Q_DECLARE_METATYPE(ExtMBPacket)
