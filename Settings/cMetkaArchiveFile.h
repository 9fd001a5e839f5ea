#pragma once

#include <QJsonArray>
#include <QString>

struct tChangeParameterMetka;

// "./metkaarchive.txt": one marker per line as a compact JSON object, oldest
// first, every line ending in a line feed, at most 300 lines, no ".backup".
// Every edit rewrites the whole file through a temporary file and a rename, so
// a power cut leaves the old or the new archive whole. Both operations hold
// mListMetka, so the export never sees a half-done edit.
class cMetkaArchiveFile
{
public:
    cMetkaArchiveFile() = delete;

    static QString path() { return QStringLiteral("./metkaarchive.txt"); }
    static constexpr int maxLines = 300;

    enum Result { Done = 0, NotDone = 1 };

    // Applies one edit; `line` is the new marker line (no line end) of an
    // append or a replace. An append to a full archive drops its oldest lines.
    // Replace and delete find the marker by its "ID" (the request's ID), not
    // by position, so a damaged line in the file cannot turn the edit onto
    // another marker; the request's row decides only between lines sharing
    // the ID. NotDone, the file untouched: no request, unknown mode, no line
    // with the ID, a line holding a line break, or an archive that cannot be
    // read or replaced.
    static int write(const QString& path, const QString& line, const tChangeParameterMetka* change);

    // The markers in line order: an object line is one marker, an array line
    // gives each element (non-objects as empty objects), other lines are
    // skipped. Empty when the file cannot be opened.
    static QJsonArray read(const QString& path);
};
