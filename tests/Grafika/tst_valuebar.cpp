// The bar tile: bar height for values, marker places for levels, markers
// from setpoints, scale limits and the pictures.
#include "Channels/ChannelOptions.h"
#include "Grafika/cMarker.h"
#include "Grafika/wValueBar.h"
#include "support/FakeSetpoint.h"
#include "support/TempRoot.h"
#include "support/TestChannel.h"

#include <QBackingStore>
#include <QBuffer>
#include <QLabel>
#include <QtTest>

#include <limits>

namespace {

// Tile height that leaves the bar area 200 pixels: margins 2 + 2, two labels
// of 45 and two gaps of 4.
constexpr int tileFor200 = 200 + 2 * 45 + 2 * 4 + 2 * 2;

// The area in which the bar grows. It is found by object name, so renaming the child in the form
// makes this return null.
QWidget* area(wValueBar* bar)
{
    return bar->findChild<QWidget*>(QStringLiteral("placeBar"));
}

// The coloured bar itself, a child of the area; its geometry is therefore relative to the area and
// not to the tile.
QWidget* fill(wValueBar* bar)
{
    return bar->findChild<QWidget*>(QStringLiteral("curHBar"));
}

// Calls the slot by name through the meta-object, which works whatever its access level. The
// direct connection runs it before returning, so a caller can check the result on its next line.
void refresh(BaseValueWidget* tile)
{
    QMetaObject::invokeMethod(tile, "updateValue", Qt::DirectConnection);
}

// A solid 8 by 8 picture encoded in memory. PNG is lossless, so a colour read back from the marker
// can be compared exactly.
QByteArray png(const QColor& colour)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// Tests set up a channel, hand it to a tile and call refresh in place of a periodic update, then
// read the child widgets' geometry, texts and pixels. Tiles that must have real geometry are shown
// first, because the layout gives the area its height only then. With tileFor200 the area is 200
// px high, so on a scale of 0 to 100 one unit is 2 px.
class tst_valuebar : public QObject
{
    Q_OBJECT

private slots:
    void barHeight_data();
    void barShownOnScreenAfterNoValue();
    void barColourAfterTilesRebuilt();
    void sixCharacterValuesFit_data();
    void sixCharacterValuesFit();
    void barHeight();
    void markerPlaces_data();
    void markerPlaces();
    void markersFollowResize();
    void markersFromSetpoints();
    void noMarkersForKindNone();
    void markersRebuiltWhenShownAgain();
    void equalScaleLimits();
    void markerPictures();
    void badLevelsAndValues();
    void colours();
    void formLayout();
};

// The height is the value's share of 200 px, limited to the area: 50 gives 100, 1 gives 2, 150
// stops at 200 and -10 at 0. A height of 0 stands for a hidden bar. The text is not limited and
// shows the real value, except for NaN, which has a text of its own.
void tst_valuebar::barHeight_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("text");
    QTest::newRow("half") << 50.0 << 100 << "50.0";
    QTest::newRow("above the scale fills") << 150.0 << 200 << "150.0";
    QTest::newRow("below the scale hides") << -10.0 << 0 << "-10.0";
    QTest::newRow("bottom") << 0.0 << 0 << "0.0";
    QTest::newRow("one percent") << 1.0 << 2 << "1.0";
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << 0 << "ОТКАЗ";
}

// The precision of 1 explains the single decimal in the expected texts. The area's height is
// checked before the refresh, so a changed layout fails there and not as a puzzling bar height.
void tst_valuebar::barHeight()
{
    QFETCH(double, value);
    QFETCH(int, height);
    QFETCH(QString, text);
    TestChannel channel(value);
    channel.setPrecision(1);
    channel.setLowerMeasLimit(0);
    channel.setHigherMeasLimit(100);
    wValueBar bar;
    bar.resize(64, tileFor200);
    bar.setChanType(TypeAnalog);
    bar.setChannel(&channel);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QCOMPARE(area(&bar)->height(), 200);
    refresh(&bar);
    QCOMPARE(fill(&bar)->isVisible(), height > 0);
    // The bar grows from the bottom: at height 100 its top is at 200 - 100 = 100. A hidden bar's
    // geometry is not checked, as it has no meaning.
    if (height > 0)
        QCOMPARE(fill(&bar)->geometry(), QRect(0, 200 - height, area(&bar)->width(), height));
    QLabel* valueLabel = bar.findChild<QLabel*>("Value");
    QCOMPARE(valueLabel->text(), text);
    // The value text keeps the lowest 40 px of the area, 160 to 200, whatever the bar's height.
    QCOMPARE(valueLabel->geometry(), QRect(0, 160, area(&bar)->width(), 40));
}

