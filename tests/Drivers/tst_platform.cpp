/*
 * Checks the platform layer: the table of board profiles, the lookup of paths and serial devices,
 * and the runner of external commands. Most tests hold a TempRoot; while it lives, absolute paths
 * resolve beneath it and commands are recorded instead of run, with replies taken from files the
 * test writes there. The last test does without it, so a real process starts and its time limit is
 * measured on a driven clock. Board-dependent expectations come from the current profile, so these
 * tests hold for whichever board the build names.
 */
#include "Drivers/cBoardProfile.h"
#include "Drivers/cCommandRunner.h"
#include "Drivers/cPlatformPaths.h"
#include "support/DrivenClock.h"
#include "support/TempRoot.h"

#include <QtTest>

class tst_platform : public QObject
{
    Q_OBJECT

private slots:
    void profilesHoldBoardPaths_data();
    void profilesHoldBoardPaths();
    void pathsResolveUnderRoot();
    void serialLinesFromEnvironment();
    void runnerRecordsInsteadOfRunning();
    void runnerAsyncRecords();
    void runnerAsyncLimitEndsAToolAtItsMoment();
};

void tst_platform::profilesHoldBoardPaths_data()
{
    // The column names must match the QFETCH names in the test below, and each row must stream its
    // values in this order, since Qt Test pairs them by position and type.
    QTest::addColumn<QString>("board");
    QTest::addColumn<QString>("bus");
    QTest::addColumn<QString>("rs485");
    QTest::addColumn<QString>("init");
    QTest::addColumn<QString>("sdArchive");
    QTest::addColumn<QString>("backlight");
    QTest::addColumn<QString>("usbStart");
    QTest::newRow("FIREFLY") << "FIREFLY"
                             << "/dev/ttyS0"
                             << "/dev/ttyS1"
                             << "FIREFLY"
                             << "/sdcard/archive/"
                             << "/sys/class/backlight/backlight/"
                             << "/udisk/Ravelstock/";
    QTest::newRow("MYD") << "MYD"
                         << "/dev/ttyO1"
                         << "/dev/ttyO3"
                         << "MYD"
                         << "/media/mmcblk0p1/archive/"
                         << "/sys/class/backlight/pwm-backlight/"
                         << "/media/sda1/Ravelstock/";
}

void tst_platform::profilesHoldBoardPaths()
{
    QFETCH(QString, board);
    QFETCH(QString, bus);
    QFETCH(QString, rs485);
    QFETCH(QString, init);
    QFETCH(QString, sdArchive);
    QFETCH(QString, backlight);
    QFETCH(QString, usbStart);
    const cBoardProfile* p = cBoardProfile::byName(board);
    // A null profile ends the row here, before the comparisons below dereference it.
    QVERIFY(p);
    QCOMPARE(p->busDevice, bus);
    QCOMPARE(p->rs485Device, rs485);
    QCOMPARE(p->initFolderName, init);
    QCOMPARE(p->sdArchiveFolder, sdArchive);
    QCOMPARE(p->backlightFolder, backlight);
    QCOMPARE(p->usbStartupFolder, usbStart);
    // An unknown name gives null, not a default board.
    QVERIFY(!cBoardProfile::byName(QStringLiteral("nope")));
    // The current board is fixed by the build through this macro, so the check gives the same
    // result on both rows.
    QCOMPARE(cBoardProfile::current().name, QStringLiteral(RAVELSTOCK_BOARD_NAME));
}

void tst_platform::pathsResolveUnderRoot()
{
    TempRoot root;
    QVERIFY(root.isValid());
    QCOMPARE(cPlatformPaths::resolve(QStringLiteral("/udisk/a")), root.path() + "/udisk/a");
    // A relative path passes through unchanged; only the absolute one above gains the root as a
    // prefix.
    QCOMPARE(cPlatformPaths::resolve(QStringLiteral("./Log.txt")), QStringLiteral("./Log.txt"));
    QCOMPARE(cPlatformPaths::archiveFolder(), QStringLiteral("./archive/"));
    // The fallback above has to be checked before this entry exists: once the card's block device
    // shows a size, the archive folder moves from ./archive/ to the card. The name is joined
    // without a slash, so the profile's field must end in one.
    QVERIFY(root.write(cBoardProfile::current().sdBlockDevice + "size", "1"));
    QCOMPARE(
        cPlatformPaths::archiveFolder(), root.path() + cBoardProfile::current().sdArchiveFolder);
}

