#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Where the records of one archive hour lie and how its files make one.
//
// A finished hour whose move into the base folder's "data/" fails (the card
// read-only or full, its folder a file) waits in "./archive/" and is moved at
// a later hour change; one finished while no card was there lies in
// "./archive/data/" and goes to the card once it is back. Meanwhile an older
// part of the same hour may already lie in "data/" (the PC link's copy of the
// running hour, an hour that began again after the clock was set back), and a
// power loss may have cut a copy or an append between two places. The
// writer's move joins them by seamOf, and every reader (viewer, printout, CSV,
// stick copies, FTP) reads the same join through cArchiveHourDevice, so each
// finds every record of the hour wherever its parts wait.
//
// cArchiveHourParts: static functions, no state: the join rule, the places of
// an hour in the archive, and the hours that wait for the base folder.
class cArchiveHourParts
{
public:
    // How a finished file (older) and a later file of the same hour (newer)
    // make one file.
    enum class Join {
        Newer, // the newer alone: the older is its start (the PC link's copy,
               // a copy cut short)
        Older, // the older alone: the newer holds nothing more (appended to
               // it already, or a copy of it cut short)
        Both, // the older's whole records, then the newer from newerFrom on
    };
    // Where the two meet. A copy or append cut at any byte leaves one part a
    // byte prefix of the other, or the older ending in the newer's start,
    // or (a take-back cut short and gone on with) the newer starting with the
    // older's first records: those records are counted once. A later run of
    // the hour shares no record with the older, whose bytes hold other times
    // or values, and is joined whole.
    struct Seam
    {
        Join join = Join::Newer;
        qint64 olderLength = 0; // Both: the older's whole records
        qint64 newerFrom = 0; // Both: the newer's first record not in the older
        qint64 newerHead = 0; // Both: the newer's start the older starts with
    };
    static Seam seamOf(const QByteArray& older, const QByteArray& newer);
    static Join joinOf(const QByteArray& older, const QByteArray& newer)
    {
        return seamOf(older, newer).join;
    }

    // The files that may hold records of the hour hourName, oldest part
    // first: base + "data/", with a card "./archive/data/", then "./archive/".
    static QStringList placesOf(const QString& hourName);
    // The hour name when path is an hour file in one of those folders, else empty.
    static QString hourOfPlace(const QString& path);
    // Whether folder is base + "data/", the folder whose listing shows the
    // waiting hours too.
    static bool isFinishedFolder(const QString& folder);
    // Hour files waiting for base + "data/": those of "./archive/" and, with a
    // card, of "./archive/data/", except the hour named current; oldest hour
    // first, an hour's parts in the order of placesOf.
    static QStringList waitingFiles(const QString& current);
    // The hour name of now (the clock seam): the hour the writer appends to.
    static QString currentHour();
};
