/*
 * Checks the options record on its own and together with the code that stores and applies it.
 * Default values are compared through the two settings files, byte for byte, so a changed default
 * or key is noticed. Assignment and copy construction are tested apart because they differ:
 * assignment carries over some fields only. The brightness tests put backlight files into a
 * TempRoot, call cBacklight::update() and check both results, the percentage kept in the record
 * and the raw value written.
 */
#include "Core/cSystemOptions.h"
#include "Drivers/cBacklight.h"
#include "Drivers/cBoardProfile.h"
#include "Settings/cFactoryParamsFile.h"
#include "Settings/cSystemOptionsFile.h"
#include "support/TempRoot.h"

#include <QDir>
#include <QtTest>

class tst_systemoptions : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void displayModes();
    void assignmentTakesOnlyItsFields();
    void copyTakesEverything();
    void brightness_data();
    void brightness();
    void brightnessWithUnreadableMaximum();
    void brightnessWithUnwritableBacklight();
};

// A fresh record is what a device without settings files stores: the
// defaults as they reach the two files, byte for byte.
void tst_systemoptions::defaults()
{
    TempRoot root;
    cSystemOptions o;
    QCOMPARE(cFactoryParamsFile::write("./f.txt", &o), 0);
    QCOMPARE(cSystemOptionsFile::write("./s.txt", &o), 0);
    // A file that cannot be opened gives an empty array, so the comparison below fails with the
    // expected text shown.
    auto text = [](const char* path) {
        QFile f(QString::fromLatin1(path));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    QCOMPARE(text("./f.txt"),
        QByteArray(
            R"({"SN":1,"TypeModbusRTU":0,"TypeRavelstock":0,"manufactureDate":"2020.07.29"})"));
    // The adjacent raw strings join into one line without spaces or line feeds, and the keys are
    // in sorted order. A new option therefore has to be inserted at its sorted place.
    QCOMPARE(text("./s.txt"),
        QByteArray(
            R"({"Arrows":false,"Autoscale":false,"Brightness":80,"ChannelSettingsLock":false,)"
            R"("DateFormatIndex":0,"Display":0,"GroupChangeCycle":0,"Modbus":{"Addr":17,)"
            R"("Baudrate":9600,"Parity":0,"Port":502},"ModbusMaster":{"Baudrate":9600,)"
            R"("Parity":0},"TimeFormatIndex":0,"XRange":300,"ethernet0":{"address":)"
            R"("10.12.13.5","gateway":"10.12.13.255","hostname":"Ravelstock","mask":)"
            R"("255.255.255.0","name":"eth0","type":1},"ftpPassword":"","ftpUser":""})"));

    // What no file holds: the baud rates the pages offer, the second
    // interface, the start time and the palettes.
    QCOMPARE(o.baudRates, QList<qint32>({ 9600, 19200, 38400, 57600, 115200 }));
    QCOMPARE(o.ethernet1.address, QStringLiteral("192.168.254.5"));
    QCOMPARE(o.ethernet1.hostname, QStringLiteral("Ravelstock"));
    QCOMPARE(o.startTime, QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
    QCOMPARE(o.channelColors.size(), 8);
    QCOMPARE(o.channelColors.at(0), QColor(13, 163, 140));
    QCOMPARE(o.channelColors.at(7), QColor(28, 32, 154));
    QCOMPARE(o.channelColorsLight.at(2), QColor(255, 131, 119));
}

void tst_systemoptions::displayModes()
{
    cSystemOptions o;
    // One number carries both settings: 7 is 1 * 4 + 3, giving tile style 1 and graph mode 3,
    // while 4 is 1 * 4 + 0, giving style 1 and mode 0.
    o.Display = 7;
    QCOMPARE(o.graphMode(), 3);
    QCOMPARE(o.tileStyle(), 1);
    o.Display = 4;
    QCOMPARE(o.graphMode(), 0);
    QCOMPARE(o.tileStyle(), 1);
}

void tst_systemoptions::assignmentTakesOnlyItsFields()
{
    // Each field set here differs from its default, so the checks can tell a value taken from the
    // source from one the target kept.
    cSystemOptions source;
    source.ChannelSettingsLock = true;
    source.GroupChangeCycle = 30;
    source.deviceMode = 1;
    source.SN = 4711;
    source.Modbus.Addr = 3;
    source.Modbus.Port = 1502;
    source.ModbusMaster.Parity = 2;
    source.Display = 5;
    source.ftpUser = QStringLiteral("user");
    source.ethernet0.address = QStringLiteral("1.2.3.4");
    source.channelColors[0] = Qt::black;
    source.startTime = QDateTime(QDate(2030, 1, 1), QTime(0, 0));

    cSystemOptions target;
    // Kept apart from the declaration on purpose: written as an initialisation, it would call the
    // copy constructor, which takes all the fields checked in copyTakesEverything().
    target = source;
    QCOMPARE(target.SN, 4711);
    QCOMPARE(int(target.Modbus.Addr), 3);
    QCOMPARE(int(target.Modbus.Port), 1502);
    QCOMPARE(target.ModbusMaster.Parity, 2);
    QCOMPARE(target.Display, 5);
    QCOMPARE(target.ftpUser, QStringLiteral("user"));
    // From here on the target must still hold its own defaults. Code that needs these fields as
    // well has to copy them itself or construct a new record.
    QCOMPARE(target.ChannelSettingsLock, false);
    QCOMPARE(target.GroupChangeCycle, 0);
    QCOMPARE(target.deviceMode, 0);
    QCOMPARE(target.ethernet0.address, QStringLiteral("10.12.13.5"));
    QCOMPARE(target.channelColors.at(0), QColor(13, 163, 140));
    QCOMPARE(target.startTime, QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
}

void tst_systemoptions::copyTakesEverything()
{
    cSystemOptions source;
    source.ChannelSettingsLock = true;
    source.ethernet0.address = QStringLiteral("1.2.3.4");
    const cSystemOptions copy(source);
    QCOMPARE(copy.ChannelSettingsLock, true);
    QCOMPARE(copy.ethernet0.address, QStringLiteral("1.2.3.4"));
}

void tst_systemoptions::brightness_data()
{
    QTest::addColumn<QByteArray>("maximum"); // content of max_brightness; "-" none
    QTest::addColumn<int>("stored"); // Brightness before the call
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("expectStored");
    QTest::addColumn<QByteArray>("expectWritten");

    // A percentage of 0 means "apply what is stored": 80 percent of 255 is 204, and the record
    // stays at 80.
    QTest::newRow("stored 80 of 255") << QByteArray("255\n") << 80 << 0 << 80 << QByteArray("204");
    // Requests below 10 are raised to 10. 10 percent of 255 is 25.5, and the fraction is cut off.
    QTest::newRow("5 -> 10 of 255") << QByteArray("255") << 80 << 5 << 10 << QByteArray("25");
    QTest::newRow("100 of 255") << QByteArray("255") << 80 << 100 << 100 << QByteArray("255");
    // The percentage is not clamped by the raw maximum.
    QTest::newRow("100 of 50") << QByteArray("50") << 80 << 100 << 100 << QByteArray("50");
    // 10 percent of 5 is 0.5, which would be cut to 0 and switch the light off, so 1 is written
    // instead.
    QTest::newRow("10 of 5: never dark") << QByteArray("5") << 80 << 10 << 10 << QByteArray("1");
    // Without a usable maximum the percentage itself is written, as if the maximum were 100. The
    // same holds for the empty, garbage, zero and negative rows that follow.
    QTest::newRow("no maximum") << QByteArray("-") << 80 << 70 << 70 << QByteArray("70");
    QTest::newRow("empty maximum") << QByteArray("") << 80 << 70 << 70 << QByteArray("70");
    QTest::newRow("garbage maximum")
        << QByteArray("\x01zz\xff") << 80 << 70 << 70 << QByteArray("70");
    QTest::newRow("zero maximum") << QByteArray("0") << 80 << 70 << 70 << QByteArray("70");
    QTest::newRow("negative maximum") << QByteArray("-40") << 80 << 70 << 70 << QByteArray("70");
    QTest::newRow("above 100") << QByteArray("255") << 80 << 180 << 100 << QByteArray("255");
    // Only 0 selects the stored value; a negative request is treated as too small and becomes 10.
    QTest::newRow("negative") << QByteArray("255") << 80 << -20 << 10 << QByteArray("25");
    // The stored value passes through the same limits: 250 becomes 100, which is corrected in the
    // record too and gives the full 200.
    QTest::newRow("stored out of range")
        << QByteArray("200") << 250 << 0 << 100 << QByteArray("200");
}

void tst_systemoptions::brightness()
{
    QFETCH(QByteArray, maximum);
    QFETCH(int, stored);
    QFETCH(int, percent);
    QFETCH(int, expectStored);
    QFETCH(QByteArray, expectWritten);

    TempRoot root;
    const QString folder = cBoardProfile::current().backlightFolder;
    // No row expects 77, so a call that writes nothing cannot pass on the old content.
    QVERIFY(root.write(folder + "brightness", "77"));
    // The "-" row leaves the file out altogether, which is a different case from the empty file of
    // the next row.
    if (maximum != "-")
        QVERIFY(root.write(folder + "max_brightness", maximum));

    cSystemOptions o;
    o.Brightness = stored;
    cBacklight::update(o, percent);
    QCOMPARE(o.Brightness, expectStored);
    QCOMPARE(root.read(folder + "brightness"), expectWritten);
}

void tst_systemoptions::brightnessWithUnreadableMaximum()
{
    TempRoot root;
    const QString folder = cBoardProfile::current().backlightFolder;
    // A folder in place of the file exists but fails to open, which a mere check for existence
    // would miss. The result has to match that of a missing maximum.
    QVERIFY(QDir().mkpath(root.file(folder + "max_brightness"))); // a folder cannot be read
    QVERIFY(root.write(folder + "brightness", ""));
    cSystemOptions o;
    cBacklight::update(o, 40);
    QCOMPARE(root.read(folder + "brightness"), QByteArray("40"));
}

void tst_systemoptions::brightnessWithUnwritableBacklight()
{
    TempRoot root; // no backlight folder at all
    cSystemOptions o;
    cBacklight::update(o, 60);
    // The record takes the new percentage even though nothing could be written, so the chosen
    // setting is not lost.
    QCOMPARE(o.Brightness, 60);
    // The update must not create the folder where the device has no backlight.
    QVERIFY(!QFileInfo::exists(root.file(cBoardProfile::current().backlightFolder)));
}

QTEST_GUILESS_MAIN(tst_systemoptions)
#include "tst_systemoptions.moc"
