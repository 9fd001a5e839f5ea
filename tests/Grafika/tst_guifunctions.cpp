/*
 * Checks the helpers that fit fonts, scroll bars and page stacks to the panel's screens. The font
 * tests build a 12-point label of chosen size, run adjustText() on it and read the font back, so
 * each label's geometry decides whether width or height is the limit. The scroll bar test grabs
 * the drawn bar and samples pixels under several style sheets. The remaining tests cover finding
 * the main window by object name and a stack whose size hint follows its current page.
 */
#include "Grafika/guiFunctions.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtTest>

class tst_guifunctions : public QObject
{
    Q_OBJECT

private slots:
    void widthScaling_data();
    void widthScaling();
    void heightOnlyShrinks();
    void emptyTextOnlyHeight();
    void referenceCells();
    void pixelSizedFont();
    void mainWindowLookup();
    void touchScrollBarUnderAnySheet_data();
    void touchScrollBarUnderAnySheet();
    void stackAsTallAsItsPage();
};

namespace {
// The point size is set explicitly, so expectations such as 12 or 24 do not depend on the
// platform's default font. The label has no parent, and the caller must delete it.
QLabel* makeLabel(const QString& text, int width, int height, qreal points = 12)
{
    auto* label = new QLabel(text);
    QFont f = label->font();
    f.setPointSizeF(points);
    label->setFont(f);
    label->setGeometry(0, 0, width, height);
    return label;
}
// Measures with the font the widget has at the moment, so the result changes once adjustText() has
// run.
qreal textWidth(QWidget* w, const QString& text)
{
    return QFontMetricsF(w->font()).horizontalAdvance(text);
}
} // namespace

void tst_guifunctions::widthScaling_data()
{
    QTest::addColumn<qreal>("ratio"); // widget width / text width
    QTest::addColumn<bool>("changes");
    // At 12 points a ratio of 2 gives 24 and a ratio of 0.5 gives 6. At 1.11 and 1.2 the text
    // already fits with little room to spare, and the size must stay at 12.
    QTest::newRow("twice as wide grows") << 2.0 << true;
    QTest::newRow("1.11 keeps") << 1.11 << false;
    QTest::newRow("1.2 keeps") << 1.2 << false;
    QTest::newRow("narrower shrinks") << 0.5 << true;
}

void tst_guifunctions::widthScaling()
{
    QFETCH(qreal, ratio);
    QFETCH(bool, changes);
    const QString text = QStringLiteral("Температура");
    // The width depends on the text's own width, so a first label is needed just to measure it.
    // The height of 1000 keeps the height from limiting the result.
    QScopedPointer<QLabel> probe(makeLabel(text, 100, 1000));
    const int width = qRound(textWidth(probe.data(), text) * ratio);
    QScopedPointer<QLabel> label(makeLabel(text, width, 1000));
    // Taken again from the rounded width, as the label does not have exactly the asked ratio, and
    // before adjustText(), which changes the font being measured. It is a float because the
    // expected size is compared closely and must carry the same rounding.
    const float r = float(width / textWidth(label.data(), text));
    adjustText(label.data(), 0);
    if (changes)
        QCOMPARE(label->font().pointSizeF(), qreal(r * 12.0));
    else
        QCOMPARE(label->font().pointSizeF(), 12.0);
}

void tst_guifunctions::heightOnlyShrinks()
{
    const QString text = QStringLiteral("12.5");
    QScopedPointer<QLabel> label(makeLabel(text, 10, 10));
    const qreal twice = 2 * textWidth(label.data(), text);
    // The width has room for 24 points but the height only for one line at 12, so the two limits
    // pull against each other.
    label->setGeometry(0, 0, int(twice), QFontMetricsF(label->font()).height());
    adjustText(label.data(), 0);
    // Doubled for the width, then cut back so that one line fits the height.
    QVERIFY(label->font().pointSizeF() < 24.0);
    // Allows one pixel of rounding in the line height.
    QVERIFY(QFontMetricsF(label->font()).height() <= label->height() + 1);

    QScopedPointer<QLabel> tall(makeLabel(text, 10, 500));
    // The width ratio of 1.1 asks for no change, and the spare height of 500 must not make the
    // font grow by itself.
    tall->setGeometry(0, 0, int(textWidth(tall.data(), text) * 1.1), 500);
    adjustText(tall.data(), 0);
    QCOMPARE(tall->font().pointSizeF(), 12.0);
}

void tst_guifunctions::emptyTextOnlyHeight()
{
    // Empty text has no width to scale by, so the 300 px must not enlarge the font. A height of 4
    // px still shrinks it, and 400 px leaves it at 12.
    QScopedPointer<QLabel> label(makeLabel(QString(), 300, 4));
    adjustText(label.data(), 0);
    QVERIFY(label->font().pointSizeF() < 12.0);
    QScopedPointer<QLabel> roomy(makeLabel(QString(), 300, 400));
    adjustText(roomy.data(), 0);
    QCOMPARE(roomy->font().pointSizeF(), 12.0);
}

