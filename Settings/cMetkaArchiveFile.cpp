/*
 * Edits and reads a marker archive kept as lines of JSON. An edit loads the lines as raw bytes,
 * changes the list in memory and writes all of it back, so lines it does not target pass through
 * unparsed, even damaged ones. Replace and delete locate their line with findMarker, which counts
 * table rows the same way read produces them. The mutex is held from load to write, so two edits
 * cannot overwrite each other's result.
 */
#include "Settings/cMetkaArchiveFile.h"
#include "Core/cLogCategories.h"

#include "Core/registry.h"
#include "Core/tChangeParameterMetka.h"
#include "Settings/cAtomicWriter.h"
#include "Settings/cFileManager.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QJsonDocument parseLine(QByteArray line)
{
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return QJsonDocument::fromJson(line);
}

// The archive's lines without their line feeds; a missing file has none.
// False when a file that is there cannot be read: rewriting it from nothing
// would lose every marker.
bool readLines(const QString& path, QList<QByteArray>* lines)
{
    lines->clear();
    if (!QFileInfo::exists(path))
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A failed read can still return part of the data, hence the error check. The split gives at
    // least one piece even for an empty file, so last() is valid; "a\nb\n" gives "a", "b" and an
    // empty piece that is dropped.
    const QByteArray all = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    *lines = all.split('\n');
    // The piece after the final line feed (a last line without one stays).
    if (lines->last().isEmpty())
        lines->removeLast();
    return true;
}

// Numeric and text numbers compare alike: 7 and "7" both give "7". A fraction gives "-1", and a
// missing ID gives empty text that matches no number.
QString idOf(const QJsonObject& marker)
{
    const QJsonValue id = marker.value(QLatin1String("ID"));
    if (id.isDouble())
        return QString::number(id.toInt(-1));
    return id.toString();
}

// The line of the marker with this number; where several lines carry it, the
// one shown in the table's row `row`. -1 when there is none.
int findMarker(const QList<QByteArray>& lines, int id, int row)
{
    const QString wanted = QString::number(id);
    int shownRow = 0;
    int only = -1;
    int matches = 0;
    int atRow = -1;
    // With lines {ID 5}, [x, y], {ID 5} the rows are 0, 1 to 2, and 3. ID 5 with row 3 finds the
    // third line, and with row 1 finds none. A single match is taken whatever the row. Markers
    // inside an array line are counted but never matched.
    for (int i = 0; i < lines.size(); ++i) {
        const QJsonDocument doc = parseLine(lines.at(i));
        if (doc.isArray()) {
            shownRow += doc.array().size();
            continue;
        }
        if (!doc.isObject())
            continue; // not shown in the table
        if (idOf(doc.object()) == wanted) {
            ++matches;
            only = i;
            if (shownRow == row)
                atRow = i;
        }
        ++shownRow;
    }
    return matches == 1 ? only : atRow;
}

// A break inside the text would turn one marker into two lines of the file.
bool isOneLine(const QString& line)
{
    return !line.contains(QLatin1Char('\n')) && !line.contains(QLatin1Char('\r'));
}

} // namespace

int cMetkaArchiveFile::write(
    const QString& path, const QString& line, const tChangeParameterMetka* change)
{
    if (!change)
        return NotDone;
    cRankedLocker locker(&mListMetka);
    QList<QByteArray> lines;
    switch (change->mode) {
    case tChangeParameterMetka::Append:
        if (!isOneLine(line) || !readLines(path, &lines))
            return NotDone;
        // A loop, because the file may already be over the limit: from 302 lines it removes three,
        // and the append brings the count to 300.
        while (lines.size() >= maxLines)
            lines.removeFirst();
        lines.append(line.toUtf8());
        break;
    case tChangeParameterMetka::Replace:
    case tChangeParameterMetka::Delete: {
        const bool replace = change->mode == tChangeParameterMetka::Replace;
        if ((replace && !isOneLine(line)) || !readLines(path, &lines))
            return NotDone;
        const int at = findMarker(lines, change->ID, change->index);
        if (at < 0) {
            qCDebug(lcSettings) << "Marker archive: no marker" << change->ID << "to"
                                << (replace ? "replace" : "delete");
            return NotDone;
        }
        if (replace)
            lines[at] = line.toUtf8();
        else
            lines.removeAt(at);
        break;
    }
    // The old file is not read here; the list stays empty and a file without lines is written.
    case tChangeParameterMetka::Clear:
        break;
    default:
        return NotDone;
    }

    QByteArray bytes;
    for (const QByteArray& l : qAsConst(lines)) {
        bytes += l;
        bytes += '\n';
    }
    return cAtomicWriter::write(path, bytes, cAtomicWriter::Backup::None) ? Done : NotDone;
}

QJsonArray cMetkaArchiveFile::read(const QString& path)
{
    QJsonArray markers;
    cRankedLocker locker(&mListMetka);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return markers;
    while (!file.atEnd()) {
        const QJsonDocument doc = parseLine(file.readLine());
        if (doc.isObject()) {
            markers.append(doc.object());
        } else if (doc.isArray()) {
            // Each element is added, even one that is not an object, so the rows stay in step with
            // findMarker, which counts the array's full size.
            for (const QJsonValue& element : doc.array())
                markers.append(element.toObject());
        }
    }
    return markers;
}
