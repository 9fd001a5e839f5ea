/*
 * Checks which TCP ports, slave addresses, baud rates and parities are accepted, first one value
 * at a time around each limit, then as whole slave and master settings. It also compares the
 * message given for a refused value, and the list of rates offered by the system options with the
 * one the rules use. Each test builds its own settings and touches no shared state, so rows and
 * tests can be added or run in any order.
 */
#include "Core/cLineSettingsRules.h"
#include "Core/cSystemOptions.h"

#include <QtTest>

// The one rule set for the Modbus line settings, with its boundaries.
class tst_linesettingsrules : public QObject
{
    Q_OBJECT

private slots:
    void values_data();
    void values();
    void lines();
    void faultNamesTheFirstRefusedValue_data();
    void faultNamesTheFirstRefusedValue();
    void pagesListTheSameRates();
};

void tst_linesettingsrules::values_data()
{
    QTest::addColumn<QString>("kind");
    // Values are 64 bits wide so that a row can hold numbers beyond the int range. Each row has to
    // write qint64, because the type streamed in must match the column type.
    QTest::addColumn<qint64>("value");
    QTest::addColumn<bool>("valid");
    QTest::newRow("port 0") << "port" << qint64(0) << false;
    QTest::newRow("port 1") << "port" << qint64(1) << true;
    QTest::newRow("port 502") << "port" << qint64(502) << true;
    QTest::newRow("port 65535") << "port" << qint64(65535) << true;
    QTest::newRow("port 65536") << "port" << qint64(65536) << false;
    QTest::newRow("port -1") << "port" << qint64(-1) << false;
    QTest::newRow("address 0 (broadcast)") << "address" << qint64(0) << false;
    QTest::newRow("address 1") << "address" << qint64(1) << true;
    QTest::newRow("address 247") << "address" << qint64(247) << true;
    QTest::newRow("address 248") << "address" << qint64(248) << false;
    QTest::newRow("baud 9600") << "baud" << qint64(9600) << true;
    QTest::newRow("baud 115200") << "baud" << qint64(115200) << true;
    // The rates form a fixed list, not a range: 4800 is a common serial rate and 9601 lies between
    // two accepted ones, yet both are refused.
    QTest::newRow("baud 4800") << "baud" << qint64(4800) << false;
    QTest::newRow("baud 0") << "baud" << qint64(0) << false;
    QTest::newRow("baud 9601") << "baud" << qint64(9601) << false;
    QTest::newRow("parity 0") << "parity" << qint64(0) << true;
    QTest::newRow("parity 2") << "parity" << qint64(2) << true;
    QTest::newRow("parity 3") << "parity" << qint64(3) << false;
    QTest::newRow("parity -1") << "parity" << qint64(-1) << false;
    // Cut down to 32 bits this value would become 0, a valid parity, so the row shows that the
    // full width is checked. The brackets make the shift a number instead of streaming 32 as
    // another column.
    QTest::newRow("parity 2^32") << "parity" << (qint64(1) << 32) << false;
}

void tst_linesettingsrules::values()
{
    QFETCH(QString, kind);
    QFETCH(qint64, value);
    QFETCH(bool, valid);
    // Port, address and baud are matched by name, and the parity rows take the last branch.
    bool got = false;
    if (kind == "port")
        got = cLineSettingsRules::isTcpPort(value);
    else if (kind == "address")
        got = cLineSettingsRules::isSlaveAddress(value);
    else if (kind == "baud")
        got = cLineSettingsRules::isBaudRate(value);
    else
        got = cLineSettingsRules::isParity(value);
    QCOMPARE(got, valid);
}

void tst_linesettingsrules::lines()
{
    modbusSlaveSettings slave;
    slave.Addr = 17;
    slave.Baudrate = 19200;
    slave.Parity = 2;
    QVERIFY(cLineSettingsRules::isSlaveLine(slave));
    slave.Addr = 0;
    QVERIFY(!cLineSettingsRules::isSlaveLine(slave));
    // The address is made good again before the rate is spoiled, so each refusal has a single
    // cause.
    slave.Addr = 17;
    slave.Baudrate = 1200;
    QVERIFY(!cLineSettingsRules::isSlaveLine(slave));
    // A master line is judged here by rate and parity alone, with no address set.
    modbusMasterSettings master;
    master.Baudrate = 57600;
    master.Parity = 1;
    QVERIFY(cLineSettingsRules::isMasterLine(master));
    master.Parity = 5;
    QVERIFY(!cLineSettingsRules::isMasterLine(master));
}

// Each faulty row spoils one value and keeps the others good, so the expected message can only
// belong to that value. The messages are compared in full, and a change of wording in the rules
// must be repeated here.
void tst_linesettingsrules::faultNamesTheFirstRefusedValue_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("fault");
    QTest::newRow("all good") << 17 << 9600 << 0 << 502 << "";
    QTest::newRow("address") << 0 << 9600 << 0 << 502 << "Адрес прибора должен быть от 1 до 247";
    QTest::newRow("baud") << 17 << 2400 << 0 << 502 << "Недопустимая скорость передачи";
    QTest::newRow("parity") << 17 << 9600 << 3 << 502 << "Недопустимая чётность";
    QTest::newRow("port") << 17 << 9600 << 0 << 0 << "Порт должен быть от 1 до 65535";
}

void tst_linesettingsrules::faultNamesTheFirstRefusedValue()
{
    QFETCH(int, address);
    QFETCH(int, baud);
    QFETCH(int, parity);
    QFETCH(int, port);
    QFETCH(QString, fault);
    QCOMPARE(cLineSettingsRules::slaveLineFault(address, baud, parity, port), fault);
}

void tst_linesettingsrules::pagesListTheSameRates()
{
    // List comparison takes order into account, so both sources must give the rates in this rising
    // order, not just the same set.
    const QList<qint32> rates { 9600, 19200, 38400, 57600, 115200 };
    QCOMPARE(cLineSettingsRules::baudRates(), rates);
    QCOMPARE(cSystemOptions().baudRates, rates);
}

QTEST_MAIN(tst_linesettingsrules)
#include "tst_linesettingsrules.moc"
