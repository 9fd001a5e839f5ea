// The menu's service actions and live pages: brightness steps (shown, sent,
// stored, lit), the calibration debounce and the recorded board commands,
// save as defaults, delete and reset with their file sets and questions, the
// modelling rows with their colours, and the steel value rows.
#include "Access/cExpertAccess.h"
#include "Access/cPermissionPrompt.h"
#include "Channels/cRelay.h"
#include "Channels/cSteel.h"
#include "CommunicatePC/cMenuMessages.h"
#include "CommunicatePC/cPcLinkCommands.h"
#include "Core/GroupChannels.h"
#include "Core/registry.h"
#include "Drivers/cBoardProfile.h"
#include "Drivers/cClock.h"
#include "Drivers/cCommandRunner.h"
#include "GUI/dMenu.h"
#include "Settings/cAtomicWriter.h"
#include "Settings/cSystemOptionsFile.h"
#include "support/AccessRegistry.h"
#include "support/LogCapture.h"
#include "support/Pixels.h"
#include "support/RegistryCleanup.h"
#include "support/TempRoot.h"

#include <QAbstractButton>
#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Every request for another user is turned down, so a right the panel login lacks stays missing.
// The counter shows whether such a request was made at all.
class DecliningPrompt : public cPermissionPrompt
{
public:
    // The prompt object lives as long as the test object, so init() sets this back to zero before
    // each run.
    int questions = 0;
    bool askForOtherUser() override
    {
        ++questions;
        return false;
    }
    QString askPassword() override { return QString(); }
    void showError(const QString&) override { }
};

// The menu with scripted answers to its questions and a record of its boxes.
class ScriptedMenu : public dMenu
{
public:
    // Used up from the front, one entry per question. With the list empty confirm() answers No, so
    // a test that expects a Yes has to supply it.
    QList<bool> answers;
    // Each entry joins title and text with a '|', so one string comparison covers both.
    QStringList asked;
    QStringList shown;

protected:
    bool confirm(const QString& title, const QString& text) override
    {
        asked << title + QLatin1Char('|') + text;
        return answers.isEmpty() ? false : answers.takeFirst();
    }
    void inform(const QString& title, const QString& text) override
    {
        shown << title + QLatin1Char('|') + text;
    }
};

// Logs a panel user in with the given level. The cast keeps only the low eight bits, so levels run
// from 0 to 255.
void setLevel(int level)
{
    testAccess()->setPanelLogin({ QStringLiteral("U"), (unsigned char)level });
}

// Carries out pending deleteLater() calls at once. A test function that does not return to the
// event loop would otherwise still find the old widgets among the children.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Every file below the root, relative, sorted (the log and the command log aside).
QStringList files(const TempRoot& root)
{
    QStringList out;
    // Hidden files are listed too, so a leftover whose name starts with a dot would change the
    // result. Folders themselves do not appear, only the files in them.
    QDirIterator it(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    const QDir base(root.path());
    while (it.hasNext()) {
        const QString name = base.relativeFilePath(it.next());
        // The names are relative to the root, so only the two files directly in it are skipped;
        // the same name in a subfolder would be listed.
        if (name != QLatin1String("Log.txt") && name != QLatin1String("commands.log"))
            out << name;
    }
    // The iterator promises no order, and the lists are compared element by element.
    out.sort();
    return out;
}

const QStringList settingsFiles { "systemoptions.txt", "factoryparams.txt", "appoptions.txt",
    "options.txt", "steeloptions.txt", "metkaoptions.txt", "metkaarchive.txt", "protect.dat" };

// Fills the root with files whose content tells where they came from, for example "current
// options.txt", "backup options.txt" and "default options.txt". After an action the bytes
// therefore show which copy ended up in which place.
void writeSettingsFixture(const TempRoot& root, bool withDefaults)
{
    for (const QString& name : settingsFiles) {
        root.write(name, "current " + name.toUtf8());
        // The archive is the one file without a backup, so the fixture makes 8 + 7 = 15 files, and
        // 20 with the five defaults.
        if (name != QLatin1String("metkaarchive.txt"))
            root.write(name + ".backup", "backup " + name.toUtf8());
    }
    if (!withDefaults)
        return;
    for (const char* name : { "factoryparams.txt", "systemoptions.txt", "appoptions.txt",
             "options.txt", "steeloptions.txt" })
        root.write(QStringLiteral("Defaults/") + name, QByteArray("default ") + name);
}

// Names in gone that are not in the list are ignored. That lets one list of deleted files serve
// the rows with and without the Defaults folder.
QStringList minus(QStringList all, const QStringList& gone)
{
    for (const QString& g : gone)
        all.removeAll(g);
    return all;
}

// Picks the brightness numbers out of the recorded messages in the order they were sent. Messages
// with another tag are skipped, so other traffic of the menu does not disturb the comparison.
QList<qint32> brightnessValues(const QList<QByteArray>& messages)
{
    QList<qint32> out;
    for (const QByteArray& m : messages) {
        QDataStream in(m);
        // Pinned, so that decoding does not depend on the default stream version of the Qt in use.
        in.setVersion(16);
        // The stream allocates the text with new[] and hands it over, so each pass has to release
        // it with delete[]. Starting from null keeps that valid when nothing could be read.
        char* tag = nullptr;
        qint32 value = 0;
        in >> tag >> value;
        if (QByteArray(tag) == "Brightness")
            out << value;
        delete[] tag;
    }
    return out;
}

} // namespace

