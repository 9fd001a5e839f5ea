#pragma once

#include <QByteArray>
#include <QtGlobal>

class QIODevice;

// Reads the records of an hour file one at a time, so that a reader holds one
// record in memory whatever the size of the file. A record cut short at the
// end (a power cut during the append) ends the reading.
class cArchiveRecordReader
{
public:
    explicit cArchiveRecordReader(QIODevice* device);

    // The next whole record: its time and its compressed block. False at the
    // end of the whole records.
    bool next(quint32* time, QByteArray* block);
    // The reading stopped at a record cut short.
    bool truncated() const { return m_truncated; }
    // Bytes of the whole records read so far.
    qint64 position() const { return m_position; }

private:
    QIODevice* m_device;
    qint64 m_position = 0;
    bool m_truncated = false;
};
