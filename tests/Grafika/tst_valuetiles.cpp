// Value tiles against channels in the states they meet in the field: texts,
// colours drawn, error red, hiding, the setpoint flash and the refresh.
#include "Channels/ChannelOptions.h"
#include "Channels/Ustavka.h"
#include "Grafika/ValueForm.h"
#include "Grafika/cMarker.h"
#include "Grafika/cShadowFrame.h"
#include "Grafika/cValueTick.h"
#include "Grafika/wValue.h"
#include "Grafika/wValueBar.h"
#include "Modules/cModuleComplement.h"
#include "support/DrivenClock.h"
#include "support/FakeSetpoint.h"
#include "support/LogCapture.h"
#include "support/RegistryCleanup.h"
#include "support/SetpointRig.h"
#include "support/TempRoot.h"
#include "support/TestChannel.h"

#include <QBackingStore>
#include <QGraphicsEffect>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// Stands for a channel without a reading. NaN compares unequal even to itself, so the tests check
// the text a tile shows for it, "ОТКАЗ", and don't compare the number.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// Searches all descendants of the tile by object name and gives null when none matches. The
// callers use the result without checking, so the name must be one the tile's form really has:
// "Value", "ChannelName" or "Unit".
QLabel* label(QWidget* tile, const char* name)
{
    return tile->findChild<QLabel*>(QLatin1String(name));
}

// The colour drawn in the middle of a label of a shown tile.
QColor drawnColour(QWidget* tile, const char* name)
{
    // grab() makes the tile draw itself into a fresh picture, so this tells what the tile would
    // paint now, even when the screen has not caught up. To test what has really reached the
    // window, use shownColour.
    QLabel* l = label(tile, name);
    const QImage image = tile->grab().toImage();
    // The sample lies 3 px in from the label's top left corner, which keeps it on the background
    // and off the centred text. geometry() is in the coordinates of the label's parent, so the
    // point fits the grabbed picture when the label sits directly in the tile.
    const QPoint middle = l->geometry().topLeft() + QPoint(3, 3);
    return image.pixelColor(middle);
}

// Runs one refresh as the 250 ms timer would.
void refresh(BaseValueWidget* tile)
{
    // The call goes by name through the meta-object, so it does not depend on the access level of
    // updateValue. The direct connection runs it before refresh returns, which lets a test check
    // the tile on the next line without an event loop.
    QMetaObject::invokeMethod(tile, "updateValue", Qt::DirectConnection);
}

// The tile kind a data row names: 0 value form, 1 value tile, 2 bar.
std::unique_ptr<BaseValueWidget> tileOfForm(int form)
{
    // The false passed to each constructor asks for a tile without its own shadow, so the fitting
    // tests measure the plain form. A number other than 0 or 1 ends up as a bar.
    if (form == 0)
        return std::make_unique<ValueForm>(nullptr, false);
    if (form == 1)
        return std::make_unique<wValue>(nullptr, false);
    return std::make_unique<wValueBar>(nullptr, false);
}

// A tile of that form showing channel as "AI1" in "мА", shown on screen.
std::unique_ptr<BaseValueWidget> shownAnalogTile(int form, TestChannel* channel)
{
    // The texts are set after the channel on purpose: setChannel fills in the channel's own name
    // and units, so the other order would lose "AI1" and "мА". The channel stays the caller's, and
    // the tile goes on reading it at each refresh.
    std::unique_ptr<BaseValueWidget> tile = tileOfForm(form);
    tile->setChanType(TypeAnalog);
    tile->setChannel(channel);
    tile->setText(QStringLiteral("AI1"), QStringLiteral("мА"));
    tile->show();
    return tile;
}

// Counts the paint events of the widgets it watches.
class PaintCounter : public QObject
{
public:
    // Entering a zero at once matters as much as the filter: a watched widget that is not painted
    // still has an entry, so a loop over counts reaches it. Watching a widget a second time starts
    // its count again.
    void watch(QWidget* w)
    {
        w->installEventFilter(this);
        counts[w] = 0;
    }
    // Sets the counts back to zero but keeps the keys, so the same widgets stay watched and the
    // event filters need not be installed again.
    void reset()
    {
        for (auto it = counts.begin(); it != counts.end(); ++it)
            it.value() = 0;
    }
    // Read directly by the tests. value(w) gives 0 for a widget that was not passed to watch as
    // well, so a check for "not painted" means something only for watched widgets.
    QHash<QWidget*, int> counts;

protected:
    // Returning false lets the event go on to the widget, so counting does not change what is
    // drawn. The cast holds because watch is the one place that installs this filter, and it takes
    // widgets.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++counts[static_cast<QWidget*>(o)];
        return false;
    }
};

// The repaints the refreshes asked for, as the event loop does them.
void flushRepaints()
{
    // update() only posts a request, and the painting happens when the window handles it.
    // Delivering the update requests first and then the remaining events makes the paint counts
    // and the backing store current when this returns.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QCoreApplication::processEvents();
}

// The colour on screen (the window's backing store) in the middle of a label.
QColor shownColour(QWidget* window, QWidget* tile, const char* name)
{
    // Reads the pixels already painted for the window and causes no painting itself, so a repaint
    // that was left out shows up as an old colour. The cast needs a platform whose backing store
    // paints into a QImage.
    const QImage* image = static_cast<QImage*>(window->backingStore()->paintDevice());
    const QPoint middle = label(tile, name)->mapTo(window, QPoint(3, 3));
    // Widget positions are in logical pixels and the image is in device pixels. At a ratio of 2
    // the point (13, 13) is found at (26, 26).
    return image->pixelColor(middle * image->devicePixelRatio());
}

} // namespace

// Qt Test runs each private slot as a test of its own. A slot whose name ends in _data is not a
// test: it fills the table of rows, and the slot of the same name without the ending then runs
// once per row. A new test needs its declaration here, or it is not run.
class tst_valuetiles : public QObject
{
    Q_OBJECT

private slots:
    void forms();
    void valueTexts_data();
    void valueTexts();
    void textFollowsEveryRefresh();
    void namesAndUnitsCut();
    void refreshesOnItsOwn();
    void colourSheets();
    void drawnColours_data();
    void drawnColours();
    void counterTile();
    void switchOffHidesSwitchOnShows();
    void previewWithoutChannel();
    void noChannelAndDeletedChannel();
    void flashWhileTripped();
    void pidNeverFlashes();
    void errorSurvivesFlashEnd();
    void deletedSetpointDropsOut();
    void recorderSetpoints();
    void refitOnlyOnLengthChange();
    void sameLengthWiderTextFitted();
    void wrappingNameOnOneLine();
    void unitWholeAtEveryWidth_data();
    void unitWholeAtEveryWidth();
    void textsClearOfTheirBoxes_data();
    void textsClearOfTheirBoxes();
    void valueInkClearOfItsBox_data();
    void valueInkClearOfItsBox();
    void switchedOffDuringSearchShowsFailure_data();
    void switchedOffDuringSearchShowsFailure();
    void renderRequestOnVisibilityChange();
    void tilesShareOneTick();
    void repaintOnlyWhatChanged();
    void barRepaintStaysInItsArea();
    void alarmColourShowsWithoutTextChange();
    void hiddenViewWaitsAndShowsNewValueAtOnce();
};

