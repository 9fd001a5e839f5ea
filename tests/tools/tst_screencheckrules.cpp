// The screen rules on small forms: a sound form passes every rule, and each
// deliberately broken form is caught by its rule at the broken widget only.
#include "Grafika/cShadowFrame.h"
#include "support/ScreenCheck.h"
#include "support/TempRoot.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMovie>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>
#include <qcustomplot.h>

namespace {

// The parent owns the label, so the returned pointer is for further set-up and must not be
// deleted. The place is in the parent's own coordinates. Labels made before the form is shown
// appear with it; that is why tests add theirs before form->show(). The name is what find() and
// the expected findings go by.
QLabel* label(QWidget* parent, const char* name, const QString& text, const QRect& geometry)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(geometry);
    return l;
}

// A page's button in the panel's look: turquoise on light grey, no border,
// greyed when disabled.
const QString panelButton = QStringLiteral(
    "QPushButton { color: rgb(14, 210, 226); background-color: rgb(240, 240, 240); border: none; }"
    "QPushButton:disabled { color: rgb(128, 128, 128); }");

// The sheet sits on the button itself, not on the form, so a later setStyleSheet() on one button
// replaces the whole look, the disabled colours included. Several rows of brokenForms_data() rely
// on that to break one button and leave its neighbour sound.
QPushButton* button(QWidget* parent, const char* name, const QString& text, const QRect& geometry)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(geometry);
    b->setStyleSheet(panelButton);
    return b;
}

// A form of two captions and two buttons with room to spare.
std::unique_ptr<QWidget> soundForm()
{
    auto form = std::make_unique<QWidget>();
    form->setObjectName(QStringLiteral("form"));
    // The rows below count on these places: "ok" covers x 20 to 170 and "cancel" x 200 to 350, a
    // gap of 30 px; "caption" ends at y 50 and "unit" starts at y 60. A changed number here shifts
    // what the moves in brokenForms_data() produce.
    form->resize(400, 300);
    // Set before the children exist and inherited by them, so the texts share one font unless a
    // test gives a widget its own. The font widths measured in the breaks are those of this font.
    form->setFont(QFont(QStringLiteral("Open Sans"), 10));
    label(form.get(), "caption", QStringLiteral("Канал"), QRect(20, 20, 200, 30));
    label(form.get(), "unit", QStringLiteral("ppm"), QRect(20, 60, 200, 30));
    button(form.get(), "ok", QStringLiteral("ОК"), QRect(20, 200, 150, 50));
    button(form.get(), "cancel", QStringLiteral("ОТМЕНА"), QRect(200, 200, 150, 50));
    return form;
}

// The search goes down through nested children too, so it also finds a widget inside a container
// of the form. It returns null when no child has both that name and that type; the callers use the
// result without a check, so a name changed in soundForm() has to change with them.
template <typename T> T* find(QWidget* form, const char* name)
{
    return form->findChild<T*>(QLatin1String(name));
}

// Text fields at those places, the form's buttons moved below them.
void fields(QWidget* form, const QList<QPair<const char*, QRect>>& places)
{
    for (const auto& place : places) {
        auto* edit = new QLineEdit(form);
        edit->setObjectName(QLatin1String(place.first));
        edit->setGeometry(place.second);
        edit->show();
    }
    // The buttons are 50 px high, so at y 250 they end at 300, the form's lower edge. The lowest
    // field placed by a caller ends at 205 + 30 = 235, which leaves 15 px; at their usual y 200
    // the buttons would lie on the fields and add findings of another rule.
    find<QPushButton>(form, "ok")->move(20, 250);
    find<QPushButton>(form, "cancel")->move(200, 250);
}

// The panel's scroll bar: 30 px, grey, a dark handle, no arrow buttons.
const QString panelBar = QStringLiteral(
    "QScrollBar:vertical { width: 30px; background: rgb(179, 179, 179); margin: 0px; }"
    "QScrollBar::handle:vertical { background: rgb(77, 77, 77); min-height: 50px; }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }");

// A list of rows 44 px apart, each a 40 px label, in a scroll area of that
// height whose scroll bar has that sheet.
QScrollArea* rows(QWidget* parent, int height, int count = 8, const QString& bar = panelBar)
{
    auto* area = new QScrollArea(parent);
    area->setObjectName(QStringLiteral("list"));
    // Without a frame the viewport is as high as the area, so a caller can tell from the height
    // alone which row the edge meets: 107 px ends 19 px into the third row, which starts at 88.
    area->setFrameShape(QFrame::NoFrame);
    area->setGeometry(240, 20, 150, height);
    area->setStyleSheet(bar);
    // Made without a parent because setWidget() below takes ownership. The area does not resize
    // its contents by default, so they keep 44 px a row: 8 rows give 352 px, and a lower area gets
    // a scroll bar.
    auto* contents = new QWidget;
    contents->resize(100, 44 * count);
    // Names count from 1 and places from 0: "row3" is at 44 * 2 = 88. Each label is 40 px high, so
    // 4 px stay free under it; a list whose height is a multiple of 44 ends in such a gap and cuts
    // no row.
    for (int i = 0; i < count; ++i)
        label(contents, qPrintable(QStringLiteral("row%1").arg(i + 1)),
            QStringLiteral("ВЫХОД %1").arg(i + 1), QRect(0, 44 * i, 100, 40))
            ->setIndent(6);
    area->setWidget(contents);
    area->show();
    return area;
}

// A plot named "plot" with its own axes, right of the form widened for it.
QCustomPlot* plotBeside(QWidget* form, const QRect& geometry)
{
    // The form keeps its height of 300 and grows from 400 to 760 px, so a plot at x 400 stands
    // clear of the "cancel" button, which ends at 350, and a width of 350 ends at 750, inside the
    // form.
    form->resize(760, 300);
    auto* plot = new QCustomPlot(form);
    plot->setObjectName(QStringLiteral("plot"));
    plot->setGeometry(geometry);
    return plot;
}

// A name tag at a pixel of the plot, its top right corner there.
void tagAt(QCustomPlot* plot, const QPointF& at, const QString& text)
{
    // The item registers itself with the plot, which owns and deletes it; no pointer is kept here.
    auto* tag = new QCPItemText(plot);
    // The type has to be set before the coordinates. A text item starts out in axis coordinates,
    // so a pixel such as (300, 40) set first would be read as axis values, and the later change of
    // type would keep the place that came of it.
    tag->position->setType(QCPItemPosition::ptAbsolute);
    tag->position->setCoords(at);
    // The given point is the corner the text hangs from: it runs left and down from there. A tag
    // at (330, 30) therefore has its right edge at x 330 and its top at y 30, which the callers
    // use to put a second tag or a line into it or beside it.
    tag->setPositionAlignment(Qt::AlignRight | Qt::AlignTop);
    tag->setFont(QFont(QStringLiteral("Open Sans"), 10, QFont::Bold));
    tag->setText(text);
}

// A line between two pixels of the plot.
void lineAt(QCustomPlot* plot, const QPointF& from, const QPointF& to)
{
    auto* line = new QCPItemLine(plot);
    // The two ends hold their types apart, so both are switched to pixels before they get their
    // coordinates; an end left out would still be read in axis values.
    line->start->setType(QCPItemPosition::ptAbsolute);
    line->start->setCoords(from);
    line->end->setType(QCPItemPosition::ptAbsolute);
    line->end->setCoords(to);
}

// The first and last rows of a label's text as painted: the rows a render
// without the text lacks.
QPair<int, int> inkRows(QLabel* label)
{
    // Both renders are brought to one pixel format so that equal colours compare equal. Ground and
    // border are in both pictures, which leaves the letters as the difference, edge smoothing
    // included.
    const QImage with = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QString text = label->text();
    label->setText(QString());
    const QImage bare = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The text goes back before the comparison, so the label is unchanged for the check that
    // follows.
    label->setText(text);
    // Stays -1 for both when no pixel differs, as for an empty label or letters in the colour of
    // their ground; the caller has to check for it.
    int first = -1;
    int last = -1;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != bare.pixel(x, y)) {
                // The first row that differs sets the upper bound once, while the lower bound
                // moves on with each further row. Rows count from the label's top and both ends
                // are included: letters in rows 12 to 25 give { 12, 25 }. One differing pixel
                // settles a row, so the scan leaves it.
                if (first < 0)
                    first = y;
                last = y;
                break;
            }
    return { first, last };
}

// A spin box whose steps stand at its left and right, of that size.
QDoubleSpinBox* stepsBox(QWidget* parent, const char* name, const QSize& step, const QRect& at)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setButtonSymbols(QAbstractSpinBox::PlusMinus);
    box->setDecimals(0);
    // The range comes before the value because setValue() clamps to the range in force: with a
    // double spin box's default maximum of 99.99, the 1550 would not be kept.
    box->setRange(1400, 1700);
    box->setValue(1550);
    box->setAlignment(Qt::AlignCenter);
    // Each placeholder is filled wherever it occurs: the first number becomes both the side
    // paddings and the width of the steps, the second their height. With QSize(40, 40) the value
    // keeps 40 px clear on each side, just the room the two steps take. The sheet asks for these
    // sizes; the geometry below decides whether the box has room for them.
    box->setStyleSheet(QStringLiteral(
        "QDoubleSpinBox { color: rgb(0, 0, 0); background-color: rgb(230, 230, 230); border: "
        "none; padding-left: %1px; padding-right: %1px; }"
        "QDoubleSpinBox::down-button { subcontrol-origin: border; subcontrol-position: center "
        "left; width: %1px; height: %2px; }"
        "QDoubleSpinBox::up-button { subcontrol-origin: border; subcontrol-position: center "
        "right; width: %1px; height: %2px; }")
                           .arg(step.width())
                           .arg(step.height()));
    box->setGeometry(at);
    box->show();
    return box;
}

