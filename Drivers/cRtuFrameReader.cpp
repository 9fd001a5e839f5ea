/*
 * Collects line bytes in one buffer and cuts reply frames from its front. append() adds bytes, and
 * takeFrame() repeatedly asks frameAtFront() whether a frame is ready, still growing or
 * impossible, then removes, keeps or discards accordingly. frameLength() predicts the size from
 * the header, so the CRC is tested only once enough bytes are in.
 */
#include "Drivers/cRtuFrameReader.h"

#include "Drivers/rtuFrameCheck.h"
#include "LookupTable/crc16.h"

namespace {

constexpr unsigned char kStray = 0xFF;
constexpr int kLastAddress = 247;
constexpr int kCrcBytes = 2;
// Kept bytes beyond which the oldest go, whatever the caller does.
constexpr int kKeepAtMost = 4 * cRtuFrameReader::longestFrame;

bool knownFunction(int function)
{
    switch (function) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 15:
    case 16:
        return true;
    default:
        return false;
    }
}

// rtuFrameCheck on a copy: it moves a stray-led frame in place.
bool passesCheck(const char* bytes, int length, QByteArray* moved)
{
    *moved = QByteArray(bytes, length);
    return rtuFrameCheck(reinterpret_cast<uint8_t*>(moved->data()), length) == 1;
}

} // namespace

int cRtuFrameReader::frameLength(const char* head, int available)
{
    // Zero means wait for more bytes and -1 means give this start up; callers treat the two
    // differently, so they must stay distinct.
    if (available < 2)
        return 0;
    const int slave = static_cast<unsigned char>(head[0]);
    const int function = static_cast<unsigned char>(head[1]);
    if (slave < 1 || slave > kLastAddress)
        return -1;
    if (function >= 1 && function <= 4) {
        if (available < 3)
            return 0;
        const int count = static_cast<unsigned char>(head[2]);
        // Registers come in pairs of bytes; no reply carries more than 250.
        if (count == 0 || count > longestFrame - 5 || (function >= 3 && count % 2 != 0))
            return -1;
        // Address, function, byte count and two CRC bytes make the 5: the header 01 03 04
        // announces a frame of 9.
        return 5 + count;
    }
    // The read functions have returned above, so only the writes 5, 6, 15 and 16 get the fixed
    // length of 8.
    if (knownFunction(function))
        return 8;
    // For example 0x83 is the exception to function 3.
    if ((function & 0x80) && knownFunction(function & 0x7F))
        return 5;
    return -1;
}

void cRtuFrameReader::append(const char* data, int n)
{
    if (n <= 0)
        return;
    m_bytes.append(data, n);
    // The bound is 1020 bytes: with 1100 held, the oldest 80 go and are counted as dropped.
    if (m_bytes.size() > kKeepAtMost)
        drop(m_bytes.size() - kKeepAtMost);
}

void cRtuFrameReader::drop(int n)
{
    m_bytes.remove(0, n);
    m_dropped += n;
}

bool cRtuFrameReader::goodFrameAt(const QByteArray& bytes, int at, int* length)
{
    const int available = bytes.size() - at;
    const int n = frameLength(bytes.constData() + at, available);
    // Both an undecided and an impossible header count as no good frame here, as does one whose
    // end has not arrived.
    if (n <= 0 || n > available)
        return false;
    const unsigned short crc = crc16(bytes.constData() + at, static_cast<unsigned short>(n - 2));
    // The CRC stands low byte first on the line. It covers everything before its own two bytes.
    const auto lo = static_cast<unsigned char>(bytes.at(at + n - 2));
    const auto hi = static_cast<unsigned char>(bytes.at(at + n - 1));
    if (lo != (crc & 0xFF) || hi != (crc >> 8))
        return false;
    *length = n;
    return true;
}

int cRtuFrameReader::frameAtFront(QByteArray* frame, int* length) const
{
    const int size = m_bytes.size();
    if (size == 0)
        return 0;
    const char* bytes = m_bytes.constData();
    QByteArray moved;
    if (static_cast<unsigned char>(bytes[0]) != kStray) {
        const int n = frameLength(bytes, size);
        // The 0 or -1 of frameLength has the same meaning in this method's result, so it is passed
        // on as it is.
        if (n <= 0)
            return n;
        if (size < n)
            return 0;
        if (!passesCheck(bytes, n, &moved))
            return -1;
        *frame = moved.left(n - kCrcBytes);
        *length = n;
        return 1;
    }
    // A stray 0xFF: the frame starts one byte later. Whole, it is judged by
    // its full CRC; with its last byte lost within the length expected, as
    // the line's frame check judges it (the same frame when both hold).
    const int n = frameLength(bytes + 1, size - 1);
    // Here n is the length without the stray byte, so the complete sequence takes n + 1 bytes: a
    // 9-byte frame behind 0xFF needs 10.
    if (n <= 0)
        return n;
    int whole = 0;
    if (size >= n + 1 && goodFrameAt(m_bytes, 1, &whole)) {
        *frame = m_bytes.mid(1, n - kCrcBytes);
        *length = n + 1;
        return 1;
    }
    // The second form counts the stray byte within n, so it can be tried as soon as n bytes are
    // in, but not earlier.
    if (size < n)
        return 0;
    if (passesCheck(bytes, n, &moved)) {
        *frame = moved.left(n - kCrcBytes);
        *length = n;
        return 1;
    }
    // With n + 1 bytes both forms have failed and nothing starts here; with exactly n, one more
    // byte may still complete the first form.
    return size >= n + 1 ? -1 : 0;
}

bool cRtuFrameReader::takeFrame(QByteArray* frame, bool lineQuiet)
{
    for (;;) {
        if (m_bytes.isEmpty())
            return false;
        int length = 0;
        const int found = frameAtFront(frame, &length);
        if (found > 0) {
            // Removed directly rather than through drop(), so that a delivered frame is not
            // counted in m_dropped.
            m_bytes.remove(0, length);
            return true;
        }
        if (found < 0 || lineQuiet) {
            // Giving up a single byte lets a frame that begins inside the rejected stretch still
            // be found. Each pass shortens the buffer or returns, so the loop ends.
            drop(1);
            continue;
        }
        // Still growing, unless a whole good frame starts behind it.
        int behind = 1;
        int n = 0;
        // This search demands the full CRC, so bytes that merely look like a header do not
        // displace a reply still growing in front.
        while (behind < m_bytes.size() && !goodFrameAt(m_bytes, behind, &n))
            ++behind;
        if (behind == m_bytes.size())
            return false;
        // The frame found now stands at the front, and the next pass judges it there.
        drop(behind);
    }
}

bool cRtuFrameReader::startsFrameOf(int slave, int function) const
{
    // The flag serves as an offset: 1 skips a leading stray 0xFF, 0 starts at the first byte.
    const int at = !m_bytes.isEmpty() && static_cast<unsigned char>(m_bytes.at(0)) == kStray;
    if (m_bytes.size() <= at || static_cast<unsigned char>(m_bytes.at(at)) != slave)
        return false;
    // With only the address in, the function cannot contradict it yet, so the answer is yes.
    if (m_bytes.size() <= at + 1)
        return true;
    const int f = static_cast<unsigned char>(m_bytes.at(at + 1));
    // For function 3 both 0x03 and 0x83 are accepted.
    return f == function || f == (function | 0x80);
}
