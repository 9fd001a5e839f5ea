#pragma once

#include "CommunicatePC/FtpTlsSettings.h"

#include <QSslCertificate>
#include <QSslKey>

class QSslSocket;

// Certificate and private key of the FTP server in memory: read and the key
// decrypted once, when the server starts, then put on every socket that
// starts a server-side handshake.
struct FtpTlsCredentials
{
    QSslCertificate certificate;
    QSslKey key;

    bool isValid() const { return !certificate.isNull() && !key.isNull(); }

    // Both files read and the key decrypted with the pass phrase; empty when
    // either cannot be read or the pass phrase is wrong.
    static FtpTlsCredentials load(const FtpTlsSettings& tls);
};
