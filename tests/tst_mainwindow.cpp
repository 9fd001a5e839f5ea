/*
 * Runs a real MainWindow through start-up and shutdown in a temporary root folder and checks what
 * it shows, publishes, logs and deletes. Construction leaves a splash as the central view with
 * header and footer hidden; Init runs later from the event loop. The diagram view normally takes
 * over once both Init and the splash have ended, but a view request after Init brings that
 * forward. The tests force these orders by invoking slots by name or emitting remoteServer's
 * signal, then poll isStartupDone() or ftpServer(). Each test declares TempRoot before its window,
 * so the folder outlives the window.
 */
#include "Archive/cArchivator.h"
#include "CommunicatePC/FtpDeviceKey.h"
#include "CommunicatePC/FtpServer.h"
#include "CommunicatePC/remoteControlServer.h"
#include "Core/cLogger.h"
#include "Core/registry.h"
#include "FirstLoadForm.h"
#include "mainwindow.h"
#include "support/EventTurns.h"
#include "support/TempRoot.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QtTest>

namespace {

// Uses isHidden() rather than isVisible(), because a child of a window that was never shown is not
// visible even when nothing has hidden it, and most tests here never call show(). Both names must
// exist in the window, as the pointers are dereferenced directly.
bool headerShown(MainWindow& w)
{
    return !w.findChild<QWidget*>("header")->isHidden()
        && !w.findChild<QWidget*>("footer")->isHidden();
}

QStringList loggedTexts()
{
    // Entries may still be queued in the logger, so they are written out before being read back.
    myLogger->writeMess();
    QStringList texts;
    for (const QJsonValue& v : myLogger->MessRead())
        texts << v.toObject().value("M").toString();
    return texts;
}

} // namespace

class tst_mainwindow : public QObject
{
    Q_OBJECT

private slots:
    void constructedWithSplash();
    void handOverAfterSplashWhenInitFirst();
    void handOverWhenSplashEndsBeforeInit();
    void earlyViewRequestHandsOverOnce();
    void viewRequestBeforeInitIgnored();
    void ftpPublishesArchiveFolder_data();
    void ftpPublishesArchiveFolder();
    void shutdownLogsEnd();
    void staleSettingsTemporariesRemoved();
};

void tst_mainwindow::constructedWithSplash()
{
    TempRoot root;
    MainWindow w;
    QCOMPARE(w.objectName(), QStringLiteral("MainWindow"));
    QVERIFY(!headerShown(w));
    QVERIFY(qobject_cast<FirstLoadForm*>(w.centralView()));
    QVERIFY(!w.findChild<QWidget*>("widgetMain"));
    // The global server is a child of the window, so Qt deletes it together with the window.
    QVERIFY(remoteServer && remoteServer->parent() == &w);
    QVERIFY(myLogger);
    QCOMPARE(datestrings.size(), 7);
    QCOMPARE(timestrings.size(), 3);
    QCOMPARE(w.windowTitle(), QStringLiteral("VELMAR"));
    QVERIFY(loggedTexts().contains(QStringLiteral("Программа запущена")));
    MainWindow second; // the format lists are not doubled
    QCOMPARE(datestrings.size(), 7);
    QCOMPARE(timestrings.size(), 3);
}

void tst_mainwindow::handOverAfterSplashWhenInitFirst()
{
    TempRoot root;
    MainWindow w;
    w.show();
    // The wait keeps processing events, which is what lets Init and the splash advance; 20 s is
    // only the upper limit.
    QTRY_VERIFY_WITH_TIMEOUT(w.isStartupDone(), 20000);
    QVERIFY(headerShown(w));
    QVERIFY(!w.findChild<FirstLoadForm*>());
    QCOMPARE(w.centralView()->objectName(), QStringLiteral("graphViewWidget"));
    QVERIFY(w.archivator() && w.archivator()->isStarted());
    QVERIFY(!w.findChild<QLabel*>("date_label")->text().isEmpty());
    QVERIFY(systemOptions.startTime.date() == QDate::currentDate());
    QVERIFY(loggedTexts().contains(QStringLiteral("Инициализация завершена")));
}

void tst_mainwindow::handOverWhenSplashEndsBeforeInit()
{
    TempRoot root;
    MainWindow w;
    // loadEnd before Init has run: the main window polls every 100 ms.
    QVERIFY(QMetaObject::invokeMethod(&w, "tickLoadWidget"));
    // The slot ran directly and no event has been processed since construction, so Init cannot
    // have run: the splash must stay up.
    QVERIFY(!w.isStartupDone());
    QVERIFY(qobject_cast<FirstLoadForm*>(w.centralView()));
    QTRY_VERIFY_WITH_TIMEOUT(w.isStartupDone(), 20000);
    QVERIFY(headerShown(w));
    // The pointer is kept to compare identity: a second hand-over that built a new view would show
    // up as a different widget.
    QWidget* first = w.centralView();
    QVERIFY(w.archivator()->isStarted());
    // Later ticks and view requests change nothing.
    QVERIFY(QMetaObject::invokeMethod(&w, "tickLoadWidget"));
    QVERIFY(QMetaObject::invokeMethod(&w, "selectWidgetDiagram"));
    // What they post runs in the next turns.
    EventTurns::drain();
    QCOMPARE(w.centralView(), first);
}

