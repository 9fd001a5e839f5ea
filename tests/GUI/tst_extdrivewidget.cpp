/*
 * Clicks the buttons of the external drive page and checks what reaches a stick, which here is a
 * folder inside a temporary root. init() lays out the root with a device folder, a mount folder
 * and small settings files before it builds the page; cleanup() takes these down and restores the
 * global systemOptions. TestPage records messages and questions in lists, so a test compares texts
 * instead of facing a dialog. Settings copies are finished when the click returns, while archive
 * copies run as a cStickCopyJob on another thread, so those tests wait for the closing message
 * with a timeout.
 */
#include "Access/cExpertAccess.h"
#include "Channels/ChannelOptions.h"
#include "Core/Metka.h"
#include "Core/registry.h"
#include "Drivers/cClock.h"
#include "GUI/ExtDriveWidget.h"
#include "GUI/dMenu.h"
#include "Settings/cChannelsSettingsFile.h"
#include "Settings/cFileManager.h"
#include "Settings/cSystemOptionsFile.h"
#include "Usb/cStickCopyJob.h"
#include "support/AccessRegistry.h"
#include "support/LogCapture.h"
#include "support/RegistryCleanup.h"
#include "support/SetpointRig.h"
#include "support/TempRoot.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>

namespace {
const QString archiveSaved = QStringLiteral("Архив успешно сохранён на указанном носителе.");
// 64 * 1048576 = 67108864 bytes. The shift is done in int, where this result still fits, and is
// widened to qint64 afterwards.
const qint64 bigSize = 64 << 20;

// The same text is expected for a pulled stick, a refused folder name, a missing source and a
// failed sync. Some archive tests compare only the end of the message with it, which leaves room
// for other text in front.
const QString stickError = QStringLiteral(
    "Ошибка! Пожалуйста, проверьте доступность носителя и файлов настроек\nУбедитесь, что "
    "формат файловой системы носителя соответствует FAT32");

// The page with its boxes caught: messages are collected, questions answered.
class TestPage : public ExtDriveWidget
{
public:
    using ExtDriveWidget::ExtDriveWidget;
    // Grows in the order of display until a test clears it. A test that acts twice must clear it,
    // compare the whole list or look at last().
    QStringList messages;
    QStringList questions;
    // Given to every question until a test changes it, so tests that don't set it take the "yes"
    // path.
    bool answer = true;
    // Must be set before the click that starts the copy. Lambdas stored here may capture locals by
    // reference, so those locals have to outlive the job.
    std::function<void(cStickCopyJob*)> onCopy;

protected:
    void showMessage(const QString& text) override { messages << text; }
    // Gives the test the job while the page is starting it, the moment to install a step hook that
    // the worker will then call.
    void copyStarting(cStickCopyJob* job) override
    {
        // Calling an empty std::function throws std::bad_function_call, and most tests leave
        // onCopy unset.
        if (onCopy)
            onCopy(job);
    }
    bool askQuestion(const QString& text) override
    {
        questions << text;
        return answer;
    }
};
} // namespace

// Qt Test runs each private slot between init() and cleanup(), in the order of declaration. A slot
// ending in _data isn't a test: it supplies the rows for the slot it is named after, which runs
// once per row.
class tst_extdrivewidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pageAtStart();
    void menuHostsThePageAndBackCloses();
    void exports_data();
    void exports();
    void exportFailures_data();
    void exportFailures();
    void settingsExportWritesEveryFile();
    void markerArchiveExport();
    void archiveExportStopsWhenStickPulled();
    void archiveExportSyncsBeforeItEnds();
    void archiveExportFailsWithoutSync();
    void archiveExportDecidedByChannelSettings_data();
    void archiveExportDecidedByChannelSettings();
    void backCancelsArchiveExport();
    void steelCopyOffTheGuiThread();
    void systemImportApplies();
    void systemImportRefusesBadLineSettings();
    void systemImportFitsChannelPeriods();
    void folderFieldOpensKeyboard();
    void systemImportUnparseableChangesNothing();
    void systemImportNetworkQuestion();
    void channelImport();
    void channelImportUnparseableKeepsFile();
    void markerImport();
    void markerImportDeclinedOrMissing();

private:
    void click(const char* button);
    // Full path of a file in the page's export folder. The folder name must agree with the text
    // that pageAtStart() expects in nameDirOnDrive; its 25 equals the SN set in init().
    QString stick(const QString& file) const { return m_root->file("/udisk/Ravelstock25/" + file); }

    std::unique_ptr<TempRoot> m_root;
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<TestPage> m_page;
    // Set only by the steel test. cClock is given the raw pointer, so it must be detached before
    // this object goes.
    std::unique_ptr<cManualClock> m_clock;
    // Copy of the global options taken at the start of init(), the source for putting them back in
    // cleanup().
    cSystemOptions m_savedOptions;
};

// The order counts: options, login and the device folder must be in place before the page is
// built, because the page lists the stick it finds at construction.
void tst_extdrivewidget::init()
{
    m_savedOptions = systemOptions;
    systemOptions.SN = 25;
    systemOptions.TypeRavelstock = 0;
    systemOptions.ethernet0 = m_savedOptions.ethernet0;
    m_root = std::make_unique<TempRoot>();
    m_log = std::make_unique<LogCapture>();
    // cleanup() replaces this login with the ordinary name and 0, so it doesn't carry over into
    // the next test.
    testAccess()->setPanelLogin({ QStringLiteral("factory"), 255 });
    // This folder is what makes the stick present. Tests pull the stick by removing it, while the
    // mount folder under /udisk stays.
    QVERIFY(QDir().mkpath(m_root->file("/sys/block/sda")));
    QVERIFY(QDir().mkpath(m_root->file("/udisk")));
    // The relative path ends up in the temporary root, where exports() looks for the same file, so
    // m_root has to be created before this write.
    QVERIFY(cSystemOptionsFile::write("./systemoptions.txt", &systemOptions) == 0);
    // The files that exports() copies must stay longer than 5 bytes, since that test tells a fresh
    // copy from the 5 byte "stale" file by its size.
    QVERIFY(m_root->write("factoryparams.txt", "{\"SN\":25}"));
    QVERIFY(m_root->write("appoptions.txt", "{\"app\":1}"));
    QVERIFY(m_root->write("options.txt", "{\"opt\":1}"));
    QVERIFY(m_root->write("Log.txt", "{\"M\":\"x\"}\n"));
    QVERIFY(m_root->write("metkaoptions.txt", "{\"Fields\":[]}"));
    m_page = std::make_unique<TestPage>();
}

