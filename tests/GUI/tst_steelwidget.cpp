// The steel main screen over twelve live steel inputs: what one refresh shows
// (lamps, borders, values, input buttons), the melt number's repeat on a
// hand-moved clock and its save on release, "SteelValues" only while a PC is
// connected, and the touches that select an input and open its dialog.
#include "Channels/cSteel.h"
#include "Core/registry.h"
#include "Drivers/cClock.h"
#include "GUI/steelWidget.h"
#include "support/EventTurns.h"
#include "support/RegistryCleanup.h"
#include "support/TempRoot.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <cstring>
#include <limits>

// Builds a steelWidget over twelve cSteel objects that init() puts in listSteel, and compares its
// child widgets, found by object name, with what the fields of those objects call for. Tests
// change a steel under mListSteel, let the lock go, then call updateWidget() or work the buttons.
// setUp() swaps the widget's services for lambdas that record into members of this class, so bytes
// for the PC, written paths, log lines and opened inputs can be compared afterwards. A manual
// clock is installed before any widget exists, and tests of the held buttons move it by hand.
class tst_steelwidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void refreshShowsSelectedInput();
    void lampsKeptOnStatusTen();
    void buttonsFollowInputs();
    void buttonsStyledBeforeFirstRefresh();
    void heldPlusRepeats();
    void heldMinusStopsAtOne();
    void releaseWritesSettings();
    void failedWriteIsLogged();
    void steelValuesOnlyWhileConnected();
    void touchSelectsAndOpens();
    void timeAndUnitsApart();

private:
    cSteel* steel(int i) { return listSteel.at(i); }
    // A measured steel at 1598.7 °C; the caller holds mListSteel.
    cSteel* measured(int i)
    {
        cSteel* s = steel(i);
        // Status 8 with phase 0 is the finished state here: refreshShowsSelectedInput() expects it
        // to light steelEnd and to show the stored values.
        s->steelStatus = 8;
        s->phase = 0;
        s->tempSquare = 1598.7f;
        return s;
    }
    // Call it after the widget is made. The lambdas keep a pointer to this object, so the widget
    // must not outlive the test object; the tests keep it as a local.
    void setUp(steelWidget& w);
    static void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }

    std::unique_ptr<TempRoot> root;
    std::unique_ptr<cManualClock> clock;
    // sendToPc appends, so the size tells how many messages went out. A test that wants a fresh
    // count clears it first.
    QByteArray pc;
    bool connected = false;
    QStringList written;
    QStringList logged;
    QList<int> opened;
    // What the recorded writer returns. With 1 the widget has to log an error, see
    // failedWriteIsLogged().
    int writeResult = 0;
};

void tst_steelwidget::init()
{
    root = std::make_unique<TempRoot>();
    clock = std::make_unique<cManualClock>(QDateTime(QDate(2024, 3, 1), QTime(10, 0)));
    // The clock is handed over as a raw pointer and stays owned by the unique_ptr, which is why
    // cleanup() has to take it out again.
    cClock::setInstance(clock.get());
    // Puts the technologies back to their defaults, since the tests compare names such as "Group
    // 2". The size is that of the destination array, so defTech must be at least as large.
    std::memcpy(steelTech, defTech, sizeof(steelTech));
    cSteel::countSteel = 0;
    {
        cRankedLocker lock(&mListSteel);
        // Input i gets technology i, and the first four are enabled. Button tests rely on this:
        // buttons 1 to 4 show and 5 to 12 are hidden.
        for (int i = 0; i < 12; ++i) {
            auto* s = new cSteel;
            s->technology = &steelTech[i];
            s->enabled = i < 4;
            listSteel.append(s);
        }
    }
    pc.clear();
    connected = false;
    written.clear();
    logged.clear();
    opened.clear();
    writeResult = 0;
}

void tst_steelwidget::cleanup()
{
    // Must come before the next init(), which replaces the manual clock and destroys the old one;
    // the installed pointer would otherwise dangle.
    cClock::setInstance(nullptr);
    deleteRegistryObjects();
    cSteel::countSteel = 0;
    root.reset();
}

void tst_steelwidget::setUp(steelWidget& w)
{
    steelWidget::Services s;
    // The flag is read at the time of the call, so a test can switch the connection after setUp().
    s.pcConnected = [this] { return connected; };
    s.sendToPc = [this](QByteArray& m) { pc += m; };
    // The path is noted before the result is returned, so a failing write is counted as well.
    s.writeSettings = [this](const QString& path) {
        written << path;
        return writeResult;
    };
    // One string per log call in the form text|kind|category, which lets a test compare the whole
    // call at once.
    s.log = [this](const QString& text, int kind, int category) {
        logged << QStringLiteral("%1|%2|%3").arg(text).arg(kind).arg(category);
    };
    s.openSettings = [this](int input) { opened << input; };
    w.setServices(s);
}

