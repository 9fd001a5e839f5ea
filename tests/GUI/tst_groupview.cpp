/*
 * Drives groupViewWidget through its buttons, slots and setters against groups built by a ViewRig,
 * then checks the shown names, the tiles, their grid cells and the emitted signal. A test fills
 * the rig and the global systemOptions before it shows and rebuilds the panel, because the panel
 * takes its content from that shared state. Later changes to the options are followed by
 * reinitViewWidget() before anything is checked. Since systemOptions outlives each test, init()
 * puts the fields used here back to a known start.
 */
#include "Channels/ChannelOptions.h"
#include "Core/registry.h"
#include "GUI/groupViewWidget.h"
#include "Grafika/wValue.h"
#include "Grafika/wValueBar.h"
#include "support/DrivenClock.h"
#include "support/ViewRig.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Character i decides group i, so "0101" gives off, on, off, on. An empty pattern gives an empty
// list, which stands for no groups at all.
QList<bool> flags(const QString& pattern)
{
    QList<bool> f;
    for (QChar c : pattern)
        f << (c == QLatin1Char('1'));
    return f;
}

// Hidden labels are left out, so the length of the result also tells how many groups are on
// display. isVisible() needs shown parents too, so the panel must be shown first.
QStringList shownNames(groupViewWidget& w)
{
    QStringList names;
    for (const char* n : { "curGroupName", "curGroupName_2", "curGroupName_3" }) {
        auto* l = w.findChild<QLabel*>(n);
        if (l->isVisible())
            names << l->text();
    }
    return names;
}

// The answer is (column, row), the reverse of the order getItemPosition() fills in. A tile outside
// the grid leaves both at -1, which matches no expected cell.
QPoint cellOf(groupViewWidget& w, QWidget* tile)
{
    auto* grid = static_cast<QGridLayout*>(w.findChild<QWidget*>("viewWidget")->layout());
    int row = -1, col = -1, rs = 0, cs = 0;
    grid->getItemPosition(grid->indexOf(tile), &row, &col, &rs, &cs);
    return QPoint(col, row);
}

// The panel builds only while visible; its owner rebuilds it once shown.
bool showPanel(groupViewWidget& w)
{
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        return false;
    w.reinitViewWidget();
    return true;
}

} // namespace

class tst_groupview : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void walking_data();
    void walking();
    void threeShownWithTwoEnabled();
    void setGroupRefusals();
    void cellPlacement_data();
    void cellPlacement();
    void rotation();
    void badInput_data();
    void badInput();
    void tilesWatchTheMainWindowAndColours();
};

// Qt Test runs this before every test function and every data row. A failed check leaves its test
// at once, so a reset at the end of a test can't be relied on.
void tst_groupview::init()
{
    systemOptions.Display = 1;
    systemOptions.GroupChangeCycle = 0;
    systemOptions.TypeRavelstock = 0;
}

void tst_groupview::walking_data()
{
    QTest::addColumn<QString>("enabled");
    QTest::addColumn<int>("display");
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("steps"); // n next, p previous
    QTest::addColumn<QList<int>>("currents");
    QTest::addColumn<QStringList>("firstNames");

    // Groups 0, 2 and 4 are on. Three steps forward give 2, 4 and, past the end, 0; the step back
    // wraps from 0 to 4. An empty name list skips the name check.
    QTest::newRow("one shown, 1 and 3 off")
        << "10101" << 1 << 0 << "nnnp" << QList<int> { 2, 4, 0, 4 } << QStringList();
    // The shown groups start at the current one and skip disabled ones: from 5 come 5, 6 and,
    // wrapping round, 0.
    QTest::newRow("three shown, 0 2 5 6 on")
        << "1010011" << 0 << 5 << "n" << QList<int> { 6 } << QStringList { "G5", "G6", "G0" };
    QTest::newRow("numeric tiles walk alike")
        << "10101" << 5 << 0 << "ppn" << QList<int> { 4, 2, 4 } << QStringList();
}

