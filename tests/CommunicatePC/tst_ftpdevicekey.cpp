#include "CommunicatePC/FtpDeviceKey.h"
#include "support/TlsFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class tst_ftpdevicekey : public QObject
{
    Q_OBJECT

private slots:
    void madeOnceOwnerOnly();
    void keyInsidePublishedFolderReplaced();
    void deliveredKeyKept();
};

namespace {

bool ownerOnly(const QString& path)
{
    const QFile::Permissions p = QFileInfo(path).permissions();
    return !(p
        & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
            | QFile::WriteOther | QFile::ExeOther));
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

void tst_ftpdevicekey::madeOnceOwnerOnly()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("ssl");
    const QString published = dir.filePath("archive");
    QVERIFY(QDir().mkpath(published));
    FtpTlsSettings tls;
    FtpTlsCredentials loaded;
    QCOMPARE(FtpDeviceKey::ensure(folder, published, &tls, &loaded), int(FtpDeviceKey::Made));
    QVERIFY(tls.isComplete());
    QVERIFY(loaded.isValid());
    QVERIFY(tls.ftpKeyPassPhrase.size() >= 32);
    for (const QString& f :
        { tls.ftpKeyFile, tls.ftpCertificateFile, QDir(folder).filePath("ftptls.txt") }) {
        QVERIFY2(QFileInfo::exists(f), qPrintable(f));
        QVERIFY2(ownerOnly(f), qPrintable(f));
        QVERIFY(!FtpDeviceKey::isInside(f, published));
    }
    QVERIFY(ownerOnly(folder));
    const QByteArray key = readAll(tls.ftpKeyFile);
    QVERIFY(key.contains("-----BEGIN ENCRYPTED PRIVATE KEY-----"));
    QVERIFY(!key.contains(tls.ftpKeyPassPhrase.toUtf8()));

    // The key opens only with its pass phrase; openssl agrees the pair matches.
    QVERIFY(FtpTlsCredentials::load(tls).isValid());
    FtpTlsSettings wrong = tls;
    wrong.ftpKeyPassPhrase = "wrong";
    QVERIFY(!FtpTlsCredentials::load(wrong).isValid());
    QProcess p;
    p.start("openssl", { "x509", "-in", tls.ftpCertificateFile, "-noout", "-pubkey" });
    QVERIFY(p.waitForFinished(30000));
    const QByteArray fromCert = p.readAllStandardOutput();
    p.start("openssl",
        { "pkey", "-in", tls.ftpKeyFile, "-passin", "pass:" + tls.ftpKeyPassPhrase, "-pubout" });
    QVERIFY(p.waitForFinished(30000));
    QVERIFY(!fromCert.isEmpty());
    QCOMPARE(p.readAllStandardOutput(), fromCert);

    // The next start finds it and makes no other.
    FtpTlsSettings again;
    FtpTlsCredentials reloaded;
    QCOMPARE(FtpDeviceKey::ensure(folder, published, &again, &reloaded), int(FtpDeviceKey::Ready));
    QCOMPARE(reloaded.key, loaded.key);
    QCOMPARE(reloaded.certificate, loaded.certificate);
    QCOMPARE(again.ftpKeyFile, tls.ftpKeyFile);
    QCOMPARE(again.ftpKeyPassPhrase, tls.ftpKeyPassPhrase);
    QCOMPARE(readAll(again.ftpKeyFile), key);
}

void tst_ftpdevicekey::keyInsidePublishedFolderReplaced()
{
    QTemporaryDir dir;
    const QString published = dir.filePath("archive");
    QVERIFY(QDir().mkpath(published));
    // A settings file that names a key the FTP server would hand out.
    FtpTlsSettings exposed;
    QVERIFY(FtpDeviceKey::ensure(published + "/keys", dir.filePath("elsewhere"), &exposed)
        == FtpDeviceKey::Made);
    QVERIFY(QDir().mkpath(dir.filePath("ssl")));
    QVERIFY(QFile::copy(published + "/keys/ftptls.txt", dir.filePath("ssl/ftptls.txt")));

    FtpTlsSettings tls;
    QCOMPARE(FtpDeviceKey::ensure(dir.filePath("ssl"), published, &tls), int(FtpDeviceKey::Made));
    QVERIFY(!FtpDeviceKey::isInside(tls.ftpKeyFile, published));
    QVERIFY(tls.ftpKeyPassPhrase != exposed.ftpKeyPassPhrase);

    // Nor is a device folder inside the published one ever used.
    FtpTlsSettings none;
    QCOMPARE(FtpDeviceKey::ensure(published + "/ssl", published, &none), int(FtpDeviceKey::Failed));
    QVERIFY(!none.isComplete());
}

void tst_ftpdevicekey::deliveredKeyKept()
{
    QTemporaryDir dir;
    const QString published = dir.filePath("archive");
    QVERIFY(QDir().mkpath(published));
    QVERIFY(makeCertificate(dir.path(), "delivered"));
    QVERIFY(QDir().mkpath(dir.filePath("ssl")));
    QFile s(dir.filePath("ssl/ftptls.txt"));
    QVERIFY(s.open(QIODevice::WriteOnly));
    s.write(QStringLiteral("{\"ftpCertificateFile\":\"%1\",\"ftpKeyFile\":\"%2\","
                           "\"ftpKeyPassPhrase\":\"delivered\"}\n")
                .arg(dir.filePath("cert.pem"), dir.filePath("key.pem"))
                .toUtf8());
    s.close();
    FtpTlsSettings tls;
    QCOMPARE(FtpDeviceKey::ensure(dir.filePath("ssl"), published, &tls), int(FtpDeviceKey::Ready));
    QCOMPARE(tls.ftpKeyFile, dir.filePath("key.pem"));
    QCOMPARE(tls.ftpKeyPassPhrase, QStringLiteral("delivered"));
}

QTEST_GUILESS_MAIN(tst_ftpdevicekey)
#include "tst_ftpdevicekey.moc"
