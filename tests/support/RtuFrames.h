#pragma once

#include <QByteArray>
#include <QVector>

// Raw Modbus RTU frames as a module or the recorder puts them on the line, for
// tests that talk to the line byte by byte.
namespace RtuFrames {

// The frame followed by its CRC-16/MODBUS, low byte first.
QByteArray withCrc(QByteArray frame);
// FC03 request for `registers` registers from `address`.
QByteArray readRequest(unsigned char slave, quint16 address, quint16 registers);
// FC03 reply carrying `values`.
QByteArray readReply(unsigned char slave, const QVector<quint16>& values);
// The echo a module gives to an FC16 request.
QByteArray writeEcho(const QByteArray& request);
// A reply as a module with the stray-byte fault sends it: 0xFF in front, the
// last CRC byte lost.
QByteArray strayLed(const QByteArray& frameWithCrc);

} // namespace RtuFrames
