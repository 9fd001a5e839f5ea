// The custom period dialog: the steps of its 24 buttons with month and year
// ends, the order of the two ends, the fields, and what OK and cancel hand
// back through the statics.
#include "GUI/cCustomPeriod.h"
#include "Grafika/Models/cPeriodSteps.h"

#include <QDateTimeEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

// Lets QTest::addColumn and QFETCH carry the unit in a QVariant. The macro has to stand at global
// scope, ahead of the first data table that uses the type.
Q_DECLARE_METATYPE(cPeriodSteps::Unit)

namespace {

// Builds the moments given and expected in local time, so both sides of a comparison share one
// time spec.
QDateTime at(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

// A missing button fails the running test, but QVERIFY2 returns only from this helper, so the
// caller goes on to its next line. QPushButton::click() emits at once and needs no visible window,
// which lets tests step a dialog that was never shown.
void click(QDialog& dialog, const QString& name)
{
    auto* b = dialog.findChild<QPushButton*>(name);
    QVERIFY2(b, qPrintable(name));
    b->click();
}

// Returns the text as the user would read it, not the moment behind it. The placeholder makes a
// missing field fail the caller's comparison instead of dereferencing null.
QString shown(QDialog& dialog, const QString& name)
{
    auto* f = dialog.findChild<QDateTimeEdit*>(name);
    return f ? f->text() : QStringLiteral("<missing>");
}

} // namespace

// There is no init() or cleanup() although the dialog's results live in statics: each test that
// reads them first constructs its own dialog, which sets them anew.
class tst_customperiod : public QObject
{
    Q_OBJECT

private slots:
    void steps_data();
    void steps();
    void orderOfEnds_data();
    void orderOfEnds();
    void form();
    void buttonsStepTheMoments();
    void okHandsBackEdited();
    void cancelKeepsGiven();
    void momentOutsideFieldRange();
    void buttonsApart();
};

void tst_customperiod::steps_data()
{
    QTest::addColumn<QDateTime>("from");
    QTest::addColumn<cPeriodSteps::Unit>("unit");
    QTest::addColumn<bool>("up");
    QTest::addColumn<QDateTime>("to");
    QTest::newRow("day +") << at(2024, 3, 5, 10, 0, 0) << cPeriodSteps::Day << true
                           << at(2024, 3, 6, 10, 0, 0);
    QTest::newRow("day + at 31 December")
        << at(2023, 12, 31, 8, 0, 0) << cPeriodSteps::Day << true << at(2024, 1, 1, 8, 0, 0);
    QTest::newRow("day -") << at(2024, 3, 1, 10, 0, 0) << cPeriodSteps::Day << false
                           << at(2024, 2, 29, 10, 0, 0);
    // A day the target month lacks becomes that month's last day: 31 January gives 29 February in
    // 2024, and 28 February in the 2023 row below.
    QTest::newRow("month + 31 January, leap year")
        << at(2024, 1, 31, 10, 0, 0) << cPeriodSteps::Month << true << at(2024, 2, 29, 10, 0, 0);
    QTest::newRow("month + 31 January")
        << at(2023, 1, 31, 10, 0, 0) << cPeriodSteps::Month << true << at(2023, 2, 28, 10, 0, 0);
    QTest::newRow("month - 31 March")
        << at(2023, 3, 31, 10, 0, 0) << cPeriodSteps::Month << false << at(2023, 2, 28, 10, 0, 0);
    QTest::newRow("year + 29 February")
        << at(2024, 2, 29, 10, 0, 0) << cPeriodSteps::Year << true << at(2025, 2, 28, 10, 0, 0);
    QTest::newRow("year -") << at(2024, 5, 1, 10, 0, 0) << cPeriodSteps::Year << false
                            << at(2023, 5, 1, 10, 0, 0);
    QTest::newRow("hour +") << at(2024, 3, 5, 23, 30, 0) << cPeriodSteps::Hour << true
                            << at(2024, 3, 6, 0, 30, 0);
    // Small units carry through the larger ones: 00:00:30 less 60 s is 23:59:30 of the day before.
    QTest::newRow("min -") << at(2024, 3, 5, 0, 0, 30) << cPeriodSteps::Min << false
                           << at(2024, 3, 4, 23, 59, 30);
    QTest::newRow("sec + at 23:59:59")
        << at(2024, 3, 5, 23, 59, 59) << cPeriodSteps::Sec << true << at(2024, 3, 6, 0, 0, 0);
    QTest::newRow("sec -") << at(2024, 3, 5, 0, 0, 0) << cPeriodSteps::Sec << false
                           << at(2024, 3, 4, 23, 59, 59);
}

void tst_customperiod::steps()
{
    QFETCH(QDateTime, from);
    QFETCH(cPeriodSteps::Unit, unit);
    QFETCH(bool, up);
    QFETCH(QDateTime, to);
    QCOMPARE(cPeriodSteps::step(from, unit, up), to);
}

// An end that steps past the other one pulls it along to the very same moment, so start never ends
// up later than finish. A step away from the other end, or exactly onto it, leaves that end alone.
void tst_customperiod::orderOfEnds_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("finish");
    QTest::addColumn<bool>("onStart");
    QTest::addColumn<cPeriodSteps::Unit>("unit");
    QTest::addColumn<bool>("up");
    QTest::addColumn<QDateTime>("newStart");
    QTest::addColumn<QDateTime>("newFinish");
    const QDateTime t = at(2024, 3, 5, 10, 0, 0);
    QTest::newRow("equal, start day +: both move")
        << t << t << true << cPeriodSteps::Day << true << t.addDays(1) << t.addDays(1);
    // 31 January steps to 28 February 10:00, later than the finish of 10 February 00:00. The
    // finish takes over the whole moment, its time of day included.
    QTest::newRow("start month + past the finish")
        << at(2023, 1, 31, 10, 0, 0) << at(2023, 2, 10, 0, 0, 0) << true << cPeriodSteps::Month
        << true << at(2023, 2, 28, 10, 0, 0) << at(2023, 2, 28, 10, 0, 0);
    QTest::newRow("start + before the finish: finish stays")
        << t << t.addDays(3) << true << cPeriodSteps::Day << true << t.addDays(1) << t.addDays(3);
    // The finish is one second after t, so a minute less puts it at t - 59 s, before the start,
    // which follows it there.
    QTest::newRow("finish min - past the start: both move")
        << t << t.addSecs(1) << false << cPeriodSteps::Min << false << t.addSecs(-59)
        << t.addSecs(-59);
    QTest::newRow("start - never moves the finish")
        << t << t << true << cPeriodSteps::Year << false << t.addYears(-1) << t;
    QTest::newRow("finish + never moves the start")
        << t << t << false << cPeriodSteps::Hour << true << t << t.addSecs(3600);
    QTest::newRow("finish - onto the start: equal stays")
        << t << t.addSecs(1) << false << cPeriodSteps::Sec << false << t << t;
}

