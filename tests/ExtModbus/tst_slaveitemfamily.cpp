/*
 * Checks how an item name is split into a number and trailing text, given the expected prefix and
 * a limit on the digits. Each data row feeds one call to splitName, which a small subclass makes
 * public. The returned verdict is compared first, and the parts only when a split was expected.
 */
#include "ExtModbus/cSlaveItemFamily.h"

#include <QtTest>

namespace {

// Reaches the family's name rule.
class NameRule : public cSlaveItemFamily
{
public:
    using cSlaveItemFamily::splitName;
};

} // namespace

// How a slave item's name splits into its instance number and suffix.
class tst_slaveitemfamily : public QObject
{
    Q_OBJECT
private slots:
    void splitName_data();
    void splitName();
};

void tst_slaveitemfamily::splitName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("digits");
    QTest::addColumn<bool>("split");
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("one digit") << "analogInChan1Status"
                               << "analogInChan" << 2 << true << 1 << "Status";
    QTest::newRow("two digits") << "analogInChan12Status"
                                << "analogInChan" << 2 << true << 12 << "Status";
    QTest::newRow("24, the last input") << "analogInChan24CounterTimeDelta"
                                        << "analogInChan" << 2 << true << 24 << "CounterTimeDelta";
    QTest::newRow("a value: no suffix") << "freqChan36"
                                        << "freqChan" << 2 << true << 36 << "";
    QTest::newRow("a third digit stays in the suffix") << "steelChan123Name"
                                                       << "steelChan" << 2 << true << 12 << "3Name";
    // With a limit of 1, "relay12" gives number 1 and suffix "2": the limit ends the number, not
    // the end of the digits.
    QTest::newRow("one digit at most") << "relay12"
                                       << "relay" << 1 << true << 1 << "2";
    QTest::newRow("no number") << "analogInChanStatus"
                               << "analogInChan" << 2 << false << 0 << "";
    QTest::newRow("another prefix") << "analogOutChan1Name"
                                    << "analogInChan" << 2 << false << 0 << "";
}

void tst_slaveitemfamily::splitName()
{
    QFETCH(QString, name);
    QFETCH(QString, prefix);
    QFETCH(int, digits);
    QFETCH(bool, split);
    QFETCH(int, n);
    QFETCH(QString, suffix);
    tSlaveItem item;
    QCOMPARE(NameRule::splitName(name, prefix.toLatin1().constData(), digits, &item), split);
    // For a refused name the contents of the item are not examined, so the 0 and the empty suffix
    // in those rows only fill their columns.
    if (!split)
        return;
    QCOMPARE(item.n, n);
    QCOMPARE(item.suffix, suffix);
    // The suffix is held twice, as a QString and as Latin-1 bytes, and both must give the same
    // text.
    QCOMPARE(item.item, suffix.toLatin1());
}

QTEST_GUILESS_MAIN(tst_slaveitemfamily)
#include "tst_slaveitemfamily.moc"