void tst_valuetiles::forms()
{
    // Built with the defaults, so this pins the state before any channel or text is set: the size
    // limits, the placeholder texts, and no shadow unless one is asked for.
    wValue value;
    QCOMPARE(value.objectName(), QStringLiteral("wValue"));
    QCOMPARE(value.minimumSize(), QSize(228, 40));
    QCOMPARE(value.maximumSize(), QSize(500, 50));
    QCOMPARE(label(&value, "Value")->text(), QStringLiteral("..."));
    QCOMPARE(label(&value, "ChannelName")->text(), QStringLiteral("Кан"));
    QCOMPARE(label(&value, "Unit")->font().pointSize(), 24);
    QVERIFY(!cShadowFrame::of(&value));

    // The second argument asks for the shadow, which the checks below then find through
    // cShadowFrame::of.
    ValueForm form(nullptr, true);
    QCOMPARE(form.objectName(), QStringLiteral("ValueForm"));
    QCOMPARE(form.minimumSize(), QSize(106, 56));
    QCOMPARE(form.maximumSize(), QSize(300, 160));
    QCOMPARE(label(&form, "Value")->text(), QStringLiteral("999999.9"));
    QCOMPARE(label(&form, "Unit")->text(), QStringLiteral("MW/h"));
    const cShadowFrame* shadow = cShadowFrame::of(&form);
    QVERIFY(shadow);
    QCOMPARE(shadow->blurRadius(), 5.0);
    QCOMPARE(shadow->color(), QColor(Qt::black));
    QCOMPARE(shadow->offset(), QPointF(2, 2));
    // The shadow comes from a cShadowFrame and not from a graphics effect on the tile. An effect
    // would make Qt render the whole tile again through the effect for a change in any part of it,
    // which works against the partial repaints tested further down.
    QVERIFY(!form.graphicsEffect());
}

void tst_valuetiles::valueTexts_data()
{
    // Text and enabled state are separate columns because they follow different things: the text
    // follows the value, the enabled state follows the channel's error.
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("precision");
    QTest::addColumn<bool>("error");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enabled");

    QTest::newRow("plain") << 12.5 << 3 << false << "12.500" << true;
    QTest::newRow("no decimals") << -7.25 << 0 << false << "-7" << true;
    // A missing value alone changes the text but leaves the tile enabled. Only the rows with error
    // set expect a disabled tile.
    QTest::newRow("nan") << NaN << 3 << false << "ОТКАЗ" << true;
    // The reverse case: an error disables the tile, yet the last value stays readable and is not
    // replaced by the failure word.
    QTest::newRow("error keeps the value") << 3.0 << 1 << true << "3.0" << false;
    QTest::newRow("error and nan") << NaN << 2 << true << "ОТКАЗ" << false;
    // Single precision shows through: 0.1f is 0.100000001490116...
    QTest::newRow("single precision tenth") << 0.1 << 9 << false << "0.100000001" << true;
    // 16777217 is 2^24 + 1, the first whole number that single precision can't hold. It rounds to
    // the even neighbour 16777216, and that is what the tile shows.
    QTest::newRow("large whole number") << 16777217.0 << 0 << false << "16777216" << true;
}

void tst_valuetiles::valueTexts()
{
    QFETCH(double, value);
    QFETCH(int, precision);
    QFETCH(bool, error);
    QFETCH(QString, text);
    QFETCH(bool, enabled);

    TestChannel channel(value);
    channel.setPrecision(precision);
    channel.error = error;
    for (BaseValueWidget* tile : { static_cast<BaseValueWidget*>(new wValue),
             static_cast<BaseValueWidget*>(new ValueForm) }) {
        // Takes over the tile made in the list above, so it is deleted at the end of its turn of
        // the loop. The channel is declared outside the loop and outlives both tiles.
        std::unique_ptr<BaseValueWidget> owner(tile);
        tile->setChanType(TypeAnalog);
        tile->setChannel(&channel);
        refresh(tile);
        QCOMPARE(label(tile, "Value")->text(), text);
        QCOMPARE(tile->isEnabled(), enabled);
        // The test itself does not call show(). The refresh has to bring up a tile whose channel
        // is enabled, also when that channel is in error or has no value.
        QVERIFY(tile->isVisible());
    }
}

// Refresh after refresh on one tile: a new value, a new precision of the
// same value, no value and the value again each show at once; the same float
// from a different double shows the same text.
void tst_valuetiles::textFollowsEveryRefresh()
{
    TestChannel channel(1.5);
    wValue tile;
    tile.setChanType(TypeAnalog);
    tile.setChannel(&channel);
    struct Step
    {
        double value;
        int precision;
        const char* text;
    };
    // The order counts, because each step is judged against what the step before left on the tile.
    // Step two repeats step one, step three changes the precision alone, and the 2.3 after NaN
    // must replace "ОТКАЗ" although 2.3 was shown before. Near 0.1 neighbouring floats are about
    // 7e-9 apart, so 0.1000000001, just 1e-10 away, becomes the same float as 0.1 and gives the
    // same nine digits.
    const Step steps[] = { { 1.5, 3, "1.500" }, { 1.5, 3, "1.500" }, { 1.5, 1, "1.5" },
        { 2.3, 1, "2.3" }, { NaN, 1, "ОТКАЗ" }, { 2.3, 1, "2.3" }, { 2.3, 2, "2.30" },
        { 0.1, 9, "0.100000001" }, { 0.1000000001, 9, "0.100000001" }, { 0.2, 9, "0.200000003" } };
    for (const Step& step : steps) {
        channel.currentValue = step.value;
        channel.setPrecision(step.precision);
        refresh(&tile);
        QCOMPARE(label(&tile, "Value")->text(), QString::fromUtf8(step.text));
    }
}

void tst_valuetiles::namesAndUnitsCut()
{
    TestChannel channel(1);
    channel.setName(QStringLiteral("АБВГДЕЖЗИКЛМНОПРСТУ")); // 19 + 1 below = 20
    // The name is now 20 characters and the units are 10. The tile keeps the first 16 of the name,
    // up to "Р", and the first 8 of the units, "01234567".
    channel.setName(channel.name + 'X');
    channel.setUnits(QStringLiteral("0123456789"));
    wValue tile;
    tile.setChanType(TypeAnalog);
    tile.setChannel(&channel);
    // Both the tile's own copy of the text and the label are checked, so the cut has to be made
    // before the text is stored and not just when it is drawn.
    QCOMPARE(tile.nameText(), QStringLiteral("АБВГДЕЖЗИКЛМНОПР"));
    QCOMPARE(label(&tile, "ChannelName")->text(), QStringLiteral("АБВГДЕЖЗИКЛМНОПР"));
    QCOMPARE(tile.typeText(), QStringLiteral("01234567"));
    QCOMPARE(label(&tile, "Unit")->text(), QStringLiteral("01234567"));

    // A bare tile has no labels: texts are ignored, nothing breaks.
    BaseValueWidget bare;
    // The base class has no form of its own. Its nameText stays empty even after setText, and the
    // refresh at the end only has to come back without touching a label that isn't there.
    bare.setChannel(&channel);
    bare.setText("a", "b");
    QVERIFY(bare.nameText().isEmpty());
    refresh(&bare);
}

