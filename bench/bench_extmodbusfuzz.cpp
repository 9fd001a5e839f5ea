#include "Core/cSystemOptions.h"
#include "ExtModbus/cExtModbus.h"
#include "LookupTable/crc16.h"
#include "support/ModbusPeer.h"
#include "support/SlaveRig.h"
#include "support/SocatPty.h"

#include <QElapsedTimer>
#include <QtTest>

#include <cerrno>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <random>

// Random and mutated request frames thrown at the slave over TCP and RTU.
// The slave must neither crash nor leak (run the sanitizer build) and must
// still answer a proper request afterwards. The number of frames per link is
// RAVELSTOCK_FUZZ_FRAMES (default one million); a million takes longer than
// QtTest's default limit per function, so raise QTEST_FUNCTION_TIMEOUT.
namespace {

// Each link also stops after RAVELSTOCK_FUZZ_SECONDS (default 900) and says
// how many frames it sent.
qint64 timeLimitMs()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("RAVELSTOCK_FUZZ_SECONDS", &ok);
    return qint64(ok && n > 0 ? n : 900) * 1000;
}

int frameCount()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("RAVELSTOCK_FUZZ_FRAMES", &ok);
    return ok && n > 0 ? n : 1000000;
}

// A valid request of a random kind, then a few random byte changes, or a
// frame of random bytes.
QByteArray makePdu(std::mt19937& rng)
{
    static const uint8_t functions[] = { 1, 2, 3, 4, 5, 6, 15, 16 };
    std::uniform_int_distribution<int> byte(0, 255);
    QByteArray pdu;
    if (rng() % 4 == 0) {
        const int n = 1 + int(rng() % 40);
        for (int i = 0; i < n; ++i)
            pdu.append(char(byte(rng)));
        return pdu;
    }
    const uint8_t fc = functions[rng() % 8];
    // The password register is left to chance: a wrong password holds the
    // connection, by design.
    const uint16_t addresses[] = { 0, 6, 47, 79, 100, 299, 1000, 5000, 5100, 10007, 13167, 20000,
        uint16_t(rng() % 65536) };
    const uint16_t address = addresses[rng() % 13];
    const uint16_t qty = uint16_t(rng() % 3 == 0 ? rng() % 2100 : 1 + rng() % 20);
    pdu.append(char(fc));
    pdu.append(char(address >> 8));
    pdu.append(char(address & 0xFF));
    if (fc == 5 || fc == 6) {
        pdu.append(char(byte(rng)));
        pdu.append(char(byte(rng)));
    } else {
        pdu.append(char(qty >> 8));
        pdu.append(char(qty & 0xFF));
    }
    if (fc == 15 || fc == 16) {
        const int bytes = qMin(240, fc == 16 ? qty * 2 : (qty + 7) / 8);
        pdu.append(char(bytes));
        for (int i = 0; i < bytes; ++i)
            pdu.append(char(byte(rng)));
    }
    for (int m = int(rng() % 3); m > 0; --m)
        pdu[int(rng() % unsigned(pdu.size()))] = char(byte(rng));
    if (rng() % 8 == 0)
        pdu.truncate(int(rng() % unsigned(pdu.size())));
    return pdu;
}

void drain(int fd)
{
    char sink[4096];
    while (::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) { }
}

