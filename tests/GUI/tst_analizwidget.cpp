// The signal analysis page: statistics of the chosen channels' histories,
// "nan" for empty columns and for pickers that name no channel, the refresh.
#include "Channels/ChannelOptions.h"
#include "Channels/cMathChannel.h"
#include "Core/registry.h"
#include "GUI/analizWidget.h"
#include "Grafika/wButtonStyled.h"
#include "support/RegistryCleanup.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The name must be that of a label in the form, since the pointer that findChild returns is used
// unchecked.
QString text(QWidget* page, const QString& name)
{
    return page->findChild<QLabel*>(name)->text();
}

// Columns count from 1, as in the widgets' object names, while page.channel() counts from 0:
// picker 2 belongs to channel(1).
QComboBox* picker(QWidget* page, int column)
{
    return page->findChild<QComboBox*>(QStringLiteral("comboChannel%1").arg(column));
}

// Gives the texts in the order unit, maximum, minimum, average. The expected lists in the data
// tables must keep to the same order.
QStringList column(QWidget* page, int n)
{
    return { text(page, QStringLiteral("unitChannel%1").arg(n)),
        text(page, QStringLiteral("maxChannel%1").arg(n)),
        text(page, QStringLiteral("minChannel%1").arg(n)),
        text(page, QStringLiteral("avgChannel%1").arg(n)) };
}

// Calls the page's slot by name through the meta-object and runs it before returning, so a test
// sees the new texts at once and need not wait for the timer.
void refresh(analizWidget& page)
{
    QMetaObject::invokeMethod(&page, "update", Qt::DirectConnection);
}

// Each value is put into currentValue first and then uploaded, so one call adds one sample per
// value. It is a template because inputs and computed channels are filled in the same way.
template <typename T> void fillHistory(T* channel, const QList<double>& values)
{
    for (double v : values) {
        channel->currentValue = v;
        channel->uploadAtBuffers();
    }
}

} // namespace

class tst_analizwidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startsEmpty();
    void statistics_data();
    void statistics();
    void pickersWithoutChannel_data();
    void pickersWithoutChannel();
    void deletedChannel();
    void backStopsRefresh();
};

// Only input 1 gets samples: maximum 6, minimum 1, average (1 + 2 + 6) / 3 = 3. Inputs 2 and 3 are
// enabled but stay without history, which the "empty history" row needs.
void tst_analizwidget::init()
{
    cRankedLocker lock(&mListAnalogIn);
    for (int i = 0; i < 3; ++i) {
        auto* input = new ChannelOptions();
        input->enabled = true;
        input->setNumber(i + 1);
        input->setUnits(QStringLiteral("mA"));
        listAnalogIn.append(input);
    }
    fillHistory(listAnalogIn.at(0), { 1, 2, 6 });
    systemOptions.TypeModbusRTU = 0;
}

// The list of computed channels is emptied right after its objects are deleted, so the next test
// does not find dangling pointers in it.
void tst_analizwidget::cleanup()
{
    qDeleteAll(listMath);
    listMath.clear();
    deleteRegistryObjects();
}

void tst_analizwidget::startsEmpty()
{
    analizWidget page;
    QCOMPARE(page.objectName(), QStringLiteral("analizWidget"));
    for (int n = 1; n <= 4; ++n) {
        QComboBox* combo = picker(&page, n);
        QCOMPARE(combo->currentIndex(), 0);
        QCOMPARE(combo->currentText(), QStringLiteral("НЕ ВЫБРАН"));
        // The columns are written as the page opens, not the form's sample
        // texts until the first refresh a second later.
        QCOMPARE(text(&page, QStringLiteral("maxChannel%1").arg(n)), QStringLiteral("nan"));
    }
    // The maximum is checked at once, but the whole column, unit label included, is polled for up
    // to 5 s, so that the page's own timer can do its first refresh.
    QTRY_COMPARE_WITH_TIMEOUT(column(&page, 4),
        (QStringList {
            QString(), QStringLiteral("nan"), QStringLiteral("nan"), QStringLiteral("nan") }),
        5000);
    for (int n = 1; n <= 3; ++n)
        QCOMPARE(column(&page, n), column(&page, 4));
}

