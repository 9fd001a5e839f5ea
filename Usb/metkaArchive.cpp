/*
 * Turns the stored markers into a table of text and writes it to the chosen destination.
 * copyArchiveMetka drives it: it adds the user-field names to the three fixed columns, lets table
 * build and encode the rows, then hands the bytes to cStickFiles. A failed read of the names does
 * not stop the export; it only shortens the head line and becomes the reported code.
 */
#include "Usb/metkaArchive.h"

#include "Core/registry.h"
#include "Settings/cFileManager.h"
#include "Settings/cMetkaArchiveFile.h"
#include "Settings/cMetkaOptionsFile.h"
#include "Usb/cStickFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextCodec>

namespace {

// The order is the column order: the first three stand under the fixed names, "F1" to "F4" under
// the four user fields.
const char* const markerKeys[] = { "ID", "T", "D", "F1", "F2", "F3", "F4" };

// ";" and line breaks would split the cell.
QString cell(const QString& text)
{
    QString t = text;
    t.replace(QLatin1Char(';'), QLatin1Char(','));
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    t.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return t;
}

QByteArray windows1251(const QString& text)
{
    QTextCodec* codec = QTextCodec::codecForName("windows-1251");
    // Each character the code page lacks as one "?", whatever the codec's own
    // replacement would be (a surrogate pair is one character).
    QString mapped;
    mapped.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Both halves of a pair become one "?", and the extra step skips the second half. A half
        // without its partner gets a "?" of its own below.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            mapped += QLatin1Char('?');
            ++i;
        } else if (c.isSurrogate() || !codec->canEncode(c)) {
            mapped += QLatin1Char('?');
        } else {
            mapped += c;
        }
    }
    return codec->fromUnicode(mapped);
}

} // namespace

metkaArchive::metkaArchive(QObject* parent)
    : QObject(parent)
    , m_columns { QStringLiteral("Номер"), QStringLiteral("Время"), QStringLiteral("Дата") }
{
}

// Names are appended without clearing, so a second successful call on the same object would give
// eleven columns instead of seven.
int metkaArchive::readNamesUserField()
{
    QJsonDocument doc;
    int result;
    {
        // The PC link and the USB import write this file under the marker lock.
        cRankedLocker locker(&mListMetka);
        result = cFileManager::readFile(&doc, cMetkaOptionsFile::path());
    }
    if (result != cFileManager::ReadOk)
        return result;
    if (doc.isEmpty() || (doc.isObject() && doc.object().isEmpty())
        || (doc.isArray() && doc.array().isEmpty()))
        return cFileManager::NotJson;
    const QJsonValue fields = doc.object().value(QLatin1String("Fields"));
    if (!fields.isArray() || fields.toArray().size() != 4)
        return cFileManager::KeyMissing;
    // An element without a "Name" string still adds an empty column, which keeps the later names
    // in place.
    for (const QJsonValue& v : fields.toArray())
        m_columns << v.toObject().value(QLatin1String("Name")).toString();
    return cFileManager::ReadOk;
}

QByteArray metkaArchive::table(
    const QStringList& columns, const QJsonArray& markers, bool* allObjects)
{
    QString text;
    for (const QString& name : columns)
        text += cell(name) + QLatin1Char(';');
    text += QLatin1Char('\n');
    bool objects = true;
    for (const QJsonValue& v : markers) {
        // Such an element gets no row; the others are still written.
        if (!v.isObject()) {
            objects = false;
            continue;
        }
        const QJsonObject m = v.toObject();
        // toString gives an empty cell for a JSON number as well, so values must be stored as
        // strings. A marker with only "ID" 3, "T" 12:05 and "D" 01.02 as strings gives
        // "3;12:05;01.02;;;;;".
        for (const char* key : markerKeys)
            text += cell(m.value(QLatin1String(key)).toString()) + QLatin1Char(';');
        text += QLatin1Char('\n');
    }
    if (allObjects)
        *allObjects = objects;
    return windows1251(text);
}

void metkaArchive::copyArchiveMetka()
{
    int code = readNamesUserField();
    bool allObjects = true;
    const QByteArray bytes
        = table(m_columns, cMetkaArchiveFile::read(cMetkaArchiveFile::path()), &allObjects);
    // Replaces whatever code the field names gave.
    if (!allObjects)
        code = cFileManager::KeyMissing;
    const bool written = !m_destination.isEmpty() && cStickFiles::writeFile(m_destination, bytes);
    // A failed write hides the read code, and an empty destination counts as one.
    emit messShow(written ? code : writeFailed);
    emit finished();
}