void tst_valuetiles::refreshesOnItsOwn()
{
    // No call to refresh here: the tile has to pick up both values from its own timer. The QTRY
    // macros run the event loop while they wait, and their 5 s is an upper limit that leaves
    // plenty of room on a slow machine.
    TestChannel channel(1.5);
    channel.setPrecision(1);
    wValue tile;
    tile.setChanType(TypeAnalog);
    tile.setChannel(&channel);
    tile.show();
    QTRY_COMPARE_WITH_TIMEOUT(label(&tile, "Value")->text(), QStringLiteral("1.5"), 5000);
    channel.currentValue = 2.5;
    QTRY_COMPARE_WITH_TIMEOUT(label(&tile, "Value")->text(), QStringLiteral("2.5"), 5000);
}

void tst_valuetiles::colourSheets()
{
    // The sheets are compared as exact strings, line breaks and spaces included, so even a change
    // of layout in a tile's sheet has to be made here too.
    const QColor first(13, 163, 140);
    wValue value;
    value.setColor(first);
    // The name and unit of a value tile take the bare declarations. The value needs them inside a
    // QLabel block so that the :disabled rule can stand beside them. Disabling the tile disables
    // its labels, and that rule is what turns the value red, while the name and unit have no such
    // rule and keep their colour.
    const QString s = QStringLiteral("color: white;\n background-color: rgb(13,163,140);");
    QCOMPARE(label(&value, "ChannelName")->styleSheet(), s);
    QCOMPARE(label(&value, "Unit")->styleSheet(), s);
    QCOMPARE(label(&value, "Value")->styleSheet(),
        QStringLiteral("QLabel{\n  ") + s
            + QStringLiteral("\n}\nQLabel:disabled {\nbackground-color:red;\n}"));

    ValueForm form;
    // Before a colour is set, the value form's name and unit are transparent with black text.
    // setColor replaces this with white text on the given colour.
    const QString plain = QStringLiteral("background-color: rgba(0,0,0,0); color: black;");
    QCOMPARE(label(&form, "ChannelName")->styleSheet(), plain);
    QCOMPARE(label(&form, "Unit")->styleSheet(), plain);
    form.setColor(QColor(66, 66, 165));
    // Unlike the value tile, the value form wraps the name and unit sheets in a QLabel block too.
    // The value gets the same block followed by the :disabled rule.
    const QString f
        = QStringLiteral("QLabel{\n  color: white;\n background-color: rgb(66,66,165);\n}\n");
    QCOMPARE(label(&form, "ChannelName")->styleSheet(), f);
    QCOMPARE(label(&form, "Unit")->styleSheet(), f);
    QCOMPARE(label(&form, "Value")->styleSheet(),
        f + QStringLiteral("QLabel:disabled {\nbackground-color:red;\n}"));
}

void tst_valuetiles::drawnColours_data()
{
    QTest::addColumn<bool>("form");
    QTest::addColumn<bool>("error");
    QTest::addColumn<QColor>("valueColour");
    // The normal rows expect the very colour that the test passes to setColor for that kind of
    // tile. The error rows expect the pure red of the sheet's :disabled rule.
    QTest::newRow("wValue normal") << false << false << QColor(232, 76, 61);
    QTest::newRow("wValue error") << false << true << QColor(255, 0, 0);
    QTest::newRow("ValueForm normal") << true << false << QColor(0, 180, 92);
    QTest::newRow("ValueForm error") << true << true << QColor(255, 0, 0);
}

void tst_valuetiles::drawnColours()
{
    QFETCH(bool, form);
    QFETCH(bool, error);
    QFETCH(QColor, valueColour);
    TestChannel channel(4);
    channel.error = error;
    std::unique_ptr<BaseValueWidget> tile;
    if (form)
        tile.reset(new ValueForm);
    else
        tile.reset(new wValue);
    tile->setColor(form ? QColor(0, 180, 92) : QColor(232, 76, 61));
    tile->setChannel(&channel);
    tile->show();
    QVERIFY(QTest::qWaitForWindowExposed(tile.get()));
    // The error reaches the tile only through a refresh, which disables it and so brings in the
    // red rule. The colour must therefore be read after this call.
    refresh(tile.get());
    QCOMPARE(drawnColour(tile.get(), "Value"), valueColour);
    // The name cell keeps the tile's colour either way.
    QCOMPARE(
        drawnColour(tile.get(), "ChannelName"), form ? QColor(0, 180, 92) : QColor(232, 76, 61));
}

void tst_valuetiles::counterTile()
{
    // The input and its counter have different names and units, so the checks below show which of
    // the two the tile took: with TypeCounter it is the counter's "Итого" and "м3".
    ChannelOptions input;
    input.setName(QStringLiteral("Расход"));
    input.setUnits(QStringLiteral("м3/ч"));
    input.setPrecision(1);
    Counter counter;
    // With its state false the counter has no valid value, so the tile shows the failure word
    // although the input itself is enabled.
    counter.state = false;
    counter.name = QStringLiteral("Итого");
    counter.unit = QStringLiteral("м3");
    input.setCounter(counter);
    input.setEnable(true);

    wValue tile;
    tile.setChanType(TypeCounter);
    tile.setChannel(&input);
    QCOMPARE(tile.nameText(), QStringLiteral("Итого"));
    QCOMPARE(tile.typeText(), QStringLiteral("м3"));
    refresh(&tile);
    QCOMPARE(label(&tile, "Value")->text(), QStringLiteral("ОТКАЗ"));

    counter.state = true;
    input.setCounter(counter);
    // The counter's value is shown with the input's precision of 1, hence "42.2".
    input.setCounterValue(42.2);
    refresh(&tile);
    QCOMPARE(label(&tile, "Value")->text(), QStringLiteral("42.2"));

    // A counter tile on a channel that has no counter shows a failure.
    TestChannel plain(3);
    wValue other;
    other.setChanType(TypeCounter);
    other.setChannel(&plain);
    refresh(&other);
    QCOMPARE(label(&other, "Value")->text(), QStringLiteral("ОТКАЗ"));
}

void tst_valuetiles::switchOffHidesSwitchOnShows()
{
    QWidget panel;
    TestChannel channel(10);
    channel.setPrecision(0);
    // The panel owns the tile. Inside a shown panel the tile's visibility depends on its own hide
    // and show, which is what the refresh controls here.
    auto* tile = new wValue(&panel);
    tile->setChannel(&channel);
    panel.show();
    refresh(tile);
    QVERIFY(tile->isVisible());
    QCOMPARE(label(tile, "Value")->text(), QStringLiteral("10"));

    channel.enabled = false;
    refresh(tile);
    QVERIFY(!tile->isVisible());
    // The value changes while the tile is hidden. The refresh that shows the tile again has to
    // bring the new text with it, or the old "10" would appear for one period.
    channel.currentValue = 11;
    channel.enabled = true;
    refresh(tile);
    QVERIFY(tile->isVisible());
    QCOMPARE(label(tile, "Value")->text(), QStringLiteral("11"));
}

void tst_valuetiles::previewWithoutChannel()
{
    QWidget panel;
    auto* tile = new wValue(&panel);
    // With conditions ignored, a refresh shows the tile although it has no channel, and leaves the
    // "..." placeholder in place of a failure word.
    tile->setIgnoreConditions(true);
    tile->setText("Кан 1", "мА");
    panel.show();
    tile->hide();
    refresh(tile);
    QVERIFY(tile->isVisible());
    // A second refresh in the same state, to make sure the tile stays shown and does not go back
    // and forth.
    refresh(tile);
    QVERIFY(tile->isVisible());
    QCOMPARE(label(tile, "Value")->text(), QStringLiteral("..."));
    QCOMPARE(label(tile, "ChannelName")->text(), QStringLiteral("Кан 1"));

    // Ignoring conditions the tile never takes the channel's error.
    TestChannel channel(1);
    channel.error = true;
    tile->setChannel(&channel);
    refresh(tile);
    QVERIFY(tile->isEnabled());
}

