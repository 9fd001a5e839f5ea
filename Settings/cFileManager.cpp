/*
 * Turns a JSON object into a one-line settings file and back. Both writers share writeJson and
 * differ only in what the backup copy receives. The reader gives each stage that can fail its own
 * result code, and leaves the caller's document untouched until it parses the line.
 */
#include "Settings/cFileManager.h"
#include "Core/cLogCategories.h"

#include "Core/cLogger.h"
#include "Settings/cAtomicWriter.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

namespace {

int writeJson(const QJsonObject& object, const QString& path, cAtomicWriter::Backup backup)
{
    // The compact form has no line breaks, so the whole object fits on the single line that
    // readFile takes.
    const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Compact);
    if (cAtomicWriter::write(path, text, backup))
        return cFileManager::Written;
    qCDebug(lcSettings) << "cFileManager: cannot write" << path;
    return cFileManager::NotWritten;
}

} // namespace

int cFileManager::writeFile(const QJsonObject& object, const QString& path)
{
    return writeJson(object, path, cAtomicWriter::Backup::PreviousBytes);
}

int cFileManager::writeFileReplacingBackup(const QJsonObject& object, const QString& path)
{
    return writeJson(object, path, cAtomicWriter::Backup::NewBytes);
}

int cFileManager::readFile(QJsonDocument* document, const QString& path)
{
    if (!document)
        return NotAccessible;
    if (!QFileInfo::exists(path))
        return Missing;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return NotAccessible;

    // Only the first line counts; a file edited elsewhere may carry a UTF-8
    // byte-order mark and a carriage return before the line feed.
    QByteArray line = file.readLine();
    file.close();
    if (line.startsWith("\xEF\xBB\xBF"))
        line.remove(0, 3);
    // The line feed goes first: in a "\r\n" ending the carriage return is the last byte only after
    // that.
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);

    // The detour through QString replaces invalid UTF-8 bytes, which the JSON parser would
    // otherwise reject. An empty line gives a null document and so NotJson.
    QJsonParseError error;
    *document = QJsonDocument::fromJson(QString::fromUtf8(line).toUtf8(), &error);
    return document->isNull() ? NotJson : ReadOk;
}

int cFileManager::reportWrite(int result, const QString& failureText)
{
    if (result != Written) {
        qCDebug(lcSettings) << "Settings write failed:" << failureText;
        if (myLogger)
            myLogger->addMess(failureText, cLogger::KindError, cLogger::CategoryFailure);
    }
    return result;
}
