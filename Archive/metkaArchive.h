#pragma once

#include <QObject>
#include <QString>

// Exports the marker archive as a CSV file (Windows-1251, ";" separated):
// a head row with the user-field names of "./metkaoptions.txt", then one row
// per marker of "./metkaarchive.txt". Runs in a thread of its user.
//
// metkaArchive (a worker in a thread of its own): the marker archive
// as Windows-1251 CSV; messShow carries the field-name read code, or 16 when
// the destination was not written.
class metkaArchive : public QObject
{
    Q_OBJECT
public:
    // messShow code when the destination could not be written.
    static constexpr int writeFailed = 16;

    explicit metkaArchive(QObject* parent = nullptr);

    void setDestination(const QString& path) { m_destination = path; }

public slots:
    // messShow: the read result of the field names (0, 1, 2, 4, 8), or
    // writeFailed when the file did not reach the destination; then finished.
    void copyArchiveMetka();

signals:
    void messShow(int result);
    void finished();

private:
    QString m_destination;
};