void tst_mainwindow::earlyViewRequestHandsOverOnce()
{
    TempRoot root;
    MainWindow w;
    // QPointer turns null when the splash is really deleted, which a failed findChild alone would
    // not prove.
    QPointer<FirstLoadForm> splash = w.findChild<FirstLoadForm*>();
    QVERIFY(splash);
    QTRY_VERIFY_WITH_TIMEOUT(w.ftpServer(), 20000); // Init has run
    // The case needs Init done and the splash still running; if both have already ended, the early
    // request can no longer be staged.
    if (w.isStartupDone())
        QSKIP("the splash ended before the check on this machine");
    // A PC asks for a redraw before the splash has ended.
    emit remoteServer->updateVisual();
    QTRY_VERIFY_WITH_TIMEOUT(w.isStartupDone(), 20000);
    QVERIFY(headerShown(w));
    QVERIFY(w.archivator()->isStarted());
    QWidget* first = w.centralView();
    QVERIFY(!w.findChild<FirstLoadForm*>());
    // The splash is gone, so its end can never come; what the hand-over
    // posted runs in the next turns.
    QTRY_VERIFY(splash.isNull());
    EventTurns::drain();
    QCOMPARE(w.centralView(), first);
    QVERIFY(headerShown(w));
}

void tst_mainwindow::viewRequestBeforeInitIgnored()
{
    TempRoot root;
    MainWindow w;
    QVERIFY(QMetaObject::invokeMethod(&w, "selectWidgetDiagram"));
    QVERIFY(qobject_cast<FirstLoadForm*>(w.centralView()));
    QVERIFY(!headerShown(w));
    // The ignored request must not block the ordinary hand-over, which still has to come.
    QTRY_VERIFY_WITH_TIMEOUT(w.isStartupDone(), 20000);
    QVERIFY(headerShown(w));
}

void tst_mainwindow::ftpPublishesArchiveFolder_data()
{
    QTest::addColumn<bool>("sdCard");
    QTest::newRow("internal") << false;
    QTest::newRow("SD card") << true;
}

void tst_mainwindow::ftpPublishesArchiveFolder()
{
    QFETCH(bool, sdCard);
    TempRoot root;
    // A block device folder under the root stands for an inserted card. It must exist before the
    // window is made, since the archive folder is chosen during start-up: with it the root is
    // /sdcard/archive/ under the temporary root, without it ./archive/.
    if (sdCard)
        QVERIFY(QDir().mkpath(root.file("/sys/block/mmcblk0")));
    MainWindow w;
    QTRY_VERIFY_WITH_TIMEOUT(w.ftpServer(), 20000);
    QCOMPARE(w.ftpServer()->rootFolder(),
        sdCard ? root.file("/sdcard/archive/") : QStringLiteral("./archive/"));
    QCOMPARE(w.ftpServer()->port(), 21);
    QVERIFY(w.ftpServer()->isReadOnly());
    QVERIFY(!w.ftpServer()->onlyOneIpAllowed());
    // The device's own key, made at this first start by the server's own
    // thread, beside the program.
    QTRY_VERIFY_WITH_TIMEOUT(w.ftpServer()->isTlsReady(), 30000);
    const FtpTlsSettings tls = w.ftpServer()->tlsSettings();
    QVERIFY(tls.isComplete());
    QCOMPARE(QFileInfo(tls.ftpKeyFile).absolutePath(), root.file("ssl"));
    QVERIFY(root.read("ssl/ftp-key.pem").contains("ENCRYPTED PRIVATE KEY"));
    // The key must lie outside the published folder, or FTP clients could download it.
    QVERIFY(!FtpDeviceKey::isInside(tls.ftpKeyFile, w.ftpServer()->rootFolder()));
}

void tst_mainwindow::shutdownLogsEnd()
{
    TempRoot root;
    {
        // The inner scope destroys the window, and so runs its shutdown, while the root still
        // exists and Log.txt can be read.
        MainWindow w;
        QTRY_VERIFY_WITH_TIMEOUT(w.isStartupDone(), 20000);
    }
    QVERIFY(root.read("Log.txt").contains("Завершение программы"));
}

// A kill in the middle of settings writes left their temporaries: they are
// gone once the window is built, before the settings are read.
void tst_mainwindow::staleSettingsTemporariesRemoved()
{
    TempRoot root;
    const QStringList stale { "options.txt.tmp", "options.txt.backup.tmp", "systemoptions.txt.tmp",
        "Defaults/.saving/systemoptions.txt" };
    for (const QString& name : stale)
        QVERIFY(root.write(name, "{"));
    // An unrelated .tmp file must survive, which shows that the clean-up does not simply take
    // everything with that suffix.
    QVERIFY(root.write(QStringLiteral("notes.tmp"), "kept"));
    MainWindow w;
    // No event loop has run yet, so the removal must have happened inside the constructor.
    for (const QString& name : stale)
        QVERIFY2(!QFileInfo::exists(root.file(name)), qPrintable(name));
    QVERIFY(!QFileInfo::exists(root.file(QStringLiteral("Defaults/.saving"))));
    QCOMPARE(root.read(QStringLiteral("notes.tmp")), QByteArray("kept"));
}

QTEST_MAIN(tst_mainwindow)
#include "tst_mainwindow.moc"