// Qt Test runs init() and cleanup() around each test function, and around each row of a _data
// table, so no row sees the files or options of the one before.
class tst_dmenuservice : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void brightnessTable_data();
    void brightnessTable();
    void calibrationDebounce();
    void saveAsDefaults_data();
    void saveAsDefaults();
    void deleteSettings_data();
    void deleteSettings();
    void resetToDefaults_data();
    void resetToDefaults();
    void resetKeepsOptionsWhenTheDefaultCannotBeCopied();
    void pcLinkWaitsForTheReset();
    void modellingRowsAndColours();
    void modellingNeedsRight();
    void steelValueRows();

private:
    // Relative paths such as "./Defaults/" resolve into this folder, which is why tests can write
    // through the settings classes and read back through root.
    std::unique_ptr<TempRoot> root;
    // A member and not a local, because the installed pointer has to stay valid until cleanup()
    // takes it out.
    DecliningPrompt prompt;
};

void tst_dmenuservice::init()
{
    root = std::make_unique<TempRoot>();
    // The options are a global that the menu reads and changes, so each run starts from the
    // defaults plus the two values set here.
    systemOptions = cSystemOptions();
    systemOptions.TypeRavelstock = 0;
    // resetToDefaults() relies on this 80: it has to differ from the 40 in its default copy to
    // show whether the options were read again.
    systemOptions.Brightness = 80;
    cPermissionPrompt::install(&prompt);
    prompt.questions = 0;
    testAccess()->setUsers(
        { { cExpertAccess::makeVerifier(QStringLiteral("extra-user")), QStringLiteral("X"), 16 } });
    // The highest level, so actions pass the rights check unless a test lowers it.
    setLevel(255);
}

// Takes things down in order of dependence: windows first, then the registry objects they may
// show, then the global hooks, and the folder last.
void tst_dmenuservice::cleanup()
{
    // The menus are locals of the tests and already gone here; this removes any other window that
    // was left open.
    for (QWidget* w : QApplication::topLevelWidgets())
        delete w;
    flushDeletes();
    deleteRegistryObjects();
    // The clock and the variables captured by the tap are locals of the tests, so the global
    // references to them must not outlast the test.
    cClock::setInstance(nullptr);
    cMenuMessages::setTap({});
    cPermissionPrompt::install(nullptr);
    testAccess()->setUsers({});
    systemOptions = cSystemOptions();
    root.reset();
}