// Runs after failed tests too, so it can't count on how far a test got; resetting an empty pointer
// does nothing. The page goes first, while the clock, the registry objects and the folder it was
// used with still exist.
void tst_extdrivewidget::cleanup()
{
    m_page.reset();
    // Detached before m_clock is destroyed, otherwise cClock would keep a pointer to a dead
    // object.
    cClock::setInstance(nullptr);
    m_clock.reset();
    deleteRegistryObjects();
    // qDeleteAll() frees the objects but leaves their pointers in the list, so the list must be
    // cleared as well.
    qDeleteAll(listUserField);
    listUserField.clear();
    m_log.reset();
    m_root.reset();
    testAccess()->setPanelLogin({ cExpertAccess::ordinaryName(), 0 });
    systemOptions = m_savedOptions;
    systemOptions.ethernet0 = m_savedOptions.ethernet0;
    systemOptions.ChannelSettingsLock = m_savedOptions.ChannelSettingsLock;
    systemOptions.GroupChangeCycle = m_savedOptions.GroupChangeCycle;
}

// A missing button fails the test but returns only from this helper, so the caller runs on to its
// next check. QPushButton::click() does nothing on a disabled button, which a test would notice
// only by the message that doesn't come.
void tst_extdrivewidget::click(const char* button)
{
    auto* b = m_page->findChild<QPushButton*>(button);
    QVERIFY2(b, button);
    b->click();
}

void tst_extdrivewidget::pageAtStart()
{
    QCOMPARE(m_page->objectName(), QStringLiteral("extDriveWidget"));
    QCOMPARE(m_page->size(), QSize(743, 585));
    QCOMPARE(
        m_page->findChild<QLineEdit*>("nameDirOnDrive")->text(), QStringLiteral("Ravelstock25"));
    auto* drives = m_page->findChild<QComboBox*>("comboDrives");
    // The stick present at construction is listed at once.
    QCOMPARE(drives->count(), 1);
    // The item's data is the bare device name, the same as the folder made under /sys/block in
    // init().
    QCOMPARE(drives->currentData().toString(), QStringLiteral("sda"));
    // Only the text around the size is compared; the number itself is left open.
    QVERIFY(drives->currentText().startsWith(QStringLiteral("USB накопитель (")));
    QVERIFY(drives->currentText().endsWith(QStringLiteral("Gb)")));
    // isHidden() reports an explicit hide. The page isn't shown in this test, so isVisible() would
    // be false for every child and prove nothing.
    QVERIFY(m_page->findChild<QProgressBar*>("progressBarLoadFiles")->isHidden());
    auto* period = m_page->findChild<QComboBox*>("periodArchiveToDrive");
    QCOMPARE(period->count(), 5);
    // Other tests pick this entry as setCurrentIndex(4) to get files of 2024 copied whatever the
    // current date is. Reordering the periods would break them.
    QCOMPARE(period->itemText(4), QStringLiteral("ВСЕ"));
    QVERIFY(!m_page->findChild<QCheckBox*>("decodeCheckBox")->isHidden());
}

// Uses the page as the menu creates it, not m_page, and checks that Back leads the menu to its
// system page.
void tst_extdrivewidget::menuHostsThePageAndBackCloses()
{
    dMenu menu;
    // Calls the slot by its name through the meta-object, so it needn't be public. The result is
    // false if no such slot exists.
    QVERIFY(QMetaObject::invokeMethod(&menu, "on_bExtMemory_clicked"));
    QCOMPARE(menu.currentPage(), int(dMenu::PageHost));
    QCOMPARE(menu.title(), QStringLiteral("НАКОПИТЕЛИ"));
    // QPointer turns null when the page is deleted, which the last check waits for: the deletion
    // may come only after the click has returned.
    QPointer<QWidget> page = menu.hostedWidget();
    QVERIFY(page);
    QCOMPARE(page->objectName(), QStringLiteral("extDriveWidget"));
    page->findChild<QPushButton*>("bBackExternalDrive")->click();
    QCOMPARE(menu.title(), QStringLiteral("СИСТЕМА"));
    QTRY_VERIFY(!page);
}

// The message column is the start of the expected text, not the whole of it. For the channels it
// ends before the folder path, which is known only at run time and is added in exports().
void tst_extdrivewidget::exports_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("logText");

    QTest::newRow("system") << "bSaveSysToDrive"
                            << "systemoptions.txt"
                            << "Настройки успешно сохранены на указанном носителе\nПуть к файлу: "
                               "/Ravelstock25/systemoptions.txt"
                            << "Копирование системных настроек на внешний носитель";
    QTest::newRow("channels") << "bSaveChanToDrive"
                              << "options.txt"
                              << "Настройки каналов успешно сохранены на носителе\nДиректория: "
                              << "Настройки каналов успешно скопированы на внешний носитель";
    QTest::newRow("log") << "bSaveMesToDrive"
                         << "Log.txt"
                         << "Журнал событий успешно сохранён на указанном носителе\nПуть к файлу: "
                            "/Ravelstock25/Log.txt"
                         << "Журнал событий скопирован на внешний носитель";
    QTest::newRow("marker settings")
        << "bSaveUserFieldMetka"
        << "metkaoptions.txt"
        << "Настройки метки успешно сохранены на указанном носителе\nПуть к файлу: "
           "/Ravelstock25/metkaoptions.txt"
        << "Настройки метки скопированы на внешний носитель";
}

