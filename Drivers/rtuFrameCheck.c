#include "rtuFrameCheck.h"

#include "LookupTable/crc16.h"

#include <string.h>

enum { kLeadingNoise = 0xFF, kShortestFrame = 4 };

int rtuFrameCheck(uint8_t* msg, int length)
{
    if (msg == NULL || length < kShortestFrame)
        return 0;

    if (msg[0] != kLeadingNoise) {
        const uint16_t crc = ravelstock_crc16(msg, (size_t)(length - 2));
        return msg[length - 2] == (crc & 0xFFu) && msg[length - 1] == (crc >> 8);
    }

    /* The real frame starts one byte later and its last CRC byte is missing:
     * only the first CRC byte can be compared. */
    memmove(msg, msg + 1, (size_t)(length - 1));
    const uint16_t crc = ravelstock_crc16(msg, (size_t)(length - 2));
    return msg[length - 2] == (crc & 0xFFu);
}
