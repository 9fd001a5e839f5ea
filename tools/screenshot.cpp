// Saves a picture of the whole X screen (for example a desktop run under Xvfb)
// as PNG: screenshot <file.png>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTextStream>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: screenshot <file.png>\n";
        return 2;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !screen->grabWindow(0).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        QTextStream(stderr) << "screenshot: cannot grab or save\n";
        return 1;
    }
    return 0;
}
