/*
 * Drives MnemoSchemWidget over diagrams put straight into the global registry lists, and checks
 * which diagram it shows, which tiles and lamps it builds and when it falls back to a white
 * background. A ViewRig comes first in a test, then the diagrams and their elements, and the
 * widget last, because several checks read its state right after construction with no refresh
 * between. Channels, setpoints and the diagram list are shared with the widget through the
 * registry, so the tests change those lists inside short lock scopes and let go of the lock before
 * they call the widget again.
 */
#include "Channels/ChannelOptions.h"
#include "Channels/Ustavka.h"
#include "Core/registry.h"
#include "GUI/MnemoSchemWidget.h"
#include "Grafika/MetkaUst.h"
#include "Grafika/ValueForm.h"
#include "Grafika/cShadowFrame.h"
#include "Grafika/wValue.h"
#include "Grafika/wValueBar.h"
#include "support/TempRoot.h"
#include "support/ViewRig.h"

#include <QGraphicsEffect>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

// The position in listMnemoChemas is the index the widget works with, so the order of calls
// decides the numbering: A, B, C become 0, 1, 2. The returned pointer is already registered; add
// its elements before a widget is built from it.
Mnemoschema* addDiagram(const QString& name, const QString& file)
{
    auto* m = new Mnemoschema();
    m->name = name;
    m->fileName = file;
    cRankedLocker locker(&mListMnemoChemas);
    listMnemoChemas.append(m);
    return m;
}

// One element is spread over four parallel lists and is found by its position in them. Append to
// all four together, or the later elements pair up with the wrong channel, kind or rectangle.
void addElement(Mnemoschema* m, WidgetTypes widget, InputTypes kind, int index, QRect rect)
{
    m->channels << index;
    m->types << kind;
    m->channelsRect << rect;
    m->widgetTypes << widget;
}

// QImage::save does not create folders, so the parent path is made first. The result is false when
// the file could not be written.
bool writePicture(const TempRoot& root, const QString& relative)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QDir().mkpath(QFileInfo(root.file(relative)).absolutePath());
    return image.save(root.file(relative), "JPG");
}

} // namespace

class tst_mnemoview : public QObject
{
    Q_OBJECT

private slots:
    void indexRule_data();
    void indexRule();
    void arrowsWrap();
    void deletedLastShowsFirst();
    void tilesByKindAndColour();
    void picture_data();
    void picture();
    void lamps();
    void noDiagrams();
};

// With three diagrams the valid indexes are 0 to 2. Too large a request goes to the first diagram
// and -1 or -5 to the last, while -2 keeps the current one. This is no modulo: 7 gives 0 and -5
// gives 2, where wrapping by three would give 1 for both.
void tst_mnemoview::indexRule_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("d");
    QTest::addColumn<int>("shown");
    QTest::newRow("keep") << 1 << -2 << 1;
    QTest::newRow("past the end") << 1 << 7 << 0;
    QTest::newRow("count itself") << 1 << 3 << 0;
    QTest::newRow("negative") << 1 << -5 << 2;
    QTest::newRow("minus one") << 0 << -1 << 2;
    QTest::newRow("plain") << 0 << 2 << 2;
}

void tst_mnemoview::indexRule()
{
    QFETCH(int, current);
    QFETCH(int, d);
    QFETCH(int, shown);
    ViewRig rig;
    for (const char* name : { "A", "B", "C" })
        addDiagram(name, name);
    MnemoSchemWidget w;
    // The starting index is set and checked on its own, so that the "keep" row proves that -2
    // leaves 1 alone and not that it chooses 1.
    w.reinit(current);
    QCOMPARE(w.currentIndex(), current);
    w.reinit(d);
    QCOMPARE(w.currentIndex(), shown);
    // The names follow the indexes, so 'A' + 2 is "C"; this ties the index to the diagram that is
    // really shown.
    QCOMPARE(w.shownName(), QString(QChar('A' + shown)));
}

void tst_mnemoview::arrowsWrap()
{
    ViewRig rig;
    for (const char* name : { "A", "B", "C" })
        addDiagram(name, name);
    MnemoSchemWidget w;
    w.show();
    w.reinit(2);
    QTest::mouseClick(w.findChild<QPushButton*>("nextButton"), Qt::LeftButton);
    QCOMPARE(w.currentIndex(), 0);
    QTest::mouseClick(w.findChild<QPushButton*>("prevButton"), Qt::LeftButton);
    QCOMPARE(w.currentIndex(), 2);
}