void tst_groupview::walking()
{
    QFETCH(QString, enabled);
    QFETCH(int, display);
    QFETCH(int, start);
    QFETCH(QString, steps);
    QFETCH(QList<int>, currents);
    QFETCH(QStringList, firstNames);
    ViewRig rig;
    rig.groups(flags(enabled));
    systemOptions.Display = display;
    groupViewWidget w;
    w.resize(527, 618);
    QVERIFY(showPanel(w));
    w.setGroup(start);
    QCOMPARE(w.currentGroup(), start);
    if (!firstNames.isEmpty())
        QCOMPARE(shownNames(w), firstNames);
    // Created after setGroup(), so what it records comes from the clicks alone.
    QSignalSpy changed(&w, &groupViewWidget::curGroupChanged);
    for (int i = 0; i < steps.size(); ++i) {
        if (steps.at(i) == QLatin1Char('n'))
            QTest::mouseClick(w.findChild<QPushButton*>("nextButton"), Qt::LeftButton);
        else
            QTest::mouseClick(w.findChild<QPushButton*>("prevButton"), Qt::LeftButton);
        QCOMPARE(w.currentGroup(), currents.at(i));
        QCOMPARE(changed.last().at(0).toInt(), currents.at(i));
    }
    // The one step of this row moves from 5 to 6, so the names become 6, 0, 2. The literal fits
    // that row only; another row with display 0 would need its own names.
    if (display == 0)
        QCOMPARE(shownNames(w), (QStringList { "G6", "G0", "G2" }));
}

void tst_groupview::threeShownWithTwoEnabled()
{
    ViewRig rig;
    rig.groups(flags("0101"));
    systemOptions.Display = 0;
    groupViewWidget w;
    QVERIFY(showPanel(w));
    // With fewer enabled groups than labels, the third label stays hidden instead of repeating a
    // group.
    QCOMPARE(shownNames(w), (QStringList { "G1", "G3" }));
    QVERIFY(!w.findChild<QPushButton*>("nextButton")->isVisible());
    QCOMPARE(w.tiles().size(), 16);
    QSignalSpy changed(&w, &groupViewWidget::curGroupChanged);
    // The button is hidden here, so the slots are called directly. They must neither signal nor
    // move the current group.
    w.on_nextButton_clicked();
    w.on_prevButton_clicked();
    QCOMPARE(changed.count(), 0);
    QCOMPARE(w.currentGroup(), 1);
}

