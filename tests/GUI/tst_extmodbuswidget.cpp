/*
 * Tests the page that edits the Modbus slave settings, following the values from the global
 * systemOptions into the form and back out on apply. Most tests fill the options with setSlave,
 * build a TestPage, edit fields and click, then look at the signals, the recorded message, the
 * options in memory or systemoptions.txt. The options have to be set before the page is built,
 * because the form is expected to show them from the start. Since systemOptions outlives each
 * test, init saves the slave part and cleanup puts it back. One test runs a whole main window and
 * checks over TCP that a new port takes effect.
 */
#include "Access/cExpertAccess.h"
#include "Access/cPermissionPrompt.h"
#include "Core/cSystemOptions.h"
#include "Core/registry.h"
#include "ExtModbus/cExtModbus.h"
#include "GUI/dMenu.h"
#include "GUI/extModbusWidget.h"
#include "Settings/cSystemOptionsFile.h"
#include "mainwindow.h"
#include "support/AccessRegistry.h"
#include "support/KeyboardProbe.h"
#include "support/LogCapture.h"
#include "support/ModbusPeer.h"
#include "support/PageRecorder.h"
#include "support/PtyPair.h"
#include "support/TempRoot.h"

#include <QComboBox>
#include <QDataStream>
#include <QDir>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTcpServer>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {

// Reaches the form's widgets from outside by object name. findChild returns null for an unknown
// name, so a widget renamed in the form must be renamed here too.
class TestPage : public PageRecorder<extModbusWidget>
{
public:
    using PageRecorder<extModbusWidget>::PageRecorder;

    QSpinBox* address() { return findChild<QSpinBox*>("modbusSlaveAdress"); }
    QComboBox* baud() { return findChild<QComboBox*>("comboModbusSlaveBaud"); }
    QComboBox* parity() { return findChild<QComboBox*>("comboModbusSlaveParity"); }
    QLineEdit* port() { return findChild<QLineEdit*>("modbusSlavePort"); }
    // click() emits the button's signals as a press by the user would, so the page's own slot runs
    // before this returns.
    void apply() { findChild<QPushButton*>("bToConnect")->click(); }
};

// Puts a known state into the shared options under the mSysOpt lock. The address is narrowed to 8
// bits and the port to 16, so 150 survives as an address but 256 would become 0.
void setSlave(int role, int addr, int baud, int parity, int port)
{
    cRankedLocker locker(&mSysOpt);
    systemOptions.TypeModbusRTU = role;
    systemOptions.Modbus.Addr = quint8(addr);
    systemOptions.Modbus.Baudrate = baud;
    systemOptions.Modbus.Parity = parity;
    systemOptions.Modbus.Port = quint16(port);
}

// Listening on port 0 lets the system choose an unused port. The probe closes on return, so the
// number is only likely to be free afterwards; 0 means that listening failed.
int freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::Any, 0))
        return 0;
    return probe.serverPort();
}

} // namespace

class tst_extmodbuswidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void addressShownAsWritten_data();
    void addressShownAsWritten();
    void storedShownStored_data();
    void storedShownStored();
    void portRange_data();
    void portRange();
    void refusedRightStoresNothing();
    void failedWriteStillReappliesAndCloses();
    void menuHostsThePage();
    void touchOpensTheKeyboardOnThePortOnly();
    void tcpClientReachesTheNewPort();

private:
    // Both are made anew for each test in init and released in cleanup, the log before the root.
    std::unique_ptr<TempRoot> m_root;
    std::unique_ptr<LogCapture> m_log;
    modbusSlaveSettings m_saved;
    int m_role = 0;
};

void tst_extmodbuswidget::init()
{
    // The saved copies are taken before a test can change anything. The role sits outside the
    // Modbus block and needs a copy of its own.
    m_saved = systemOptions.Modbus;
    m_role = systemOptions.TypeModbusRTU;
    m_root = std::make_unique<TempRoot>();
    m_log = std::make_unique<LogCapture>();
    testAccess()->addPasswords({});
    // Level 255 lets apply pass the rights check, so a test about refusal has to lower the login
    // itself.
    testAccess()->setPanelLogin({ QStringLiteral("factory"), 255 });
}

void tst_extmodbuswidget::cleanup()
{
    // A test's prompt is a local object, gone by now even if the test stopped early at a failed
    // check, so the installed pointer must be cleared.
    cPermissionPrompt::install(nullptr);
    testAccess()->setPanelLogin({ cExpertAccess::ordinaryName(), 0 });
    m_log.reset();
    m_root.reset();
    systemOptions.Modbus = m_saved;
    systemOptions.TypeModbusRTU = m_role;
}