QPixmap filled(int w, int h)
{
    // A new pixmap's contents are undefined until it is filled. A plain opaque colour makes a
    // picture that is neither null nor invisible, so a test can use it where just its size or its
    // presence matters.
    QPixmap p(w, h);
    p.fill(Qt::red);
    return p;
}

} // namespace

using Break = std::function<void(QWidget*)>;
// Lets the test table carry a function as a column: addColumn<Break>() and QFETCH pass it through
// a QVariant, which needs the type registered. It has to stand before their first use and outside
// any function.
Q_DECLARE_METATYPE(Break)

class tst_screencheckrules : public QObject
{
    Q_OBJECT

private slots:
    // The baseline of the others: it shows that soundForm() brings no findings of its own, so what
    // brokenForms() finds comes from the break. When this one fails, look at it before the rows of
    // the others.
    void soundFormPasses();
    // Qt Test pairs the slots by name: a slot ending in _data fills the table, then the slot
    // without the ending runs once for each row. It is not run as a test itself, and a renamed
    // test has to take its _data slot along.
    void brokenForms_data();
    void brokenForms();
    void hiddenWidgetsAndScrolledContents();
    void movieOfAHiddenLabel();
    void declaredWindowSize();
    void centredTextsAreNotMisaligned();
    void fieldsOfTwoGroupBoxesAreTwoColumns();
    void givenTextSize_data();
    void givenTextSize();
    void touchTargetsAFingerHits();
    void plotWithItsTextsApart();
    void boxOfItsOwnWidth_data();
    void boxOfItsOwnWidth();
    void sampleShownFirst();
    void textsOfTheForms();
    void buttonsInThePanelsLook();
    void fieldsAtTheirSheetsSize();
    void textsWithTheirMargin();
    void lowerEdgeThroughTheLastRowOfLetters_data();
    void lowerEdgeThroughTheLastRowOfLetters();
    void screenAlikeOnTwoRuns();
};

void tst_screencheckrules::soundFormPasses()
{
    auto form = soundForm();
    form->show();
    // The check comes after the window is exposed because a widget gets its final style, layout
    // and size on being shown. Without the wait the rules might judge sizes that the user does not
    // see.
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // The findings are compared as text with an empty list instead of being counted, so a failure
    // can show what was found.
    QCOMPARE(ScreenCheck::lines(ScreenCheck::check(form.get())), QStringList());
}

