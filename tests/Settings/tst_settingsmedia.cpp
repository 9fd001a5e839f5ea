// The settings layer on real storage that fails: a tiny tmpfs that fills up
// and one remounted read-only. Mounts are made in a private mount namespace of
// this test process, so they vanish with it; without the privilege the test
// skips (the same failures are injected in tst_settingsfile).
#include "Core/cSystemOptions.h"
#include "Settings/cFactoryParamsFile.h"
#include "Settings/cFileManager.h"
#include "Settings/cSystemOptionsFile.h"
#include "support/LogCapture.h"
#include "support/TempRoot.h"

#include <QDir>
#include <QtTest>

#include <sched.h>
#include <sys/mount.h>

class tst_settingsmedia : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fullDisk();
    void readOnlyFolder();

private:
    bool mountSmall(const QString& where, int kilobytes);
    bool m_namespace = false;
    std::unique_ptr<TempRoot> m_root;
    QString m_media;
};

void tst_settingsmedia::initTestCase()
{
    if (::unshare(CLONE_NEWNS) != 0)
        QSKIP("no private mount namespace here (needs CAP_SYS_ADMIN)");
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        QSKIP("cannot make the mount namespace private");
    m_namespace = true;
}

void tst_settingsmedia::init()
{
    m_root = std::make_unique<TempRoot>();
    m_media = m_root->file("media");
    QVERIFY(QDir().mkpath(m_media));
    if (!mountSmall(m_media, 16))
        QSKIP("cannot mount a tmpfs");
}

void tst_settingsmedia::cleanup()
{
    if (m_namespace)
        ::umount2(QFile::encodeName(m_media).constData(), MNT_DETACH);
    m_root.reset();
}

bool tst_settingsmedia::mountSmall(const QString& where, int kilobytes)
{
    const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0700";
    return ::mount("tmpfs", QFile::encodeName(where).constData(), "tmpfs", 0, options.constData())
        == 0;
}

void tst_settingsmedia::fullDisk()
{
    LogCapture log;
    const QString path = m_media + "/systemoptions.txt";
    cSystemOptions o;
    QCOMPARE(cSystemOptionsFile::write(path, &o), 0);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray good = f.readAll();
    f.close();

    // Much more than fits: the FTP account is where a long text can go.
    o.ftpUser = QString(40000, QLatin1Char('u'));
    const int r = cFileManager::reportWrite(
        cSystemOptionsFile::write(path, &o), "Ошибка записи в файл системных настроек");
    QCOMPARE(r, 1);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), good);
    f.close();
    QCOMPARE(log.entries(),
        (QList<LogCapture::Entry> { { "Ошибка записи в файл системных настроек", 8, 0 } }));
    QCOMPARE(
        QDir(m_media).entryList(QDir::Files | QDir::Hidden), QStringList { "systemoptions.txt" });

    // Room again: the next write goes through.
    o.ftpUser = "u";
    QCOMPARE(cSystemOptionsFile::write(path, &o), 0);
}

void tst_settingsmedia::readOnlyFolder()
{
    LogCapture log;
    const QString path = m_media + "/factoryparams.txt";
    cSystemOptions o;
    o.SN = 5;
    QCOMPARE(cFactoryParamsFile::write(path, &o), 0);
    QVERIFY(::mount(nullptr, QFile::encodeName(m_media).constData(), nullptr,
                MS_REMOUNT | MS_RDONLY, nullptr)
        == 0);

    o.SN = 6;
    QCOMPARE(cFileManager::reportWrite(
                 cFactoryParamsFile::write(path, &o), "Ошибка записи в файл конфигурации"),
        1);
    QCOMPARE(log.entries(),
        (QList<LogCapture::Entry> { { "Ошибка записи в файл конфигурации", 8, 0 } }));
    cSystemOptions back;
    QCOMPARE(cFactoryParamsFile::read(path, &back), 0);
    QCOMPARE(back.SN, 5);
}

QTEST_GUILESS_MAIN(tst_settingsmedia)
#include "tst_settingsmedia.moc"
