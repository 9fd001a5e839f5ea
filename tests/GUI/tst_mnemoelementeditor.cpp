/*
 * Drives the diagram element editor dialog through its widgets and compares what it shows, what it
 * holds in its working layout and what it hands back to the caller. A typical test fills a
 * Mnemoschema with the helpers, builds the dialog on it, adds elements by menu text or sends mouse
 * events to a tile or marker, then reads layout(), tiles(), markers() and selected(). The caller's
 * diagram should change only through the Apply button, so several tests check both copies.
 * Buttons, labels and the picture frame are looked up by object name, which ties the tests to
 * those names. A fresh temporary root and view rig surround every test function and every data
 * row.
 */
#include "Access/cExpertAccess.h"
#include "Core/cSystemOptions.h"
#include "Core/registry.h"
#include "GUI/MnemoSettings.h"
#include "GUI/mnemoElementSettingsDialog.h"
#include "Grafika/BaseValueWidget.h"
#include "Grafika/MetkaUst.h"
#include "Grafika/Models/cMnemoLayout.h"
#include "Grafika/ValueForm.h"
#include "Grafika/wValue.h"
#include "Grafika/wValueBar.h"
#include "support/AccessRegistry.h"
#include "support/DrivenClock.h"
#include "support/TempRoot.h"
#include "support/ViewRig.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// A tile is one index across four parallel lists, so all four must grow together or later indexes
// would point at different tiles. The channel starts as -1 with TypeNone.
void addTile(Mnemoschema* m, WidgetTypes kind, QRect rect)
{
    m->channels << -1;
    m->types << TypeNone;
    m->channelsRect << rect;
    m->widgetTypes << kind;
}

// Only a position is stored for a marker. Its size comes from the widget, which is why the tests
// expect 100 x 80 without setting it anywhere.
void addMarker(Mnemoschema* m, QPoint at)
{
    m->ustavki << -1;
    m->ustavkiPos << at;
}

// Delivers the event synchronously, so its effects can be checked on the next line. The local
// point is turned into a global one from the place the target has at the time of the call.
void send(QWidget* target, QEvent::Type type, QPoint local)
{
    // Qt reports no causing button for a move, only the buttons held down. For a release it is the
    // other way round: the left button is the cause and is no longer among those held.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held
        = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, target->mapToGlobal(local), button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Finds the entry by its visible text. QFAIL records the failure and returns from this helper
// only, so the calling test carries on with its next statement.
void trigger(mnemoElementSettingsDialog& d, const QString& item)
{
    const QList<QAction*> actions = d.findChild<QToolButton*>("AddButton")->menu()->actions();
    for (QAction* a : actions) {
        if (a->text() == item) {
            a->trigger();
            return;
        }
    }
    QFAIL(qPrintable("no menu item " + item));
}

// The tile's colour is read from the style sheet of its name label, and callers search that text
// for an rgb(...) fragment.
QString colourOf(BaseValueWidget* tile)
{
    return tile->findChild<QLabel*>("ChannelName")->styleSheet();
}

// Creates the folders on the way and returns false if the image could not be saved. JPEG is lossy,
// so a colour read back later has to be compared with some tolerance.
bool writePicture(const TempRoot& root, const QString& relative, const QColor& colour)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    QDir().mkpath(QFileInfo(root.file(relative)).absolutePath());
    return image.save(root.file(relative), "JPG");
}

} // namespace

// Qt Test runs the private slots by itself, and a slot ending in _data supplies the rows for the
// slot of the same name without that ending.
class tst_mnemoelementeditor : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void builtFromTheDiagram();
    void pictureDrawnWithAnyPlainName_data();
    void pictureDrawnWithAnyPlainName();
    void adding_data();
    void adding();
    void limits();
    void touch_data();
    void touch();
    void moveWithoutReleaseStoresNothing();
    void deleteTileRenumbers();
    void deleteMarkerTwelve();
    void deleteWithoutSelection();
    void applyAndBack();
    void openedFromTheSettingsPage();
    void headerClockTicks();

