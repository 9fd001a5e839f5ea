/*
 * Checks how a network record becomes system commands, from the parsing helpers up to the
 * controller that runs them. Table-driven tests feed single values to the static functions of
 * cNetworkConfig. The controller tests put a record into the global systemOptions.ethernet0, build
 * a cIpController, wait until it is idle and compare the whole list of commands that
 * cCommandRunner recorded. The record has to be in place before the controller is built, because a
 * fixed one is applied during construction. As that record is global, init() and cleanup() save
 * and restore it around the tests.
 */
#include "CommunicatePC/cIpController.h"
#include "CommunicatePC/cNetworkConfig.h"
#include "Core/registry.h"
#include "Drivers/cCommandRunner.h"
#include "support/LogCapture.h"
#include "support/RouteTable.h"
#include "support/TempRoot.h"

#include <QSignalSpy>
#include <QtTest>

#include <thread>

class tst_ipcontroller : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around every test function and, for table-driven ones,
    // around every row.
    void init();
    void cleanup();

    // A slot ending in _data is tied to its test by name alone: Qt Test runs the test once per
    // row, so both have to be renamed together.
    void validation_data();
    void validation();
    void broadcastFromAddressAndMask_data();
    void broadcastFromAddressAndMask();
    void routeTable_data();
    void routeTable();

    void fixedRecordAppliedAtConstruction();
    void dhcpRecordRunsNothingUntilAsked();
    void dhcpWithoutServerReportsMissingConnection();
    void invalidValuesLeaveOnlyTheirCommands_data();
    void invalidValuesLeaveOnlyTheirCommands();
    void passesFromSeveralThreadsDoNotInterleave();
    void setOffRunsIfdown();

private:
    // A record valid in every field, with type 1 for a fixed address. Tests spoil one field at a
    // time, so a missing command can be traced to that field.
    static networkSettings fixedRecord()
    {
        networkSettings n;
        n.type = 1;
        n.name = QStringLiteral("eth0");
        n.address = QStringLiteral("10.0.5.7");
        n.mask = QStringLiteral("255.255.0.0");
        n.gateway = QStringLiteral("10.0.0.1");
        n.hostname = QStringLiteral("recorder-7");
        return n;
    }
    // Type 0 asks for DHCP. The fixed address, mask and gateway stay filled in, so a pass that
    // used them by mistake would show in the recorded commands.
    static networkSettings dhcpRecord()
    {
        networkSettings n = fixedRecord();
        n.type = 0;
        return n;
    }
    networkSettings m_saved;
};

void tst_ipcontroller::init()
{
    m_saved = systemOptions.ethernet0;
}

// Restoring happens here and not at the end of each test, because a failing QVERIFY or QCOMPARE
// returns from the test function at once, while cleanup() still runs.
void tst_ipcontroller::cleanup()
{
    systemOptions.ethernet0 = m_saved;
}

