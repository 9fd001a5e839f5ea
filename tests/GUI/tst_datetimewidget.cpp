/*
 * Drives the date and time page by its own buttons and combo boxes, with a hand-set clock,
 * recorded shell commands and a temporary root in place of the board. init installs the clock, the
 * login and the format indexes, and builds the page last, because the page takes its starting
 * value when it is constructed. A test then clicks, lets the event loop finish the commands where
 * the clock is being set, and compares the recorded commands, systemOptions, the bytes for the PC
 * and the options file. The clock instance, the login and systemOptions are shared by the whole
 * process, so cleanup puts them back after each test.
 */
#include "Access/cExpertAccess.h"
#include "Access/cPermissionPrompt.h"
#include "Core/cSystemOptions.h"
#include "Core/registry.h"
#include "Drivers/cClock.h"
#include "Drivers/cClockSetter.h"
#include "Drivers/cCommandRunner.h"
#include "GUI/dMenu.h"
#include "GUI/dateTimeWidget.h"
#include "Settings/cSystemOptionsFile.h"
#include "support/AccessRegistry.h"
#include "support/DecliningPrompt.h"
#include "support/EventTurns.h"
#include "support/LogCapture.h"
#include "support/TempRoot.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimeEdit>
#include <QtTest>

#include <ctime>
#include <memory>

namespace {

// Stands in for the page and catches its two ways out, the message to the user and the bytes for
// the PC, in lists the tests can compare. The inherited constructors keep it built exactly like
// the real page.
class TestPage : public dateTimeWidget
{
public:
    using dateTimeWidget::dateTimeWidget;
    QStringList infos;
    QList<QByteArray> sent;

protected:
    void showInformation(const QString& title, const QString& text) override
    {
        // Title and text are joined by "|", so one string comparison checks both, as clockFailure
        // does with "Ошибка!|" + error.
        infos << title + "|" + text;
    }
    void sendToPc(const QByteArray& message) override { sent << message; }
};

// Gives a QDateTime in local time, which main fixes to UTC+3: "2026-03-15 10:20:30" is 07:20:30
// UTC. A text that doesn't match the pattern gives an invalid QDateTime.
QDateTime local(const QString& text)
{
    return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// A board on which each "hwclock -w" takes 7 s: the clock reads the time set
// plus 7 s for every run recorded so far.
class SlowHwclock : public cClock
{
public:
    // The time before any "hwclock -w" is added. The test assigns it by hand, since a recorded
    // "date" command doesn't move this clock.
    QDateTime set;
    QDateTime now() const override
    {
        // Counts whole entries equal to the command, so after one run a set time of 10:20:30 reads
        // 10:20:37.
        return set.addSecs(7 * cCommandRunner::recorded().count(QStringLiteral("hwclock -w")));
    }
    // Derived from now() so that both ways of reading the clock include the same delay.
    qint64 msecsSinceEpoch() const override { return now().toMSecsSinceEpoch(); }
};

} // namespace

// The machine's zone is fixed to UTC+3 without daylight saving (see main).
class tst_datetimewidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void opensOnTheClock();
    void opensOn2000BeforeEditorRange();
    void steps_data();
    void steps();
    void menuHostsThePageAndBackCloses();
    void applySetsClockInUtcAndKeepsRunningTime();
    void commandTimeIsNotRunningTime();
    void formatOnlyLeavesTheClock();
    void formatIndexOutOfRange();
    void clockFailure_data();
    void clockFailure();
    void refusedDoesNothing();
    void backStoresNothing();

private:
    void click(const char* name);
    QStringList clockCommands() const;

    std::unique_ptr<TempRoot> m_root;
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<cManualClock> m_clock;
    std::unique_ptr<TestPage> m_page;
    // These three hold the values of systemOptions from before the test, taken in init and put
    // back in cleanup.
    int m_savedDate = 0;
    int m_savedTime = 0;
    QDateTime m_savedStart;
};

