/*
 * Points RAVELSTOCK_ROOT and the working directory at a fresh temporary folder and puts both back
 * on destruction. Both belong to the whole process, so nested objects must end in reverse order.
 */
#include "support/TempRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TempRoot::TempRoot()
    : m_oldCwd(QDir::currentPath())
{
    // Kept apart from the value, because qgetenv() returns an empty array for an unset variable
    // too.
    m_hadRoot = qEnvironmentVariableIsSet("RAVELSTOCK_ROOT");
    m_oldRoot = qgetenv("RAVELSTOCK_ROOT");
    if (m_dir.isValid()) {
        qputenv("RAVELSTOCK_ROOT", m_dir.path().toLocal8Bit());
        QDir::setCurrent(m_dir.path());
    }
}

TempRoot::~TempRoot()
{
    // Leaves the folder before m_dir removes it.
    QDir::setCurrent(m_oldCwd);
    if (m_hadRoot)
        qputenv("RAVELSTOCK_ROOT", m_oldRoot);
    else
        qunsetenv("RAVELSTOCK_ROOT");
}

QString TempRoot::file(const QString& relative) const
{
    QString r = relative;
    // "/a/b" and "./a/b" both become a/b below the root.
    while (r.startsWith(QLatin1Char('/')))
        r.remove(0, 1);
    if (r.startsWith(QLatin1String("./")))
        r.remove(0, 2);
    return m_dir.path() + QLatin1Char('/') + r;
}

bool TempRoot::write(const QString& relative, const QByteArray& bytes) const
{
    const QString path = file(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

QByteArray TempRoot::read(const QString& relative) const
{
    QFile f(file(relative));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}
