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

int discardAvailable(int fd)
{
    int dropped = 0;
    char buf[256];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            dropped += int(n);
            if (!waitReadable(fd, 0))
                return dropped;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return dropped;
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
    while (waitReadable(fd, 0) && discardAvailable(fd) > 0) { }
}

bool cRtuLine::hasInput(_modbus* ctx)
{
    const int fd = ctx ? modbus_get_socket(ctx) : -1;
    return fd >= 0 && waitReadable(fd, 0);
}

int cRtuLine::drainUntilQuiet(
    _modbus* ctx, int quietUs, int limitUs, const std::function<bool()>& stop)
{
    const int fd = ctx ? modbus_get_socket(ctx) : -1;
    if (fd < 0)
        return 0;
    // A stop is looked at between slices of the wait.
    constexpr qint64 sliceUs = 10000;
    const qint64 deadline = monotonicUs() + limitUs;
    qint64 quietSince = monotonicUs();
    int dropped = 0;
    for (;;) {
        const qint64 now = monotonicUs();
        const qint64 left = qMin(deadline, quietSince + quietUs) - now;
        if (left <= 0)
            break; // quiet for the whole gap, or the limit reached
        if (stop && stop())
            break;
        if (!waitReadable(fd, stop ? qMin(left, sliceUs) : left))
            continue;
        const int n = discardAvailable(fd);
        if (n <= 0)
            break; // closed or failing: nothing more will come
        dropped += n;
        quietSince = monotonicUs();
    }
    return dropped;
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
