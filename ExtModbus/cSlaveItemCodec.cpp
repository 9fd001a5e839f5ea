/*
 * Converts between register bytes and the values the settings use, keeping no state. The wider
 * forms are built from the narrower: floats pass through the 32-bit functions and these through
 * the 16-bit ones, so byte and word order are decided in those two places alone. The remaining
 * functions turn written numbers and codes into values the settings take. Callers must guarantee
 * the buffer length, since a bare pointer carries none.
 */
#include "cSlaveItemCodec.h"

#include <QByteArray>

#include <cstring>

void cSlaveItemCodec::putU16(unsigned char* out, unsigned value)
{
    out[0] = uint8_t(value & 0xFF);
    out[1] = uint8_t((value >> 8) & 0xFF);
}

void cSlaveItemCodec::putU32(unsigned char* out, quint32 value)
{
    putU16(out, value & 0xFFFF);
    putU16(out + 2, value >> 16);
}

void cSlaveItemCodec::putFloat(unsigned char* out, float value)
{
    quint32 bits;
    // memcpy moves the bit pattern without breaking aliasing rules: 1.0f is 0x3F800000 and goes
    // out as 00 00 80 3F.
    memcpy(&bits, &value, sizeof bits);
    putU32(out, bits);
}

void cSlaveItemCodec::putNaN(unsigned char* out)
{
    putU32(out, 0x7FC00000u);
}

void cSlaveItemCodec::putText(unsigned char* out, int size, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // The count is the smaller of the text's length and size, in bytes and not characters; no
    // terminator is added.
    memcpy(out, bytes.constData(), size_t(qBound(0, bytes.size(), size)));
}

quint16 cSlaveItemCodec::u16At(const unsigned char* in)
{
    return quint16(in[0] | (in[1] << 8));
}

quint32 cSlaveItemCodec::u32At(const unsigned char* in)
{
    return quint32(u16At(in)) | (quint32(u16At(in + 2)) << 16);
}

float cSlaveItemCodec::floatAt(const unsigned char* in)
{
    const quint32 bits = u32At(in);
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

QString cSlaveItemCodec::textAt(const unsigned char* in, int size)
{
    const char* p = reinterpret_cast<const char*>(in);
    return QString::fromUtf8(p, int(qstrnlen(p, uint(size))));
}

namespace {

// Kind codes of a channel reference, in code order.
const InputTypes referenceKinds[] = { TypeAnalog, TypeFreq, TypeAnalogOut, TypeModbus, TypeMath };

} // namespace

quint16 cSlaveItemCodec::channelReference(InputTypes kind, int index)
{
    // Number 255 is the largest that fits the low byte, hence index 254. Frequency index 4 gives 1
    // * 256 + 5 = 261.
    if (index < 0 || index > 254)
        return 0;
    for (int code = 0; code < 5; ++code)
        if (referenceKinds[code] == kind)
            return quint16(code * 256 + index + 1);
    return 0;
}

cSlaveItemCodec::Channel cSlaveItemCodec::channelFromReference(quint16 value, bool modbusBeyond)
{
    // A written 0x0501 is code 1, number 5: frequency index 4. With modbusBeyond, 0x0307 gives
    // Modbus index 2.
    const int code = value & 0xFF;
    const int number = value >> 8;
    if (number == 0)
        return { TypeNone, -1 };
    if (code > 4)
        return modbusBeyond ? Channel(TypeModbus, number - 1) : Channel(TypeNone, -1);
    return { referenceKinds[code], number - 1 };
}

int cSlaveItemCodec::brightness(int written)
{
    if (written < 10)
        return 10;
    if (written > 100)
        return 100;
    // Integer division drops the units: 57 becomes 50.
    return written / 10 * 10;
}

int cSlaveItemCodec::registersForType(int dataType)
{
    if (dataType <= 1)
        return 1;
    return dataType <= 4 ? 2 : 4;
}

int cSlaveItemCodec::sensorCode(int signalType, int index)
{
    switch (signalType) {
    case 1: // current: the sub-range
        return index >= 0 && index < 3 ? index : 0;
    case 2: {
        // Voltage: the slave's own codes, which differ from the range table's
        // for 0-10 V and ±10 V (1 here, 2 there).
        static const int voltage[8] = { 3, 3, 0, 0, 1, 1, 1, 2 };
        return index >= 0 && index < 8 ? voltage[index] : 0;
    }
    case 3: // thermocouple: the table entry is the code
        return index >= 0 && index <= 8 ? index : 0;
    case 4: // resistance thermometer
        return index >= 0 && index <= 9 ? index : 0;
    default:
        return 0;
    }
}

bool cSlaveItemCodec::schemeAllowed(int scheme, bool factoryLogin)
{
    switch (scheme) {
    case 0:
    case 1:
        return true;
    case 3:
    case 4:
    case 48:
    case 64:
        return factoryLogin;
    default:
        return false;
    }
}

QDate cSlaveItemCodec::dateFrom(const unsigned char* in)
{
    // The year is the last two bytes, low first: 0xE8, 0x07 gives 2024.
    return QDate(in[2] | (in[3] << 8), in[1], in[0]);
}

QTime cSlaveItemCodec::timeFrom(const unsigned char* in)
{
    return QTime(in[3], in[2], in[1]);
}