void tst_steelwidget::refreshShowsSelectedInput()
{
    steelWidget w;
    setUp(w);
    {
        // The inner block ends the lock before updateWidget() runs, so the refresh never starts
        // with the test still holding mListSteel.
        cRankedLocker lock(&mListSteel);
        cSteel* s = measured(0);
        s->oxActivity = 31.5f;
        // One value without a number among good ones: its field must read "NaN" while the others
        // keep their figures. Whole numbers lose the fraction, so 125.0 reads "125".
        s->carbon = std::numeric_limits<float>::quiet_NaN();
        s->primaryActivity = 125.0f;
        s->massAl = 3.25f;
        s->numSmelt = 42;
        s->measureTime = QDateTime(QDate(2020, 7, 29), QTime(14, 5, 9));
        // Input 1 would have steelTech[0] from init(). Pointing it at another entry proves that
        // the name comes from the technology and not from the input's number.
        s->technology = &steelTech[1]; // "Group 2", with the probe
    }
    w.updateWidget();
    QCOMPARE(w.findChild<QLabel*>("nameSteelTech")->text(), QStringLiteral("Group 2"));
    QCOMPARE(w.findChild<QLabel*>("PlavkaNum")->text(), QStringLiteral("42"));
    QCOMPARE(w.findChild<QLabel*>("PlavkaNum")->font().pointSize(), 34);
    // A lamp is lit when its label is enabled. The same flag selects the border of the value
    // fields, so steelTemp and steelAO are checked in the same way.
    QVERIFY(!w.findChild<QLabel*>("steelReady")->isEnabled());
    QVERIFY(!w.findChild<QLabel*>("steelInWork")->isEnabled());
    QVERIFY(w.findChild<QLabel*>("steelEnd")->isEnabled());
    QVERIFY(w.findChild<QLabel*>("steelTemp")->isEnabled());
    QVERIFY(w.findChild<QLabel*>("steelAO")->isEnabled());
    QCOMPARE(w.findChild<QLabel*>("steelTemp")->text(), QStringLiteral("1598.7"));
    QCOMPARE(w.findChild<QLabel*>("steelAO")->text(), QStringLiteral("31.5"));
    QCOMPARE(w.findChild<QLabel*>("steelC")->text(), QStringLiteral("NaN"));
    QCOMPARE(w.findChild<QLabel*>("steelEmf")->text(), QStringLiteral("125"));
    QCOMPARE(w.findChild<QLabel*>("steelAl")->text(), QStringLiteral("3.25"));
    QCOMPARE(w.findChild<QLabel*>("labelTimeSteel")->text(), QStringLiteral("29.07.20 14:05:09"));

    // Measuring: the live temperature, the rest "NaN", the time stays.
    {
        cRankedLocker lock(&mListSteel);
        // The activity is still 31.5 in the object. The "NaN" expected below therefore comes from
        // the status and phase, not from a cleared value.
        steel(0)->steelStatus = 2;
        steel(0)->phase = 1;
        steel(0)->tempSquare = 1400.0f;
    }
    w.updateWidget();
    QVERIFY(w.findChild<QLabel*>("steelInWork")->isEnabled());
    QVERIFY(!w.findChild<QLabel*>("steelEnd")->isEnabled());
    QCOMPARE(w.findChild<QLabel*>("steelTemp")->text(), QStringLiteral("1400"));
    QCOMPARE(w.findChild<QLabel*>("steelAO")->text(), QStringLiteral("NaN"));
    QCOMPARE(w.findChild<QLabel*>("labelTimeSteel")->text(), QStringLiteral("29.07.20 14:05:09"));
}