// Each row gives a change to a sound form, the rule that has to speak up and a piece of text that
// the finding has to mention. The functions are merely stored here; brokenForms() runs each on a
// fresh form that is not shown yet, so rows do not affect one another and may measure fonts but
// not rely on a finished layout.
void tst_screencheckrules::brokenForms_data()
{
    QTest::addColumn<Break>("breakIt");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("where");

    // The label keeps its text, size and place, so rules that look at geometry have nothing to
    // say. What is wrong can be seen only in the painted result, where letters and ground have one
    // colour.
    QTest::newRow("caption in its background colour") << Break([](QWidget* f) {
        find<QLabel>(f, "caption")
            ->setStyleSheet(
                QStringLiteral("background: rgb(14, 210, 226); color: rgb(14, 210, 226);"));
    }) << "text not drawn"
                                                      << "caption";
    QTest::newRow("caption covered by an opaque frame") << Break([](QWidget* f) {
        // Added last, the cover lies above the form's earlier children, and the filled background
        // makes it opaque. It spans y 10 to 55: the caption at 20 to 50 is hidden whole, while
        // "unit" at 60 stays clear, so that just one text is lost.
        auto* cover = new QWidget(f);
        cover->setObjectName(QStringLiteral("cover"));
        cover->setAutoFillBackground(true);
        cover->setGeometry(0, 10, 260, 45);
        cover->show();
    }) << "text not drawn"
                                                        << "caption";
    QTest::newRow("unit past the window edge")
        << Break([](QWidget* f) { find<QLabel>(f, "unit")->move(380, 60); }) << "outside parent"
        << "unit";
    QTest::newRow("caption wider than its label")
        << Break([](QWidget* f) { find<QLabel>(f, "caption")->resize(10, 30); }) << "text cut"
        << "caption";
    QTest::newRow("two lines in one line's height") << Break([](QWidget* f) {
        find<QLabel>(f, "caption")->setText(QStringLiteral("НАСТРОЙКИ\nКАНАЛА"));
        find<QLabel>(f, "caption")->resize(200, 16);
    }) << "text cut"
                                                    << "caption";
    QTest::newRow("caption at its button's edge") << Break([](QWidget* f) {
        // Two pixels more than the text's width leave about 1 px on each side of the centred
        // caption: nothing is cut, but the text stands against the edge.
        auto* b = find<QPushButton>(f, "cancel");
        b->resize(b->fontMetrics().horizontalAdvance(b->text()) + 2, 50);
    }) << "text crowded"
                                                  << "cancel";
    // The widget's font finds room; the sheet's thick border leaves the
    // caption as painted 2 px of it (the formula keyboard's "pow").
    QTest::newRow("caption ink at its border") << Break([](QWidget* f) {
        auto* b = find<QPushButton>(f, "cancel");
        // The border takes 6 px on each side, so of the 16 px added to the text's width 16 - 12 =
        // 4 remain, 2 px on each side. Reckoned from the widget's full width there would seem to
        // be 8 on each side, which is why this case needs the painted letters.
        b->setStyleSheet(QStringLiteral("border: 6px solid rgb(0, 0, 160); padding: 0px; "
                                        "background: white; color: black;"));
        // A sheet is applied when the widget is polished, normally on its first show. Forcing it
        // here makes the metrics on the next line those of the font the button will really be
        // drawn with.
        b->ensurePolished();
        b->resize(b->fontMetrics().horizontalAdvance(b->text()) + 16, 50);
    }) << "text crowded"
                                               << "cancel";
    QTest::newRow("last button past its list's contents") << Break([](QWidget* f) {
        auto* area = new QScrollArea(f);
        area->setObjectName(QStringLiteral("list"));
        area->setGeometry(200, 20, 190, 100);
        area->setStyleSheet(panelBar);
        auto* contents = new QWidget;
        // The contents end at 200 but the button goes from 170 to 220, so its last 20 px lie
        // beyond what the list can scroll to. The fault is in the list's extent, hence the finding
        // is expected at "list" and not at the button.
        contents->resize(150, 200);
        button(contents, "remove", QStringLiteral("УДАЛИТЬ"), QRect(10, 170, 130, 50));
        area->setWidget(contents);
        area->show();
    }) << "cut by its list"
                                                          << "list";
    // The setpoint dialog's delete button: 8 px under the edge, a scroll of
    // 16 px to see it.
    QTest::newRow("last button at the edge of a list that all but fits") << Break([](QWidget* f) {
        auto* area = new QScrollArea(f);
        area->setObjectName(QStringLiteral("list"));
        area->setGeometry(230, 70, 160, 100);
        // No frame, so that the view is the full 100 px. The button ends at 58 + 50 = 108, 8 px
        // under the edge, and the contents end at 116, which gives the 16 px of scrolling. Unlike
        // the row above, scrolling does reach the whole button.
        area->setFrameShape(QFrame::NoFrame);
        area->setStyleSheet(panelBar);
        auto* contents = new QWidget;
        contents->resize(120, 116);
        button(contents, "remove", QStringLiteral("УДАЛИТЬ"), QRect(5, 58, 110, 50));
        area->setWidget(contents);
        area->show();
    }) << "cut by its list"
                                                                         << "remove";
    QTest::newRow("calendar with Qt's own month steps") << Break([](QWidget* f) {
        // The form grows so that the calendar, which ends at x 750 and y 390, fits into it;
        // otherwise it would be reported as outside its parent and the row would fail for naming
        // the wrong thing.
        f->resize(760, 400);
        auto* calendar = new QCalendarWidget(f);
        calendar->setObjectName(QStringLiteral("calendar"));
        calendar->setGeometry(400, 10, 350, 380);
        calendar->show();
    }) << "touch target small"
                                                        << "month";
    // A calendar fitted with 30 px steps where its fields promise 40.
    QTest::newRow("calendar with 30 px month steps") << Break([](QWidget* f) {
        f->resize(760, 400);
        auto* calendar = new QCalendarWidget(f);
        calendar->setObjectName(QStringLiteral("calendar"));
        calendar->setGeometry(400, 10, 350, 380);
        // The tool buttons are children that the calendar makes for itself, so they are reached by
        // type. The minimum applies to all of them, and 30 px is just short of what
        // touchTargetsAFingerHits() shows to pass with 40.
        for (QToolButton* step : calendar->findChildren<QToolButton*>())
            step->setMinimumSize(30, 30);
        calendar->show();
    }) << "touch target small"
                                                     << "month";
    // Any family of the system's but the panel's.
    QTest::newRow("caption in a platform's font") << Break([](QWidget* f) {
        for (const QString& family : QFontDatabase().families())
            if (QFontInfo(QFont(family)).family() != QFontInfo(f->font()).family()) {
                find<QLabel>(f, "unit")->setFont(QFont(family, 10));
                break;
            }
    }) << "font not chosen"
                                                  << "unit";
    // At (150, 220) "cancel" shares a piece of 20 x 30 px with "ok", which ends at x 170 and y
    // 250.
    QTest::newRow("buttons over each other")
        << Break([](QWidget* f) { find<QPushButton>(f, "cancel")->move(150, 220); }) << "overlap"
        << "ok";
    // "ok" ends at 20 + 150 = 170 and "cancel" now starts there: no pixel is shared, but there is
    // no gap either. That tells this rule from "overlap".
    QTest::newRow("buttons touching")
        << Break([](QWidget* f) { find<QPushButton>(f, "cancel")->move(170, 200); }) << "touching"
        << "ok";
    QTest::newRow("captions 9 px apart in one column")
        << Break([](QWidget* f) { find<QLabel>(f, "unit")->move(11, 60); }) << "misaligned"
        << "caption";
    QTest::newRow("label of a missing picture") << Break([](QWidget* f) {
        // The picture is looked for in the working directory, which brokenForms() turns into one
        // without pictures, so the pixmap is null. Setting it also drops the label's text, leaving
        // nothing to see.
        find<QLabel>(f, "caption")->setPixmap(QPixmap(QStringLiteral("./hilim.png")));
    }) << "null picture"
                                                << "caption";
    QTest::newRow("icon of a missing file") << Break([](QWidget* f) {
        find<QPushButton>(f, "ok")->setIcon(QIcon(QStringLiteral("./left.png")));
    }) << "null picture"
                                            << "ok";
    QTest::newRow("key without caption or picture") << Break([](QWidget* f) {
        auto* b = find<QPushButton>(f, "ok");
        b->setText(QString());
        // An icon made from a null pixmap is itself null, so with its caption removed the button
        // has neither text nor icon. That makes it a "blank button", where the row before, whose
        // icon was given by file name, is a "null picture".
        b->setIcon(QIcon(QPixmap(QStringLiteral("/opt/backspace.png"))));
    }) << "blank button"
                                                    << "ok";
    QTest::newRow("movie of a missing file") << Break([](QWidget* f) {
        auto* l = find<QLabel>(f, "caption");
        // A label does not take ownership of its movie. The label is passed as the movie's parent
        // so that the two are deleted together.
        l->setMovie(new QMovie(QStringLiteral("./load2.gif"), QByteArray(), l));
    }) << "null picture"
                                             << "caption";
    // The picture is as wide as the label, 200 px, but 80 high in a label of 30, so 50 px of it
    // are lost in height alone.
    QTest::newRow("logo larger than its label")
        << Break([](QWidget* f) { find<QLabel>(f, "caption")->setPixmap(filled(200, 80)); })
        << "picture cropped"
        << "caption";
    QTest::newRow("picker's text under its arrow") << Break([](QWidget* f) {
        auto* combo = new QComboBox(f);
        combo->setObjectName(QStringLiteral("picker"));
        combo->addItem(QStringLiteral("Выбрать"));
        combo->setStyleSheet(QStringLiteral("QComboBox {color: white; background-color: rgb(91, "
                                            "119, 143);} QComboBox::drop-down {width: 40px;}"));
        // The field is 12 px wider than its text while the arrow takes 40 px of it, so the text
        // lacks at least 28 px. The width follows the measured text, which keeps the row true with
        // any font size.
        combo->setGeometry(
            250, 20, 12 + combo->fontMetrics().horizontalAdvance(QStringLiteral("Выбрать")), 40);
        combo->show();
    }) << "text cut"
                                                   << "picker";
    // A sheet that colours the field but leaves its border to the style:
    // the style keeps its own narrow arrow, the sheet's width does not take.
    QTest::newRow("date field's arrow a sliver") << Break([](QWidget* f) {
        auto* date = new QDateEdit(f);
        date->setObjectName(QStringLiteral("date"));
        // Gives the field one drop-down arrow in place of the two step arrows; the sheet's
        // ::drop-down rule and the arrow rule are about this one.
        date->setCalendarPopup(true);
        date->setStyleSheet(QStringLiteral("QDateEdit {color: black; background-color: rgb(230, "
                                           "230, 230);} QDateEdit::drop-down {width: 40px;}"));
        date->setGeometry(200, 100, 190, 40);
        date->show();
    }) << "arrow too small"
                                                 << "date";
    QTest::newRow("rows squeezed below their minimum") << Break([](QWidget* f) {
        auto* box = new QWidget(f);
        box->setObjectName(QStringLiteral("box"));
        // A fixed height of 40 px for three rows leaves about 13 px a row even before the layout's
        // margins and spacing, less than a check box's minimum. A layout inside a child widget
        // does not force that widget to grow, so the rows are squeezed. The expected "box/row"
        // fits whichever of the three is named.
        box->setGeometry(250, 20, 140, 40);
        auto* layout = new QVBoxLayout(box);
        for (const char* name : { "row1", "row2", "row3" }) {
            auto* row = new QCheckBox(QStringLiteral("Ошибка"), box);
            row->setObjectName(QLatin1String(name));
            layout->addWidget(row);
        }
        box->show();
    }) << "squeezed"
                                                       << "box/row";
    // The side caption of the first settings dialog: turquoise on turquoise
    // inside a border, so the label is not one colour.
    QTest::newRow("caption box holding its background only") << Break([](QWidget* f) {
        // Centred text keeps clear of the border, so the box holds two colours, the border's and
        // the ground's, and a test for a single colour would not see that the text is missing.
        auto* l = find<QLabel>(f, "caption");
        l->setAlignment(Qt::AlignCenter);
        l->setStyleSheet(QStringLiteral("color: rgb(14, 210, 226); background-color: rgb(14, 210, "
                                        "226); border: 3px solid black;"));
    }) << "caption empty"
                                                             << "caption";
    // The tile area's cached shadow after a tile went: the shadow stays
    // where the tile was.
    QTest::newRow("shadow of a tile no longer there") << Break([](QWidget* f) {
        auto* panel = new QWidget(f);
        panel->setObjectName(QStringLiteral("panel"));
        panel->setGeometry(250, 20, 140, 160);
        for (int row = 0; row < 2; ++row) {
            auto* tile = new QWidget(panel);
            tile->setObjectName(QStringLiteral("tile%1").arg(row + 1));
            tile->setAutoFillBackground(true);
            // Tiles of 65 px stand 75 px apart, at 10 and 85, so the shadow has 10 px of free
            // ground between them and round them to be drawn on.
            tile->setGeometry(10, 10 + row * 75, 120, 65);
        }
        cShadowFrame::attach(panel);
        panel->show();
        // Once the shadow is drawn the lower tile goes, and the
        // shadow does not hear of it.
        QTimer::singleShot(0, panel, [panel] {
            // Run from a timer of 0 ms, thus not before the event loop turns, which it first does
            // while brokenForms() waits for the window. The wait for a first rebuild matters: a
            // tile hidden before the shadow was drawn would leave no stray shadow. The panel is
            // the timer's context, so the call is dropped if the panel is gone.
            cShadowFrame* shadow = cShadowFrame::of(panel);
            (void)QTest::qWaitFor([shadow] { return shadow->rebuildCount() > 0; }, 5000);
            auto* tile = panel->findChild<QWidget*>(QStringLiteral("tile2"));
            // The filter goes first because hide() sends the tile an event, which the shadow would
            // otherwise get to see and could answer by drawing itself anew.
            tile->removeEventFilter(shadow);
            tile->hide();
        });
    }) << "stray shadow"
                                                      << "panel";
    QTest::newRow("white arrow on a white button") << Break([](QWidget* f) {
        auto* b = find<QPushButton>(f, "ok");
        b->setText(QString());
        QPixmap arrow(24, 24);
        // A new pixmap has undefined contents; made transparent first, it holds nothing but the
        // white triangle. The icon is therefore neither null nor empty, and it vanishes only
        // against the button's white ground.
        arrow.fill(Qt::transparent);
        QPainter p(&arrow);
        p.setBrush(Qt::white);
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygon({ QPoint(2, 12), QPoint(22, 2), QPoint(22, 22) }));
        // Painting has to end before the pixmap is copied into the icon, since a pixmap should not
        // be copied while a painter is active on it.
        p.end();
        b->setIcon(QIcon(arrow));
        // The same size as the pixmap, so the arrow is drawn unscaled and in its full size; what
        // hides it is the colour alone.
        b->setIconSize(QSize(24, 24));
        b->setStyleSheet(QStringLiteral("background-color: white; border: none;"));
    }) << "picture hidden"
                                                   << "ok";
    QTest::newRow("scroll bar thinner than a finger") << Break([](QWidget* f) {
        auto* area = new QScrollArea(f);
        area->setObjectName(QStringLiteral("list"));
        area->setGeometry(250, 20, 140, 100);
        area->setStyleSheet(QStringLiteral("QScrollBar:vertical {width: 10px;}"));
        auto* contents = new QWidget;
        // The contents are four times as high as the area, so the scroll bar is sure to appear,
        // and at 100 px they are narrow enough to need no horizontal one.
        contents->resize(100, 400);
        area->setWidget(contents);
        area->show();
    }) << "too small"
                                                      << "list";
    QTest::newRow("button lower than a finger")
        << Break([](QWidget* f) { find<QPushButton>(f, "cancel")->resize(150, 24); }) << "too small"
        << "cancel";
    QTest::newRow("picker that is only its arrow") << Break([](QWidget* f) {
        auto* combo = new QComboBox(f);
        combo->setObjectName(QStringLiteral("picker"));
        combo->setStyleSheet(QStringLiteral("QComboBox::drop-down {width: 40px;}"));
        // With an arrow of 40 px in a width of 44, 4 px are left for the chosen text. The box has
        // no items, so no cut text confuses the result.
        combo->setGeometry(250, 100, 44, 40);
        combo->show();
    }) << "picker no field"
                                                   << "picker";
    // A sheet whose field rule was dropped: no ground, no border.
    QTest::newRow("picker without a ground of its own") << Break([](QWidget* f) {
        auto* combo = new QComboBox(f);
        combo->setObjectName(QStringLiteral("picker"));
        combo->addItem(QStringLiteral("ЗА ДЕНЬ"));
        combo->setStyleSheet(QStringLiteral("QComboBox {border: none; background: transparent; "
                                            "color: black;} QComboBox::drop-down {width: 40px;}"));
        combo->setGeometry(200, 100, 190, 40);
        combo->show();
    }) << "picker no field"
                                                        << "picker";
    QTest::newRow("wrapped word wider than its label") << Break([](QWidget* f) {
        auto* l = find<QLabel>(f, "caption");
        l->setWordWrap(true);
        l->setText(QStringLiteral("PT101 ДАВЛЕНИЕ"));
        // Word wrap breaks between words, not inside one. A label 6 px narrower than its longest
        // word therefore cuts that word however many lines there are.
        l->resize(l->fontMetrics().horizontalAdvance(QStringLiteral("ДАВЛЕНИЕ")) - 6, 30);
    }) << "text cut"
                                                       << "caption";
    QTest::newRow("wrapped text taller than its label") << Break([](QWidget* f) {
        auto* l = find<QLabel>(f, "caption");
        l->setWordWrap(true);
        l->setText(QStringLiteral("НАСТРОЙКИ ПОДКЛЮЧЕНИЯ MODBUS MASTER"));
        // The reverse of the row above: 10 px more than the longest word means that no word is cut
        // in width. The first two words cannot share a line, so the text takes at least three, too
        // many for 30 px.
        l->resize(l->fontMetrics().horizontalAdvance(QStringLiteral("ПОДКЛЮЧЕНИЯ")) + 10, 30);
    }) << "text cut"
                                                        << "caption";
    QTest::newRow("header caption wider than its section") << Break([](QWidget* f) {
        auto* list = new QTableWidget(0, 2, f);
        list->setObjectName(QStringLiteral("list"));
        list->setGeometry(200, 20, 190, 120);
        list->setHorizontalHeaderLabels({ QStringLiteral("Время"), QStringLiteral("Дата") });
        list->verticalHeader()->hide();
        // The section is set 6 px narrower than its caption alone, before any margin of the
        // header. The table has no rows, so the header is the only place with text.
        list->setColumnWidth(0, list->fontMetrics().horizontalAdvance(QStringLiteral("Время")) - 6);
        list->show();
    }) << "text cut"
                                                           << "list";
    // An empty masked field shows its mask alone and passes.
    QTest::newRow("masked field showing its blanks") << Break([](QWidget* f) {
        auto* empty = new QLineEdit(f);
        empty->setObjectName(QStringLiteral("gateway"));
        empty->setInputMask(QStringLiteral("000.000.000.000"));
        empty->setGeometry(200, 100, 190, 40);
        auto* address = new QLineEdit(f);
        address->setObjectName(QStringLiteral("address"));
        address->setInputMask(QStringLiteral("000.000.000.000"));
        // Set after the mask so that the text is fitted into it. The mask has twelve places for
        // digits and this address uses six, which leaves six blanks between and after the digits.
        // The empty field beside it must not be named: brokenForms() fails on a finding about
        // "gateway".
        address->setText(QStringLiteral("192.0.2.2"));
        address->setGeometry(200, 150, 190, 40);
        empty->show();
        address->show();
    }) << "mask blanks"
                                                     << "address";
    QTest::newRow("page title wrapped onto a second line") << Break([](QWidget* f) {
        auto* l = label(f, "nameSubMenu", QStringLiteral("MODBUS MASTER"), QRect(230, 20, 10, 60));
        l->setWordWrap(true);
        // The label is made 10 px wide at first just to exist and then gets the width of its first
        // word and 10 px more. The second word cannot fit beside it and wraps. At 60 px the height
        // holds both lines, so no text is cut and the wrap itself is what the rule has to report.
        l->resize(l->fontMetrics().horizontalAdvance(QStringLiteral("MODBUS")) + 10, 60);
        l->show();
    }) << "title wrapped"
                                                           << "nameSubMenu";
    QTest::newRow("pickers of one row at different heights") << Break([](QWidget* f) {
        auto* right = new QWidget(f);
        right->setObjectName(QStringLiteral("right"));
        right->setGeometry(200, 100, 200, 90);
        for (auto* combo : { new QComboBox(f), new QComboBox(right) }) {
            // The parent tells the two apart. They are given different parents on purpose: the
            // right one stands at y 0 in a container at y 100, the left one at y 117 of the form.
            // Seen in one frame they are 17 px apart, which their own y values do not show.
            combo->setObjectName(combo->parentWidget() == f ? QStringLiteral("pickerLeft")
                                                            : QStringLiteral("pickerRight"));
            combo->addItem(QStringLiteral("ЦИФРА"));
            combo->setStyleSheet(QStringLiteral("QComboBox::drop-down {width: 40px;}"));
        }
        find<QComboBox>(f, "pickerLeft")->setGeometry(20, 117, 170, 40);
        find<QComboBox>(f, "pickerRight")->setGeometry(10, 0, 170, 40);
        right->show();
        find<QComboBox>(f, "pickerLeft")->show();
    }) << "pickers uneven"
                                                             << "picker";
    // A narrower field whose right edge stands elsewhere is another column.
    QTest::newRow("field column jumping at its third row") << Break([](QWidget* f) {
        // The fields "setpoint", "delay" and "hysteresis" all end at x 390 (200 + 190 and 254 +
        // 136), so they count as one column, in which the third starts 54 px late. The last field
        // ends at 260 and so belongs to another column, though it starts at 200.
        fields(f,
            { { "setpoint", QRect(200, 100, 190, 30) }, { "delay", QRect(200, 135, 190, 30) },
                { "hysteresis", QRect(254, 170, 136, 30) },
                { "unitField", QRect(200, 205, 60, 30) } });
    }) << "fields out of column"
                                                           << "hysteresis";
    // The counter dialog's state picker, 88 px in from the fields under it.
    QTest::newRow("first field 88 px in from its column") << Break([](QWidget* f) {
        // The picker ends at 288 + 102 = 390 like the two fields below it, so the three form a
        // column and its start is what differs. The finding has to mention "name", the field right
        // under the picker.
        fields(f,
            { { "state", QRect(288, 100, 102, 30) }, { "name", QRect(200, 135, 190, 30) },
                { "unit", QRect(200, 170, 190, 30) } });
    }) << "fields out of column"
                                                          << "name";
    QTest::newRow("standard buttons in English") << Break([](QWidget* f) {
        auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, f);
        box->setObjectName(QStringLiteral("box"));
        box->setGeometry(20, 110, 360, 60);
        // The buttons are made large enough for a finger so that their texts, which Qt supplies in
        // English when no translation is loaded, are what remains to be found.
        for (QAbstractButton* b : box->buttons())
            b->setMinimumSize(120, 40);
        box->show();
    }) << "english button"
                                                 << "box";
    // The counter dialog's "СБРОСИТЬ ЗНАЧЕНИЕ": a 40 px row, a box of the
    // style's 13 px.
    QTest::newRow("check box of the style's own box") << Break([](QWidget* f) {
        auto* box = new QCheckBox(QStringLiteral("СБРОСИТЬ ЗНАЧЕНИЕ"), f);
        box->setObjectName(QStringLiteral("needReset"));
        box->setGeometry(20, 110, 360, 40);
        box->show();
    }) << "touch target small"
                                                      << "needReset";
    // The fixation time's steps: two arrows stacked in a 40 px field.
    QTest::newRow("time field with stacked steps") << Break([](QWidget* f) {
        auto* time = new QTimeEdit(f);
        time->setObjectName(QStringLiteral("timeEdit"));
        time->setDisplayFormat(QStringLiteral("HH:mm"));
        time->setGeometry(20, 110, 200, 40);
        time->show();
    }) << "touch target small"
                                                   << "timeEdit";
    // With 107 px of height the list shows 19 px of the third row's 40. The text is centred in the
    // row, so the edge crosses the letters and not the free strip above or below them.
    QTest::newRow("last row cut through its text") << Break([](QWidget* f) {
        // Rows at 0, 44, 88: the edge at 110 runs through the third's
        // letters.
        rows(f, 107);
    }) << "row cut"
                                                   << "row3";
    // A list of lines (the journal's) whose edge runs through its last line.
    QTest::newRow("list line cut through its text") << Break([](QWidget* f) {
        auto* list = new QListWidget(f);
        list->setObjectName(QStringLiteral("journal"));
        list->setGeometry(200, 20, 190, 104);
        // Items of 40 px put the third one at 80 to 120, and the list's edge, a little over 100,
        // runs through its middle. The bar's sheet is added because this sheet is the list's own
        // and the scroll bar would else have the platform's look, a finding of another rule.
        list->setStyleSheet(QStringLiteral("QListWidget::item { height: 40px; }") + panelBar);
        for (int i = 1; i <= 6; ++i)
            list->addItem(QStringLiteral("Событие %1").arg(i));
        list->show();
    }) << "row cut"
                                                    << "journal";
    QTest::newRow("texts of two frames over each other") << Break([](QWidget* f) {
        for (int i = 0; i < 2; ++i) {
            auto* frame = new QFrame(f);
            frame->setObjectName(QStringLiteral("tagFrame%1").arg(i + 1));
            frame->setGeometry(200, 100 + 8 * i, 190, 40);
            // The C string from qPrintable() lives until the end of this statement, which is
            // enough because label() turns it into a QString during the call. The frames stand 8
            // px apart and are 40 high, so their texts collide although each label is alone in its
            // own parent.
            label(frame, qPrintable(QStringLiteral("tag%1").arg(i + 1)),
                QStringLiteral("Канал №%1").arg(i + 1), QRect(0, 0, 190, 40));
            frame->show();
        }
    }) << "texts overlap"
                                                         << "tag";
    // A plot's time labels side by side without a gap: "17.12.2617.12.26".
    QTest::newRow("tick labels of a plot without a gap") << Break([](QWidget* f) {
        QCustomPlot* plot = plotBeside(f, QRect(400, 100, 350, 90));
        auto ticker = QSharedPointer<QCPAxisTickerText>::create();
        for (int i = 0; i <= 12; ++i)
            ticker->addTick(i, QStringLiteral("17.12.26"));
        plot->xAxis->setTicker(ticker);
        // Half a unit of room at each end keeps all 13 labels inside the axis. They share at most
        // 350 px, under 27 px a label, and eight characters at 9 pt need more than that.
        plot->xAxis->setRange(-0.5, 12.5);
        plot->xAxis->setTickLabelFont(QFont(QStringLiteral("Open Sans"), 9));
        plot->replot();
        plot->show();
    }) << "texts overlap"
                                                         << "plot";
    QTest::newRow("name tags of a plot over each other") << Break([](QWidget* f) {
        QCustomPlot* plot = plotBeside(f, QRect(400, 20, 350, 170));
        tagAt(plot, QPointF(300, 40), QStringLiteral("Канал №1"));
        // Same right edge and 8 px lower: a line of bold 10 pt text is higher than that, so the
        // second tag lies partly on the first.
        tagAt(plot, QPointF(300, 48), QStringLiteral("Канал №2"));
        plot->replot();
        plot->show();
    }) << "texts overlap"
                                                         << "plot";
    QTest::newRow("arrow of a plot through its tag") << Break([](QWidget* f) {
        QCustomPlot* plot = plotBeside(f, QRect(400, 20, 350, 170));
        tagAt(plot, QPointF(330, 30), QStringLiteral("Канал №1"));
        // The tag's right edge is at 330 and its top at 30, so a start at (310, 38) is 20 px in
        // and 8 px down, among the letters. plotWithItsTextsApart() has the matching case where
        // the line starts below the text.
        lineAt(plot, QPointF(310, 38), QPointF(120, 120));
        plot->replot();
        plot->show();
    }) << "texts overlap"
                                                     << "plot";
    // A sheet that gives the width only: the platform's pale bar with
    // its arrow buttons.
    QTest::newRow("scroll bar in the platform's look") << Break([](QWidget* f) {
        // The height of 176 is four rows of 44, so the edge falls into the gap under the fourth
        // and cuts none. Eight rows need 352 px, so the bar shows, and its look is the one thing
        // wrong.
        rows(f, 176, 8, QStringLiteral("QScrollBar:vertical {width: 30px;}"));
    }) << "scroll bar style"
                                                       << "list";
    // The settings dialogs' sheet: a grey bar and a dark handle, but the
    // steps left to the style: one arrow shows at the end the handle is
    // away from.
    QTest::newRow("scroll bar with a leftover arrow") << Break([](QWidget* f) {
        rows(f, 176, 8,
            QStringLiteral("QScrollBar:vertical {width: 30px; background: rgb(179, 179, 179);} "
                           "QScrollBar::handle:vertical {background: rgb(77, 77, 77); "
                           "min-height: 50px;}"));
    }) << "scroll bar style"
                                                      << "list";
    QTest::newRow("scroll bar handle in its groove's grey") << Break([](QWidget* f) {
        // Of two rules with the same selector the later one wins, so this addition changes the
        // handle's colour and keeps the panel bar's width, height and missing arrows. 190 against
        // the groove's 179 is too close to tell the handle from it.
        rows(f, 176, 8,
            panelBar
                + QStringLiteral(
                    "QScrollBar::handle:vertical { background: rgb(190, 190, 190); }"));
    }) << "scroll bar style"
                                                            << "list";
    // The digital input dialog's list: its rows end at a third of what it
    // scrolls through.
    QTest::newRow("list scrolling into empty space") << Break([](QWidget* f) {
        QScrollArea* area = rows(f, 176, 3);
        // Three rows end at 3 * 44 = 132, so 368 of the 500 px are blank. The area leaves the size
        // of its contents alone, so the resize made after setWidget() holds.
        area->widget()->resize(100, 500);
    }) << "scrolls into blank"
                                                     << "list";
    // The archive's "ПЕРИОД" while it loads: disabled, its sheet's colours
    // for every state.
    QTest::newRow("disabled button in its enabled colours") << Break([](QWidget* f) {
        auto* b = find<QPushButton>(f, "cancel");
        // This replaces the sheet from button() together with its :disabled rule. Declarations
        // without a selector apply to every state, so the button keeps its turquoise when it is
        // switched off below.
        b->setStyleSheet(QStringLiteral(
            "color: rgb(14, 210, 226); background-color: rgb(240, 240, 240); border: none;"));
        b->setEnabled(false);
    }) << "disabled drawn enabled"
                                                            << "cancel";
    // The modelling page's "ВКЛ": a plain push button among the panel's.
    QTest::newRow("platform's push button")
        << Break([](QWidget* f) { find<QPushButton>(f, "ok")->setStyleSheet(QString()); })
        << "platform button"
        << "ok";
    // The marker entry's number box: steps of 40 x 40 by its sheet in a box
    // the layout keeps at its 33 px.
    QTest::newRow("number box lower than its sheet's steps")
        << Break([](QWidget* f) { stepsBox(f, "value", QSize(40, 40), QRect(20, 110, 338, 33)); })
        << "smaller than its sheet"
        << "value";
    // A step 40 px wide but 20 high: a finger needs both sides.
    QTest::newRow("steps wide but low")
        << Break([](QWidget* f) { stepsBox(f, "value", QSize(40, 20), QRect(20, 110, 338, 40)); })
        << "touch target small"
        << "value";
    // The counters page's cells: the time 1 px from its green cell's edge.
    QTest::newRow("text 1 px from its cell's edge") << Break([](QWidget* f) {
        // No indent is set, so the text starts at the very edge of the coloured cell.
        // textsWithTheirMargin() uses the same cell with an indent of 6 and expects no finding.
        auto* cell = label(f, "cell", QStringLiteral("2026_12_17-00_00"), QRect(20, 110, 250, 40));
        cell->setStyleSheet(
            QStringLiteral("QLabel { background-color: rgb(13, 163, 140); color: white; }"));
        cell->show();
    }) << "text at its edge"
                                                    << "cell";
    // The polar diagram's "100%" at the window's left edge.
    QTest::newRow("text at the window's edge") << Break([](QWidget* f) {
        label(f, "axis", QStringLiteral("100%"), QRect(0, 110, 60, 30))->show();
    }) << "text at its edge"
                                               << "axis";
    QTest::newRow("field's text running to its edge") << Break([](QWidget* f) {
        auto* edit = new QLineEdit(QStringLiteral("замена термопары на втором вводе"), f);
        edit->setObjectName(QStringLiteral("note"));
        edit->setGeometry(20, 110, 120, 40);
        // With the cursor at the end the field would scroll and show the last part of the note. At
        // 0 it shows the start, and the text runs on past the right edge.
        edit->setCursorPosition(0);
        edit->show();
    }) << "text at its edge"
                                                      << "note";
    // Time labels 2 px apart: not touching, but closer than a letter.
    QTest::newRow("tick labels of a plot closer than a letter") << Break([](QWidget* f) {
        QCustomPlot* plot = plotBeside(f, QRect(400, 100, 350, 90));
        // Leaves the time labels under the plot as the only tick labels, so that the finding is
        // about their distance.
        plot->yAxis->setTickLabels(false);
        const QFont font(QStringLiteral("Open Sans"), 9);
        plot->xAxis->setTickLabelFont(font);
        plot->xAxis->setRange(0, 100);
        // Laid out at its size now, as it will be shown.
        plot->setViewport(QRect(0, 0, 350, 90));
        plot->replot();
        // Ticks a label's width and 2 px apart, in the axis's units.
        const int width = QFontMetrics(font)
                              .boundingRect(QRect(), Qt::TextDontClip | Qt::AlignCenter,
                                  QStringLiteral("17.12.26"))
                              .width();
        // Axis units for one pixel, taken from the layout of the replot above; before that the
        // axis would have no size to convert with. For example, an axis 300 px long over 100 units
        // has 3 px a unit, so this is 1/3.
        const double perPixel = 1.0 / (plot->xAxis->coordToPixel(1) - plot->xAxis->coordToPixel(0));
        auto ticker = QSharedPointer<QCPAxisTickerText>::create();
        // Labels are centred on their ticks, so ticks a label's width and 2 px apart leave 2 px
        // between neighbours. With labels 50 px wide and 1/3 unit a pixel the step is 52 / 3 =
        // 17.3 units, and the ticks stand at 20, 37.3, 54.7 and 72, inside the range of 100.
        for (int i = 0; i < 4; ++i)
            ticker->addTick(20 + i * (width + 2) * perPixel, QStringLiteral("17.12.26"));
        // The new ticks are drawn by the replot that follows. The range must stay as it was when
        // the pixels were converted, or the 2 px would no longer be 2 px.
        plot->xAxis->setTicker(ticker);
        plot->replot();
        plot->show();
    }) << "texts overlap"
                                                                << "plot";
    QTest::newRow("standard button with the platform's icon") << Break([](QWidget* f) {
        auto* box = new QDialogButtonBox(QDialogButtonBox::Yes, f);
        box->setObjectName(QStringLiteral("box"));
        box->setGeometry(20, 110, 360, 60);
        QAbstractButton* yes = box->button(QDialogButtonBox::Yes);
        // A text of its own keeps this row apart from the one about English buttons; what is left
        // of the platform is the icon.
        yes->setText(QStringLiteral("Да"));
        yes->setMinimumSize(120, 40);
        yes->setIcon(yes->style()->standardIcon(QStyle::SP_DialogYesButton));
        // Some styles have no icon for this button. A plain 16 px picture stands in then, so that
        // the button carries an icon under any style.
        if (yes->icon().isNull())
            yes->setIcon(QIcon(filled(16, 16)));
        box->show();
    }) << "box by the platform"
                                                              << "box";
}