// Each row gives the stored values, then what the form shows, then what apply writes back. The
// address is pulled into 1 to 99, an unlisted baud rate falls back to 9600 and an unknown parity
// to 0. Such a value is therefore replaced on apply even if the user never touches the field: 150
// goes in, 99 is shown and 99 is stored.
void tst_extmodbuswidget::storedShownStored_data()
{
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("addr");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("parity");
    QTest::addColumn<bool>("rtuShown");
    QTest::addColumn<int>("shownAddr");
    QTest::addColumn<QString>("shownBaud");
    QTest::addColumn<QString>("shownParity");
    QTest::addColumn<int>("storedBaud");
    QTest::addColumn<int>("storedParity");
    QTest::newRow("slave 17 19200 odd") << 1 << 17 << 19200 << 1 << true << 17 << "19200"
                                        << "НЕЧЕТН." << 19200 << 1;
    QTest::newRow("115200 even") << 1 << 5 << 115200 << 2 << true << 5 << "115200"
                                 << "ЧЁТН." << 115200 << 2;
    QTest::newRow("address 150 shows 99") << 1 << 150 << 9600 << 0 << true << 99 << "9600"
                                          << "НЕТ" << 9600 << 0;
    QTest::newRow("address 0 shows 1") << 1 << 0 << 9600 << 0 << true << 1 << "9600"
                                       << "НЕТ" << 9600 << 0;
    QTest::newRow("4800 shows 9600") << 1 << 3 << 4800 << 1 << true << 3 << "9600"
                                     << "НЕЧЕТН." << 9600 << 1;
    QTest::newRow("parity 7 shows none") << 1 << 3 << 38400 << 7 << true << 3 << "38400"
                                         << "НЕТ" << 38400 << 0;
    // Roles other than 1 hide only the RTU frame. Its fields are still filled and still stored.
    QTest::newRow("role master: RTU hidden") << 2 << 12 << 57600 << 2 << false << 12 << "57600"
                                             << "ЧЁТН." << 57600 << 2;
    QTest::newRow("role off: RTU hidden") << 0 << 12 << 57600 << 1 << false << 12 << "57600"
                                          << "НЕЧЕТН." << 57600 << 1;
}

void tst_extmodbuswidget::storedShownStored()
{
    QFETCH(int, role);
    QFETCH(int, addr);
    QFETCH(int, baud);
    QFETCH(int, parity);
    QFETCH(bool, rtuShown);
    QFETCH(int, shownAddr);
    QFETCH(QString, shownBaud);
    QFETCH(QString, shownParity);
    QFETCH(int, storedBaud);
    QFETCH(int, storedParity);
    setSlave(role, addr, baud, parity, 1502);
    TestPage page;
    // A child of a window that is not shown reports isVisible() as false, so without this the
    // frame check could not tell the roles apart.
    page.show();
    QCOMPARE(page.objectName(), QStringLiteral("extModbusWidget"));
    QCOMPARE(page.findChild<QFrame*>("frameExtModbusSlaveRTU")->isVisible(), rtuShown);
    QCOMPARE(page.address()->value(), shownAddr);
    QCOMPARE(page.address()->minimum(), 1);
    QCOMPARE(page.address()->maximum(), 99);
    QCOMPARE(page.baud()->count(), 5);
    QCOMPARE(page.baud()->itemText(0), QStringLiteral("9600"));
    QCOMPARE(page.baud()->itemText(4), QStringLiteral("115200"));
    QCOMPARE(page.baud()->currentText(), shownBaud);
    QCOMPARE(page.parity()->currentText(), shownParity);
    QCOMPARE(page.port()->text(), QStringLiteral("1502"));

    // The port differs from the 1502 set above, so finding 2502 later proves that apply wrote it.
    page.port()->setText("2502");
    QSignalSpy back(&page, SIGNAL(back()));
    QSignalSpy update(&page, SIGNAL(updateSettings()));
    page.apply();
    QCOMPARE(back.count(), 1);
    QCOMPARE(update.count(), 1);
    QCOMPARE(int(systemOptions.Modbus.Addr), shownAddr);
    QCOMPARE(systemOptions.Modbus.Baudrate, storedBaud);
    QCOMPARE(systemOptions.Modbus.Parity, storedParity);
    QCOMPARE(int(systemOptions.Modbus.Port), 2502);
    // The page reads the role to choose what to show but must leave it unchanged.
    QCOMPARE(systemOptions.TypeModbusRTU, role);

    // Unpacks the one message sent on apply. Field order, widths and stream version must match the
    // sender: tag, 8-bit address, 32-bit baud rate, 32-bit parity, 16-bit port. A changed width
    // would shift all the fields after it.
    QCOMPARE(page.sent.size(), 1);
    QByteArray bytes = page.sent.first();
    QDataStream s(&bytes, QIODevice::ReadOnly);
    s.setVersion(16);
    char* tag = nullptr;
    qint8 a = 0;
    qint32 b = 0;
    qint32 p = -1;
    qint16 port = 0;
    s >> tag >> a >> b >> p >> port;
    QCOMPARE(QByteArray(tag), QByteArray("ExtModbusSettings"));
    // QDataStream allocates the string with new[], so the reader has to free it with delete[].
    delete[] tag;
    QCOMPARE(int(a), shownAddr);
    QCOMPARE(b, storedBaud);
    QCOMPARE(p, storedParity);
    QCOMPARE(int(port), 2502);
    // Bytes left over would mean that the sender writes more fields than are read here.
    QVERIFY(s.atEnd());

    // Reading into a fresh object shows that the values come from the file and not from the global
    // options.
    cSystemOptions stored;
    QCOMPARE(cSystemOptionsFile::read("./systemoptions.txt", &stored), 0);
    QCOMPARE(int(stored.Modbus.Addr), shownAddr);
    QCOMPARE(stored.Modbus.Baudrate, storedBaud);
    QCOMPARE(stored.Modbus.Parity, storedParity);
    QCOMPARE(int(stored.Modbus.Port), 2502);
}

