#pragma once

#include <QByteArray>

#include <zlib.h>

// A qCompress that keeps its zlib state and output buffer between blocks:
// the archive tick compresses two small blocks every 500 ms, and qCompress
// sets up (and frees) about 270 kB of deflate state for each of them. The
// bytes are the same as qCompress(data, -1): the payload length as a
// big-endian u32, then the zlib stream at the default level.
//
// cArchiveCompressor: reusable deflate state; one owner thread.
class cArchiveCompressor
{
public:
    cArchiveCompressor();
    ~cArchiveCompressor();
    cArchiveCompressor(const cArchiveCompressor&) = delete;
    cArchiveCompressor& operator=(const cArchiveCompressor&) = delete;

    // Replaces *out with the block; out keeps its capacity, so a block no
    // longer than the largest before allocates nothing. False (and *out
    // empty) when zlib fails.
    bool compress(const char* data, int size, QByteArray* out);
    bool compress(const QByteArray& data, QByteArray* out)
    {
        return compress(data.constData(), data.size(), out);
    }

private:
    z_stream m_stream {};
    bool m_ready = false;
};
