// The styled button, the shadowed label and the finger-sized combo box on the
// offscreen platform.
#include "Grafika/MyComboBox.h"
#include "Grafika/myLabel.h"
#include "Grafika/wButtonStyled.h"
#include "support/Pixels.h"

#include <QAbstractItemView>
#include <QGraphicsDropShadowEffect>
#include <QScroller>
#include <QSignalSpy>
#include <QtTest>

#include <functional>

// Checks three touch widgets from the outside: the style sheet text they build, the signals they
// emit, and the pixels they draw. Each test creates its own widgets, so tests share no state and
// can run in any order. Sheet tests compare whole strings to the character, signal tests count
// emissions with a spy set up before the mouse events, and drawing tests wait for the window to be
// exposed before grabbing an image. The metatype declaration lets a setter call travel as a column
// of a test table; it must stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(std::function<void(wButtonStyled*)>)

namespace {

// The sheet of an untouched button. The pressed rule repeats the normal background here; a darker
// pressed shade appears only after setColorBg has been called. The spaces in "color: rgb(255, 255,
// 255)" count, because the comparison is on text: the setters write their colours without them.
const QString freshSheet = QStringLiteral("QPushButton {\n color: rgb(255, 255, 255);\n"
                                          "background-color:rgb(43,62,76);\n"
                                          "border: 0px solid;\n"
                                          "text-align: center;\n"
                                          "}\nQPushButton:pressed {\n"
                                          "background-color:rgb(43,62,76);\n"
                                          "}\n"
                                          "QPushButton:focus { outline: none;}\n");

// Assembles the expected sheet from its four variable parts in the order the button writes them:
// text colour, background, alignment, then the pressed rule. Every part must bring its own
// semicolon and line break, since nothing is added between them.
QString sheet(const QString& text, const QString& bg, const QString& align, const QString& pressed)
{
    return QStringLiteral("QPushButton {\n ") + text + bg + QStringLiteral("border: 0px solid;\n")
        + align + QStringLiteral("}\nQPushButton:pressed {\n") + pressed + QStringLiteral("}\n")
        + QStringLiteral("QPushButton:focus { outline: none;}\n");
}

// A failing QVERIFY or QCOMPARE returns from this helper only, not from the test that called it.
// Both callers therefore use it as their last statement, where nothing after it depends on the
// shadow being there.
void checkShadow(QWidget* w)
{
    auto* shadow = qobject_cast<QGraphicsDropShadowEffect*>(w->graphicsEffect());
    QVERIFY(shadow);
    QCOMPARE(shadow->blurRadius(), 5.0);
    QCOMPARE(shadow->color(), QColor(Qt::black));
    QCOMPARE(shadow->offset(), QPointF(2, 2));
    QVERIFY(shadow->isEnabled());
    // With the widget as its parent, the effect is deleted together with it.
    QCOMPARE(shadow->parent(), w);
}

} // namespace

// Qt Test pairs slots by name: a slot ending in _data fills the table, and the slot without that
// ending runs once for each row. Renaming one of a pair without the other leaves the test without
// its data.
class tst_touchwidgets : public QObject
{
    Q_OBJECT

private slots:
    void freshButton();
    void buttonSheet_data();
    void buttonSheet();
    void clickedOncePerPress_data();
    void clickedOncePerPress();
    void pressAndMoveEmitNothing();
    void disabledButtonSilent();
    void disabledButtonGreyed_data();
    void disabledButtonGreyed();
    void labelShadow();
    void comboSheets();
    void comboFormSheetAppends();
    void comboFormDeclarationsStayValid();
    void comboPopupWidens();
    void comboItemsClearOfTheListEdge();
    void colouredComboListKeepsItsColours();
};

// The parent is declared before the button, so the button is destroyed first and takes itself off
// the parent's child list. In the reverse order the parent would try to delete an object on the
// stack.
void tst_touchwidgets::freshButton()
{
    QWidget parent;
    wButtonStyled b(&parent);
    QCOMPARE(b.styleSheet(), freshSheet);
    // QFont reports the family that was asked for, so this holds even where the font is not
    // installed.
    QCOMPARE(b.font().family(), QStringLiteral("Open Sans"));
    QCOMPARE(b.font().pointSize(), 18);
    QVERIFY(!b.font().bold());
    QVERIFY(!b.font().italic());
    QCOMPARE(b.parentWidget(), &parent);
    checkShadow(&b);
}