int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Never wait long for the slave's accept: the frames go elsewhere meanwhile.
    fcntl(fd, F_SETFL, O_NONBLOCK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    pollfd p { fd, POLLOUT, 0 };
    if (::poll(&p, 1, 100) != 1) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

class bench_extmodbusfuzz : public QObject
{
    Q_OBJECT
private slots:
    void tcp();
    void rtu();
};

void bench_extmodbusfuzz::tcp()
{
    {
        cRankedLocker locker(&mSysOpt);
        systemOptions.Modbus.Port = 0;
    }
    SlaveRig rig(BackendTcp);
    const int port = rig.waitForPort();
    QVERIFY(port > 0);
    std::mt19937 rng(20261215);
    const int frames = frameCount();
    int fds[4];
    for (int& fd : fds)
        fd = connectTo(port);
    QElapsedTimer clock;
    clock.start();
    int i = 0;
    for (; i < frames && !clock.hasExpired(timeLimitMs()); ++i) {
        int& fd = fds[i % 4];
        if (fd < 0)
            fd = connectTo(port);
        if (fd < 0)
            continue;
        QByteArray pdu = makePdu(rng);
        QByteArray frame;
        const uint16_t tid = uint16_t(i);
        int length = pdu.size() + 1;
        if (rng() % 16 == 0)
            length = int(rng() % 300); // a length that does not match
        frame.append(char(tid >> 8)).append(char(tid & 0xFF)).append('\0').append('\0');
        frame.append(char(length >> 8)).append(char(length & 0xFF)).append(char(rng() % 3));
        frame.append(pdu);
        if (rng() % 512 == 0)
            frame.truncate(frame.size() / 2); // and then gone
        // A held connection stops reading; give it up rather than wait.
        if (::send(fd, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL | MSG_DONTWAIT) < 0
            || rng() % 512 == 0) {
            ::close(fd);
            fd = -1;
            continue;
        }
        // Keep the replies flowing; wait for one now and then.
        if (i % 64 == 0) {
            pollfd p { fd, POLLIN, 0 };
            ::poll(&p, 1, 50);
        }
        drain(fd);
        if (i % 100000 == 0)
            qInfo("TCP: %d frames", i);
    }
    qInfo("TCP: %d frames in %lld ms", i, clock.elapsed());
    for (int fd : fds)
        if (fd >= 0)
            ::close(fd);
    ModbusPeer peer = ModbusPeer::tcp(port);
    QCOMPARE(peer.read(4, 75, 1), QVector<quint16>({ 2 }));
}

void bench_extmodbusfuzz::rtu()
{
    SocatPty line;
    QVERIFY2(line.start(), qPrintable(line.errorString()));
    {
        cRankedLocker locker(&mSysOpt);
        systemOptions.Modbus.Addr = 17;
        systemOptions.Modbus.Baudrate = 115200;
        systemOptions.TypeModbusRTU = 1;
    }
    qputenv("RAVELSTOCK_RS485", line.endA().toLocal8Bit());
    SlaveRig rig(BackendRtu);
    QVERIFY(rig.engine().hasContext());
    const int fd = ::open(line.endB().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    QVERIFY(fd >= 0);
    termios t {};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    std::mt19937 rng(15122026);
    const int frames = frameCount();
    QElapsedTimer clock;
    clock.start();
    int i = 0;
    for (; i < frames && !clock.hasExpired(timeLimitMs()); ++i) {
        QByteArray frame = makePdu(rng);
        frame.prepend(char(rng() % 4 == 0 ? rng() % 256 : 17));
        if (rng() % 8 != 0) {
            const unsigned short crc = crc16(frame.constData(), ushort(frame.size()));
            frame.append(char(crc & 0xFF)).append(char(crc >> 8));
        }
        if (::write(fd, frame.constData(), size_t(frame.size())) < 0)
            break;
        // The slave answers at its own pace; let it catch up now and then.
        if (i % 16 == 0) {
            pollfd p { fd, POLLIN, 0 };
            ::poll(&p, 1, 20);
        }
        char sink[512];
        int pending = 0;
        pollfd p { fd, POLLIN, 0 };
        while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) && pending++ < 64)
            if (::read(fd, sink, sizeof sink) <= 0)
                break;
        if (i % 100000 == 0)
            qInfo("RTU: %d frames", i);
    }
    qInfo("RTU: %d frames in %lld ms", i, clock.elapsed());
    ::close(fd);
    QTest::qWait(1200);
    ModbusPeer master = ModbusPeer::rtu(line.endB(), 17, 115200);
    QTRY_COMPARE_WITH_TIMEOUT(master.read(4, 75, 1), QVector<quint16>({ 2 }), 10000);
}

QTEST_GUILESS_MAIN(bench_extmodbusfuzz)
#include "bench_extmodbusfuzz.moc"
