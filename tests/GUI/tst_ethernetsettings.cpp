/*
 * Drives the Ethernet page of eth0 through its own fields and buttons and checks what follows: the
 * recorded system commands, the message sent, the stored options file and the options in memory.
 * Each run gets a new temporary root, where a test can place a route table, and a new controller,
 * which the global ethernet pointer refers to. The stored record has to be set before the page is
 * built, since the page shows it from the start. Commands run apart from the page, so tests wait
 * for the controller to be idle before they read the record.
 */
#include "Access/cExpertAccess.h"
#include "Access/cPermissionPrompt.h"
#include "CommunicatePC/cIpController.h"
#include "Core/cSystemOptions.h"
#include "Core/registry.h"
#include "Drivers/cCommandRunner.h"
#include "GUI/dMenu.h"
#include "GUI/ethernetSettingsWidget.h"
#include "Settings/cSystemOptionsFile.h"
#include "support/AccessRegistry.h"
#include "support/EventTurns.h"
#include "support/KeyboardProbe.h"
#include "support/LogCapture.h"
#include "support/PageRecorder.h"
#include "support/RouteTable.h"
#include "support/TempRoot.h"

#include <QComboBox>
#include <QDataStream>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Reaches the controls by object name, so those names are part of what the tests rely on. A wrong
// name gives a null pointer, which the helpers do not check.
class TestPage : public PageRecorder<ethernetSettingsWidget>
{
public:
    explicit TestPage(QWidget* parent = nullptr)
        : PageRecorder<ethernetSettingsWidget>(QStringLiteral("eth0"), parent)
    {
    }

    QLineEdit* field(const char* name) { return findChild<QLineEdit*>(name); }
    QComboBox* mode() { return findChild<QComboBox*>("comboBox"); }
    // Goes through the real button, so a disabled button would do nothing, just as on the panel.
    void apply() { findChild<QPushButton*>("bToConnect")->click(); }
};

QByteArray routeHeader()
{
    return RouteTable::header();
}

QByteArray routeLine(const QByteArray& columns)
{
    return RouteTable::line(columns);
}

// A default route through the gateway, then the link's own route.
QByteArray routeTable(const QByteArray& iface, const QByteArray& gateway)
{
    return routeHeader() + RouteTable::route(iface, "00000000", gateway)
        + RouteTable::route(iface, "0001A8C0", "00000000", "00FFFFFF");
}

// Type 0 is DHCP and type 1 fixed addresses. The addresses are filled in for both, so a test can
// see whether they survive the DHCP mode.
networkSettings record(int type)
{
    networkSettings n;
    n.type = type;
    n.name = QStringLiteral("eth0");
    n.address = QStringLiteral("192.168.7.20");
    n.mask = QStringLiteral("255.255.255.0");
    n.gateway = QStringLiteral("192.168.7.1");
    n.hostname = QStringLiteral("pech-3");
    return n;
}

QString hostnameOf(const QByteArray& message)
{
    // A stream that reads from a byte array through a pointer needs a non-const one, hence the
    // copy.
    QByteArray bytes = message;
    QDataStream s(&bytes, QIODevice::ReadOnly);
    s.setVersion(16);
    char* tag = nullptr;
    QString name;
    s >> tag >> name;
    const QByteArray t(tag);
    delete[] tag;
    // The message counts only if nothing follows the name. The marker text makes a failed
    // comparison readable and cannot equal a host name used here.
    return t == "SetHostname" && s.atEnd() ? name : QStringLiteral("<bad message>");
}

} // namespace

class tst_ethernetsettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void routeGatewayShownInDhcpMode_data();
    void routeGatewayShownInDhcpMode();
    void storedStaticShownAndModeSwitch();
    void staticApplyRunsExactCommands();
    void dhcpApplyRepeatsWhileNoRoute_data();
    void dhcpApplyRepeatsWhileNoRoute();
    void refusedValuesRunNothing_data();
    void refusedValuesRunNothing();
    void refusedRightSendsNothing();
    void fieldsHoldOnlyWhatTheirMasksAllow();
    void touchOpensTheKeyboard();
    void menuHostsThePage();

