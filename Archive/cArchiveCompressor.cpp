/*
 * Builds qCompress-style blocks with one zlib state that lives as long as the object. The
 * constructor sets it up, each non-empty block resets and reuses it, and the destructor frees it.
 * If the setup failed, only empty input still succeeds.
 */
#include "Archive/cArchiveCompressor.h"

#include <QtEndian>

cArchiveCompressor::cArchiveCompressor()
{
    // The settings compress2 uses, which qCompress calls.
    m_ready = deflateInit(&m_stream, Z_DEFAULT_COMPRESSION) == Z_OK;
}

cArchiveCompressor::~cArchiveCompressor()
{
    if (m_ready)
        deflateEnd(&m_stream);
}

bool cArchiveCompressor::compress(const char* data, int size, QByteArray* out)
{
    if (size <= 0) {
        // qCompress of nothing: a zero length and no stream.
        out->fill('\0', 4);
        return true;
    }
    if (!m_ready || deflateReset(&m_stream) != Z_OK) {
        out->clear();
        return false;
    }
    const uLong bound = deflateBound(&m_stream, uLong(size));
    // deflateBound covers the worst case, so a single deflate call with Z_FINISH can complete the
    // stream.
    out->resize(int(4 + bound));
    qToBigEndian(quint32(size), out->data());
    m_stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    m_stream.avail_in = uInt(size);
    m_stream.next_out = reinterpret_cast<Bytef*>(out->data() + 4);
    m_stream.avail_out = uInt(bound);
    if (deflate(&m_stream, Z_FINISH) != Z_STREAM_END) {
        out->clear();
        return false;
    }
    // Trims the worst-case size to the bytes produced, plus the length prefix.
    out->resize(int(4 + m_stream.total_out));
    return true;
}