void tst_platform::serialLinesFromEnvironment()
{
    TempRoot root;
    // A value inherited from the calling shell would otherwise replace the profile's device.
    qunsetenv("RAVELSTOCK_BUS");
    QCOMPARE(cPlatformPaths::busDevice(), root.path() + cBoardProfile::current().busDevice);
    qputenv("RAVELSTOCK_BUS", "/dev/pts/77");
    qputenv("RAVELSTOCK_RS485", "/dev/pts/78");
    // A device named in the environment is taken as it stands, without the root in front, unlike
    // the profile's device above.
    QCOMPARE(cPlatformPaths::busDevice(), QStringLiteral("/dev/pts/77"));
    QCOMPARE(cPlatformPaths::rs485Device(), QStringLiteral("/dev/pts/78"));
    // The environment belongs to the whole process, so the variables are removed before later
    // tests run.
    qunsetenv("RAVELSTOCK_BUS");
    qunsetenv("RAVELSTOCK_RS485");
    QVERIFY(!cPlatformPaths::deviceExists(QString()));
    QVERIFY(cPlatformPaths::deviceExists(root.path()));
}

void tst_platform::runnerRecordsInsteadOfRunning()
{
    TempRoot root;
    // A name that would do harm through a shell is only recorded.
    const auto r = cCommandRunner::run(
        QStringLiteral("chmod"), { QStringLiteral("755"), QStringLiteral("a;$(reboot)") });
    // With no canned reply, a recorded command counts as started and successful.
    QVERIFY(r.started);
    QCOMPARE(r.exitCode, 0);
    // The reply file is named after the program alone; the arguments play no part in finding it.
    QVERIFY(root.write("commands.replies/df", "/dev/mmcblk0p1 7.3G 1.2G 6.1G 17% /sdcard\n"));
    const auto df = cCommandRunner::run(QStringLiteral("df"), { QStringLiteral("-h") });
    QVERIFY(df.output.contains("mmcblk0p1"));
    // Each entry is the program and its arguments joined by single spaces, in call order. The list
    // is compared before hwclock and date run, so it holds exactly two entries.
    QCOMPARE(cCommandRunner::recorded(),
        QStringList({ QStringLiteral("chmod 755 a;$(reboot)"), QStringLiteral("df -h") }));
    // Canned exit code and time-out.
    QVERIFY(root.write("commands.replies/hwclock.exit", "3\n"));
    const auto failed = cCommandRunner::run(QStringLiteral("hwclock"), { QStringLiteral("-w") });
    QVERIFY(failed.started);
    // A failing exit code is kept apart from a time-out: the tool ran and ended by itself with 3.
    QVERIFY(!failed.timedOut);
    QCOMPARE(failed.exitCode, 3);
    QVERIFY(root.write("commands.replies/date.timeout", ""));
    const auto late = cCommandRunner::run(QStringLiteral("date"));
    QVERIFY(late.timedOut);
    // A timed-out command has no exit code of its own and reports -1, as the real overrun in the
    // last test does.
    QCOMPARE(late.exitCode, -1);
}

void tst_platform::runnerAsyncRecords()
{
    TempRoot root;
    QObject context;
    bool called = false;
    cCommandRunner::runAsync(QStringLiteral("sync"), {}, &context,
        [&called](const cCommandRunner::Result& r) { called = r.started; });
    // Runs the event loop while waiting, so a callback delivered through it can arrive.
    QTRY_VERIFY(called);
    QCOMPARE(cCommandRunner::recorded(), QStringList { QStringLiteral("sync") });
}

// A real tool that overruns its limit is killed when the limit falls due on
// the clock, and reported as timed out once it has ended.
void tst_platform::runnerAsyncLimitEndsAToolAtItsMoment()
{
    // Under a root the command would only be recorded and nothing could overrun, so the variable
    // must be unset or empty here.
    QVERIFY(qEnvironmentVariableIsEmpty("RAVELSTOCK_ROOT"));
    DrivenClock clock;
    QObject context;
    bool called = false;
    cCommandRunner::Result result;
    cCommandRunner::runAsync(
        QStringLiteral("sleep"), { QStringLiteral("30") }, &context,
        [&](const cCommandRunner::Result& r) {
            called = true;
            result = r;
        },
        2000);
    // One millisecond short of the 2000 ms limit. Handling the pending events gives a callback
    // that came too early the chance to show itself.
    clock.advanceMSecs(1999);
    QCoreApplication::processEvents();
    QVERIFY(!called);
    clock.advanceMSecs(1);
    // This wait is in real time, unlike the limit. The tool would sleep for 30 s, so an end within
    // 10 s cannot be its natural one.
    QTRY_VERIFY_WITH_TIMEOUT(called, 10000); // the killed tool's end
    QVERIFY(result.started);
    QVERIFY(result.timedOut);
    QCOMPARE(result.exitCode, -1);
}

// The GUI-less main still creates a QCoreApplication, which the asynchronous tests need for their
// events. The moc output is included below because the Q_OBJECT class is defined in this source
// file.
QTEST_GUILESS_MAIN(tst_platform)
#include "tst_platform.moc"