// Runs once for each row of the table: a sound form is broken, shown, checked and then judged
// twice. The expected finding must be there, and no finding may be about something else; the
// second part is what keeps a rule from blaming widgets that are in order.
void tst_screencheckrules::brokenForms()
{
    QFETCH(Break, breakIt);
    QFETCH(QString, rule);
    QFETCH(QString, where);
    TempRoot root; // no pictures in the working directory
    auto form = soundForm();
    // Before the form is shown, so that the changed widgets are polished and laid out with the
    // rest and the check sees the state a user would.
    breakIt(form.get());
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // What the break does once shown has run.
    QCoreApplication::sendPostedEvents();
    // Lets pending layout requests, repaints and timers finish, such as the one in the shadow row
    // that hides a tile after the show.
    QCoreApplication::processEvents();
    const QList<ScreenCheck::Finding> found = ScreenCheck::check(form.get());
    const QStringList lines = ScreenCheck::lines(found);
    // One match is enough; the message lists all findings, so a failed row shows what the rules
    // said instead.
    QVERIFY2(!ScreenCheck::matching(found, rule, where).isEmpty(), qPrintable(lines.join("\n")));
    // Only the broken part is named.
    for (const ScreenCheck::Finding& f : found) {
        // The expected text may stand in the finding's place or in its detail, as with two widgets
        // that lie over each other, where one is the place and the other may be in the detail.
        // Findings about the helpers "cover" and "box" are let through because the break itself
        // brought them in; one about "unit" in the caption's row fails the test.
        const bool known = f.where.contains(where) || f.detail.contains(where)
            || f.where == QLatin1String("cover") || f.where.startsWith(QLatin1String("box"));
        QVERIFY2(known, qPrintable(f.text()));
    }
}