private:
    std::unique_ptr<TempRoot> m_root;
    std::unique_ptr<ViewRig> m_rig;
};

void tst_mnemoelementeditor::init()
{
    m_root = std::make_unique<TempRoot>();
    m_rig = std::make_unique<ViewRig>();
}

// Tears down in the reverse order of init(), so the rig is gone before the temporary root it was
// created under.
void tst_mnemoelementeditor::cleanup()
{
    m_rig.reset();
    m_root.reset();
}

void tst_mnemoelementeditor::builtFromTheDiagram()
{
    QVERIFY(writePicture(*m_root, "mnemoDiagramm/boiler.jpg", Qt::red));
    Mnemoschema m;
    m.name = QStringLiteral("Котельная");
    m.fileName = QStringLiteral("boiler");
    addTile(&m, WidgetValueForm, QRect(10, 20, 120, 60));
    addTile(&m, WidgetValue, QRect(200, 20, 240, 45));
    addTile(&m, WidgetValueBar, QRect(500, 100, 80, 300));
    // A widget kind the dialog has no tile for. Four entries go in and three tiles come out; being
    // last, the skipped entry leaves the indexes of the others unchanged.
    addTile(&m, WidgetTypes(7), QRect(0, 0, 10, 10));
    addMarker(&m, QPoint(300, 400));
    mnemoElementSettingsDialog d(&m);
    QCOMPARE(d.objectName(), QStringLiteral("mnemoElementSettingsDialog"));
    QCOMPARE(d.size(), QSize(1024, 768));
    QCOMPARE(d.findChild<QWidget*>("frameMain")->size(), QSize(1024, 608));
    QCOMPARE(d.findChild<QWidget*>("frameMain")->styleSheet(),
        QStringLiteral("#frameMain{ border-image: url(\"./mnemoDiagramm/boiler.jpg\") 0 0 0 0 "
                       "stretch stretch;}"));
    QCOMPARE(d.findChild<QLabel*>("label")->text(), QStringLiteral("Котельная"));
    QCOMPARE(d.tiles().size(), 3);
    QVERIFY(qobject_cast<ValueForm*>(d.tiles().at(0)));
    QVERIFY(qobject_cast<wValue*>(d.tiles().at(1)));
    QVERIFY(qobject_cast<wValueBar*>(d.tiles().at(2)));
    QCOMPARE(d.tiles().at(2)->objectName(), QStringLiteral("Value2"));
    QCOMPARE(d.tiles().at(2)->geometry(), QRect(500, 100, 80, 300));
    QCOMPARE(d.tiles().at(0)->nameText(), QStringLiteral("Эл 0"));
    QCOMPARE(d.tiles().at(0)->typeText(), QStringLiteral("MW/h"));
    QVERIFY(d.tiles().at(0)->getIgnoreConditions());
    QVERIFY(colourOf(d.tiles().at(0)).contains("rgb(13,163,140)"));
    QCOMPARE(d.markers().size(), 1);
    QCOMPARE(d.markers().at(0)->objectName(), QStringLiteral("Ust0"));
    QCOMPARE(d.markers().at(0)->identificator(), QStringLiteral("Уставка 0"));
    // The corner is the stored point (300, 400), and the size is the marker's own.
    QCOMPARE(d.markers().at(0)->geometry(), QRect(300, 400, 100, 80));
    const QStringList items { "Барграф", "Значение 1", "Значение 2", "Уставка" };
    QStringList shown;
    for (QAction* a : d.findChild<QToolButton*>("AddButton")->menu()->actions())
        shown << a->text();
    QCOMPARE(shown, items);
}