// The order matters: formats, clock and indexes have to be in place before the page at the end is
// built. A test that needs another starting time or index changes it and builds a new page.
void tst_datetimewidget::init()
{
    m_savedDate = systemOptions.DateFormatIndex;
    m_savedTime = systemOptions.TimeFormatIndex;
    m_savedStart = systemOptions.startTime;
    fillDateTimeFormats();
    m_root = std::make_unique<TempRoot>();
    m_log = std::make_unique<LogCapture>();
    m_clock = std::make_unique<cManualClock>(local("2026-03-15 10:20:30"));
    cClock::setInstance(m_clock.get());
    testAccess()->addPasswords({});
    // With this login the tests can apply without being asked for permission. refusedDoesNothing
    // replaces it to get the opposite case.
    testAccess()->setPanelLogin({ QStringLiteral("factory"), 255 });
    systemOptions.DateFormatIndex = 2;
    systemOptions.TimeFormatIndex = 1;
    systemOptions.startTime = local("2026-03-15 00:20:30"); // running 10 h
    m_page = std::make_unique<TestPage>();
}

// The page goes first, while the clock it was built on still exists. The clock is taken out of
// cClock before it is destroyed, so the global pointer never refers to a dead object.
void tst_datetimewidget::cleanup()
{
    m_page.reset();
    // refusedDoesNothing installs a prompt that lives on its own stack, so the pointer must not
    // stay set for the next test.
    cPermissionPrompt::install(nullptr);
    testAccess()->setPanelLogin({ cExpertAccess::ordinaryName(), 0 });
    cClock::setInstance(nullptr);
    m_clock.reset();
    m_log.reset();
    m_root.reset();
    systemOptions.DateFormatIndex = m_savedDate;
    systemOptions.TimeFormatIndex = m_savedTime;
    systemOptions.startTime = m_savedStart;
}

// A missing button fails the test with its name and returns before the null pointer is used.
// QVERIFY2 leaves just this helper, so the calling test runs on. click() calls directly connected
// slots before it returns.
void tst_datetimewidget::click(const char* name)
{
    auto* b = m_page->findChild<QPushButton*>(name);
    QVERIFY2(b, name);
    b->click();
}

// Picks the recorded lines that begin with "date" or "hwclock" and keeps their order, so other
// commands can't disturb the comparisons.
QStringList tst_datetimewidget::clockCommands() const
{
    QStringList out;
    for (const QString& line : cCommandRunner::recorded())
        if (line.startsWith("date") || line.startsWith("hwclock"))
            out << line;
    return out;
}

void tst_datetimewidget::opensOnTheClock()
{
    QCOMPARE(m_page->objectName(), QStringLiteral("dateTimeWidget"));
    QCOMPARE(m_page->editedDateTime(), local("2026-03-15 10:20:30"));
    // The text is compared, not the value, because each editor shows a single part of the date or
    // time and has to pad it: month 3 appears as "03".
    QCOMPARE(m_page->findChild<QDateEdit*>("dateEdit_d")->text(), QStringLiteral("15"));
    QCOMPARE(m_page->findChild<QDateEdit*>("dateEdit_m")->text(), QStringLiteral("03"));
    QCOMPARE(m_page->findChild<QDateEdit*>("dateEdit_y")->text(), QStringLiteral("2026"));
    QCOMPARE(m_page->findChild<QTimeEdit*>("timeEdit_h")->text(), QStringLiteral("10"));
    QCOMPARE(m_page->findChild<QTimeEdit*>("timeEdit_m")->text(), QStringLiteral("20"));
    QCOMPARE(m_page->findChild<QTimeEdit*>("timeEdit_s")->text(), QStringLiteral("30"));
    auto* dates = m_page->findChild<QComboBox*>("DateFormat");
    // Seven entries make 0 to 6 the valid indexes; formatIndexOutOfRange uses 7 as the first one
    // beyond them.
    QCOMPARE(dates->count(), 7);
    QCOMPARE(dates->itemText(6), QStringLiteral("yyyy-MM-dd"));
    QCOMPARE(dates->currentIndex(), 2);
    auto* times = m_page->findChild<QComboBox*>("timeformat");
    QCOMPARE(times->count(), 3);
    QCOMPARE(times->itemText(2), QStringLiteral("hh,mm,ss"));
    QCOMPARE(times->currentIndex(), 1);
    // The clock running on does not move the page.
    m_clock->advanceSecs(100);
    // Runs pending events first, since a page that followed the clock through a timer or queued
    // call would otherwise go unnoticed.
    EventTurns::drain();
    QCOMPARE(m_page->editedDateTime(), local("2026-03-15 10:20:30"));
}