// Offsets are from the top of the 200 px area to the top of a 16 px marker centred on its level:
// 200 - 2 * level - 8. Level 75 gives 42 and level 0 gives 192. Unlike the bar, markers are not
// limited to the area, so 150 gives -108.
void tst_valuebar::markerPlaces_data()
{
    QTest::addColumn<double>("level");
    QTest::addColumn<int>("offset");
    QTest::newRow("75") << 75.0 << 42;
    QTest::newRow("0") << 0.0 << 192;
    QTest::newRow("100") << 100.0 << -8;
    QTest::newRow("above the scale, not clamped") << 150.0 << -108;
    QTest::newRow("below the scale, not clamped") << -50.0 << 292;
}

// setBarDiapazon takes the upper limit first, then the lower.
void tst_valuebar::markerPlaces()
{
    QFETCH(double, level);
    QFETCH(int, offset);
    wValueBar bar;
    bar.resize(64, tileFor200);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    bar.setBarDiapazon(100, 0);
    bar.addMarker(level, true);
    QCOMPARE(bar.markers().size(), 1);
    const QRect a = area(&bar)->geometry();
    QLabel* marker = bar.markers().first()->label();
    // The marker belongs to the tile and not to the area, as a child of the area would be clipped
    // at its edge: at level 100 the upper 8 px stand above it. Hence the area's position is added
    // to the offset.
    QCOMPARE(marker->parentWidget(), &bar);
    QCOMPARE(marker->geometry(), QRect(a.x(), a.y() + offset, a.width(), 16));
    QCOMPARE(marker->styleSheet(), QStringLiteral("background-color: rgba(0,0,0,0);"));
    QVERIFY(marker->isVisible());
    // Raised above the tile's other children.
    QCOMPARE(bar.children().last(), marker);
}

// Nothing is refreshed and no events are processed after the second resize, so the marker and the
// value text have to be moved as part of the resize itself.
void tst_valuebar::markersFollowResize()
{
    wValueBar bar;
    bar.resize(64, tileFor200);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    bar.setBarDiapazon(100, 0);
    bar.addMarker(50, false);
    bar.resize(64, tileFor200 + 100);
    QCOMPARE(area(&bar)->height(), 300);
    const QRect a = area(&bar)->geometry();
    // Level 50 is halfway down the 300 px area, at 150, less half the marker's height.
    QCOMPARE(bar.markers().first()->label()->geometry().y(), a.y() + 150 - 8);
    QCOMPARE(bar.findChild<QLabel*>("Value")->geometry(), QRect(0, 260, a.width(), 40));
}

// Covers the way from attached setpoints to drawn markers: a rescan makes one marker per setpoint,
// in the order of attaching here, with the place taken from its value and the picture from its
// kind.
void tst_valuebar::markersFromSetpoints()
{
    TempRoot root;
    QVERIFY(root.write("hilim.png", png(Qt::red)));
    QVERIFY(root.write("lowlim.png", png(Qt::blue)));
    TestChannel channel(20);
    wValueBar bar;
    bar.resize(64, tileFor200);
    bar.setChanType(TypeAnalog);
    bar.setChannel(&channel);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // Declared after the bar, the setpoints are destroyed before it, so none is left to be deleted
    // by a widget it was attached to.
    FakeSetpoint above(0, 75);
    FakeSetpoint below(1, 25);
    FakeSetpoint pid(2, 60);
    above.attachTo(&bar);
    below.attachTo(&bar);
    pid.attachTo(&bar);
    bar.rescanUstavok();
    const QList<cMarker*>& markers = bar.markers();
    QCOMPARE(markers.size(), 3);
    const int y = area(&bar)->geometry().y();
    const QList<int> tops = { y + 42, y + 142, y + 72 };
    // Kind 0 gives a marker that is not high and shows lowlim.png, here blue; kinds 1 and 2 give
    // high ones with hilim.png, here red. The tops follow from the values on a 0 to 100 scale: 75
    // gives 42, 25 gives 142, 60 gives 72.
    const QList<QColor> colours = { Qt::blue, Qt::red, Qt::red };
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(markers[i]->label()->geometry().y(), tops[i]);
        QCOMPARE(markers[i]->isHigh(), i != 0);
        const QPixmap picture = markers[i]->label()->pixmap(Qt::ReturnByValue);
        QVERIFY(!picture.isNull());
        QCOMPARE(picture.toImage().pixelColor(1, 1), colours[i]);
    }
    // A rescan replaces the markers and deletes the old pictures.
    QPointer<QLabel> old = markers[0]->label();
    // The QPointer turns null when the label is destroyed. No events run between the rescan and
    // the check, so the old labels have to be deleted at once; a deferred deletion would still
    // leave the pointer set.
    bar.rescanUstavok();
    QVERIFY(old.isNull());
    QCOMPARE(bar.markers().size(), 3);
    bar.cleanMarker();
    QVERIFY(bar.markers().isEmpty());
    // Marker labels are QLabel children of the tile too, so three remaining labels prove that
    // cleanMarker removed the widgets and not just the list entries.
    QVERIFY(bar.findChildren<QLabel*>().size() == 3); // name, value, unit
}