void tst_steelwidget::lampsKeptOnStatusTen()
{
    steelWidget w;
    setUp(w);
    {
        cRankedLocker lock(&mListSteel);
        steel(0)->steelStatus = 1;
    }
    // The lamp has to be lit first; otherwise the check after status 10 could not tell "kept" from
    // "never lit".
    w.updateWidget();
    QVERIFY(w.findChild<QLabel*>("steelReady")->isEnabled());
    {
        cRankedLocker lock(&mListSteel);
        steel(0)->steelStatus = 10;
    }
    w.updateWidget();
    QVERIFY(w.findChild<QLabel*>("steelReady")->isEnabled());
    {
        cRankedLocker lock(&mListSteel);
        // Status 9 ends the kept state: the same lamp that survived status 10 goes out.
        steel(0)->steelStatus = 9;
    }
    w.updateWidget();
    QVERIFY(!w.findChild<QLabel*>("steelReady")->isEnabled());
    QVERIFY(!w.findChild<QLabel*>("steelTemp")->isEnabled()); // red border
    QVERIFY(!w.findChild<QLabel*>("steelAO")->isEnabled()); // "Group 1": no probe, black
}

void tst_steelwidget::buttonsFollowInputs()
{
    steelWidget w;
    setUp(w);
    // isVisible() is false for children of a window that is not shown, so the button checks need
    // the widget on screen.
    w.show();
    {
        cRankedLocker lock(&mListSteel);
        // Indexes 1, 2 and 3 are buttons 2, 3 and 4. Statuses 1, 2 and 5 give them three different
        // colours, and button 1 carries the black border because index 0 is selected at the start.
        steel(1)->steelStatus = 1;
        steel(2)->steelStatus = 2;
        steel(3)->steelStatus = 5;
    }
    w.updateWidget();
    auto button = [&](int k) {
        return w.findChild<QPushButton*>(QStringLiteral("steelGroupButton_%1").arg(k));
    };
    for (int k = 1; k <= 12; ++k)
        QCOMPARE(button(k)->isVisible(), k <= 4);
    QVERIFY(button(2)->styleSheet().contains("rgb(21, 159, 133)"));
    QVERIFY(button(3)->styleSheet().contains("rgb(255, 204, 0)"));
    QVERIFY(button(4)->styleSheet().contains("rgb(232, 76, 61)"));
    QVERIFY(button(1)->styleSheet().contains("2px solid black"));
    QVERIFY(!button(2)->styleSheet().contains("2px solid black"));

    // Selecting input 2 moves the border; a disabled selected input is still shown.
    click(button(2));
    // The buttons count from 1 and the selection from 0, so button 2 gives index 1.
    QCOMPARE(w.selectedIndex(), 1);
    w.updateWidget();
    QVERIFY(button(2)->styleSheet().contains("2px solid black"));
    QVERIFY(!button(1)->styleSheet().contains("2px solid black"));
    {
        cRankedLocker lock(&mListSteel);
        steel(1)->enabled = false;
        // The technology changes together with the disabling, so "Group 7" can only appear if the
        // hidden input is still being refreshed.
        steel(1)->technology = &steelTech[6];
    }
    w.updateWidget();
    QVERIFY(!button(2)->isVisible());
    QCOMPARE(w.findChild<QLabel*>("nameSteelTech")->text(), QStringLiteral("Group 7"));
}

// Before its first refresh (250 ms after it is made) the screen's input
// buttons already show their inputs: all twelve stood as the platform's push
// buttons until then.
void tst_steelwidget::buttonsStyledBeforeFirstRefresh()
{
    {
        // The statuses are set before the widget is made, and updateWidget() is not called, so the
        // looks must come from making and showing the widget.
        cRankedLocker lock(&mListSteel);
        steel(0)->steelStatus = 1;
        steel(1)->steelStatus = 2;
    }
    steelWidget w;
    w.show();
    QStringList wrong;
    // Inputs 3 and 4 keep the status of a new cSteel and are expected in the red that status 5
    // gives in buttonsFollowInputs().
    const QStringList looks { QStringLiteral("rgb(21, 159, 133)"),
        QStringLiteral("rgb(255, 204, 0)"), QStringLiteral("rgb(232, 76, 61)"),
        QStringLiteral("rgb(232, 76, 61)") };
    for (int k = 1; k <= 12; ++k) {
        auto* b = w.findChild<QPushButton*>(QStringLiteral("steelGroupButton_%1").arg(k));
        const bool shown = b->isVisible();
        // The test k <= 4 comes first and stops the expression, so looks.at() is never asked for
        // an index above 3.
        const bool styled = k <= 4 && b->styleSheet().contains(looks.at(k - 1));
        // A hidden button passes whatever its style. Mismatches are collected, so one failure
        // message names every wrong button.
        if (shown != (k <= 4) || (shown && !styled))
            wrong << QStringLiteral("%1 %2 \"%3\"")
                         .arg(k)
                         .arg(shown ? QStringLiteral("shown") : QStringLiteral("hidden"))
                         .arg(b->styleSheet());
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral(", "))));
    QVERIFY(w.findChild<QPushButton*>(QStringLiteral("steelGroupButton_1"))
                ->styleSheet()
                .contains(QStringLiteral("2px solid black")));
}

