/*
 * Acts as a Modbus master through libmodbus, over TCP or a serial line, and can also run the
 * mbpoll program. The factories return a peer even when connecting fails; its context is then
 * null, and requests report failure instead of using it. Requests flush old input first, so that
 * answers match their questions. Two helpers convert between text and registers.
 */
#include "support/ModbusPeer.h"

#include <QProcess>

#include <modbus.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

ModbusPeer::ModbusPeer(_modbus* ctx)
    : m_ctx(ctx)
{
}

ModbusPeer::ModbusPeer(ModbusPeer&& other) noexcept
    : m_ctx(other.m_ctx)
{
    // Leaves the moved-from peer without a context, so that only one destructor closes and frees
    // it.
    other.m_ctx = nullptr;
}

ModbusPeer::~ModbusPeer()
{
    if (m_ctx) {
        modbus_close(m_ctx);
        modbus_free(m_ctx);
    }
}

ModbusPeer ModbusPeer::tcp(int port, const char* source)
{
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
    if (ctx && qstrcmp(source, "127.0.0.1") == 0) {
        if (modbus_connect(ctx) != 0) {
            modbus_free(ctx);
            ctx = nullptr;
        }
    } else if (ctx) {
        // libmodbus picks no source address: connect the socket here.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays 0, so the system picks one and only the source address is fixed.
        sockaddr_in from {};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, source, &from.sin_addr);
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons(uint16_t(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int yes = 1;
        // Sends small requests at once; modbus_connect would set this itself, but it is bypassed
        // here.
        if (fd >= 0)
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0
            || ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            if (fd >= 0)
                ::close(fd);
            modbus_free(ctx);
            ctx = nullptr;
        } else {
            // From here the context holds the descriptor, and the destructor's modbus_close closes
            // it.
            modbus_set_socket(ctx, fd);
        }
    }
    ModbusPeer peer(ctx);
    peer.setTimeoutMs(3000);
    return peer;
}

ModbusPeer ModbusPeer::rtu(const QString& device, int slave, int baud)
{
    modbus_t* ctx = modbus_new_rtu(device.toLocal8Bit().constData(), baud, 'N', 8, 2);
    if (ctx && modbus_connect(ctx) != 0) {
        modbus_free(ctx);
        ctx = nullptr;
    }
    if (ctx)
        modbus_set_slave(ctx, slave);
    ModbusPeer peer(ctx);
    peer.setTimeoutMs(2000);
    return peer;
}

void ModbusPeer::setTimeoutMs(int ms)
{
    // libmodbus takes seconds and microseconds apart: 3500 ms becomes 3 and 500000.
    if (m_ctx)
        modbus_set_response_timeout(m_ctx, uint32_t(ms / 1000), uint32_t((ms % 1000) * 1000));
}

int ModbusPeer::exceptionOf(const QByteArray& pdu, QByteArray* reply)
{
    if (!m_ctx)
        return -1;
    // A late reply to an earlier request must not pass for this one's.
    modbus_flush(m_ctx);
    QByteArray raw = QByteArray::fromHex(pdu);
    const int slave = modbus_get_slave(m_ctx);
    // A raw request starts with the slave address, and libmodbus adds the rest of the framing. For
    // slave 17, "0300000001" goes out as 11 03 00 00 00 01; an unset slave falls back to 1.
    raw.prepend(char(slave < 0 ? 1 : slave));
    if (modbus_send_raw_request(
            m_ctx, reinterpret_cast<const uint8_t*>(raw.constData()), raw.size())
        < 0)
        return -1;
    uint8_t rsp[MODBUS_MAX_ADU_LENGTH];
    const int n = modbus_receive_confirmation(m_ctx, rsp);
    // Drops what is left of a broken answer. The result -1 means no usable reply, as opposed to 0
    // for a normal one.
    if (n <= 0) {
        modbus_flush(m_ctx);
        return -1;
    }
    // The function code follows the header, whose length differs between RTU and TCP. Its high bit
    // marks an exception and the next byte is the code: the RTU reply 11 83 02 has 83 at index 1,
    // so 2 is returned.
    const int h = modbus_get_header_length(m_ctx);
    if (reply)
        *reply = QByteArray(reinterpret_cast<const char*>(rsp), n);
    if (rsp[h] & 0x80)
        return rsp[h + 1];
    return 0;
}

QVector<quint16> ModbusPeer::read(int function, int address, int count)
{
    QVector<quint16> values(count);
    if (!m_ctx)
        return {};
    modbus_flush(m_ctx);
    // Any function other than 4 reads holding registers.
    const int rc = function == 4 ? modbus_read_input_registers(m_ctx, address, count, values.data())
                                 : modbus_read_registers(m_ctx, address, count, values.data());
    // Partial reads are dropped, so an empty result means failure for any count above 0.
    if (rc != count)
        return {};
    return values;
}

bool ModbusPeer::write(int address, const QVector<quint16>& values)
{
    if (m_ctx)
        modbus_flush(m_ctx);
    return m_ctx
        && modbus_write_registers(m_ctx, address, values.size(), values.constData())
        == values.size();
}

QVector<quint16> ModbusPeer::textRegisters(const QByteArray& text, int registers)
{
    QVector<quint16> out(registers, 0);
    // The first character goes into the low byte: "abc" in two registers gives 0x6261, 0x0063.
    // Longer text is cut, and unused registers stay zero.
    for (int i = 0; i < text.size() && i / 2 < registers; ++i)
        out[i / 2] |= quint16(uint8_t(text.at(i)) << (i % 2 ? 8 : 0));
    return out;
}

QByteArray ModbusPeer::registersText(const QVector<quint16>& registers)
{
    QByteArray out;
    for (quint16 r : registers) {
        out.append(char(r & 0xFF));
        out.append(char(r >> 8));
    }
    // Text ends at the first zero byte, so the padding goes: 0x6261, 0x0063 gives "abc" again.
    const int zero = out.indexOf('\0');
    return zero < 0 ? out : out.left(zero);
}

int ModbusPeer::mbpoll(const QStringList& args, QString* out)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("mbpoll"), args);
    // Also false when mbpoll could not be started, so that gives -1 too, with out left untouched.
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (out)
        *out = QString::fromLocal8Bit(p.readAll());
    // After a crash the exit code means nothing, so -1 is returned.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}
