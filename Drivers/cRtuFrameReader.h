#pragma once

#include <QByteArray>

// Cuts the Modbus RTU reply frames a master hears out of the bytes its line
// delivers, by their own shape and check: address (1-247), function, then the
// byte count of a read reply (1-4), the fixed echo of a write (5, 6, 15, 16)
// or the exception form (function + 0x80 and a code), and the CRC. Bytes that
// begin no such frame (noise, a cut reply, another master's request) are
// dropped one at a time until a frame starts, so a frame is found behind any
// garbage and two frames back to back are two. A frame led by a stray 0xFF is
// judged as the line's frame check does (rtuFrameCheck: the byte dropped, only
// the first CRC byte compared).
//
// While the bytes at the front can still grow into a frame they are kept,
// unless a whole frame with a good CRC starts behind them: so a frame split
// across reads is joined, and the start of a reply that never ends does not
// hide the next one. Once the line has gone quiet no more of them will come,
// and they are dropped too.
class cRtuFrameReader
{
public:
    // The longest frame: a read reply of 250 data bytes.
    static constexpr int longestFrame = 255;

    void append(const char* data, int n);
    void append(const QByteArray& bytes) { append(bytes.constData(), bytes.size()); }

    // The next whole frame, address to its last data byte (without the CRC),
    // if one is in; what stood before it is dropped. lineQuiet: nothing more
    // will come to complete what is kept (the line went quiet, or a request
    // is about to go out), so what cannot be a frame yet is dropped, and once
    // this returns false nothing is kept.
    bool takeFrame(QByteArray* frame, bool lineQuiet = false);

    // Bytes kept that are not yet a frame.
    int waiting() const { return m_bytes.size(); }
    // Bytes thrown away as no frame's, in all.
    qint64 dropped() const { return m_dropped; }
    // Whether the bytes kept begin a frame of this address and function (or
    // its exception): a reply still coming.
    bool startsFrameOf(int slave, int function) const;

    // The length with CRC of a reply frame whose first `available` bytes are
    // head: 0 while too few are there to tell, -1 when no frame starts so.
    static int frameLength(const char* head, int available);

private:
    // The frame (without CRC) at the front, if whole and good; consumed
    // bytes in *length. 0: not yet whole, -1: none starts here.
    int frameAtFront(QByteArray* frame, int* length) const;
    static bool goodFrameAt(const QByteArray& bytes, int at, int* length);
    void drop(int n);

    QByteArray m_bytes;
    qint64 m_dropped = 0;
};
