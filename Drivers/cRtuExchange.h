#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstdint>

struct _modbus;

// FC03 and FC16 exchanges of a Modbus RTU master, as modbus_read_registers and
// modbus_write_registers do them (same return values, errno and reply checks),
// except that between the request and libmodbus's receive the reply is left to
// arrive whole (cRtuLine::waitForReply): a module whose UART hands the reply
// over byte by byte then costs a few system calls per exchange, not one or two
// per byte. The context's response time-out still bounds the wait for the first
// byte and its byte time-out the gaps within a reply.
class cRtuExchange
{
public:
    cRtuExchange() = delete;

    // What a failed exchange heard: nothing at all within the response
    // time-out (the answer may still come), or a whole frame that was not
    // its answer (another slave's, function's or size's), with its CRC.
    // collided: input was already coming as the request had been written,
    // so another frame was on the line with it and its device heard it
    // garbled: no answer to it will come.
    struct Heard
    {
        bool nothing = false;
        bool collided = false;
        QByteArray frame;
    };

    // baud: the line's rate, 8N1. When lastByteUs is given it receives the
    // monotonic time (cRtuLine::monotonicUs) by which the reply was known to
    // be in whole, or when the receive gave up: the start of the line's next
    // quiet time. heard (if given) is filled when the exchange fails.
    static int readRegisters(_modbus* ctx, int baud, int address, int count, uint16_t* dest,
        qint64* lastByteUs = nullptr, Heard* heard = nullptr);
    static int writeRegisters(_modbus* ctx, int baud, int address, int count, const uint16_t* src,
        qint64* lastByteUs = nullptr, Heard* heard = nullptr);

    // Reply lengths with address and CRC.
    static constexpr int readReplyBytes(int count) { return 5 + 2 * count; }
    static constexpr int writeReplyBytes = 8;

    // The judgement of a reply (rspLength as modbus_receive_confirmation gave
    // it) to the request req (without CRC): the register count, or -1 with
    // errno set as libmodbus's own check sets it.
    static int checkReply(const uint8_t* req, const uint8_t* rsp, int rspLength);
};