// Each row gives a start value, the presses as a string of '+' and '-', and the value expected
// after each press. The page may show less than what is stored: from 15, a press down shows 5
// while 10 is stored. The next press up counts from the shown 5 and gives 15, not 20.
void tst_dmenuservice::brightnessTable_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("presses");
    QTest::addColumn<QList<int>>("shown");
    QTest::addColumn<QList<int>>("stored");
    QTest::addColumn<QByteArray>("maximum"); // max_brightness of the backlight
    QTest::addColumn<QByteArray>("lit"); // what the backlight holds at the end
    // 85 + 10 = 95, and the next step stops at 100 instead of 105. Full brightness writes the
    // whole maximum, 255.
    QTest::newRow("85 up") << 85 << "+++" << QList<int> { 95, 100, 100 }
                           << QList<int> { 95, 100, 100 } << QByteArray("255") << QByteArray("255");
    // The ninth press reaches 10 and the tenth changes nothing, since a further step would end at
    // 0. At the end 10 % of 1000 is 100.
    QTest::newRow("100 down to 10")
        << 100 << "----------" << QList<int> { 90, 80, 70, 60, 50, 40, 30, 20, 10, 10 }
        << QList<int> { 90, 80, 70, 60, 50, 40, 30, 20, 10, 10 } << QByteArray("1000")
        << QByteArray("100");
    // A stored 15 goes to 5 on the page and to the PC; the panel stays at 10 %.
    QTest::newRow("15 down, down, up")
        << 15 << "--+" << QList<int> { 5, 5, 15 } << QList<int> { 10, 10, 15 } << QByteArray("200")
        << QByteArray("30");
    // Without a usable maximum the percentage itself is written, as if the maximum were 100.
    QTest::newRow("unreadable maximum") << 50 << "+" << QList<int> { 60 } << QList<int> { 60 }
                                        << QByteArray("garbage") << QByteArray("60");
}

void tst_dmenuservice::brightnessTable()
{
    QFETCH(int, start);
    QFETCH(QString, presses);
    QFETCH(QList<int>, shown);
    QFETCH(QList<int>, stored);
    QFETCH(QByteArray, maximum);
    QFETCH(QByteArray, lit);
    const QString folder = cBoardProfile::current().backlightFolder;
    QVERIFY(root->write(folder + QStringLiteral("max_brightness"), maximum));
    // None of the rows ends at 0, so a backlight that was never written fails the last check.
    QVERIFY(root->write(folder + QStringLiteral("brightness"), "0"));
    // Has to be set before the menu is built, because the label is checked right after
    // construction.
    systemOptions.Brightness = start;
    QList<QByteArray> sent;
    cMenuMessages::setTap([&](const QByteArray& m) { sent << m; });
    dMenu menu;
    auto* volume = menu.findChild<QAbstractButton*>(QStringLiteral("volLight"));
    QCOMPARE(volume->text(), QString::number(start));
    QList<int> seen;
    QList<int> kept;
    // Any character other than '+' counts as a press down.
    for (const QChar press : presses) {
        QTest::mouseClick(menu.findChild<QAbstractButton*>(press == QLatin1Char('+')
                                  ? QStringLiteral("lightUp")
                                  : QStringLiteral("lightDown")),
            Qt::LeftButton);
        seen << volume->text().toInt();
        // Read after each press and not just at the end, so a wrong value on the way cannot be
        // hidden by a correct last one.
        kept << systemOptions.Brightness;
    }
    QCOMPARE(seen, shown);
    QCOMPARE(kept, stored);
    QList<qint32> expectedSent;
    // The PC gets the shown value, not the stored one, and gets it for every press, even one that
    // changes nothing: "85 up" sends 95, 100, 100.
    for (int v : shown)
        expectedSent << v;
    QCOMPARE(brightnessValues(sent), expectedSent);
    QCOMPARE(root->read(folder + QStringLiteral("brightness")), lit);
}

void tst_dmenuservice::calibrationDebounce()
{
    // Time moves only through advanceMSecs(), so the limits can be tested to the millisecond
    // without waiting.
    cManualClock clock(QDateTime(QDate(2026, 3, 1), QTime(10, 0)));
    cClock::setInstance(&clock);
    ScriptedMenu menu;
    // Lets the given time pass, presses the button and returns the total number of calibrations so
    // far, not just those of this press. The slot is called by name and has finished when
    // invokeMethod() returns, as both live in the same thread.
    const auto press = [&](qint64 afterMs) {
        clock.advanceMSecs(afterMs);
        QMetaObject::invokeMethod(&menu, "on_bTSCalibrate_clicked");
        return cCommandRunner::recorded().count(QStringLiteral("ts_calibrate"));
    };
    QCOMPARE(press(500), 0); // within the first second after the menu was built
    QCOMPARE(press(999), 0); // 999 ms after the ignored press, which restarted the stopwatch
    // Exactly 1000 ms is enough, while the 999 ms before were not.
    QCOMPARE(press(1000), 1);
    QCOMPARE(press(300), 1); // a bounce
    QCOMPARE(press(1500), 2);
    // Without right 8 nothing runs and the stopwatch stays.
    setLevel(0);
    // The time alone would allow this press; only the missing right stops it.
    QCOMPARE(press(5000), 2);
    setLevel(255);
    // 5000 + 10 ms have passed since the last counted press, so this one runs. Had the refused
    // press restarted the stopwatch, only 10 ms would have passed and the total would stay 2.
    QCOMPARE(press(10), 3);
}

