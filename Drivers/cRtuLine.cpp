#include "Drivers/cRtuLine.h"

#include <QtGlobal>

#include <modbus.h>

#include <cerrno>
#include <ctime>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

qint64 monotonicUs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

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

int cRtuLine::drainUntilQuiet(_modbus* ctx, int quietUs, int limitUs)
{
    const int fd = ctx ? modbus_get_socket(ctx) : -1;
    if (fd < 0)
        return 0;
    const qint64 deadline = monotonicUs() + limitUs;
    int dropped = 0;
    for (;;) {
        const qint64 left = deadline - monotonicUs();
        if (left <= 0)
            break;
        if (!waitReadable(fd, qMin<qint64>(quietUs, left)))
            break; // quiet for the whole gap
        const int n = discardAvailable(fd);
        if (n <= 0)
            break; // closed or failing: nothing more will come
        dropped += n;
    }
    return dropped;
}