// A row holds a function that changes a fresh button and the full sheet expected afterwards. The
// rows show that each setter replaces its own part and keeps the others, whatever the order of
// calls. A new background also sets the pressed shade, 40 lower in each channel: 240 gives 200.
void tst_touchwidgets::buttonSheet_data()
{
    using Setter = std::function<void(wButtonStyled*)>;
    QTest::addColumn<Setter>("apply");
    QTest::addColumn<QString>("expected");

    const QString white = QStringLiteral("color: rgb(255, 255, 255);\n");
    const QString darkBg = QStringLiteral("background-color:rgb(43,62,76);\n");
    const QString center = QStringLiteral("text-align: center;\n");
    const QString left = QStringLiteral("text-align: left;\n padding-left: 40px;\n");
    const QString right = QStringLiteral("text-align: right;\n padding-right: 40px;\n");

    // No background was set, so the pressed rule still has the plain dark colour and not a
    // darkened one.
    QTest::newRow("text colour leaves the rest")
        << Setter([](wButtonStyled* b) { b->setColorText(QColor(14, 210, 226)); })
        << sheet("color:rgb(14,210,226);\n", darkBg, center, darkBg);
    // The same colour as the default, yet the sheet changes: setting it explicitly derives the
    // pressed shade, 43 - 40 = 3, 62 - 40 = 22 and 76 - 40 = 36.
    QTest::newRow("dark background")
        << Setter([](wButtonStyled* b) { b->setColorBg(QColor(43, 62, 76)); })
        << sheet(white, darkBg, center, "background-color:rgb(3,22,36);\n");
    QTest::newRow("light background")
        << Setter([](wButtonStyled* b) { b->setColorBg(QColor(240, 240, 240)); })
        << sheet(white, "background-color:rgb(240,240,240);\n", center,
               "background-color:rgb(200,200,200);\n");
    QTest::newRow("white background")
        << Setter([](wButtonStyled* b) { b->setColorBg(QColor(255, 255, 255)); })
        << sheet(white, "background-color:rgb(255,255,255);\n", center,
               "background-color:rgb(215,215,215);\n");
    // The alignment is set first, so the later rebuild for the colour has to remember it, padding
    // included. Pressed is 230 - 40 = 190.
    QTest::newRow("left stays through a colour")
        << Setter([](wButtonStyled* b) {
               b->setAlignLeft();
               b->setColorBg(QColor(230, 230, 230));
           })
        << sheet(white, "background-color:rgb(230,230,230);\n", left,
               "background-color:rgb(190,190,190);\n");
    QTest::newRow("right after colours")
        << Setter([](wButtonStyled* b) {
               b->setColorText(QColor(128, 128, 128));
               b->setColorBg(QColor(255, 255, 255));
               b->setAlignRight();
           })
        << sheet("color:rgb(128,128,128);\n", "background-color:rgb(255,255,255);\n", right,
               "background-color:rgb(215,215,215);\n");
    // Centring drops the 40 px padding that left alignment added; the result equals the initial
    // sheet exactly.
    QTest::newRow("centre again") << Setter([](wButtonStyled* b) {
        b->setAlignLeft();
        b->setAlignCenter();
    }) << freshSheet;
    // The text colour comes after the background here, so the rebuild must keep the derived 200
    // and not fall back to the default pressed colour.
    QTest::newRow("text colour keeps the pressed part")
        << Setter([](wButtonStyled* b) {
               b->setColorBg(QColor(240, 240, 240));
               b->setColorText(QColor(14, 210, 226));
           })
        << sheet("color:rgb(14,210,226);\n", "background-color:rgb(240,240,240);\n", center,
               "background-color:rgb(200,200,200);\n");
}

// The button is never shown: the sheet has to be complete as soon as the setter returns, without
// waiting for a paint or an event.
void tst_touchwidgets::buttonSheet()
{
    QFETCH(std::function<void(wButtonStyled*)>, apply);
    QFETCH(QString, expected);
    wButtonStyled b;
    apply(&b);
    QCOMPARE(b.styleSheet(), expected);
}

// Release points are in the button's own coordinates. The button is 100 by 40, so (50, 20) is its
// middle and (-30, 200) lies outside on both axes.
void tst_touchwidgets::clickedOncePerPress_data()
{
    QTest::addColumn<QPoint>("releaseAt");
    QTest::addColumn<int>("plainClicks");
    QTest::newRow("inside") << QPoint(50, 20) << 1;
    QTest::newRow("slid off") << QPoint(-30, 200) << 0;
}