// Saving needs both the target folder and the factory parameters; each failing row takes away
// exactly one of them.
void tst_dmenuservice::saveAsDefaults_data()
{
    QTest::addColumn<bool>("defaultsFolder");
    QTest::addColumn<bool>("factoryParams");
    QTest::addColumn<bool>("saved");
    QTest::newRow("saved") << true << true << true;
    QTest::newRow("no ./Defaults/") << false << true << false;
    QTest::newRow("no factory parameters") << true << false << false;
}

void tst_dmenuservice::saveAsDefaults()
{
    QFETCH(bool, defaultsFolder);
    QFETCH(bool, factoryParams);
    QFETCH(bool, saved);
    writeSettingsFixture(*root, defaultsFolder);
    if (!factoryParams)
        QVERIFY(QFile::remove(root->file(QStringLiteral("factoryparams.txt"))));
    // Taken after the fixture is complete and before the action, so it is the reference for what
    // the action adds or removes.
    const QStringList before = files(*root);
    LogCapture log;
    ScriptedMenu menu;
    QMetaObject::invokeMethod(&menu, "on_bSaveDefault_clicked");
    // Nothing else appears or goes: no staging folder is left behind.
    QCOMPARE(files(*root), before);
    if (saved) {
        QCOMPARE(root->read(QStringLiteral("Defaults/factoryparams.txt")),
            QByteArray("current factoryparams.txt"));
        QCOMPARE(root->read(QStringLiteral("Defaults/systemoptions.txt")),
            QByteArray("current systemoptions.txt"));
        QCOMPARE(
            menu.shown, QStringList { QStringLiteral("Успех|Заводские настроеки сохранены!") });
        QVERIFY(log.contains(QStringLiteral("Меню > Сохранение наствоек как заводских"), 2, 4));
    } else {
        // A failed save must not create the missing folder either.
        QVERIFY(QFileInfo(root->file(QStringLiteral("Defaults"))).isDir() == defaultsFolder);
        if (defaultsFolder) {
            // The old defaults stay whole.
            QCOMPARE(root->read(QStringLiteral("Defaults/factoryparams.txt")),
                QByteArray("default factoryparams.txt"));
            // In the row without factory parameters the system options could have been copied, yet
            // they stay old too: the two files are replaced together or not at all.
            QCOMPARE(root->read(QStringLiteral("Defaults/systemoptions.txt")),
                QByteArray("default systemoptions.txt"));
        }
        QCOMPARE(
            menu.shown, QStringList { QStringLiteral("Ошибка|Заводские настройки не сохранены!") });
        QVERIFY(!log.contains(QStringLiteral("Меню > Сохранение наствоек как заводских"), 2, 4));
        QVERIFY(log.contains(QStringLiteral("Меню > Заводские настройки не сохранены"), 8, 0));
    }
}

void tst_dmenuservice::deleteSettings_data()
{
    QTest::addColumn<bool>("defaults");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("deleted");
    // The login has the full level here, so only the answer No can be what prevents the deletion.
    QTest::newRow("No") << true << false << 255 << false;
    QTest::newRow("Yes without right 7") << true << true << 3 << false;
    // Level 7 is sufficient and level 3 in the row above is not, which fixes the limit from both
    // sides.
    QTest::newRow("Yes") << true << true << 7 << true;
    QTest::newRow("Yes, no ./Defaults/") << false << true << 255 << true;
}