void tst_extdrivewidget::exports()
{
    QFETCH(QString, button);
    QFETCH(QString, file);
    QFETCH(QString, message);
    QFETCH(QString, logText);
    // stick() gives a full path while TempRoot::write() is used here with a path below the root,
    // so the root's length is cut off the front. The old file shows that an export replaces what
    // is already there.
    QVERIFY(m_root->write(stick(file).mid(m_root->path().size()), "stale"));
    click(qPrintable(button));
    QCOMPARE(m_page->messages.size(), 1);
    QVERIFY2(m_page->messages.first().startsWith(message), qPrintable(m_page->messages.first()));
    // The only row whose message ends in the full folder path, so here the whole text can be
    // compared.
    if (button == "bSaveChanToDrive")
        QCOMPARE(m_page->messages.first(), message + m_root->file("/udisk/Ravelstock25/"));
    // The log export carries the entries logged just before.
    if (button != "bSaveMesToDrive")
        QCOMPARE(QFile(stick(file)).size(), QFile(m_root->file(file)).size());
    // "stale" is 5 bytes long, so a larger file can't be the one planted above. For the log this
    // is the only check on size.
    QVERIFY(QFile(stick(file)).size() > 5);
    // The successful operations in these tests are looked up in the log with 2 and 5, the failed
    // ones with 2 and 0.
    QVERIFY(m_log->contains(logText, 2, 5));
}

// The values "pulled", "missing" and "folder" name a fault to set up; the other two are typed into
// the folder field as they stand.
void tst_extdrivewidget::exportFailures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("stick pulled") << "pulled";
    QTest::newRow("parent folder") << "../x";
    QTest::newRow("nested folder") << "a/b";
    QTest::newRow("source missing") << "missing";
    QTest::newRow("folder in the way") << "folder";
}

void tst_extdrivewidget::exportFailures()
{
    QFETCH(QString, fault);
    // Each fault is set up after the page was built, so the stick is already in the list and only
    // the click can discover the trouble.
    if (fault == "pulled")
        QVERIFY(QDir(m_root->file("/sys/block/sda")).removeRecursively());
    else if (fault == "missing")
        QVERIFY(QFile::remove(m_root->file("systemoptions.txt")));
    else if (fault == "folder")
        QVERIFY(m_root->write(stick("systemoptions.txt/keep").mid(m_root->path().size()), "x"));
    else
        m_page->findChild<QLineEdit*>("nameDirOnDrive")->setText(fault);
    click("bSaveSysToDrive");
    QCOMPARE(m_page->messages, QStringList { stickError });
    QVERIFY(m_log->contains(
        "Ошибка при попытке копирования системных настроек на внешний носитель", 2, 0));
    // From /udisk the name "../x" leads to /x in the temporary root. Both places are checked, so
    // neither following the dots nor dropping them goes unnoticed.
    QVERIFY(!QFileInfo::exists(m_root->file("/udisk/x")));
    QVERIFY(!QFileInfo::exists(m_root->file("/x")));
    // The copy is written under a ".part" name first; a failed export must not leave that file
    // behind.
    QVERIFY(!QFileInfo::exists(stick("systemoptions.txt.part")));
    // The folder occupying the file's name must survive together with its content: the export may
    // fail but not clear the way.
    if (fault == "folder")
        QVERIFY(QFileInfo::exists(stick("systemoptions.txt/keep")));
    else
        QVERIFY(!QFileInfo::exists(stick("systemoptions.txt")));
}

void tst_extdrivewidget::settingsExportWritesEveryFile()
{
    // Called directly, without a button: 0 is success, and archiveExportDecidedByChannelSettings()
    // shows 1 for a missing channel settings file.
    QCOMPARE(m_page->saveSettingsToDrive(), 0);
    for (const char* f :
        { "factoryparams.txt", "systemoptions.txt", "appoptions.txt", "options.txt" })
        QVERIFY2(QFileInfo(stick(f)).isFile(), f);
}

void tst_extdrivewidget::markerArchiveExport()
{
    // The export reads the four field names; the fixture's empty "Fields" is code 8.
    QVERIFY(m_root->write("metkaoptions.txt",
        "{\"Fields\":[{\"Name\":\"a\"},{\"Name\":\"b\"},{\"Name\":\"c\"},{\"Name\":\"d\"}]}"));
    // The record has an ID, a time and a date but no value for any of the four named fields.
    QVERIFY(m_root->write(
        "metkaarchive.txt", "{\"ID\":\"1\",\"T\":\"10:00:00\",\"D\":\"15.12.2026\"}\n"));
    click("bSaveArchiveMetka");
    QTRY_COMPARE(m_page->messages.size(), 1);
    QVERIFY2(m_page->messages.first().contains("/Ravelstock25/metkaarchive.csv"),
        qPrintable(m_page->messages.first()));
    // After the date come five semicolons: one closes the date, the other four are the empty
    // fields a to d. endsWith() leaves open what stands before "a" in the heading.
    QVERIFY(m_root->read("/udisk/Ravelstock25/metkaarchive.csv")
                .endsWith("a;b;c;d;\n1;10:00:00;15.12.2026;;;;;\n"));
    QVERIFY(m_log->contains("Архив меток скопирован на внешний носитель", 2, 5));

    m_page->messages.clear();
    QVERIFY(QDir(m_root->file("/sys/block/sda")).removeRecursively());
    // Without a stick the export is refused inside the click, so the message is compared at once
    // and not waited for.
    click("bSaveArchiveMetka");
    QCOMPARE(m_page->messages, QStringList { stickError });
}