void tst_ipcontroller::validation_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("valid");

    QTest::newRow("if eth0") << "if"
                             << "eth0" << true;
    QTest::newRow("if vlan") << "if"
                             << "eth0.12_a-b" << true;
    // Linux keeps an interface name in 16 bytes including the terminating zero, so 15 characters
    // are the most that fit.
    QTest::newRow("if 16 chars") << "if"
                                 << "abcdefghijklmnop" << false;
    QTest::newRow("if blank") << "if"
                              << "eth 0" << false;
    QTest::newRow("if slash") << "if"
                              << "../eth0" << false;
    QTest::newRow("if empty") << "if"
                              << "" << false;
    QTest::newRow("ip ok") << "ip"
                           << "192.168.1.10" << true;
    QTest::newRow("ip zero") << "ip"
                             << "0.0.0.0" << true;
    QTest::newRow("ip 256") << "ip"
                            << "192.168.1.256" << false;
    QTest::newRow("ip three parts") << "ip"
                                    << "10.0.5" << false;
    // A leading zero is refused because some address parsers read such a part as octal: 010 would
    // become 8.
    QTest::newRow("ip octal") << "ip"
                              << "010.0.5.7" << false;
    QTest::newRow("ip shell") << "ip"
                              << "10.0.5.7;reboot" << false;
    // A value that starts with a dash could be taken for an option by the command it is passed to.
    QTest::newRow("ip option") << "ip"
                               << "-10.0.5.7" << false;
    QTest::newRow("ip blank") << "ip"
                              << "10.0.5.7 " << false;
    QTest::newRow("mask 16") << "mask"
                             << "255.255.0.0" << true;
    QTest::newRow("mask 0") << "mask"
                            << "0.0.0.0" << true;
    QTest::newRow("mask 32") << "mask"
                             << "255.255.255.255" << true;
    // The one bits of a mask have to be contiguous from the left; here a zero byte stands between
    // two full ones. The rows above show that no ones at all and 32 ones both pass.
    QTest::newRow("mask holes") << "mask"
                                << "255.0.255.0" << false;
    QTest::newRow("host plain") << "host"
                                << "recorder-7" << true;
    QTest::newRow("host dotted") << "host"
                                 << "rec.plant.local" << true;
    QTest::newRow("host blank") << "host"
                                << "rec 7" << false;
    QTest::newRow("host dash first") << "host"
                                     << "-rec" << false;
    QTest::newRow("host dash last") << "host"
                                    << "rec-" << false;
    QTest::newRow("host empty label") << "host"
                                      << "rec..local" << false;
    // A label may have 63 characters at most; this row and the next stand on either side of that
    // limit.
    QTest::newRow("host long label") << "host" << QString(64, QLatin1Char('a')) << false;
    QTest::newRow("host 63 label") << "host" << QString(63, QLatin1Char('a')) << true;
    // Each label is within its own limit, so only the total can fail: 3 * 63 + 62 letters and 3
    // dots make 254, one more than the 253 a host name may have.
    QTest::newRow("host 254") << "host"
                              << (QString(63, 'a') + '.' + QString(63, 'b') + '.' + QString(63, 'c')
                                     + '.' + QString(62, 'd'))
                              << false;
    QTest::newRow("host cyrillic") << "host" << QStringLiteral("печь") << false;
    QTest::newRow("host subst") << "host"
                                << "$(reboot)" << false;
}

// The last branch takes every kind that is not named before it, so a mistyped kind in a row would
// be checked as a host name.
void tst_ipcontroller::validation()
{
    QFETCH(QString, kind);
    QFETCH(QString, value);
    QFETCH(bool, valid);
    if (kind == "if")
        QCOMPARE(cNetworkConfig::isInterfaceName(value), valid);
    else if (kind == "ip")
        QCOMPARE(cNetworkConfig::isIPv4(value), valid);
    else if (kind == "mask")
        QCOMPARE(cNetworkConfig::isNetmask(value), valid);
    else
        QCOMPARE(cNetworkConfig::isHostname(value), valid);
}

void tst_ipcontroller::broadcastFromAddressAndMask_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("broadcast");
    QTest::newRow("/16") << "10.0.5.7"
                         << "255.255.0.0"
                         << "10.0.255.255";
    QTest::newRow("/24") << "192.168.1.10"
                         << "255.255.255.0"
                         << "192.168.1.255";
    // A mask that ends inside a byte: 252 leaves the two low bits to the host, so 5 with those
    // bits set gives 7, and the last byte becomes 255.
    QTest::newRow("/22") << "172.16.5.9"
                         << "255.255.252.0"
                         << "172.16.7.255";
    // A bad mask or a bad address gives an empty string, not a partly computed address.
    QTest::newRow("bad mask") << "10.0.5.7"
                              << "255.0.255.0"
                              << "";
    QTest::newRow("bad address") << "10.0.5"
                                 << "255.255.0.0"
                                 << "";
}

void tst_ipcontroller::broadcastFromAddressAndMask()
{
    QFETCH(QString, address);
    QFETCH(QString, mask);
    QFETCH(QString, broadcast);
    QCOMPARE(cNetworkConfig::broadcastAddress(address, mask), broadcast);
}

namespace {
const QByteArray routeHeader = RouteTable::header();
using RouteTable::route;
} // namespace

