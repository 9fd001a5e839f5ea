// The daily counters page against counter day files made with the archive
// codec: rows and columns, today's file through a private copy, a missing or
// truncated file, the header margin beside the scroll bar.
#include "Archive/cArchiveCodec.h"
#include "Drivers/cClock.h"
#include "GUI/CountersValueWidget.h"
#include "Grafika/wButtonStyled.h"
#include "support/Pixels.h"
#include "support/TempRoot.h"

#include <QDateEdit>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

namespace {

const QDateTime today(QDate(2024, 3, 5), QTime(14, 30));

QByteArray dayFile(int rows, int firstChannel = 1)
{
    QByteArray bytes;
    for (int i = 0; i < rows; ++i) {
        bytes += cArchiveCodec::counterRow(
            cArchiveCodec::counterRowTexts(today.addSecs(-60 * (rows - i)), firstChannel + i,
                QStringLiteral("Счётчик %1").arg(i), 1.5 * i, 100.25 + i, QStringLiteral("м3")));
    }
    return bytes;
}

QString counters(const TempRoot& root)
{
    return root.file(QStringLiteral("archive/counters"));
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// The page shown, and the labels of its table in their order.
QList<QLabel*> shownCells(CountersValueWidget& page)
{
    page.show();
    if (!QTest::qWaitForWindowExposed(&page))
        return {};
    auto* table = page.findChild<QWidget*>(QStringLiteral("scrollAreaWidgetContents"));
    return table->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace

class tst_countersvaluewidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void todayAtOnceThroughCopy();
    void columnsAndLook();
    void longValuesWhole_data();
    void longValuesWhole();
    void textsClearOfTheirCells();
    void otherDayAndMissingFile();
    void truncatedFile_data();
    void truncatedFile();
    void manyRowsMoveTheHeader();
    void staleCopyIsNotRead();
    void backOnlyEmits();

private:
    std::unique_ptr<TempRoot> root;
    std::unique_ptr<cManualClock> clock;
};

void tst_countersvaluewidget::init()
{
    root = std::make_unique<TempRoot>();
    clock = std::make_unique<cManualClock>(today);
    cClock::setInstance(clock.get());
}

void tst_countersvaluewidget::cleanup()
{
    cClock::setInstance(nullptr);
    clock.reset();
    root.reset();
}

void tst_countersvaluewidget::todayAtOnceThroughCopy()
{
    QVERIFY(root->write(QStringLiteral("archive/counters/2024_03_05.dat"), dayFile(3)));
    CountersValueWidget page;
    QCOMPARE(page.objectName(), QStringLiteral("CountersValueWidget"));
    QCOMPARE(page.date(), today.date());
    QCOMPARE(page.findChild<QDateEdit*>(QStringLiteral("dateEdit"))->text(),
        QStringLiteral("05.03.2024"));
    const QList<QStringList> rows = page.rowTexts();
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0),
        (QStringList { "2024_03_05-14_27", "Счётчик 0", "0.000000", "100.250000", "м3" }));
    // The copy is gone, the day file is untouched.
    QCOMPARE(filesIn(counters(*root)), QStringList { "2024_03_05.dat" });
    QCOMPARE(root->read(QStringLiteral("archive/counters/2024_03_05.dat")), dayFile(3));
}

void tst_countersvaluewidget::columnsAndLook()
{
    QVERIFY(root->write(QStringLiteral("archive/counters/2024_03_05.dat"), dayFile(1, 17)));
    CountersValueWidget page;
    auto* table = page.findChild<QWidget*>(QStringLiteral("scrollAreaWidgetContents"));
    const QList<QLabel*> cells
        = table->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(cells.size(), 5);
    QStringList texts;
    for (const QLabel* cell : cells) {
        texts << cell->text();
        QVERIFY(cell->minimumHeight() >= 40);
        QCOMPARE(cell->font().family(), QStringLiteral("Open Sans"));
        // "100.250000" is too wide for the 92 px inside its cell at 14 pt.
        if (cell->text() != QLatin1String("100.250000"))
            QCOMPARE(cell->font().pointSize(), 14);
        QCOMPARE(cell->styleSheet(),
            QStringLiteral("QLabel {background-color:rgb(13,163,140); color: white;}"
                           "QLabel:disabled {background-color:rgb(43,62,76); color: white;}"));
    }
    // The channel number 17 is read but never shown.
    QVERIFY(!texts.contains(QStringLiteral("17")));
    QCOMPARE(cells.at(0)->maximumWidth(), 170);
    QCOMPARE(cells.at(2)->maximumWidth(), 100);
    QVERIFY(cells.at(0)->isEnabled() && cells.at(1)->isEnabled() && cells.at(4)->isEnabled());
    QVERIFY(!cells.at(2)->isEnabled() && !cells.at(3)->isEnabled());
}