void tst_extdrivewidget::archiveExportStopsWhenStickPulled()
{
    auto* button = m_page->findChild<QPushButton*>("bSaveArchiveToDrive");
    auto* bar = m_page->findChild<QProgressBar*>("progressBarLoadFiles");
    // The settings go first, then the archive folder.
    QVERIFY(QDir().mkpath(m_root->file("archive/data")));
    click("bSaveArchiveToDrive");
    // Checked right after the click, with no events processed in between: the settings and the
    // archive folder are made before the click returns, and the button stays locked while the job
    // runs.
    QVERIFY(QFileInfo(stick("options.txt")).isFile());
    QVERIFY(QFileInfo(stick("archive")).isDir());
    QVERIFY(!button->isEnabled());
    QVERIFY(!bar->isHidden());
    // Still no event loop since the click, so whatever reaches the page through the event queue
    // arrives after the stick has gone.
    QVERIFY(QDir(m_root->file("/sys/block/sda")).removeRecursively());
    QTRY_COMPARE_WITH_TIMEOUT(m_page->messages.size(), 1, 30000);
    QVERIFY2(m_page->messages.first().endsWith(stickError), qPrintable(m_page->messages.first()));
    QVERIFY(button->isEnabled());
    QVERIFY(bar->isHidden());

    // No stick at the click: the page is back at once, with the reason.
    m_page->messages.clear();
    click("bSaveArchiveToDrive");
    QCOMPARE(m_page->messages, QStringList { stickError });
    QVERIFY(button->isEnabled());
    QVERIFY(bar->isHidden());
}

// The operator may pull the stick once told the copy is done: the copies
// are synced to it before the end is signalled.
void tst_extdrivewidget::archiveExportSyncsBeforeItEnds()
{
    QVERIFY(m_root->write("archive/data/2024_03_05-10.dat", "hour"));
    // The log must start without an earlier "sync", or the check below could pass on an old line.
    // A failed remove() is accepted only if there is no file to remove.
    QVERIFY(QFile::remove(m_root->file("commands.log"))
        || !QFile::exists(m_root->file("commands.log")));
    // Stays -1 if the signal never comes; 0 means it came without a sync in the log and 1 with
    // one. It is atomic because the signal may be emitted on another thread.
    QAtomicInt syncedAtEnd(-1);
    // The direct connection reads the command log at the moment of the signal, in the emitting
    // thread. A queued one would look later and could find a sync that was run too late.
    connect(
        m_page.get(), &ExtDriveWidget::copyCompliteSignal, this,
        [this, &syncedAtEnd] {
            QFile log(m_root->file("commands.log"));
            syncedAtEnd = log.open(QIODevice::ReadOnly) && log.readAll().contains("sync\n") ? 1 : 0;
        },
        Qt::DirectConnection);
    click("bSaveArchiveToDrive");
    QTRY_COMPARE_WITH_TIMEOUT(m_page->messages.size(), 1, 30000);
    QCOMPARE(syncedAtEnd.loadAcquire(), 1);
}

// A failed "sync" leaves the copies unsure: no success.
void tst_extdrivewidget::archiveExportFailsWithoutSync()
{
    QVERIFY(m_root->write("archive/data/2024_03_05-10.dat", "hour"));
    // Makes the sync command end with exit code 1 although the files themselves can be copied.
    QVERIFY(m_root->write("commands.replies/sync.exit", "1"));
    // The file is from 2024, so the entry for the whole archive is chosen to have something to
    // copy.
    m_page->findChild<QComboBox*>("periodArchiveToDrive")->setCurrentIndex(4);
    click("bSaveArchiveToDrive");
    QTRY_COMPARE_WITH_TIMEOUT(m_page->messages.size(), 1, 60000);
    QVERIFY2(m_page->messages.first().endsWith(stickError), qPrintable(m_page->messages.first()));
    QVERIFY(m_log->contains("Ошибка при попытке копирования архива на внешний носитель", 2, 0));
    // The failure must replace the success entry, not just be logged beside it.
    QVERIFY(!m_log->contains("Архив скопирован на внешний носитель", 2, 5));
    QVERIFY(m_page->findChild<QPushButton*>("bSaveArchiveToDrive")->isEnabled());
}

// goesOn tells whether the archive export is expected to finish although the named source file is
// missing.
void tst_extdrivewidget::archiveExportDecidedByChannelSettings_data()
{
    QTest::addColumn<QString>("missing");
    QTest::addColumn<bool>("goesOn");
    QTest::newRow("factory parameters") << "factoryparams.txt" << true;
    QTest::newRow("system settings") << "systemoptions.txt" << true;
    QTest::newRow("application settings") << "appoptions.txt" << true;
    QTest::newRow("channel settings") << "options.txt" << false;
}

