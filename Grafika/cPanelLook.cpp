/*
 * Sets the program-wide font and loads Qt's Russian texts once, with two file-level flags holding
 * what was done. apply() needs an existing application object; translated() stays false until
 * apply() has found a translation.
 */
#include "Grafika/cPanelLook.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

bool applied = false;
bool hasTranslation = false;

bool hasFamily(const QString& name)
{
    return QFontDatabase().families().contains(name, Qt::CaseInsensitive);
}

} // namespace

void cPanelLook::apply()
{
    // Without an application the flag stays unset, so a later call can still do the work.
    if (applied || !qApp)
        return;
    applied = true;
    const QString name = QString::fromLatin1(family);
    // The board package puts the font files beside the program.
    if (!hasFamily(name)) {
        const QDir here(QCoreApplication::applicationDirPath());
        for (const QString& file :
            here.entryList({ QStringLiteral("OpenSans-*.ttf") }, QDir::Files))
            QFontDatabase::addApplicationFont(here.filePath(file));
    }
    QApplication::setFont(QFont(name, pointSize));

    // Beside the program first (the board package), then Qt's own folder.
    auto* translator = new QTranslator(qApp);
    const QString base = QStringLiteral("qtbase_ru");
    hasTranslation = translator->load(base, QCoreApplication::applicationDirPath())
        || translator->load(base, QLibraryInfo::location(QLibraryInfo::TranslationsPath));
    // A translator that loaded nothing is deleted at once; an installed one lives as long as qApp,
    // its parent.
    if (hasTranslation)
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

bool cPanelLook::translated()
{
    return hasTranslation;
}
