#include "Archive/cArchiveHourParts.h"

#include "Archive/cArchiveCodec.h"
#include "Drivers/cClock.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

QString absoluteFolder(const QString& folder)
{
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

// The folders that may hold parts of an hour, oldest part first.
QStringList placeFolders()
{
    const QString base = cArchiveCodec::baseFolder();
    const QString current = cArchiveCodec::currentFolder();
    QStringList folders { base + QStringLiteral("data/") };
    if (absoluteFolder(base) != absoluteFolder(current))
        folders << current + QStringLiteral("data/");
    folders << current;
    return folders;
}

QString fileName(const QString& hourName)
{
    return hourName + QStringLiteral(".dat");
}

} // namespace

cArchiveHourParts::Join cArchiveHourParts::joinOf(const QByteArray& older, const QByteArray& newer)
{
    if (newer.startsWith(older))
        return Join::Newer;
    if (older.endsWith(newer))
        return Join::Older;
    return Join::Both;
}

QStringList cArchiveHourParts::placesOf(const QString& hourName)
{
    QStringList files;
    for (const QString& folder : placeFolders())
        files << folder + fileName(hourName);
    return files;
}

QString cArchiveHourParts::hourOfPlace(const QString& path)
{
    const QFileInfo info(path);
    if (info.suffix() != QLatin1String("dat"))
        return QString();
    const QString name = info.completeBaseName();
    if (!cArchiveCodec::parseHourName(name).isValid())
        return QString();
    const QString folder = absoluteFolder(info.absolutePath());
    for (const QString& place : placeFolders()) {
        if (absoluteFolder(place) == folder)
            return name;
    }
    return QString();
}

bool cArchiveHourParts::isFinishedFolder(const QString& folder)
{
    return absoluteFolder(folder) == absoluteFolder(placeFolders().first());
}

QString cArchiveHourParts::currentHour()
{
    return cArchiveCodec::hourName(cClock::currentDateTime());
}

QStringList cArchiveHourParts::waitingFiles(const QString& current)
{
    struct Waiting
    {
        QDateTime hour;
        int place;
        QString path;
    };
    QList<Waiting> found;
    const QStringList folders = placeFolders().mid(1);
    for (int place = 0; place < folders.size(); ++place) {
        const QDir dir(folders.at(place));
        for (const QString& name : dir.entryList({ QStringLiteral("*.dat") }, QDir::Files)) {
            const QString hourName = QFileInfo(name).completeBaseName();
            const QDateTime hour = cArchiveCodec::parseHourName(hourName);
            if (hourName != current && hour.isValid())
                found.append({ hour, place, folders.at(place) + name });
        }
    }
    std::sort(found.begin(), found.end(), [](const Waiting& a, const Waiting& b) {
        return a.hour != b.hour ? a.hour < b.hour : a.place < b.place;
    });
    QStringList files;
    for (const Waiting& w : qAsConst(found))
        files << w.path;
    return files;
}
