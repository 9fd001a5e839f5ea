#pragma once

#include <QtGlobal>

#include <functional>

struct _modbus;

// Line recovery for any Modbus RTU context of the recorder (the internal-bus
// master, the RS-485 master and slave). The rest of a refused or late reply
// must never be read as the start of the next one.
//
// Line recovery (Drivers/cRtuLine): dropPending throws away input waiting
// before a request; drainUntilQuiet reads and throws away until the line has
// been quiet for a while, readUntilQuiet the same for a reader of the bytes.
// When to drain and for how long is the masters' rule (cRtuQuiet for the bus
// worker, the RS-485 master's own).
class cRtuLine
{
public:
    cRtuLine() = delete;

    // Throws away what is already waiting in the line's input; called right
    // before a request goes out.
    static void dropPending(_modbus* ctx);
    // Whether input is waiting on the line now.
    static bool hasInput(_modbus* ctx);
    // After a failed exchange: reads and throws away bytes until the line has
    // been quiet for quietUs, but for no longer than limitUs in all, and no
    // longer than until stop (when given, looked at every few milliseconds)
    // returns true. Returns the number of bytes thrown away.
    static int drainUntilQuiet(
        _modbus* ctx, int quietUs, int limitUs, const std::function<bool()>& stop = {});

    // Bytes as they are read from the line.
    using Sink = std::function<void(const char* bytes, int n)>;
    // Reads until the line has been quiet for quietUs since quietSinceUs (the
    // last byte known to have come, or -1: from now), each byte after it
    // starting the quiet again, but no longer than until deadlineUs (absolute)
    // nor than until stop returns true; every byte read goes to sink. Returns
    // the bytes read; *lastByteUs (if given) becomes the time the last of
    // them was read, if any.
    static int readUntilQuiet(_modbus* ctx, int quietUs, qint64 quietSinceUs, qint64 deadlineUs,
        const Sink& sink, const std::function<bool()>& stop = {}, qint64* lastByteUs = nullptr);
    // Reads what is waiting now, without waiting, into sink: the bytes read,
    // or -1 when the line has failed or closed.
    static int readWaiting(_modbus* ctx, const Sink& sink);
    // Waits for input until the absolute time untilUs, looking at stop (when
    // given) every few milliseconds: true when input is waiting.
    static bool waitForInput(_modbus* ctx, qint64 untilUs, const std::function<bool()>& stop = {});

    // After a request went out: waits up to the context's response time-out
    // for the first byte of the reply, then (one sleep) until a reply of
    // replyBytes bytes can be whole at `baud` (10 bits a byte), counted from
    // the bytes already waiting. libmodbus then finds the frame in the input
    // instead of waking for every byte or two of it. False when nothing came
    // within the time-out; true as well when the line failed, for libmodbus's
    // own read to report. The waits run to absolute deadlines on the
    // monotonic clock (the first byte: sentUs plus the response time-out,
    // counted from when the request was handed to the line; the rest: the
    // wire time of the missing bytes from when the first were seen), so a
    // late wake-up is not added on top of the next wait. When the reply was
    // found whole, *wholeUs (if given) is the monotonic time it was seen so,
    // else 0.
    static bool waitForReply(
        _modbus* ctx, int replyBytes, int baud, qint64 sentUs = -1, qint64* wholeUs = nullptr);

    // CLOCK_MONOTONIC in microseconds, the clock of every deadline here.
    static qint64 monotonicUs();
    // Sleeps until the monotonic time t (microseconds); at once if past.
    static void sleepUntilUs(qint64 t);

    // The longest drain: a whole frame of 256 bytes at 115200 baud and a
    // margin for a loaded machine.
    static constexpr int drainLimitUs = 60000;
};