void tst_ipcontroller::routeTable_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<bool>("hasRoute");
    QTest::addColumn<QString>("gateway");
    // A table holding just its heading line is not empty, yet it has no route; the heading must
    // not be read as one.
    QTest::newRow("header alone, 128 bytes") << routeHeader << false << "";
    QTest::newRow("empty") << QByteArray() << false << "";
    QTest::newRow("header without newline") << routeHeader.trimmed() << false << "";
    // The gateway is hexadecimal with its lowest byte first, so the pairs are read from the right:
    // C0, A8, 01, 01 give 192.168.1.1.
    QTest::newRow("eth0 default via 0101A8C0")
        << routeHeader + route("eth0", "00000000", "0101A8C0") << true << "192.168.1.1";
    QTest::newRow("the first route counts") << routeHeader + route("eth0", "00000000", "FE00000A")
            + route("eth0", "0000000A", "0101A8C0")
                                            << true << "10.0.0.254";
    QTest::newRow("link route without gateway")
        << routeHeader + route("eth0", "0001A8C0", "00000000") << true << "0.0.0.0";
    QTest::newRow("longer interface name")
        << routeHeader + route("enp3s0", "00000000", "0101A8C0") << true << "192.168.1.1";
    QTest::newRow("short interface name")
        << routeHeader + route("lo", "00000000", "0100007F") << true << "127.0.0.1";
    // The pair G1 counts as 0 and the others keep their places: C0, A8, G1, 01 give 192.168.0.1.
    QTest::newRow("pair not hex counts 0")
        << routeHeader + route("eth0", "00000000", "01G1A8C0") << true << "192.168.0.1";
    QTest::newRow("lower-case hex")
        << routeHeader + route("eth0", "00000000", "fe01a8c0") << true << "192.168.1.254";
    // Fields are separated by single tabs with no padding at the line ends, so the reader may not
    // rely on a fixed line length.
    QTest::newRow("unpadded lines") << QByteArray("Iface\tDestination\tGateway\n"
                                                  "eth0\t00000000\t0202A8C0\t0003\n")
                                    << true << "192.168.2.2";
}

void tst_ipcontroller::routeTable()
{
    QFETCH(QByteArray, table);
    QFETCH(bool, hasRoute);
    QFETCH(QString, gateway);
    QCOMPARE(cNetworkConfig::hasRoute(table), hasRoute);
    QCOMPARE(cNetworkConfig::routeGateway(table), gateway);
}

// No setConfig() here: building the controller with a fixed record is enough to start a pass.
void tst_ipcontroller::fixedRecordAppliedAtConstruction()
{
    TempRoot root;
    LogCapture log;
    systemOptions.ethernet0 = fixedRecord();
    cIpController controller(QStringLiteral("eth0"));
    QVERIFY(controller.waitForIdle());
    QCOMPARE(cCommandRunner::recorded(),
        QStringList(
            { "killall dhcpcd", "ifconfig eth0 10.0.5.7 netmask 255.255.0.0 broadcast 10.0.255.255",
                "route add default gw 10.0.0.1", "ifconfig eth0 up", "hostname recorder-7" }));
    QVERIFY(log.contains(QStringLiteral("Установлен Ethernet: eth0 10.0.5.7"), 5, 4));
}

void tst_ipcontroller::dhcpRecordRunsNothingUntilAsked()
{
    TempRoot root;
    LogCapture log;
    systemOptions.ethernet0 = dhcpRecord();
    cIpController controller(QStringLiteral("eth0"));
    QVERIFY(controller.waitForIdle());
    // Asked after waitForIdle(), so that a pass started by the constructor would have had time to
    // record its commands.
    QVERIFY(cCommandRunner::recorded().isEmpty());

    QSignalSpy missing(&controller, &cIpController::connectionMissing);
    controller.setConfig();
    QVERIFY(controller.waitForIdle());
    QCOMPARE(cCommandRunner::recorded(),
        QStringList({ "killall dhcpcd", "ifconfig eth0 0.0.0.0", "ifconfig eth0 up", "dhcpcd eth0",
            "hostname recorder-7" }));
    QCOMPARE(missing.count(), 0);
    const QStringList texts = log.texts();
    QCOMPARE(texts.size(), 1);
    // Just the beginning is compared; what follows "dhcp " in the message is left open.
    QVERIFY2(texts.first().startsWith(QStringLiteral("Установлен Ethernet: eth0 dhcp ")),
        qPrintable(texts.first()));
}

void tst_ipcontroller::dhcpWithoutServerReportsMissingConnection()
{
    TempRoot root;
    LogCapture log;
    // This file is what sets the test apart from the DHCP pass above, which expects no signal. It
    // has to exist before setConfig() starts the pass that runs dhcpcd.
    QVERIFY(root.write("commands.replies/dhcpcd.timeout", ""));
    systemOptions.ethernet0 = dhcpRecord();
    cIpController controller(QStringLiteral("eth0"));
    QSignalSpy missing(&controller, &cIpController::connectionMissing);
    controller.setConfig();
    QVERIFY(controller.waitForIdle());
    // QTRY_COMPARE runs the event loop while it waits, so a signal delivered through that loop
    // after the controller is idle is still counted.
    QTRY_COMPARE(missing.count(), 1);
    // The pass goes on and logs all the same.
    QVERIFY(cCommandRunner::recorded().contains("hostname recorder-7"));
    QCOMPARE(log.texts().size(), 1);
}

