/*
 * Answers Modbus requests on a serial line for a rack of simulated slots, with one thread doing
 * all the line work. run() cuts the incoming bytes and passes each frame to handleFrame(), or to
 * handleLoaderFrame() while the rack names a loader slot; both follow a plan taken from the rack
 * and log the traffic. Delayed replies wait in m_late in order of due time, and m_rxCollided
 * carries a collision from the sending code to the request it spoils. The line and the frame log
 * must be opened before start(), since the thread uses those members without a lock.
 */
#include "BusServer.h"

#include "ModuleRack.h"

#include "LookupTable/cRegistersMap.h"
#include "LookupTable/crc16.h"

#include <modbus.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// This is some 230 byte times, so short gaps between two reads do not cut a request in half.
const qint64 kQuietUs = 20000; // an incomplete frame ends after this much quiet
// About 86.8 us a byte: an 8-byte request holds the line for 694 us, a 25-byte reply for 2170 us.
const double kByteUs = 10.0 * 1e6 / 115200.0; // 8N1: ten bits per byte
const int kLoaderFrame = 22;

// Frame times, due times and pacing are all compared on this clock, which does not jump when the
// system time is set. sleepUntilUs() has to use the same one.
qint64 monotonicUs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// The wake-up time is absolute, so a sleep broken by a signal is simply started again without
// growing longer. clock_nanosleep() returns its error instead of setting errno.
void sleepUntilUs(qint64 t)
{
    timespec ts;
    ts.tv_sec = time_t(t / 1000000);
    ts.tv_nsec = long(t % 1000000) * 1000;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) { }
}

// In its default mode a terminal echoes input and rewrites values such as 0x0D, which are ordinary
// data in an RTU frame. Raw mode passes every byte through unchanged.
void makeRaw(int fd)
{
    termios tio;
    if (tcgetattr(fd, &tio) != 0)
        return; // not a terminal: use it as it is
    cfmakeraw(&tio);
    cfsetispeed(&tio, B115200);
    cfsetospeed(&tio, B115200);
    tio.c_cflag |= CLOCAL | CREAD;
    tcsetattr(fd, TCSANOW, &tio);
}

// Frame length implied by the header: >0 known, 0 not yet known, -1 unknown function.
int expectedLength(const QByteArray& rx)
{
    if (rx.size() < 2)
        return 0;
    const int fc = quint8(rx[1]);
    if (fc >= 1 && fc <= 6)
        return 8;
    // Byte 6 holds the number of data bytes. Writing two registers gives 4 there, so the frame is
    // 9 + 4 = 13 bytes: seven before the data and two of CRC after it.
    if (fc == 15 || fc == 16)
        return rx.size() < 7 ? 0 : 9 + quint8(rx[6]);
    // With no length to go by, run() ends such a frame by the quiet time alone.
    return -1;
}

// Wire time of a frame at 115200 8N1.
qint64 wireUs(int bytes)
{
    return qint64(bytes * kByteUs);
}

// Two frames on the line at once: the bytes the recorder gets are garbage,
// which no CRC check passes.
QByteArray garbled(QByteArray bytes)
{
    for (char& c : bytes)
        c = char(c ^ 0xA5);
    // The changed bytes could by chance still end in a matching CRC, which RTU sends low byte
    // first. Flipping the last byte then breaks the match.
    if (bytes.size() >= 3) {
        const int n = bytes.size();
        const unsigned short crc = crc16(bytes.constData(), static_cast<unsigned short>(n - 2));
        if (quint8(bytes[n - 2]) == (crc & 0xFF) && quint8(bytes[n - 1]) == (crc >> 8))
            bytes[n - 1] = char(bytes[n - 1] ^ 0xFF);
    }
    return bytes;
}

// Needs a non-blocking descriptor: the loop ends when read() finds nothing more, where a blocking
// one would hang here.
void drain(int fd)
{
    char buf[512];
    while (read(fd, buf, sizeof buf) > 0) { }
}

} // namespace

BusServer::BusServer(ModuleRack& rack)
    : m_rack(rack)
{
}