void tst_extmodbuswidget::portRange_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("stored"); // -1: refused
    QTest::newRow("1") << "1" << 1;
    QTest::newRow("65535") << "65535" << 65535;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("0") << "0" << -1;
    QTest::newRow("65536") << "65536" << -1;
    QTest::newRow("99999") << "99999" << -1;
    // The field keeps five characters, so 123456 becomes 12345 before the range check and is
    // accepted. 99999 fits the field but is above 65535 and is refused.
    QTest::newRow("six digits cut to five") << "123456" << 12345;
}

void tst_extmodbuswidget::portRange()
{
    QFETCH(QString, text);
    QFETCH(int, stored);
    setSlave(1, 17, 9600, 0, 502);
    TestPage page;
    page.port()->setText(text);
    QSignalSpy back(&page, SIGNAL(back()));
    QSignalSpy update(&page, SIGNAL(updateSettings()));
    page.apply();
    // A refusal must leave no trace: one message, no signals, nothing sent, port 502 still in
    // memory and no file created.
    if (stored < 0) {
        QCOMPARE(
            page.infos, QStringList { QStringLiteral("Ошибка!|Порт должен быть от 1 до 65535") });
        QCOMPARE(back.count(), 0);
        QCOMPARE(update.count(), 0);
        QVERIFY(page.sent.isEmpty());
        QCOMPARE(int(systemOptions.Modbus.Port), 502);
        QVERIFY(!QFileInfo::exists(m_root->file("systemoptions.txt")));
    } else {
        QVERIFY(page.infos.isEmpty());
        QCOMPARE(back.count(), 1);
        QCOMPARE(int(systemOptions.Modbus.Port), stored);
    }
}

// With level 0 and a prompt that declines, apply must neither store nor close the page. Both the
// port and the address are edited, so a partial store would show up as well.
void tst_extmodbuswidget::refusedRightStoresNothing()
{
    testAccess()->setPanelLogin({ cExpertAccess::ordinaryName(), 0 });
    DecliningPrompt prompt;
    cPermissionPrompt::install(&prompt);
    setSlave(1, 17, 9600, 0, 502);
    TestPage page;
    page.port()->setText("1502");
    page.address()->setValue(40);
    QSignalSpy back(&page, SIGNAL(back()));
    QSignalSpy update(&page, SIGNAL(updateSettings()));
    page.apply();
    QCOMPARE(back.count(), 0);
    QCOMPARE(update.count(), 0);
    QVERIFY(page.sent.isEmpty());
    QCOMPARE(int(systemOptions.Modbus.Port), 502);
    QCOMPARE(int(systemOptions.Modbus.Addr), 17);
}

void tst_extmodbuswidget::failedWriteStillReappliesAndCloses()
{
    // A directory with something in it takes the file's name, so the file cannot be written there.
    QVERIFY(QDir().mkpath(m_root->file("systemoptions.txt") + "/x"));
    setSlave(1, 17, 9600, 0, 502);
    TestPage page;
    page.port()->setText("1503");
    QSignalSpy back(&page, SIGNAL(back()));
    QSignalSpy update(&page, SIGNAL(updateSettings()));
    page.apply();
    QCOMPARE(back.count(), 1);
    QCOMPARE(update.count(), 1);
    // The new port stays in memory and the page closes although the write failed; the error
    // appears only in the log.
    QCOMPARE(int(systemOptions.Modbus.Port), 1503);
    QVERIFY(m_log->contains("Ошибка записи в файл системных настроек./systemoptions.txt", 8, 0));
}

