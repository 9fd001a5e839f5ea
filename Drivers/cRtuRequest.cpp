/*
 * Builds a request's bytes once, in the constructor, and later checks and unpacks reply frames
 * against them. Arguments out of range leave m_bytes empty, which makes isValid false and judge
 * reject every frame. decode calls judge first, because that check of the length is what keeps its
 * indexing inside the frame. Frames carry no CRC here, whereas m_replyLength counts it.
 */
#include "Drivers/cRtuRequest.h"

#include <cstring>

namespace {

constexpr int kCrcBytes = 2;

// libmodbus's limits per request.
int mostItems(int function)
{
    switch (function) {
    case 1:
    case 2:
        return 2000;
    case 3:
    case 4:
        return 125;
    case 5:
    case 6:
        return 1;
    case 15:
        return 1968;
    case 16:
        return 123;
    default:
        return 0;
    }
}

// High byte first, the Modbus order: 0x1234 is appended as 0x12, 0x34.
void putWord(QByteArray& out, int w)
{
    out.append(char((w >> 8) & 0xFF));
    out.append(char(w & 0xFF));
}

// The casts keep bytes from 0x80 up from turning negative; at + 1 must lie inside the frame.
int wordAt(const QByteArray& frame, int at)
{
    return (static_cast<unsigned char>(frame.at(at)) << 8)
        | static_cast<unsigned char>(frame.at(at + 1));
}

} // namespace

cRtuRequest::cRtuRequest(int slave, int function, int address, int count, const uint8_t* src)
    : m_slave(slave)
    , m_function(function)
    , m_count(count)
{
    const int most = mostItems(function);
    // The sum may reach 0x10000: address 65535 with count 1 is the last item there is.
    if (most == 0 || count < 1 || count > most || address < 0 || address + count > 0x10000
        || slave < 0 || slave > 247 || (!isRead(function) && src == nullptr))
        return;
    QByteArray b;
    b.append(char(slave));
    b.append(char(function));
    putWord(b, address);
    switch (function) {
    case 1:
    case 2:
        putWord(b, count);
        // Five bytes surround the data: slave, function, byte count and two of CRC. 10 coils need
        // 2 data bytes, so the reply has 7.
        m_replyLength = 5 + (count + 7) / 8;
        break;
    case 3:
    case 4:
        putWord(b, count);
        m_replyLength = 5 + 2 * count;
        break;
    case 5:
        putWord(b, src[0] ? 0xFF00 : 0x0000);
        m_replyLength = 8;
        break;
    case 6: {
        uint16_t w = 0;
        // Copied bytewise because src need not be aligned for a 16-bit read.
        std::memcpy(&w, src, 2);
        putWord(b, w);
        m_replyLength = 8;
        break;
    }
    case 15: {
        putWord(b, count);
        const int bytes = (count + 7) / 8;
        b.append(char(bytes));
        for (int i = 0; i < bytes; ++i) {
            int packed = 0;
            // The first coil goes into the lowest bit. Of 10 coils, the second byte holds coils 8
            // and 9 in bits 0 and 1, and its other bits stay 0.
            for (int bit = 0; bit < 8 && 8 * i + bit < count; ++bit)
                packed |= (src[8 * i + bit] ? 1 : 0) << bit;
            b.append(char(packed));
        }
        m_replyLength = 8;
        break;
    }
    case 16: {
        putWord(b, count);
        b.append(char(2 * count));
        for (int i = 0; i < count; ++i) {
            uint16_t w = 0;
            std::memcpy(&w, src + 2 * i, 2);
            putWord(b, w);
        }
        m_replyLength = 8;
        break;
    }
    }
    m_bytes = b;
}

cRtuRequest::Verdict cRtuRequest::judge(const QByteArray& frame) const
{
    if (!isValid() || frame.size() < 3 || static_cast<unsigned char>(frame.at(0)) != m_slave)
        return NotTheAnswer;
    const int function = static_cast<unsigned char>(frame.at(1));
    // An exception sets the function's top bit, 0x03 becoming 0x83, and adds one code byte, hence
    // exactly 3 bytes.
    if (function == (m_function | 0x80))
        return frame.size() == 3 ? Refused : NotTheAnswer;
    if (function != m_function || frame.size() != m_replyLength - kCrcBytes)
        return NotTheAnswer;
    // For 2 registers the reply length is 9, so the byte count must be 4.
    if (isRead(m_function))
        return static_cast<unsigned char>(frame.at(2)) == m_replyLength - 5 ? Answer : NotTheAnswer;
    if (m_function == 5 || m_function == 6)
        return wordAt(frame, 2) == wordAt(m_bytes, 2) ? Answer : NotTheAnswer;
    return wordAt(frame, 4) == m_count ? Answer : NotTheAnswer;
}

int cRtuRequest::decode(const QByteArray& frame, uint8_t* dest) const
{
    if (judge(frame) != Answer)
        return -1;
    switch (m_function) {
    case 1:
    case 2:
        // Coil 9 is bit 1 of frame byte 4.
        for (int i = 0; i < m_count; ++i)
            dest[i] = (static_cast<unsigned char>(frame.at(3 + i / 8)) >> (i % 8)) & 1;
        return m_count;
    case 3:
    case 4:
        for (int i = 0; i < m_count; ++i) {
            const uint16_t w = uint16_t(wordAt(frame, 3 + 2 * i));
            std::memcpy(dest + 2 * i, &w, 2);
        }
        return m_count;
    case 5:
    case 6:
        return 1;
    default:
        return m_count;
    }
}
