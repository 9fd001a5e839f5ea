// Makes and checks the password verifiers of the access registry, for the
// factory configuration of a device's built-in passwords.
//   ravelstock-passwd              reads a password line, prints its verifier
//   ravelstock-passwd --check V    reads a password line, exits 0 when V accepts it
#include "Access/cExpertAccess.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream in(stdin);
    QTextStream out(stdout);
    const QString password = in.readLine();
    if (args.size() == 3 && args.at(1) == QLatin1String("--check")) {
        const bool ok = cExpertAccess::verify(args.at(2), password);
        out << (ok ? "accepted" : "refused") << Qt::endl;
        return ok ? 0 : 1;
    }
    if (args.size() != 1 || password.isEmpty()) {
        QTextStream(stderr) << "usage: ravelstock-passwd [--check VERIFIER] < password" << Qt::endl;
        return 2;
    }
    out << cExpertAccess::makeVerifier(password) << Qt::endl;
    return 0;
}
