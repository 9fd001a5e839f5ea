/*
 * Builds frames byte by byte, with addresses and register values high byte first, and closes them
 * through withCrc().
 */
#include "RtuFrames.h"

#include "LookupTable/crc16.h"

namespace RtuFrames {

QByteArray withCrc(QByteArray frame)
{
    const unsigned short crc = crc16(frame.constData(), static_cast<unsigned short>(frame.size()));
    frame.append(char(crc & 0xFF));
    frame.append(char(crc >> 8));
    return frame;
}

QByteArray readRequest(unsigned char slave, quint16 address, quint16 registers)
{
    QByteArray f;
    f.append(char(slave)).append(char(0x03));
    f.append(char(address >> 8)).append(char(address & 0xFF));
    f.append(char(registers >> 8)).append(char(registers & 0xFF));
    return withCrc(f);
}

QByteArray readReply(unsigned char slave, const QVector<quint16>& values)
{
    QByteArray f;
    // The byte count is a single byte: two registers give 4, and 127 registers are the most it can
    // hold.
    f.append(char(slave)).append(char(0x03)).append(char(values.size() * 2));
    for (quint16 v : values)
        f.append(char(v >> 8)).append(char(v & 0xFF));
    return withCrc(f);
}

QByteArray writeEcho(const QByteArray& request)
{
    // Keeps slave, function, address and register count, drops the data and computes a new CRC.
    return withCrc(request.left(6));
}

QByteArray strayLed(const QByteArray& frameWithCrc)
{
    // The length stays the same: a 7-byte reply is still 7 bytes, shifted by one.
    return QByteArray(1, char(0xFF)) + frameWithCrc.chopped(1);
}

} // namespace RtuFrames
