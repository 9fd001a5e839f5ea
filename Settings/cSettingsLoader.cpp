/*
 * Runs the fallback chain for one settings file through the reader and writer of its Source. A
 * good main file ends the load at once, with no message and no rewrite; otherwise the backup and
 * then the factory copy are tried until one reads, and the writer is called even when none did. A
 * later failure overwrites the message of an earlier one.
 */
#include "Settings/cSettingsLoader.h"
#include "Core/cLogCategories.h"

#include "Core/cLogger.h"
#include "Settings/cAtomicWriter.h"
#include "Settings/cFileManager.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

// Joins the attempt, the file's words and the state: Attempt::Backup, "конфигурации" and Missing
// give "Резервный файл конфигурации не существует". A code without a case returns an empty text,
// by which load() knows there is nothing to report.
QString cSettingsLoader::message(Attempt attempt, const QString& words, int code)
{
    QString state;
    switch (code) {
    case cFileManager::NotAccessible:
        state = QStringLiteral("не доступен");
        break;
    case cFileManager::Missing:
        state = QStringLiteral("не существует");
        break;
    case cFileManager::NotJson:
        state = QStringLiteral("пуст");
        break;
    case cFileManager::KeyMissing:
        state = QStringLiteral("содержит ошибки");
        break;
    default:
        return QString();
    }
    QString file;
    switch (attempt) {
    case Attempt::Main:
        file = QStringLiteral("Файл");
        break;
    case Attempt::Backup:
        file = QStringLiteral("Резервный файл");
        break;
    case Attempt::Defaults:
        file = QStringLiteral("Заводской файл");
        break;
    }
    return file + QLatin1Char(' ') + words + QLatin1Char(' ') + state;
}

cSettingsLoader::Outcome cSettingsLoader::load(const Source& source)
{
    Outcome out;
    const int mainResult = source.read(source.mainPath);
    if (mainResult == cFileManager::ReadOk) {
        out.served = Served::Main;
        return out;
    }
    // Keeps the latest failure that has a text: with an empty main file, a missing backup and good
    // defaults, the outcome is Served::Defaults with the backup's message.
    auto note = [&](Attempt attempt, int code) {
        const QString text = message(attempt, source.words, code);
        if (!text.isEmpty())
            out.message = text;
    };
    note(Attempt::Main, mainResult);

    const QString backup = cAtomicWriter::backupPath(source.mainPath);
    const int backupResult = source.read(backup);
    if (backupResult == cFileManager::ReadOk) {
        out.served = Served::Backup;
    } else {
        note(Attempt::Backup, backupResult);
        if (!source.defaultsPath.isEmpty()) {
            const int defaultsResult = source.read(source.defaultsPath);
            if (defaultsResult == cFileManager::ReadOk)
                out.served = Served::Defaults;
            else
                note(Attempt::Defaults, defaultsResult);
        }
    }

    // The rewrite moves the present main file into the backup. When the backup
    // is what served, the damaged main file must not take its place: drop it
    // first, so the good backup stays.
    if (out.served == Served::Backup && QFileInfo::exists(source.mainPath)) {
        if (!QFile::remove(source.mainPath))
            qCDebug(lcSettings) << "Settings loader: cannot remove the damaged" << source.mainPath;
    }
    // When nothing could be read, this stores whatever the program holds in memory as the new main
    // file.
    out.rewrite = cFileManager::reportWrite(source.write(source.mainPath), source.writeFailure);

    if (!out.message.isEmpty()) {
        qCDebug(lcSettings) << "Settings loader:" << source.mainPath << "-" << out.message;
        if (myLogger)
            myLogger->addMess(out.message, cLogger::KindError, cLogger::CategoryService);
    }
    return out;
}