void tst_dmenuservice::deleteSettings()
{
    QFETCH(bool, defaults);
    QFETCH(bool, answer);
    QFETCH(int, level);
    QFETCH(bool, deleted);
    writeSettingsFixture(*root, defaults);
    setLevel(level);
    const QStringList before = files(*root);
    LogCapture log;
    ScriptedMenu menu;
    QSignalSpy saved(&menu, &dMenu::saveButtonSignal);
    menu.answers = { answer };
    QMetaObject::invokeMethod(&menu, "on_bClearSettings_clicked");
    QCOMPARE(menu.asked,
        QStringList {
            QStringLiteral("Подтверждение|Вы уверены что хотите удалить текущие настройки "
                           "прибора?\nДля удаление настроек требуются права на изменение "
                           "настроек каналов, уставок и приложения.") });
    // The right is asked only after a Yes.
    QCOMPARE(prompt.questions, answer && !deleted ? 1 : 0);
    // The default copies of the three option files go as well. System options, factory parameters,
    // protect.dat and the archive are absent from this list, so they have to survive.
    const QStringList gone { "appoptions.txt", "appoptions.txt.backup", "Defaults/appoptions.txt",
        "options.txt", "options.txt.backup", "Defaults/options.txt", "steeloptions.txt",
        "steeloptions.txt.backup", "Defaults/steeloptions.txt", "metkaoptions.txt",
        "metkaoptions.txt.backup" };
    QCOMPARE(files(*root), deleted ? minus(before, gone) : before);
    // The signal has to come exactly once after a deletion and not at all when nothing was
    // deleted.
    QCOMPARE(saved.count(), deleted ? 1 : 0);
    QCOMPARE(log.contains(QStringLiteral("Меню > Сброс настроек"), 2, 3), deleted);
    QCOMPARE(menu.shown,
        deleted ? QStringList { QStringLiteral("Успех|Настройки удалены !") } : QStringList());
}

void tst_dmenuservice::resetToDefaults_data()
{
    QTest::addColumn<bool>("defaults");
    QTest::addColumn<bool>("reboot");
    QTest::newRow("with ./Defaults/, reboot") << true << true;
    QTest::newRow("with ./Defaults/, no reboot") << true << false;
    QTest::newRow("no ./Defaults/") << false << false;
}

void tst_dmenuservice::resetToDefaults()
{
    QFETCH(bool, defaults);
    QFETCH(bool, reboot);
    writeSettingsFixture(*root, defaults);
    if (defaults) {
        // A real default copy, so the re-read takes its brightness.
        cSystemOptions factory;
        // Overwrites the fixture's plain text, which is no real options file, with one that can be
        // parsed.
        factory.Brightness = 40;
        QVERIFY(cSystemOptionsFile::write(QStringLiteral("./Defaults/systemoptions.txt"), &factory)
            == 0);
        // Replacing the existing file can leave a backup beside it. It is removed so that the
        // Defaults folder holds the same files as in the fixture.
        QFile::remove(root->file(QStringLiteral("Defaults/systemoptions.txt.backup")));
    }
    const QByteArray defaultBytes = root->read(QStringLiteral("Defaults/systemoptions.txt"));
    const QStringList before = files(*root);
    LogCapture log;
    ScriptedMenu menu;
    QSignalSpy saved(&menu, &dMenu::saveButtonSignal);
    // The first answer allows the reset, the second decides about the reboot.
    menu.answers = { true, reboot };
    QMetaObject::invokeMethod(&menu, "on_bResetToDefault_clicked");
    QCOMPARE(menu.asked.size(), 2);
    QCOMPARE(menu.asked.at(0),
        QStringLiteral(
            "Подтверждение|Вы уверены что хотите совершить сброс до заводских настроек?"));
    QCOMPARE(menu.asked.at(1),
        QStringLiteral("Подтверждение|Произведен сброс до заводских настроек! Рекомендуется "
                       "перезагрузить прибор.\nВыполнить перезагрузку?"));
    // Wider than deleteSettings(): protect.dat and the archive go too, but the default copies
    // stay, so a reset can be repeated.
    QStringList gone { "protect.dat", "appoptions.txt", "appoptions.txt.backup", "options.txt",
        "options.txt.backup", "steeloptions.txt.backup", "steeloptions.txt", "metkaoptions.txt",
        "metkaoptions.txt.backup", "metkaarchive.txt" };
    // With no default copy to put in their place, the current system options and their backup are
    // removed.
    if (!defaults)
        gone << "systemoptions.txt"
             << "systemoptions.txt.backup";
    QCOMPARE(files(*root), minus(before, gone));
    if (defaults) {
        QCOMPARE(root->read(QStringLiteral("systemoptions.txt")), defaultBytes);
        // The backup now holds what was the current file, no longer "backup systemoptions.txt", so
        // the replacement keeps one earlier state.
        QCOMPARE(root->read(QStringLiteral("systemoptions.txt.backup")),
            QByteArray("current systemoptions.txt"));
        QCOMPARE(systemOptions.Brightness, 40);
    } else {
        // Nothing to read: the options in memory stay.
        QCOMPARE(systemOptions.Brightness, 80);
    }
    QStringList commands { QStringLiteral("sync") };
    if (reboot)
        commands << QStringLiteral("reboot");
    // The commands may run after the slot has returned, so the check is repeated until it holds or
    // times out. The order counts: sync has to come before reboot.
    QTRY_COMPARE(cCommandRunner::recorded(), commands);
    QVERIFY(log.contains(QStringLiteral("Меню > Сброс до заводских настроек"), 2, 3));
    QCOMPARE(saved.count(), 1);
}

