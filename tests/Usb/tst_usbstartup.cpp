/*
 * Checks what is done at start-up with update files, init scripts and a calibration marker found
 * on a stick. Each case lays out the stick and the installed system below a TempRoot, calls
 * cUsbStartup, then compares the resulting files and the commands that cCommandRunner recorded.
 * Copying leaves no entry in that record, so a stray command shows up as a mismatch.
 */
#include "Drivers/cBoardProfile.h"
#include "Drivers/cCommandRunner.h"
#include "Usb/cUsbStartup.h"
#include "support/TempRoot.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <sys/stat.h>

class tst_usbstartup : public QObject
{
    Q_OBJECT

private slots:
    void noStickOnlySyncs();
    void updateCopiesOnlyWhereAbsent();
    void updateSkipsLinksFoldersAndPipes();
    void awkwardNames_data();
    void awkwardNames();
    void initScriptsReplacedThenOneChmod();
    void touchCalibrationOnlyWithMarker();

private:
    // Takes the folder from the current profile, so the cases hold for whichever folder it names.
    // The result still lacks the root: root.write adds it, and other calls need root.file around
    // it.
    static QString stick(const QString& relative)
    {
        return cBoardProfile::current().usbStartupFolder + relative;
    }
    static QString initFolder()
    {
        return stick(QStringLiteral("init/") + cBoardProfile::current().initFolderName + "/");
    }
};

void tst_usbstartup::noStickOnlySyncs()
{
    TempRoot root;
    cUsbStartup::apply();
    QCOMPARE(cCommandRunner::recorded(), QStringList { "sync" });
    QVERIFY(!QFileInfo::exists(root.file("/opt")));
}

void tst_usbstartup::updateCopiesOnlyWhereAbsent()
{
    TempRoot root;
    QVERIFY(root.write(stick("update/app.bin"), "new app"));
    QVERIFY(root.write(stick("update/lib.so"), "new lib"));
    QVERIFY(root.write("/opt/app.bin", "installed app"));

    // The returned list names only the files actually copied; app.bin is already in /opt, so it is
    // left out and keeps its content.
    QCOMPARE(cUsbStartup::copyUpdateFiles(), QStringList { "lib.so" });
    QCOMPARE(root.read("/opt/app.bin"), QByteArray("installed app"));
    QCOMPARE(root.read("/opt/lib.so"), QByteArray("new lib"));
}

void tst_usbstartup::updateSkipsLinksFoldersAndPipes()
{
    TempRoot root;
    QVERIFY(root.write(stick("update/plain"), "x"));
    QVERIFY(root.write("/secret", "do not copy"));
    QVERIFY(QFile::link(root.file("/secret"), root.file(stick("update/link"))));
    QVERIFY(QDir().mkpath(root.file(stick("update/folder"))));
    // Opening a pipe for reading blocks while it has no writer, so the copy must recognise it
    // before opening it or this case would hang.
    QCOMPARE(::mkfifo(QFile::encodeName(root.file(stick("update/pipe"))).constData(), 0600), 0);
    // A dangling link already in /opt must not be written through.
    QVERIFY(root.write(stick("update/through"), "y"));
    QVERIFY(QDir().mkpath(root.file("/opt")));
    // QFileInfo::exists follows links and gives false for a dangling one. A plain existence test
    // would take this name as free and write to wherever the link points.
    QVERIFY(QFile::link(root.file("/elsewhere/target"), root.file("/opt/through")));

    QCOMPARE(cUsbStartup::copyUpdateFiles(), QStringList { "plain" });
    // QDir::System makes the listing include dangling links and pipes, which would otherwise be
    // missing from it unnoticed.
    QCOMPARE(
        QDir(root.file("/opt")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
        QStringList({ "plain", "through" }));
    QVERIFY(!QFileInfo::exists(root.file("/elsewhere/target")));
}

// All of these are legal file names that a shell would split or execute, or a tool would read as
// options. If one reached a shell, the rows with touch would leave a file named pwned.
void tst_usbstartup::awkwardNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("blanks") << "S20 my app";
    QTest::newRow("semicolon") << "S30x; touch pwned";
    QTest::newRow("command substitution") << "S40$(touch pwned)";
    QTest::newRow("backticks and quotes") << "S50`id`'\"";
    QTest::newRow("leading dash") << "-rf";
}

void tst_usbstartup::awkwardNames()
{
    QFETCH(QString, name);
    TempRoot root;
    QVERIFY(root.write(stick("update/") + name, "u"));
    QVERIFY(root.write(initFolder() + name, "i"));
    QVERIFY(root.write("/etc/init.d/" + name, "old"));
    QVERIFY(QDir().mkpath(root.file("/opt")));

    cUsbStartup::apply();
    QCOMPARE(root.read("/opt/" + name), QByteArray("u"));
    QCOMPARE(root.read("/etc/init.d/" + name), QByteArray("i"));
    QVERIFY(!QFileInfo::exists(root.file("pwned")));
    QVERIFY(!QFileInfo::exists(root.file("/etc/init.d/pwned")));
    const QStringList commands = cCommandRunner::recorded();
    QCOMPARE(commands.last(), QStringLiteral("sync"));
    // Only scripts whose names begin with S are given to chmod, so the row "-rf" is not checked
    // here. The record joins the arguments with blanks and adds no quoting.
    if (name.startsWith('S'))
        QCOMPARE(commands.first(), "chmod 755 " + root.file("/etc/init.d/" + name));
}

void tst_usbstartup::initScriptsReplacedThenOneChmod()
{
    TempRoot root;
    QVERIFY(root.write(initFolder() + "S10network", "new network"));
    QVERIFY(root.write(initFolder() + "S99app", "new app"));
    QVERIFY(root.write("/etc/init.d/S10network", "old network"));
    QVERIFY(root.write("/etc/init.d/S01keep", "kept"));
    QVERIFY(root.write("/etc/init.d/rcS", "rc"));

    cUsbStartup::apply();
    QCOMPARE(root.read("/etc/init.d/S10network"), QByteArray("new network"));
    QCOMPARE(root.read("/etc/init.d/S99app"), QByteArray("new app"));
    QCOMPARE(root.read("/etc/init.d/S01keep"), QByteArray("kept"));
    const QString d = root.file("/etc/init.d/");
    // The one chmod names the S scripts found in the target folder, in sorted order. It includes
    // S01keep, which did not come from the stick, and omits rcS. sync comes last, so it also
    // covers the changed modes.
    QCOMPARE(cCommandRunner::recorded(),
        QStringList({ "chmod 755 " + d + "S01keep " + d + "S10network " + d + "S99app", "sync" }));
}

void tst_usbstartup::touchCalibrationOnlyWithMarker()
{
    {
        TempRoot root;
        QVERIFY(root.write(stick("ts_calib"), "")); // not the marker's name
        cUsbStartup::apply();
        QCOMPARE(cCommandRunner::recorded(), QStringList { "sync" });
    }
    {
        // A new root also starts an empty command record; the sync of the first block is not in
        // the list expected below.
        TempRoot root;
        QVERIFY(root.write(stick("ts_calib.txt"), "")); // empty is enough
        cUsbStartup::apply();
        QCOMPARE(cCommandRunner::recorded(), QStringList({ "ts_calibrate", "sync" }));
    }
}

QTEST_GUILESS_MAIN(tst_usbstartup)
#include "tst_usbstartup.moc"
