/*
 * Supplies the FTP server's TLS key pair, reusing the stored one where possible and otherwise
 * making a new one. The settings file is tried first; a pair is accepted only if its key lies
 * outside the published folder and it loads with its pass phrase. Failing that, the pair is
 * written to disk, then the settings naming it, and it is loaded back through the same loader
 * before success is reported. No state is kept between calls.
 */
#include "CommunicatePC/FtpDeviceKey.h"

#include "Settings/cAtomicWriter.h"
#include "Settings/cFileManager.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QRandomGenerator>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>

namespace {

// The memory still belongs to the BIO, so the bytes are copied into the result, which may outlive
// it.
QByteArray bioBytes(BIO* bio)
{
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    return n > 0 ? QByteArray(data, int(n)) : QByteArray();
}

QString randomPassPhrase()
{
    // The 32 bytes are filled as 32 / 4 = 8 words, and Base64 turns them into 44 ASCII characters,
    // which pass unchanged through the JSON settings and toUtf8().
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(
        reinterpret_cast<quint32*>(bytes.data()), bytes.size() / int(sizeof(quint32)));
    return QString::fromLatin1(bytes.toBase64());
}

// Key and certificate as a handshake needs them; empty when they do not load
// with the pass phrase.
FtpTlsCredentials loaded(const FtpTlsSettings& tls)
{
    return tls.isComplete() ? FtpTlsCredentials::load(tls) : FtpTlsCredentials();
}

} // namespace

bool FtpDeviceKey::isInside(const QString& path, const QString& folder)
{
    const QString base = QFileInfo(folder).canonicalFilePath();
    if (base.isEmpty())
        return false;
    QFileInfo fi(path);
    QString p = fi.exists() ? fi.canonicalFilePath() : fi.absoluteFilePath();
    // The added slash keeps siblings apart: with base "/a/ftp", "/a/ftp/x" is inside but "/a/ftp2"
    // is not.
    return p == base || p.startsWith(base + QLatin1Char('/'));
}

bool FtpDeviceKey::generate(
    const QString& keyFile, const QString& certificateFile, const QString& passPhrase)
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(2048), &EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), &X509_free);
    if (!key || !cert)
        return false;

    // X.509 versions count from zero, so 2 means version 3.
    X509_set_version(cert.get(), 2);
    std::unique_ptr<BIGNUM, decltype(&BN_free)> serial(BN_new(), &BN_free);
    // At most 63 random bits keep the serial positive and within eight bytes.
    if (!serial || !BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY)
        || !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())))
        return false;
    // Starting a day in the past lets a client whose clock runs somewhat behind accept the new
    // certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24L * 3600);
    // 20 * 365 * 24 * 3600 = 630720000 seconds, which still fits a 32-bit long.
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 20L * 365 * 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
        reinterpret_cast<const unsigned char*>("Ravelstock recorder"), -1, -1, 0);
    // Issuer equals subject because the certificate is signed with its own key. Signing comes
    // last, since the signature covers every field set above.
    X509_set_issuer_name(cert.get(), name);
    if (!X509_sign(cert.get(), key.get(), EVP_sha256()))
        return false;

    std::unique_ptr<BIO, decltype(&BIO_free)> keyBio(BIO_new(BIO_s_mem()), &BIO_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> certBio(BIO_new(BIO_s_mem()), &BIO_free);
    const QByteArray pass = passPhrase.toUtf8();
    if (!keyBio || !certBio
        || !PEM_write_bio_PKCS8PrivateKey(keyBio.get(), key.get(), EVP_aes_256_cbc(),
            pass.constData(), pass.size(), nullptr, nullptr)
        || !PEM_write_bio_X509(certBio.get(), cert.get()))
        return false;

    return cAtomicWriter::write(keyFile, bioBytes(keyBio.get()), cAtomicWriter::Backup::NewBytes)
        && cAtomicWriter::write(
            certificateFile, bioBytes(certBio.get()), cAtomicWriter::Backup::NewBytes);
}

// *tls is assigned only on Ready or Made; *credentials may already have been replaced by a failed
// load when Failed is returned.
int FtpDeviceKey::ensure(const QString& folder, const QString& publishedRoot, FtpTlsSettings* tls,
    FtpTlsCredentials* credentials)
{
    FtpTlsCredentials unused;
    FtpTlsCredentials& inMemory = credentials ? *credentials : unused;
    const QString settingsPath = QDir(folder).filePath(settingsFileName());
    QJsonDocument doc;
    if (cFileManager::readFile(&doc, settingsPath) == cFileManager::ReadOk) {
        const QJsonObject o = doc.object();
        FtpTlsSettings stored;
        stored.ftpCertificateFile = o.value(QLatin1String("ftpCertificateFile")).toString();
        stored.ftpKeyFile = o.value(QLatin1String("ftpKeyFile")).toString();
        stored.ftpKeyPassPhrase = o.value(QLatin1String("ftpKeyPassPhrase")).toString();
        // A key the server itself would publish is no secret any more.
        if (!isInside(stored.ftpKeyFile, publishedRoot)) {
            inMemory = loaded(stored);
            if (inMemory.isValid()) {
                *tls = stored;
                return Ready;
            }
        }
    }

    if (isInside(folder, publishedRoot) || !QDir().mkpath(folder))
        return Failed;
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    FtpTlsSettings made;
    made.ftpKeyFile = QDir(folder).filePath(QStringLiteral("ftp-key.pem"));
    made.ftpCertificateFile = QDir(folder).filePath(QStringLiteral("ftp-cert.pem"));
    made.ftpKeyPassPhrase = randomPassPhrase();
    if (!generate(made.ftpKeyFile, made.ftpCertificateFile, made.ftpKeyPassPhrase))
        return Failed;
    const QJsonObject o { { QStringLiteral("ftpCertificateFile"), made.ftpCertificateFile },
        { QStringLiteral("ftpKeyFile"), made.ftpKeyFile },
        { QStringLiteral("ftpKeyPassPhrase"), made.ftpKeyPassPhrase } };
    // Written after both PEM files, so a failed generate() leaves the earlier settings as they
    // were.
    if (cFileManager::writeFileReplacingBackup(o, settingsPath) != cFileManager::Written)
        return Failed;
    inMemory = loaded(made);
    if (!inMemory.isValid())
        return Failed;
    *tls = made;
    return Made;
}