// setChanType is left out on purpose. Neither the explicit rescan nor updateForm may create a
// marker then, although a setpoint is attached.
void tst_valuebar::noMarkersForKindNone()
{
    TestChannel channel(20);
    wValueBar bar;
    bar.setChannel(&channel); // kind 0
    FakeSetpoint above(0, 75);
    above.attachTo(&bar);
    bar.rescanUstavok();
    bar.updateForm();
    QVERIFY(bar.markers().isEmpty());
}

// A tile that stays visible does not look for new setpoints at a refresh. One attached to it later
// shows up when the tile goes from hidden to shown, or after an explicit rescan.
void tst_valuebar::markersRebuiltWhenShownAgain()
{
    QWidget panel;
    TestChannel channel(20);
    auto* bar = new wValueBar(&panel);
    bar->setChanType(TypeAnalog);
    bar->setChannel(&channel);
    FakeSetpoint above(0, 75);
    above.attachTo(bar);
    panel.show();
    refresh(bar);
    // The setpoint is attached, yet this refresh finds the tile already visible and makes no
    // marker.
    QVERIFY(bar->markers().isEmpty());

    channel.enabled = false;
    refresh(bar);
    QVERIFY(!bar->isVisible());
    channel.enabled = true;
    // Enabling the channel makes this refresh show the tile again, and that change triggers the
    // rescan that finds the setpoint at 75.
    refresh(bar);
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->markers().size(), 1);
    QCOMPARE(bar->markers().first()->value(), 75.0);
}

// Equal limits would mean a division by zero, so the range is replaced by 1e-6 and the lower limit
// is kept. The second half runs the same bar through two channel kinds, which treat equal limits
// differently.
void tst_valuebar::equalScaleLimits()
{
    wValueBar bar;
    // The range of a tile that has no channel yet and was given no limits.
    QCOMPARE(bar.scaleRange(), 50.0);
    bar.setBarDiapazon(5, 5);
    QCOMPARE(bar.scaleLow(), 5.0);
    QCOMPARE(bar.scaleRange(), 1e-6);
    bar.setBarDiapazon(120, -20);
    QCOMPARE(bar.scaleLow(), -20.0);
    QCOMPARE(bar.scaleRange(), 140.0);

    // A counter above equal limits fills the bar; below them hides it.
    ChannelOptions input;
    input.setLowerMeasLimit(5);
    input.setHigherMeasLimit(5);
    Counter counter;
    counter.state = true;
    input.setCounter(counter);
    input.setEnable(true);
    // One unit above the limit is a million times the range of 1e-6, which is cut to the full 200
    // px. The value 4 below lies as far under it, and the bar hides.
    input.setCounterValue(6);
    bar.resize(64, tileFor200);
    bar.setChanType(TypeCounter);
    bar.setChannel(&input);
    QCOMPARE(bar.scaleRange(), 1e-6);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    refresh(&bar);
    QCOMPARE(fill(&bar)->height(), 200);
    QVERIFY(fill(&bar)->isVisible());
    input.setCounterValue(4);
    refresh(&bar);
    QVERIFY(!fill(&bar)->isVisible());

    // Equal limits on the channel itself: its percent is NaN, no bar.
    TestChannel flat(5);
    flat.setLowerMeasLimit(5);
    flat.setHigherMeasLimit(5);
    // The type is changed before the new channel is set, the order used throughout these tests.
    bar.setChanType(TypeAnalog);
    bar.setChannel(&flat);
    refresh(&bar);
    QVERIFY(!fill(&bar)->isVisible());
}

