// The range, sensor and precision lists of an analog input as data: every
// name with its code, in list order, and the choice-to-code rules.
#include "Channels/cAnalogRangeTables.h"

#include <QtTest>

// Compares cAnalogRangeTables with lists spelled out here, so a renamed, moved or recoded entry
// fails. tables() walks the four coded lists entry by entry, and the remaining tests cover the
// plain current list and the two lookups, including values outside their ranges. The lookups work
// on list positions, so the order of the rows matters as much as their content.
class tst_analogRangeTables : public QObject
{
    Q_OBJECT

private slots:
    void tables_data();
    void tables();
    void currentRanges();
    void rangeCode_data();
    void rangeCode();
    void precisionIndex_data();
    void precisionIndex();
};

using Rows = QVector<QPair<int, QString>>;
// Needed for using Rows as a test data column. The alias also keeps the comma of QPair<int,
// QString> out of the macro argument, where it would split the type in two.
Q_DECLARE_METATYPE(Rows)

void tst_analogRangeTables::tables_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<Rows>("rows");
    // Several choices share a code: positions 5, 6 and 7 all give 2, so a code does not identify a
    // position. The padding spaces are part of the compared names.
    QTest::newRow("voltage") << 2
                             << Rows { { 3, "±150 мВ" }, { 3, "±300 мВ" }, { 0, "0-1   В" },
                                    { 0, "±1    В" }, { 1, "0-5   В" }, { 2, "0-10  В" },
                                    { 2, "±10   В" }, { 2, "±30   В" } };
    // The letter at position 4 is the Cyrillic U+0410, which does not compare equal to a Latin A.
    QTest::newRow("thermocouple") << 3
                                  << Rows { { 0, "Тип S" }, { 1, "Тип K" }, { 2, "Тип L" },
                                         { 3, "Тип B" },
                                         { 4,
                                             "Тип \u0410"
                                             "1" },
                                         { 5, "Тип J" }, { 6, "Тип N" }, { 7, "Тип T" },
                                         { 8, "Тип R" } };
    QTest::newRow("resistance") << 4
                                << Rows { { 0, "50\u041f" }, { 1, "100\u041f" },
                                       { 2, "50\u041c(1.426)" }, { 3, "100\u041c(1.426)" },
                                       { 4, "Pt50" }, { 5, "Pt100" }, { 6, "50\u041c(1.428)" },
                                       { 7, "100\u041c(1.428)" }, { 8, "Pt500" }, { 9, "Pt1000" } };
    // Type 0 leads to the default branch of tables(), which also skips the rangeCode() check for
    // it.
    QTest::newRow("precision") << 0
                               << Rows { { 0, "X" }, { 1, "X.X" }, { 2, "X.XX" }, { 3, "X.XXX" },
                                      { 4, "X.XXXX" }, { 5, "X.XXXXX" }, { 6, "X.XXXXXX" } };
}

void tst_analogRangeTables::tables()
{
    QFETCH(int, type);
    QFETCH(Rows, rows);
    QStringList names;
    int count = 0;
    // Points to the chosen table's accessor, so one loop serves all four tables. The accessor
    // returns null outside the list, as the last two checks require.
    const cAnalogRangeTables::Entry* (*entry)(int) = nullptr;
    switch (type) {
    case 2:
        names = cAnalogRangeTables::voltageNames();
        count = cAnalogRangeTables::voltageCount();
        entry = &cAnalogRangeTables::voltage;
        break;
    case 3:
        names = cAnalogRangeTables::thermocoupleNames();
        count = cAnalogRangeTables::thermocoupleCount();
        entry = &cAnalogRangeTables::thermocouple;
        break;
    case 4:
        names = cAnalogRangeTables::resistanceNames();
        count = cAnalogRangeTables::resistanceCount();
        entry = &cAnalogRangeTables::resistance;
        break;
    default:
        names = cAnalogRangeTables::precisionNames();
        count = cAnalogRangeTables::precisionCount();
        entry = &cAnalogRangeTables::precision;
        break;
    }
    // The sizes are checked first because a failed QCOMPARE leaves the function, which keeps the
    // loop from indexing past a shorter list.
    QCOMPARE(count, rows.size());
    QCOMPARE(names.size(), rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        QCOMPARE(names.at(i), rows.at(i).second);
        QCOMPARE(entry(i)->code, rows.at(i).first);
        if (type != 0)
            QCOMPARE(cAnalogRangeTables::rangeCode(type, i), rows.at(i).first);
    }
    QVERIFY(!entry(-1));
    QVERIFY(!entry(rows.size()));
}

void tst_analogRangeTables::currentRanges()
{
    // The outer parentheses keep the commas of the list from being read as extra macro arguments.
    QCOMPARE(cAnalogRangeTables::currentNames(), (QStringList { "0-20 мА", "4-20 мА", "0-5 мА" }));
}

void tst_analogRangeTables::rangeCode_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("code");
    QTest::newRow("±150 мВ") << 2 << 0 << 3;
    QTest::newRow("±300 мВ") << 2 << 1 << 3;
    QTest::newRow("0-10 В") << 2 << 5 << 2;
    QTest::newRow("±30 В") << 2 << 7 << 2;
    // The voltage list has eight entries, so 7 is the last position and 8 gives -1.
    QTest::newRow("voltage past the list") << 2 << 8 << -1;
    QTest::newRow("current 4-20") << 1 << 1 << 1;
    // Type 0 has no list to check against: the position comes back unchanged, 3 for 3.
    QTest::newRow("off") << 0 << 3 << 3;
    QTest::newRow("А1") << 3 << 4 << 4;
    QTest::newRow("thermocouple past the list") << 3 << 9 << -1;
    QTest::newRow("Pt1000") << 4 << 9 << 9;
    QTest::newRow("resistance negative") << 4 << -1 << -1;
}

void tst_analogRangeTables::rangeCode()
{
    QFETCH(int, type);
    QFETCH(int, position);
    // QTEST fetches the expected value from the named column itself, so it needs no QFETCH.
    QTEST(cAnalogRangeTables::rangeCode(type, position), "code");
}

void tst_analogRangeTables::precisionIndex_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("position");
    for (int c = 0; c <= 6; ++c)
        QTest::addRow("%d", c) << c << c;
    // Codes outside 0 to 6 fall back to position 0, unlike rangeCode(), which answers -1 past a
    // list.
    QTest::newRow("7") << 7 << 0;
    QTest::newRow("-1") << -1 << 0;
    QTest::newRow("100") << 100 << 0;
}

void tst_analogRangeTables::precisionIndex()
{
    QFETCH(int, code);
    QTEST(cAnalogRangeTables::getIndexTablePrecisions(code), "position");
}

QTEST_GUILESS_MAIN(tst_analogRangeTables)
#include "tst_analogRangeTables.moc"