// A clock before 2000 moves the date to the first day of the range and keeps the time of day: 2
// January 1970 becomes 1 January 2000, not 2 January. A new page is needed because m_page was
// built on the clock from init.
void tst_datetimewidget::opensOn2000BeforeEditorRange()
{
    m_clock->set(local("1970-01-02 07:08:09"));
    TestPage page;
    QCOMPARE(page.editedDateTime(), local("2000-01-01 07:08:09"));
}

// Each row is a start time, one button pressed once and the expected value. Seconds, minutes,
// hours and days carry into the larger units, while month and year steps keep the day of the month
// or fall back to the last day that month has.
void tst_datetimewidget::steps_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("result");
    // The longest carry: one second changes all six fields.
    QTest::newRow("second carries into the next day and year") << "2026-12-31 23:59:59"
                                                               << "timeEdit_s_up"
                                                               << "2027-01-01 00:00:00";
    QTest::newRow("second back into the previous year") << "2026-01-01 00:00:00"
                                                        << "timeEdit_s_down"
                                                        << "2025-12-31 23:59:59";
    QTest::newRow("minute") << "2026-05-10 10:59:30"
                            << "timeEdit_m_up"
                            << "2026-05-10 11:00:30";
    QTest::newRow("minute down") << "2026-05-10 00:00:30"
                                 << "timeEdit_m_down"
                                 << "2026-05-09 23:59:30";
    QTest::newRow("hour into the next month") << "2026-04-30 23:10:00"
                                              << "timeEdit_h_up"
                                              << "2026-05-01 00:10:00";
    QTest::newRow("hour down") << "2026-03-01 00:10:00"
                               << "timeEdit_h_down"
                               << "2026-02-28 23:10:00";
    QTest::newRow("day into March, common year") << "2026-02-28 12:00:00"
                                                 << "dateEdit_d_up"
                                                 << "2026-03-01 12:00:00";
    QTest::newRow("day into 29 February, leap year") << "2028-02-28 12:00:00"
                                                     << "dateEdit_d_up"
                                                     << "2028-02-29 12:00:00";
    QTest::newRow("day back into the previous year") << "2026-01-01 12:00:00"
                                                     << "dateEdit_d_down"
                                                     << "2025-12-31 12:00:00";
    // The day is cut to 28 instead of running over into March, as adding 31 days would do.
    QTest::newRow("31 January + month: end of February") << "2026-01-31 08:00:00"
                                                         << "dateEdit_m_up"
                                                         << "2026-02-28 08:00:00";
    QTest::newRow("31 January + month, leap year") << "2028-01-31 08:00:00"
                                                   << "dateEdit_m_up"
                                                   << "2028-02-29 08:00:00";
    QTest::newRow("31 March - month") << "2026-03-31 08:00:00"
                                      << "dateEdit_m_down"
                                      << "2026-02-28 08:00:00";
    QTest::newRow("December + month: next year") << "2026-12-15 08:00:00"
                                                 << "dateEdit_m_up"
                                                 << "2027-01-15 08:00:00";
    // 2029 has no 29 February, so the day falls back to the 28th.
    QTest::newRow("29 February + year") << "2028-02-29 08:00:00"
                                        << "dateEdit_y_up"
                                        << "2029-02-28 08:00:00";
    QTest::newRow("29 February - year") << "2028-02-29 08:00:00"
                                        << "dateEdit_y_down"
                                        << "2027-02-28 08:00:00";
    // The edited value may leave the range the editors can show. It becomes 2100-01-01, while
    // steps expects the year editor to stay at 2099-01-01.
    QTest::newRow("beyond the editors' range") << "2099-01-01 08:00:00"
                                               << "dateEdit_y_up"
                                               << "2100-01-01 08:00:00";
}

