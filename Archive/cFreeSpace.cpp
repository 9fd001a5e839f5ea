/*
 * Measures free space in megabytes and makes room by deleting old hour files. getFreeMem runs df
 * and lets parseDf pick the figure, then falls back to statFs; removeOldFiles takes its candidates
 * from datFilesOldestFirst. A negative result means unknown, so a caller has to test for it before
 * comparing with a limit.
 */
#include "Archive/cFreeSpace.h"

#include "Drivers/cBoardProfile.h"
#include "Drivers/cCommandRunner.h"
#include "Drivers/cPlatformPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include <sys/statvfs.h>

float cFreeSpace::parseDf(const QByteArray& report, const QString& marker)
{
    const int nul = report.indexOf('\0');
    const QString text = QString::fromLocal8Bit(nul >= 0 ? report.left(nul) : report);
    const int at = text.indexOf(marker);
    if (marker.isEmpty() || at < 0)
        return -1;
    const int from = at + marker.size();
    const int next = text.indexOf(marker, from);
    QString line = text.mid(from, next < 0 ? -1 : next - from);
    const int percent = line.indexOf(QLatin1Char('%'));
    if (percent >= 0)
        line.truncate(percent);
    line = line.trimmed();
    line.replace(QLatin1Char('\t'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Runs of spaces must shrink to one, or split would give empty fields and shift the index of
    // the third.
    while (line.contains(QStringLiteral("  ")))
        line.replace(QStringLiteral("  "), QStringLiteral(" "));
    const QStringList fields = line.split(QLatin1Char(' '));
    if (fields.size() < 3 || fields.at(2).isEmpty())
        return -1;
    const QString field = fields.at(2);
    const QChar unit = field.at(field.size() - 1);
    bool ok = false;
    float value = field.left(field.size() - 1).toFloat(&ok);
    // A lone "0" has nothing left once its last character is taken as the unit; it counts as 0 MB,
    // not as unknown.
    if (!ok)
        value = 0;
    if (unit == QLatin1Char('T'))
        return value * 1024.0f * 1024.0f;
    if (unit == QLatin1Char('G'))
        return value * 1024.0f;
    if (unit == QLatin1Char('K'))
        return value / 1024.0f;
    return value;
}

float cFreeSpace::statFs(const QString& path)
{
    struct statvfs st;
    if (path.isEmpty() || ::statvfs(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // The product is formed in double so that large block counts do not overflow: 262144 blocks of
    // 4096 bytes give 1024 MB.
    return float(double(st.f_bavail) * double(st.f_frsize) / (1024.0 * 1024.0));
}

QFileInfoList cFreeSpace::datFilesOldestFirst(const QString& folder)
{
    QFileInfoList files
        = QDir(folder).entryInfoList({ QStringLiteral("*.dat") }, QDir::Files, QDir::Name);
    // The sort has to be stable: it keeps the name order of the listing for files with equal
    // times.
    std::stable_sort(files.begin(), files.end(),
        [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() < b.lastModified(); });
    return files;
}

float getFreeMem(bool sd)
{
    const cBoardProfile& board = cBoardProfile::current();
    const cCommandRunner::Result r = cCommandRunner::run(
        QStringLiteral("df"), { QStringLiteral("-h") }, cCommandRunner::defaultTimeoutMs);
    const float fromDf
        = cFreeSpace::parseDf(r.output, sd ? board.sdDfMarker : board.rootFsDfMarker);
    // Zero is a valid answer, a full disk, and must not lead to the fallback.
    if (fromDf >= 0)
        return fromDf;
    // No line for it: ask the file system that holds the folder, if it is there.
    return cFreeSpace::statFs(
        cPlatformPaths::resolve(sd ? board.sdArchiveFolder : QStringLiteral("/")));
}

// Deletes at most one file per call. The base needs its closing slash, since "data/" is appended
// directly.
void removeOldFiles(const QString& base, const QStringList& keep)
{
    for (const QFileInfo& file : cFreeSpace::datFilesOldestFirst(base + QStringLiteral("data/"))) {
        if (!keep.contains(file.fileName())) {
            QFile::remove(file.absoluteFilePath());
            return;
        }
    }
}