void tst_valuetiles::noChannelAndDeletedChannel()
{
    QWidget panel;
    auto* none = new wValue(&panel);
    // A tile given no channel and a tile whose channel is deleted later must end the same way:
    // hidden at the next refresh.
    none->setChannel(nullptr);
    auto* tile = new wValue(&panel);
    auto* channel = new TestChannel(5);
    tile->setChannel(channel);
    panel.show();
    refresh(none);
    refresh(tile);
    QVERIFY(!none->isVisible());
    QVERIFY(tile->isVisible());
    QCOMPARE(tile->getChannel(), static_cast<cParrentChannel*>(channel));

    delete channel;
    // The tile has to notice the deletion by itself, as nobody calls setChannel(nullptr). A
    // pointer left over here would be read by the refresh below.
    QCOMPARE(tile->getChannel(), nullptr);
    refresh(tile);
    QVERIFY(!tile->isVisible());
    // Passes by returning: laying out the tile must not need a channel.
    tile->updateForm();
}

void tst_valuetiles::flashWhileTripped()
{
    // Time moves only through advanceMSecs, so both sides of each change can be checked to the
    // millisecond without waiting.
    DrivenClock clock;
    QWidget panel;
    TestChannel channel(1);
    auto* tile = new wValue(&panel);
    tile->setChannel(&channel);
    panel.show();
    refresh(tile);

    // Both setpoints are tripped from the start. The second is of the PID kind, whose output says
    // nothing about an alarm, so the flash seen here is due to the first alone.
    FakeSetpoint above(0, 50, true);
    FakeSetpoint pid(2, 10, true);
    above.attachTo(tile);
    pid.attachTo(tile);
    QVERIFY(tile->isFlashing());
    // It alternates once a second.
    clock.advanceMSecs(999);
    QVERIFY(tile->isEnabled());
    clock.advanceMSecs(1);
    QVERIFY(!tile->isEnabled());
    clock.advanceMSecs(999);
    QVERIFY(!tile->isEnabled());
    clock.advanceMSecs(1);
    QVERIFY(tile->isEnabled());
    // Counted from the start of the flash, the tile turns red at 1000 ms, normal at 2000 and red
    // again at 3000. The flash is then ended in the red phase on purpose, so that ending it must
    // itself bring the normal look back.
    clock.advanceMSecs(1000);
    QVERIFY(!tile->isEnabled());
    above.switchOutput(false);
    // The PID setpoint is still on at this point, and yet the flashing stops.
    QVERIFY(!tile->isFlashing());
    QVERIFY(tile->isEnabled());
}

void tst_valuetiles::pidNeverFlashes()
{
    TestChannel channel(1);
    wValue tile;
    tile.setChannel(&channel);
    // A tripped PID setpoint beside one that is not tripped: no flash. Switching on the second
    // starts it, so a PID setpoint does not block the others either.
    FakeSetpoint pid(2, 10, true);
    FakeSetpoint below(1, 10, false);
    pid.attachTo(&tile);
    below.attachTo(&tile);
    QVERIFY(!tile.isFlashing());
    below.switchOutput(true);
    QVERIFY(tile.isFlashing());
}

void tst_valuetiles::errorSurvivesFlashEnd()
{
    QWidget panel;
    TestChannel channel(1);
    // The error disables the tile before the flash begins. Flash and error share the enabled state
    // as their look, so the end of the flash has to go back to what the channel says and not
    // simply enable the tile.
    channel.error = true;
    auto* tile = new wValue(&panel);
    tile->setChannel(&channel);
    panel.show();
    refresh(tile);
    QVERIFY(!tile->isEnabled());
    FakeSetpoint above(0, 0, true);
    above.attachTo(tile);
    QVERIFY(tile->isFlashing());
    above.switchOutput(false);
    // The channel is still in error: the tile stays red.
    QVERIFY(!tile->isEnabled());
    refresh(tile);
    QVERIFY(!tile->isEnabled());
}

void tst_valuetiles::deletedSetpointDropsOut()
{
    TestChannel channel(1);
    wValue tile;
    tile.setChannel(&channel);
    auto* tripped = new FakeSetpoint(0, 5, true);
    tripped->attachTo(&tile);
    QVERIFY(tile.isFlashing());
    // The setpoint is deleted while tripped, without being switched off first. The tile has to
    // drop its entry, or the state change reported below would find it still tripped and go on
    // flashing.
    delete tripped;
    QVERIFY(tile.setpointLooks().isEmpty());
    tile.ustStateChanged(true);
    QVERIFY(!tile.isFlashing());
}

void tst_valuetiles::recorderSetpoints()
{
    TempRoot root;
    LogCapture log;
    SetpointRig::addInputs(1);
    SetpointRig::setValue(0, 60);
    {
        // The inner block makes sure that the panel and then the setpoints are gone before
        // deleteRegistryObjects clears the inputs they refer to. The panel is declared after the
        // setpoints, so the bar goes first.
        Ustavka above(nullptr);
        above.setUstavka(QStringLiteral("U1"), 0, TypeAnalog, Ustavka::FixAbove, 50, 2, -1);
        Ustavka pid(nullptr);
        pid.setUstavka(QStringLiteral("P1"), 0, TypeAnalog, Ustavka::FixPID, 70, 0, -1);
        above.setEnable(true);
        pid.setEnable(true);

        QWidget panel;
        auto* bar = new wValueBar(&panel);
        bar->setChanType(TypeAnalog);
        bar->addUst(&above);
        bar->addUst(&pid);
        // A report of a change does not start a flash by itself. The tile looks at the setpoints'
        // own states, and the output of "above" is still off although the input is 60 against a
        // level of 50, because check has not run yet.
        bar->ustStateChanged(true);
        bar->setChannel(above.getChannel());
        panel.show();
        QVERIFY(!bar->isFlashing());
        // The markers: the level of each setpoint, the picture by its mode.
        QCOMPARE(bar->markers().size(), 2);
        // The markers come in the order of the addUst calls: the fixed level 50 first, then the
        // PID setpoint's 70. Only the PID marker has the high picture.
        QCOMPARE(bar->markers()[0]->value(), 50.0);
        QVERIFY(!bar->markers()[0]->isHigh());
        QCOMPARE(bar->markers()[1]->value(), 70.0);
        QVERIFY(bar->markers()[1]->isHigh());

        // check compares the value with the level, here 60 against 50, and timeoutToWorkRelay
        // stands in for the timer of the delay. Both calls are needed before the state changes,
        // when switching on and when switching off.
        above.check();
        above.timeoutToWorkRelay(); // the delay ran out: the output switches on
        QVERIFY(above.getState());
        QVERIFY(bar->isFlashing());

        // 30 is well below the level of 50, so the output goes off again and takes the flash with
        // it.
        SetpointRig::setValue(0, 30);
        above.check();
        above.timeoutToWorkRelay();
        QVERIFY(!above.getState());
        QVERIFY(!bar->isFlashing());
        QVERIFY(bar->isEnabled());
    }
    deleteRegistryObjects();
}

