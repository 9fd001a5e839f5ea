#pragma once

#include <stddef.h>

// crc16.h: CRC-16/MODBUS, ravelstock_crc16() with C linkage (for the C bus back
// end) and crc16(const char*, unsigned short) for C++.

// CRC-16/MODBUS (initial value 0xFFFF, reflected polynomial 0xA001). The
// low-order byte of the result is the one sent first on the wire. C linkage, so
// the bus back end written in C can share it.
#ifdef __cplusplus
extern "C" {
#endif

unsigned short ravelstock_crc16(const unsigned char* data, size_t length);

#ifdef __cplusplus
}

inline unsigned short crc16(const char* data, unsigned short length)
{
    return ravelstock_crc16(reinterpret_cast<const unsigned char*>(data), length);
}
#endif