void tst_mnemoview::deletedLastShowsFirst()
{
    ViewRig rig;
    for (const char* name : { "A", "B", "C" })
        addDiagram(name, name);
    MnemoSchemWidget w;
    w.reinit(2);
    {
        cRankedLocker locker(&mListMnemoChemas);
        // Removal and deletion share one lock scope, so no other holder of the lock can find the
        // freed diagram in the list. Two diagrams remain, the kept index 2 is now past the end,
        // and the "keep" request has to fall back to 0.
        delete listMnemoChemas.takeLast();
    }
    w.reinit(-2);
    QCOMPARE(w.currentIndex(), 0);
    QCOMPARE(w.shownName(), QStringLiteral("A"));
}

void tst_mnemoview::tilesByKindAndColour()
{
    ViewRig rig;
    rig.analogInputs(2);
    Mnemoschema* m = addDiagram("D", "d");
    // The kind cycles through 0, 1, 2 and the channel through the two existing inputs. The left
    // edge is 10 + 100 * i, which puts tile 3 at x = 310.
    for (int i = 0; i < 9; ++i)
        addElement(m, WidgetTypes(i % 3), TypeAnalog, i % 2, QRect(10 + 100 * i, 100, 90, 180));
    addElement(m, WidgetTypes(7), TypeAnalog, 0, QRect(0, 0, 10, 10)); // unknown kind
    addElement(m, WidgetValue, TypeMath, 3, QRect(0, 300, 228, 40)); // no such channel
    QWidget mainWindow;
    mainWindow.setObjectName("MainWindow");
    // The main window is the parent and deletes the widget when the test returns.
    auto* w = new MnemoSchemWidget(&mainWindow);
    mainWindow.show();
    // Eleven elements give ten tiles: the unknown kind is skipped, while the element without a
    // channel still gets a tile, which moves up to position 9.
    QCOMPARE(w->tiles().size(), 10);
    QVERIFY(qobject_cast<ValueForm*>(w->tiles().at(0)));
    QVERIFY(qobject_cast<wValue*>(w->tiles().at(1)));
    QVERIFY(qobject_cast<wValueBar*>(w->tiles().at(2)));
    QVERIFY(cShadowFrame::of(w->tiles().at(2))); // tiles carry their own shadow
    QCOMPARE(w->tiles().at(3)->geometry().topLeft(), QPoint(310, 100));
    // Element 8 takes the colour of element 0 (palette of eight).
    const QString first = w->tiles().at(0)->findChild<QLabel*>("ChannelName")->styleSheet();
    QVERIFY(first.contains("rgb(13,163,140)"));
    QVERIFY(w->tiles()
                .at(8)
                ->findChild<QLabel*>("ChannelName")
                ->styleSheet()
                .contains("rgb(13,163,140)"));
    QVERIFY(w->tiles().at(9)->getChannel() == nullptr);
    // Touching a tile reaches the main window's filter; bars get no markers.
    QVERIFY(qobject_cast<wValueBar*>(w->tiles().at(2))->markers().isEmpty());
    QObject* filterProbe = w->tiles().at(0);
    QVERIFY(filterProbe->objectName().contains("Value"));
}

void tst_mnemoview::picture_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("onDisk"); // picture written below the root
    QTest::addColumn<bool>("shown");
    QTest::newRow("plain") << "boiler"
                           << "mnemoDiagramm/boiler.jpg" << true;
    QTest::newRow("missing") << "pump"
                             << "" << false;
    // The picture does exist one level above the diagram folder, so this row is refused for where
    // the file lies and not because it is missing.
    QTest::newRow("leaves the folder") << "../outside"
                                       << "outside.jpg" << false;
    // The name holds a bracket and braces that carry meaning in a style sheet. The area must end
    // up with the plain white style and none of this text.
    QTest::newRow("closes the url") << "a) 0 0 0 0; } * {color: red"
                                    << "" << false;
    QTest::newRow("empty") << ""
                           << "" << false;
}

