#pragma once

#include "CommunicatePC/FtpTlsCredentials.h"
#include "CommunicatePC/FtpTlsSettings.h"

#include <QString>

// Where the FTP server's certificate, key and pass phrase come from: a small
// owner-only settings file ("ftpCertificateFile", "ftpKeyFile",
// "ftpKeyPassPhrase"). At the first start, or when the named files are gone
// or lie in the published folder, the device makes its own RSA key (with a
// random pass phrase) and a self-signed certificate, all owner-only, in a
// folder of the working directory that the FTP server does not publish.
//
// Key and certificate: FtpDeviceKey::ensure reads "./ssl/ftptls.txt"
// (ftpCertificateFile, ftpKeyFile, ftpKeyPassPhrase); at the first start, or
// when the named pair is unusable or lies in the published folder, it makes an
// RSA-2048 key (encrypted PKCS#8, random pass phrase) and a self-signed
// certificate with libcrypto, every file 0600, the folder 0700. Nothing of it
// is in the program or in the system options file. The FTP server calls it in
// a thread of its own at start and keeps the pair it loaded in memory.
class FtpDeviceKey
{
public:
    FtpDeviceKey() = delete;

    enum Result { Ready = 0, Made = 1, Failed = 2 };

    static QString defaultFolder() { return QStringLiteral("./ssl/"); }
    static QString settingsFileName() { return QStringLiteral("ftptls.txt"); }

    // Fills *tls from folder's settings file, making a device key first when
    // needed, and *credentials (when given) with the pair loaded: the key is
    // decrypted once. publishedRoot is the folder the FTP server shows to
    // clients. Slow (a new key takes seconds on the board): never on the GUI
    // thread.
    static int ensure(const QString& folder, const QString& publishedRoot, FtpTlsSettings* tls,
        FtpTlsCredentials* credentials = nullptr);

    // A new 2048-bit RSA key (encrypted PKCS#8 PEM under passPhrase) and a
    // self-signed certificate for it, both written owner-only.
    static bool generate(
        const QString& keyFile, const QString& certificateFile, const QString& passPhrase);

    static bool isInside(const QString& path, const QString& folder);
};