BusServer::~BusServer()
{
    // The thread has to be finished before the descriptors, the libmodbus context and the log it
    // uses are closed.
    stop();
    if (m_back) {
        modbus_close(m_back);
        modbus_free(m_back);
    }
    for (int fd : { m_front, m_frontHold, m_backMaster, m_backHold })
        if (fd >= 0)
            close(fd);
    if (!m_link.isEmpty())
        unlink(m_link.toLocal8Bit().constData());
    if (m_log)
        fclose(m_log);
}

bool BusServer::openDevice(const QString& path, QString* error)
{
    m_front = open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_front < 0) {
        *error = QStringLiteral("cannot open %1: %2")
                     .arg(path, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    makeRaw(m_front);
    return openServerContext(error);
}

bool BusServer::createPty(const QString& linkPath, QString* error)
{
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        *error = QStringLiteral("cannot make a pseudo-terminal: %1")
                     .arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    makeRaw(slave);
    // run() and sendReply() wait with poll(), so a read or write on the line itself must not
    // block.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    const QByteArray link = linkPath.toLocal8Bit();
    // symlink() fails when the name already exists, so a link left there is removed first.
    unlink(link.constData());
    if (symlink(ptsname(master), link.constData()) != 0) {
        *error = QStringLiteral("cannot link %1: %2")
                     .arg(linkPath, QString::fromLocal8Bit(strerror(errno)));
        close(master);
        close(slave);
        return false;
    }
    // The members are set only after the link is made. Until then the failure path closes both
    // ends itself and leaves the destructor nothing to release.
    m_front = master;
    m_frontHold = slave;
    m_link = linkPath;
    return openServerContext(error);
}

// Makes a second pty pair: handleFrame() writes requests to its master end, and libmodbus opens
// the slave end by name like a serial port. On failure the members already set are released by the
// destructor.
bool BusServer::openServerContext(QString* error)
{
    int slave = -1;
    if (openpty(&m_backMaster, &slave, nullptr, nullptr, nullptr) != 0) {
        *error = QStringLiteral("cannot make the internal pseudo-terminal");
        return false;
    }
    makeRaw(slave);
    m_backHold = slave;
    fcntl(m_backMaster, F_SETFL, fcntl(m_backMaster, F_GETFL) | O_NONBLOCK);
    m_back = modbus_new_rtu(ptsname(m_backMaster), 115200, 'N', 8, 1);
    if (!m_back || modbus_connect(m_back) != 0) {
        *error = QStringLiteral("libmodbus cannot open the internal line: %1")
                     .arg(QString::fromLocal8Bit(modbus_strerror(errno)));
        return false;
    }
    // Short waits: the whole frame is already there when the context reads it.
    modbus_set_response_timeout(m_back, 0, 1000);
    modbus_set_byte_timeout(m_back, 0, 50000);
    // Bounds the wait for the first byte in modbus_receive(). With a limit of zero a server
    // context would wait there without end and stop() could not join the thread.
    modbus_set_indication_timeout(m_back, 0, 200000);
    return true;
}

bool BusServer::openFrameLog(const QString& path, QString* error)
{
    m_log = fopen(path.toLocal8Bit().constData(), "w");
    if (!m_log) {
        *error = QStringLiteral("cannot write %1: %2")
                     .arg(path, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    return true;
}

void BusServer::start()
{
    m_thread = std::thread([this] { run(); });
}

// Can be called more than once, and the destructor calls it too. An idle thread notices m_stop
// within the 100 ms poll of run(). The flag is not cleared again, so a stopped server does not run
// a second time.
void BusServer::stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void BusServer::run()
{
    QByteArray rx;
    qint64 lastByteUs = 0;
    while (!m_stop) {
        pollfd p { m_front, POLLIN, 0 };
        // While part of a frame is held, the short wait lets the quiet time be noticed within
        // about 2 ms of its end.
        int timeoutMs = rx.isEmpty() ? 100 : 2;
        // Wakes in time for the first late reply. Rounding up keeps a reply due in 300 us from
        // giving a wait of 0 ms and a busy loop: (300 + 999) / 1000 is 1.
        if (!m_late.empty())
            timeoutMs = int(qBound(
                qint64(0), (nextLateDueUs() - monotonicUs() + 999) / 1000, qint64(timeoutMs)));
        const int n = poll(&p, 1, timeoutMs);
        if (n > 0 && (p.revents & POLLIN)) {
            char buf[512];
            const ssize_t got = read(m_front, buf, sizeof buf);
            if (got > 0) {
                rx.append(buf, int(got));
                lastByteUs = monotonicUs();
            }
        } else if (n > 0 && (p.revents & (POLLHUP | POLLERR))) {
            // poll() returns at once for as long as the hang-up lasts, so the pause keeps the loop
            // from spinning.
            usleep(10000); // the other end is closed for now
            continue;
        }
        // Comes before the frames are cut, so that a late reply which overlapped the bytes in rx
        // can mark them as collided first.
        sendDueLateReplies(rx, lastByteUs);
        // The loader slot is asked for again on each turn because a frame can change it. When the
        // last loader frame ends loader mode, the bytes behind it are handled as Modbus by the
        // loop below in the same pass.
        while (!rx.isEmpty() && m_rack.loaderSlot() != 0) {
            // Loader frames: ':' and 21 bytes; anything before a ':' is noise.
            const int mark = rx.indexOf(':');
            if (mark < 0) {
                rx.clear();
                break;
            }
            rx.remove(0, mark);
            // An unfinished loader frame stays in rx until the rest arrives; the quiet time does
            // not apply here.
            if (rx.size() < kLoaderFrame)
                break;
            const QByteArray frame = rx.left(kLoaderFrame);
            rx.remove(0, kLoaderFrame);
            handleLoaderFrame(frame, lastByteUs);
        }
        while (!rx.isEmpty() && m_rack.loaderSlot() == 0) {
            const int need = expectedLength(rx);
            QByteArray frame;
            if (need > 0 && rx.size() >= need) {
                frame = rx.left(need);
                rx.remove(0, need);
            } else if (monotonicUs() - lastByteUs >= kQuietUs) {
                frame = rx;
                rx.clear();
            } else {
                break;
            }
            if (m_rxCollided) {
                // It met a late reply on the line: no module could read it.
                m_rxCollided = false;
                logFrame("rx", lastByteUs, 0, frame, -1, -1, QStringLiteral("collision"));
                continue;
            }
            handleFrame(frame, lastByteUs);
            if (need > 0)
                continue;
            break;
        }
    }
}

void BusServer::handleFrame(const QByteArray& frame, qint64 endUs)
{
    const int slave = quint8(frame[0]);
    // These two values serve the log only. The request is served from the bytes libmodbus
    // accepted.
    const bool addressed = frame.size() >= 6;
    const int address = addressed ? (quint8(frame[2]) << 8) | quint8(frame[3]) : -1;
    const int count = addressed ? (quint8(frame[4]) << 8) | quint8(frame[5]) : -1;
    // Address 0, the Modbus broadcast, falls under this too and gets no answer.
    if (slave < 1 || slave > ModuleRack::slotCount) {
        logFrame("rx", endUs, 0, frame, address, count, QStringLiteral("ignored"));
        return;
    }
    // The plan is taken before the frame is checked, so a frame rejected below still uses up the
    // one-shot faults of its slot.
    const ModuleRack::Reply plan = m_rack.take(slave);
    if (!plan.answer) {
        logFrame("rx", endUs, 0, frame, address, count, QStringLiteral("silent"));
        return;
    }

    // Let libmodbus judge the frame on the internal line, as the slave it names.
    modbus_flush(m_back);
    // A reply left over from an earlier request would otherwise be read back as the answer to this
    // one.
    drain(m_backMaster);
    modbus_set_slave(m_back, slave);
    if (write(m_backMaster, frame.constData(), size_t(frame.size())) != frame.size()) {
        logFrame("rx", endUs, 0, frame, address, count, QStringLiteral("internal-write-failed"));
        return;
    }
    uint8_t req[MODBUS_RTU_MAX_ADU_LENGTH];
    const int len = modbus_receive(m_back, req);
    // A wrong CRC or a frame that breaks off ends up here. As on a real line, the sender gets no
    // answer.
    if (len <= 0) {
        m_rack.countBadFrame(slave);
        logFrame("rx", endUs, 0, frame, address, count, QStringLiteral("rejected"));
        return;
    }
    logFrame("rx", endUs, 0, frame, address, count, QStringLiteral("ok"));

    QString note;
    // Stays false when the callback does not run, for example because the slot was emptied after
    // take(); the request then goes unanswered.
    bool served = false;
    bool startsLoader = false;
    m_rack.withModule(slave, [&](SlotModule& m) {
        served = true;
        m.countFrame(true);
        if (plan.exception) {
            modbus_reply_exception(m_back, req, unsigned(plan.exception));
            note = QStringLiteral("exception=%1").arg(plan.exception);
            return;
        }
        const int fc = req[1];
        const int addr = (req[2] << 8) | req[3];
        const int nb = (req[4] << 8) | req[5];
        modbus_mapping_t map {};
        // The table spans the whole 16-bit address range, so a request address indexes the
        // module's registers directly.
        map.nb_registers = 65536;
        map.tab_registers = m.registers();
        int ex = 0;
        // A malformed count leaves both ex and validWrite unset, and libmodbus itself answers with
        // an exception. That also returns rc > 0, so rc alone does not prove that registers were
        // written.
        bool validWrite = false;
        if (fc == MODBUS_FC_READ_HOLDING_REGISTERS) {
            if (nb >= 1 && nb <= MODBUS_MAX_READ_REGISTERS && addr + nb <= 65536) {
                ex = m.checkRead(addr, nb);
                if (!ex)
                    m.refresh(m_rack.now());
            }
        } else if (fc == MODBUS_FC_WRITE_MULTIPLE_REGISTERS) {
            // Besides the count, the byte count must agree and the data must really be there: for
            // nb = 2, req[6] is 4 and len at least 13.
            if (nb >= 1 && nb <= MODBUS_MAX_WRITE_REGISTERS && req[6] == 2 * nb
                && addr + nb <= 65536 && len >= 9 + 2 * nb) {
                quint16 values[MODBUS_MAX_WRITE_REGISTERS];
                for (int i = 0; i < nb; ++i)
                    values[i] = quint16((req[7 + 2 * i] << 8) | req[8 + 2 * i]);
                ex = m.checkWrite(addr, nb, values);
                validWrite = ex == 0;
            }
        } else {
            ex = MODBUS_EXCEPTION_ILLEGAL_FUNCTION;
        }
        if (ex) {
            modbus_reply_exception(m_back, req, unsigned(ex));
            note = QStringLiteral("exception=%1").arg(ex);
            return;
        }
        const int rc = modbus_reply(m_back, req, len, &map);
        if (rc > 0 && validWrite)
            m.afterWrite(addr, nb, m_rack.now());
        const int loader = cRegistersMap::getOffsetByName(QStringLiteral("updateSoftware"));
        // Any write whose range covers the register counts: 10 registers from address 100 cover
        // 100 to 109.
        startsLoader = rc > 0 && validWrite && loader >= addr && loader < addr + nb;
        note = QStringLiteral("ok");
    });
    if (!served)
        return;

    // The reply as libmodbus wrote it.
    QByteArray reply;
    pollfd p { m_backMaster, POLLIN, 0 };
    if (poll(&p, 1, 200) > 0) {
        char buf[512];
        ssize_t got;
        // The master end is non-blocking, so reading stops once the reply has been taken whole.
        while ((got = read(m_backMaster, buf, sizeof buf)) > 0)
            reply.append(buf, int(got));
    }
    // The shortest RTU reply, an exception, has five bytes, so less than four is no reply.
    if (reply.size() < 4)
        return;
    if (plan.badCrc) {
        reply[reply.size() - 2] = char(reply[reply.size() - 2] ^ 0xA5);
        note += QStringLiteral(" badcrc");
    }
    if (plan.leadingFF) {
        // The length stays the same: 01 03 02 00 05 and two CRC bytes become FF 01 03 02 00 05 and
        // the first CRC byte.
        reply.chop(1);
        reply.prepend(char(0xFF));
        note += QStringLiteral(" ff");
    }
    if (plan.delayMs > 0) {
        // The module answers late; the line goes on meanwhile.
        LateReply late;
        // Counted from the last byte of the request, so the time spent on serving it is part of
        // the delay.
        late.dueUs = endUs + qint64(plan.delayMs) * 1000;
        late.bytes = reply;
        late.slave = slave;
        late.address = address;
        late.count = count;
        late.note = note + QStringLiteral(" late");
        late.splitPauseMs = plan.splitPauseMs;
        late.startsLoader = startsLoader;
        auto at = m_late.begin();
        // Passing over equal due times keeps replies due at the same moment in the order they were
        // made.
        while (at != m_late.end() && at->dueUs <= late.dueUs)
            ++at;
        m_late.insert(at, late);
        return;
    }
    // A late reply due before this one is through meets it on the line.
    if (!m_late.empty() && nextLateDueUs() < monotonicUs() + wireUs(reply.size())) {
        const LateReply lost = m_late.front();
        m_late.pop_front();
        const qint64 now = monotonicUs();
        logFrame("tx", now, now, lost.bytes, lost.address, lost.count,
            lost.note + QStringLiteral(" collision lost"));
        reply = garbled(reply);
        note += QStringLiteral(" collision");
    }
    qint64 start = 0, end = 0;
    if (plan.splitPauseMs > 0 && reply.size() > 2) {
        qint64 restStart = 0;
        // Only the first start and the last end are kept, so the log shows one frame that includes
        // the pause.
        sendReply(reply.left(reply.size() - 2), &start, &end);
        usleep(useconds_t(plan.splitPauseMs) * 1000);
        sendReply(reply.right(2), &restStart, &end);
        note += QStringLiteral(" split");
    } else {
        sendReply(reply, &start, &end);
    }
    logFrame("tx", start, end, reply, address, count, note);
    // Entered only after the reply is out, since from then on run() cuts the line into loader
    // frames.
    if (startsLoader)
        m_rack.enterLoader(slave);
}

qint64 BusServer::nextLateDueUs() const
{
    return m_late.empty() ? 0 : m_late.front().dueUs;
}

void BusServer::sendDueLateReplies(const QByteArray& rx, qint64 rxEndUs)
{
    while (!m_late.empty() && m_late.front().dueUs <= monotonicUs()) {
        const LateReply late = m_late.front();
        m_late.pop_front();
        // A request on the line now began rx's wire time before its last byte.
        const bool meetsRequest = !rx.isEmpty() && late.dueUs < rxEndUs
            && late.dueUs + wireUs(late.bytes.size()) > rxEndUs - wireUs(rx.size());
        if (meetsRequest)
            m_rxCollided = true;
        sendLate(late, meetsRequest);
    }
}

void BusServer::sendLate(const LateReply& late, bool garbledFromStart)
{
    QString note = late.note;
    const QByteArray bytes = garbledFromStart ? garbled(late.bytes) : late.bytes;
    if (garbledFromStart)
        note += QStringLiteral(" collision");
    qint64 start = 0, end = 0;
    // Tells a collision that happens during this sending from one marked before it, so the note
    // names it only once.
    const bool collidedBefore = m_rxCollided;
    if (late.splitPauseMs > 0 && bytes.size() > 2) {
        qint64 restStart = 0;
        sendReply(bytes.left(bytes.size() - 2), &start, &end, true);
        usleep(useconds_t(late.splitPauseMs) * 1000);
        sendReply(bytes.right(2), &restStart, &end, true);
        note += QStringLiteral(" split");
    } else {
        sendReply(bytes, &start, &end, true);
    }
    if (m_rxCollided && !collidedBefore)
        note += QStringLiteral(" collision");
    logFrame("tx", start, end, bytes, late.address, late.count, note);
    if (late.startsLoader)
        m_rack.enterLoader(late.slave);
}

void BusServer::handleLoaderFrame(const QByteArray& frame, qint64 endUs)
{
    logFrame("rx", endUs, 0, frame, -1, -1, QStringLiteral("loader"));
    const ModuleRack::LoaderReply plan = m_rack.takeLoaderReply(frame);
    if (!plan.answer)
        return;
    qint64 start = 0, end = 0;
    if (plan.splitPauseMs > 0 && plan.bytes.size() > 1) {
        qint64 restStart = 0;
        sendReply(plan.bytes.left(1), &start, &end);
        usleep(useconds_t(plan.splitPauseMs) * 1000);
        sendReply(plan.bytes.mid(1), &restStart, &end);
    } else {
        sendReply(plan.bytes, &start, &end);
    }
    logFrame("tx", start, end, plan.bytes, -1, -1,
        plan.splitPauseMs > 0 ? QStringLiteral("loader split") : QStringLiteral("loader"));
}

void BusServer::sendReply(const QByteArray& reply, qint64* startUs, qint64* endUs, bool watchLine)
{
    *startUs = monotonicUs();
    const bool pace = m_pace || watchLine;
    QByteArray bytes = reply;
    int sent = 0;
    while (sent < bytes.size() && !m_stop) {
        int upto = bytes.size();
        if (pace) {
            // A receiver has byte i once its ten bits are through: at start
            // + (i + 1) byte times. Hand over what is complete by now.
            const qint64 elapsed = monotonicUs() - *startUs;
            // After 300 us three bytes are complete (300 / 86.8 = 3.4), so a late wake-up is made
            // good by handing over several at once.
            upto = qMin(bytes.size(), int(double(elapsed) / kByteUs));
            if (upto <= sent) {
                // The extra microsecond makes up for the truncated fraction, which could wake the
                // loop just before the byte is complete.
                sleepUntilUs(*startUs + qint64((sent + 1) * kByteUs) + 1);
                continue;
            }
        }
        if (watchLine && !m_rxCollided) {
            // A request arriving now meets this reply: the rest of both is
            // garbage.
            pollfd in { m_front, POLLIN, 0 };
            if (poll(&in, 1, 0) > 0 && (in.revents & POLLIN)) {
                m_rxCollided = true;
                // What the receiver already has stays as it was; only the unsent part changes, and
                // the length is kept.
                bytes = bytes.left(sent) + garbled(bytes.mid(sent));
            }
        }
        const ssize_t n = write(m_front, bytes.constData() + sent, size_t(upto - sent));
        if (n > 0) {
            sent += int(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            break;
        } else {
            pollfd p { m_front, POLLOUT, 0 };
            // The output buffer is full or the write was interrupted. The short limit lets the
            // loop look at m_stop again.
            poll(&p, 1, 10);
        }
    }
    *endUs = monotonicUs(); // the last byte is now with the receiver
}

void BusServer::logFrame(const char* dir, qint64 t, qint64 end, const QByteArray& bytes,
    int address, int count, const QString& note)
{
    if (!m_log)
        return;
    // Loader frames go through here as well; their first byte is ':', so they are logged with
    // slave=58.
    int slave = bytes.size() > 0 ? quint8(bytes[0]) : -1;
    int fc = bytes.size() > 1 ? quint8(bytes[1]) : -1;
    // A reply sent with the leading FF has its slave and function one byte further on.
    if (bytes.size() > 2 && quint8(bytes[0]) == 0xFF && dir[0] == 't') {
        slave = quint8(bytes[1]);
        fc = quint8(bytes[2]);
    }
    fprintf(m_log, "t=%lld end=%lld dir=%s slave=%d fc=%d addr=%d count=%d len=%d hex=%s note=%s\n",
        static_cast<long long>(t), static_cast<long long>(end ? end : t), dir, slave, fc, address,
        count, int(bytes.size()), bytes.toHex().constData(),
        note.simplified().replace(' ', ',').toUtf8().constData());
    fflush(m_log);
}
