/*
 * Carries out one register read or write as a fixed sequence: refuse bad arguments, build the
 * request, transfer it, then judge the reply. The raw request is sent through libmodbus, which
 * adds the CRC, and the reply is checked here against the request bytes. A failure is -1 with its
 * reason in errno, so the helpers save and restore errno around calls that could change it.
 */
#include "Drivers/cRtuExchange.h"

#include "Drivers/cRtuFrameReader.h"
#include "Drivers/cRtuLine.h"

#include <modbus.h>

#include <cerrno>

namespace {

constexpr int kFc03 = 0x03;
constexpr int kFc16 = 0x10;
constexpr int kCrcBytes = 2;
constexpr int kExceptionBytes = 5;

int requestCount(const uint8_t* req)
{
    // Bytes 4 and 5 hold the count high byte first, so 00 7D is 125.
    return (req[4] << 8) | req[5];
}

// Sends req (without CRC), waits for the reply to come whole and receives it;
// the length modbus_receive_confirmation gives, or -1 (*nothing: not a byte
// came; *collided: bytes were coming as the request went out).
int transfer(modbus_t* ctx, int baud, const uint8_t* req, int reqLength, int replyBytes,
    uint8_t* rsp, qint64* lastByteUs, bool* nothing, bool* collided)
{
    qint64 whole = 0;
    int rc = -1;
    *nothing = false;
    *collided = false;
    if (modbus_send_raw_request(ctx, req, reqLength) > 0) {
        // No answer can have begun yet: whatever is here now was sent while
        // the request was.
        *collided = cRtuLine::hasInput(ctx);
        // False comes back only when the response time-out passes without input; in other cases
        // libmodbus does the receiving and reports its own errors.
        if (cRtuLine::waitForReply(ctx, replyBytes, baud, cRtuLine::monotonicUs(), &whole)) {
            rc = modbus_receive_confirmation(ctx, rsp);
        } else {
            *nothing = true;
            // libmodbus's receive is skipped on this path, so the time-out error it would give is
            // set by hand.
            errno = ETIMEDOUT;
        }
    }
    if (lastByteUs) {
        // Reading the clock may touch errno, which the caller still needs. The time read here
        // stands in when the reply was not seen whole before the receive.
        const int error = errno;
        *lastByteUs = whole > 0 ? whole : cRtuLine::monotonicUs();
        errno = error;
    }
    return rc;
}

// What libmodbus refuses before sending anything.
bool refused(const modbus_t* ctx, int count, int most)
{
    if (ctx == nullptr) {
        errno = EINVAL;
        return true;
    }
    // This check must come before the request is built: the count sizes the caller's fill of a
    // fixed request array and the reply expected in a fixed buffer.
    if (count > most) {
        errno = EMBMDATA;
        return true;
    }
    return false;
}

// The judgement of what transfer received, and what a failure heard: libmodbus
// reads another slave's frame whole (its length from its header) and hands it
// on with length 0.
int judged(const uint8_t* req, const uint8_t* rsp, int rspLength, bool nothing, bool collided,
    cRtuExchange::Heard* heard)
{
    const int rc = cRtuExchange::checkReply(req, rsp, rspLength);
    if (rc < 0 && heard) {
        // Measuring and copying the frame below can overwrite errno, so the verdict is kept aside.
        const int judgedError = errno;
        heard->nothing = nothing;
        heard->collided = collided;
        // A positive length is used as it is. With length 0 and a foreign address, the length is
        // worked out from the frame's header, and a header that gives none leaves heard->frame
        // unfilled.
        const int length = rspLength > 0 ? rspLength
            : judgedError == EMBBADSLAVE ? cRtuFrameReader::frameLength(
                  reinterpret_cast<const char*>(rsp), MODBUS_RTU_MAX_ADU_LENGTH)
                                         : 0;
        if (length > 0)
            heard->frame = QByteArray(reinterpret_cast<const char*>(rsp), length);
        errno = judgedError;
    }
    return rc;
}

void putHeader(uint8_t* req, int slave, int function, int address, int count)
{
    // Address and count go high byte first: address 300 (0x012C) becomes 01 2C.
    req[0] = uint8_t(slave);
    req[1] = uint8_t(function);
    req[2] = uint8_t(address >> 8);
    req[3] = uint8_t(address);
    req[4] = uint8_t(count >> 8);
    req[5] = uint8_t(count);
}

} // namespace

