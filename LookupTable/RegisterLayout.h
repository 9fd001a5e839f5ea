#pragma once

#include <QtGlobal>

#include <cstring>

// How register values lie in a payload: one 16-bit word per register in host
// byte order, in register order. A 32-bit integer or a float takes two
// registers, low-order half in the first. Indexes are register (word) indexes
// from the start of the payload; callers keep them inside their buffer.
namespace RegisterLayout {

inline quint16 word(const unsigned char* payload, int k)
{
    quint16 w;
    std::memcpy(&w, payload + 2 * k, sizeof w);
    return w;
}

inline void setWord(unsigned char* payload, int k, quint16 w)
{
    std::memcpy(payload + 2 * k, &w, sizeof w);
}

inline quint32 uint32(const unsigned char* payload, int k)
{
    return quint32(word(payload, k)) | (quint32(word(payload, k + 1)) << 16);
}

inline void setUInt32(unsigned char* payload, int k, quint32 v)
{
    setWord(payload, k, quint16(v & 0xFFFFu));
    setWord(payload, k + 1, quint16(v >> 16));
}

inline float toFloat(const unsigned char* payload, int k)
{
    const quint32 bits = uint32(payload, k);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

inline void setFloat(unsigned char* payload, int k, float f)
{
    quint32 bits;
    std::memcpy(&bits, &f, sizeof bits);
    setUInt32(payload, k, bits);
}

} // namespace RegisterLayout
