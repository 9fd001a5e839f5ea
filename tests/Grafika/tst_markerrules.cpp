// The marker screen's rules without widgets: the enabling table, the next
// marker's number and row (300-line rollover, ID 999), wrap within the shown
// rows, the period filter with both bounds, and the marker line.
#include "Grafika/Models/cMarkerRules.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

class tst_markerrules : public QObject
{
    Q_OBJECT

private slots:
    void enabling_data();
    void enabling();
    void expertRights_data();
    void expertRights();
    void planAdd_data();
    void planAdd();
    void step_data();
    void step();
    void periodIncludesBothBounds();
    void numberText_data();
    void numberText();
    void markerLine();
};

void tst_markerrules::enabling_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("expert");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<QString>("on"); // a c d w n: add, change, delete, box, navigate
    QTest::newRow("empty, locked") << 0 << false << false << "";
    // Adding is the one action that makes sense without rows. It needs the unlocked state and must
    // be off while the whole list is chosen, even when the list is empty.
    QTest::newRow("empty, unlocked") << 0 << true << false << "a";
    QTest::newRow("empty, unlocked, whole list") << 0 << true << true << "";
    QTest::newRow("rows, locked") << 3 << false << false << "n";
    // While locked, the whole-list flag changes nothing: rows can still be navigated, and nothing
    // can be edited.
    QTest::newRow("rows, locked, whole list") << 3 << false << true << "n";
    // With the whole list chosen no single row is meant, so change and navigation go off along
    // with adding. Delete stays, and so does the box, or the choice could not be undone.
    QTest::newRow("rows, unlocked, whole list") << 3 << true << true << "dw";
    QTest::newRow("rows, unlocked") << 3 << true << false << "acdwn";
}

void tst_markerrules::enabling()
{
    QFETCH(int, rows);
    QFETCH(bool, expert);
    QFETCH(bool, whole);
    QFETCH(QString, on);
    const cMarkerRules::Enabling e = cMarkerRules::enabling(rows, expert, whole);
    // A letter missing from the string requires its flag to be false, so every row checks all five
    // flags.
    QCOMPARE(e.add, on.contains('a'));
    QCOMPARE(e.change, on.contains('c'));
    QCOMPARE(e.remove, on.contains('d'));
    QCOMPARE(e.wholeList, on.contains('w'));
    QCOMPARE(e.navigate, on.contains('n'));
}

void tst_markerrules::expertRights_data()
{
    QTest::addColumn<int>("rights");
    QTest::addColumn<bool>("expert");
    QTest::newRow("ordinary") << 0 << false;
    // 63 has the six lowest bits set, and 127 and 255 contain all of them. 31 lacks the sixth, and
    // 8 is a single bit, so both are refused.
    QTest::newRow("expert") << 63 << true;
    QTest::newRow("quality") << 127 << true;
    QTest::newRow("factory") << 255 << true;
    QTest::newRow("all but protection") << 31 << false;
    QTest::newRow("system and markers only") << 8 << false;
}

void tst_markerrules::expertRights()
{
    QFETCH(int, rights);
    QFETCH(bool, expert);
    QCOMPARE(cMarkerRules::isExpert(unsigned(rights)), expert);
}

void tst_markerrules::planAdd_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("lastId");
    QTest::addColumn<bool>("exhausted");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("after");
    QTest::newRow("empty archive") << 0 << "" << false << 1 << 0 << 0;
    QTest::newRow("one marker") << 1 << "1" << false << 2 << 1 << 1;
    // The new number follows the last ID, not the row count: 299 rows ending in 410 give 411. The
    // index is the row count, here 299.
    QTest::newRow("299 markers") << 299 << "410" << false << 411 << 299 << 299;
    QTest::newRow("300 markers: the new one in row 299")
        << 300 << "410" << false << 411 << 300 << 299;
    // 999 is the last number that can be given out; the next row, already at 999, yields no plan.
    QTest::newRow("last ID 998") << 5 << "998" << false << 999 << 5 << 5;
    QTest::newRow("last ID 999") << 5 << "999" << true << 0 << 0 << 0;
    // A last ID that cannot be read as a number counts as zero, so numbering starts at 1, as in an
    // empty archive. The index still follows the two rows present.
    QTest::newRow("last ID no number") << 2 << "x7" << false << 1 << 2 << 2;
}

void tst_markerrules::planAdd()
{
    QFETCH(int, rows);
    QFETCH(QString, lastId);
    QFETCH(bool, exhausted);
    QFETCH(int, id);
    QFETCH(int, index);
    QFETCH(int, after);
    const cMarkerRules::AddPlan plan = cMarkerRules::planAdd(rows, lastId);
    QCOMPARE(plan.idsExhausted, exhausted);
    // An exhausted plan has no meaningful number or row, so the zeros in its data row are only
    // fillers and are not compared.
    if (exhausted)
        return;
    QCOMPARE(plan.id, id);
    QCOMPARE(plan.index, index);
    QCOMPARE(plan.lineAfterReload, after);
}

