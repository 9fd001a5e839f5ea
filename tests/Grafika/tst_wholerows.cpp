#include "Grafika/cWholeRows.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>

// A list's rows against its lower edge: the rows seen when it opens are
// whole, however tall the list and however many rows it holds.
class tst_wholerows : public QObject
{
    Q_OBJECT
private slots:
    void noRowCutAtTheEdge_data();
    void noRowCutAtTheEdge();
    void gridRowsOfCaptionAndField();
    void rowsBuiltAgainAndListResized();
    void spreadThatCannotHelpIsUndone();
};

namespace {

// A list as the menu's pages make them: rows in a vertical box with an
// expanding spacer under them, in an area that resizes its contents.
struct List
{
    QWidget page;
    QScrollArea* area = nullptr;
    QVBoxLayout* rows = nullptr;

    List(int height, int rowCount, int rowHeight, int spacing)
    {
        area = new QScrollArea(&page);
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        auto* contents = new QWidget;
        rows = new QVBoxLayout(contents);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(spacing);
        area->setWidget(contents);
        fill(rowCount, rowHeight);
        area->setGeometry(0, 0, 400, height);
        page.resize(400, height);
    }

    void fill(int count, int height)
    {
        QWidget* contents = area->widget();
        while (QLayoutItem* item = rows->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (int i = 0; i < count; ++i) {
            auto* row = new QPushButton(QStringLiteral("ВЫХОД %1").arg(i + 1), contents);
            row->setFixedHeight(height);
            rows->addWidget(row);
        }
        rows->addStretch();
    }
};

// Rows of the list that its visible edge cuts, as "top..bottom".
QStringList cutRows(QScrollArea* area)
{
    QStringList cut;
    const int edge = area->viewport()->height();
    for (QWidget* w :
        area->widget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        const QRect g = w->geometry();
        if (w->isVisible() && g.top() < edge && g.bottom() + 1 > edge)
            cut << QStringLiteral("%1..%2 at %3").arg(g.top()).arg(g.bottom() + 1).arg(edge);
    }
    return cut;
}

int wholeRows(QScrollArea* area)
{
    int whole = 0;
    const int edge = area->viewport()->height();
    for (QWidget* w : area->widget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        whole += w->isVisible() && w->geometry().bottom() < edge ? 1 : 0;
    return whole;
}

bool settled(QScrollArea* area)
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return area->isVisible();
}

} // namespace

void tst_wholerows::noRowCutAtTheEdge_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("rowHeight");
    QTest::addColumn<int>("spacing");
    QTest::addColumn<int>("whole");
    QTest::addColumn<bool>("spread");
    // The measured values' rows of 40 px with 8 between them in the
    // measured-values page's 559 px: eleven whole, the twelfth cut before.
    QTest::newRow("measured values") << 559 << 15 << 40 << 8 << 11 << true;
    QTest::newRow("twelfth row a pixel short") << 567 << 12 << 40 << 8 << 11 << true;
    QTest::newRow("edge in the gap") << 524 << 15 << 40 << 8 << 11 << false;
    QTest::newRow("edge on a row's end") << 520 << 15 << 40 << 8 << 11 << false;
    QTest::newRow("all rows fit") << 559 << 5 << 40 << 8 << 5 << false;
    QTest::newRow("menu entries of 70 px") << 547 << 10 << 70 << 8 << 7 << true;
    QTest::newRow("one whole row") << 100 << 4 << 70 << 8 << 1 << true;
    // Thirteen whole rows: 29 px of room do not divide over twelve gaps.
    QTest::newRow("room with a remainder") << 645 << 20 << 40 << 8 << 13 << true;
    // Rows edge to edge: 29 px over 13 gaps leave 3 that go above the first
    // row; under the last whole row the next would start 1 px inside.
    QTest::newRow("rows edge to edge, a remainder") << 589 << 20 << 40 << 0 << 14 << true;
    QTest::newRow("rows 2 px apart, a large remainder") << 875 << 24 << 40 << 2 << 20 << true;
}

void tst_wholerows::noRowCutAtTheEdge()
{
    QFETCH(int, height);
    QFETCH(int, rows);
    QFETCH(int, rowHeight);
    QFETCH(int, spacing);
    QFETCH(int, whole);
    QFETCH(bool, spread);
    List list(height, rows, rowHeight, spacing);
    cWholeRows::keep(list.area);
    list.page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list.page));
    QTRY_VERIFY2(settled(list.area) && cutRows(list.area).isEmpty(),
        qPrintable(cutRows(list.area).join(QLatin1String(", "))));
    QCOMPARE(wholeRows(list.area), whole);
    const cWholeRows* fit = cWholeRows::of(list.area);
    QVERIFY(fit);
    QCOMPARE(fit->addedSpacing() + fit->addedTop() > 0, spread);
    // The rows stay in order with their own heights; the list still scrolls
    // to its last row.
    if (rows > whole) {
        QScrollBar* bar = list.area->verticalScrollBar();
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
        auto* last = qobject_cast<QWidget*>(list.rows->itemAt(rows - 1)->widget());
        QVERIFY(last->mapTo(list.area->viewport(), QPoint(0, last->height())).y()
            <= list.area->viewport()->height());
    }
}