void tst_mnemoelementeditor::pictureDrawnWithAnyPlainName_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("drawn");
    QTest::newRow("plain") << "boiler" << true;
    QTest::newRow("blank and Cyrillic") << "печь 1" << true;
    // The picture does exist at the place this name leads to, so the expected result depends on
    // the name being refused and not on an absent file.
    QTest::newRow("leaves the folder") << "../outside" << false;
    // The name holds a bracket and braces that would end the url and the rule if they were pasted
    // into the style sheet as they are.
    QTest::newRow("closes the url") << "a) 0 0 0 0 stretch; } QFrame { background: red" << false;
}

void tst_mnemoelementeditor::pictureDrawnWithAnyPlainName()
{
    QFETCH(QString, fileName);
    QFETCH(bool, drawn);
    // The folder has to exist before a path such as mnemoDiagramm/../outside.jpg can be followed
    // through it.
    QVERIFY(QDir().mkpath(m_root->file("mnemoDiagramm")));
    QVERIFY(writePicture(*m_root, "mnemoDiagramm/" + fileName + ".jpg", QColor(0, 0, 255)));
    QVERIFY(writePicture(*m_root, "outside.jpg", QColor(0, 0, 255)));
    Mnemoschema m;
    m.fileName = fileName;
    mnemoElementSettingsDialog d(&m);
    QWidget* frame = d.findChild<QWidget*>("frameMain");
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    const QImage shot = frame->grab().toImage();
    const QColor middle = shot.pixelColor(512, 400);
    // Thresholds allow for JPEG rounding. A white or grey backdrop has high red and a black one
    // has low blue, so both count as not drawn.
    QCOMPARE(middle.blue() > 200 && middle.red() < 60, drawn);
}

void tst_mnemoelementeditor::adding_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("widget");
    // The smallest size the new widget may have on screen, which can be larger than the 100 x 50
    // stored for it at first.
    QTest::addColumn<QSize>("shownAtLeast");
    QTest::newRow("bar") << "Барграф" << 2 << QSize(100, 200);
    QTest::newRow("value box") << "Значение 1" << 0 << QSize(106, 56);
    QTest::newRow("numeric tile") << "Значение 2" << 1 << QSize(228, 50);
}

void tst_mnemoelementeditor::adding()
{
    QFETCH(QString, item);
    QFETCH(int, widget);
    QFETCH(QSize, shownAtLeast);
    Mnemoschema m;
    addTile(&m, WidgetValueForm, QRect(300, 300, 120, 60));
    mnemoElementSettingsDialog d(&m);
    trigger(d, item);
    QCOMPARE(d.layout().channels, (QList<int> { -1, -1 }));
    QCOMPARE(d.layout().types.at(1), TypeNone);
    QCOMPARE(int(d.layout().widgetTypes.at(1)), widget);
    // Every kind is stored with the same starting rectangle, even where the widget is larger: the
    // bar is at least 200 high while 50 is stored. The two agree only after the tile has been
    // touched.
    QCOMPARE(d.layout().channelsRect.at(1), QRect(50, 50, 100, 50));
    BaseValueWidget* tile = d.tiles().at(1);
    QCOMPARE(tile->objectName(), QStringLiteral("Value1"));
    QCOMPARE(tile->pos(), QPoint(50, 50));
    // expandedTo takes the larger value on each axis, so equality means the tile is no smaller
    // than the minimum either way. A tile of 100 x 60 against 106 x 56 would give 106 x 60 and
    // fail.
    QCOMPARE(tile->size().expandedTo(shownAtLeast), tile->size());
    // The colour is checked for the value box row only, where it must be the one that belongs to
    // index 1.
    QVERIFY(widget != 0 || colourOf(tile).contains("rgb(66,66,165)"));
    // Touched and released: the stored rectangle is the tile's real one.
    send(tile, QEvent::MouseButtonPress, QPoint(5, 5));
    send(tile, QEvent::MouseButtonRelease, QPoint(5, 5));
    QCOMPARE(d.layout().channelsRect.at(1), tile->geometry());
    QCOMPARE(d.selected(), tile);
    // The dialog now has two tiles, but the caller's diagram still has the one it was built from.
    QCOMPARE(m.channels.size(), 1);
}

