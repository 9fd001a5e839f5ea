#include "Drivers/cPlatformPaths.h"
#include "Drivers/cTerminationHandler.h"
#include "GUI/archiveDialog.h"
#include "GUI/cChannelDialogs.h"
#include "GUI/cMainScreenDialogs.h"
#include "GUI/steelArchiveDialog.h"
#include "GUI/dSettings.h"
#include "Usb/cUsbStartup.h"
#include "mainwindow.h"

#include <QApplication>
#include <QDebug>
#include <QLocale>
#include <QNetworkProxyFactory>
#include <QTextCodec>

int main(int argc, char** argv)
{
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ravelstock"));
    QApplication::setOrganizationName(QStringLiteral("Vardenbruk"));
    QApplication::setOrganizationDomain(QStringLiteral("vardenbruk.example"));

    cUsbStartup::apply();

    // A stop request ends the event loop, so the main window shuts down in order.
    cTerminationHandler termination;
    QObject::connect(&termination, &cTerminationHandler::terminationRequested, &app,
        [] { QCoreApplication::exit(0); });

    // A touched value tile opens its channel's settings dialog.
    cMainScreenDialogs::setChannelDialog(
        [](int kind, int index, QWidget* parent) { return cChannelDialogs::make(kind, index, parent); });
    // The archive button of the main screen opens the archive viewer.
    cMainScreenDialogs::setArchiveDialog([](QWidget* parent) { return new archiveDialog(parent); });
    // In the steel edition the archive button opens the measurement archive.
    cMainScreenDialogs::setSteelArchiveDialog(
        [](QWidget* parent) { return new steelArchiveDialog(parent); });
    // The messages button and the menu's diagnostics page open the messages window.
    cMainScreenDialogs::setMessagesDialog([](QWidget* parent) { return new dSettings(parent); });

    MainWindow w;
    w.setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    if (cPlatformPaths::isSandboxed()) {
        // On a desktop: an ordinary 1024 x 768 window instead of the panel's full screen.
        w.setWindowFlags(Qt::Window);
        w.show();
    } else {
        w.showFullScreen();
    }
    QNetworkProxyFactory::setUseSystemConfiguration(false);

    const int code = app.exec();
    qDebug() << "Application exit code" << code;
    return code;
}
