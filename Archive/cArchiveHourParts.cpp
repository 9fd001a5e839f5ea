/*
 * Joins two files of one hour by comparing their bytes, and turns hour names into paths and back.
 * seamOf works on bytes already in memory and steps through them with cArchiveRecordReader, so a
 * cut falls between records. The path functions all build on placeFolders, whose order means age:
 * the first folder is the finished one and the rest hold waiting parts. No state is kept; the
 * folders are asked for again at each call.
 */
#include "Archive/cArchiveHourParts.h"

#include "Archive/cArchiveCodec.h"
#include "Archive/cArchiveRecordReader.h"
#include "Drivers/cClock.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace {

// Makes relative and absolute spellings of a folder comparable as text. Symbolic links are not
// followed, so a folder reached through a link counts as a different one.
QString absoluteFolder(const QString& folder)
{
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

// The folders that may hold parts of an hour, oldest part first.
QStringList placeFolders()
{
    const QString base = cArchiveCodec::baseFolder();
    const QString current = cArchiveCodec::currentFolder();
    QStringList folders { base + QStringLiteral("data/") };
    // When both names mean one folder, listing it twice would make waitingFiles report finished
    // hours as waiting.
    if (absoluteFolder(base) != absoluteFolder(current))
        folders << current + QStringLiteral("data/");
    folders << current;
    return folders;
}

QString fileName(const QString& hourName)
{
    return hourName + QStringLiteral(".dat");
}

} // namespace

cArchiveHourParts::Seam cArchiveHourParts::seamOf(const QByteArray& older, const QByteArray& newer)
{
    Seam seam;
    // An empty newer file also ends here, since every byte array ends with the empty one; an empty
    // older one gives Newer below.
    if (older == newer || older.endsWith(newer)) {
        seam.join = Join::Older;
        return seam;
    }
    if (newer.startsWith(older))
        return seam; // Join::Newer
    // The newer's first whole records that the older starts with too: a
    // take-back cut short, then gone on with.
    QBuffer newerBytes;
    newerBytes.setData(newer);
    newerBytes.open(QIODevice::ReadOnly);
    cArchiveRecordReader newerRecords(&newerBytes);
    quint32 time;
    QByteArray block;
    qint64 head = 0;
    while (newerRecords.next(&time, &block)) {
        const qint64 end = newerRecords.position();
        // The size test comes first: it keeps memcmp from reading past the end of the older bytes.
        if (end > older.size()
            || std::memcmp(older.constData() + head, newer.constData() + head, size_t(end - head))
                != 0)
            break;
        head = end;
    }
    // The first of the older's whole records from which the older's whole
    // records are the start of the newer's rest: an append cut short.
    const qint64 olderWhole = cArchiveCodec::wholeRecordsLength(older);
    const qint64 rest = newer.size() - head;
    qint64 overlap = 0;
    QBuffer olderBytes;
    olderBytes.setData(older);
    olderBytes.open(QIODevice::ReadOnly);
    olderBytes.seek(head);
    cArchiveRecordReader olderRecords(&olderBytes);
    // With records of 20 bytes, let older be A B C plus 5 bytes of D, and newer C D E. Then head
    // is 0 and olderWhole 60; A B C and B C do not match, C at 40 does, so overlap is 20. The
    // result is Both with olderLength 60 and newerFrom 20: A B C D E.
    for (qint64 from = head; from < olderWhole;) {
        const qint64 tail = olderWhole - from;
        if (tail <= rest
            && std::memcmp(older.constData() + from, newer.constData() + head, size_t(tail)) == 0) {
            overlap = tail;
            break;
        }
        if (!olderRecords.next(&time, &block))
            break;
        // The reader counts from where it started, which is head and not the start of the file.
        from = head + olderRecords.position();
    }
    if (head + overlap >= cArchiveCodec::wholeRecordsLength(newer)) {
        seam.join = Join::Older; // every whole record of the newer is there
        return seam;
    }
    seam.join = Join::Both;
    seam.olderLength = olderWhole;
    seam.newerFrom = head + overlap;
    seam.newerHead = head;
    return seam;
}

QStringList cArchiveHourParts::placesOf(const QString& hourName)
{
    QStringList files;
    for (const QString& folder : placeFolders())
        files << folder + fileName(hourName);
    return files;
}

QString cArchiveHourParts::hourOfPlace(const QString& path)
{
    const QFileInfo info(path);
    if (info.suffix() != QLatin1String("dat"))
        return QString();
    const QString name = info.completeBaseName();
    if (!cArchiveCodec::parseHourName(name).isValid())
        return QString();
    // Only the exact folder counts; an hour file in a subfolder of a place gives an empty name.
    const QString folder = absoluteFolder(info.absolutePath());
    for (const QString& place : placeFolders()) {
        if (absoluteFolder(place) == folder)
            return name;
    }
    return QString();
}

bool cArchiveHourParts::isFinishedFolder(const QString& folder)
{
    return absoluteFolder(folder) == absoluteFolder(placeFolders().first());
}

QString cArchiveHourParts::currentHour()
{
    return cArchiveCodec::hourName(cClock::currentDateTime());
}

QStringList cArchiveHourParts::waitingFiles(const QString& current)
{
    struct Waiting
    {
        QDateTime hour;
        int place;
        QString path;
    };
    QList<Waiting> found;
    // Leaves out the finished folder; the order of the others becomes the second sort key below.
    const QStringList folders = placeFolders().mid(1);
    for (int place = 0; place < folders.size(); ++place) {
        const QDir dir(folders.at(place));
        for (const QString& name : dir.entryList({ QStringLiteral("*.dat") }, QDir::Files)) {
            const QString hourName = QFileInfo(name).completeBaseName();
            const QDateTime hour = cArchiveCodec::parseHourName(hourName);
            if (hourName != current && hour.isValid())
                found.append({ hour, place, folders.at(place) + name });
        }
    }
    std::sort(found.begin(), found.end(), [](const Waiting& a, const Waiting& b) {
        return a.hour != b.hour ? a.hour < b.hour : a.place < b.place;
    });
    QStringList files;
    for (const Waiting& w : qAsConst(found))
        files << w.path;
    return files;
}
