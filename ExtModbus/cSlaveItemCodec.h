#pragma once

#include "Core/InputTypes.h"

#include <QDate>
#include <QPair>
#include <QString>
#include <QTime>

// The byte forms of the slave's items and the rules that turn written values
// into settings; no object is touched. Registers carry their low byte first,
// 32-bit values and floats their low word first.
//
// cSlaveItemCodec (pure): item byte forms, channel references (read
// kind*256+number, write number*256+kind), brightness, sensor codes and the
// accepted connection codes. Channels/cAnalogRangeTables (pure): the voltage
// range, thermocouple, resistance-thermometer and precision tables with their
// board codes; the slave's written voltage codes are its own (sensorCode).
class cSlaveItemCodec
{
public:
    static void putU16(unsigned char* out, unsigned value);
    static void putU32(unsigned char* out, quint32 value);
    static void putFloat(unsigned char* out, float value);
    // The quiet NaN a missing channel reads as (registers 0x0000, 0x7FC0).
    static void putNaN(unsigned char* out);
    // The text's UTF-8 bytes from the start, cut at size; the rest untouched.
    static void putText(unsigned char* out, int size, const QString& text);
    static quint16 u16At(const unsigned char* in);
    static quint32 u32At(const unsigned char* in);
    static float floatAt(const unsigned char* in);
    // The bytes up to the first zero (at most size), as UTF-8.
    static QString textAt(const unsigned char* in, int size);

    using Channel = QPair<InputTypes, int>; // kind, 0-based index; (TypeNone, -1) for none
    // A channel as a read gives it: kind code * 256 + number, 0 for none.
    static quint16 channelReference(InputTypes kind, int index);
    // A written reference: number * 256 + kind code. A kind code above 4
    // names no channel, or a Modbus channel for the computed channels'
    // arguments (modbusBeyond).
    static Channel channelFromReference(quint16 value, bool modbusBeyond = false);

    // The stored brightness for a written one: within 10..100, whole tens.
    static int brightness(int written);
    // The registers a Modbus channel polls for its data type.
    static int registersForType(int dataType);
    // The range code an analog input of the signal type gets for a written
    // "SensorTypeSchema" range or sensor index (the slave's own voltage codes,
    // not the range table's).
    static int sensorCode(int signalType, int index);
    // True for the connection codes a written "SensorTypeSchema" may carry;
    // some only while the writing connection is logged in at the factory level.
    static bool schemeAllowed(int scheme, bool factoryLogin);
    // The date of the bytes day, month, year low, year high; invalid when out
    // of range. The time of the bytes (unused), second, minute, hour.
    static QDate dateFrom(const unsigned char* in);
    static QTime timeFrom(const unsigned char* in);
};