// A missing picture file must not cost the marker: both stay in the list, only with an empty
// pixmap.
void tst_valuebar::markerPictures()
{
    TempRoot root; // no pictures in the working directory
    wValueBar bar;
    bar.addMarker(10, true);
    bar.addMarker(90, false);
    QCOMPARE(bar.markers().size(), 2);
    for (cMarker* m : bar.markers())
        QVERIFY(m->label()->pixmap(Qt::ReturnByValue).isNull());
}

// Levels without a usable pixel position keep their entry in the list but their label stays
// hidden. The indices of the remaining markers are thus unaffected.
void tst_valuebar::badLevelsAndValues()
{
    wValueBar bar;
    bar.resize(64, tileFor200);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    bar.setBarDiapazon(5, 5);
    bar.addMarker(std::numeric_limits<double>::quiet_NaN(), true);
    // Divided by the range of 1e-6 this is about 1e306, far beyond what an int coordinate can
    // hold, so it must be caught before the conversion.
    bar.addMarker(1e300, false);
    // Exactly the lower limit: an ordinary position at the bottom of the area, visible in spite of
    // the equal limits.
    bar.addMarker(5, false);
    QCOMPARE(bar.markers().size(), 3);
    QVERIFY(!bar.markers()[0]->label()->isVisible());
    QVERIFY(!bar.markers()[1]->label()->isVisible());
    QVERIFY(bar.markers()[2]->label()->isVisible());

    // No channel: the bar hides and nothing is read.
    QWidget panel;
    auto* empty = new wValueBar(&panel);
    panel.show();
    refresh(empty);
    QVERIFY(!empty->isVisible());
}

// First the sheet texts on a tile without a channel, then the colours actually drawn. The red
// comes from the :disabled rule: a channel error makes the refresh disable the whole tile, and the
// style does the rest.
void tst_valuebar::colours()
{
    wValueBar bar;
    bar.setColor(QColor(225, 115, 27));
    const QString s = QStringLiteral("color: white;\n background-color: rgb(225,115,27);");
    QCOMPARE(bar.findChild<QLabel*>("ChannelName")->styleSheet(), s);
    QCOMPARE(bar.findChild<QLabel*>("Unit")->styleSheet(), s);
    // The id selector confines the rule to the bar, and the second block takes over while it is
    // disabled, so changing the tile's colour must write both blocks again.
    QCOMPARE(fill(&bar)->styleSheet(),
        QStringLiteral("#curHBar {") + s
            + QStringLiteral("} #curHBar:disabled {background-color:red;}"));
    QCOMPARE(bar.findChild<QLabel*>("Value")->styleSheet(),
        QStringLiteral(
            "QLabel\n {\ncolor: rgb(255,255,255);\nbackground-color: rgba(0, 0, 0, 0);\n}"));

    // An erroneous channel turns the bar area and the bar red.
    TestChannel channel(50);
    channel.error = true;
    bar.resize(64, tileFor200);
    bar.setChanType(TypeAnalog);
    bar.setChannel(&channel);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    refresh(&bar);
    QVERIFY(!bar.isEnabled());
    const QImage image = bar.grab().toImage();
    const QRect a = area(&bar)->geometry();
    // The value 50 fills the lower half of the 200 px. So 2 px down is the empty part and 120 px
    // down is inside the bar, still above the value text that starts at 160.
    QCOMPARE(image.pixelColor(a.x() + 2, a.y() + 2), QColor(255, 0, 0)); // empty part
    QCOMPARE(image.pixelColor(a.x() + 2, a.y() + 120), QColor(255, 0, 0)); // the bar
    channel.error = false;
    refresh(&bar);
    const QImage normal = bar.grab().toImage();
    QCOMPARE(normal.pixelColor(a.x() + 2, a.y() + 2), QColor(90, 90, 90));
    QCOMPARE(normal.pixelColor(a.x() + 2, a.y() + 120), QColor(225, 115, 27));
}

