#pragma once

#include <QByteArray>
#include <QMetaType>

// Direction of a bus request.
enum dir_t : qint32 { READ = 0, WRITE = 1 };

// One internal-bus request or reply: a read or write of one register, or of a
// run of consecutive registers starting at it. A plain value, always copied
// whole. The payload accessors take register (word) indexes and ignore or
// return 0 for anything outside the payload.
//
// Transaction (Transaction.h): one bus request/reply, dir_t (READ 0, WRITE 1),
// slot, first register, byte count (0 = the register's own size), 244-byte
// payload. Payload accessors take register (word) indexes: word/setWord,
// uint32At/setUInt32, int32At/setInt32, floatAt/setFloat (32-bit values and
// floats low word first), block/setBlock. The same layout over any word buffer
// is in RegisterLayout.h.
struct Transaction
{
    static constexpr int payloadSize = 244;
    static constexpr int payloadWords = payloadSize / 2;
    static constexpr unsigned short noOffset = 0xFFFF;

    Transaction();
    Transaction(dir_t dir, unsigned char slot, unsigned short offset);

    quint16 word(int k) const;
    void setWord(int k, quint16 value);
    quint32 uint32At(int k) const;
    void setUInt32(int k, quint32 value);
    qint32 int32At(int k) const { return qint32(uint32At(k)); }
    void setInt32(int k, qint32 value) { setUInt32(k, quint32(value)); }
    float floatAt(int k) const;
    void setFloat(int k, float value);
    // A block of bytes starting at register k (as many words as it covers).
    QByteArray block(int k, int bytes) const;
    void setBlock(int k, const void* bytes, int length);

    dir_t dir = READ;
    unsigned char slot = 0; // Modbus slave address 1..6; 0 none
    unsigned short offset = noOffset; // first register; 0xFFFF none
    qint32 count = 0; // byte count; 0 = the register's own size
    alignas(4) unsigned char data[payloadSize];
};

Q_DECLARE_METATYPE(Transaction)