void tst_customperiod::orderOfEnds()
{
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, finish);
    QFETCH(bool, onStart);
    QFETCH(cPeriodSteps::Unit, unit);
    QFETCH(bool, up);
    QFETCH(QDateTime, newStart);
    QFETCH(QDateTime, newFinish);
    const cPeriodSteps::Period p = onStart ? cPeriodSteps::stepStart({ start, finish }, unit, up)
                                           : cPeriodSteps::stepFinish({ start, finish }, unit, up);
    QCOMPARE(p.start, newStart);
    QCOMPARE(p.finish, newFinish);
}

void tst_customperiod::form()
{
    cCustomPeriod d(at(2024, 3, 5, 7, 8, 9), at(2024, 3, 6, 17, 18, 19));
    QCOMPARE(d.windowTitle(), QStringLiteral("ПЕРИОД"));
    // The dialogs here live on the stack, so deletion on close would free an object that the scope
    // destroys as well.
    QVERIFY(!d.testAttribute(Qt::WA_DeleteOnClose));
    // The names are composed as end, unit and direction, such as "startDayUp": 2 x 6 x 2 gives the
    // 24 buttons.
    for (const char* end : { "start", "finish" })
        for (const char* unit : { "Day", "Month", "Year", "Hour", "Min", "Sec" })
            for (const char* dir : { "Up", "Down" })
                QVERIFY(d.findChild<QPushButton*>(QString::fromLatin1(end) + unit + dir));
    const QStringList fields { "startDay", "startMonth", "startYear", "startHour", "startMin",
        "startSec", "finishDay", "finishMonth", "finishYear", "finishHour", "finishMin",
        "finishSec" };
    QStringList texts;
    for (const QString& f : fields)
        texts << shown(d, f);
    // The hour is the one field without a leading zero: 7 o'clock reads "7", while 8 minutes read
    // "08".
    QCOMPARE(texts,
        QStringList({ "05", "03", "2024", "7", "08", "09", "06", "03", "2024", "17", "18", "19" }));
    // The statics hold the given moments right after construction, before exec() or any button.
    QCOMPARE(cCustomPeriod::startDT, at(2024, 3, 5, 7, 8, 9));
    QCOMPARE(cCustomPeriod::finishDT, at(2024, 3, 6, 17, 18, 19));
    QCOMPARE(d.findChild<QPushButton*>("bOK")->text(), QStringLiteral("ОК"));
    QCOMPARE(d.findChild<QPushButton*>("bCancel")->text(), QStringLiteral("ОТМЕНА"));
}

