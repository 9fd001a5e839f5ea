#pragma once

#include <QByteArray>
#include <QtGlobal>

class QIODevice;

// Reads the records of an hour file one at a time, so that a reader holds one
// record in memory whatever the size of the file. A record cut short at the
// end (a power cut during the append) ends the reading.
//
// cArchiveRecordReader: the hour records of a device one at a time (time and
// compressed block); a record cut short, or a length past the data or over 1
// MiB, ends the reading. cArchiveCodec::readHourRecords and wholeRecordsLength
// run on it; cArchiveCodec::uncompress refuses blocks claiming more than any
// payload can hold (no allocation from a damaged length), fromOlderPayload
// reads the older layout (4 bytes per relay, on when not all zero).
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
    qint64 m_size = -1; // the device's size when last asked
    bool m_truncated = false;
};