// Only the channel settings copy decides whether the archive follows.
void tst_extdrivewidget::archiveExportDecidedByChannelSettings()
{
    QFETCH(QString, missing);
    QFETCH(bool, goesOn);
    // The source stays missing for both the direct call and the click below.
    QVERIFY(QFile::remove(m_root->file(missing)));
    QCOMPARE(m_page->saveSettingsToDrive(), goesOn ? 0 : 1);
    // Removes what the direct call copied, so the files found later can only come from the click.
    QVERIFY(QDir(stick("")).removeRecursively());

    auto* button = m_page->findChild<QPushButton*>("bSaveArchiveToDrive");
    auto* bar = m_page->findChild<QProgressBar*>("progressBarLoadFiles");
    click("bSaveArchiveToDrive");
    if (goesOn) {
        QTRY_COMPARE_WITH_TIMEOUT(m_page->messages.size(), 1, 60000);
        QCOMPARE(m_page->messages.first(), archiveSaved);
        QVERIFY(QFileInfo(stick("archive")).isDir());
        QVERIFY(QFileInfo(stick("options.txt")).isFile());
        QVERIFY(!QFileInfo::exists(stick(missing)));
    } else {
        // The refusal comes within the click: no waiting, no archive folder and no job left on the
        // page.
        QCOMPARE(m_page->messages, QStringList { stickError });
        QVERIFY(m_log->contains(
            "Ошибка при попытке копирования файла настроек каналов на внешний носитель", 2, 0));
        QVERIFY(!QFileInfo::exists(stick("archive")));
        QVERIFY(m_page->copyJob() == nullptr);
    }
    QVERIFY(button->isEnabled());
    QVERIFY(bar->isHidden());
}

// Back during a long copy returns at once; the copy winds down without the
// page and leaves no short file under the real name; the next export works.
void tst_extdrivewidget::backCancelsArchiveExport()
{
    const QString hour = QStringLiteral("archive/data/2024_03_04-09.dat");
    QVERIFY(m_root->write(hour, "head"));
    // The file is written short and then stretched to 64 MiB, which saves building that much data
    // in memory.
    QVERIFY(QFile(m_root->file(hour)).resize(bigSize));
    // On the stick the file lies directly in "archive"; the "data" level of the source path is
    // dropped.
    const QString onStick = stick("archive/2024_03_04-09.dat");
    m_page->findChild<QComboBox*>("periodArchiveToDrive")->setCurrentIndex(4);

    // The two semaphores form a handshake: the worker releases inCopy once it stands in the middle
    // of the file and waits on mayGo until the test lets it continue.
    QSemaphore inCopy;
    QSemaphore mayGo;
    std::atomic<bool> held { false };
    QPointer<cStickCopyJob> job;
    // The hook runs on the worker thread and uses these locals by reference, so the test must not
    // end before the job is gone; the wait for a null job below sees to that.
    m_page->onCopy = [&](cStickCopyJob* j) {
        job = j;
        j->setStepHook([&](const cStickCopyJob::Item&, qint64 bytes) {
            // exchange() returns the old value, so only the first step with bytes gets through:
            // false there, true on every later one. Without it the worker would stop again at the
            // next step with nobody to release it.
            if (bytes > 0 && !held.exchange(true)) {
                inCopy.release();
                mayGo.acquire();
            }
        });
    };
    QSignalSpy back(m_page.get(), &ExtDriveWidget::back);
    click("bSaveArchiveToDrive");
    // Blocks this thread without processing events, with a limit of 60 s so that a copy that never
    // starts fails the test instead of hanging it.
    QVERIFY(inCopy.tryAcquire(1, 60000));
    QVERIFY(job);
    QCOMPARE(m_page->copyJob(), job.data());
    QVERIFY(job->workerThread() != QThread::currentThread());

    // The worker is waiting on mayGo, which this same thread releases later. If Back waited for
    // the copy to end, the test would lock up here.
    click("bBackExternalDrive");
    // The worker is still held in the middle of the file.
    QCOMPARE(back.size(), 1);
    QCOMPARE(job->state(), cStickCopyJob::State::Cancelling);
    QVERIFY(QFileInfo::exists(onStick + ".part"));
    // The page is destroyed while the worker is still held, so the job has to live on without it.
    // Releasing the worker first would no longer test that.
    m_page.reset(); // the menu takes the page down
    mayGo.release();
    // The pointer turns null when the job deletes itself or is deleted, which needs events
    // processed here. Only then is the state of the files on the stick final.
    QTRY_VERIFY_WITH_TIMEOUT(!job, 60000);
    QVERIFY(!QFileInfo::exists(onStick));
    QVERIFY(!QFileInfo::exists(onStick + ".part"));
    QVERIFY(m_log->contains("Копирование на внешний носитель прервано", 2, 0));

    m_page = std::make_unique<TestPage>();
    m_page->findChild<QComboBox*>("periodArchiveToDrive")->setCurrentIndex(4);
    click("bSaveArchiveToDrive");
    QTRY_COMPARE_WITH_TIMEOUT(m_page->messages.size(), 1, 60000);
    QCOMPARE(m_page->messages.first(), archiveSaved);
    // The full size under the real name shows that the cancelled copy left nothing that shortens
    // or blocks the next one.
    QCOMPARE(QFileInfo(onStick).size(), bigSize);
    QVERIFY(!QFileInfo::exists(onStick + ".part"));
}