void tst_countersvaluewidget::longValuesWhole_data()
{
    QTest::addColumn<double>("day");
    QTest::addColumn<double>("total");
    QTest::newRow("fits at 14 pt") << 1.5 << 10.25;
    QTest::newRow("hundreds") << 118.25 << 1118.25;
    QTest::newRow("a million, negative") << -2236.5 << 1234567.75;
}

void tst_countersvaluewidget::longValuesWhole()
{
    // The value columns are 100 px whatever the value: the whole number
    // shows within them, 4 px clear of either edge (92 px), in a smaller
    // font where 14 pt would cut it (a total of millions at about 8.5 pt).
    QFETCH(double, day);
    QFETCH(double, total);
    QVERIFY(root->write(QStringLiteral("archive/counters/2024_03_05.dat"),
        cArchiveCodec::counterRow(cArchiveCodec::counterRowTexts(
            today.addSecs(-60), 1, QStringLiteral("Счётчик"), day, total, QStringLiteral("м3")))));
    CountersValueWidget page;
    const QList<QLabel*> cells = shownCells(page);
    QCOMPARE(cells.size(), 5);
    const QFont at14(QStringLiteral("Open Sans"), 14);
    for (int column : { 2, 3 }) {
        const QLabel* cell = cells.at(column);
        QCOMPARE(cell->width(), 100);
        const int need = QFontMetrics(cell->font()).horizontalAdvance(cell->text());
        QVERIFY2(need <= 92, qPrintable(cell->text() + QStringLiteral(" %1 px").arg(need)));
        if (QFontMetrics(at14).horizontalAdvance(cell->text()) <= 92)
            QCOMPARE(cell->font().pointSize(), 14);
        else
            QVERIFY(cell->font().pointSizeF() >= 8);
    }
    QCOMPARE(cells.at(1)->font().pointSize(), 14);
}

// Every cell's text stands at least 4 px inside its cell on either side (it
// began 1 px from the left edge), the long values' too.
void tst_countersvaluewidget::textsClearOfTheirCells()
{
    QVERIFY(root->write(QStringLiteral("archive/counters/2024_03_05.dat"),
        cArchiveCodec::counterRow(cArchiveCodec::counterRowTexts(today.addSecs(-60), 1,
            QStringLiteral("Счётчик 1"), 118.25, 1118.25, QStringLiteral("м3")))));
    CountersValueWidget page;
    const QList<QLabel*> cells = shownCells(page);
    QCOMPARE(cells.size(), 5);
    QStringList crowded;
    for (QLabel* cell : cells) {
        const Pixels::Ink ink = Pixels::ink(cell);
        const QRect box = Pixels::inWindow(cell);
        QVERIFY(ink.left >= 0);
        const int left = ink.left - box.left(), right = box.right() - ink.right;
        if (left < 4 || right < 4)
            crowded << QStringLiteral("%1 %2|%3").arg(cell->text()).arg(left).arg(right);
    }
    QVERIFY2(crowded.isEmpty(), qPrintable(crowded.join(QLatin1String(", "))));
}

void tst_countersvaluewidget::otherDayAndMissingFile()
{
    QVERIFY(root->write(QStringLiteral("archive/counters/2024_03_05.dat"), dayFile(2)));
    QVERIFY(root->write(QStringLiteral("archive/counters/2024_03_01.dat"), dayFile(4)));
    CountersValueWidget page;
    QCOMPARE(page.rowTexts().size(), 2);
    // Changing the date alone does not update.
    page.setDate(QDate(2024, 3, 1));
    QCOMPARE(page.rowTexts().size(), 2);
    QTest::mouseClick(
        page.findChild<wButtonStyled*>(QStringLiteral("updateButton")), Qt::LeftButton);
    QCOMPARE(page.rowTexts().size(), 4);
    // A past day is read in place: no copy is made.
    QCOMPARE(filesIn(counters(*root)), (QStringList { "2024_03_01.dat", "2024_03_05.dat" }));
    // A day without a file empties the table.
    page.setDate(QDate(2024, 2, 29));
    QTest::mouseClick(
        page.findChild<wButtonStyled*>(QStringLiteral("updateButton")), Qt::LeftButton);
    QVERIFY(page.rowTexts().isEmpty());
}

