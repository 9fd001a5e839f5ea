// What the main window's start-up does with the settings files: the factory
// parameters in the constructor, the user table, the system options in Init,
// and the message box 1.5 s after a fallback.
#include "Access/cExpertAccess.h"
#include "Core/registry.h"
#include "mainwindow.h"
#include "support/LogCapture.h"
#include "support/TempRoot.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

namespace {

const QString expertPass = QStringLiteral("2222");

QStringList boxTexts(QWidget* w)
{
    QStringList texts;
    for (QMessageBox* box : w->findChildren<QMessageBox*>("printError")) {
        if (box->isVisible() && box->windowTitle() == QStringLiteral("Внимание"))
            texts << box->text();
    }
    return texts;
}

void closeBoxes(QWidget* w)
{
    for (QMessageBox* box : w->findChildren<QMessageBox*>("printError")) {
        if (box->isVisible())
            box->button(QMessageBox::Ok)->click();
    }
}

} // namespace

class tst_startupsettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void noFilesGiveDefaultsAndMessages();
    void goodFilesGiveNoMessage();
    void usersFileReadAtConstruction();
};

void tst_startupsettings::initTestCase()
{
    cExpertAccess::setBuiltInVerifiers({ cExpertAccess::makeVerifier("testfactory"),
        cExpertAccess::makeVerifier("1111"), cExpertAccess::makeVerifier(expertPass) });
}

void tst_startupsettings::noFilesGiveDefaultsAndMessages()
{
    TempRoot root;
    LogCapture log;
    QElapsedTimer clock;
    clock.start();
    MainWindow w;
    w.show();
    // The factory parameters are rewritten at once with the record's defaults.
    QCOMPARE(root.read("factoryparams.txt"),
        QByteArray(
            R"({"SN":1,"TypeModbusRTU":0,"TypeRavelstock":0,"manufactureDate":"2020.07.29"})"));
    QVERIFY(boxTexts(&w).isEmpty());

    QTRY_VERIFY_WITH_TIMEOUT(
        boxTexts(&w).contains("Заводской файл конфигурации не существует"), 20000);
    QVERIFY(clock.elapsed() >= 1400);
    // One box at a time: the other three wait until the first is closed.
    QTRY_VERIFY_WITH_TIMEOUT(w.isStartupDone(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(w.pendingMessages().size(), 3, 20000);
    QCOMPARE(boxTexts(&w), QStringList { "Заводской файл конфигурации не существует" });
    closeBoxes(&w);
    QTRY_COMPARE_WITH_TIMEOUT(
        boxTexts(&w), QStringList { "Заводской файл системных настроек не существует" }, 20000);
    closeBoxes(&w);
    // Then the application options and the channel settings, which have no
    // factory copy, one box each.
    for (const char* words : { "настроек приложения", "настроек каналов" }) {
        QTRY_VERIFY_WITH_TIMEOUT(boxTexts(&w).size() == 1, 20000);
        const QString text = boxTexts(&w).first();
        QVERIFY2(text.contains(QString::fromUtf8(words)) && text.contains("не существует"),
            qPrintable(text));
        closeBoxes(&w);
    }
    // The next box would be shown from the event loop's next turn.
    QVERIFY(w.pendingMessages().isEmpty());
    QCoreApplication::processEvents();
    QVERIFY(boxTexts(&w).isEmpty());
    // Start-up goes on behind the boxes.
    QTRY_VERIFY_WITH_TIMEOUT(w.isStartupDone(), 20000);
    QVERIFY(root.read("systemoptions.txt").startsWith("{\"Arrows\":false"));

    const QList<LogCapture::Entry> logged = log.entries();
    QVERIFY(logged.contains({ "Заводской файл конфигурации не существует", 8, 4 }));
    QVERIFY(logged.contains({ "Заводской файл системных настроек не существует", 8, 4 }));
}

void tst_startupsettings::goodFilesGiveNoMessage()
{
    TempRoot root;
    QVERIFY(root.write("factoryparams.txt",
        R"({"SN":77,"TypeModbusRTU":0,"TypeRavelstock":0,"manufactureDate":"2024.01.02"})"));
    {
        QVERIFY(root.write("systemoptions.txt", [&] {
            QJsonObject eth { { "name", "eth0" }, { "type", 1 }, { "address", "10.1.1.1" },
                { "mask", "255.0.0.0" }, { "gateway", "10.1.1.254" } };
            QJsonObject s { { "Display", 1 }, { "Arrows", false }, { "XRange", 900 },
                { "Autoscale", false }, { "Brightness", 80 }, { "DateFormatIndex", 0 },
                { "TimeFormatIndex", 0 }, { "ftpUser", "" }, { "ftpPassword", "" },
                { "ethernet0", eth },
                { "Modbus",
                    QJsonObject {
                        { "Addr", 1 }, { "Baudrate", 9600 }, { "Parity", 0 }, { "Port", 502 } } },
                { "ModbusMaster", QJsonObject { { "Baudrate", 9600 }, { "Parity", 0 } } } };
            return QJsonDocument(s).toJson(QJsonDocument::Compact);
        }()));
    }
    QVERIFY(root.write(
        "appoptions.txt", R"({"countGrp":0,"countMath":0,"countMnemoSchem":0,"countUst":0})"));
    QVERIFY(root.write("options.txt",
        R"({"countAnalogIn":0,"countAnalogOut":0,"countFreq":0,"countRelaysType":0})"));
    MainWindow w;
    w.show();
    QCOMPARE(systemOptions.SN, 77);
    QTRY_VERIFY_WITH_TIMEOUT(w.isStartupDone(), 20000);
    QCOMPARE(systemOptions.XRange, 900);
    // No box may come: a failed load would show one 1.5 s after it, and the
    // loads are over once start-up is done, so that much and a little more.
    QTest::qWait(1500 + 300);
    QVERIFY(boxTexts(&w).isEmpty() && w.pendingMessages().isEmpty());
    QVERIFY(!QFile::exists("factoryparams.txt.backup"));
    QVERIFY(!QFile::exists("systemoptions.txt.backup"));
    QVERIFY(!QFile::exists("appoptions.txt.backup"));
    QVERIFY(!QFile::exists("options.txt.backup"));
}

void tst_startupsettings::usersFileReadAtConstruction()
{
    TempRoot root;
    QVERIFY(root.write(
        "protect.dat", R"({"Users":[{"name":"Мастер","pass":"4321","permissions":6}]})"));
    MainWindow w;
    QCOMPARE(expertAccess, cExpertAccess::getInstance());
    QCOMPARE(expertAccess->accessRequest("4321", false), cExpertAccess::Login("Мастер", 6));
    QCOMPARE(expertAccess->accessRequest(expertPass, false), cExpertAccess::Login("ЭКСПЕРТ", 63));
    QVERIFY(!root.read("protect.dat").contains("4321"));
}

QTEST_MAIN(tst_startupsettings)
#include "tst_startupsettings.moc"