void tst_groupview::setGroupRefusals()
{
    ViewRig rig;
    rig.groups(flags("110"));
    listGroup.append(nullptr);
    groupViewWidget w;
    QVERIFY(showPanel(w));
    QSignalSpy changed(&w, &groupViewWidget::curGroupChanged);
    // In turn: below the range, a disabled group, the null entry appended above, the first index
    // past the end, and one far past it.
    for (int bad : { -1, 2, 3, 4, 100 })
        w.setGroup(bad);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(w.currentGroup(), 0);
    w.setGroup(1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(w.currentGroup(), 1);
    QCOMPARE(shownNames(w), QStringList { "G1" });
}

void tst_groupview::cellPlacement_data()
{
    QTest::addColumn<int>("display");
    QTest::addColumn<QList<QPoint>>("cells"); // (column, row) of places 0 1 3 4 6 7
    // Bars fill rows of four, so place 6 lands in column 2, row 1. Numeric tiles stack in one
    // column from row 1, so place 6 lands in row 7.
    QTest::newRow("bars") << 1
                          << QList<QPoint> { { 0, 0 }, { 1, 0 }, { 3, 0 }, { 0, 1 }, { 2, 1 },
                                 { 3, 1 } };
    QTest::newRow("numeric") << 5
                             << QList<QPoint> { { 0, 1 }, { 0, 2 }, { 0, 4 }, { 0, 5 }, { 0, 7 },
                                    { 0, 8 } };
}

void tst_groupview::cellPlacement()
{
    QFETCH(int, display);
    QFETCH(QList<QPoint>, cells);
    ViewRig rig;
    rig.analogInputs(8);
    QList<QPair<InputTypes, int>> places;
    for (int k = 0; k < 8; ++k)
        places << qMakePair(TypeAnalog, k);
    // Two ways for a place to be empty: no type, or a type with channel -1. Neither gets a tile,
    // but its cell stays free, so tile 2 belongs to place 3.
    places[2] = qMakePair(TypeNone, -1);
    places[5] = qMakePair(TypeAnalog, -1);
    rig.group(places);
    systemOptions.Display = display;
    groupViewWidget w;
    QVERIFY(showPanel(w));
    QCOMPARE(w.tiles().size(), 6);
    for (int i = 0; i < 6; ++i) {
        BaseValueWidget* tile = w.tiles().at(i);
        QCOMPARE(bool(qobject_cast<wValueBar*>(tile)), display == 1);
        QCOMPARE(bool(qobject_cast<wValue*>(tile)), display == 5);
        QCOMPARE(cellOf(w, tile), cells.at(i));
    }
}

void tst_groupview::rotation()
{
    ViewRig rig;
    rig.groups(flags("111"));
    systemOptions.GroupChangeCycle = 10;
    DrivenClock clock;
    groupViewWidget w;
    QVERIFY(showPanel(w));
    QVERIFY(w.isRotating());
    QCOMPARE(w.rotationPeriod(), 10000);
    // The next group every 10 s.
    const int first = w.currentGroup();
    // 9999 ms change nothing and one more moves the group, which pins the period to exactly 10000
    // ms.
    clock.advanceMSecs(9999);
    QCOMPARE(w.currentGroup(), first);
    clock.advanceMSecs(1);
    QCOMPARE(w.currentGroup(), (first + 1) % 3);
    clock.advanceMSecs(10000);
    QCOMPARE(w.currentGroup(), (first + 2) % 3);
    systemOptions.GroupChangeCycle = 0;
    w.reinitViewWidget();
    QVERIFY(!w.isRotating());
    systemOptions.GroupChangeCycle = 10;
    w.reinitViewWidget();
    QVERIFY(w.isRotating());
    // Values no timer can take are refused: no rotation instead of a 0 ms
    // timer or an overflowed period.
    for (int bad : { -5, 86401, 2147483 }) {
        // In milliseconds the large values are 86401000 and 2147483000. Both still fit a 32-bit
        // int, so they must be refused by a lower limit than overflow.
        systemOptions.GroupChangeCycle = bad;
        w.reinitViewWidget();
        QVERIFY2(!w.isRotating(), qPrintable(QString::number(bad)));
    }
    systemOptions.GroupChangeCycle = 0;
}

void tst_groupview::badInput_data()
{
    QTest::addColumn<QString>("enabled");
    QTest::addColumn<int>("display");
    QTest::addColumn<int>("edition");
    QTest::newRow("no groups") << "" << 1 << 0;
    QTest::newRow("all disabled") << "000" << 1 << 0;
    QTest::newRow("mnemonic mode") << "111" << 3 << 0;
    QTest::newRow("mode 7") << "111" << 7 << 0;
    QTest::newRow("mode 99") << "111" << 99 << 0;
    QTest::newRow("negative mode") << "111" << -1 << 0;
    // Display 1 with three enabled groups would fill the panel; the nonzero edition alone keeps it
    // empty.
    QTest::newRow("steel edition") << "111" << 1 << 1;
}

void tst_groupview::badInput()
{
    QFETCH(QString, enabled);
    QFETCH(int, display);
    QFETCH(int, edition);
    ViewRig rig;
    rig.groups(flags(enabled));
    systemOptions.Display = display;
    systemOptions.TypeRavelstock = edition;
    groupViewWidget w;
    QVERIFY(showPanel(w));
    QVERIFY(w.tiles().isEmpty());
    QVERIFY(shownNames(w).isEmpty());
    QVERIFY(!w.findChild<QPushButton*>("nextButton")->isVisible());
    // Stepping with nothing to show must leave the panel empty.
    w.on_nextButton_clicked();
    w.on_prevButton_clicked();
    QVERIFY(w.tiles().isEmpty());
    systemOptions.TypeRavelstock = 0;
}

void tst_groupview::tilesWatchTheMainWindowAndColours()
{
    ViewRig rig;
    QList<ChannelOptions*> inputs = rig.analogInputs(2);
    rig.group({ qMakePair(TypeAnalog, 0), qMakePair(TypeCounter, 1) });
    QWidget mainWindow;
    mainWindow.setObjectName("MainWindow");
    // The window owns the panel and is declared after the rig, so both are destroyed before the
    // rig's channels.
    auto* w = new groupViewWidget(&mainWindow);
    mainWindow.resize(527, 618);
    mainWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
    w->reinitViewWidget();
    QCOMPARE(w->tiles().size(), 2);
    QCOMPARE(w->tiles().at(0)->getChanType(), TypeAnalog);
    QCOMPARE(w->tiles().at(1)->getChanType(), TypeCounter);
    // Number 1 of the counter type must lead to the same channel object as analog input 1.
    QCOMPARE(w->tiles().at(1)->getChannel(), static_cast<cParrentChannel*>(inputs.at(1)));
    QVERIFY(w->tiles().at(0)->objectName().contains("Value"));
    // The palette colour of place 1 on the second tile.
    QVERIFY(w->tiles()
                .at(1)
                ->findChild<QLabel*>("ChannelName")
                ->styleSheet()
                .contains("rgb(66,66,165)"));
}

QTEST_MAIN(tst_groupview)
#include "tst_groupview.moc"
