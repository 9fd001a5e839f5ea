#pragma once

#include <QByteArray>
#include <QString>

// Module firmware in Intel HEX form, as the module's loader takes it: one
// 22-byte frame per line (':' then the line's first 21 bytes, decoded from
// characters 1 to 42), each acknowledged before the next.
//
// check() judges a whole file before anything goes to the module: every
// record must carry its bytes whole in one frame (at most 16 data bytes),
// add up to its checksum, and the file must end with the end-of-file record
// (only blank lines may follow it). A line the module would get as garbage
// is refused here rather than flashed.
class cFirmwareHex
{
public:
    cFirmwareHex() = delete;

    static constexpr int frameSize = 22;
    static constexpr int maxDataBytes = 16;

    struct Check
    {
        bool ok = false;
        int records = 0; // records up to and including the end-of-file record
        QString error; // empty when ok
    };

    static Check check(const QByteArray& content);

    // The frame of one line as read from the file (line end included).
    // Hex digits of either case decode; control characters and a short line
    // give 0x00 bytes.
    static QByteArray frame(const QByteArray& line);

    // True for the end-of-file record's frame (record type 1).
    static bool isEndOfFile(const QByteArray& frame);
};
