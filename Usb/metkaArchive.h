#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// Exports the marker archive "./metkaarchive.txt" as a table for the USB
// stick: Windows-1251, cells each followed by ";", lines ended by LF. The
// head line holds "Номер", "Время", "Дата" and, when "./metkaoptions.txt"
// names them, the four user-field names; then one line of seven cells per
// marker ("ID", "T", "D", "F1" to "F4"; a missing key gives an empty cell).
//
// One worker per export, in a thread of its user: setDestination before the
// thread starts, copyArchiveMetka once from the thread's started(). messShow
// carries the read code of the field names (0, 1, 2, 4, 8; 8 also when an
// archive element is no object) or writeFailed when the file did not reach
// the destination; finished follows. The file goes through cStickFiles, so a
// pulled stick leaves no short file and is never reported as written. A ";"
// or a line break inside a value would shift the cells after it, so it is
// written as "," or a blank. A character the code page lacks becomes "?".
class metkaArchive : public QObject
{
    Q_OBJECT
public:
    // messShow code when the destination could not be written.
    static constexpr int writeFailed = 16;

    explicit metkaArchive(QObject* parent = nullptr);

    void setDestination(const QString& path) { m_destination = path; }

    // Appends the four user-field names of "./metkaoptions.txt" to the column
    // names: 0 read; 1, 2, 4 the file's read result; 8 no "Fields" array of
    // exactly four elements (nothing appended).
    int readNamesUserField();

    // The whole table in Windows-1251 for these column names and markers.
    static QByteArray table(
        const QStringList& columns, const class QJsonArray& markers, bool* allObjects = nullptr);

public slots:
    void copyArchiveMetka();

signals:
    void messShow(int result);
    void finished();

private:
    QStringList m_columns;
    QString m_destination;
};