// Reads a tile straight from its constructor, neither shown nor given a channel. The object names
// matter as much as the sizes, since children are looked up by them.
void tst_valuebar::formLayout()
{
    wValueBar bar;
    QCOMPARE(bar.objectName(), QStringLiteral("wValueBar"));
    QVERIFY(bar.objectName().contains("Value"));
    QCOMPARE(bar.minimumSize(), QSize(64, 200));
    QCOMPARE(bar.maximumSize(), QSize(184, 610));
    QCOMPARE(bar.size(), QSize(64, 323));
    QCOMPARE(area(&bar)->minimumSize(), QSize(45, 100));
    QCOMPARE(area(&bar)->maximumSize(), QSize(180, 512));
    QCOMPARE(fill(&bar)->parentWidget(), area(&bar));
    QCOMPARE(fill(&bar)->height(), 0);
    QVERIFY(bar.findChild<QLabel*>("Value")->text().isEmpty());
    QCOMPARE(bar.findChild<QLabel*>("ChannelName")->font().pointSize(), 41);
    QCOMPARE(bar.findChild<QLabel*>("Unit")->font().pointSize(), 36);
}

// A bar that started without a value (hidden, height 0) is drawn on screen
// once the value comes, in its tile's colour, in a panel of tiles.
void tst_valuebar::barShownOnScreenAfterNoValue()
{
    QWidget panel;
    panel.resize(300, tileFor200 + 20);
    // NaN makes the first refresh hide the bar, the starting state this test needs.
    TestChannel channel(std::numeric_limits<double>::quiet_NaN());
    channel.setLowerMeasLimit(0);
    channel.setHigherMeasLimit(100);
    auto* bar = new wValueBar(&panel);
    bar->setGeometry(10, 10, 64, tileFor200);
    bar->setColor(QColor(62, 65, 170));
    bar->setChanType(TypeAnalog);
    bar->setChannel(&channel);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    refresh(bar);
    // With a null receiver, pending update requests of all widgets are delivered, so the panel
    // repaints now and not at some later turn of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QCoreApplication::processEvents();
    QVERIFY(!fill(bar)->isVisible());
    channel.currentValue = 75;
    for (int i = 0; i < 3; ++i) {
        refresh(bar);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        QCoreApplication::processEvents();
    }
    QVERIFY(fill(bar)->isVisible());
    QCOMPARE(fill(bar)->geometry(), QRect(0, 50, area(bar)->width(), 150));
    // Reads what was really painted to the window. A grab() would render the widgets anew and so
    // hide a repaint that never happened. The cast relies on the backing store painting to a
    // QImage, as it does on the offscreen platform.
    const QImage* shown = static_cast<QImage*>(panel.backingStore()->paintDevice());
    const QPoint inBar = fill(bar)->mapTo(&panel, QPoint(5, 5));
    // Widget coordinates are logical and the image is in device pixels: at a ratio of 2 the point
    // (15, 70) is found at (30, 140).
    QCOMPARE(shown->pixelColor(inBar * shown->devicePixelRatio()), QColor(62, 65, 170));
}