void tst_datetimewidget::steps()
{
    QFETCH(QString, start);
    QFETCH(QString, button);
    QFETCH(QString, result);
    m_clock->set(local(start));
    // The page reads the clock when it is constructed, so the one from init would still start at
    // 10:20:30 on 15 March.
    m_page = std::make_unique<TestPage>();
    click(qPrintable(button));
    QCOMPARE(m_page->editedDateTime(), local(result));
    // Caps the expected date at the editors' upper limit. Just the last row of steps_data goes
    // beyond it.
    const QDate shown = qMin(local(result).date(), QDate(2099, 1, 1));
    // The year editor displays the year alone but holds a full date, so this comparison covers day
    // and month too.
    QCOMPARE(m_page->findChild<QDateEdit*>("dateEdit_y")->date(), shown);
    QCOMPARE(m_page->findChild<QTimeEdit*>("timeEdit_s")->time(), local(result).time());
}

void tst_datetimewidget::menuHostsThePageAndBackCloses()
{
    dMenu menu;
    // Calls the slot by name, which works whatever its access level; the result is false if no
    // such slot exists.
    QVERIFY(QMetaObject::invokeMethod(&menu, "on_bEditDataTime_clicked"));
    QCOMPARE(menu.currentPage(), int(dMenu::PageHost));
    QCOMPARE(menu.title(), QStringLiteral("ДАТА/ВРЕМЯ"));
    // QPointer turns null once the widget is destroyed, which is how the end of the test sees that
    // the page is gone.
    QPointer<QWidget> hosted = menu.hostedWidget();
    QVERIFY(hosted);
    QCOMPARE(hosted->objectName(), QStringLiteral("dateTimeWidget"));
    hosted->findChild<QPushButton*>("bBack")->click();
    QCOMPARE(menu.currentPage(), int(dMenu::PageSystem));
    QCOMPARE(menu.title(), QStringLiteral("СИСТЕМА"));
    // Polled, because the page may be deleted from the event loop some time after its own back
    // button was handled.
    QTRY_VERIFY(!hosted);
}

// Follows one full apply: the new time goes to the commands in UTC, the start time is moved, and
// the format indexes reach systemOptions, the PC message and the options file.
void tst_datetimewidget::applySetsClockInUtcAndKeepsRunningTime()
{
    QSignalSpy back(m_page.get(), SIGNAL(back()));
    click("dateEdit_d_up"); // 2026-03-16 10:20:30 local, 07:20:30 UTC
    m_page->findChild<QComboBox*>("DateFormat")->setCurrentIndex(6);
    m_page->findChild<QComboBox*>("timeformat")->setCurrentIndex(2);
    click("bDateTimeSet");
    // The recorded commands end from the event loop; the clock then reads the
    // new time.
    m_clock->set(local("2026-03-16 10:20:31"));
    QTRY_VERIFY(!m_page->isSettingClock());
    // The argument is month, day, hour, minute, year and seconds: 03 16 07 20 2026 .30. 10:20:30
    // local less 3 hours is 07:20:30 UTC. "hwclock -w" has to come second, since it copies the
    // system time that "date" has just set.
    QCOMPARE(clockCommands(), QStringList({ "date -u 031607202026.30", "hwclock -w" }));
    // 10 hours of running time, measured from the new clock.
    QCOMPARE(systemOptions.startTime, local("2026-03-16 00:20:31"));
    QCOMPARE(systemOptions.DateFormatIndex, 6);
    QCOMPARE(systemOptions.TimeFormatIndex, 2);
    // Both indexes travel in a single message.
    QCOMPARE(m_page->sent.size(), 1);
    QByteArray bytes = m_page->sent.first();
    // Reads the message in the order it was written: tag, time index, then date index. Stream
    // version and integer width have to match the sender or the values come out wrong.
    QDataStream s(&bytes, QIODevice::ReadOnly);
    s.setVersion(16);
    char* tag = nullptr;
    qint32 time = -1;
    qint32 date = -1;
    s >> tag >> time >> date;
    QCOMPARE(QByteArray(tag), QByteArray("DateTimeIndexes"));
    // QDataStream allocates the text with new[], and the reader owns it.
    delete[] tag;
    QCOMPARE(time, 2);
    QCOMPARE(date, 6);
    QVERIFY(s.atEnd());
    // Reading into a fresh object checks what is in the file, not the values still held by
    // systemOptions.
    cSystemOptions stored;
    QCOMPARE(cSystemOptionsFile::read("./systemoptions.txt", &stored), 0);
    QCOMPARE(stored.DateFormatIndex, 6);
    QCOMPARE(stored.TimeFormatIndex, 2);
    QVERIFY(m_page->infos.isEmpty());
    QCOMPARE(back.count(), 0); // the page stays
    // The page keeps showing the value set; applying it again sets nothing.
    QCOMPARE(m_page->editedDateTime(), local("2026-03-16 10:20:30"));
    click("bDateTimeSet");
    // The two commands are those of the first apply; the second one added none.
    QCOMPARE(clockCommands().size(), 2);
}

