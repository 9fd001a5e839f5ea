/*
 * Turns the two configured PEM files into a key and certificate pair held in memory.
 */
#include "CommunicatePC/FtpTlsCredentials.h"

#include <QFile>

FtpTlsCredentials FtpTlsCredentials::load(const FtpTlsSettings& tls)
{
    QFile keyFile(tls.ftpKeyFile);
    QFile certFile(tls.ftpCertificateFile);
    if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly))
        return FtpTlsCredentials();
    FtpTlsCredentials loaded;
    loaded.key
        = QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey, tls.ftpKeyPassPhrase.toUtf8());
    loaded.certificate = QSslCertificate(&certFile, QSsl::Pem);
    // A file that opens but does not parse leaves a null half; the pair is then dropped whole.
    return loaded.isValid() ? loaded : FtpTlsCredentials();
}