void tst_screencheckrules::hiddenWidgetsAndScrolledContents()
{
    // A hidden widget is not judged for its place or text; nor is a form
    // larger than its parent judged outside when it is a scroll area's content.
    auto form = soundForm();
    // The same move that brokenForms_data() uses for "outside parent", here followed by hide().
    // The place is as wrong as there, so an empty result shows that being hidden is what exempts
    // the label.
    find<QLabel>(form.get(), "unit")->move(380, 60);
    find<QLabel>(form.get(), "unit")->hide();
    auto* area = new QScrollArea(form.get());
    area->setGeometry(250, 20, 140, 100);
    area->setStyleSheet(panelBar);
    auto* contents = new QWidget;
    contents->resize(100, 1000);
    // At y 900 this row lies far below the 100 px view, which is normal for contents that scroll.
    // The next label spans y 80 to 110 and is crossed by the list's edge, but its text is aligned
    // to the top and ends above it: an edge through the empty part of a label is no cut row.
    label(contents, "row", QStringLiteral("Ошибка"), QRect(0, 900, 100, 30));
    // Half out of the list below its text.
    label(contents, "halfShown", QStringLiteral("Ошибка"), QRect(0, 80, 100, 30))
        ->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    area->setWidget(contents);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QCOMPARE(ScreenCheck::lines(ScreenCheck::check(form.get())), QStringList());
}

