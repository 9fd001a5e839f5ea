/*
 * Builds the marker table as one text in memory and hands it to the destination in a single write.
 * The field titles come from the options file and the data rows from the archive's JSON array, and
 * text taken from either is cleaned so that it cannot break the columns. A failed title read does
 * not stop the export: the titles stay empty, and the code of that read is reported once the write
 * has succeeded.
 */
#include "Archive/metkaArchive.h"

#include "Settings/cFileManager.h"
#include "Settings/cMetkaArchiveFile.h"
#include "Settings/cMetkaOptionsFile.h"
#include "Usb/cStickFiles.h"
#include "Core/registry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QTextCodec>

namespace {
// Field names by number 1..4, as the settings file holds them.
int readFieldNames(QStringList* names)
{
    QJsonDocument doc;
    int result;
    {
        // The lock covers just the file read; the parsing below works on the local document.
        cRankedLocker locker(&mListMetka);
        result = cFileManager::readFile(&doc, cMetkaOptionsFile::path());
    }
    if (result != 0)
        return result;
    const QJsonValue fields = doc.object().value(QLatin1String("Fields"));
    if (!fields.isArray())
        return 8;
    for (const QJsonValue& v : fields.toArray()) {
        const QJsonObject field = v.toObject();
        const int number = field.value(QLatin1String("Number")).toInt();
        // Numbers count from 1, so number 1 fills names[0]. A missing number reads as 0 and is
        // dropped like any other outside the list; of two equal numbers the later entry wins.
        if (number >= 1 && number <= names->size())
            (*names)[number - 1] = field.value(QLatin1String("Name")).toString();
    }
    return 0;
}

// ";" and line breaks would split the cell.
QString cell(const QString& text)
{
    QString t = text;
    t.replace(QLatin1Char(';'), QLatin1Char(','));
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    t.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return t;
}
} // namespace

metkaArchive::metkaArchive(QObject* parent)
    : QObject(parent)
{
}

void metkaArchive::copyArchiveMetka()
{
    QStringList names { QString(), QString(), QString(), QString() };
    const int namesResult = readFieldNames(&names);
    const QJsonArray markers = cMetkaArchiveFile::read(cMetkaArchiveFile::path());

    QStringList rows;
    QStringList head { QStringLiteral("№"), QStringLiteral("Дата"), QStringLiteral("Время") };
    for (const QString& n : names)
        head << cell(n);
    rows << head.join(QLatin1Char(';'));
    for (const QJsonValue& v : markers) {
        const QJsonObject m = v.toObject();
        QStringList row { cell(m.value(QLatin1String("ID")).toString()),
            cell(m.value(QLatin1String("D")).toString()),
            cell(m.value(QLatin1String("T")).toString()) };
        // A marker without one of the keys F1 to F4 gives an empty cell, so each row keeps its
        // seven columns.
        for (int f = 1; f <= 4; ++f)
            row << cell(m.value(QStringLiteral("F%1").arg(f)).toString());
        rows << row.join(QLatin1Char(';'));
    }
    QTextCodec* codec = QTextCodec::codecForName("Windows-1251");
    const QString text = rows.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    const QByteArray bytes = codec ? codec->fromUnicode(text) : text.toLocal8Bit();

    const bool written = !m_destination.isEmpty() && cStickFiles::writeFile(m_destination, bytes);
    // A failed write outranks the title code, which is then not reported.
    emit messShow(written ? namesResult : writeFailed);
    emit finished();
}
