// mbserver: a Modbus RTU server for tests of the RS-485 master. Answers come
// from Debian's libmodbus (modbus_reply on a register image per device); this
// program only cuts frames from the line, picks the device, optionally paces
// the bytes at the line's baud rate and keeps a log of the exchanges. Each
// device works on its own: one that is late does not hold up the others.
//
//     mbserver DEVICE [--baud N] [--pace] [--slaves 1,2,...]
//
// Control lines on stdin, one answer line each on stdout:
//     set SLAVE hr|ir|co|di ADDR V...   -> ok
//     get SLAVE hr|ir|co|di ADDR N      -> V...
//     delay SLAVE MS [N]                -> ok   (reply that much later; the next N replies only)
//     vary SLAVE MIN MAX SEED [N]       -> ok   (each reply late by MIN..MAX ms, drawn from SEED;
//                                                the next N replies only)
//     busy SLAVE queue|lose             -> ok   (a request that comes while the device works on
//                                                one: answered after it, its own delay counted
//                                                from that reply (the default), or never)
//     corrupt SLAVE EXTRA               -> ok   (next reply: bad CRC, EXTRA paced junk bytes)
//     frames                            -> "F slave func addr count firstUs endUs note" lines,
//                                          "end"
//     clear                             -> ok   (forgets the frame log)
// Times are CLOCK_MONOTONIC microseconds: firstUs when the request's first
// byte was read, endUs when the reply was handed to the line (paced: when its
// last byte has passed at wire speed), 0 without a reply. Notes: ok, silent,
// badcrc, noreply, exception=N, corrupt, lost (came while the device was
// busy), writefailed.

#include <modbus.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int tableSize = 1000;

struct Frame
{
    int slave, func, addr, count;
    long long firstUs, endUs;
    std::string note;
};

// A request a device has taken and not yet answered.
struct Work
{
    std::vector<uint8_t> req;
    Frame frame;
};

struct Device
{
    modbus_mapping_t* map = nullptr;
    int delayMs = 0; // with varyMaxMs > 0: the least delay
    int varyMaxMs = 0;
    std::mt19937 vary;
    int lateReplies = -1; // replies still to delay; -1: every one
    int corruptExtra = -1; // -1: answer normally
    bool loseWhileBusy = false;
    bool working = false; // a reply is due
    long long dueUs = 0;
    std::vector<uint8_t> reply; // the due reply's bytes
    Frame frame; // the due reply's log entry
    bool paceReply = false;
    std::deque<Work> waiting; // taken while busy (queue mode)
};

long long nowUs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

void sleepUntilUs(long long us)
{
    timespec t { time_t(us / 1000000), long(us % 1000000) * 1000 };
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) { }
}

uint16_t crc16(const uint8_t* p, size_t n)
{
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
}

// Length of a request frame from its first bytes; 0 while not yet known,
// -1 for a function this server does not frame (answered after a pause).
int requestLength(const std::vector<uint8_t>& b)
{
    if (b.size() < 2)
        return 0;
    switch (b[1]) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
        return 8;
    case 15:
    case 16:
        return b.size() < 7 ? 0 : 9 + b[6];
    default:
        return -1;
    }
}

class Server
{
public:
    Server(int fd, int baud, bool pace, const std::set<int>& slaves)
        : m_fd(fd)
        , m_pace(pace)
        , m_charUs(11.0e6 / baud)
    {
        for (int s : slaves)
            m_devices[s].map = modbus_mapping_new(tableSize, tableSize, tableSize, tableSize);
        socketpair(AF_UNIX, SOCK_STREAM, 0, m_pair);
        fcntl(m_pair[1], F_SETFL, O_NONBLOCK);
        m_ctx = modbus_new_rtu("/dev/null", baud, 'N', 8, 1);
        modbus_set_socket(m_ctx, m_pair[0]);
    }