void tst_screencheckrules::movieOfAHiddenLabel()
{
    // The busy animation waits hidden: its movie must load all the same.
    TempRoot root;
    auto form = soundForm();
    auto* load = label(form.get(), "load", QString(), QRect(250, 20, 140, 100));
    load->setMovie(new QMovie(QStringLiteral("./load2.gif"), QByteArray(), load));
    // Hidden on purpose and with nothing else wrong, so the comparison below asks for exactly one
    // finding. It also shows that the exemption for hidden widgets covers place and text but not a
    // picture that fails to load.
    load->hide();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    const QStringList lines = ScreenCheck::lines(ScreenCheck::check(form.get()));
    QCOMPARE(lines, QStringList { QStringLiteral("null picture load: movie \"./load2.gif\"") });
}

void tst_screencheckrules::declaredWindowSize()
{
    auto form = soundForm();
    form->resize(1286, 930);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    ScreenCheck::Options options;
    // Only the height is off, 930 against 824. The whole list is compared here, so with a declared
    // size the window is measured against that alone and is not also reported as outside the
    // panel.
    options.window = QSize(1286, 824);
    QCOMPARE(ScreenCheck::lines(ScreenCheck::check(form.get(), options)),
        QStringList { QStringLiteral("window size form: 1286x930, its form 1286x824") });
    // Without a declared size a window wider than the panel is outside it.
    QCOMPARE(
        ScreenCheck::lines(ScreenCheck::matching(ScreenCheck::check(form.get()), "outside window")),
        QStringList { QStringLiteral("outside window form: 1286x930 on the panel") });
}

void tst_screencheckrules::centredTextsAreNotMisaligned()
{
    // A header at the left over a message centred in a box 10 px further in:
    // the message's text does not start at its box's edge.
    auto form = soundForm();
    // Ten pixels off the caption's x 20, more than the 9 px that brokenForms_data() expects to be
    // reported. The centring is the one difference that lets it pass.
    find<QLabel>(form.get(), "unit")->move(30, 60);
    find<QLabel>(form.get(), "unit")->setAlignment(Qt::AlignCenter);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QCOMPARE(ScreenCheck::lines(ScreenCheck::check(form.get())), QStringList());
}

void tst_screencheckrules::fieldsOfTwoGroupBoxesAreTwoColumns()
{
    // Two framed groups one under the other, their fields ending on one
    // edge but starting where each group's captions end.
    auto form = soundForm();
    // The number beside each rectangle is where the field starts within its box. The second box
    // ends at y 210.
    const QList<QPair<QRect, int>> groups { { QRect(20, 100, 370, 50), 173 },
        { QRect(20, 160, 370, 50), 197 } };
    for (const auto& g : groups) {
        auto* box = new QGroupBox(form.get());
        box->setGeometry(g.first);
        auto* edit = new QLineEdit(box);
        // The width is worked out from the start so that both fields end at 360 in their box: 173
        // + 187 and 197 + 163. The boxes share x 20, so the right edges line up in the form while
        // the left ones differ by 24 px, which within one parent would be a column out of line.
        edit->setGeometry(g.second, 10, 360 - g.second, 30);
        box->show();
    }
    // The second box reaches down to y 210, so the buttons leave their usual y 200, where they
    // would lie on it.
    find<QPushButton>(form.get(), "ok")->move(20, 250);
    find<QPushButton>(form.get(), "cancel")->move(200, 250);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QVERIFY(ScreenCheck::matching(ScreenCheck::check(form.get()), "fields out of column", "")
                .isEmpty());
}