void tst_valuetiles::refitOnlyOnLengthChange()
{
    TestChannel channel(1);
    channel.setPrecision(3);
    wValue tile;
    tile.resize(300, 50);
    tile.setChannel(&channel);
    tile.show();
    refresh(&tile);
    QLabel* value = label(&tile, "Value");
    QCOMPARE(value->text(), QStringLiteral("1.000"));

    // A marker font: a refit would replace it.
    QFont marker = value->font();
    // 3.5 pt is a size the fitting would not pick for a 300 px tile, so finding it later proves
    // that the font was left alone.
    marker.setPointSizeF(3.5);
    value->setFont(marker);
    channel.currentValue = 2;
    refresh(&tile);
    QCOMPARE(value->text(), QStringLiteral("2.000"));
    // "1.000" and "2.000" both have five characters, so the font stays. "1234.500" has eight, and
    // there the marker font must be gone.
    QCOMPARE(value->font().pointSizeF(), 3.5);

    channel.currentValue = 1234.5;
    refresh(&tile);
    QCOMPARE(value->text(), QStringLiteral("1234.500"));
    QVERIFY(value->font().pointSizeF() != 3.5);
}

void tst_valuetiles::sameLengthWiderTextFitted()
{
    TestChannel channel(-1.234);
    channel.setPrecision(3);
    ValueForm tile;
    tile.resize(100, 50); // a narrow tile: its value box is 48 px wide
    tile.setChannel(&channel);
    tile.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tile));
    refresh(&tile);
    QLabel* value = label(&tile, "Value");
    QCOMPARE(value->text(), QStringLiteral("-1.234"));
    // The lambda reads the font and the text at each call, so the same expression measures the
    // tile before and after the new value.
    const auto drawn
        = [value] { return QFontMetrics(value->font()).horizontalAdvance(value->text()); };
    // The room inside the box's 4 px on either side.
    const int room = value->contentsRect().width() - 8;
    QVERIFY2(drawn() <= room, qPrintable(QStringLiteral("%1 > %2").arg(drawn()).arg(room)));
    // In the font fitted to "-1.234", "13.467" (a digit is wider than the
    // minus) is wider than the box: the same length, fitted again all the
    // same.
    QVERIFY(QFontMetrics(value->font()).horizontalAdvance(QStringLiteral("13.467")) > room);
    channel.currentValue = 13.467;
    refresh(&tile);
    QCOMPARE(value->text(), QStringLiteral("13.467"));
    QVERIFY2(drawn() <= room, qPrintable(QStringLiteral("%1 > %2").arg(drawn()).arg(room)));
}

void tst_valuetiles::wrappingNameOnOneLine()
{
    // The name label wraps at a space: a name fitted a pixel too wide breaks
    // onto a second line that the tile cuts. At every tile width the name
    // stays on one line, whole.
    TestChannel channel(1);
    channel.setName(QStringLiteral("PT101 Д"));
    wValue tile;
    tile.setChanType(TypeAnalog);
    tile.setChannel(&channel);
    tile.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tile));
    QLabel* name = label(&tile, "ChannelName");
    // Problems are collected and reported together, so one run lists all the widths that go wrong
    // and not just the first.
    QStringList wrapped;
    for (int width = 160; width <= 400; width += 3) {
        tile.resize(width, 76);
        // The resize reaches the labels through the layout and the events it posts. Without this
        // the label would be measured at its former width.
        QCoreApplication::processEvents();
        const int need = QFontMetrics(name->font()).horizontalAdvance(name->text());
        // The height the label needs at its present width, divided by the height of a line. The
        // division drops the remainder: with a line spacing of 20, a height of 24 counts as one
        // line and 40 as two.
        const int lines = name->heightForWidth(name->contentsRect().width())
            / QFontMetrics(name->font()).lineSpacing();
        // Two conditions, because either can fail alone: the text can be wider than the box, or
        // the label can wrap it although its plain width seems to fit.
        if (need > name->contentsRect().width() || lines > 1)
            wrapped << QStringLiteral("tile %1: %2 px in %3, %4 lines")
                           .arg(width)
                           .arg(need)
                           .arg(name->contentsRect().width())
                           .arg(lines);
    }
    QVERIFY2(wrapped.isEmpty(), qPrintable(wrapped.join(QLatin1Char('\n'))));
}

void tst_valuetiles::unitWholeAtEveryWidth_data()
{
    // The heights suit each kind of tile, and the test varies the width alone. The rows with eight
    // characters use the longest unit a tile keeps.
    QTest::addColumn<int>("form");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("unit");
    // The diagram editor's tiles are named "Эл <n>" with the unit "MW/h".
    QTest::newRow("value form") << 0 << 156 << "MW/h";
    QTest::newRow("value tile") << 1 << 76 << "MW/h";
    QTest::newRow("bar") << 2 << 296 << "MW/h";
    QTest::newRow("value form, eight characters") << 0 << 156 << "01234567";
    QTest::newRow("value tile, eight characters") << 1 << 76 << "01234567";
}

void tst_valuetiles::unitWholeAtEveryWidth()
{
    QFETCH(int, form);
    QFETCH(int, height);
    QFETCH(QString, unit);
    const std::unique_ptr<BaseValueWidget> tile = tileOfForm(form);
    // No channel is needed: the unit does not depend on a value, and the texts are set directly.
    tile->setText(QStringLiteral("Эл 0"), unit);
    tile->show();
    QVERIFY(QTest::qWaitForWindowExposed(tile.get()));
    QLabel* shown = label(tile.get(), "Unit");
    // Makes sure the tile took the whole unit. A text cut short by the tile would pass the width
    // checks below for the wrong reason.
    QCOMPARE(shown->text(), unit);
    QStringList cut;
    // Steps of 3 px from 100 to 400 give 101 widths, close enough together to meet the places
    // where a rounded font size comes out a pixel too wide.
    for (int width = 100; width <= 400; width += 3) {
        tile->resize(width, height);
        QCoreApplication::processEvents();
        const int need = QFontMetrics(shown->font()).horizontalAdvance(shown->text());
        if (need > shown->contentsRect().width())
            cut << QStringLiteral("tile %1: %2 px in %3")
                       .arg(width)
                       .arg(need)
                       .arg(shown->contentsRect().width());
    }
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
}

void tst_valuetiles::textsClearOfTheirBoxes_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<int>("height");
    QTest::newRow("value form") << 0 << 156;
    QTest::newRow("value tile") << 1 << 46;
    QTest::newRow("bar") << 2 << 296;
}