// The system options are replaced before anything is deleted, so when that first step fails every
// other file must still be there.
void tst_dmenuservice::resetKeepsOptionsWhenTheDefaultCannotBeCopied()
{
    writeSettingsFixture(*root, true);
    // A default copy that cannot be read as a file.
    QVERIFY(QFile::remove(root->file(QStringLiteral("Defaults/systemoptions.txt"))));
    // A folder with the file's name makes the path exist while it cannot be opened for reading.
    // files() lists no folders, so it does not show up in the comparison.
    QVERIFY(QDir().mkpath(root->file(QStringLiteral("Defaults/systemoptions.txt"))));
    const QStringList before = files(*root);
    LogCapture log;
    ScriptedMenu menu;
    QSignalSpy saved(&menu, &dMenu::saveButtonSignal);
    menu.answers = { true, false };
    QMetaObject::invokeMethod(&menu, "on_bResetToDefault_clicked");
    QCOMPARE(
        root->read(QStringLiteral("systemoptions.txt")), QByteArray("current systemoptions.txt"));
    QCOMPARE(files(*root), before);
    QCOMPARE(menu.shown,
        QStringList { QStringLiteral("Ошибка|Сброс до заводских настроек не выполнен!") });
    QVERIFY(log.contains(
        QStringLiteral("Ошибка записи в файл системных настроек./systemoptions.txt"), 8, 0));
    QVERIFY(!log.contains(QStringLiteral("Меню > Сброс до заводских настроек"), 2, 3));
    // Only the question about the reset was asked; the answer meant for the reboot stays unused.
    QCOMPARE(menu.asked.size(), 1);
    QCOMPARE(saved.count(), 0);
}

void tst_dmenuservice::pcLinkWaitsForTheReset()
{
    writeSettingsFixture(*root, true);
    cSystemOptions factory;
    // Written before the fault hook is installed, so this write does not trigger the injection.
    QVERIFY(
        cSystemOptionsFile::write(QStringLiteral("./Defaults/systemoptions.txt"), &factory) == 0);
    cPcLinkCommands commands;
    ScriptedMenu menu;
    menu.answers = { true, false };
    // While the reset replaces the system options, the PC adds a group (and
    // would write "./appoptions.txt", which the reset is about to remove);
    // the menu's event loop serves it meanwhile.
    const int groups = listGroup.size();
    bool injected = false;
    int groupsDuringReset = -1;
    // The hook is called at the steps of a file write and uses the first opening of a temporary
    // file for the system options as the moment to inject the command.
    cAtomicWriter::setFaultHook([&](cAtomicWriter::Step step, const QString& path) {
        if (!injected && step == cAtomicWriter::Step::OpenTemp
            && path.contains(QLatin1String("systemoptions.txt"))) {
            // Set before the blocking call, so a write caused by the command itself cannot start a
            // second injection.
            injected = true;
            QMetaObject::invokeMethod(
                &commands,
                [&] {
                    commands.handle({ "AddGroup", false, {} });
                    groupsDuringReset = listGroup.size();
                },
                Qt::BlockingQueuedConnection);
        }
        return cAtomicWriter::Fault::None;
    });
    QMetaObject::invokeMethod(&menu, "on_bResetToDefault_clicked");
    // The hook refers to locals of this test, so it is removed before they go out of scope.
    cAtomicWriter::setFaultHook({});
    QVERIFY(injected);
    // handle() has returned, but the number of groups is unchanged: the command was held back, not
    // carried out.
    QCOMPARE(groupsDuringReset, groups);
    QCOMPARE(menu.asked.size(), 2);
    // The held command runs once the reset is over, on its files.
    QTRY_COMPARE(listGroup.size(), groups + 1);
    QTRY_VERIFY(QFile::exists(root->file(QStringLiteral("appoptions.txt"))));
    // Removes the group the test added; takeLast() hands the object over, so it is deleted here.
    delete listGroup.takeLast();
}