private:
    std::unique_ptr<TempRoot> m_root;
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<cIpController> m_controller;
    // The options are a global, so the record found at the start is kept here and put back in
    // cleanup().
    networkSettings m_saved;
};

void tst_ethernetsettings::init()
{
    m_saved = systemOptions.ethernet0;
    m_root = std::make_unique<TempRoot>();
    m_log = std::make_unique<LogCapture>();
    testAccess()->addPasswords({});
    testAccess()->setPanelLogin({ QStringLiteral("factory"), 255 });
    // A DHCP record runs nothing when the controller is made.
    systemOptions.ethernet0 = record(0);
    m_controller = std::make_unique<cIpController>(QStringLiteral("eth0"));
    // Only borrowed: m_controller owns the object, and cleanup() clears this pointer before it
    // deletes the controller.
    ethernet = m_controller.get();
}

void tst_ethernetsettings::cleanup()
{
    // A test may have installed a prompt that was its own local, so the pointer must not stay in
    // place.
    cPermissionPrompt::install(nullptr);
    testAccess()->setPanelLogin({ cExpertAccess::ordinaryName(), 0 });
    ethernet = nullptr;
    // The controller goes first, while the log and the folder it may still use exist.
    m_controller.reset();
    m_log.reset();
    m_root.reset();
    systemOptions.ethernet0 = m_saved;
}

void tst_ethernetsettings::routeGatewayShownInDhcpMode_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QString>("gateway");
    // Read from the back, 0101A8C0 gives C0, A8, 01, 01, that is 192.168.1.1.
    QTest::newRow("eth0 0101A8C0") << routeTable("eth0", "0101A8C0") << "192.168.1.1";
    QTest::newRow("five-letter interface") << routeTable("wlan0", "FE01A8C0") << "192.168.1.254";
    // The first line after the header decides. Here that is the link's own route, whose gateway is
    // 0.0.0.0.
    QTest::newRow("link route first")
        << routeHeader() + routeLine("eth0\t0001A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0")
        << "0.0.0.0";
    // Only the pair "0Z" fails and becomes 0; the other three keep their values, which gives
    // 192.168.1.0.
    QTest::newRow("pair not hex counts 0") << routeTable("eth0", "0Z01A8C0") << "192.168.1.0";
    QTest::newRow("header only") << routeHeader() << "";
    QTest::newRow("empty") << QByteArray() << "";
    // The single dash is a marker for the test: no table is written at all.
    QTest::newRow("no file") << QByteArray("-") << "";
}

void tst_ethernetsettings::routeGatewayShownInDhcpMode()
{
    QFETCH(QByteArray, table);
    QFETCH(QString, gateway);
    if (table != "-")
        QVERIFY(m_root->write("proc/net/route", table));
    TestPage page;
    QCOMPARE(page.objectName(), QStringLiteral("ethernetSettingsWidget"));
    QCOMPARE(page.mode()->currentIndex(), 0);
    QCOMPARE(page.mode()->currentText(), QStringLiteral("Динамический IP"));
    QVERIFY(!page.findChild<QFrame*>("networkSettingsFrame")->isEnabled());
    // An empty field with an address mask still returns its dots, so they are removed before the
    // test for emptiness.
    QCOMPARE(page.field("gateWay")->text().remove('.').isEmpty(), gateway.isEmpty());
    if (!gateway.isEmpty())
        QCOMPARE(page.field("gateWay")->text(), gateway);
    else
        QCOMPARE(page.field("ipAddr")->text(), QStringLiteral("..."));
    // The host name comes from the stored record and is shown in DHCP mode as well.
    QCOMPARE(page.field("hostname")->text(), QStringLiteral("pech-3"));
}