// The points are the size the title is shown in; the size it ought to have, 14, is the same for
// each row and is set in givenTextSize(). The last column holds the exact lines expected, empty
// where the title is in order.
void tst_screencheckrules::givenTextSize_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("points");
    QTest::addColumn<QStringList>("found");
    // The menu's title in its 180 px box: fitted down to 9 pt before its
    // frame was shown, though 14 pt fits.
    QTest::newRow("fits at its size")
        << QStringLiteral("НАСТРОЙКИ") << 9
        << QStringList { QStringLiteral("text too small nameSubMenu: \"НАСТРОЙКИ\" in 9 pt, "
                                        "fits in 180 px at its 14 pt") };
    QTest::newRow("at its size") << QStringLiteral("НАСТРОЙКИ") << 14 << QStringList();
    QTest::newRow("two lines that fit")
        << QStringLiteral("MODBUS\nКАНАЛЫ") << 10
        << QStringList { QStringLiteral("text too small nameSubMenu: \"MODBUS\nКАНАЛЫ\" in "
                                        "10 pt, fits in 180 px at its 14 pt") };
    // Too wide at 14 pt: smaller is the fit, not a fault.
    QTest::newRow("too wide at its size")
        << QStringLiteral("ГРУППОВАЯ НАСТРОЙКА КАНАЛОВ") << 9 << QStringList();
}

void tst_screencheckrules::givenTextSize()
{
    QFETCH(QString, text);
    QFETCH(int, points);
    QFETCH(QStringList, found);
    auto form = soundForm();
    // The title ends at y 380, below the form's usual 300, so the form has to grow first.
    form->resize(400, 400);
    QLabel* title = label(form.get(), "nameSubMenu", text, QRect(200, 280, 180, 100));
    title->setAlignment(Qt::AlignCenter);
    title->setFont(QFont(QStringLiteral("Open Sans"), points));
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    ScreenCheck::Options options;
    // Sizes are given by object name. The form's other texts have none here and so are not held to
    // 14 pt although they are drawn in 10.
    options.pointSizes.insert(QStringLiteral("nameSubMenu"), 14);
    // Filtered to the one rule, so what others may say about a long title in a box of 180 px does
    // not decide this test.
    QCOMPARE(ScreenCheck::lines(
                 ScreenCheck::matching(ScreenCheck::check(form.get(), options), "text too small")),
        found);
}

void tst_screencheckrules::touchTargetsAFingerHits()
{
    // What the rule asks for: a 40 px box, steps of 40 x 40 beside the
    // value, a calendar's steps and days of 40.
    auto form = soundForm();
    // Room for the calendar, which ends at x 750 and y 410.
    form->resize(760, 420);
    auto* box = new QCheckBox(QStringLiteral("СБРОСИТЬ ЗНАЧЕНИЕ"), form.get());
    box->setObjectName(QStringLiteral("needReset"));
    box->setStyleSheet(QStringLiteral("QCheckBox::indicator { width: 40px; height: 40px; }"));
    box->setGeometry(20, 100, 360, 44);
    auto* spin = new QSpinBox(form.get());
    spin->setObjectName(QStringLiteral("steps"));
    // The steps stand at the two sides rather than one above the other, since two steps of 40 px
    // stacked would need a field of 80. The paddings keep the value out from under them and leave
    // it 120 of the 200 px.
    spin->setStyleSheet(QStringLiteral(
        "QSpinBox { padding-left: 40px; padding-right: 40px; }"
        "QSpinBox::up-button { subcontrol-origin: border; subcontrol-position: right; width: "
        "40px; height: 40px; }"
        "QSpinBox::down-button { subcontrol-origin: border; subcontrol-position: left; width: "
        "40px; height: 40px; }"));
    spin->setGeometry(20, 150, 200, 40);
    auto* calendar = new QCalendarWidget(form.get());
    calendar->setObjectName(QStringLiteral("calendar"));
    calendar->setGeometry(400, 10, 350, 400);
    // The passing side of the row with 30 px steps: same calendar, same way of reaching its inner
    // buttons, 40 px in place of 30.
    for (QToolButton* step : calendar->findChildren<QToolButton*>())
        step->setMinimumSize(40, 40);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    const QList<ScreenCheck::Finding> found = ScreenCheck::check(form.get());
    QCOMPARE(ScreenCheck::lines(ScreenCheck::matching(found, "touch target small")), QStringList());
    QCOMPARE(ScreenCheck::lines(ScreenCheck::matching(found, "too small")), QStringList());
}

void tst_screencheckrules::plotWithItsTextsApart()
{
    // A plot's own ticks, a tag at its right edge and an arrow that starts
    // beside the tag.
    auto form = soundForm();
    QCustomPlot* plot = plotBeside(form.get(), QRect(400, 20, 350, 250));
    plot->xAxis->setRange(0, 3600);
    plot->yAxis->setRange(0, 100);
    tagAt(plot, QPointF(330, 30), QStringLiteral("Канал №1"));
    // The start is 30 px below the tag's top, so the line passes under the letters, and from there
    // it runs down and to the left. In the row that fails it starts 8 px below the top.
    lineAt(plot, QPointF(320, 60), QPointF(120, 120));
    plot->replot();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // Compared without a filter, so the axes' own tick labels have to pass as well, and so does
    // the widened form round the plot.
    QCOMPARE(ScreenCheck::lines(ScreenCheck::check(form.get())), QStringList());
}

void tst_screencheckrules::boxOfItsOwnWidth_data()
{
    QTest::addColumn<int>("textWidth");
    QTest::addColumn<bool>("found");
    // Qt's own width: half the screen, whatever the screen.
    QTest::newRow("width left to Qt") << 0 << true;
    QTest::newRow("text of a width of its own") << 460 << false;
}

void tst_screencheckrules::boxOfItsOwnWidth()
{
    QFETCH(int, textWidth);
    QFETCH(bool, found);
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Ошибка!"),
        QStringLiteral("Недостаточно прав для выполнения данной операции. Обратитесь к "
                       "администратору прибора или войдите под другим пользователем."),
        QMessageBox::Ok);
    box.setObjectName(QStringLiteral("box"));
    box.setFont(QFont(QStringLiteral("Open Sans"), 12));
    // Zero means that the box is left as Qt makes it. Otherwise the width goes to the label that
    // Qt names qt_msgbox_label inside the box, since the box sizes itself by its contents and a
    // size set on the box would not last.
    if (textWidth)
        box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->setMinimumWidth(textWidth);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    const QStringList lines = ScreenCheck::lines(
        ScreenCheck::matching(ScreenCheck::check(&box), "box by the platform"));
    // True when the outcome is the expected one: with a finding expected the list must not be
    // empty, and without one it must be. The box's width is part of the message because it depends
    // on the screen.
    QVERIFY2(lines.isEmpty() != found,
        qPrintable(QStringLiteral("%1 px: ").arg(box.width()) + lines.join(QLatin1Char('\n'))));
}

void tst_screencheckrules::sampleShownFirst()
{
    // The math dialog's result shows its form's "1.23" until the first
    // result; its caption keeps its form's text; the clock was set as it
    // opened and ticks on. The steel archive's temperature says "Нет данных"
    // until a measurement is read: true until then.
    auto form = soundForm();
    auto* result
        = label(form.get(), "labelResultFormula", QStringLiteral("1.23"), QRect(200, 20, 190, 30));
    auto* clock
        = label(form.get(), "date_time", QStringLiteral("14:30:00"), QRect(200, 60, 190, 30));
    auto* temperature
        = label(form.get(), "steelTemp", QStringLiteral("Нет данных"), QRect(200, 100, 190, 30));
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // Maps an object's name to its text in a form. It is a multi-hash because several forms may
    // use the same name for different texts.
    QMultiHash<QString, QString> forms;
    forms.insert(QStringLiteral("labelResultFormula"), QStringLiteral("1.23"));
    forms.insert(QStringLiteral("caption"), QStringLiteral("Канал"));
    forms.insert(QStringLiteral("date_time"), QStringLiteral("08:40:12\n12.12.2017"));
    forms.insert(QStringLiteral("steelTemp"), QStringLiteral("Нет данных"));
    // Taken while the labels still show their first texts; it has to come before the changes
    // below, as it is what they are compared with.
    const ScreenCheck::FirstLook look = ScreenCheck::firstLook(form.get());
    // Nothing has changed yet, so nothing is reported, though the result already shows its form's
    // text: a text that stays may well be the one intended.
    QCOMPARE(ScreenCheck::lines(ScreenCheck::sampleShown(form.get(), look, forms)), QStringList());
    result->setText(QStringLiteral("10.600000"));
    clock->setText(QStringLiteral("14:30:01"));
    temperature->setText(QStringLiteral("1602.40"));
    // Three labels have changed, and one is reported. The result first showed "1.23", its form's
    // text, and then a number. The clock's first text was not its form's. The temperature's was,
    // but it is a statement and not a sample value. The caption has its form's text and did not
    // change.
    QCOMPARE(ScreenCheck::lines(ScreenCheck::sampleShown(form.get(), look, forms)),
        QStringList { QStringLiteral("sample shown first labelResultFormula: \"1.23\", its "
                                     "form's text, until \"10.600000\"") });
}