void tst_wholerows::gridRowsOfCaptionAndField()
{
    // Captions beside 40 px fields, one of the rows a heading across both
    // columns, as the steel settings dialog lays them out.
    QWidget page;
    auto* area = new QScrollArea(&page);
    area->setWidgetResizable(true);
    auto* contents = new QWidget;
    auto* grid = new QGridLayout(contents);
    grid->setVerticalSpacing(8);
    for (int r = 0; r < 20; ++r) {
        if (r == 5) {
            auto* heading = new QLabel(QStringLiteral("НАСТРОЙКИ ГРУППЫ ТЕХНОЛОГИИ"), contents);
            heading->setFixedHeight(30);
            grid->addWidget(heading, r, 0, 1, 2);
            continue;
        }
        grid->addWidget(new QLabel(QStringLiteral("ОБЩЕЕ ВРЕМЯ ИЗМЕРЕНИЯ, СЕК"), contents), r, 0);
        auto* field = new QPushButton(QStringLiteral("5.0"), contents);
        field->setFixedHeight(40);
        grid->addWidget(field, r, 1);
    }
    area->setWidget(contents);
    area->setGeometry(0, 0, 600, 503);
    page.resize(600, 503);
    cWholeRows::keep(area);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QTRY_VERIFY2(settled(area) && cutRows(area).isEmpty(),
        qPrintable(cutRows(area).join(QLatin1String(", "))));
    QVERIFY(cWholeRows::of(area)->addedSpacing() > 0);
}

void tst_wholerows::rowsBuiltAgainAndListResized()
{
    // The modelling page builds its rows each time it is entered; the list
    // is fitted to the rows it holds now, and to its new height.
    List list(559, 4, 40, 8);
    cWholeRows::keep(list.area);
    list.page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list.page));
    QTRY_VERIFY(settled(list.area));
    QCOMPARE(list.rows->spacing(), 8);

    list.fill(14, 59);
    QTRY_VERIFY2(settled(list.area) && cutRows(list.area).isEmpty() && wholeRows(list.area) == 8,
        qPrintable(cutRows(list.area).join(QLatin1String(", "))));

    list.area->resize(400, 300);
    QTRY_VERIFY2(settled(list.area) && cutRows(list.area).isEmpty() && wholeRows(list.area) == 4,
        qPrintable(cutRows(list.area).join(QLatin1String(", "))));

    // Back to a few rows: the design spacing again.
    list.fill(3, 59);
    QTRY_COMPARE(list.rows->spacing(), 8);
    QCOMPARE(list.rows->contentsMargins().top(), 0);
}

void tst_wholerows::spreadThatCannotHelpIsUndone()
{
    // Captions spanning two rows of 40 px fields, as one row: the spacing
    // between the two fields lies inside that row, so a spread moves the
    // rows below further than reckoned and cuts one all the same. The list
    // keeps its design spacing then.
    QWidget page;
    auto* area = new QScrollArea(&page);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    auto* contents = new QWidget;
    auto* grid = new QGridLayout(contents);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(8);
    for (int pair = 0; pair < 6; ++pair) {
        grid->addWidget(new QLabel(QStringLiteral("ДИАПАЗОН"), contents), 2 * pair, 0, 2, 1);
        for (int k = 0; k < 2; ++k) {
            auto* field = new QPushButton(QStringLiteral("0.0"), contents);
            field->setFixedHeight(40);
            grid->addWidget(field, 2 * pair + k, 1);
        }
    }
    grid->setRowStretch(12, 1);
    area->setWidget(contents);
    // Rows of 88 px, 96 apart: the edge at 338 cuts the fourth; spread
    // over the two gaps above it, the third would end at 425.
    area->setGeometry(0, 0, 400, 338);
    page.resize(400, 338);
    cWholeRows::keep(area);
    // A list beside it that the spread does make whole: once it is spread,
    // the fit of both has run.
    List beside(559, 15, 40, 8);
    cWholeRows::keep(beside.area);
    page.show();
    beside.page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(QTest::qWaitForWindowExposed(&beside.page));
    QTRY_VERIFY(settled(area) && cWholeRows::of(beside.area)->addedSpacing() > 0);
    QVERIFY(settled(area));
    QCOMPARE(cWholeRows::of(area)->addedSpacing(), 0);
    QCOMPARE(grid->verticalSpacing(), 8);
    QCOMPARE(grid->contentsMargins().top(), 0);
}

QTEST_MAIN(tst_wholerows)
#include "tst_wholerows.moc"