void tst_mnemoelementeditor::limits()
{
    Mnemoschema m;
    mnemoElementSettingsDialog d(&m);
    // Even steps add a bar and odd ones a numeric tile, so the limit of eight is shared between
    // kinds. The ninth request, i = 8, changes nothing.
    for (int i = 0; i < 9; ++i)
        trigger(d, i % 2 ? QStringLiteral("Значение 2") : QStringLiteral("Барграф"));
    QCOMPARE(d.layout().channels.size(), 8);
    QCOMPARE(d.tiles().size(), 8);
    // Markers have a limit of their own: sixteen fit beside the eight tiles, and the seventeenth
    // is ignored, leaving Ust15 as the last.
    for (int i = 0; i < 17; ++i)
        trigger(d, QStringLiteral("Уставка"));
    QCOMPARE(d.layout().ustavki.size(), 16);
    QCOMPARE(d.markers().size(), 16);
    QCOMPARE(d.markers().last()->objectName(), QStringLiteral("Ust15"));
    QCOMPARE(d.markers().last()->identificator(), QStringLiteral("Уставка 15"));
    QCOMPARE(d.layout().ustavkiPos.last(), QPoint(50, 50));
    QCOMPARE(d.layout().ustavki.last(), -1);
}

void tst_mnemoelementeditor::touch_data()
{
    QTest::addColumn<bool>("marker");
    QTest::addColumn<QRect>("start"); // tile geometry, or marker corner with its size
    QTest::addColumn<QPoint>("press"); // local
    QTest::addColumn<QList<QPoint>>("moves"); // diagram coordinates
    QTest::addColumn<QRect>("result");
    // A value box 120 x 60 at (100, 100).
    const QRect box(100, 100, 120, 60);
    // A move puts the tile's centre at the pointer, wherever it was pressed: 400 - 120 / 2 = 340
    // and 300 - 60 / 2 = 270.
    QTest::newRow("tile centred under the finger")
        << false << box << QPoint(10, 10) << QList<QPoint> { { 400, 300 } }
        << QRect(340, 270, 120, 60);
    // Centring would give (1040, 670). The tile is held inside the 1024 x 608 picture, so it stops
    // at 1024 - 120 = 904 and 608 - 60 = 548.
    QTest::newRow("tile past the lower right")
        << false << box << QPoint(10, 10) << QList<QPoint> { { 1100, 700 } }
        << QRect(904, 548, 120, 60);
    QTest::newRow("tile past the top left")
        << false << box << QPoint(10, 10) << QList<QPoint> { { -40, -5 } } << QRect(0, 0, 120, 60);
    // Integer halves of 121 and 61 are 60 and 30, so the corner is the same as for the 120 x 60
    // tile.
    QTest::newRow("odd size halves toward zero")
        << false << QRect(100, 100, 121, 61) << QPoint(10, 10) << QList<QPoint> { { 400, 300 } }
        << QRect(340, 270, 121, 61);
    // A press beyond 80 across and 20 down in this 120 x 60 tile stretches it instead of moving
    // it. The press is at (181, 121) on the diagram and the last move is 60 right and 30 down of
    // it, giving 180 x 90.
    QTest::newRow("corner stretches")
        << false << box << QPoint(81, 21) << QList<QPoint> { { 211, 131 }, { 241, 151 } }
        << QRect(100, 100, 180, 90);
    // The pointer travels 690 right and 450 down, which would give 810 x 510, but a value box
    // stops growing at 300 x 160.
    QTest::newRow("stretch bounded by the box")
        << false << box << QPoint(110, 50) << QList<QPoint> { { 900, 600 } }
        << QRect(100, 100, 300, 160);
    // The pointer travels 90 and 70, giving 210 x 130. The right edge reaches 1110, beyond the
    // picture's 1024, because only moving is held inside the picture.
    QTest::newRow("stretch not bounded by the picture")
        << false << QRect(900, 500, 120, 60) << QPoint(110, 50) << QList<QPoint> { { 1100, 620 } }
        << QRect(900, 500, 210, 130);
    // One pixel to the left of the previous press: 80 is still outside the stretching corner, so
    // the tile is centred on the pointer as usual.
    QTest::newRow("just outside the corner moves")
        << false << box << QPoint(80, 21) << QList<QPoint> { { 400, 300 } }
        << QRect(340, 270, 120, 60);
    // Markers have no stretching corner. Centring would give (950, 560), held back to 1024 - 100 =
    // 924 and 608 - 80 = 528.
    QTest::newRow("marker corner moves")
        << true << QRect(100, 100, 100, 80) << QPoint(95, 75) << QList<QPoint> { { 1000, 600 } }
        << QRect(924, 528, 100, 80);
    QTest::newRow("marker centred") << true << QRect(100, 100, 100, 80) << QPoint(5, 5)
                                    << QList<QPoint> { { 500, 300 } } << QRect(450, 260, 100, 80);
    // Centring belongs to the move, so a plain tap selects the tile and leaves it where it was.
    QTest::newRow("release without move")
        << false << box << QPoint(10, 10) << QList<QPoint> {} << box;
}

