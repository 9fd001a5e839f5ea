/*
 * Turns the names a client sends into places under one root folder. A name is first made absolute
 * against the current directory and resolved as text, then put behind the root, and where links
 * matter the result is checked against the real file system. The text step never touches the disk;
 * the blank-stripping and link steps do.
 */
#include "CommunicatePC/FtpPathMapper.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

FtpPathMapper::FtpPathMapper(const QString& rootPath)
    : rootPath(rootPath)
    , current(QStringLiteral("/"))
{
}

QString FtpPathMapper::toClientPath(const QString& fileName) const
{
    QString path = fileName;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!path.startsWith(QLatin1Char('/')))
        path = current + QLatin1Char('/') + path;
    QStringList parts;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("..")) {
            // At the top ".." is dropped: "/a/../../b" becomes "/b".
            if (!parts.isEmpty())
                parts.removeLast();
        } else if (part != QLatin1String(".")) {
            parts.append(part);
        }
    }
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

QString FtpPathMapper::toListedClientPath(const QString& fileName) const
{
    QStringList parts = toClientPath(fileName).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString local = QDir::cleanPath(rootPath);
    for (QString& part : parts) {
        // An entry whose real name starts with a blank wins over the stripped one.
        if (part.startsWith(QLatin1Char(' '))
            && !QFileInfo::exists(local + QLatin1Char('/') + part)) {
            int blanks = 0;
            while (blanks < part.size() && part.at(blanks) == QLatin1Char(' '))
                ++blanks;
            const QString name = part.mid(blanks);
            // " .." passes toClientPath as an ordinary name; stripped to "..", it would bring a
            // parent step back into a resolved path.
            if (!name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
                && QFileInfo::exists(local + QLatin1Char('/') + name))
                part = name;
        }
        // Later parts are looked up below the corrected name.
        local += QLatin1Char('/') + part;
    }
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

QString FtpPathMapper::toLocalPath(const QString& fileName) const
{
    return QDir::cleanPath(rootPath + QLatin1Char('/') + toClientPath(fileName));
}

QString FtpPathMapper::toSafeLocalPath(const QString& fileName) const
{
    const QString local = toLocalPath(fileName);
    const QString root = QFileInfo(rootPath).canonicalFilePath();
    if (root.isEmpty())
        return QString();
    // The nearest existing place on the way, with every link followed.
    QString probe = local;
    QString resolved = QFileInfo(probe).canonicalFilePath();
    // canonicalFilePath is empty for what does not exist, so a file about to be created is judged
    // by its nearest existing parent.
    while (resolved.isEmpty()) {
        const QString parent = QFileInfo(probe).absolutePath();
        if (parent == probe)
            return QString();
        probe = parent;
        resolved = QFileInfo(probe).canonicalFilePath();
    }
    // The added slash keeps "/srv/ftp2" from passing as inside "/srv/ftp".
    if (resolved != root && !resolved.startsWith(root + QLatin1Char('/')))
        return QString();
    // A dangling link inside the root must not let a write create its target.
    if (probe != local && QFileInfo(local).isSymLink())
        return QString();
    return local;
}