void tst_extdrivewidget::steelCopyOffTheGuiThread()
{
    // A fixed noon keeps the limits of the period independent of the real date. Counted from 15
    // December, the file of the 9th is six days old and is copied; the one of the 8th is seven
    // days old and is not.
    m_clock = std::make_unique<cManualClock>(QDateTime(QDate(2026, 12, 15), QTime(12, 0)));
    cClock::setInstance(m_clock.get());
    systemOptions.TypeRavelstock = 1;
    // The page from init() was built with TypeRavelstock 0, so a new one is built after the
    // change.
    m_page = std::make_unique<TestPage>();
    QVERIFY(m_root->write("steeloptions.txt", "{\"steel\":1}"));
    QVERIFY(m_root->write("archive/steel_A-2026_12_15-10_00_00.json", "today"));
    QVERIFY(m_root->write("archive/steel_A-2026_12_09-10_00_00.json", "six days ago"));
    QVERIFY(m_root->write("archive/steel_A-2026_12_08-10_00_00.json", "seven days ago"));
    auto* period = m_page->findChild<QComboBox*>("periodArchiveToDrive");
    period->setCurrentIndex(1);
    QCOMPARE(period->currentText(), QStringLiteral("ЗА НЕДЕЛЮ"));
    // Null until the hook sees a step, so the test can tell "never called" from "called on the GUI
    // thread".
    std::atomic<QThread*> copier { nullptr };
    m_page->onCopy = [&copier](cStickCopyJob* j) {
        j->setStepHook([&copier](const cStickCopyJob::Item&, qint64 bytes) {
            // Only steps with a negative byte count are recorded here, whereas
            // backCancelsArchiveExport() stops at a positive one.
            if (bytes < 0)
                copier = QThread::currentThread();
        });
    };
    click("bSaveArchiveToDrive");
    // As with the ordinary archive, the settings are on the stick before the click returns; the
    // wait is for the measurements only.
    QVERIFY(QFileInfo(stick("steeloptions.txt")).isFile());
    QTRY_COMPARE_WITH_TIMEOUT(m_page->messages.size(), 1, 60000);
    QCOMPARE(m_page->messages.first(),
        QStringLiteral(
            "Архивы замеров стали ЗА НЕДЕЛЮ успешно скопированы на указанный носитель\n"));
    QVERIFY(copier.load() != nullptr);
    QVERIFY(copier.load() != QThread::currentThread());
    QCOMPARE(m_root->read("/udisk/Ravelstock25/archive/steel_A-2026_12_15-10_00_00.json"),
        QByteArray("today"));
    QCOMPARE(m_root->read("/udisk/Ravelstock25/archive/steel_A-2026_12_09-10_00_00.json"),
        QByteArray("six days ago"));
    QVERIFY(!QFileInfo::exists(stick("archive/steel_A-2026_12_08-10_00_00.json")));
    QVERIFY(m_log->contains("Архивы замеров стали ЗА НЕДЕЛЮсохранены на внешний носитель", 2, 5));
    QVERIFY(m_page->findChild<QPushButton*>("bSaveArchiveToDrive")->isEnabled());
    QVERIFY(m_page->findChild<QProgressBar*>("progressBarLoadFiles")->isHidden());

    // Nothing in the period: said once, the button back.
    m_page->messages.clear();
    period->setCurrentIndex(0);
    // Five days after the newest file, so the shorter period at index 0 has nothing to copy.
    m_clock->set(QDateTime(QDate(2026, 12, 20), QTime(12, 0)));
    click("bSaveArchiveToDrive");
    QTRY_COMPARE_WITH_TIMEOUT(m_page->messages.size(), 1, 60000);
    QCOMPARE(m_page->messages.first(),
        QStringLiteral("Архивы замеров стали за выбранный период отсутствуют!\n"));
    QVERIFY(m_page->findChild<QPushButton*>("bSaveArchiveToDrive")->isEnabled());
}

void tst_extdrivewidget::systemImportApplies()
{
    cSystemOptions fromStick = systemOptions;
    fromStick.XRange = 3600;
    fromStick.Display = 2;
    // The import doesn't get a folder from an earlier export, so the test makes it before writing
    // the file.
    QVERIFY(QDir().mkpath(stick("")));
    QCOMPARE(cSystemOptionsFile::write(stick("systemoptions.txt"), &fromStick), 0);
    click("bReadSysFromDrive");
    QCOMPARE(m_page->messages, QStringList { "Системные настройки успешно импортированы" });
    // The network values are copied from the running options, and without a difference there is no
    // question.
    QVERIFY(m_page->questions.isEmpty());
    QCOMPARE(systemOptions.XRange, 3600);
    QCOMPARE(systemOptions.Display, 2);
    // Read back from disk, because the import must change both the running options and the stored
    // file.
    cSystemOptions stored;
    QCOMPARE(cSystemOptionsFile::read("./systemoptions.txt", &stored), 0);
    QCOMPARE(stored.XRange, 3600);
    QVERIFY(m_log->contains("Импорт системных настроек с внешнего носителя", 2, 5));
}

void tst_extdrivewidget::systemImportRefusesBadLineSettings()
{
    systemOptions.Modbus.Addr = 17;
    systemOptions.Modbus.Baudrate = 19200;
    systemOptions.Modbus.Parity = 1;
    systemOptions.Modbus.Port = 502;
    systemOptions.ModbusMaster.Baudrate = 38400;
    systemOptions.ModbusMaster.Parity = 2;
    cSystemOptions fromStick = systemOptions;
    fromStick.XRange = 1800;
    // Port 0 and master parity 9 are the bad values. Address 40 is good in itself, as the second
    // import shows, so its refusal proves that one bad value keeps the whole line from being
    // taken.
    fromStick.Modbus.Port = 0; // no page makes this
    fromStick.Modbus.Addr = 40;
    fromStick.ModbusMaster.Parity = 9;
    QVERIFY(QDir().mkpath(stick("")));
    QCOMPARE(cSystemOptionsFile::write(stick("systemoptions.txt"), &fromStick), 0);
    click("bReadSysFromDrive");
    QCOMPARE(m_page->messages, QStringList { "Системные настройки успешно импортированы" });
    QCOMPARE(systemOptions.XRange, 1800);
    // The whole slave line and the whole master line keep the running values.
    QCOMPARE(int(systemOptions.Modbus.Port), 502);
    QCOMPARE(int(systemOptions.Modbus.Addr), 17);
    QCOMPARE(systemOptions.ModbusMaster.Parity, 2);
    QCOMPARE(systemOptions.ModbusMaster.Baudrate, 38400);
    cSystemOptions stored;
    QCOMPARE(cSystemOptionsFile::read("./systemoptions.txt", &stored), 0);
    QCOMPARE(int(stored.Modbus.Port), 502);
    QCOMPARE(stored.ModbusMaster.Parity, 2);

    // Good line settings from the stick are taken.
    fromStick.Modbus.Port = 1502;
    fromStick.ModbusMaster.Parity = 1;
    QCOMPARE(cSystemOptionsFile::write(stick("systemoptions.txt"), &fromStick), 0);
    click("bReadSysFromDrive");
    QCOMPARE(int(systemOptions.Modbus.Port), 1502);
    QCOMPARE(int(systemOptions.Modbus.Addr), 40);
    QCOMPARE(systemOptions.ModbusMaster.Parity, 1);
}