// The start time has to be worked out from the clock as it reads after the commands, and the
// running time from before them. Otherwise the seconds spent in "hwclock" would count as running
// time.
void tst_datetimewidget::commandTimeIsNotRunningTime()
{
    SlowHwclock clock;
    clock.set = local("2026-03-15 10:20:30");
    cClock::setInstance(&clock);
    // Puts the fixture's clock back on every way out, also when a failed QCOMPARE returns early.
    // It is declared after clock, so it is destroyed first and cClock never points to a dead
    // object.
    struct Restore
    {
        cClock* back;
        ~Restore() { cClock::setInstance(back); }
    } restore { m_clock.get() };
    click("dateEdit_d_up");
    click("bDateTimeSet");
    // Plays the effect of "date" by hand. It comes after the click, so the page still measures the
    // running time on the old clock.
    clock.set = local("2026-03-16 10:20:30");
    QTRY_VERIFY(!m_page->isSettingClock());
    QCOMPARE(clockCommands(), QStringList({ "date -u 031607202026.30", "hwclock -w" }));
    // 10:20:30 plus 7 s for the one recorded "hwclock -w". Less 10 hours this gives the start time
    // 00:20:37; with the 7 s counted it would be 00:20:30.
    QCOMPARE(cClock::currentDateTime(), local("2026-03-16 10:20:37"));
    // Still the 10 hours run before; the 7 s of "hwclock" are not counted.
    QCOMPARE(systemOptions.startTime, local("2026-03-16 00:20:37"));
}

void tst_datetimewidget::formatOnlyLeavesTheClock()
{
    // Stepping there and back is no change either.
    click("timeEdit_h_up");
    click("timeEdit_h_down");
    m_page->findChild<QComboBox*>("timeformat")->setCurrentIndex(0);
    click("bDateTimeSet");
    // Checked straight after the click, without running the event loop: no clock setting was even
    // begun.
    QVERIFY(!m_page->isSettingClock());
    QVERIFY(clockCommands().isEmpty());
    QCOMPARE(systemOptions.TimeFormatIndex, 0);
    QCOMPARE(systemOptions.startTime, local("2026-03-15 00:20:30"));
    // The PC is told of the formats even though the time was left alone.
    QCOMPARE(m_page->sent.size(), 1);
}

// Stored indexes outside the lists, one past the end and one negative, both select entry 0.
// Applying then writes the 0 back to systemOptions, which replaces the bad values.
void tst_datetimewidget::formatIndexOutOfRange()
{
    systemOptions.DateFormatIndex = 7;
    systemOptions.TimeFormatIndex = -1;
    TestPage page;
    QCOMPARE(page.findChild<QComboBox*>("DateFormat")->currentIndex(), 0);
    QCOMPARE(page.findChild<QComboBox*>("timeformat")->currentIndex(), 0);
    page.findChild<QPushButton*>("bDateTimeSet")->click();
    QCOMPARE(systemOptions.DateFormatIndex, 0);
    QCOMPARE(systemOptions.TimeFormatIndex, 0);
}

// Each row puts one reply file in place that makes a command fail. If "date" fails, "hwclock"
// isn't run and the start time stays. If "hwclock" fails, the system time has already changed, so
// the start time has to move with it. 10:21:30 local is 07:21:30 UTC, hence 0315 0721 2026.30.
void tst_datetimewidget::clockFailure_data()
{
    QTest::addColumn<QString>("marker");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("startMoved");
    QTest::newRow("date exit 1") << "date.exit" << QByteArray("1")
                                 << QStringList({ "date -u 031507212026.30" })
                                 << cClockSetter::dateFailedText() << false;
    QTest::newRow("date time-out")
        << "date.timeout" << QByteArray() << QStringList({ "date -u 031507212026.30" })
        << cClockSetter::dateFailedText() << false;
    QTest::newRow("hwclock exit 2") << "hwclock.exit" << QByteArray("2")
                                    << QStringList({ "date -u 031507212026.30", "hwclock -w" })
                                    << cClockSetter::hwclockFailedText() << true;
    QTest::newRow("hwclock time-out") << "hwclock.timeout" << QByteArray()
                                      << QStringList({ "date -u 031507212026.30", "hwclock -w" })
                                      << cClockSetter::hwclockFailedText() << true;
}

