/*
 * Fills and reads the fixed payload of a bus request, checking the register index against the
 * payload before RegisterLayout or a byte copy touches it. Reads out of range yield 0 or an empty
 * array, and writes out of range leave the payload as it was.
 */
#include "Transaction.h"

#include "RegisterLayout.h"

#include <cstring>

Transaction::Transaction()
{
    std::memset(data, 0, sizeof data);
}

Transaction::Transaction(dir_t d, unsigned char s, unsigned short o)
    : dir(d)
    , slot(s)
    , offset(o)
{
    std::memset(data, 0, sizeof data);
}

static bool fits(int k, int words)
{
    // With 122 payload words, index 121 takes a 16-bit value but not a 32-bit one, since 121 + 2
    // exceeds 122.
    return k >= 0 && k + words <= Transaction::payloadWords;
}

quint16 Transaction::word(int k) const
{
    return fits(k, 1) ? RegisterLayout::word(data, k) : 0;
}

void Transaction::setWord(int k, quint16 value)
{
    if (fits(k, 1))
        RegisterLayout::setWord(data, k, value);
}

quint32 Transaction::uint32At(int k) const
{
    return fits(k, 2) ? RegisterLayout::uint32(data, k) : 0;
}

void Transaction::setUInt32(int k, quint32 value)
{
    if (fits(k, 2))
        RegisterLayout::setUInt32(data, k, value);
}

float Transaction::floatAt(int k) const
{
    return fits(k, 2) ? RegisterLayout::toFloat(data, k) : 0.0f;
}

void Transaction::setFloat(int k, float value)
{
    if (fits(k, 2))
        RegisterLayout::setFloat(data, k, value);
}

QByteArray Transaction::block(int k, int bytes) const
{
    // k counts registers while the length counts bytes: register 120 leaves room for 4 bytes, as 2
    // * 120 + 4 = 244.
    if (k < 0 || bytes < 0 || 2 * k + bytes > payloadSize)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(data) + 2 * k, bytes);
}

void Transaction::setBlock(int k, const void* bytes, int length)
{
    if (k < 0 || length < 0 || 2 * k + length > payloadSize)
        return;
    std::memcpy(data + 2 * k, bytes, size_t(length));
}
