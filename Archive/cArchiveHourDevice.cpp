/*
 * Presents the files that hold parts of one hour as a single read-only stream, joined as
 * cArchiveHourParts::seamOf decides, with nothing written to disk. openFiles reads each file whole
 * to find the seams, then keeps just the open files and the byte range each contributes; readData
 * later fetches the bytes from those ranges. m_parts, m_size and m_pos must stay in step, so the
 * part list is cut through keepFirst and emptied through clearParts. openHour chooses between this
 * joined view and a plain QFile.
 */
#include "Archive/cArchiveHourDevice.h"

#include "Archive/cArchiveCodec.h"
#include "Archive/cArchiveHourParts.h"

#include <QFile>

#include <memory>
#include <vector>

cArchiveHourDevice::cArchiveHourDevice(QObject* parent)
    : QIODevice(parent)
{
}

cArchiveHourDevice::~cArchiveHourDevice()
{
    clearParts();
}

void cArchiveHourDevice::clearParts()
{
    for (const Part& part : qAsConst(m_parts))
        delete part.file;
    m_parts.clear();
    m_size = 0;
}

// Trims the joined stream to its first length bytes. With parts of 100 and 60 bytes, a length of
// 120 cuts the second to 20, while a length of 100 deletes its file altogether.
void cArchiveHourDevice::keepFirst(qint64 length)
{
    qint64 offset = 0;
    int kept = 0;
    for (; kept < m_parts.size() && offset < length; ++kept) {
        Part& part = m_parts[kept];
        part.length = qMin(part.length, length - offset);
        offset += part.length;
    }
    for (int i = kept; i < m_parts.size(); ++i)
        delete m_parts.at(i).file;
    m_parts.resize(kept);
    m_size = offset;
}

bool cArchiveHourDevice::openFiles(const QStringList& files)
{
    close();
    // Newest first, see the class comment.
    std::vector<std::unique_ptr<QFile>> opened(size_t(files.size()));
    // Opening order and joining order differ: the files are opened from the end of the list, but
    // joined from its start.
    for (int i = files.size() - 1; i >= 0; --i) {
        if (files.at(i).isEmpty())
            continue;
        auto file = std::make_unique<QFile>(files.at(i));
        if (file->open(QIODevice::ReadOnly))
            opened[size_t(i)] = std::move(file);
    }
    // The bytes the writer's move would leave, so far.
    QByteArray joined;
    for (std::unique_ptr<QFile>& file : opened) {
        if (!file)
            continue;
        const QByteArray bytes = file->readAll();
        const cArchiveHourParts::Seam seam = m_parts.isEmpty()
            ? cArchiveHourParts::Seam()
            : cArchiveHourParts::seamOf(joined, bytes);
        if (seam.join == cArchiveHourParts::Join::Older)
            continue;
        if (seam.join == cArchiveHourParts::Join::Newer) {
            clearParts();
            joined = bytes;
        } else {
            // The parts and joined are cut alike, because the next seam's offsets count bytes of
            // joined and must mean the same place in the parts.
            keepFirst(seam.olderLength);
            joined.truncate(int(seam.olderLength));
            joined += bytes.mid(int(seam.newerFrom));
        }
        file->setParent(this); // moved with the device to a reader's thread
        // A 90-byte file with newerFrom 30 adds a part that starts at 30 and is 60 bytes long.
        m_parts.append({ file.release(), seam.newerFrom, bytes.size() - seam.newerFrom });
        m_size += bytes.size() - seam.newerFrom;
    }
    if (m_parts.isEmpty())
        return false;
    // A record cut short at the end (an append under way) is left out.
    keepFirst(cArchiveCodec::wholeRecordsLength(joined));
    m_pos = 0;
    return QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

// The caller owns the returned device when parent is null. The current hour, and a path that
// yields no hour name, are opened as the single file at path.
QIODevice* cArchiveHourDevice::openHour(const QString& path, QObject* parent)
{
    const QString hourName = cArchiveHourParts::hourOfPlace(path);
    if (!hourName.isEmpty() && hourName != cArchiveHourParts::currentHour()) {
        auto* hour = new cArchiveHourDevice(parent);
        if (hour->openFiles(cArchiveHourParts::placesOf(hourName)))
            return hour;
        delete hour;
        return nullptr;
    }
    auto* file = new QFile(path, parent);
    if (file->open(QIODevice::ReadOnly))
        return file;
    delete file;
    return nullptr;
}

// Gives -1 when nothing can be opened. For a joined hour this reads its files whole, so it costs
// far more than a stat.
qint64 cArchiveHourDevice::hourSize(const QString& path)
{
    const std::unique_ptr<QIODevice> device(openHour(path, nullptr));
    return device ? device->size() : -1;
}

bool cArchiveHourDevice::seek(qint64 pos)
{
    if (pos < 0 || !QIODevice::seek(pos))
        return false;
    m_pos = pos;
    return true;
}

void cArchiveHourDevice::close()
{
    QIODevice::close();
    clearParts();
    m_pos = 0;
}

// Walks the parts with offset as each one's start in the stream. If a 100-byte part is followed by
// one with start 30, position 110 is read from byte 40 of the second file. An error after some
// bytes returns those bytes; -1 is returned only when none were read.
qint64 cArchiveHourDevice::readData(char* data, qint64 maxSize)
{
    qint64 done = 0;
    qint64 offset = 0;
    for (const Part& part : qAsConst(m_parts)) {
        const qint64 end = offset + part.length;
        if (done < maxSize && m_pos < end) {
            const qint64 want = qMin(maxSize - done, end - m_pos);
            const qint64 got = part.file->seek(part.start + m_pos - offset)
                ? part.file->read(data + done, want)
                : -1;
            if (got <= 0)
                return done > 0 ? done : -1;
            done += got;
            m_pos += got;
            if (got < want)
                return done; // the file is shorter than when it was opened
        }
        offset = end;
    }
    return done;
}

qint64 cArchiveHourDevice::writeData(const char* data, qint64 maxSize)
{
    Q_UNUSED(data)
    Q_UNUSED(maxSize)
    return -1;
}