void tst_datetimewidget::clockFailure()
{
    QFETCH(QString, marker);
    QFETCH(QByteArray, content);
    QFETCH(QStringList, commands);
    QFETCH(QString, error);
    QFETCH(bool, startMoved);
    // The reply has to exist before the click that starts the commands.
    QVERIFY(m_root->write("commands.replies/" + marker, content));
    click("timeEdit_m_up"); // 10:21:30 local
    click("bDateTimeSet");
    // Set in the "date" failure rows too, where the start time must stay the same although the
    // clock reads differently.
    m_clock->set(local("2026-03-15 10:21:30"));
    QTRY_VERIFY(!m_page->isSettingClock());
    QCOMPARE(clockCommands(), commands);
    QCOMPARE(m_page->infos, QStringList({ "Ошибка!|" + error }));
    QVERIFY(m_log->contains(error, 8, 0));
    // 10:21:30 less the 10 hours run gives 00:21:30 when the time was set.
    QCOMPARE(systemOptions.startTime,
        startMoved ? local("2026-03-15 00:21:30") : local("2026-03-15 00:20:30"));
    // The formats and the file follow anyway; a failed set may be tried again.
    QVERIFY(QFileInfo::exists(m_root->file("systemoptions.txt")));
    // Without the reply files the commands succeed on the second try.
    QDir(m_root->file("commands.replies")).removeRecursively();
    click("bDateTimeSet");
    QTRY_VERIFY(!m_page->isSettingClock());
    // After a failed "date" the second try brings the first "hwclock -w". After a failed "hwclock"
    // it brings the second.
    QCOMPARE(clockCommands().count("hwclock -w"), startMoved ? 2 : 1);
}

// The ordinary login with level 0 makes the page ask for permission, and the installed prompt
// declines. The refusal covers the formats as well as the clock.
void tst_datetimewidget::refusedDoesNothing()
{
    testAccess()->setPanelLogin({ cExpertAccess::ordinaryName(), 0 });
    DecliningPrompt prompt;
    cPermissionPrompt::install(&prompt);
    click("dateEdit_y_up");
    m_page->findChild<QComboBox*>("DateFormat")->setCurrentIndex(5);
    click("bDateTimeSet");
    QVERIFY(clockCommands().isEmpty());
    // The combo box stands at 5, but systemOptions keeps the 2 from init.
    QCOMPARE(systemOptions.DateFormatIndex, 2);
    QVERIFY(m_page->sent.isEmpty());
    QVERIFY(!QFileInfo::exists(m_root->file("systemoptions.txt")));
}

// Leaving by the back button emits back() once and drops both the edited date and the chosen
// format.
void tst_datetimewidget::backStoresNothing()
{
    QSignalSpy back(m_page.get(), SIGNAL(back()));
    click("dateEdit_m_up");
    m_page->findChild<QComboBox*>("DateFormat")->setCurrentIndex(5);
    click("bBack");
    QCOMPARE(back.count(), 1);
    QVERIFY(clockCommands().isEmpty());
    QCOMPARE(systemOptions.DateFormatIndex, 2);
    QVERIFY(m_page->sent.isEmpty());
}

int main(int argc, char** argv)
{
    // A fixed zone, UTC+3 all year, whatever the machine's.
    qputenv("TZ", "MSK-3");
    // POSIX counts zones west of Greenwich as positive, so "MSK-3" means three hours ahead of UTC.
    // tzset makes the C library take up the variable; both calls come before the application and
    // the tests convert any time.
    tzset();
    QApplication app(argc, argv);
    tst_datetimewidget test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_datetimewidget.moc"