void tst_steelwidget::heldPlusRepeats()
{
    // The repeat timer itself steps the number as the clock runs.
    clock->driveTimers(true);
    steelWidget w;
    setUp(w);
    auto* plus = w.findChild<QPushButton*>("PlavkaButtonUp");
    // The signal is emitted without a mouse, so the button is not really held down; released() has
    // to be emitted by hand too.
    emit plus->pressed();
    QCOMPARE(int(steel(0)->numSmelt), 2); // at once
    QVERIFY(w.incrementTimer().isActive());
    QCOMPARE(w.incrementTimer().interval(), 250);
    clock->advanceMSecs(249);
    QCOMPARE(int(steel(0)->numSmelt), 2);
    clock->advanceMSecs(1);
    QCOMPARE(int(steel(0)->numSmelt), 3);
    // At 250 ms a step, 2250 ms bring nine more steps, from 3 to 12. The interval is then 100 ms,
    // so the next 1000 ms bring ten steps, to 22.
    clock->advanceMSecs(2250);
    QCOMPARE(int(steel(0)->numSmelt), 12); // 2.5 s
    QCOMPARE(w.incrementTimer().interval(), 100);
    clock->advanceMSecs(1000);
    QCOMPARE(int(steel(0)->numSmelt), 22); // then ten a second
    QCOMPARE(w.findChild<QLabel*>("PlavkaNum")->text(), QStringLiteral("22"));
    emit plus->released();
    QVERIFY(!w.incrementTimer().isActive());
    clock->advanceMSecs(1000);
    QCOMPARE(int(steel(0)->numSmelt), 22);

    // Held at 999 nothing moves and the count stops.
    steel(0)->numSmelt = 998;
    // The press takes 998 to 999 and counts as step 1. The following 5 s add neither to the number
    // nor to the count, which also shows that the count starts anew for this hold.
    emit plus->pressed();
    clock->advanceMSecs(5000);
    QCOMPARE(int(steel(0)->numSmelt), 999);
    QCOMPARE(w.repeatCount(), 1);
    emit plus->released();
}

void tst_steelwidget::heldMinusStopsAtOne()
{
    steelWidget w;
    setUp(w);
    steel(0)->numSmelt = 3;
    auto* minus = w.findChild<QPushButton*>("PlavkaButtonDown");
    emit minus->pressed();
    QCOMPARE(int(steel(0)->numSmelt), 2);
    clock->advanceMSecs(3000);
    // driveTimers() is not called in this test, so the repeat step is called directly. The press
    // went from 3 to 2 and this step goes to 1, which makes a count of 2.
    w.decNumSmelt();
    QCOMPARE(int(steel(0)->numSmelt), 1);
    QCOMPARE(w.repeatCount(), 2);
    emit minus->released();
    // Two steps but a single path: the file is written on release, not at each step.
    QCOMPARE(written, QStringList { "./steeloptions.txt" });
}

void tst_steelwidget::releaseWritesSettings()
{
    // The real writer: the melt numbers of all inputs land in the file.
    steelWidget w;
    // setUp() is left out on purpose of the check, so the widget keeps its own writer and the file
    // lands under root.
    steel(0)->numSmelt = 7;
    auto* plus = w.findChild<QPushButton*>("PlavkaButtonUp");
    QTest::mousePress(plus, Qt::LeftButton);
    QTest::mouseRelease(plus, Qt::LeftButton);
    QCOMPARE(int(steel(0)->numSmelt), 8);
    const QByteArray file = root->read("steeloptions.txt");
    QVERIFY2(file.contains("\"NumSmelt\":8"), file.constData());
}

void tst_steelwidget::failedWriteIsLogged()
{
    steelWidget w;
    setUp(w);
    writeResult = 1;
    auto* minus = w.findChild<QPushButton*>("PlavkaButtonDown");
    // The number stays at 1 as the lower limit, so the write is tied to the release and not to a
    // change.
    emit minus->pressed(); // at 1: no change, the file is written all the same
    emit minus->released();
    QCOMPARE(int(steel(0)->numSmelt), 1);
    QCOMPARE(written.size(), 1);
    QCOMPARE(logged, QStringList { "Ошибка записи в файл настроек ./steeloptions.txt|8|0" });
}

