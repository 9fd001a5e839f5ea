/*
 * Checks the Modbus master page from the global systemOptions to its two boxes and back, through
 * the save button, the message to the PC and the systemoptions.txt file. A page reads the options
 * when it is constructed, so the tests set the options first and build the page afterwards. Saving
 * asks for permission: a refusal changes nothing and keeps the page open, while a failed file
 * write still applies the values and closes it. Options, login and the installed prompt are
 * global, so init and cleanup set them up and put them back around every test.
 */
#include "Access/cExpertAccess.h"
#include "Access/cPermissionPrompt.h"
#include "Core/cSerialParity.h"
#include "Core/cSystemOptions.h"
#include "Core/registry.h"
#include "GUI/dMenu.h"
#include "GUI/modbusMasterSettingsWidget.h"
#include "Settings/cSystemOptionsFile.h"
#include "support/AccessRegistry.h"
#include "support/DecliningPrompt.h"
#include "support/LogCapture.h"
#include "support/PageRecorder.h"
#include "support/TempRoot.h"

#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

using TestPage = PageRecorder<modbusMasterSettingsWidget>;

} // namespace

class tst_modbusmastersettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void parityReading();
    void storedShownStored_data();
    void storedShownStored();
    void menuHostsThePageAndBackCloses();
    void refusedStaysOpen();
    void failedWriteStillCloses();

private:
    // Both helpers are held by pointer so that they can be made anew for every test and released
    // in a chosen order.
    std::unique_ptr<TempRoot> m_root;
    std::unique_ptr<LogCapture> m_log;
    qint32 m_baud = 9600;
    qint32 m_parity = 0;
};

void tst_modbusmastersettings::init()
{
    // systemOptions outlives the single test, so the values are remembered here and restored in
    // cleanup, even after a failed comparison.
    m_baud = systemOptions.ModbusMaster.Baudrate;
    m_parity = systemOptions.ModbusMaster.Parity;
    m_root = std::make_unique<TempRoot>();
    m_log = std::make_unique<LogCapture>();
    testAccess()->addPasswords({});
    // Most tests save, so the default login is one with enough rights; refusedStaysOpen lowers it
    // for itself.
    testAccess()->setPanelLogin({ QStringLiteral("factory"), 255 });
}

void tst_modbusmastersettings::cleanup()
{
    // The prompt of refusedStaysOpen is a local variable of that test. The global pointer must be
    // cleared before anything asks for permission again.
    cPermissionPrompt::install(nullptr);
    testAccess()->setPanelLogin({ cExpertAccess::ordinaryName(), 0 });
    m_log.reset();
    m_root.reset();
    systemOptions.ModbusMaster.Baudrate = m_baud;
    systemOptions.ModbusMaster.Parity = m_parity;
}

void tst_modbusmastersettings::parityReading()
{
    // One reading for pages and drivers: 1 odd, 2 even, 0 none with two stop bits.
    QCOMPARE(cSerialParity::letter(0), 'N');
    QCOMPARE(cSerialParity::stopBits(0), 2);
    QCOMPARE(cSerialParity::letter(1), 'O');
    QCOMPARE(cSerialParity::stopBits(1), 1);
    QCOMPARE(cSerialParity::letter(2), 'E');
    // A value outside 0 to 2 has no letter and gives a zero character, which a caller can test
    // for.
    QCOMPARE(cSerialParity::letter(3), char(0));
    QVERIFY(!cSerialParity::isValid(-1));
    TestPage page;
    auto* parity = page.findChild<QComboBox*>("comboModbusMasterParity");
    // The item index is the stored parity value itself, so reordering the items would change what
    // gets saved.
    QCOMPARE(parity->itemText(1), QStringLiteral("НЕЧЕТН."));
    QCOMPARE(parity->itemText(2), QStringLiteral("ЧЁТН."));
}

// A stored value the page cannot show is replaced by the first item: 4800 becomes 9600 and parity
// 7 becomes 0. Pressing save without touching anything then stores the replacement.
void tst_modbusmastersettings::storedShownStored_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("parity");
    QTest::addColumn<QString>("shownBaud");
    QTest::addColumn<int>("shownParity");
    QTest::addColumn<int>("storedBaud");
    QTest::addColumn<int>("storedParity");
    QTest::newRow("19200 odd") << 19200 << 1 << "19200" << 1 << 19200 << 1;
    QTest::newRow("115200 even") << 115200 << 2 << "115200" << 2 << 115200 << 2;
    QTest::newRow("4800 not in the list") << 4800 << 0 << "9600" << 0 << 9600 << 0;
    QTest::newRow("parity 7") << 57600 << 7 << "57600" << 0 << 57600 << 0;
}