// The diagram always has one tile and one marker. The one that is not touched is a bystander whose
// stored place must stay the same.
void tst_mnemoelementeditor::touch()
{
    QFETCH(bool, marker);
    QFETCH(QRect, start);
    QFETCH(QPoint, press);
    QFETCH(QList<QPoint>, moves);
    QFETCH(QRect, result);
    Mnemoschema m;
    addTile(&m, WidgetValueForm, marker ? QRect(0, 0, 120, 60) : start);
    addMarker(&m, marker ? start.topLeft() : QPoint(0, 500));
    mnemoElementSettingsDialog d(&m);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QWidget* frame = d.findChild<QWidget*>("frameMain");
    QWidget* target = marker ? static_cast<QWidget*>(d.markers().at(0)) : d.tiles().at(0);
    send(target, QEvent::MouseButtonPress, press);
    // Each point is mapped just before it is sent, because the previous move may have shifted the
    // target and with it the origin of local coordinates.
    for (const QPoint& at : moves)
        send(target, QEvent::MouseMove, target->mapFrom(frame, at));
    const QPoint last = moves.isEmpty() ? press : target->mapFrom(frame, moves.last());
    send(target, QEvent::MouseButtonRelease, last);
    QCOMPARE(target->geometry(), result);
    if (marker) {
        QCOMPARE(d.layout().ustavkiPos.at(0), result.topLeft());
        QCOMPARE(d.layout().channelsRect.at(0), QRect(0, 0, 120, 60));
    } else {
        QCOMPARE(d.layout().channelsRect.at(0), result);
        QCOMPARE(d.layout().ustavkiPos.at(0), QPoint(0, 500));
    }
    QCOMPARE(d.selected(), target);
}

// Dragging changes the widget at once, while the layout and the selection are written on release.
// Stopping halfway must therefore leave both as they were.
void tst_mnemoelementeditor::moveWithoutReleaseStoresNothing()
{
    Mnemoschema m;
    addTile(&m, WidgetValueForm, QRect(100, 100, 120, 60));
    mnemoElementSettingsDialog d(&m);
    BaseValueWidget* tile = d.tiles().at(0);
    // A move without a press first does nothing.
    send(tile, QEvent::MouseMove, QPoint(300, 300));
    QCOMPARE(tile->pos(), QPoint(100, 100));
    send(tile, QEvent::MouseButtonPress, QPoint(10, 10));
    send(tile, QEvent::MouseMove, QPoint(200, 200));
    QVERIFY(tile->pos() != QPoint(100, 100));
    QCOMPARE(d.layout().channelsRect.at(0), QRect(100, 100, 120, 60));
    QVERIFY(!d.selected());
}

