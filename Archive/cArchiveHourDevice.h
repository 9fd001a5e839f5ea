#pragma once

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QVector>

class QFile;

// One archive hour read as one file: its files (the places of
// cArchiveHourParts, oldest part first) joined as the writer's move joins
// them (cArchiveHourParts::seamOf: each record once, each part cut to its
// whole records). Read-only, random access. The files are
// opened newest first and stay open: a move that runs meanwhile appends the
// newer part to the older before it removes it, so the join sees both parts
// as they were or the older already holding the newer, never one without the
// other. Nothing is written, so the FTP server can serve it.
//
// cArchiveHourDevice (QIODevice, any thread; one reader at a time).
class cArchiveHourDevice : public QIODevice
{
    Q_OBJECT
public:
    explicit cArchiveHourDevice(QObject* parent = nullptr);
    ~cArchiveHourDevice() override;

    // Opens and joins the files, oldest part first; absent ones (and empty
    // names) are passed over. False (and not open) when none of them opens.
    bool openFiles(const QStringList& files);

    // What a reader gets for path: the join of its hour's places when path is
    // an hour file of the archive's folders other than the current hour's
    // (which the writer is appending to), else the file itself. Null when
    // nothing opens.
    static QIODevice* openHour(const QString& path, QObject* parent);
    // The size of what openHour gives; -1 when nothing opens.
    static qint64 hourSize(const QString& path);

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }
    bool seek(qint64 pos) override;
    void close() override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    struct Part
    {
        QFile* file;
        qint64 start; // the part is length bytes of the file from start on
        qint64 length;
    };
    void keepFirst(qint64 length);
    void clearParts();

    QVector<Part> m_parts;
    qint64 m_size = 0;
    qint64 m_pos = 0;
};
