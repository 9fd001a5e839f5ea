#include "Core/cLogCategories.h"
#include "Drivers/cPlatformPaths.h"
#include "Drivers/cTerminationHandler.h"
#include "GUI/cMainScreenDialogs.h"
#include "Grafika/cPanelLook.h"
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

    cPanelLook::apply();
    cUsbStartup::apply();

    // A stop request ends the event loop, so the main window shuts down in order.
    cTerminationHandler termination;
    QObject::connect(&termination, &cTerminationHandler::terminationRequested, &app,
        [] { QCoreApplication::exit(0); });

    cMainScreenDialogs::useStandardDialogs();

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
    qCDebug(lcApp) << "Application exit code" << code;
    return code;
}
