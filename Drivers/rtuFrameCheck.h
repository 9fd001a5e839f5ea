#pragma once

/* The recorder's judgement of a received Modbus RTU frame. Plain C: the
 * project's patched libmodbus calls it from its RTU back end, so every RTU
 * context (internal bus, RS-485 master and slave) judges frames alike. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Judges the frame msg[0..length-1] in place and returns 1 to accept it, 0 to
 * refuse it (a CRC error). A normal frame must end in its full CRC. Some
 * modules put a stray 0xFF in front of a reply and so lose its last CRC byte
 * within the length the master expects: such a frame is moved one byte towards
 * the start (its last byte then stands twice) and accepted when the CRC's
 * first-transmitted byte matches. The length the caller hands on stays the
 * same. Frames too short for an address, a function and a CRC are refused. */
int rtuFrameCheck(uint8_t* msg, int length);

#ifdef __cplusplus
}
#endif
