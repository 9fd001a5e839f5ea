/*
 * Turns the choices made for a one-shot write into an ExtMBPacket and recognises that packet once
 * it has been executed. The function index picks the code and the types on offer, while the data
 * type decides how the value is encoded and how many registers it takes. No state is kept between
 * calls.
 */
#include "Drivers/cModbusWriteRequest.h"

#include <QtEndian>

#include <cstring>

int cModbusWriteRequest::functionCode(int functionIndex)
{
    static const int codes[] = { 5, 6, 15, 16 };
    return functionIndex >= 0 && functionIndex < 4 ? codes[functionIndex] : 0;
}

QStringList cModbusWriteRequest::dataTypes(int functionIndex)
{
    // A position in this list is the DataType value, so the order must follow the enum.
    QStringList types { QStringLiteral("Short"), QStringLiteral("Word") };
    if (functionIndex > 1)
        types << QStringLiteral("DWord") << QStringLiteral("Integer") << QStringLiteral("Float")
              << QStringLiteral("Int64") << QStringLiteral("Double");
    return types;
}

int cModbusWriteRequest::countFor(int dataType)
{
    // The comparisons lean on the enum order: up to Word, up to Float, then the 64-bit pair.
    if (dataType <= Word)
        return 1;
    if (dataType <= Float)
        return 2;
    return 4;
}

ExtMBPacket cModbusWriteRequest::build(int slave, int functionIndex, int firstRegister, int count,
    int dataType, qint64 whole, double real)
{
    ExtMBPacket p;
    p.dir = 1;
    p.slave = quint8(slave);
    p.func = quint8(functionCode(functionIndex));
    p.addr = firstRegister;
    p.num = quint8(count);
    p.index = -1;
    p.result = 0;

    quint8 value[8] = {};
    int size = 4;
    switch (dataType) {
    case Float:
        qToLittleEndian(float(real), value);
        break;
    case Int64:
        qToLittleEndian(qint64(whole), value);
        size = 8;
        break;
    case Double:
        qToLittleEndian(real, value);
        size = 8;
        break;
    // Whole types up to 32 bits fill four bytes, lowest first: 258 becomes 02 01 00 00.
    default:
        qToLittleEndian(qint32(whole), value);
        break;
    }
    if (p.func == 15) {
        const int coils = qMin(count * 8, size * 8);
        // A value of 5 has bits 0 and 2 set, so the payload starts 1, 0, 1, 0.
        for (int k = 0; k < coils; ++k)
            p.data[k] = (value[k / 8] >> (k % 8)) & 1;
    } else {
        std::memcpy(p.data, value, size_t(size));
    }
    return p;
}

bool cModbusWriteRequest::matches(const ExtMBPacket& sent, const ExtMBPacket& executed)
{
    // The payload and result are not compared, so two writes of different values to the same place
    // match alike.
    return executed.dir == 1 && executed.slave == sent.slave && executed.addr == sent.addr
        && executed.func == sent.func && executed.num == sent.num;
}