void tst_ethernetsettings::storedStaticShownAndModeSwitch()
{
    systemOptions.ethernet0 = record(1);
    TestPage page;
    QCOMPARE(page.mode()->currentIndex(), 1);
    QVERIFY(page.findChild<QFrame*>("networkSettingsFrame")->isEnabled());
    QCOMPARE(page.field("ipAddr")->text(), QStringLiteral("192.168.7.20"));
    QCOMPARE(page.field("netMask")->text(), QStringLiteral("255.255.255.0"));
    QCOMPARE(page.field("gateWay")->text(), QStringLiteral("192.168.7.1"));

    // DHCP empties and disables the fields; nothing runs, nothing is stored.
    page.mode()->setCurrentIndex(0);
    QVERIFY(!page.findChild<QFrame*>("networkSettingsFrame")->isEnabled());
    QVERIFY(!page.field("ipAddr")->isEnabled());
    QCOMPARE(page.field("ipAddr")->text(), QStringLiteral("..."));
    // Switching the mode changes only the page; the stored type follows when it is applied.
    QCOMPARE(systemOptions.ethernet0.type, 1);
    QVERIFY(m_controller->waitForIdle());
    QVERIFY(cCommandRunner::recorded().isEmpty());
    // The emptied fields are filled again from the stored record, since DHCP mode cleared them on
    // the page.
    page.mode()->setCurrentIndex(1);
    QCOMPARE(page.field("netMask")->text(), QStringLiteral("255.255.255.0"));

    // Applied in DHCP mode the stored fixed values stay.
    page.mode()->setCurrentIndex(0);
    page.apply();
    // Applying stores the new type but does not write the emptied fields over the fixed addresses.
    QCOMPARE(systemOptions.ethernet0.type, 0);
    QCOMPARE(systemOptions.ethernet0.address, QStringLiteral("192.168.7.20"));
    QCOMPARE(systemOptions.ethernet0.gateway, QStringLiteral("192.168.7.1"));
    page.mode()->setCurrentIndex(1);
    QCOMPARE(page.field("ipAddr")->text(), QStringLiteral("192.168.7.20"));
}

void tst_ethernetsettings::staticApplyRunsExactCommands()
{
    TestPage page;
    page.mode()->setCurrentIndex(1);
    page.field("ipAddr")->setText("10.1.2.30");
    page.field("netMask")->setText("255.255.0.0");
    page.field("gateWay")->setText("10.1.0.1");
    page.field("hostname")->setText("kiln-12");
    QSignalSpy back(&page, SIGNAL(back()));
    page.apply();
    QVERIFY(m_controller->waitForIdle());
    QCOMPARE(cCommandRunner::recorded(),
        QStringList({ "killall dhcpcd",
            "ifconfig eth0 10.1.2.30 netmask 255.255.0.0 broadcast 10.1.255.255",
            "route add default gw 10.1.0.1", "ifconfig eth0 up", "hostname kiln-12" }));
    QCOMPARE(back.count(), 0); // the page stays
    QCOMPARE(page.sent.size(), 1);
    QCOMPARE(hostnameOf(page.sent.first()), QStringLiteral("kiln-12"));
    QVERIFY(page.infos.isEmpty());
    // Read back into a separate object, so the checks below concern the file and not the options
    // in memory.
    cSystemOptions stored;
    QCOMPARE(cSystemOptionsFile::read("./systemoptions.txt", &stored), 0);
    QCOMPARE(stored.ethernet0.type, 1);
    QCOMPARE(stored.ethernet0.address, QStringLiteral("10.1.2.30"));
    QCOMPARE(stored.ethernet0.mask, QStringLiteral("255.255.0.0"));
    QCOMPARE(stored.ethernet0.gateway, QStringLiteral("10.1.0.1"));
    QCOMPARE(stored.ethernet0.hostname, QStringLiteral("kiln-12"));
    // The log entry can arrive after the commands have finished, so this check is repeated for a
    // while.
    QTRY_VERIFY(m_log->contains(QStringLiteral("Установлен Ethernet: eth0 10.1.2.30"), 5, 4));
}

