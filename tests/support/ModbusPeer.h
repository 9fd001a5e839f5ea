#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

struct _modbus;

// Masters not written here, pointed at a slave under test: a libmodbus
// client (TCP on loopback or RTU on a line) and the mbpoll program.
class ModbusPeer
{
public:
    // To 127.0.0.1, from the loopback address source (127.0.0.2 is a second
    // peer address on the same machine).
    static ModbusPeer tcp(int port, const char* source = "127.0.0.1");
    static ModbusPeer rtu(const QString& device, int slave, int baud = 9600);
    ModbusPeer(ModbusPeer&& other) noexcept;
    ~ModbusPeer();
    ModbusPeer(const ModbusPeer&) = delete;
    ModbusPeer& operator=(const ModbusPeer&) = delete;

    bool isConnected() const { return m_ctx != nullptr; }
    _modbus* context() const { return m_ctx; }
    void setTimeoutMs(int ms);

    // Sends the PDU (function code first; "03 1388 0002" as hex) and returns
    // the exception code of the reply, 0 for a normal reply, -1 for none.
    int exceptionOf(const QByteArray& pdu, QByteArray* reply = nullptr);
    // Reads registers (function 3 or 4); empty on any failure.
    QVector<quint16> read(int function, int address, int count);
    // Writes registers with function 16; false on any failure.
    bool write(int address, const QVector<quint16>& values);
    // Text packed as the slave's registers carry it (byte 2k low, 2k+1 high).
    static QVector<quint16> textRegisters(const QByteArray& text, int registers);
    // The UTF-8 bytes of registers packed that way, up to the first zero.
    static QByteArray registersText(const QVector<quint16>& registers);

    // Runs mbpoll with these arguments; its exit code, output in *out.
    static int mbpoll(const QStringList& args, QString* out);

private:
    explicit ModbusPeer(_modbus* ctx);
    _modbus* m_ctx = nullptr;
};