// A tile's value and unit, centred, stand at least 3 px inside their boxes
// on either side, whatever the tile's width, as it grows and as it narrows
// again with the same value (the diagram's "мА" stood 1 px from its box's
// right edge, "19.00" 3 px; a bar narrowed by its layout kept the value
// fitted to its wider box, "6.220" 0 px from its edge).
void tst_valuetiles::textsClearOfTheirBoxes()
{
    QFETCH(int, form);
    QFETCH(int, height);
    TestChannel channel(19.0);
    // With two decimals the value reads "19.00" throughout. Its length doesn't change, so a new
    // fit has to come from the change of width.
    channel.setPrecision(2);
    const std::unique_ptr<BaseValueWidget> tile = shownAnalogTile(form, &channel);
    QVERIFY(QTest::qWaitForWindowExposed(tile.get()));
    QStringList crowded;
    QList<int> widths;
    for (int width = 150; width <= 400; width += 10)
        widths << width;
    // The way back goes down to 60, below the 150 where the widening began, so the narrowest boxes
    // are reached with a font that was fitted to a wider one.
    for (int width = 390; width >= 60; width -= 10)
        widths << width;
    for (int width : qAsConst(widths)) {
        tile->resize(width, height);
        // The order matters: the layout first gives the labels their new boxes, the refresh then
        // works with those boxes, and the second round of events carries out what the refresh
        // asked for.
        QCoreApplication::processEvents();
        refresh(tile.get());
        QCoreApplication::processEvents();
        for (const char* part : { "Value", "Unit" }) {
            // Centred: the room left of the text is as wide as the room right.
            QLabel* shown = label(tile.get(), part);
            const int room = shown->contentsRect().width()
                - QFontMetrics(shown->font()).horizontalAdvance(shown->text());
            // 6 px in all means 3 on either side for centred text. A box of 80 px with a text of
            // 75 leaves 5, which is too little.
            if (room < 6)
                crowded << QStringLiteral("%1 at %2: \"%3\" %4 px to spare")
                               .arg(QLatin1String(part))
                               .arg(width)
                               .arg(shown->text())
                               .arg(room);
        }
    }
    QVERIFY2(crowded.isEmpty(), qPrintable(crowded.join(QLatin1Char('\n'))));
}

void tst_valuetiles::valueInkClearOfItsBox_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<int>("height");
    QTest::newRow("value form") << 0 << 156;
    QTest::newRow("value tile") << 1 << 46;
    QTest::newRow("bar") << 2 << 296;
}

// The live value, as drawn, keeps at least 3 px inside its box on either
// side whatever value comes, one after another in one tile (a value of the
// same length is not fitted again), at every width: some values stood
// within 2 px of the box's edge.
void tst_valuetiles::valueInkClearOfItsBox()
{
    QFETCH(int, form);
    QFETCH(int, height);
    TestChannel channel(19.0);
    channel.setPrecision(3);
    const std::unique_ptr<BaseValueWidget> tile = shownAnalogTile(form, &channel);
    QVERIFY(QTest::qWaitForWindowExposed(tile.get()));
    // The order puts values of equal length but different width one after another: "19.000",
    // "-1.234" and "13.467" have six characters each, "888.888" and "111.111" seven. NaN adds the
    // failure word, which has to fit as well.
    const QList<double> values { 19.0, -1.234, 13.467, 888.888, 111.111, 0.5, -0.001, 4444.444, 1.0,
        77.777, std::numeric_limits<double>::quiet_NaN() };
    QStringList crowded;
    for (int width = 100; width <= 400; width += 25) {
        tile->resize(width, height);
        for (double v : values) {
            channel.currentValue = v;
            refresh(tile.get());
            QCoreApplication::processEvents();
            // The text's ink: what the label shows unlike itself without it.
            QLabel* value = label(tile.get(), "Value");
            // The text is kept because the label is emptied for the second picture. It is put back
            // before the message below reads it and before the next value arrives.
            const QString text = value->text();
            // Both pictures are brought to one format, so that pixels that look the same also
            // compare equal.
            const QImage with = value->grab().toImage().convertToFormat(QImage::Format_RGB32);
            value->setText(QString());
            const QImage bare = value->grab().toImage().convertToFormat(QImage::Format_RGB32);
            value->setText(text);
            // Starting values beyond both ends: the first pixel that differs sets both limits, and
            // an inkRight still at -1 afterwards means that no pixel differed.
            int inkLeft = with.width();
            int inkRight = -1;
            for (int y = 0; y < with.height(); ++y)
                for (int x = 0; x < with.width(); ++x)
                    if (with.pixel(x, y) != bare.pixel(x, y)) {
                        inkLeft = qMin(inkLeft, x);
                        inkRight = qMax(inkRight, x);
                    }
            if (inkRight < 0)
                continue;
            const int left = inkLeft;
            // Counts the empty columns right of the ink. In a picture 100 wide with the last ink
            // in column 96 that is 100 - 1 - 96 = 3, just enough. On the left, the column number
            // of the first ink is already that count.
            const int right = with.width() - 1 - inkRight;
            if (left < 3 || right < 3)
                crowded << QStringLiteral("%1 at %2: %3 and %4 px")
                               .arg(value->text())
                               .arg(width)
                               .arg(left)
                               .arg(right);
        }
    }
    QVERIFY2(crowded.isEmpty(), qPrintable(crowded.join(QLatin1Char('\n'))));
}

void tst_valuetiles::switchedOffDuringSearchShowsFailure_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("shown");
    QTest::newRow("analog input") << int(TypeAnalog) << true;
    QTest::newRow("counter") << int(TypeCounter) << true;
    QTest::newRow("frequency input") << int(TypeFreq) << true;
    QTest::newRow("analog output") << int(TypeAnalogOut) << true;
    // The one kind that is not shown as failed: during the search a computed channel that is
    // switched off hides its tile as it would at other times.
    QTest::newRow("computed channel") << int(TypeMath) << false;
}

void tst_valuetiles::switchedOffDuringSearchShowsFailure()
{
    QFETCH(int, kind);
    QFETCH(bool, shown);
    // Switched off, with no error of its own, while the modules are found.
    TestChannel channel(10, false);
    channel.error = false;
    QWidget panel;
    auto* tile = new wValue(&panel);
    tile->setColor(QColor(232, 76, 61));
    tile->setChanType(InputTypes(kind));
    tile->setChannel(&channel);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // The flag is static and so holds for the whole program, not for this tile. It has to be set
    // back below, or the tests that follow would run as if the search were still on.
    cModuleComplement::setSearching(true);
    refresh(tile);
    QCOMPARE(tile->isVisible(), shown);
    if (shown) {
        // The value 10 is not shown: for a switched-off channel during the search the failure word
        // takes its place.
        QCOMPARE(label(tile, "Value")->text(), QStringLiteral("ОТКАЗ"));
        QVERIFY(!tile->isEnabled()); // the error look
        QCOMPARE(drawnColour(tile, "Value"), QColor(255, 0, 0));
    }
    // The search is over: a channel left switched off hides its tile.
    cModuleComplement::setSearching(false);
    refresh(tile);
    QVERIFY(!tile->isVisible());
}

void tst_valuetiles::renderRequestOnVisibilityChange()
{
    QWidget panel;
    TestChannel channel(1);
    auto* tile = new wValue(&panel, false);
    tile->setChannel(&channel);
    panel.show();
    // updateRender is the tile's request to have its surroundings drawn again. It is expected once
    // per change between shown and hidden, and not once per refresh: after going off, the second
    // refresh leaves the count at 1, and coming back makes it 2.
    QSignalSpy render(tile, &BaseValueWidget::updateRender);
    refresh(tile);
    refresh(tile);
    QCOMPARE(render.count(), 0);
    channel.enabled = false;
    refresh(tile);
    QCOMPARE(render.count(), 1);
    refresh(tile);
    QCOMPARE(render.count(), 1);
    channel.enabled = true;
    refresh(tile);
    QCOMPARE(render.count(), 2);

    // A tile with its own shadow repaints it instead of asking.
    auto* shadowed = new wValue(&panel, true);
    QVERIFY(cShadowFrame::of(shadowed));
    shadowed->setChannel(&channel);
    QSignalSpy none(shadowed, &BaseValueWidget::updateRender);
    channel.enabled = false;
    refresh(shadowed);
    QVERIFY(!shadowed->isVisible());
    QCOMPARE(none.count(), 0);
}