void tst_countersvaluewidget::truncatedFile_data()
{
    QTest::addColumn<int>("cut");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QStringList>("last");
    const QByteArray whole = dayFile(2);
    const int first = dayFile(1).size();
    // Cut inside the unit of the second record: its first five texts stand.
    QTest::newRow("inside the last text")
        << whole.size() - 3 << 2
        << QStringList { "2024_03_05-14_29", "Счётчик 1", "1.500000", "101.250000", "" };
    // Cut inside its name: time stands, the rest is empty.
    QTest::newRow("inside the name") << first + 4 + 32 + 4 + 2 + 4 + 3 << 2
                                     << QStringList { "2024_03_05-14_29", "", "", "", "" };
    QTest::newRow("only whole records")
        << first << 1
        << QStringList { "2024_03_05-14_28", "Счётчик 0", "0.000000", "100.250000", "м3" };
    QTest::newRow("empty file") << 0 << 0 << QStringList();
    QTest::newRow("three stray bytes") << 3 << 1 << QStringList { "", "", "", "", "" };
}

void tst_countersvaluewidget::truncatedFile()
{
    QFETCH(int, cut);
    QFETCH(int, rows);
    QFETCH(QStringList, last);
    QVERIFY(root->write(QStringLiteral("archive/counters/2024_03_04.dat"), dayFile(2).left(cut)));
    CountersValueWidget page;
    page.setDate(QDate(2024, 3, 4));
    page.updateValues();
    const QList<QStringList> shown = page.rowTexts();
    QCOMPARE(shown.size(), rows);
    if (rows > 0)
        QCOMPARE(shown.last(), last);
}

void tst_countersvaluewidget::manyRowsMoveTheHeader()
{
    QVERIFY(root->write(QStringLiteral("archive/counters/2024_03_05.dat"), dayFile(12)));
    CountersValueWidget page;
    page.show();
    QCOMPARE(page.rowTexts().size(), 12);
    auto* header = page.findChild<QHBoxLayout*>(QStringLiteral("horizontalLayout"));
    QCOMPARE(header->contentsMargins(), QMargins(0, 0, 40, 0));
    auto* area = page.findChild<QScrollArea*>(QStringLiteral("scrollArea"));
    QTRY_VERIFY(area->verticalScrollBar()->isVisible());
    // Fewer rows later: the margin stays.
    page.setDate(QDate(2024, 3, 1));
    page.updateValues();
    QCOMPARE(header->contentsMargins(), QMargins(0, 0, 40, 0));
}

void tst_countersvaluewidget::staleCopyIsNotRead()
{
    // A copy left behind (power cut while the page read it) must not stand
    // in for today's file.
    QVERIFY(root->write(QStringLiteral("archive/counters/2024_03_05.dat1"), dayFile(7)));
    QVERIFY(root->write(QStringLiteral("archive/counters/2024_03_05.dat"), dayFile(2)));
    CountersValueWidget page;
    QCOMPARE(page.rowTexts().size(), 2);
    QCOMPARE(filesIn(counters(*root)), QStringList { "2024_03_05.dat" });

    // Today's file missing: nothing to read, nothing left over.
    QVERIFY(QFile::remove(counters(*root) + QStringLiteral("/2024_03_05.dat")));
    page.updateValues();
    QVERIFY(page.rowTexts().isEmpty());
    QVERIFY(filesIn(counters(*root)).isEmpty());
}

void tst_countersvaluewidget::backOnlyEmits()
{
    QVERIFY(root->write(QStringLiteral("archive/counters/2024_03_05.dat"), dayFile(2)));
    CountersValueWidget page;
    QSignalSpy back(&page, SIGNAL(back()));
    QTest::mouseClick(page.findChild<wButtonStyled*>(QStringLiteral("backButton")), Qt::LeftButton);
    QCOMPARE(back.count(), 1);
    QCOMPARE(page.rowTexts().size(), 2);
}

QTEST_MAIN(tst_countersvaluewidget)
#include "tst_countersvaluewidget.moc"