void tst_mnemoelementeditor::deleteTileRenumbers()
{
    Mnemoschema m;
    for (int i = 0; i < 5; ++i)
        addTile(&m, WidgetValueForm, QRect(100 * i, 10, 120, 60));
    // A distinct channel number lets the entry be followed: it sits at index 3 and must be found
    // at index 2 once tile 2 is gone.
    m.channels[3] = 33;
    mnemoElementSettingsDialog d(&m);
    BaseValueWidget* two = d.tiles().at(2);
    // Press and release together make the selection that the Delete button acts on.
    send(two, QEvent::MouseButtonPress, QPoint(10, 10));
    send(two, QEvent::MouseButtonRelease, QPoint(10, 10));
    d.findChild<QPushButton*>("DeleteButton")->click();
    QVERIFY(!d.selected());
    QCOMPARE(d.layout().channels, (QList<int> { -1, -1, 33, -1 }));
    // The rectangle moves along with its channel: x = 300 was set for tile 3. Name, caption and
    // colour follow the new index instead.
    QCOMPARE(d.layout().channelsRect.at(2), QRect(300, 10, 120, 60));
    QCOMPARE(d.tiles().size(), 4);
    QCOMPARE(d.tiles().at(2)->objectName(), QStringLiteral("Value2"));
    QCOMPARE(d.tiles().at(2)->nameText(), QStringLiteral("Эл 2"));
    QCOMPARE(d.tiles().at(2)->geometry(), QRect(300, 10, 120, 60));
    // The former tiles 3 and 4 take the colours 2 and 3.
    QVERIFY(colourOf(d.tiles().at(2)).contains("rgb(232,76,61)"));
    QVERIFY(colourOf(d.tiles().at(3)).contains("rgb(43,62,76)"));
}

// Uses a two-digit index to show that the marker's whole number is used: entry 12 goes, and entry
// 1 keeps its value.
void tst_mnemoelementeditor::deleteMarkerTwelve()
{
    Mnemoschema m;
    for (int i = 0; i < 14; ++i) {
        addMarker(&m, QPoint(i * 10, 0));
        // Each marker carries its own original index, so the value 13 at position 12 shows which
        // one was removed.
        m.ustavki[i] = i;
    }
    mnemoElementSettingsDialog d(&m);
    MetkaUst* twelve = d.markers().at(12);
    send(twelve, QEvent::MouseButtonPress, QPoint(5, 5));
    send(twelve, QEvent::MouseButtonRelease, QPoint(5, 5));
    d.findChild<QPushButton*>("DeleteButton")->click();
    QCOMPARE(d.layout().ustavki.size(), 13);
    QCOMPARE(d.layout().ustavki.at(12), 13);
    QCOMPARE(d.layout().ustavki.at(1), 1);
    QCOMPARE(d.layout().ustavkiPos.at(12), QPoint(130, 0));
    QCOMPARE(d.markers().size(), 13);
    QCOMPARE(d.markers().at(12)->identificator(), QStringLiteral("Уставка 12"));
}

// With nothing selected, Delete must not fall back on the first tile or marker, although both
// exist.
void tst_mnemoelementeditor::deleteWithoutSelection()
{
    Mnemoschema m;
    addTile(&m, WidgetValueForm, QRect(0, 0, 120, 60));
    addMarker(&m, QPoint(0, 0));
    mnemoElementSettingsDialog d(&m);
    d.findChild<QPushButton*>("DeleteButton")->click();
    QCOMPARE(d.layout().channels.size(), 1);
    QCOMPARE(d.layout().ustavki.size(), 1);
}