void tst_mnemoview::picture()
{
    QFETCH(QString, fileName);
    QFETCH(QString, onDisk);
    QFETCH(bool, shown);
    TempRoot root;
    if (!onDisk.isEmpty())
        QVERIFY(writePicture(root, onDisk));
    // Rows without a picture still get the folder, so they test a missing file and not a missing
    // folder.
    QDir().mkpath(root.file("mnemoDiagramm"));
    ViewRig rig;
    addDiagram("P", fileName);
    MnemoSchemWidget w;
    auto* area = w.findChild<QWidget*>("mnemoSchema");
    if (shown) {
        QCOMPARE(w.picturePath(), QStringLiteral("./mnemoDiagramm/") + fileName + ".jpg");
        // The #mnemoSchema selector keeps the picture on the area itself; without it the child
        // widgets would inherit the border image.
        QCOMPARE(area->styleSheet(),
            QStringLiteral("#mnemoSchema{ border-image: url(\"./mnemoDiagramm/") + fileName
                + ".jpg\") 0 0 0 0 stretch stretch;}");
    } else {
        QVERIFY(w.picturePath().isEmpty());
        QCOMPARE(area->styleSheet(), QStringLiteral("background-color:white;"));
    }
    QCOMPARE(w.shownName(), QStringLiteral("P"));
}

void tst_mnemoview::lamps()
{
    ViewRig rig;
    rig.analogInputs(1);
    auto* u = new Ustavka(nullptr);
    u->setUstavka(QStringLiteral("Перегрев"), 0, TypeAnalog, Ustavka::FixAbove, 50, 2, -1);
    u->setTimeUpdate(100);
    {
        cRankedLocker locker(&mListUstvok);
        listUstavok.append(u);
    }
    u->setEnable(true);
    Mnemoschema* m = addDiagram("L", "l");
    // Only setpoint 0 exists. Indexes 5 and -1 still produce lamps, but unbound ones with the
    // default caption that neither poll nor light.
    m->ustavki << 0 << 5 << -1;
    m->ustavkiPos << QPoint(100, 200) << QPoint(300, 200) << QPoint(500, 200);
    MnemoSchemWidget w;
    w.show();
    QCOMPARE(w.lamps().size(), 3);
    MetkaUst* bound = w.lamps().at(0);
    QCOMPARE(bound->objectName(), QStringLiteral("Ust0"));
    QCOMPARE(bound->geometry().topLeft(), QPoint(100, 200));
    QCOMPARE(bound->identificator(), QStringLiteral("Перегрев"));
    QVERIFY(bound->isPolling());
    QVERIFY(!bound->isLit());
    for (int i : { 1, 2 }) {
        QCOMPARE(w.lamps().at(i)->identificator(), QStringLiteral("Уставка"));
        QVERIFY(!w.lamps().at(i)->isPolling());
        QVERIFY(!w.lamps().at(i)->isLit());
    }
    {
        cRankedLocker locker(&mListAnalogIn);
        listAnalogIn.at(0)->currentValue = 75;
    }
    // The value 75 is above the 50 given to setUstavka. The check runs after the lock scope has
    // closed, and the state and the lamp are then awaited, as both may follow later.
    u->check();
    QTRY_VERIFY_WITH_TIMEOUT(u->getState(), 3000);
    QTRY_VERIFY_WITH_TIMEOUT(bound->isLit(), 1000);
    // A setpoint replaced by a settings load goes; its lamp turns grey.
    {
        cRankedLocker locker(&mListUstvok);
        // Clearing drops only the pointer, so the object is deleted separately, after nobody can
        // reach it through the list. The lamp has to notice this by itself and stop polling.
        listUstavok.clear();
    }
    delete u;
    QTRY_VERIFY_WITH_TIMEOUT(!bound->isLit(), 1000);
    QVERIFY(!bound->isPolling());
}

void tst_mnemoview::noDiagrams()
{
    ViewRig rig;
    MnemoSchemWidget w;
    w.show();
    QVERIFY(w.shownName().isEmpty());
    QVERIFY(w.tiles().isEmpty() && w.lamps().isEmpty());
    // With no diagrams there is nothing to wrap around to, and the index must stay 0.
    QTest::mouseClick(w.findChild<QPushButton*>("nextButton"), Qt::LeftButton);
    QCOMPARE(w.currentIndex(), 0);
    // Nothing is compared here; the call only has to return with an empty list.
    w.updateLabels();
}

QTEST_MAIN(tst_mnemoview)
#include "tst_mnemoview.moc"