void tst_ethernetsettings::dhcpApplyRepeatsWhileNoRoute_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<int>("passes");
    QTest::addColumn<QString>("gateway");
    // Two passes mean the first one and a single repetition, made because no route was found.
    QTest::newRow("header only: once more, fields empty") << routeHeader() << 2 << "...";
    QTest::newRow("no table: once more") << QByteArray("-") << 2 << "...";
    QTest::newRow("a route: one pass") << routeTable("eth0", "0101A8C0") << 1 << "192.168.1.1";
}

void tst_ethernetsettings::dhcpApplyRepeatsWhileNoRoute()
{
    QFETCH(QByteArray, table);
    QFETCH(int, passes);
    QFETCH(QString, gateway);
    if (table != "-")
        QVERIFY(m_root->write("proc/net/route", table));
    // Starts from fixed addresses, so applying is a real change to DHCP.
    systemOptions.ethernet0 = record(1);
    TestPage page;
    page.mode()->setCurrentIndex(0);
    page.field("gateWay")->setText("7.7.7.7"); // must be replaced by the read-out
    page.apply();
    const QStringList pass { "killall dhcpcd", "ifconfig eth0 0.0.0.0", "ifconfig eth0 up",
        "dhcpcd eth0", "hostname pech-3" };
    QStringList expected;
    for (int i = 0; i < passes; ++i)
        expected += pass;
    // A repeated pass is started through the event loop, so the test has to keep events running;
    // waiting for the controller alone could miss it.
    QTRY_COMPARE(cCommandRunner::recorded(), expected);
    QTRY_COMPARE(page.field("gateWay")->text(), gateway);
    QVERIFY(m_controller->waitForIdle());
    // A third pass would have been posted by now, and run by the next idle.
    EventTurns::drain();
    QVERIFY(m_controller->waitForIdle());
    QCOMPARE(cCommandRunner::recorded(), expected);
    cSystemOptions stored;
    QCOMPARE(cSystemOptionsFile::read("./systemoptions.txt", &stored), 0);
    QCOMPARE(stored.ethernet0.type, 0);
}

void tst_ethernetsettings::refusedValuesRunNothing_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    // Given to a shell, this value would be read as two commands, the second creating a file named
    // x. The test looks for that file afterwards.
    QTest::newRow("host a;touch x") << "hostname"
                                    << "a;touch x"
                                    << "Недопустимое сетевое имя: только латинские буквы, "
                                       "цифры, \"-\" и \".\"";
    QTest::newRow("host $(reboot)") << "hostname"
                                    << "$(reboot)"
                                    << "Недопустимое сетевое имя: только латинские буквы, "
                                       "цифры, \"-\" и \".\"";
    QTest::newRow("address 300") << "ipAddr"
                                 << "10.1.2.300"
                                 << "Неверный IP-адрес";
    // The mask accepts an unfinished address, so the missing fourth number has to be caught when
    // the page is applied.
    QTest::newRow("address incomplete") << "ipAddr"
                                        << "10.1.2"
                                        << "Неверный IP-адрес";
    // Each number is valid by itself, but a mask has to be an unbroken run of ones followed by
    // zeros.
    QTest::newRow("mask with a hole") << "netMask"
                                      << "255.0.255.0"
                                      << "Неверная маска подсети";
    QTest::newRow("gateway 999") << "gateWay"
                                 << "10.1.0.999"
                                 << "Неверный адрес шлюза";
}

void tst_ethernetsettings::refusedValuesRunNothing()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, message);
    systemOptions.ethernet0 = record(1);
    TestPage page;
    page.field(qPrintable(field))->setText(value);
    page.apply();
    // Exactly one message is expected, so the check stops at the value in question and reports it
    // once.
    QCOMPARE(page.infos, QStringList { QStringLiteral("Ошибка!|") + message });
    QVERIFY(page.sent.isEmpty());
    QVERIFY(m_controller->waitForIdle());
    QVERIFY(cCommandRunner::recorded().isEmpty());
    QVERIFY(!QFileInfo::exists(m_root->file("x")));
    // The refusal comes before anything is stored, so the options file is not even created.
    QVERIFY(!QFileInfo::exists(m_root->file("systemoptions.txt")));
    QCOMPARE(systemOptions.ethernet0.hostname, QStringLiteral("pech-3"));
    QCOMPARE(systemOptions.ethernet0.address, QStringLiteral("192.168.7.20"));
}

