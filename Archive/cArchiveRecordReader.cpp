#include "Archive/cArchiveRecordReader.h"

#include <QIODevice>
#include <QtEndian>

cArchiveRecordReader::cArchiveRecordReader(QIODevice* device)
    : m_device(device)
{
}

namespace {
constexpr qint64 maxBlock = 1 << 20;
}

bool cArchiveRecordReader::next(quint32* time, QByteArray* block)
{
    if (m_truncated)
        return false;
    char head[8];
    const qint64 got = m_device->read(head, sizeof head);
    if (got <= 0)
        return false;
    if (got < qint64(sizeof head)) {
        m_truncated = true;
        return false;
    }
    const quint32 len = qFromBigEndian<quint32>(head + 4);
    // The data stream writes a null byte array as length 0xFFFFFFFF.
    const qint64 blockLen = len == 0xFFFFFFFFu ? 0 : qint64(len);
    // A length beyond the data left is a record cut short (or a damaged
    // length): never allocated. No block of any layout comes near the cap.
    qint64 left = maxBlock;
    if (!m_device->isSequential()) {
        // A file's size is a system call: asked again only when the size
        // last seen would not hold the block (a file still being appended).
        if (m_size < 0 || blockLen > m_size - m_device->pos())
            m_size = m_device->size();
        left = m_size - m_device->pos();
    }
    if (blockLen > left || blockLen > maxBlock) {
        m_truncated = true;
        return false;
    }
    QByteArray bytes(int(blockLen), Qt::Uninitialized);
    if (blockLen > 0 && m_device->read(bytes.data(), blockLen) != blockLen) {
        m_truncated = true;
        return false;
    }
    *time = qFromBigEndian<quint32>(head);
    *block = bytes;
    m_position += 8 + blockLen;
    return true;
}
