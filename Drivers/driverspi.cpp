/*
 * Drives SPI devices through spidev ioctls and GPIO pins through sysfs text files. spi_init only
 * stores the device path and settings in file-wide variables; spi_trans applies them at each
 * transfer, so spi_init has to come first. The pin functions start with initPin, which exports a
 * pin that has no node yet, and then read or write the pin's files. setPoll returns a descriptor
 * for getPoll, and the caller has to close it.
 */
#include "Drivers/driverspi.h"

#include "Drivers/cBoardProfile.h"
#include "Drivers/cPlatformPaths.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/spi/spidev.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Empty until spi_init has run, which spi_trans treats as a device that cannot be opened.
QByteArray dev;
uint8_t spimode = 0;
uint8_t spibits = 8;
uint32_t spispeed = 0;
spi_ioc_transfer transfer;

std::function<void(int)> exportHook;

// About 27.8 hours.
constexpr int pollTimeoutMs = 100000000;

QByteArray boardPath(const QString& path)
{
    return QFile::encodeName(cPlatformPaths::resolve(path));
}

// The name is appended without a separator, so the resolved folder has to end in one.
QByteArray gpioPath(const char* name)
{
    return boardPath(cBoardProfile::current().gpioFolder) + name;
}

// Pin 17 with "/value" gives "gpio17/value" in the GPIO folder.
QByteArray pinPath(int pin, const char* file)
{
    return gpioPath("gpio") + QByteArray::number(pin) + file;
}

bool exists(const QByteArray& path)
{
    struct stat st;
    return ::stat(path.constData(), &st) == 0;
}

// Writes a short text to a sysfs file in one write, as the kernel expects
// (O_TRUNC means nothing to sysfs; a plain file then holds just the text).
bool writeText(const QByteArray& path, const QByteArray& text)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "can't open %s: %s\n", path.constData(), std::strerror(errno));
        return false;
    }
    ssize_t n;
    do
        n = ::write(fd, text.constData(), size_t(text.size()));
    while (n < 0 && errno == EINTR);
    // A short write counts as failure, since the rest would reach sysfs as a separate value.
    const bool ok = n == text.size();
    if (!ok)
        std::fprintf(stderr, "can't write %s: %s\n", path.constData(), std::strerror(errno));
    ::close(fd);
    return ok;
}

} // namespace

void setGpioExportHook(std::function<void(int pin)> hook)
{
    exportHook = std::move(hook);
}

void pabort(const char* message)
{
    // Comes first, while errno still belongs to the call that failed.
    std::perror(message);
    std::fprintf(stderr, "%s\n", message);
    std::abort();
}

void spi_init(int cs, uint8_t mode, uint8_t bits, uint32_t speed)
{
    const cBoardProfile& board = cBoardProfile::current();
    if (cs == 0)
        dev = boardPath(board.spiDevice0);
    else if (cs == 1)
        dev = boardPath(board.spiDevice1);
    else
        pabort("Error set CS for SPI");
    spimode = mode;
    spibits = bits;
    spispeed = speed;
}

