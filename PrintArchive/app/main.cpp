// The archive printout as a program of its own: on a PC with a folder of a
// recorder's settings files (the default), or with --recorder in the
// recorder's working directory with its live settings and archive.
#include "Grafika/cPanelLook.h"
#include "PrintArchive/archivePrintDialog.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLocale>
#include <QTextCodec>

int main(int argc, char** argv)
{
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("RavelstockArchive"));
    cPanelLook::apply();

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Просмотр, печать и декодирование архива"));
    parser.addHelpOption();
    QCommandLineOption recorder(QStringLiteral("recorder"),
        QStringLiteral("Работать с настройками и архивом прибора в текущей папке"));
    parser.addOption(recorder);
    parser.process(app);

    archivePrintDialog dialog(nullptr, parser.isSet(recorder) ? ModeRecorder : ModeDesktop);
    dialog.setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    dialog.show();
    QObject::connect(&dialog, &QDialog::finished, &app, &QCoreApplication::quit);
    return app.exec();
}
