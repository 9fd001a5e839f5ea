#include <QApplication>
#include <QDebug>
#include <QTextCodec>

int main(int argc, char** argv)
{
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ravelstock"));
    QApplication::setOrganizationName(QStringLiteral("Vardenbruk"));
    const int code = app.exec();
    qDebug() << "Application exit code" << code;
    return code;
}
