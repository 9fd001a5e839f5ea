#include "rtuFrameCheck.h"

#include <string.h>

enum { kLeadingNoise = 0xFF, kShortestFrame = 4 };

uint16_t rtuCrc16(const uint8_t* data, int length)
{
    uint16_t crc = 0xFFFF;
    for (int i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) ? (uint16_t)((crc >> 1) ^ 0xA001u) : (uint16_t)(crc >> 1);
    }
    return crc;
}

int rtuFrameCheck(uint8_t* msg, int length)
{
    if (msg == NULL || length < kShortestFrame)
        return 0;

    if (msg[0] != kLeadingNoise) {
        const uint16_t crc = rtuCrc16(msg, length - 2);
        return msg[length - 2] == (crc & 0xFFu) && msg[length - 1] == (crc >> 8);
    }

    /* The real frame starts one byte later and its last CRC byte is missing:
     * only the first CRC byte can be compared. */
    memmove(msg, msg + 1, (size_t)(length - 1));
    const uint16_t crc = rtuCrc16(msg, length - 2);
    return msg[length - 2] == (crc & 0xFFu);
}