void tst_customperiod::buttonsStepTheMoments()
{
    // One dialog is stepped throughout, so each expected value builds on the clicks before it.
    cCustomPeriod d(at(2024, 1, 31, 10, 0, 0), at(2024, 2, 10, 0, 0, 0));
    click(d, "startMonthUp");
    QCOMPARE(d.startMoment(), at(2024, 2, 29, 10, 0, 0));
    QCOMPARE(d.finishMoment(), at(2024, 2, 29, 10, 0, 0));
    // The finish was moved by a start button, so its own field must be refreshed too.
    QCOMPARE(shown(d, "finishDay"), QStringLiteral("29"));
    // The finish goes to 10:00:01 and then to 09:59:01, which is before the start of 10:00:00, so
    // the start is pulled back with it.
    click(d, "finishSecUp");
    click(d, "finishMinDown");
    QCOMPARE(d.finishMoment(), at(2024, 2, 29, 9, 59, 1));
    QCOMPARE(d.startMoment(), at(2024, 2, 29, 9, 59, 1));
    click(d, "finishYearUp");
    QCOMPARE(d.finishMoment(), at(2025, 2, 28, 9, 59, 1));
    QCOMPARE(d.startMoment(), at(2024, 2, 29, 9, 59, 1));
    click(d, "startHourDown");
    click(d, "startDayDown");
    QCOMPARE(d.startMoment(), at(2024, 2, 28, 8, 59, 1));
    QCOMPARE(shown(d, "startHour"), QStringLiteral("8"));
}

void tst_customperiod::okHandsBackEdited()
{
    cCustomPeriod d(at(2024, 3, 5, 10, 0, 0), at(2024, 3, 5, 11, 0, 0));
    d.setModal(true);
    // The zero timer fires only once exec() runs its event loop, so the clicks reach the open
    // dialog and the last one ends exec().
    QTimer::singleShot(0, &d, [&d] {
        click(d, "startHourDown");
        click(d, "finishDayUp");
        click(d, "bOK");
    });
    QCOMPARE(d.exec(), 1);
    QCOMPARE(cCustomPeriod::startDT, at(2024, 3, 5, 9, 0, 0));
    QCOMPARE(cCustomPeriod::finishDT, at(2024, 3, 6, 11, 0, 0));
}

void tst_customperiod::cancelKeepsGiven()
{
    cCustomPeriod d(at(2024, 3, 5, 10, 0, 0), at(2024, 3, 5, 11, 0, 0));
    QTimer::singleShot(0, &d, [&d] {
        click(d, "startYearDown");
        click(d, "finishSecUp");
        click(d, "bCancel");
    });
    // The result 0 is a rejected dialog. The stepped moments, a start in 2023 and a finish at
    // 11:00:01, must not reach the statics.
    QCOMPARE(d.exec(), 0);
    QCOMPARE(cCustomPeriod::startDT, at(2024, 3, 5, 10, 0, 0));
    QCOMPARE(cCustomPeriod::finishDT, at(2024, 3, 5, 11, 0, 0));
}

// The fields show the nearest limit; the dialog keeps and hands back the
// moment itself, also one far in the future or a period over a year.
void tst_customperiod::momentOutsideFieldRange()
{
    // The years lie on both sides of what the fields can show, 1970 to 2099. Reading the moments
    // back from the fields on OK would turn 1965 into 1970.
    cCustomPeriod d(at(1965, 6, 1, 12, 0, 0), at(2150, 6, 1, 12, 0, 0));
    QCOMPARE(shown(d, "startYear"), QStringLiteral("1970"));
    QCOMPARE(shown(d, "finishYear"), QStringLiteral("2099"));
    QTimer::singleShot(0, &d, [&d] { click(d, "bOK"); });
    QCOMPARE(d.exec(), 1);
    QCOMPARE(cCustomPeriod::startDT, at(1965, 6, 1, 12, 0, 0));
    QCOMPARE(cCustomPeriod::finishDT, at(2150, 6, 1, 12, 0, 0));
}

// ОК and ОТМЕНА stand apart, their shadows included.
void tst_customperiod::buttonsApart()
{
    cCustomPeriod d(at(2024, 3, 5, 7, 8, 9), at(2024, 3, 6, 17, 18, 19));
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    const QRect ok = d.findChild<QPushButton*>("bOK")->geometry();
    const QRect cancel = d.findChild<QPushButton*>("bCancel")->geometry();
    QCOMPARE(ok.top(), cancel.top());
    // QRect::right() is the last pixel inside, so a difference of 11 means 10 free pixels between
    // the buttons. The message subtracts 1 to report that free gap.
    QVERIFY2(cancel.left() - ok.right() > 10,
        qPrintable(QString("gap %1").arg(cancel.left() - ok.right() - 1)));
    QVERIFY(d.rect().contains(cancel));
}

QTEST_MAIN(tst_customperiod)
#include "tst_customperiod.moc"