// The button has two clicked signals. The one carrying the id fires on the release wherever the
// finger ends up, while the one inherited from QAbstractButton fires only for a release inside.
// Code connected to the int overload therefore also reacts to a press that slid off.
void tst_touchwidgets::clickedOncePerPress()
{
    QFETCH(QPoint, releaseAt);
    QFETCH(int, plainClicks);
    QWidget window;
    window.resize(400, 300);
    auto* b = new wButtonStyled(&window);
    b->setGeometry(100, 100, 100, 40);
    b->id = 7;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The int overload hides the inherited signal of the same name, so one is picked by qOverload
    // and the other is named through QAbstractButton.
    QSignalSpy withId(b, qOverload<int>(&wButtonStyled::clicked));
    QSignalSpy plain(b, &QAbstractButton::clicked);
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(50, 20));
    QTest::mouseRelease(b, Qt::LeftButton, {}, releaseAt);
    QCOMPARE(withId.count(), 1);
    QCOMPARE(withId.first().first().toInt(), 7);
    QCOMPARE(plain.count(), plainClicks);
}

// Pins the moment of the signal: nothing during the press or the moves, even once the pointer has
// left the 100 by 40 button at (150, 90), and exactly one emission at the release.
void tst_touchwidgets::pressAndMoveEmitNothing()
{
    QWidget window;
    window.resize(300, 200);
    auto* b = new wButtonStyled(&window);
    b->setGeometry(10, 10, 100, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy withId(b, qOverload<int>(&wButtonStyled::clicked));
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(b, QPoint(30, 20));
    QTest::mouseMove(b, QPoint(150, 90));
    QCOMPARE(withId.count(), 0);
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(150, 90));
    QCOMPARE(withId.count(), 1);
}