void tst_markerrules::step_data()
{
    QTest::addColumn<QString>("shown"); // one character per row, '1' shown
    QTest::addColumn<int>("current");
    QTest::addColumn<bool>("up");
    QTest::addColumn<int>("expected");
    QTest::newRow("down") << "11111" << 1 << false << 2;
    QTest::newRow("up") << "11111" << 1 << true << 0;
    QTest::newRow("up from the first wraps to the last") << "11111" << 0 << true << 4;
    QTest::newRow("down from the last wraps to the first") << "11111" << 4 << false << 0;
    QTest::newRow("one row, up") << "1" << 0 << true << 0;
    QTest::newRow("one row, down") << "1" << 0 << false << 0;
    // Going down from row 3, row 4 is hidden, the search wraps to row 0, which is hidden too, and
    // it stops at row 1.
    QTest::newRow("period: down from its last") << "01110" << 3 << false << 1;
    QTest::newRow("period: up from its first") << "01110" << 1 << true << 3;
    // Stamps that do not rise with the lines: a hidden row inside the range
    // is stepped over.
    QTest::newRow("hidden row inside the range") << "11011" << 1 << false << 3;
    // With no shown row to land on, the search has to end after one round and give back the
    // current row instead of running on.
    QTest::newRow("nothing shown: stays") << "00000" << 2 << false << 2;
}

void tst_markerrules::step()
{
    QFETCH(QString, shown);
    QFETCH(int, current);
    QFETCH(bool, up);
    QFETCH(int, expected);
    QVector<bool> rows;
    // Turns the string into one flag per row, so "01110" shows rows 1 to 3.
    for (QChar c : shown)
        rows << (c == '1');
    QCOMPARE(cMarkerRules::step(current, rows, up), expected);
}

void tst_markerrules::periodIncludesBothBounds()
{
    QVector<QDateTime> stamps;
    // One second outside, on the bound, inside, on the bound and one second outside again: the
    // middle three must be shown.
    for (const char* t : { "09:59:59", "10:00:00", "10:30:00", "11:00:00", "11:00:01" })
        stamps << cMarkerRules::stampOf(QLatin1String(t), QStringLiteral("15.12.2026"));
    // 10:30 lies inside the period, but the time has no seconds and does not fit the stamp format,
    // so this row must stay hidden.
    stamps << cMarkerRules::stampOf(QStringLiteral("10:30"), QStringLiteral("15.12.2026"));
    const QDate day(2026, 12, 15);
    const QVector<bool> shown = cMarkerRules::shownInPeriod(
        stamps, QDateTime(day, QTime(10, 0, 0)), QDateTime(day, QTime(11, 0, 0)));
    QCOMPARE(shown, (QVector<bool> { false, true, true, true, false, false }));
    // The date reads day first: 01.02.2027 is the first of February. In the stamps above, day 15
    // could not be mistaken for a month.
    QCOMPARE(cMarkerRules::stampOf("08:07:06", "01.02.2027"),
        QDateTime(QDate(2027, 2, 1), QTime(8, 7, 6)));
}

void tst_markerrules::numberText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("six digits") << 123456.0 << "123456";
    // Six significant digits would store 1.23457e+06 and lose the last digit.
    QTest::newRow("seven digits") << 1234567.0 << "1234567";
    QTest::newRow("negative") << -42.0 << "-42";
    // Fifteen digits are still written in full; the much larger 1e21 in the next row switches to
    // the exponent form.
    QTest::newRow("fifteen digits") << 999999999999999.0 << "999999999999999";
    QTest::newRow("field maximum") << 1e21 << "1e+21";
}

void tst_markerrules::numberText()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(cMarkerRules::numberText(value), text);
    // The text must read back as exactly the same number, so storing a value loses nothing.
    QCOMPARE(text.toDouble(), value);
}

void tst_markerrules::markerLine()
{
    QMap<int, QString> fields;
    // The quotes inside the value must come out escaped, or they would end the JSON string early.
    fields.insert(1, QStringLiteral("Смена \"А\""));
    // Key 2 is left out on purpose: a field that is not in the map gets no entry, so the line goes
    // from F1 straight to F3.
    fields.insert(3, QStringLiteral("15"));
    const QString line = cMarkerRules::markerLine(
        17, QStringLiteral("10:00:00"), QStringLiteral("15.12.2026"), fields);
    // The comparison is on the exact text, so it also fixes the compact form without spaces and
    // the alphabetical order of the keys: D, F1, F3, ID, T.
    QCOMPARE(line,
        QStringLiteral("{\"D\":\"15.12.2026\",\"F1\":\"Смена \\\"А\\\"\",\"F3\":\"15\","
                       "\"ID\":\"17\",\"T\":\"10:00:00\"}"));
    // The ID is passed as a number but has to be stored as a JSON string.
    QVERIFY(QJsonDocument::fromJson(line.toUtf8()).object().value("ID").isString());
    QCOMPARE(cMarkerRules::markerLine(1, "t", "d", QMap<int, QString>()),
        QStringLiteral("{\"D\":\"d\",\"ID\":\"1\",\"T\":\"t\"}"));
}

// The rules are tested without any widget, so no graphical application is started.
QTEST_GUILESS_MAIN(tst_markerrules)
#include "tst_markerrules.moc"