int cRtuExchange::checkReply(const uint8_t* req, const uint8_t* rsp, int rspLength)
{
    if (rspLength < 0)
        return -1;
    // The address is judged before anything else, because a length of 0 stands for another slave's
    // frame. A broadcast request has no single address to compare.
    if (rsp[0] != req[0] && req[0] != MODBUS_BROADCAST_ADDRESS) {
        errno = EMBBADSLAVE;
        return -1;
    }
    const int function = rsp[1];
    if (function >= 0x80) {
        // An exception must be five bytes long and name the function asked: request 03 is answered
        // by 83. Its code 2 then becomes MODBUS_ENOBASE + 2.
        if (rspLength == kExceptionBytes && req[1] == function - 0x80) {
            const int code = rsp[2];
            errno = code < MODBUS_EXCEPTION_MAX ? int(MODBUS_ENOBASE) + code : EMBBADEXC;
        } else {
            errno = EMBBADEXC;
        }
        return -1;
    }
    const int count = requestCount(req);
    // Reading 10 registers expects 25 bytes. A function other than these two yields -1, which no
    // received length can equal.
    const int expected = req[1] == kFc03 ? readReplyBytes(count)
        : req[1] == kFc16                ? writeReplyBytes
                                         : -1;
    if (rspLength != expected || function != req[1]) {
        errno = EMBBADDATA;
        return -1;
    }
    // A read reply gives its size in bytes, so 20 means 10 registers; a write reply echoes the
    // register count itself.
    const int answered = function == kFc03 ? rsp[2] / 2 : (rsp[4] << 8) | rsp[5];
    if (answered != count) {
        errno = EMBBADDATA;
        return -1;
    }
    return count;
}

int cRtuExchange::readRegisters(modbus_t* ctx, int baud, int address, int count, uint16_t* dest,
    qint64* lastByteUs, Heard* heard)
{
    if (refused(ctx, count, MODBUS_MAX_READ_REGISTERS))
        return -1;
    uint8_t req[6];
    putHeader(req, modbus_get_slave(ctx), kFc03, address, count);
    uint8_t rsp[MODBUS_RTU_MAX_ADU_LENGTH];
    bool nothing = false;
    bool collided = false;
    const int received = transfer(ctx, baud, req, int(sizeof req), readReplyBytes(count), rsp,
        lastByteUs, &nothing, &collided);
    const int rc = judged(req, rsp, received, nothing, collided, heard);
    // On failure rc is -1, the loop does not run and dest stays untouched. Registers arrive high
    // byte first: 12 34 is 0x1234.
    for (int i = 0; i < rc; ++i)
        dest[i] = uint16_t((rsp[3 + 2 * i] << 8) | rsp[4 + 2 * i]);
    return rc;
}

int cRtuExchange::writeRegisters(modbus_t* ctx, int baud, int address, int count,
    const uint16_t* src, qint64* lastByteUs, Heard* heard)
{
    if (refused(ctx, count, MODBUS_MAX_WRITE_REGISTERS))
        return -1;
    uint8_t req[7 + 2 * MODBUS_MAX_WRITE_REGISTERS];
    putHeader(req, modbus_get_slave(ctx), kFc16, address, count);
    // The limit of 123 registers keeps this within one byte, at most 246.
    req[6] = uint8_t(count * 2);
    for (int i = 0; i < count; ++i) {
        req[7 + 2 * i] = uint8_t(src[i] >> 8);
        req[8 + 2 * i] = uint8_t(src[i]);
    }
    uint8_t rsp[MODBUS_RTU_MAX_ADU_LENGTH];
    bool nothing = false;
    bool collided = false;
    // Only the filled part of req is sent, 11 bytes for two registers, since the array is sized
    // for the largest write.
    const int received = transfer(
        ctx, baud, req, 7 + 2 * count, writeReplyBytes, rsp, lastByteUs, &nothing, &collided);
    return judged(req, rsp, received, nothing, collided, heard);
}
