#pragma once

#include <QJsonObject>
#include <QString>

class QJsonDocument;

// "./settingsarchive.txt": the print settings record (archiveSettings) as one
// compact JSON line of 28 keys. Unlike the recorder's other settings files
// there is no ".backup" copy, no sync and no fallback on reading.
class fileSettingsArchive
{
public:
    fileSettingsArchive() = delete;

    static QString path() { return QStringLiteral("./settingsarchive.txt"); }

    // 0 written, 1 the file cannot be written (the old file stays as it was).
    static int writeSettingsArchiveFromFile(const QString& path);
    // 0 every key read; 8 a key missing (the present ones taken); otherwise
    // readFile's code, the record unchanged.
    static int readSettingsArchiveFromFile(const QString& path);
    static int writeFile(const QJsonObject& object, const QString& path);
    // 0 read; 1 no document or not readable; 2 missing; 4 the first line is
    // empty or no JSON.
    static int readFile(QJsonDocument* document, const QString& path);

    // The record's 28 keys.
    static QJsonObject pack();
};