// The item is the row in the picker: 0 is no channel, 1 the first analog input, 91 the first
// computed channel. The average of -2.25, -0.5 and -1.375 is -1.375, shown with two decimals as
// -1.38.
void tst_analizwidget::statistics_data()
{
    QTest::addColumn<int>("columnNumber");
    QTest::addColumn<int>("item");
    QTest::addColumn<QStringList>("shown");
    const QStringList input1 = { "mA", "6.00", "1.00", "3.00" };
    QTest::newRow("input 1 in column 1") << 1 << 1 << input1;
    QTest::newRow("input 1 in column 4") << 4 << 1 << input1;
    // An enabled channel without a sample yet.
    QTest::newRow("empty history") << 2 << 2 << QStringList { "mA", "nan", "nan", "nan" };
    QTest::newRow("computed channel 1")
        << 3 << 91 << QStringList { "V", "-0.50", "-2.25", "-1.38" };
}

void tst_analizwidget::statistics()
{
    QFETCH(int, columnNumber);
    QFETCH(int, item);
    QFETCH(QStringList, shown);
    auto* math = new cMathChannel();
    math->enabled = true;
    math->setUnits(QStringLiteral("V"));
    fillHistory(math, { -2.25, -0.5, -1.375 });
    // From here the channel belongs to listMath, and cleanup() deletes it.
    listMath.append(math);

    analizWidget page;
    picker(&page, columnNumber)->setCurrentIndex(item);
    refresh(page);
    QCOMPARE(column(&page, columnNumber), shown);
    // Back to "НЕ ВЫБРАН": empty at the next refresh.
    picker(&page, columnNumber)->setCurrentIndex(0);
    refresh(page);
    QCOMPARE(column(&page, columnNumber),
        (QStringList {
            QString(), QStringLiteral("nan"), QStringLiteral("nan"), QStringLiteral("nan") }));
}

void tst_analizwidget::pickersWithoutChannel_data()
{
    QTest::addColumn<int>("item");
    QTest::newRow("analog placeholder") << 4; // only three inputs exist
    QTest::newRow("discrete placeholder") << 25;
    QTest::newRow("output placeholder") << 61;
    QTest::newRow("modbus off the RS-485 role") << 85;
    QTest::newRow("computed placeholder") << 92;
}

void tst_analizwidget::pickersWithoutChannel()
{
    QFETCH(int, item);
    analizWidget page;
    QComboBox* combo = picker(&page, 2);
    QCOMPARE(combo->itemText(item), QStringLiteral("ОТСУТСТВУЕТ"));
    combo->setCurrentIndex(item);
    // An item without a channel must give null here, not just empty labels.
    QVERIFY(!page.channel(1));
    refresh(page);
    QCOMPARE(column(&page, 2),
        (QStringList {
            QString(), QStringLiteral("nan"), QStringLiteral("nan"), QStringLiteral("nan") }));
}

void tst_analizwidget::deletedChannel()
{
    auto* math = new cMathChannel();
    math->enabled = true;
    fillHistory(math, { 4 });
    listMath.append(math);
    analizWidget page;
    picker(&page, 1)->setCurrentIndex(91);
    refresh(page);
    QCOMPARE(text(&page, QStringLiteral("maxChannel1")), QStringLiteral("4.00"));
    // The PC link deletes the computed channel while the page is open.
    listMath.clear();
    delete math;
    refresh(page);
    QCOMPARE(text(&page, QStringLiteral("maxChannel1")), QStringLiteral("nan"));
}

void tst_analizwidget::backStopsRefresh()
{
    analizWidget page;
    QVERIFY(page.isRefreshing());
    QSignalSpy back(&page, SIGNAL(back()));
    bool stoppedFirst = false;
    // The lambda runs inside the emission of back(), so it records whether the refresh had already
    // stopped at that moment. A check after the click could not tell the order.
    connect(&page, &analizWidget::back, this, [&] { stoppedFirst = !page.isRefreshing(); });
    QTest::mouseClick(page.findChild<wButtonStyled*>(QStringLiteral("backButton")), Qt::LeftButton);
    QCOMPARE(back.count(), 1);
    QVERIFY(stoppedFirst);
}

QTEST_MAIN(tst_analizwidget)
#include "tst_analizwidget.moc"