int spi_trans(const uint8_t* tx, uint8_t* rx, uint16_t length)
{
    // The device is opened and closed for each transfer, so the settings are written again each
    // time.
    const int fd = dev.isEmpty() ? -1 : ::open(dev.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        pabort("can't open device");
    if (::ioctl(fd, SPI_IOC_WR_MODE, &spimode) == -1)
        pabort("can't set spi mode");
    if (::ioctl(fd, SPI_IOC_WR_BITS_PER_WORD, &spibits) == -1)
        pabort("can't set bits per word");
    if (::ioctl(fd, SPI_IOC_WR_MAX_SPEED_HZ, &spispeed) == -1)
        pabort("can't set max speed hz");

    // Clears the fields not set below, which the kernel reads as well.
    std::memset(&transfer, 0, sizeof(transfer));
    // The kernel's structure holds buffer addresses as integers; both buffers must cover length
    // bytes.
    transfer.tx_buf = reinterpret_cast<uintptr_t>(tx);
    transfer.rx_buf = reinterpret_cast<uintptr_t>(rx);
    transfer.len = length;
    transfer.speed_hz = spispeed;
    transfer.delay_usecs = 0;
    transfer.bits_per_word = spibits;
    const int result = ::ioctl(fd, SPI_IOC_MESSAGE(1), &transfer);
    // The result is the number of bytes moved, so 0 ends the program too.
    if (result < 1)
        pabort("can't send spi message");
    ::close(fd);
    return result;
}

int initPin(int pin)
{
    // A pin already exported must not be exported again: the kernel refuses that write.
    if (exists(pinPath(pin, "/value")))
        return 0;
    std::fprintf(stderr, "gpio%d no init - make init\n", pin);
    if (writeText(gpioPath("export"), QByteArray::number(pin)) && exportHook)
        exportHook(pin);
    // The node decides, not the export's result, so a pin exported by another process in the
    // meantime passes as well.
    if (exists(pinPath(pin, "/value")))
        return 0;
    std::fprintf(stderr, "init error gpio%d\n", pin);
    return -1;
}

int setPin(int pin, uint8_t value)
{
    if (initPin(pin) != 0)
        return -1;
    // The direction goes first because sysfs refuses a value for an input pin.
    if (!writeText(pinPath(pin, "/direction"), "out"))
        return -1;
    return writeText(pinPath(pin, "/value"), QByteArray::number(value)) ? 0 : -1;
}

int getPin(int pin)
{
    if (initPin(pin) != 0)
        return -1;
    if (!writeText(pinPath(pin, "/direction"), "in"))
        return -1;
    const QByteArray path = pinPath(pin, "/value");
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "can't open %s: %s\n", path.constData(), std::strerror(errno));
        return -1;
    }
    // One byte is kept back so that the text stays zero-terminated for strtol.
    char text[16] = {};
    const ssize_t n = ::read(fd, text, sizeof(text) - 1);
    ::close(fd);
    char* end = nullptr;
    const long value = n > 0 ? std::strtol(text, &end, 10) : 0;
    // end == text means that no digit was found, which would otherwise pass for a low level.
    if (n <= 0 || end == text) {
        std::fprintf(stderr, "can't read %s\n", path.constData());
        return -1;
    }
    return value != 0 ? 1 : 0;
}

int setPoll(int pin, const char* edge)
{
    if (initPin(pin) != 0)
        return -1;
    writeText(pinPath(pin, "/direction"), "in");
    writeText(pinPath(pin, "/edge"), edge ? QByteArray(edge) : QByteArray());
    const QByteArray path = pinPath(pin, "/value");
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "can't open %s: %s\n", path.constData(), std::strerror(errno));
        return -1;
    }
    // Reading once clears the event that is pending since the export.
    unsigned char c = 0;
    // The level itself is not used, only reported; a failed read shows as 0 and the descriptor is
    // still returned.
    if (::read(fd, &c, 1) != 1)
        c = 0;
    std::fprintf(stderr, "read c=0x%x\n", c);
    return fd;
}

int getPoll(int fd)
{
    pollfd p;
    p.fd = fd;
    // sysfs reports an edge as POLLPRI together with POLLERR.
    p.events = POLLPRI | POLLERR;
    p.revents = 0;
    const int ready = ::poll(&p, 1, pollTimeoutMs);
    // A time-out gives 0 and an error -1; both end here.
    if (ready != 1) {
        std::fprintf(stderr, "poll err=%d\n", ready);
        return -1;
    }
    ::lseek(fd, 0, SEEK_SET);
    // Read from the start again after the seek: this gives the present level and clears the event,
    // without which the next poll would return at once.
    unsigned char c = 0;
    if (::read(fd, &c, 1) != 1) {
        std::fprintf(stderr, "read c=0x%x\n", c);
        return -1;
    }
    // The file holds a digit as text, so '1' becomes 1.
    return int(c) - '0';
}
