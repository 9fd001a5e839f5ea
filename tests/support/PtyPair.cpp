/*
 * Opens a raw pseudo-terminal and works its master end with poll, read and write. Reading splits
 * the stream into frames by silence, as no frame length is known here. If opening fails, both
 * descriptors stay -1 and the path empty, so isValid() must be checked first.
 */
#include "PtyPair.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

PtyPair::PtyPair()
{
    char name[256] = {};
    termios tio {};
    // Raw mode keeps the terminal from echoing or translating bytes of a binary frame.
    cfmakeraw(&tio);
    if (openpty(&m_master, &m_slave, name, &tio, nullptr) != 0) {
        m_master = m_slave = -1;
        return;
    }
    m_path = QString::fromLocal8Bit(name);
    // The slave end stays open here too, so the line survives the code under
    // test closing and reopening it.
}

PtyPair::~PtyPair()
{
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
}

QByteArray PtyPair::readFrame(int timeoutMs, int gapMs)
{
    QByteArray frame;
    pollfd p { m_master, POLLIN, 0 };
    int wait = timeoutMs;
    while (::poll(&p, 1, wait) > 0 && (p.revents & POLLIN)) {
        char buf[512];
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n <= 0)
            break;
        if (frame.isEmpty())
            m_frameStarted = std::chrono::steady_clock::now();
        frame.append(buf, int(n));
        // From the first chunk on, only the gap limits the wait, so a long frame may outlast
        // timeoutMs.
        wait = gapMs;
    }
    return frame;
}

bool PtyPair::write(const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // A write may accept only part of the data; the next one continues after it.
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool PtyPair::writePaced(const QByteArray& bytes, int baud)
{
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    const qint64 startNs = qint64(start.tv_sec) * 1000000000 + start.tv_nsec;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Deadlines are reckoned from the start, so delays do not add up: at 115200 baud the first
        // byte is due after 86805 ns, the tenth after 868055 ns.
        const qint64 dueNs = startNs + qint64(i + 1) * 10 * 1000000000 / baud;
        const timespec due { time_t(dueNs / 1000000000), long(dueNs % 1000000000) };
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) { }
        if (!write(bytes.mid(i, 1)))
            return false;
    }
    return true;
}

void PtyPair::drain()
{
    while (!readFrame(0, 0).isEmpty()) { }
}