void tst_dmenuservice::modellingRowsAndColours()
{
    // Relays 9 to 14 enabled only.
    {
        // The list is shared, so it is filled under its lock. The block ends before the menu is
        // built, which releases the lock first.
        cRankedLocker lock(&mListRelay);
        for (int i = 0; i < 16; ++i) {
            auto* r = new cRelay(i, 1);
            // Indexes 8 to 13 are the relays numbered 9 to 14, six in all.
            r->enable = i >= 8 && i <= 13;
            listRelays.append(r);
        }
    }
    dMenu menu;
    menu.show();
    QMetaObject::invokeMethod(&menu, "on_bModeling_clicked");
    QCOMPARE(menu.currentPage(), 23);
    QCOMPARE(menu.title(), QStringLiteral("МОДЕЛИР."));
    QVERIFY(menu.isPageTimerActive());
    QWidget* rows = menu.findChild<QWidget*>(QStringLiteral("widgetScrollAreaModeling"));
    QStringList captions;
    for (QLabel* l : rows->findChildren<QLabel*>()) {
        if (l->text().startsWith(QStringLiteral("ВЫХОД ")))
            captions << l->text();
    }
    // The captions count the visible rows from 1, while the object names keep the relay index:
    // "ВЫХОД 1" belongs to bModeling_On_8.
    QCOMPARE(captions,
        (QStringList { "ВЫХОД 1", "ВЫХОД 2", "ВЫХОД 3", "ВЫХОД 4", "ВЫХОД 5", "ВЫХОД 6" }));
    // The design-time sample row is gone.
    flushDeletes();
    QVERIFY(!menu.findChild<QWidget*>(QStringLiteral("frameModeling")));

    auto* on = rows->findChild<QPushButton*>(QStringLiteral("bModeling_On_8"));
    auto* off9 = rows->findChild<QPushButton*>(QStringLiteral("bModeling_Off_9"));
    QVERIFY(on && off9);
    // The page's own buttons, not the platform's: turquoise on a flat light
    // grey to their edges, 100 x 41 px.
    for (QPushButton* b : { on, off9 }) {
        QCOMPARE(b->size(), QSize(100, 41));
        const QImage shot = b->grab().toImage();
        // (0, 0) and (99, 40) are opposite corners of the 100 x 41 picture, so a border or rounded
        // corner drawn by the style would be noticed.
        for (const QPoint& p : { QPoint(0, 0), QPoint(1, 20), QPoint(99, 40), QPoint(50, 1) })
            QCOMPARE(QColor(shot.pixel(p)), QColor(230, 230, 230));
        QVERIFY(Pixels::near(shot, QColor(14, 210, 226)) > 50);
    }
    QVERIFY(!rows->findChild<QPushButton*>(QStringLiteral("bModeling_On_7")));
    auto* state8 = rows->findChild<QLabel*>(QStringLiteral("modelingState_8"));
    auto* state9 = rows->findChild<QLabel*>(QStringLiteral("modelingState_9"));
    QCOMPARE(state8->text(), QStringLiteral("ОТКЛ"));
    QVERIFY(state8->styleSheet().contains(QStringLiteral("#51758e")));

    QTest::mouseClick(on, Qt::LeftButton);
    QVERIFY(listRelays.at(8)->requestedState);
    // Calls the refresh directly instead of waiting for the page timer.
    QMetaObject::invokeMethod(&menu, "updateLabelModeling");
    // Asked, not yet confirmed: grey, still the confirmed text.
    QCOMPARE(state8->text(), QStringLiteral("ОТКЛ"));
    QVERIFY(state8->styleSheet().contains(QStringLiteral("#e6e6e6")));
    listRelays.at(8)->setConfirmedState(true);
    QMetaObject::invokeMethod(&menu, "updateLabelModeling");
    QCOMPARE(state8->text(), QStringLiteral("ВКЛ"));
    QVERIFY(state8->styleSheet().contains(QStringLiteral("#0da38c")));
    QVERIFY(state8->styleSheet().contains(QStringLiteral("white")));

    // Off on a relay already off changes nothing.
    const QString before = state9->styleSheet();
    // The requested and the confirmed state are both off already, so the row must not turn grey as
    // it does while a request is pending.
    QTest::mouseClick(off9, Qt::LeftButton);
    QMetaObject::invokeMethod(&menu, "updateLabelModeling");
    QVERIFY(!listRelays.at(9)->requestedState);
    QCOMPARE(state9->text(), QStringLiteral("ОТКЛ"));
    QCOMPARE(state9->styleSheet(), before);

    QMetaObject::invokeMethod(&menu, "on_bBackModeling_clicked");
    QCOMPARE(menu.currentPage(), 8);
    QVERIFY(!menu.isPageTimerActive());
    // The relay keeps its state; entering again builds the rows anew.
    QVERIFY(listRelays.at(8)->requestedState);
    QMetaObject::invokeMethod(&menu, "on_bModeling_clicked");
    // The rows of the first visit may still be waiting for deletion; without this step the count
    // below could include them.
    flushDeletes();
    QCOMPARE(rows->findChildren<QPushButton*>(QStringLiteral("bModeling_On_8")).size(), 1);
    QCOMPARE(
        rows->findChild<QLabel*>(QStringLiteral("modelingState_8"))->text(), QStringLiteral("ВКЛ"));
}