// Covers two ways in: a complete click, and a lone release event delivered straight to the button.
// Enabling it again at the end proves that the spy is connected, since a count of 0 alone would
// also pass with a dead connection.
void tst_touchwidgets::disabledButtonSilent()
{
    QWidget window;
    window.resize(300, 200);
    auto* b = new wButtonStyled(&window);
    b->setGeometry(10, 10, 100, 40);
    b->setEnabled(false);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy withId(b, qOverload<int>(&wButtonStyled::clicked));
    QTest::mouseClick(b, Qt::LeftButton);
    QMouseEvent release(
        QEvent::MouseButtonRelease, QPointF(5, 5), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(b, &release);
    QCOMPARE(withId.count(), 0);
    b->setEnabled(true);
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(withId.count(), 1);
}

// A widget also becomes disabled when its parent is, without setEnabled being called on it, so the
// greying has to follow the effective state and not the button's own call.
void tst_touchwidgets::disabledButtonGreyed_data()
{
    QTest::addColumn<bool>("throughParent");
    QTest::newRow("itself") << false;
    QTest::newRow("through its parent") << true;
}

// A disabled button draws its text in rgb(128, 128, 128), however it was
// disabled, and its owner's colour again once enabled, also a colour the
// owner set meanwhile.
void tst_touchwidgets::disabledButtonGreyed()
{
    QFETCH(bool, throughParent);
    QWidget window;
    window.resize(300, 120);
    auto* holder = new QWidget(&window);
    holder->setGeometry(0, 0, 300, 120);
    auto* b = new wButtonStyled(holder);
    b->setGeometry(10, 10, 233, 73);
    b->setText(QStringLiteral("ВЫХОД"));
    b->setColorText(QColor(14, 210, 226));
    b->setColorBg(QColor(240, 240, 240));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QColor turquoise(14, 210, 226), grey(128, 128, 128);
    QWidget* off = throughParent ? holder : static_cast<QWidget*>(b);
    // A baseline before disabling: without it, the later check for no turquoise at all could pass
    // on a button that never drew its text.
    QVERIFY(Pixels::near(Pixels::inside(b), turquoise) > 50);

    off->setEnabled(false);
    QImage shot = Pixels::inside(b);
    QCOMPARE(Pixels::near(shot, turquoise), 0);
    QVERIFY(Pixels::near(shot, grey) > 50);
    QVERIFY(
        b->styleSheet().startsWith(QStringLiteral("QPushButton {\n color:rgb(128,128,128);\n")));

    // Set while disabled, the colour must be remembered but not drawn yet: no white may show until
    // the button is enabled.
    b->setColorText(QColor(255, 255, 255));
    QCOMPARE(Pixels::near(Pixels::inside(b), QColor(255, 255, 255)), 0);
    off->setEnabled(true);
    // The remembered white appears in the sheet, and the background, alignment and pressed shade
    // have survived the grey period.
    QCOMPARE(b->styleSheet(),
        sheet(QStringLiteral("color:rgb(255,255,255);\n"),
            QStringLiteral("background-color:rgb(240,240,240);\n"),
            QStringLiteral("text-align: center;\n"),
            QStringLiteral("background-color:rgb(200,200,200);\n")));
    shot = Pixels::inside(b);
    QCOMPARE(Pixels::near(shot, grey), 0);
}

// The plain QLabel serves as reference for the window flags: myLabel must add none of its own,
// which is compared without spelling out Qt's default value.
void tst_touchwidgets::labelShadow()
{
    QWidget parent;
    myLabel label(&parent);
    QCOMPARE(label.parentWidget(), &parent);
    QLabel plain(&parent);
    QCOMPARE(label.windowFlags(), plain.windowFlags());
    checkShadow(&label);
}

// Compares the box's own sheet exactly, but the list's sheet only by the order of its rules and a
// few key sizes and colours, so other declarations in the list may change freely.
void tst_touchwidgets::comboSheets()
{
    MyComboBox box;
    const QString own = QStringLiteral("QComboBox::drop-down { width:40px;} QComboBox { "
                                       "selection-color: white; border-radius: 0px;} ");
    // The length includes the blank at the end, which separates these rules from a sheet appended
    // later.
    QCOMPARE(own.size(), 93);
    QCOMPARE(box.styleSheet(), own);
    const QString list = box.view()->styleSheet();
    QVERIFY(!list.contains('\n'));
    // The rules in their order.
    const QStringList selectors = { "QListView {", "QListView::item {",
        "QListView::item:selected {", "QScrollBar:vertical {", "QScrollBar::handle:vertical {",
        "QScrollBar::add-line:vertical {", "QScrollBar::sub-line:vertical {",
        "QScrollBar::up-arrow:vertical, QScrollBar::down-arrow:vertical {",
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical {" };
    // Starting at -1 lets the first rule stand at position 0. A missing rule gives indexOf -1,
    // which is never greater than the last position, so absence and wrong order fail in the same
    // check.
    int at = -1;
    for (const QString& s : selectors) {
        const int next = list.indexOf(s);
        QVERIFY2(next > at, qPrintable(s));
        at = next;
    }
    QVERIFY(list.contains("height: 40px"));
    QVERIFY(list.contains("background-color: rgb(44,61,77)"));
    QVERIFY(list.contains("width: 30px"));
    QVERIFY(list.contains("min-height: 50px"));
    QCOMPARE(box.view()->font().family(), QStringLiteral("Open Sans"));
    QCOMPARE(box.view()->font().pointSize(), 14);
    QVERIFY(QScroller::hasScroller(box.view()->viewport())
        || QScroller::grabbedGesture(box.view()->viewport()) != Qt::GestureType(0));
}

// QWidget::setStyleSheet is not virtual, so the static type of the caller decides: through
// MyComboBox the form's text is added to the constructor's rules, through a QWidget reference it
// takes their place.
void tst_touchwidgets::comboFormSheetAppends()
{
    MyComboBox box;
    const QString form = QStringLiteral("QComboBox::drop-down {\n\twidth:30px;\n }");
    box.setStyleSheet(form);
    QCOMPARE(box.styleSheet(),
        QStringLiteral("QComboBox::drop-down { width:40px;} QComboBox { selection-color: white; "
                       "border-radius: 0px;} ")
            + form);
    // Through the plain widget interface the sheet is replaced.
    static_cast<QWidget&>(box).setStyleSheet(form);
    QCOMPARE(box.styleSheet(), form);
}

void tst_touchwidgets::comboFormDeclarationsStayValid()
{
    // A form's bare declarations after the constructor's rule blocks would
    // make the sheet invalid, and the box would lose its colours.
    QWidget window;
    auto* box = new MyComboBox(&window);
    box->setStyleSheet(
        QStringLiteral("color: rgb(255, 255, 255); background-color: rgb(91, 119, 143);"));
    // Bare declarations get wrapped in a QComboBox block of their own, whereas a sheet that
    // already has selectors is appended as it is.
    QVERIFY(box->styleSheet().endsWith(QStringLiteral(
        "QComboBox { color: rgb(255, 255, 255); background-color: rgb(91, 119, 143); }")));
    box->setGeometry(10, 10, 200, 40);
    box->addItem(QStringLiteral("ЗА ДЕНЬ"));
    window.resize(300, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage shot = box->grab().toImage();
    // The point lies near the lower left corner of the 200 by 40 box, away from the vertically
    // centred text and the 40 px drop-down part on the right, so it shows plain background.
    QCOMPARE(QColor(shot.pixel(6, 35)), QColor(91, 119, 143));
}

// A box of 80 px with an entry of 60 letters: the popup has to take its width from the longest
// item and not from the box. The check that the hint exceeds the box width keeps the test
// meaningful if fonts change.
void tst_touchwidgets::comboPopupWidens()
{
    QWidget window;
    auto* box = new MyComboBox(&window);
    box->setGeometry(10, 10, 80, 40);
    box->addItems({ "a", QString(60, 'W') });
    window.resize(300, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const int needed = box->view()->sizeHintForColumn(0);
    QVERIFY(needed > box->width());
    box->showPopup();
    QCOMPARE(box->view()->minimumWidth(), needed);
    QVERIFY(box->view()->window()->width() >= needed);
    box->hidePopup();
}

// The open list's items stand clear of its left edge: their text 10 px and
// more inside the rows (it stood 3).
void tst_touchwidgets::comboItemsClearOfTheListEdge()
{
    // Row 0 is current after addItems and thus drawn as selected, which is why only rows 1 and 2
    // are measured. visualRect and the grabbed image both use viewport coordinates.
    QWidget window;
    auto* box = new MyComboBox(&window);
    box->setGeometry(10, 10, 380, 40);
    box->addItems({ QStringLiteral("ОТКЛ."), QStringLiteral("ТОК"), QStringLiteral("НАПРЯЖЕНИЕ") });
    window.resize(400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    box->showPopup();
    QAbstractItemView* view = box->view();
    QVERIFY(QTest::qWaitForWindowExposed(view->window()));
    const QImage shot = view->viewport()->grab().toImage();
    // The rows not selected: dark text on white.
    for (int row : { 1, 2 }) {
        const QRect r = view->visualRect(box->model()->index(row, 0));
        int left = -1;
        // Scans column by column from the left, so the first dark pixel gives the left edge of the
        // text. Setting left ends the outer loop as well. A first dark column 10 px into the row
        // passes, one at 3 px does not.
        for (int x = r.left(); x <= r.right() && left < 0; ++x)
            for (int y = r.top(); y <= r.bottom(); ++y)
                if (qGray(shot.pixel(x, y)) < 128) {
                    left = x;
                    break;
                }
        QVERIFY(left >= 0);
        QVERIFY2(
            left - r.left() >= 10, qPrintable(QStringLiteral("text at %1").arg(left - r.left())));
    }
    box->hidePopup();
}

void tst_touchwidgets::colouredComboListKeepsItsColours()
{
    // White text on a coloured combo must not make the list white on white.
    QWidget window;
    auto* box = new MyComboBox(&window);
    box->setStyleSheet(QStringLiteral(
        "QComboBox { color: rgb(255, 255, 255); background-color: rgb(21, 159, 133); }"));
    box->setGeometry(10, 10, 200, 40);
    box->addItems({ QStringLiteral("ПЕРВЫЙ"), QStringLiteral("ВТОРОЙ") });
    window.resize(300, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    box->showPopup();
    QAbstractItemView* view = box->view();
    QTRY_VERIFY(view->isVisible());
    const QImage shot = view->viewport()->grab().toImage();
    const QRect second = view->visualRect(view->model()->index(1, 0));
    QCOMPARE(second.height(), 40);
    int dark = 0;
    for (int y = second.top(); y <= second.bottom(); ++y) {
        for (int x = second.left(); x <= second.right(); ++x) {
            // Counted on the unselected row only: the selected row's fill, rgb(44, 61, 77), has a
            // qGray of 57 and would pass as dark without any text.
            if (qGray(shot.pixel(x, y)) < 80)
                ++dark;
        }
    }
    QVERIFY2(dark > 20, "no dark text on the unselected row");
    const QRect first = view->visualRect(view->model()->index(0, 0));
    // The selected row in the list's own colour, rgb(44, 61, 77) give or take rounding.
    const QColor selected(shot.pixel(first.left() + 1, first.center().y()));
    QVERIFY2(qAbs(selected.red() - 44) <= 2 && qAbs(selected.green() - 61) <= 2
            && qAbs(selected.blue() - 77) <= 2,
        qPrintable(selected.name()));
    box->hidePopup();
}

// The moc include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(tst_touchwidgets)
#include "tst_touchwidgets.moc"