void tst_steelwidget::steelValuesOnlyWhileConnected()
{
    steelWidget w;
    setUp(w);
    w.updateWidget();
    // A refresh has just run, so the empty buffer shows that the missing connection holds the
    // message back.
    QVERIFY(pc.isEmpty());
    connected = true;
    w.updateWidget();
    QCOMPARE(pc.size(), 676);
    // The first four bytes are a big-endian length of 12: the eleven letters of "SteelValues" and
    // its closing zero. The explicit 16 is needed because the literal holds zero bytes.
    QVERIFY(pc.startsWith(QByteArray("\0\0\0\x0cSteelValues\0", 16)));
    // The refresh timer sends it too, every 250 ms.
    pc.clear();
    // Waits in real time for two more messages, 1352 bytes. The remainder check after it shows
    // that they arrive whole.
    QTRY_VERIFY_WITH_TIMEOUT(pc.size() >= 2 * 676, 5000);
    QCOMPARE(pc.size() % 676, 0);
}

void tst_steelwidget::touchSelectsAndOpens()
{
    steelWidget w;
    setUp(w);
    w.show();
    {
        cRankedLocker lock(&mListSteel);
        // Input 7 is disabled by init(), so its button is hidden; it takes the enabling and a
        // refresh before it can be clicked.
        steel(6)->enabled = true;
    }
    w.updateWidget();
    click(w.findChild<QPushButton*>("steelGroupButton_7"));
    QCOMPARE(w.selectedIndex(), 6);
    click(w.findChild<QLabel*>("nameSteelTech"));
    QTRY_COMPARE(opened, QList<int> { 6 });
    // The values do nothing.
    click(w.findChild<QLabel*>("steelTemp"));
    click(w.findChild<QLabel*>("steelAO"));
    // Without running the pending events, the count of 1 would be read before a wrongly posted
    // opening could arrive.
    EventTurns::drain(); // an opening is posted like the one above
    QCOMPARE(opened.size(), 1);
}

// The measurement's time ends 8 px and more before the "Г" lamp's box (it
// ended 1 px before it), and "%", "мВ" and "кг" stand 8 px and more right of
// their grey fields (3-4 px).
void tst_steelwidget::timeAndUnitsApart()
{
    steelWidget w;
    setUp(w);
    {
        cRankedLocker lock(&mListSteel);
        cSteel* s = measured(0);
        s->measureTime = QDateTime(QDate(2026, 12, 17), QTime(22, 5, 9));
    }
    w.show();
    // Positions are measured below, so the window has to be on screen with its layout done.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.updateWidget();
    QCoreApplication::processEvents();
    // Brings every position to the coordinates of the main widget, so parts with different parents
    // can be compared.
    const auto x = [&w](QWidget* part) { return part->mapTo(&w, QPoint()).x(); };
    auto* time = w.findChild<QLabel*>("labelTimeSteel");
    QCOMPARE(time->text(), QStringLiteral("17.12.26 22:05:09"));
    const QRect room = time->contentsRect();
    const int advance = QFontMetrics(time->font()).horizontalAdvance(time->text());
    // The text must fit its room, or the centring below means nothing. Centred text ends at (width
    // + advance) / 2: in a room of 200 px, a text of 160 px ends at 180.
    QVERIFY2(advance <= room.width(), qPrintable(QString::number(advance)));
    // Centred in its room.
    const int timeEnd = x(time) + room.left() + (room.width() + advance) / 2;
    const int lamp = x(w.findChild<QLabel*>("steelReady"));
    QVERIFY2(lamp - timeEnd >= 8, qPrintable(QStringLiteral("%1 to %2").arg(timeEnd).arg(lamp)));
    QStringList near;
    const QList<QPair<const char*, const char*>> units { { "steelC", "unitC" },
        { "steelEmf", "unitEmf" }, { "steelAl", "unitAl" } };
    for (const auto& pair : units) {
        auto* field = w.findChild<QLabel*>(pair.first);
        auto* unit = w.findChild<QLabel*>(pair.second);
        // Measures from the first pixel past the field to where the unit's contents begin, so a
        // margin inside the unit label counts as distance.
        const int apart = x(unit) + unit->contentsRect().left() - (x(field) + field->width());
        if (apart < 8)
            near << QStringLiteral("%1 %2").arg(unit->text()).arg(apart);
    }
    QVERIFY2(near.isEmpty(), qPrintable(near.join(QStringLiteral(", "))));
}

// The Q_OBJECT class is defined in a .cpp file, so the moc output has to be included below it for
// the test to link.
QTEST_MAIN(tst_steelwidget)
#include "tst_steelwidget.moc"