// Tiles are deleted and made anew at every rebuild of a group panel; a new
// bar must show its own colour whatever widget lived at its address before
// (Qt's style sheet cache is keyed by address).
void tst_valuebar::barColourAfterTilesRebuilt()
{
    // Six different colours, so a tile that took over the style of another one shows up as a wrong
    // colour in most pairings; the same colour everywhere would conceal it.
    const QList<QColor> colours { QColor(13, 163, 140), QColor(66, 66, 165), QColor(232, 76, 61),
        QColor(43, 62, 76), QColor(225, 115, 27), QColor(120, 0, 120) };
    TestChannel channel(50);
    channel.setLowerMeasLimit(0);
    channel.setHigherMeasLimit(100);
    QWidget panel;
    panel.resize(6 * 70, tileFor200);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QStringList wrong;
    for (int round = 0; round < 12; ++round) {
        // A panel built behind a hidden view and rebuilt before it was shown:
        // its tiles fitted their texts, never drawn.
        {
            QWidget hidden;
            QList<wValueBar*> unseen;
            for (int k = 0; k < colours.size(); ++k) {
                auto* bar = new wValueBar(&hidden);
                bar->setColor(colours.at(k));
                bar->setChanType(TypeAnalog);
                bar->setChannel(&channel);
                refresh(bar);
                // A hidden widget gets no resize event right away, so the handler is called
                // directly to make the tile fit its texts without being drawn.
                QResizeEvent resize(QSize(90, 512), bar->size());
                bar->resizeEvent(&resize);
                unseen << bar;
            }
            // The tiles are deleted before their parent goes, and each takes itself off the child
            // list, so nothing is deleted twice. Their memory is then free for the tiles made
            // next, which makes reused addresses likely.
            qDeleteAll(unseen);
        }
        QList<wValueBar*> bars;
        for (int k = 0; k < colours.size(); ++k) {
            auto* bar = new wValueBar(&panel);
            bar->setGeometry(k * 70, 0, 64, tileFor200);
            bar->setColor(colours.at(k));
            bar->setChanType(TypeAnalog);
            bar->setChannel(&channel);
            // The panel is already on screen, and a child added to a visible parent stays hidden
            // until it is shown explicitly.
            bar->show();
            refresh(bar);
            bars << bar;
        }
        QCoreApplication::processEvents();
        for (int k = 0; k < bars.size(); ++k) {
            const QImage image = bars.at(k)->grab().toImage();
            const QRect a = area(bars.at(k))->geometry();
            // At the value 50 the bar covers 100 to 200 of the area, so 150 is inside it and 10 px
            // above the value text.
            const QColor drawn = image.pixelColor(a.x() + 2, a.y() + 150);
            // Mismatches are collected and reported together, so one run shows which rounds and
            // tiles are affected.
            if (drawn != colours.at(k))
                wrong << QStringLiteral("round %1 bar %2: %3")
                             .arg(round)
                             .arg(k + 1)
                             .arg(drawn.name());
        }
        qDeleteAll(bars);
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral(", "))));
}

void tst_valuebar::sixCharacterValuesFit_data()
{
    QTest::addColumn<int>("width");
    // The group panel's bars are 90 wide beside the trend, narrower with
    // three groups; a tile is 64 to 184.
    for (int width : { 64, 70, 77, 83, 90, 120, 184 })
        QTest::newRow(qPrintable(QString::number(width))) << width;
}

// A value of six characters is drawn whole in its bar, also when it follows
// a narrower text of the same length (no new fit for the same length).
void tst_valuebar::sixCharacterValuesFit()
{
    // Only the width varies. The height of 512 is the same in every row, so it cannot be the
    // reason for a text that does not fit.
    QFETCH(int, width);
    TestChannel channel(0);
    channel.setLowerMeasLimit(0);
    channel.setHigherMeasLimit(100);
    QWidget panel;
    panel.resize(width + 20, 512);
    auto* bar = new wValueBar(&panel);
    bar->setGeometry(0, 0, width, 512);
    bar->setChanType(TypeAnalog);
    bar->setChannel(&channel);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QLabel* value = bar->findChild<QLabel*>(QStringLiteral("Value"));
    // Pairs of value and precision; the order matters. "13.467", "111.11" and "-123.4" have six
    // characters each but different widths, so a font fitted to one must also hold the next. The
    // short "1.5" and "2.0" in between change the length and force a new fit.
    const QList<QPair<double, int>> values { { 1.5, 1 }, { 13.467, 3 }, { 111.11, 2 },
        { -123.4, 1 }, { 13.467, 3 }, { -88.88, 2 }, { 2.0, 1 }, { -123.4, 1 }, { 1000.0, 1 },
        { -0.001, 3 } };
    QStringList cut;
    for (const auto& v : values) {
        channel.currentValue = v.first;
        channel.setPrecision(v.second);
        refresh(bar);
        // Measured with the font the label has after the refresh, and compared with the width
        // inside its margins, so a text counts as cut as soon as it is one pixel too wide.
        const int need = QFontMetrics(value->font()).horizontalAdvance(value->text());
        if (need > value->contentsRect().width())
            cut << QStringLiteral("\"%1\" %2 px in %3")
                       .arg(value->text())
                       .arg(need)
                       .arg(value->contentsRect().width());
    }
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(", "))));
}

QTEST_MAIN(tst_valuebar)
#include "tst_valuebar.moc"