void tst_modbusmastersettings::storedShownStored()
{
    QFETCH(int, baud);
    QFETCH(int, parity);
    QFETCH(QString, shownBaud);
    QFETCH(int, shownParity);
    QFETCH(int, storedBaud);
    QFETCH(int, storedParity);
    systemOptions.ModbusMaster.Baudrate = baud;
    systemOptions.ModbusMaster.Parity = parity;
    TestPage page;
    QCOMPARE(page.objectName(), QStringLiteral("modbusMasterSettingsWidget"));
    auto* bauds = page.findChild<QComboBox*>("comboModbusMasterBaud");
    QCOMPARE(bauds->count(), 5);
    QCOMPARE(bauds->itemText(0), QStringLiteral("9600"));
    QCOMPARE(bauds->itemText(4), QStringLiteral("115200"));
    QCOMPARE(bauds->currentText(), shownBaud);
    QCOMPARE(page.findChild<QComboBox*>("comboModbusMasterParity")->currentIndex(), shownParity);
    QSignalSpy back(&page, SIGNAL(back()));
    page.findChild<QPushButton*>("bToConnect")->click();
    QCOMPARE(back.count(), 1);
    QCOMPARE(systemOptions.ModbusMaster.Baudrate, storedBaud);
    QCOMPARE(systemOptions.ModbusMaster.Parity, storedParity);
    QCOMPARE(page.sent.size(), 1);
    QByteArray bytes = page.sent.first();
    QDataStream s(&bytes, QIODevice::ReadOnly);
    // The version must match the one the message was written with, or the fields could be read
    // differently.
    s.setVersion(16);
    char* tag = nullptr;
    qint32 b = 0;
    // The starting value is no valid parity, so a read that fails cannot pass for parity 0.
    qint32 p = -1;
    s >> tag >> b >> p;
    QCOMPARE(QByteArray(tag), QByteArray("ExtModbusMasterSettings"));
    // QDataStream allocates the text with new[], and the reader has to free it.
    delete[] tag;
    QCOMPARE(b, storedBaud);
    QCOMPARE(p, storedParity);
    // Nothing may follow the parity: the message is the tag and two 32 bit numbers.
    QVERIFY(s.atEnd());
    cSystemOptions stored;
    // The file is read into a separate object, so the comparison cannot pick up the values still
    // in memory. A result of 0 means success.
    QCOMPARE(cSystemOptionsFile::read("./systemoptions.txt", &stored), 0);
    QCOMPARE(stored.ModbusMaster.Baudrate, storedBaud);
    QCOMPARE(stored.ModbusMaster.Parity, storedParity);
}

void tst_modbusmastersettings::menuHostsThePageAndBackCloses()
{
    dMenu menu;
    // The slot is called by its name, and invokeMethod returns false if no such slot exists.
    QVERIFY(QMetaObject::invokeMethod(&menu, "on_bModbusMaster_clicked"));
    QCOMPARE(menu.title(), QStringLiteral("MODBUS MASTER"));
    QPointer<QWidget> hosted = menu.hostedWidget();
    QVERIFY(hosted);
    QCOMPARE(hosted->objectName(), QStringLiteral("modbusMasterSettingsWidget"));
    hosted->findChild<QPushButton*>("bBackModbusMaster")->click();
    QCOMPARE(menu.currentPage(), int(dMenu::PageTypeConnect));
    // The menu may delete the page only after the click has been handled, so its end is awaited
    // through the QPointer.
    QTRY_VERIFY(!hosted);
}

void tst_modbusmastersettings::refusedStaysOpen()
{
    testAccess()->setPanelLogin({ cExpertAccess::ordinaryName(), 0 });
    DecliningPrompt prompt;
    cPermissionPrompt::install(&prompt);
    systemOptions.ModbusMaster.Baudrate = 9600;
    TestPage page;
    // Item 3 is a rate other than the stored 9600; otherwise a save that slipped through would go
    // unnoticed.
    page.findChild<QComboBox*>("comboModbusMasterBaud")->setCurrentIndex(3);
    QSignalSpy back(&page, SIGNAL(back()));
    page.findChild<QPushButton*>("bToConnect")->click();
    QCOMPARE(back.count(), 0);
    QCOMPARE(systemOptions.ModbusMaster.Baudrate, 9600);
    QVERIFY(page.sent.isEmpty());
    QVERIFY(!QFileInfo::exists(m_root->file("systemoptions.txt")));
}

void tst_modbusmastersettings::failedWriteStillCloses()
{
    // A folder with content takes the place of the file, so opening that name for writing fails
    // whatever rights the process has.
    QVERIFY(QDir().mkpath(m_root->file("systemoptions.txt") + "/x"));
    TestPage page;
    page.findChild<QComboBox*>("comboModbusMasterBaud")->setCurrentIndex(1);
    QSignalSpy back(&page, SIGNAL(back()));
    page.findChild<QPushButton*>("bToConnect")->click();
    QCOMPARE(back.count(), 1);
    // The new rate stays in force in memory although it was not stored. The failure shows up in
    // the log and in one notice on the page.
    QCOMPARE(systemOptions.ModbusMaster.Baudrate, 19200);
    QVERIFY(m_log->contains("Ошибка записи в файл системных настроек./systemoptions.txt", 8, 0));
    QCOMPARE(page.infos.size(), 1);
}

QTEST_MAIN(tst_modbusmastersettings)
#include "tst_modbusmastersettings.moc"