void tst_extmodbuswidget::touchOpensTheKeyboardOnThePortOnly()
{
    setSlave(1, 17, 9600, 0, 502);
    TestPage page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(keyboardOnTouch(page.port(), false).startsWith(QStringLiteral("502|")));
    QCOMPARE(page.port()->text(), QStringLiteral("502"));
    // A spin box takes touches through its inner line edit, so that child is pressed and not the
    // box itself.
    QCOMPARE(
        keyboardOnTouch(page.address()->findChild<QLineEdit*>(), false), QStringLiteral("none"));
}

void tst_extmodbuswidget::menuHostsThePage()
{
    dMenu menu;
    // The slot is called by name, so a renamed slot makes invokeMethod return false and fails here
    // instead of at compile time.
    QVERIFY(QMetaObject::invokeMethod(&menu, "on_bModbusSlave_clicked"));
    QCOMPARE(menu.title(), QStringLiteral("MODBUS SLAVE"));
    QPointer<QWidget> hosted = menu.hostedWidget();
    QVERIFY(qobject_cast<extModbusWidget*>(hosted.data()));
    hosted->findChild<QPushButton*>("bBackModbusSlave")->click();
    QCOMPARE(menu.currentPage(), int(dMenu::PageTypeConnect));
    // QPointer turns null when the page is destroyed. QTRY_VERIFY runs the event loop while it
    // waits, which a deferred deletion needs.
    QTRY_VERIFY(!hosted);
}

void tst_extmodbuswidget::tcpClientReachesTheNewPort()
{
    m_log.reset(); // the main window makes its own event log
    PtyPair bus;
    QVERIFY(bus.isValid());
    // Must be set before the main window is constructed, so that the window finds the test's
    // pseudo terminal. The pair is declared before the window and so outlives it.
    qputenv("RAVELSTOCK_BUS", bus.devicePath().toLocal8Bit());
    auto w = std::make_unique<MainWindow>();
    QTRY_VERIFY_WITH_TIMEOUT(w->tcpSlaveThread() && w->tcpSlaveThread()->isRunning(), 20000);
    // Logs in again now that the window is up, so apply has its right whatever the start did to
    // the login from init.
    testAccess()->setPanelLogin({ QStringLiteral("factory"), 255 });

    // Applied twice: the slave answers on each new port, the old one is closed.
    int previous = 0;
    for (int round = 0; round < 2; ++round) {
        int port = 0;
        // Tries up to 20 times for a port that is valid and differs from the last round's. In the
        // first round previous is 0, so both conditions mean the same.
        for (int i = 0; i < 20 && (port == 0 || port == previous); ++i)
            port = freePort();
        QVERIFY(port > 0 && port != previous);
        auto* page = new TestPage;
        page->port()->setText(QString::number(port));
        QSignalSpy back(page, SIGNAL(back()));
        page->apply();
        QCOMPARE(back.count(), 1);
        delete page;

        // The slave runs in its own thread and moves to the new port some time after apply has
        // returned, hence the wait of up to 10 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(w->tcpSlave()->listeningPort(), port, 10000);
        ModbusPeer client = ModbusPeer::tcp(port);
        QVERIFY(client.isConnected());
        // Two values are asked for and two must come back: 3 * 256 + 1 = 769, then 0.
        QCOMPARE(client.read(4, 0, 2), QVector<quint16>({ 3 * 256 + 1, 0 }));
        // Only the second round has an old port to try, and a connection to it must now fail.
        if (previous) {
            ModbusPeer stale = ModbusPeer::tcp(previous);
            QVERIFY(!stale.isConnected());
        }
        previous = port;
    }

    // The window is destroyed while its bus and the variable still exist.
    w.reset();
    qunsetenv("RAVELSTOCK_BUS");
}

void tst_extmodbuswidget::addressShownAsWritten_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("short parts") << "192.0.2.2";
    QTest::newRow("full parts") << "192.168.100.254";
}

// displayText() is compared because text() leaves out the blanks of an input mask and would hide
// the padding. Short parts would be padded by a mask; full parts show that nothing is cut off.
void tst_extmodbuswidget::addressShownAsWritten()
{
    // The address is shown, not typed: no mask's blanks inside it.
    QFETCH(QString, address);
    TestPage page;
    auto* field = page.findChild<QLineEdit*>("ipAddr");
    QVERIFY(field);
    field->setText(address);
    QCOMPARE(field->displayText(), address);
}

// The Q_OBJECT class is defined in this source file, so moc's output has to be included after it.
QTEST_MAIN(tst_extmodbuswidget)
#include "tst_extmodbuswidget.moc"
