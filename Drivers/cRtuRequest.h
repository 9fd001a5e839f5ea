#pragma once

#include <QByteArray>

#include <cstdint>

// One Modbus RTU request of a master (functions 1-6, 15, 16) and the reply
// that answers it, as libmodbus builds and checks them: the request's bytes
// (without the CRC) and the judgement of a frame (cRtuFrameReader) heard from
// the line. A reply names neither the request nor, for a read, its registers:
// what answers is the same address and function with, for a read, the byte
// count of the quantity asked; for 5 and 6 the address echoed, for 15 and 16
// the quantity; an exception frame of the function refuses it.
class cRtuRequest
{
public:
    enum Verdict {
        NotTheAnswer, // another device's, function's or size's frame
        Answer,
        Refused, // an exception reply
    };

    // A request of `count` coils or registers from `address`; for 5 and 6
    // count is 1 and src holds the coil's byte or the register's host-order
    // word, for 15 one byte per coil, for 16 host-order words. An invalid
    // request (unknown function, a count outside 1-2000 coils, 1-125
    // registers read, 1-1968 coils or 1-123 registers written, an address
    // range past 65535) is empty.
    cRtuRequest(int slave, int function, int address, int count, const uint8_t* src = nullptr);
    cRtuRequest() = default;

    bool isValid() const { return !m_bytes.isEmpty(); }
    int slave() const { return m_slave; }
    int function() const { return m_function; }
    // Address to the last data byte, without the CRC.
    const QByteArray& bytes() const { return m_bytes; }
    // The answer's length with its CRC.
    int replyLength() const { return m_replyLength; }

    Verdict judge(const QByteArray& frame) const;
    // An answer's coils (one byte each) or registers (host-order words) into
    // dest; the number transferred, as libmodbus counts it.
    int decode(const QByteArray& frame, uint8_t* dest) const;

    static bool isRead(int function) { return function >= 1 && function <= 4; }

private:
    int m_slave = 0;
    int m_function = 0;
    int m_count = 0;
    QByteArray m_bytes;
    int m_replyLength = 0;
};