void tst_screencheckrules::textsOfTheForms()
{
    // A widget's own text, not its list's items' nor a property of another
    // name; forms in a build folder are not the program's.
    TempRoot root;
    // The "1.23" in here is a placeholder that each written file replaces with its own name. The
    // form has one case of each kind: a label's text, a window title, the text of a picker's item
    // and a text with an escaped character.
    const QString form = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ui version=\"4.0\"><class>dialog</class>"
        "<widget class=\"QDialog\" name=\"dialog\"><property name=\"windowTitle\"><string>"
        "НАСТРОЙКА</string></property><layout class=\"QGridLayout\" name=\"grid\"><item row=\"0\" "
        "column=\"0\"><widget class=\"QLabel\" name=\"labelResultFormula\"><property "
        "name=\"text\"><string>1.23</string></property></widget></item><item row=\"1\" "
        "column=\"0\"><widget class=\"QComboBox\" name=\"picker\"><item><property "
        "name=\"text\"><string>ОТКЛЮЧЕН</string></property></item></widget></item><item "
        "row=\"2\" column=\"0\"><widget class=\"QLabel\" name=\"unit\"><property "
        "name=\"text\"><string>мА &amp; В</string></property></widget></item></layout>"
        "</widget></ui>");
    for (const QString& name :
        { QStringLiteral("GUI/dialog.ui"), QStringLiteral("build/old.ui") }) {
        // The file can be created only in a folder that exists, and the temporary root starts
        // without these two.
        QVERIFY(QDir(root.path()).mkpath(QFileInfo(root.file(name)).path()));
        QFile file(root.file(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // With its own path as the text, each file can be told from the other in the result. The
        // file is closed at the end of each turn, when it goes out of scope, so it is complete
        // before formTexts() reads the folder.
        file.write(QString(form).replace(QStringLiteral("1.23"), name).toUtf8());
    }
    const QMultiHash<QString, QString> texts = ScreenCheck::formTexts(root.path());
    // One value and not two: "build/old.ui" holds the same label, so a second entry would mean
    // that the build folder was read.
    QCOMPARE(texts.values(QStringLiteral("labelResultFormula")),
        QStringList { QStringLiteral("GUI/dialog.ui") });
    // The escaped ampersand comes back as a plain one, that is, as the program shows it; compared
    // raw, it would never match a label's text.
    QCOMPARE(texts.values(QStringLiteral("unit")), QStringList { QStringLiteral("мА & В") });
    QCOMPARE(texts.values(QStringLiteral("picker")), QStringList());
    QCOMPARE(texts.values(QStringLiteral("dialog")), QStringList());
}

void tst_screencheckrules::buttonsInThePanelsLook()
{
    // A disabled button greyed by its sheet, a box's standard buttons (the
    // platform's, judged as boxes) and a button drawn by its own sheet.
    auto form = soundForm();
    // Keeps the sheet from button(), whose :disabled rule turns the text grey. In
    // brokenForms_data() the same button gets a sheet without that rule and is reported.
    find<QPushButton>(form.get(), "cancel")->setEnabled(false);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok, form.get());
    box->setObjectName(QStringLiteral("box"));
    box->setGeometry(20, 110, 360, 60);
    box->button(QDialogButtonBox::Ok)->setText(QStringLiteral("ОК"));
    box->button(QDialogButtonBox::Ok)->setMinimumSize(120, 40);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    const QList<ScreenCheck::Finding> found = ScreenCheck::check(form.get());
    // Two rules are asked by name, since the box's button has the platform's look on purpose and
    // may give rise to findings of other rules.
    QCOMPARE(
        ScreenCheck::lines(ScreenCheck::matching(found, "disabled drawn enabled")), QStringList());
    QCOMPARE(ScreenCheck::lines(ScreenCheck::matching(found, "platform button")), QStringList());
}

void tst_screencheckrules::fieldsAtTheirSheetsSize()
{
    // The marker entry's number box at its 40 px, steps of 40 x 40.
    auto form = soundForm();
    // 40 px high where the broken row has 33, all else being equal: the steps of 40 x 40 now fit,
    // and both the rule on the sheet's size and the one on touch targets must be content.
    stepsBox(form.get(), "value", QSize(40, 40), QRect(20, 110, 338, 40));
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    const QList<ScreenCheck::Finding> found = ScreenCheck::check(form.get());
    QCOMPARE(
        ScreenCheck::lines(ScreenCheck::matching(found, "smaller than its sheet")), QStringList());
    QCOMPARE(ScreenCheck::lines(ScreenCheck::matching(found, "touch target small")), QStringList());
}

void tst_screencheckrules::textsWithTheirMargin()
{
    // The counters page's cell with its text 6 px in, and a field showing
    // the start of a long note with the field's own margin.
    auto form = soundForm();
    auto* cell
        = label(form.get(), "cell", QStringLiteral("2026_12_17-00_00"), QRect(20, 110, 250, 40));
    cell->setStyleSheet(
        QStringLiteral("QLabel { background-color: rgb(13, 163, 140); color: white; }"));
    // The indent is the whole difference from the cell that is reported in brokenForms_data(),
    // where the text starts at the edge.
    cell->setIndent(6);
    auto* edit = new QLineEdit(QStringLiteral("нет"), form.get());
    edit->setObjectName(QStringLiteral("note"));
    edit->setGeometry(20, 155, 120, 40);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QCOMPARE(ScreenCheck::lines(
                 ScreenCheck::matching(ScreenCheck::check(form.get()), "text at its edge")),
        QStringList());
}

void tst_screencheckrules::lowerEdgeThroughTheLastRowOfLetters_data()
{
    QTest::addColumn<int>("below"); // the edge's row counted from the text's last inked row
    QTest::addColumn<bool>("cut");
    // The lowest row of the letters hidden: a word that reads as another.
    QTest::newRow("last inked row hidden") << 0 << true;
    QTest::newRow("edge under the letters") << 1 << false;
}

void tst_screencheckrules::lowerEdgeThroughTheLastRowOfLetters()
{
    QFETCH(int, below);
    QFETCH(bool, cut);
    auto form = soundForm();
    // The third row's letters against the list's lower edge.
    QScrollArea* area = rows(form.get(), 150);
    auto* third = area->widget()->findChild<QLabel*>(QStringLiteral("row3"));
    // Measured and not assumed, because where the letters end depends on the font and its
    // rendering. The rows count from the label's top, not from the list's.
    const QPair<int, int> ink = inkRows(third);
    // Rejects the -1 that inkRows() gives for a label without visible letters, and a band too thin
    // to be a line of text; the heights below would mean nothing with either.
    QVERIFY(ink.first > 0 && ink.second > ink.first + 4);
    // The third row starts at 2 * 44 = 88. If its last inked row is 25, that is row 113 of the
    // contents. A height of 113 shows rows 0 to 112 and hides it, while 114 just shows it.
    area->resize(area->width(), 88 + ink.second + below);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // Makes sure that the edge is where it was reckoned: a frame or a horizontal scroll bar would
    // take height from the view. The contents are 100 px wide and the vertical bar leaves 120, so
    // none is needed.
    QCOMPARE(area->viewport()->height(), 88 + ink.second + below);
    QCOMPARE(
        !ScreenCheck::matching(ScreenCheck::check(form.get()), "row cut", "row3").isEmpty(), cut);
}

void tst_screencheckrules::screenAlikeOnTwoRuns()
{
    // The marker entry's title as two runs showed it, its clock ticking in
    // between: the clock is no difference, the title is.
    auto form = soundForm();
    QLabel* title = label(
        form.get(), "title", QStringLiteral("НАСТРОЙКА МЕТКИ № 7"), QRect(20, 100, 360, 30));
    QLabel* clock = label(
        form.get(), "clock", QStringLiteral("22:05:09\n17.12.2026"), QRect(20, 140, 200, 50));
    auto* live = label(form.get(), "live", QStringLiteral("4.12"), QRect(240, 140, 100, 30));
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // The live value is handed over to be left out, as its text gives no hint that it will change.
    // The clock is not in the list, so it has to be recognised without help.
    const QImage first = ScreenCheck::steady(form.get(), { live });
    clock->setText(QStringLiteral("22:05:10\n17.12.2026"));
    live->setText(QStringLiteral("4.13"));
    QCoreApplication::processEvents();
    // An empty rectangle means that the pictures are alike, although the clock and the live value
    // have both changed since the first.
    QCOMPARE(ScreenCheck::difference(first, ScreenCheck::steady(form.get(), { live })), QRect());
    title->setText(QStringLiteral("НАСТРОЙКА МЕТКИ № 1"));
    QCoreApplication::processEvents();
    const QRect unlike = ScreenCheck::difference(first, ScreenCheck::steady(form.get(), { live }));
    QVERIFY(!unlike.isEmpty());
    // The title's own geometry bounds the difference. A part outside it would mean that the clock
    // or the live value had got into the comparison after all.
    QVERIFY2(QRect(20, 100, 360, 30).contains(unlike),
        qPrintable(QStringLiteral("%1,%2 %3x%4")
                       .arg(unlike.x())
                       .arg(unlike.y())
                       .arg(unlike.width())
                       .arg(unlike.height())));
}

QTEST_MAIN(tst_screencheckrules)
#include "tst_screencheckrules.moc"