void tst_dmenuservice::modellingNeedsRight()
{
    {
        cRankedLocker lock(&mListRelay);
        auto* r = new cRelay(0, 1);
        r->enable = true;
        listRelays.append(r);
    }
    setLevel(15);
    dMenu menu;
    QMetaObject::invokeMethod(&menu, "on_bModeling_clicked");
    QVERIFY(menu.currentPage() != 23);
    QVERIFY(!menu.isPageTimerActive());
    QVERIFY(!menu.findChild<QPushButton*>(QStringLiteral("bModeling_On_0")));
    // The missing right led to exactly one request for another user, and its refusal left the page
    // closed.
    QCOMPARE(prompt.questions, 1);
}

void tst_dmenuservice::steelValueRows()
{
    systemOptions.TypeRavelstock = 1;
    {
        cRankedLocker lock(&mListSteel);
        for (int i = 0; i < 2; ++i)
            listSteel.append(new cSteel());
        // Only the second entry is enabled, so the first must not get a row and the caption keeps
        // the number 2.
        listSteel.at(1)->SetEnable(true);
        listSteel.at(1)->tempSquare = std::numeric_limits<float>::quiet_NaN();
        listSteel.at(1)->cjValue = 21.25f;
        listSteel.at(1)->primaryActivity = -3.04f;
    }
    dMenu menu;
    QMetaObject::invokeMethod(&menu, "on_bMeasuredValue_clicked");
    QCOMPARE(menu.currentPage(), 22);
    QVERIFY(menu.isPageTimerActive());
    QWidget* rows = menu.findChild<QWidget*>(QStringLiteral("widgetScrollAreaMeasures"));
    QStringList texts;
    for (QLabel* l : rows->findChildren<QLabel*>())
        texts << l->text();
    QVERIFY(texts.contains(QStringLiteral("ВХОДНАЯ ГРУППА2")));
    QVERIFY(!texts.contains(QStringLiteral("ВХОДНАЯ ГРУППА1")));
    // First texts in the general format, NaN as that format writes it.
    QVERIFY(texts.contains(QStringLiteral("nan")));
    QVERIFY(texts.contains(QStringLiteral("21.25")));
    // The refresh replaces the first texts: numbers get one decimal and NaN becomes a message.
    QMetaObject::invokeMethod(&menu, "updateLabelDiagnostic");
    texts.clear();
    for (QLabel* l : rows->findChildren<QLabel*>())
        texts << l->text();
    QVERIFY(texts.contains(QStringLiteral("НЕТ ДАННЫХ")));
    // 21.25 is exact in binary and lies midway between the two, so the result depends on how the
    // formatting rounds a tie; both are accepted.
    QVERIFY(texts.contains(QStringLiteral("21.3")) || texts.contains(QStringLiteral("21.2")));
    QVERIFY(texts.contains(QStringLiteral("-3.0")));
    QMetaObject::invokeMethod(&menu, "on_bBackMeasure_clicked");
    QVERIFY(!menu.isPageTimerActive());
    QCOMPARE(menu.currentPage(), 8);
}

QTEST_MAIN(tst_dmenuservice)
#include "tst_dmenuservice.moc"