// The changed host name would be valid; only the missing right stops it, and then neither message,
// command nor stored value may change.
void tst_ethernetsettings::refusedRightSendsNothing()
{
    testAccess()->setPanelLogin({ cExpertAccess::ordinaryName(), 0 });
    DecliningPrompt prompt;
    cPermissionPrompt::install(&prompt);
    TestPage page;
    page.field("hostname")->setText("other");
    page.apply();
    QVERIFY(page.sent.isEmpty());
    QCOMPARE(systemOptions.ethernet0.hostname, QStringLiteral("pech-3"));
    QVERIFY(m_controller->waitForIdle());
    QVERIFY(cCommandRunner::recorded().isEmpty());
}

void tst_ethernetsettings::fieldsHoldOnlyWhatTheirMasksAllow()
{
    systemOptions.ethernet0 = record(1);
    TestPage page;
    QLineEdit* address = page.field("ipAddr");
    address->setText("1a2.b68;1.5");
    // The letters and the semicolon must not get through; only digits and the dots of the mask may
    // remain.
    QVERIFY2(!address->text().contains(QRegularExpression("[^0-9.]")), qPrintable(address->text()));
    QLineEdit* host = page.field("hostname");
    host->setText("abcdefghijklmnopqrst");
    // Twenty letters go in and sixteen stay. The limit cannot come from an input mask, as the next
    // check shows that there is none.
    QCOMPARE(host->text(), QStringLiteral("abcdefghijklmnop"));
    QVERIFY(host->inputMask().isEmpty());
    // Only the start is compared, because an input mask may end with a semicolon and the character
    // used for blanks.
    QVERIFY(address->inputMask().startsWith(QStringLiteral("000.000.000.000")));
}

void tst_ethernetsettings::touchOpensTheKeyboard()
{
    TestPage page;
    page.show();
    // The window has to be on screen before it can be expected to react to touches.
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // DHCP: only the host name, on the press; no mask handed over.
    QCOMPARE(keyboardOnTouch(page.field("hostname"), true), QStringLiteral("pech-3|"));
    // The address field is disabled in DHCP mode, so touching it opens no keyboard.
    QCOMPARE(keyboardOnTouch(page.field("ipAddr"), true), QStringLiteral("none"));
    // Cancelled: the old text stays.
    QCOMPARE(page.field("hostname")->text(), QStringLiteral("pech-3"));
    page.mode()->setCurrentIndex(1);
    // In fixed mode the keyboard gets both the shown text and the mask, separated by '|'.
    const QString shown = keyboardOnTouch(page.field("ipAddr"), true);
    QVERIFY2(shown.startsWith(QStringLiteral("192.168.7.20|000.000.000.000")), qPrintable(shown));
}

void tst_ethernetsettings::menuHostsThePage()
{
    dMenu menu;
    QVERIFY(QMetaObject::invokeMethod(&menu, "on_bEthernet_clicked"));
    QCOMPARE(menu.title(), QStringLiteral("ETHERNET"));
    // The guarded pointer becomes null when the page is deleted, which the last check uses.
    QPointer<QWidget> hosted = menu.hostedWidget();
    QVERIFY(hosted);
    QVERIFY2(
        qobject_cast<ethernetSettingsWidget*>(hosted.data()), hosted->metaObject()->className());
    hosted->findChild<QPushButton*>("bBackEthernet")->click();
    QCOMPARE(menu.currentPage(), int(dMenu::PageTypeConnect));
    // The page is not necessarily gone when the click returns, so the test waits for its deletion.
    QTRY_VERIFY(!hosted);
}

QTEST_MAIN(tst_ethernetsettings)
#include "tst_ethernetsettings.moc"
