/*
 * Creates short-lived TLS test material by running the openssl tool as a child process and judging
 * the result by its exit code alone.
 */
#include "support/TlsFixture.h"

#include <QDir>
#include <QProcess>

int runQuiet(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    // A program that could not be started fails the wait too, so it also gives -1.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return -1;
    return p.exitCode();
}

bool makeCertificate(const QString& folder, const QString& passPhrase)
{
    const QDir dir(folder);
    return runQuiet(QStringLiteral("openssl"),
               { "req", "-x509", "-newkey", "rsa:2048", "-keyout", dir.filePath("key.pem"), "-out",
                   dir.filePath("cert.pem"), "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                   "subjectAltName=IP:127.0.0.1", "-passout", "pass:" + passPhrase })
        == 0;
}