void tst_valuetiles::tilesShareOneTick()
{
    // Other objects may be subscribed already, so the counts are compared with this number and not
    // with zero.
    const int before = cValueTick::users();
    TestChannel a(1), b(2);
    {
        wValue first;
        wValueBar second;
        first.setChannel(&a);
        second.setChannel(&b);
        // Two tiles of different kinds add two users to the one shared tick.
        QCOMPARE(cValueTick::users(), before + 2);
        QVERIFY(cValueTick::isActive());
        first.show();
        second.show();
        a.currentValue = 3;
        b.currentValue = 4;
        QTRY_COMPARE_WITH_TIMEOUT(label(&first, "Value")->text(), QStringLiteral("3.000"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(label(&second, "Value")->text(), QStringLiteral("4.000"), 5000);
    }
    QCOMPARE(cValueTick::users(), before);
    // The tiles have left the tick on being destroyed, and it may go on running only if somebody
    // else was using it before.
    QCOMPARE(cValueTick::isActive(), before > 0);
}

// On the value tick only a tile whose value moved is repainted, and of it
// only what shows the value; the other tiles are left alone.
void tst_valuetiles::repaintOnlyWhatChanged()
{
    QWidget panel;
    panel.resize(700, 400);
    // Channels 0 and 1 go to value tiles, 2 and 3 to bars, so each kind has one tile that will
    // change and one that stays as it is.
    TestChannel channels[4]
        = { TestChannel(10), TestChannel(20), TestChannel(30), TestChannel(40) };
    QList<BaseValueWidget*> tiles;
    for (int i = 0; i < 4; ++i) {
        BaseValueWidget* tile = i < 2 ? static_cast<BaseValueWidget*>(new wValue(&panel))
                                      : static_cast<BaseValueWidget*>(new wValueBar(&panel));
        if (i < 2)
            tile->setGeometry(10, 10 + 60 * i, 300, 50);
        else
            tile->setGeometry(320 + 120 * (i - 2), 10, 110, 360);
        tile->setColor(QColor(21, 159, 133));
        tile->setChanType(TypeAnalog);
        // The measuring limits give the bar its scale. With 0 to 100, going from 30 to 55 clearly
        // moves its top edge.
        channels[i].setLowerMeasLimit(0);
        channels[i].setHigherMeasLimit(100);
        tile->setChannel(&channels[i]);
        tiles << tile;
    }
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // Brings the tiles to their final state and paints it before the counting starts, so that work
    // left from showing the panel is not counted.
    for (BaseValueWidget* tile : tiles)
        refresh(tile);
    flushRepaints();

    PaintCounter paints;
    // The watch covers the parts inside the tiles. The panel is added separately, because a paint
    // there means that the background behind the tiles was drawn again.
    for (BaseValueWidget* tile : tiles)
        for (QWidget* w : tile->findChildren<QWidget*>())
            paints.watch(w);
    paints.watch(&panel);

    // Nothing moved: nothing is painted.
    for (BaseValueWidget* tile : tiles)
        refresh(tile);
    flushRepaints();
    for (auto it = paints.counts.cbegin(); it != paints.counts.cend(); ++it)
        QVERIFY2(it.value() == 0, qPrintable(it.key()->objectName()));

    // One numeric and one bar tile change.
    channels[0].currentValue = 11;
    channels[2].currentValue = 55;
    for (BaseValueWidget* tile : tiles)
        refresh(tile);
    flushRepaints();
    QCOMPARE(label(tiles[0], "Value")->text(), QStringLiteral("11.000"));
    // The counts were all zero a moment ago, so anything above zero comes from this round of
    // refreshes.
    QVERIFY(paints.counts.value(label(tiles[0], "Value")) > 0);
    QVERIFY(paints.counts.value(label(tiles[2], "Value")) > 0);
    QVERIFY(paints.counts.value(tiles[2]->findChild<QWidget*>(QStringLiteral("curHBar"))) > 0);
    // Names and units must stay unpainted on all four tiles, the two that changed included.
    for (const char* name : { "ChannelName", "Unit" }) {
        for (BaseValueWidget* tile : tiles)
            QCOMPARE(paints.counts.value(label(tile, name)), 0);
    }
    for (int i : { 1, 3 }) {
        for (QWidget* w : tiles[i]->findChildren<QWidget*>())
            QVERIFY2(paints.counts.value(w) == 0, qPrintable(w->objectName()));
    }
    // The new value is what the screen shows.
    const QImage shown = *static_cast<QImage*>(panel.backingStore()->paintDevice());
    const QImage drawn = tiles[0]->grab().toImage();
    const QPoint at = tiles[0]->mapTo(&panel, QPoint(0, 0)) * shown.devicePixelRatio();
    // The grab is a full drawing of the tile, the backing store the result of partial repaints,
    // and the two must agree pixel by pixel. The formats are matched first because images of
    // different formats don't compare equal.
    QCOMPARE(shown.copy(QRect(at, drawn.size())).convertToFormat(drawn.format()), drawn);
}

// A new value of a bar tile repaints its bar area alone, not the tile or the
// panel and window behind it; the area still shows its grey (red in error)
// and the bar, and the screen shows what the tile draws by itself.
void tst_valuetiles::barRepaintStaysInItsArea()
{
    // A sheet without a selector also applies to the widgets below the window, so the tile stands
    // among styled backgrounds, where a part that can't fill its own area would need its parents
    // painted as well.
    QWidget window;
    window.setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
    window.resize(300, 400);
    auto* panel = new QWidget(&window);
    panel->setGeometry(0, 0, 300, 400);
    TestChannel channel(20);
    channel.setLowerMeasLimit(0);
    channel.setHigherMeasLimit(100);
    auto* tile = new wValueBar(panel);
    tile->setGeometry(20, 10, 110, 360);
    tile->setColor(QColor(21, 159, 133));
    tile->setChanType(TypeAnalog);
    tile->setChannel(&channel);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    refresh(tile);
    flushRepaints();

    // placeBar is the area around the bar. The window, the panel and the tile are watched as the
    // levels behind it that a new value must leave alone.
    QWidget* area = tile->findChild<QWidget*>(QStringLiteral("placeBar"));
    PaintCounter paints;
    for (QWidget* w : { &window, panel, static_cast<QWidget*>(tile), area })
        paints.watch(w);
    // Fetches the backing store anew at each call, as it changes with each step. The point is
    // given in the area's own coordinates.
    const auto shownAt = [&](const QPoint& inArea) {
        const QImage* image = static_cast<QImage*>(window.backingStore()->paintDevice());
        return image->pixelColor(area->mapTo(&window, inArea) * image->devicePixelRatio());
    };

    struct Step
    {
        double value;
        bool error;
    };
    bool wasError = false;
    // The error goes off, on, on, off, off. The steps to 55, 45 and 65 keep the state of the step
    // before and so fall under the strict check on the tile and what lies behind it. The steps to
    // 35 and 25 change it.
    for (const Step& step : { Step { 55, false }, Step { 35, true }, Step { 45, true },
             Step { 25, false }, Step { 65, false } }) {
        paints.reset();
        channel.currentValue = step.value;
        channel.error = step.error;
        refresh(tile);
        flushRepaints();
        QVERIFY(paints.counts.value(area) > 0);
        if (step.error == wasError) { // a change of the error state repaints the whole tile
            for (QWidget* w : { &window, panel, static_cast<QWidget*>(tile) })
                QVERIFY2(paints.counts.value(w) == 0, w->metaObject()->className());
        }
        wasError = step.error;
        // Above the bar the area's own colour, low in the bar the bar's
        // (the value text sits in the bottom 40 pixels).
        QCOMPARE(shownAt(QPoint(3, 3)), step.error ? QColor(Qt::red) : QColor(90, 90, 90));
        // The bar grows from the bottom, with its height cut down to whole pixels. In an area 300
        // high the value 55 gives 165, so its top is at 135 and the sample at 138.
        const int barTop = area->height() - int(area->height() * step.value / 100);
        QCOMPARE(
            shownAt(QPoint(3, barTop + 3)), step.error ? QColor(Qt::red) : QColor(21, 159, 133));
        const QImage shown = *static_cast<QImage*>(window.backingStore()->paintDevice());
        const QImage drawn = tile->grab().toImage();
        const QPoint at = tile->mapTo(&window, QPoint(0, 0)) * shown.devicePixelRatio();
        QCOMPARE(shown.copy(QRect(at, drawn.size())).convertToFormat(drawn.format()), drawn);
    }
}

// An error turns the value cell red on screen although its text stays the
// same; the setpoint flash and its end repaint it too.
void tst_valuetiles::alarmColourShowsWithoutTextChange()
{
    QWidget panel;
    panel.resize(400, 100);
    TestChannel channel(7);
    auto* tile = new wValue(&panel);
    tile->setGeometry(10, 10, 300, 50);
    tile->setColor(QColor(232, 76, 61));
    tile->setChannel(&channel);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    refresh(tile);
    flushRepaints();
    QCOMPARE(shownColour(&panel, tile, "Value"), QColor(232, 76, 61));

    channel.error = true;
    refresh(tile);
    flushRepaints();
    // The text is the same as before the error, so the red below can't be a side effect of a
    // changed text. It has to come from the tile's change of state.
    QCOMPARE(label(tile, "Value")->text(), QStringLiteral("7.000"));
    QCOMPARE(shownColour(&panel, tile, "Value"), QColor(255, 0, 0));
    QCOMPARE(shownColour(&panel, tile, "ChannelName"), QColor(232, 76, 61));

    channel.error = false;
    refresh(tile);
    flushRepaints();
    QCOMPARE(shownColour(&panel, tile, "Value"), QColor(232, 76, 61));

    FakeSetpoint setpoint(0, 5);
    setpoint.attachTo(tile);
    setpoint.switchOutput(true);
    QVERIFY(tile->isFlashing());
    // This runs on the real clock. Waiting for red and then for the tile's own colour follows one
    // full turn of the flash on screen, and the waiting itself lets the repaints through.
    QTRY_COMPARE_WITH_TIMEOUT(shownColour(&panel, tile, "Value"), QColor(255, 0, 0), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(shownColour(&panel, tile, "Value"), QColor(232, 76, 61), 5000);
    setpoint.switchOutput(false);
    flushRepaints();
    QCOMPARE(shownColour(&panel, tile, "Value"), QColor(232, 76, 61));
}

// Makes the main function with its QApplication and runs the test object. The moc file is included
// because the Q_OBJECT class stands in this source file and not in a header. The slot defined
// below belongs to the run like the rest, since its declaration in the class is what counts.
QTEST_MAIN(tst_valuetiles)
#include "tst_valuetiles.moc"

// Behind a hidden view (the main window hides its view under the menu and
// the dialogs) the tiles are not refreshed; shown again, they show the value
// of that moment before the next tick.
void tst_valuetiles::hiddenViewWaitsAndShowsNewValueAtOnce()
{
    QWidget view;
    view.resize(600, 400);
    // The tiles sit two levels below the view. Hiding the view hides them through their parents,
    // without a hide() on the tiles themselves.
    auto* panel = new QWidget(&view);
    panel->setGeometry(0, 0, 600, 400);
    TestChannel channels[2] = { TestChannel(10), TestChannel(20) };
    auto* numeric = new wValue(panel);
    numeric->setGeometry(10, 10, 300, 50);
    auto* bar = new wValueBar(panel);
    bar->setGeometry(320, 10, 110, 360);
    const QList<BaseValueWidget*> tiles { numeric, bar };
    for (int i = 0; i < 2; ++i) {
        channels[i].setPrecision(0);
        channels[i].setLowerMeasLimit(0);
        channels[i].setHigherMeasLimit(100);
        tiles[i]->setChanType(TypeAnalog);
        tiles[i]->setChannel(&channels[i]);
    }
    // A subscriber of its own that counts the ticks. It shows that the shared tick goes on while
    // the view is hidden, whatever the tiles do with it.
    QObject ticks;
    int tickCount = 0;
    cValueTick::subscribe(&ticks, [&tickCount] { ++tickCount; });
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_COMPARE_WITH_TIMEOUT(label(numeric, "Value")->text(), QStringLiteral("10"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(label(bar, "Value")->text(), QStringLiteral("20"), 5000);
    QWidget* barShape = bar->findChild<QWidget*>(QStringLiteral("curHBar"));
    QWidget* barArea = bar->findChild<QWidget*>(QStringLiteral("placeBar"));
    QVERIFY(barShape && barArea);
    // The bar's height at 20 on a scale of 0 to 100, kept to tell later whether it moved.
    const int lowBar = barShape->height();

    PaintCounter paints;
    for (BaseValueWidget* tile : tiles)
        for (QWidget* w : tile->findChildren<QWidget*>())
            paints.watch(w);
    view.hide();
    channels[0].currentValue = 11;
    channels[1].currentValue = 80;
    const int from = tickCount;
    // Waits for three more ticks before looking. Without that, the old texts would prove nothing,
    // as a refresh might simply not have been due yet.
    QTRY_VERIFY_WITH_TIMEOUT(tickCount >= from + 3, 5000);
    QCOMPARE(label(numeric, "Value")->text(), QStringLiteral("10"));
    QCOMPARE(label(bar, "Value")->text(), QStringLiteral("20"));
    QCOMPARE(barShape->height(), lowBar);

    // Shown: the new values are there before any tick or event.
    view.show();
    // No events run between show() and this line, so the new values must be set while the view is
    // being shown, and waiting for the tick would be too late.
    QCOMPARE(label(numeric, "Value")->text(), QStringLiteral("11"));
    QCOMPARE(label(bar, "Value")->text(), QStringLiteral("80"));
    // The value 80 takes four fifths of the area, cut to whole pixels: an area 301 high gives 240.
    QCOMPARE(barShape->height(), int(barArea->height() * 0.8f));
    QVERIFY(barShape->height() > lowBar);
    // Nothing has been painted since the watch began, so the new values are in place before the
    // first paint and the old ones don't appear even briefly.
    for (auto it = paints.counts.cbegin(); it != paints.counts.cend(); ++it)
        QVERIFY2(it.value() == 0, qPrintable(it.key()->objectName()));
    // And a tile whose channel was switched off meanwhile goes at the next tick.
    channels[1].enabled = false;
    view.hide();
    view.show();
    // Being shown brings the value up to date but does not decide whether the tile is visible.
    // That is left to the tick, so the bar is still there now and goes shortly after, while the
    // other tile stays.
    QVERIFY(bar->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!bar->isVisible(), 5000);
    QVERIFY(numeric->isVisible());
}