    ~Server()
    {
        for (auto& d : m_devices)
            modbus_mapping_free(d.second.map);
        modbus_free(m_ctx);
        close(m_pair[0]);
        close(m_pair[1]);
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    int loop()
    {
        std::string input;
        for (;;) {
            pollfd p[2] = { { 0, POLLIN, 0 }, { m_fd, POLLIN, 0 } };
            int timeout = m_rx.empty() ? -1 : 5;
            const long long due = nextDueUs();
            if (due > 0) {
                const long long ms = (due - nowUs() + 999) / 1000;
                const int wait = ms <= 0 ? 0 : int(ms);
                timeout = timeout < 0 ? wait : std::min(timeout, wait);
            }
            const int rc = poll(p, 2, timeout);
            if (rc < 0 && errno == EINTR)
                continue;
            if (rc < 0)
                return 1;
            if (p[0].revents & (POLLIN | POLLHUP)) {
                char buf[512];
                const ssize_t n = read(0, buf, sizeof buf);
                if (n <= 0)
                    return 0;
                input.append(buf, size_t(n));
                size_t nl;
                while ((nl = input.find('\n')) != std::string::npos) {
                    command(input.substr(0, nl));
                    input.erase(0, nl + 1);
                }
            }
            if (p[1].revents & POLLIN) {
                uint8_t buf[512];
                const ssize_t n = read(m_fd, buf, sizeof buf);
                if (n > 0) {
                    if (m_rx.empty())
                        m_firstUs = nowUs();
                    m_rx.insert(m_rx.end(), buf, buf + n);
                }
            }
            frames(rc == 0);
            sendDue();
        }
    }

private:
    void frames(bool quiet)
    {
        for (;;) {
            if (m_rx.empty())
                return;
            int len = requestLength(m_rx);
            if (len < 0 && quiet)
                len = int(m_rx.size());
            if (len <= 0 || int(m_rx.size()) < len) {
                if (quiet && nowUs() - m_firstUs > 100000)
                    m_rx.clear(); // a broken frame
                return;
            }
            std::vector<uint8_t> req(m_rx.begin(), m_rx.begin() + len);
            m_rx.erase(m_rx.begin(), m_rx.begin() + len);
            take(req);
            if (!m_rx.empty())
                m_firstUs = nowUs();
        }
    }

    // A request cut from the line: to its device, which starts on it at once
    // unless it is still working on another.
    void take(const std::vector<uint8_t>& req)
    {
        Frame f { req[0], req[1], req.size() >= 4 ? req[2] << 8 | req[3] : -1,
            req.size() >= 6 ? req[4] << 8 | req[5] : -1, m_firstUs, 0, "ok" };
        if (req.size() < 4
            || crc16(req.data(), req.size() - 2)
                != uint16_t(req[req.size() - 2] | req[req.size() - 1] << 8)) {
            f.note = "badcrc";
            m_log.push_back(f);
            return;
        }
        auto it = m_devices.find(req[0]);
        if (it == m_devices.end()) {
            f.note = "silent";
            m_log.push_back(f);
            return;
        }
        Device& dev = it->second;
        if (dev.working) {
            if (dev.loseWhileBusy) {
                f.note = "lost";
                m_log.push_back(f);
            } else {
                dev.waiting.push_back({ req, f });
            }
            return;
        }
        start(req[0], dev, req, f, m_firstUs);
    }

    // The device works on req from fromUs on: its reply is due its delay later.
    void start(int slave, Device& dev, const std::vector<uint8_t>& req, Frame f, long long fromUs)
    {
        modbus_set_slave(m_ctx, slave);
        if (modbus_reply(m_ctx, req.data(), int(req.size()), dev.map) < 0) {
            f.note = "noreply";
            m_log.push_back(f);
            return;
        }
        std::vector<uint8_t> rsp;
        uint8_t buf[512];
        ssize_t n;
        while ((n = read(m_pair[1], buf, sizeof buf)) > 0)
            rsp.insert(rsp.end(), buf, buf + n);
        if (rsp.size() >= 2 && (rsp[1] & 0x80))
            f.note = "exception=" + std::to_string(rsp.size() > 2 ? rsp[2] : 0);
        dev.paceReply = m_pace;
        if (dev.corruptExtra >= 0 && rsp.size() >= 2) {
            rsp.back() ^= 0x5A;
            for (int i = 0; i < dev.corruptExtra; ++i)
                rsp.push_back(uint8_t(0xA5 ^ i));
            f.note = "corrupt";
            dev.corruptExtra = -1;
            dev.paceReply = true;
        }
        long long late = 0;
        if (dev.lateReplies != 0) {
            late = dev.delayMs;
            if (dev.varyMaxMs > dev.delayMs)
                late = std::uniform_int_distribution<int>(dev.delayMs, dev.varyMaxMs)(dev.vary);
            if (dev.lateReplies > 0)
                --dev.lateReplies;
        }
        long long t = fromUs + late * 1000;
        if (m_pace)
            t += (long long)(req.size() * m_charUs);
        dev.working = true;
        dev.dueUs = t;
        dev.reply = rsp;
        dev.frame = f;
    }

    long long nextDueUs() const
    {
        long long due = 0;
        for (const auto& d : m_devices) {
            if (d.second.working && (due == 0 || d.second.dueUs < due))
                due = d.second.dueUs;
        }
        return due;
    }

    // Every reply whose time has come, earliest first; a device with work
    // waiting then starts on the next.
    void sendDue()
    {
        for (;;) {
            Device* next = nullptr;
            int slave = 0;
            for (auto& d : m_devices) {
                if (d.second.working && (next == nullptr || d.second.dueUs < next->dueUs)) {
                    next = &d.second;
                    slave = d.first;
                }
            }
            if (next == nullptr || next->dueUs > nowUs())
                return;
            send(*next);
            next->working = false;
            if (!next->waiting.empty()) {
                Work w = next->waiting.front();
                next->waiting.pop_front();
                start(slave, *next, w.req, w.frame, nowUs());
            }
        }
    }

    void send(Device& dev)
    {
        Frame& f = dev.frame;
        const std::vector<uint8_t>& rsp = dev.reply;
        if (dev.paceReply) {
            long long t = nowUs();
            for (uint8_t b : rsp) {
                if (write(m_fd, &b, 1) != 1)
                    break;
                t += (long long)m_charUs;
                sleepUntilUs(t);
            }
            f.endUs = nowUs();
        } else {
            // Read before the write: on a loaded machine this process may
            // run again only after the master has answered, which would make
            // the silence before its next request look shorter than it was.
            f.endUs = nowUs();
            if (write(m_fd, rsp.data(), rsp.size()) != ssize_t(rsp.size()))
                f.note = "writefailed";
        }
        m_log.push_back(f);
    }

    void command(const std::string& line)
    {
        std::istringstream in(line);
        std::string cmd;
        in >> cmd;
        if (cmd == "set" || cmd == "get") {
            int slave = 0, addr = 0;
            std::string table;
            in >> slave >> table >> addr;
            auto it = m_devices.find(slave);
            if (it == m_devices.end() || addr < 0) {
                reply("error");
                return;
            }
            modbus_mapping_t* m = it->second.map;
            std::vector<long> values;
            long v;
            while (in >> v)
                values.push_back(v);
            if (cmd == "get") {
                const int count = values.empty() ? 1 : int(values[0]);
                std::string out;
                for (int i = addr; i < addr + count && i < tableSize; ++i) {
                    long x = table == "hr" ? m->tab_registers[i]
                        : table == "ir"    ? m->tab_input_registers[i]
                        : table == "co"    ? m->tab_bits[i]
                                           : m->tab_input_bits[i];
                    out += (out.empty() ? "" : " ") + std::to_string(x);
                }
                reply(out);
                return;
            }
            for (size_t i = 0; i < values.size() && addr + int(i) < tableSize; ++i) {
                const int a = addr + int(i);
                if (table == "hr")
                    m->tab_registers[a] = uint16_t(values[i]);
                else if (table == "ir")
                    m->tab_input_registers[a] = uint16_t(values[i]);
                else if (table == "co")
                    m->tab_bits[a] = values[i] ? 1 : 0;
                else
                    m->tab_input_bits[a] = values[i] ? 1 : 0;
            }
            reply("ok");
        } else if (cmd == "delay" || cmd == "corrupt" || cmd == "vary") {
            int slave = 0, value = 0, most = 0, count = -1;
            unsigned seed = 0;
            in >> slave >> value;
            if (cmd == "vary")
                in >> most >> seed;
            if (!(in >> count))
                count = -1;
            auto it = m_devices.find(slave);
            if (it == m_devices.end() || (cmd == "vary" && most < value)) {
                reply("error");
                return;
            }
            Device& dev = it->second;
            if (cmd == "corrupt") {
                dev.corruptExtra = value;
            } else {
                dev.delayMs = value;
                dev.varyMaxMs = cmd == "vary" ? most : 0;
                dev.vary.seed(seed);
                dev.lateReplies = count;
            }
            reply("ok");
        } else if (cmd == "busy") {
            int slave = 0;
            std::string mode;
            in >> slave >> mode;
            auto it = m_devices.find(slave);
            if (it == m_devices.end() || (mode != "queue" && mode != "lose")) {
                reply("error");
                return;
            }
            it->second.loseWhileBusy = mode == "lose";
            reply("ok");
        } else if (cmd == "frames") {
            for (const Frame& f : m_log) {
                std::printf("F %d %d %d %d %lld %lld %s\n", f.slave, f.func, f.addr, f.count,
                    f.firstUs, f.endUs, f.note.c_str());
            }
            reply("end");
        } else if (cmd == "clear") {
            m_log.clear();
            reply("ok");
        } else if (!cmd.empty()) {
            reply("error");
        }
    }

    static void reply(const std::string& s)
    {
        std::printf("%s\n", s.c_str());
        std::fflush(stdout);
    }

    int m_fd;
    bool m_pace;
    double m_charUs;
    int m_pair[2] = { -1, -1 };
    modbus_t* m_ctx = nullptr;
    std::map<int, Device> m_devices;
    std::vector<uint8_t> m_rx;
    long long m_firstUs = 0;
    std::vector<Frame> m_log;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: mbserver DEVICE [--baud N] [--pace] [--slaves 1,2]\n");
        return 2;
    }
    int baud = 9600;
    bool pace = false;
    std::set<int> slaves { 1 };
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--baud" && i + 1 < argc) {
            baud = std::atoi(argv[++i]);
        } else if (a == "--pace") {
            pace = true;
        } else if (a == "--slaves" && i + 1 < argc) {
            slaves.clear();
            std::stringstream list(argv[++i]);
            std::string item;
            while (std::getline(list, item, ','))
                slaves.insert(std::atoi(item.c_str()));
        }
    }
    if (baud <= 0)
        baud = 9600;
    const int fd = open(argv[1], O_RDWR | O_NOCTTY);
    if (fd < 0) {
        std::fprintf(stderr, "mbserver: cannot open %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    termios tio;
    if (tcgetattr(fd, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(fd, TCSANOW, &tio);
    }
    Server server(fd, baud, pace, slaves);
    std::printf("ready\n");
    std::fflush(stdout);
    return server.loop();
}