void tst_guifunctions::referenceCells()
{
    QScopedPointer<QLabel> label(makeLabel(QString(), 10, 1000));
    // With a count of 8 the width is judged by eight of these characters instead of the empty
    // text. The label is twice as wide as they are, so 12 points grow to about 24, and the check
    // against 20 leaves room for rounding.
    const QString cells(8, QChar(0xD09C));
    label->setGeometry(0, 0, int(2 * textWidth(label.data(), cells)), 1000);
    adjustText(label.data(), 8);
    QVERIFY(label->font().pointSizeF() > 20.0);
}

void tst_guifunctions::pixelSizedFont()
{
    QScopedPointer<QLabel> label(new QLabel(QStringLiteral("value")));
    QFont f = label->font();
    // A font set in pixels reports a point size of -1, so scaling the point size would not work
    // here; the pixel size has to grow.
    f.setPixelSize(20);
    label->setFont(f);
    label->setGeometry(0, 0, 1000, 1000);
    adjustText(label.data(), 0);
    QVERIFY(label->font().pixelSize() > 20);
}

void tst_guifunctions::mainWindowLookup()
{
    QCOMPARE(getMainWindow(), nullptr);
    QWidget other;
    other.setObjectName(QStringLiteral("NotMain"));
    QCOMPARE(getMainWindow(), nullptr);
    QWidget main;
    main.setObjectName(QStringLiteral("MainWindow"));
    // The other window still exists, so the match must come from the object name and not from
    // being the first top-level widget.
    QCOMPARE(getMainWindow(), &main);
}

void tst_guifunctions::touchScrollBarUnderAnySheet_data()
{
    QTest::addColumn<QString>("above");
    QTest::newRow("no sheet") << QString();
    // The main window's bare ground, which every window below it inherits.
    QTest::newRow("main window") << QStringLiteral("background-color: rgb(255, 255, 255);");
    // The menu's page ground, a rule that matches the bar as well.
    QTest::newRow("menu pages") << QStringLiteral(
        "QWidget {background-color: rgb(238, 243, 250);}");
    // A form's own rule for the bar.
    QTest::newRow("form rule") << QStringLiteral("QScrollBar:vertical {width: 30px;}");
}

void tst_guifunctions::touchScrollBarUnderAnySheet()
{
    // 30 px, a grey groove rgb(179, 179, 179) and a dark handle
    // rgb(77, 77, 77) of at least 50 px, no arrow buttons at either end.
    QFETCH(QString, above);
    QWidget window;
    window.setStyleSheet(above);
    auto* layout = new QVBoxLayout(&window);
    auto* list = new QListWidget;
    // 200 lines in a window 400 px high make the proportional handle very short, so its minimum
    // length comes into play.
    for (int i = 0; i < 200; ++i)
        list->addItem(QStringLiteral("строка %1").arg(i));
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(list);
    window.resize(300, 400);
    setTouchScrollBars(&window);
    window.show();
    // The bar gets its final geometry only once the window is laid out and shown, and both the
    // width and the grabs depend on it.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QScrollBar* bar = list->verticalScrollBar();
    QCOMPARE(bar->width(), 30);
    const QImage top = bar->grab().toImage();
    const int x = bar->width() / 2;
    // Handle colour at 2 px means no arrow button above it, and at 48 px that the handle is at
    // least close to its 50 px minimum.
    QCOMPARE(top.pixelColor(x, 2), QColor(77, 77, 77));
    QCOMPARE(top.pixelColor(x, 48), QColor(77, 77, 77));
    QCOMPARE(top.pixelColor(x, bar->height() - 2), QColor(179, 179, 179));
    // Scrolled to the end the handle reaches the bar's lower end: no arrow
    // button below it.
    bar->setValue(bar->maximum());
    const QImage end = bar->grab().toImage();
    QCOMPARE(end.pixelColor(x, bar->height() - 2), QColor(77, 77, 77));
    QCOMPARE(end.pixelColor(x, 2), QColor(179, 179, 179));
}

void tst_guifunctions::stackAsTallAsItsPage()
{
    // A digital input's short page must not take the height of its tallest
    // one in the dialog's list.
    QStackedWidget stack;
    for (const int rows : { 2, 12 }) {
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        for (int r = 0; r < rows; ++r) {
            auto* row = new QLabel(QStringLiteral("ДЕМПФИРОВАНИЕ"));
            row->setFixedHeight(40);
            layout->addWidget(row);
        }
        // The first page added becomes the current one, so the stack starts on the short page.
        stack.addWidget(page);
    }
    fitStackToCurrentPage(&stack);
    const int shortPage = stack.widget(0)->sizeHint().height();
    const int tallPage = stack.widget(1)->sizeHint().height();
    // Makes sure the pages differ enough for the following checks to mean something: the rows
    // alone take 80 px against 480 px.
    QVERIFY(tallPage > 4 * shortPage);
    QCOMPARE(stack.sizeHint().height(), shortPage);
    QCOMPARE(stack.minimumSizeHint().height(), stack.widget(0)->minimumSizeHint().height());
    // fitStackToCurrentPage() is not called again, so the size hint must follow the page change by
    // itself, in both directions.
    stack.setCurrentIndex(1);
    QCOMPARE(stack.sizeHint().height(), tallPage);
    stack.setCurrentIndex(0);
    QCOMPARE(stack.sizeHint().height(), shortPage);
}

QTEST_MAIN(tst_guifunctions)
#include "tst_guifunctions.moc"