void tst_extdrivewidget::systemImportFitsChannelPeriods()
{
    SetpointRig::addInputs(3);
    // Three cases: a 1 s channel too fast for the new span, a 6 s channel that just covers it, and
    // a disabled 1 s channel.
    listAnalogIn.at(0)->setUpdatePeriodMs(1000);
    listAnalogIn.at(1)->setUpdatePeriodMs(6000);
    listAnalogIn.at(2)->setUpdatePeriodMs(1000);
    listAnalogIn.at(2)->enabled = false;
    cSystemOptions fromStick = systemOptions;
    fromStick.XRange = 3600;
    QVERIFY(QDir().mkpath(stick("")));
    QCOMPARE(cSystemOptionsFile::write(stick("systemoptions.txt"), &fromStick), 0);
    click("bReadSysFromDrive");
    // 3600 - 600 * 1 >= 1: a new period of 3600 / 600 s.
    QCOMPARE(listAnalogIn.at(0)->updatePeriod, 6000u);
    // 3600 - 600 * 6 < 6: kept, with the capacity of the new span.
    QCOMPARE(listAnalogIn.at(1)->updatePeriod, 6000u);
    // 3600 s at one value every 6 s makes 600 values.
    QCOMPARE(listAnalogIn.at(1)->bufferSize, 600);
    // It has the same 1000 ms as the first channel, so only being disabled keeps it from becoming
    // 6000.
    QCOMPARE(listAnalogIn.at(2)->updatePeriod, 1000u);
    // The new periods are stored.
    QVERIFY(m_root->read("options.txt") != QByteArray("{\"opt\":1}"));
}

void tst_extdrivewidget::folderFieldOpensKeyboard()
{
    auto* field = m_page->findChild<QLineEdit*>("nameDirOnDrive");
    m_page->show();
    QString shown;
    // Must be armed before the mouse click, which doesn't return while the modal keyboard is open;
    // the timer fires inside the keyboard's own event loop. With no modal window after 200 ms,
    // shown stays empty and the comparison fails.
    QTimer::singleShot(200, [&shown] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (auto* text = modal->findChild<QLineEdit*>("textEdit"))
            shown = text->text();
        // Closing without accepting must leave the field as it was, which the last check confirms.
        modal->close(); // cancel
    });
    QTest::mouseClick(field, Qt::LeftButton);
    QCOMPARE(shown, QStringLiteral("Ravelstock25"));
    QCOMPARE(field->text(), QStringLiteral("Ravelstock25"));
}

void tst_extdrivewidget::systemImportUnparseableChangesNothing()
{
    const QByteArray before = m_root->read("systemoptions.txt");
    const int range = systemOptions.XRange;
    // The JSON breaks off after a comma and can't be parsed. The second file is valid JSON but
    // holds nothing except XRange, and is refused with the same message.
    QVERIFY(m_root->write("/udisk/Ravelstock25/systemoptions.txt", "{\"XRange\":9999,"));
    click("bReadSysFromDrive");
    QVERIFY(m_root->write("/udisk/Ravelstock25/systemoptions.txt", "{\"XRange\":9999}"));
    click("bReadSysFromDrive");
    QCOMPARE(m_page->messages,
        QStringList({ "Ошибка! Файл системных настроек отсутствует или повреждён",
            "Ошибка! Файл системных настроек отсутствует или повреждён" }));
    // 9999 from the stick must reach neither the running options nor the stored file, which is
    // compared byte for byte.
    QCOMPARE(systemOptions.XRange, range);
    QCOMPARE(m_root->read("systemoptions.txt"), before);
    QVERIFY(
        m_log->contains("Ошибка при попытке чтении системных настроек с внешнего носителя", 2, 0));
}

void tst_extdrivewidget::systemImportNetworkQuestion()
{
    // Type 1 is worded as a static address in the question, type 0 as a dynamic one.
    systemOptions.ethernet0.type = 1;
    systemOptions.ethernet0.address = "192.168.1.10";
    cSystemOptions fromStick = systemOptions;
    fromStick.ethernet0.address = "10.0.5.7";
    fromStick.ethernet0.mask = "255.255.0.0";
    fromStick.ethernet0.gateway = "10.0.0.1";
    fromStick.ethernet0.hostname = "recorder-7";
    fromStick.ethernet0.name = "eth0";
    fromStick.XRange = 1800;
    QVERIFY(QDir().mkpath(stick("")));
    QCOMPARE(cSystemOptionsFile::write(stick("systemoptions.txt"), &fromStick), 0);
    m_page->answer = false;
    click("bReadSysFromDrive");
    QCOMPARE(m_page->questions.size(), 1);
    // Neither the gateway nor the host name stands in it.
    QCOMPARE(m_page->questions.first(),
        QStringLiteral("Сетевые настройки отличаются от текущих. После изменения настроек, все "
                       "текущие соединения будут прерваны. Новые настройки:\nТип подключения - "
                       "Статический IP\nIP-адрес - 10.0.5.7\nМаска сети - 255.255.0.0\n"
                       "Широковещательный адрес - 10.0.255.255\nСетевое имя - eth0\n"
                       "Применить новые сетевые настройки?"));
    // No keeps the network, the rest is imported.
    QCOMPARE(systemOptions.ethernet0.address, QStringLiteral("192.168.1.10"));
    QCOMPARE(systemOptions.XRange, 1800);

    // The "no" above kept the old network, so the file still differs and the question comes again.
    // With a dynamic address the text has no address lines.
    fromStick.ethernet0.type = 0;
    QCOMPARE(cSystemOptionsFile::write(stick("systemoptions.txt"), &fromStick), 0);
    m_page->answer = true;
    click("bReadSysFromDrive");
    QCOMPARE(m_page->questions.size(), 2);
    QCOMPARE(m_page->questions.last(),
        QStringLiteral("Сетевые настройки отличаются от текущих. После изменения настроек, все "
                       "текущие соединения будут прерваны. Новые настройки:\nТип подключения - "
                       "Динамический IP.\nПрименить новые сетевые настройки?"));
    QCOMPARE(systemOptions.ethernet0.type, 0);
}