void tst_mnemoelementeditor::applyAndBack()
{
    Mnemoschema m;
    m.name = QStringLiteral("N");
    addTile(&m, WidgetValueForm, QRect(0, 0, 120, 60));
    {
        mnemoElementSettingsDialog d(&m);
        trigger(d, QStringLiteral("Уставка"));
        trigger(d, QStringLiteral("Барграф"));
        d.findChild<QPushButton*>("BackButton")->click();
        QCOMPARE(d.result(), int(QDialog::Rejected));
    }
    QCOMPARE(m.channels.size(), 1);
    QVERIFY(m.ustavki.isEmpty());
    // Taken before the second dialog opens, to show that Apply copies the elements into the
    // diagram but leaves its serial as it was.
    const quint64 serial = m.serial();
    {
        mnemoElementSettingsDialog d(&m);
        trigger(d, QStringLiteral("Уставка"));
        trigger(d, QStringLiteral("Барграф"));
        d.findChild<QPushButton*>("ApplyButton")->click();
    }
    QCOMPARE(m.channels.size(), 2);
    QCOMPARE(m.widgetTypes.at(1), WidgetValueBar);
    QCOMPARE(m.ustavkiPos, (QList<QPoint> { QPoint(50, 50) }));
    QCOMPARE(m.name, QStringLiteral("N"));
    QCOMPARE(m.serial(), serial);
}

void tst_mnemoelementeditor::openedFromTheSettingsPage()
{
    QVERIFY(writePicture(*m_root, "mnemoDiagramm/d.jpg", Qt::red));
    testAccess()->addPasswords({});
    auto* live = new Mnemoschema();
    live->fileName = QStringLiteral("d");
    {
        // The shared list is changed under its lock, which is released at the end of this block,
        // before the page is built.
        cRankedLocker locker(&mListMnemoChemas);
        listMnemoChemas.append(live);
    }
    MnemoSettings page(1);
    bool ran = false;
    // Has to be queued before the button is clicked. The click does not return while the dialog is
    // open, so this runs from the dialog's own event loop and closes it with Apply.
    QTimer::singleShot(0, [&ran] {
        auto* d = qobject_cast<mnemoElementSettingsDialog*>(QApplication::activeModalWidget());
        if (!d)
            return;
        ran = true;
        trigger(*d, QStringLiteral("Значение 2"));
        d->findChild<QPushButton*>("ApplyButton")->click();
    });
    page.findChild<QPushButton*>("bElementSettings")->click();
    QVERIFY(ran);
    // Carries out pending deleteLater() calls now, so the lookup below cannot find a widget that
    // is already due for deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(page.findChild<QWidget*>("Channel0"));
    QCOMPARE(page.workingCopy().widgetTypes, (QList<WidgetTypes> { WidgetValue }));
    // The live diagram waits for the page's own apply.
    QVERIFY(live->channels.isEmpty());
    page.findChild<QPushButton*>("bApplyMnemoSetting")->click();
    QCOMPARE(live->widgetTypes, (QList<WidgetTypes> { WidgetValue }));
}

// The macro needs only the class declaration, so the test defined below it is still run.
QTEST_MAIN(tst_mnemoelementeditor)
void tst_mnemoelementeditor::headerClockTicks()
{
    // The header shows the date and time in the system's formats and ticks
    // each second; never the form's "Date" and "Time".
    DrivenClock clock(QDateTime(QDate(2026, 3, 1), QTime(10, 0, 0)));
    // The formats are chosen before the dialog is built, because its labels are checked straight
    // after construction.
    systemOptions.DateFormatIndex = 0;
    systemOptions.TimeFormatIndex = 0;
    Mnemoschema m;
    mnemoElementSettingsDialog d(&m);
    auto* date = d.findChild<QLabel*>("date_label");
    auto* time = d.findChild<QLabel*>("time_label");
    QCOMPARE(date->text(), QStringLiteral("01.03.2026"));
    QCOMPARE(time->text(), QStringLiteral("10:00:00"));
    clock.advanceMSecs(1000);
    QCOMPARE(time->text(), QStringLiteral("10:00:01"));
    // 3599000 ms is 59 minutes 59 seconds, which takes 10:00:01 exactly to 11:00:00 and checks
    // that the hour carries over.
    clock.advanceMSecs(3599000);
    QCOMPARE(time->text(), QStringLiteral("11:00:00"));
}

#include "tst_mnemoelementeditor.moc"
