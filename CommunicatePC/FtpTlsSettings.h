#pragma once

#include <QString>

// Certificate and private key of the FTP server, the same for every
// connection. The key is an encrypted PEM key; none is built into the program.
struct FtpTlsSettings
{
    QString ftpCertificateFile;
    QString ftpKeyFile;
    QString ftpKeyPassPhrase;

    bool isComplete() const
    {
        return !ftpCertificateFile.isEmpty() && !ftpKeyFile.isEmpty()
            && !ftpKeyPassPhrase.isEmpty();
    }
};
