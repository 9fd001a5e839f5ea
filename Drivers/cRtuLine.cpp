#include "Drivers/cRtuLine.h"

#include <QtGlobal>

#include <modbus.h>

#include <cerrno>
#include <ctime>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Waits up to us for input; true when there is some.
bool waitReadable(int fd, qint64 us)
{
    pollfd p { fd, POLLIN, 0 };
    timespec ts;
    ts.tv_sec = time_t(us / 1000000);
    ts.tv_nsec = long(us % 1000000) * 1000;
    for (;;) {
        const int n = ppoll(&p, 1, &ts, nullptr);
        if (n < 0 && errno == EINTR)
            continue;
        return n > 0 && (p.revents & POLLIN);
    }
}

// A stop is looked at between slices of a wait.
constexpr qint64 kStopSliceUs = 10000;

// Reads what is waiting (and what follows at once) into sink, or throws it
// away without one; the bytes read, 0 when the line is closed or failing.
int readInto(int fd, const cRtuLine::Sink& sink)
{
    int got = 0;
    char buf[256];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            if (sink)
                sink(buf, int(n));
            got += int(n);
            if (!waitReadable(fd, 0))
                return got;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return got;
    }
}

} // namespace

void cRtuLine::dropPending(_modbus* ctx)
{
    const int fd = ctx ? modbus_get_socket(ctx) : -1;
    if (fd < 0)
        return;
    tcflush(fd, TCIFLUSH);
    // A line that is not a terminal (or bytes the flush missed).
    while (waitReadable(fd, 0) && readInto(fd, {}) > 0) { }
}

bool cRtuLine::hasInput(_modbus* ctx)
{
    const int fd = ctx ? modbus_get_socket(ctx) : -1;
    return fd >= 0 && waitReadable(fd, 0);
}

int cRtuLine::drainUntilQuiet(
    _modbus* ctx, int quietUs, int limitUs, const std::function<bool()>& stop)
{
    return readUntilQuiet(ctx, quietUs, -1, monotonicUs() + limitUs, {}, stop);
}

int cRtuLine::readUntilQuiet(_modbus* ctx, int quietUs, qint64 quietSinceUs, qint64 deadlineUs,
    const Sink& sink, const std::function<bool()>& stop, qint64* lastByteUs)
{
    const int fd = ctx ? modbus_get_socket(ctx) : -1;
    if (fd < 0)
        return 0;
    qint64 quietSince = quietSinceUs >= 0 ? quietSinceUs : monotonicUs();
    int read = 0;
    for (;;) {
        const qint64 now = monotonicUs();
        const qint64 left = qMin(deadlineUs, quietSince + quietUs) - now;
        if (left <= 0)
            break; // quiet for the whole gap, or the limit reached
        if (stop && stop())
            break;
        if (!waitReadable(fd, stop ? qMin(left, kStopSliceUs) : left))
            continue;
        const int n = readInto(fd, sink);
        if (n <= 0)
            break; // closed or failing: nothing more will come
        read += n;
        // The quiet starts again from the last byte.
        quietSince = monotonicUs();
        if (lastByteUs)
            *lastByteUs = quietSince;
    }
    return read;
}

int cRtuLine::readWaiting(_modbus* ctx, const Sink& sink)
{
    const int fd = ctx ? modbus_get_socket(ctx) : -1;
    if (fd < 0)
        return -1;
    if (!waitReadable(fd, 0))
        return 0;
    const int n = readInto(fd, sink);
    return n > 0 ? n : -1;
}

bool cRtuLine::waitForInput(_modbus* ctx, qint64 untilUs, const std::function<bool()>& stop)
{
    const int fd = ctx ? modbus_get_socket(ctx) : -1;
    if (fd < 0)
        return false;
    for (;;) {
        const qint64 left = untilUs - monotonicUs();
        if (waitReadable(fd, qMax<qint64>(0, stop ? qMin(left, kStopSliceUs) : left)))
            return true;
        if (left <= 0 || (stop && stop()))
            return false;
    }
}

qint64 cRtuLine::monotonicUs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void cRtuLine::sleepUntilUs(qint64 t)
{
    if (t <= monotonicUs())
        return;
    const timespec ts { time_t(t / 1000000), long(t % 1000000) * 1000 };
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) { }
}

bool cRtuLine::waitForReply(_modbus* ctx, int replyBytes, int baud, qint64 sentUs, qint64* wholeUs)
{
    if (wholeUs)
        *wholeUs = 0;
    const int fd = ctx ? modbus_get_socket(ctx) : -1;
    if (fd < 0 || baud <= 0)
        return true;
    uint32_t sec = 0, usec = 0;
    modbus_get_response_timeout(ctx, &sec, &usec);
    const qint64 deadline = (sentUs >= 0 ? sentUs : monotonicUs()) + qint64(sec) * 1000000 + usec;
    pollfd p { fd, POLLIN, 0 };
    for (;;) {
        const qint64 left = qMax<qint64>(0, deadline - monotonicUs());
        const timespec ts { time_t(left / 1000000), long(left % 1000000) * 1000 };
        const int n = ppoll(&p, 1, &ts, nullptr);
        if (n == 0)
            return false;
        if (n > 0)
            break;
        if (errno != EINTR)
            return true;
    }
    const qint64 seenUs = monotonicUs();
    if (!(p.revents & POLLIN))
        return true; // hung up or failing
    int waiting = 0;
    if (ioctl(fd, FIONREAD, &waiting) < 0)
        return true;
    qint64 whole = seenUs;
    const int missing = replyBytes - waiting;
    if (missing > 0) {
        // A shorter reply (an exception) waits the same: it is rare, and the
        // wait ends within the expected reply's wire time.
        sleepUntilUs(seenUs + qint64(missing) * 10 * 1000000 / baud);
        if (ioctl(fd, FIONREAD, &waiting) < 0 || waiting < replyBytes)
            return true; // still coming: libmodbus reads on with its byte time-out
        whole = monotonicUs();
    }
    if (wholeUs)
        *wholeUs = whole;
    return true;
}