// Each row spoils one field and lists the commands that must remain. A bad value drops the
// commands that need it, and the rest of the pass runs in its usual order.
void tst_ipcontroller::invalidValuesLeaveOnlyTheirCommands_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("commands");

    const QString ifc = "ifconfig eth0 10.0.5.7 netmask 255.255.0.0 broadcast 10.0.255.255";
    QTest::newRow("host with blank") << "hostname"
                                     << "rec 7"
                                     << QStringList({ "killall dhcpcd", ifc,
                                            "route add default gw 10.0.0.1", "ifconfig eth0 up" });
    // hostname would read -F as an option and take the name from the given file, so a leading dash
    // must keep the command from running.
    QTest::newRow("host as option") << "hostname"
                                    << "-F/etc/passwd"
                                    << QStringList({ "killall dhcpcd", ifc,
                                           "route add default gw 10.0.0.1", "ifconfig eth0 up" });
    QTest::newRow("address with command")
        << "address"
        << "10.0.5.7;reboot"
        << QStringList({ "killall dhcpcd", "route add default gw 10.0.0.1", "ifconfig eth0 up",
               "hostname recorder-7" });
    // Address and mask share one ifconfig command, so a bad mask drops the address too; no attempt
    // is made to set the address without it.
    QTest::newRow("mask with holes")
        << "mask"
        << "255.0.255.0"
        << QStringList({ "killall dhcpcd", "route add default gw 10.0.0.1", "ifconfig eth0 up",
               "hostname recorder-7" });
    QTest::newRow("gateway empty")
        << "gateway"
        << "" << QStringList({ "killall dhcpcd", ifc, "ifconfig eth0 up", "hostname recorder-7" });
    // Both ifconfig commands go, although the controller itself is built with a valid "eth0": the
    // name in the commands comes from the record.
    QTest::newRow("interface bad") << "name"
                                   << "eth0 down"
                                   << QStringList({ "killall dhcpcd",
                                          "route add default gw 10.0.0.1", "hostname recorder-7" });
}

void tst_ipcontroller::invalidValuesLeaveOnlyTheirCommands()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QStringList, commands);
    TempRoot root;
    networkSettings n = fixedRecord();
    if (field == "hostname")
        n.hostname = value;
    else if (field == "address")
        n.address = value;
    else if (field == "mask")
        n.mask = value;
    else if (field == "gateway")
        n.gateway = value;
    else
        n.name = value;
    systemOptions.ethernet0 = n;
    cIpController controller(QStringLiteral("eth0"));
    QVERIFY(controller.waitForIdle());
    QCOMPARE(cCommandRunner::recorded(), commands);
}

// Two threads ask for five passes each. The recorded list must be ten complete passes in a row, so
// commands mixed between passes, and requests merged or lost, would all fail the comparison.
void tst_ipcontroller::passesFromSeveralThreadsDoNotInterleave()
{
    TempRoot root;
    systemOptions.ethernet0 = dhcpRecord();
    cIpController controller(QStringLiteral("eth0"));
    std::thread other([&controller] {
        for (int i = 0; i < 5; ++i)
            controller.setConfig();
    });
    for (int i = 0; i < 5; ++i)
        controller.setConfig();
    // Joined before waiting: otherwise the controller could be idle for a moment while the other
    // thread still has passes to ask for. The thread also uses the controller by reference and
    // must end before it is destroyed.
    other.join();
    QVERIFY(controller.waitForIdle());
    const QStringList pass { "killall dhcpcd", "ifconfig eth0 0.0.0.0", "ifconfig eth0 up",
        "dhcpcd eth0", "hostname recorder-7" };
    QStringList expected;
    // All passes are equal, so the list is the same whichever thread gets its turn first: 10
    // passes of 5 commands, 50 in all.
    for (int i = 0; i < 10; ++i)
        expected += pass;
    QCOMPARE(cCommandRunner::recorded(), expected);
}

void tst_ipcontroller::setOffRunsIfdown()
{
    TempRoot root;
    // A DHCP record keeps construction silent; a fixed one would put its own commands ahead of
    // ifdown in the list.
    systemOptions.ethernet0 = dhcpRecord();
    cIpController controller(QStringLiteral("eth0"));
    controller.setOff();
    QVERIFY(controller.waitForIdle());
    QCOMPARE(cCommandRunner::recorded(), QStringList { "ifdown eth0" });
}

QTEST_GUILESS_MAIN(tst_ipcontroller)
#include "tst_ipcontroller.moc"