void tst_extdrivewidget::channelImport()
{
    SetpointRig::addInputs(1);
    listAnalogIn.first()->setName(QStringLiteral("Печь"));
    QVERIFY(QDir().mkpath(stick("")));
    QCOMPARE(cChannelsSettingsFile::write(stick("options.txt")), 0);
    // Renamed after the file was written, so the old name can only come back through the import.
    listAnalogIn.first()->setName(QStringLiteral("other"));
    click("bReadChanFromDrive");
    QCOMPARE(m_page->messages,
        QStringList { "Настройки каналов успешно прочитаны с указанного носителя\nНажмите "
                      "СОХРАНИТЬ, чтобы применить новые настройки" });
    QCOMPARE(listAnalogIn.first()->name, QStringLiteral("Печь"));
    // The local file becomes an exact copy of the one on the stick, along with the change to the
    // channel in memory.
    QCOMPARE(m_root->read("options.txt"), m_root->read("/udisk/Ravelstock25/options.txt"));
    QVERIFY(m_log->contains("Чтение настроек каналов с внешнего носителя", 2, 5));
}

void tst_extdrivewidget::channelImportUnparseableKeepsFile()
{
    SetpointRig::addInputs(1);
    listAnalogIn.first()->setName(QStringLiteral("Печь"));
    const QByteArray before = m_root->read("options.txt");
    // The text breaks off after a key, so it can't be parsed. Both the channel in memory and the
    // local file must stay as they were.
    QVERIFY(m_root->write("/udisk/Ravelstock25/options.txt", "{\"countAnalogIn\":"));
    click("bReadChanFromDrive");
    QCOMPARE(m_page->messages.size(), 1);
    QVERIFY(m_page->messages.first().startsWith("Ошибка!"));
    QCOMPARE(listAnalogIn.first()->name, QStringLiteral("Печь"));
    QCOMPARE(m_root->read("options.txt"), before);

    // No file at all.
    m_page->messages.clear();
    QVERIFY(QFile::remove(stick("options.txt")));
    click("bReadChanFromDrive");
    QCOMPARE(m_page->messages, QStringList { stickError });
    QVERIFY(
        m_log->contains("Ошибка при попытке чтения настроек каналов с внешнего носителя", 2, 0));
}

void tst_extdrivewidget::markerImport()
{
    // Four fields, the last two without a name. The adjacent raw strings are joined into one line
    // of JSON.
    const QByteArray fields = R"({"Fields":[{"Number":1,"Name":"Плавка","Type":1,"Parameter":""},)"
                              R"({"Number":2,"Name":"Марка","Type":1,"Parameter":""},)"
                              R"({"Number":3,"Name":"","Type":0,"Parameter":""},)"
                              R"({"Number":4,"Name":"","Type":0,"Parameter":""}]})";
    QVERIFY(m_root->write("/udisk/Ravelstock25/metkaoptions.txt", fields));
    // Records already stored: once the question is answered with yes, the import removes this file
    // together with the old field settings.
    QVERIFY(m_root->write("metkaarchive.txt", "{\"ID\":\"1\"}\n"));
    click("bReadUserFieldMetka");
    QCOMPARE(m_page->questions.size(), 1);
    QCOMPARE(m_page->messages,
        QStringList { "Настройки метки успешно прочитаны с указанного носителя" });
    QVERIFY(!QFileInfo::exists(m_root->file("metkaarchive.txt")));
    QVERIFY(m_root->read("metkaoptions.txt").contains("Плавка"));
    QVERIFY(listUserField.isEmpty());
    QVERIFY(m_log->contains("Импорт настроек меток с внешнего носителя", 2, 5));
}

// Three attempts that must change nothing: the question declined, no file on the stick, and a file
// that breaks off. The archive is compared at the end because a successful import would delete it.
void tst_extdrivewidget::markerImportDeclinedOrMissing()
{
    QVERIFY(m_root->write("metkaarchive.txt", "{\"ID\":\"1\"}\n"));
    const QByteArray options = m_root->read("metkaoptions.txt");
    m_page->answer = false;
    click("bReadUserFieldMetka");
    QCOMPARE(m_page->questions.size(), 1);
    QVERIFY(m_page->messages.isEmpty());

    m_page->answer = true;
    click("bReadUserFieldMetka");
    QCOMPARE(m_page->messages, QStringList { "Файл настроек не существует" });
    QVERIFY(m_root->write("/udisk/Ravelstock25/metkaoptions.txt", "{\"Fields\":"));
    click("bReadUserFieldMetka");
    // The list still holds the message of the attempt before, so only the last entry is looked at.
    QCOMPARE(m_page->messages.last(), QStringLiteral("Файл настроек пуст"));
    QCOMPARE(m_root->read("metkaarchive.txt"), QByteArray("{\"ID\":\"1\"}\n"));
    QCOMPARE(m_root->read("metkaoptions.txt"), options);
}

// With Qt Widgets in use the macro creates a QApplication, which the page needs. The moc output is
// included because the class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(tst_extdrivewidget)
#include "tst_extdrivewidget.moc"
