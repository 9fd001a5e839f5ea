// The date fields' calendars of the panel, opened from their pages: the
// factory page's assembly date, the counters page's date and the print
// settings' start on the recorder. Each has month steps and days a finger can
// hit, and all three have one look: one ground wherever it shows, the
// month's own days dark and its neighbours' grey.
#include "Drivers/cClock.h"
#include "GUI/CountersValueWidget.h"
#include "GUI/factorySetWidget.h"
#include "PrintArchive/Models/settingsArchive.h"
#include "PrintArchive/archiveSettingsDialog.h"
#include "support/AccessRegistry.h"
#include "support/TempRoot.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

using Make = std::function<QWidget*()>;

// The darkest ink inside a rectangle of the picture, as a grey level.
int darkest(const QImage& image, const QRect& rect)
{
    int level = 255;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            level = qMin(level, qGray(image.pixel(x, y)));
    return level;
}

QString rgbText(QRgb c)
{
    return QStringLiteral("rgb(%1, %2, %3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

} // namespace

Q_DECLARE_METATYPE(Make)

class tst_calendars : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void panelLook_data();
    void panelLook();

private:
    std::unique_ptr<TempRoot> m_root;
    std::unique_ptr<cManualClock> m_clock;
    std::unique_ptr<settingsArchive> m_record;
};

void tst_calendars::init()
{
    m_root = std::make_unique<TempRoot>();
    m_clock = std::make_unique<cManualClock>(QDateTime(QDate(2026, 7, 15), QTime(10, 0)));
    cClock::setInstance(m_clock.get());
    testAccess()->addPasswords({});
    m_record = std::make_unique<settingsArchive>();
    archiveSettings = m_record.get();
}

void tst_calendars::cleanup()
{
    archiveSettings = nullptr;
    m_record.reset();
    cClock::setInstance(nullptr);
    m_clock.reset();
    m_root.reset();
}

void tst_calendars::panelLook_data()
{
    QTest::addColumn<Make>("make");
    QTest::addColumn<QString>("field");
    QTest::newRow("factory page") << Make([] { return new factorySetWidget; })
                                  << QStringLiteral("assemblyDate");
    QTest::newRow("counters page")
        << Make([] { return new CountersValueWidget; }) << QStringLiteral("dateEdit");
    QTest::newRow("print settings") << Make([]() -> QWidget* {
        auto* dialog = new archiveSettingsDialog;
        dialog->fitPanel();
        return dialog;
    }) << QStringLiteral("dateStart");
}

void tst_calendars::panelLook()
{
    QFETCH(Make, make);
    QFETCH(QString, field);
    std::unique_ptr<QWidget> page(make());
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    auto* date = page->findChild<QDateEdit*>(field);
    QVERIFY(date && date->calendarPopup());
    QCalendarWidget* calendar = date->calendarWidget();
    // July 2026 begins on a Wednesday: its first week shows 29 and 30 June.
    calendar->setCurrentPage(2026, 7);
    calendar->setSelectedDate(QDate(2026, 7, 15));
    QWidget* popup = calendar->window();
    popup->show();
    QVERIFY(QTest::qWaitForWindowExposed(popup));
    QCoreApplication::processEvents();

    // Month steps and days of at least 40 px.
    for (const char* name : { "qt_calendar_prevmonth", "qt_calendar_nextmonth" }) {
        auto* step = calendar->findChild<QToolButton*>(QLatin1String(name));
        QVERIFY2(step && step->isVisible(), name);
        QVERIFY2(step->width() >= 40 && step->height() >= 40,
            qPrintable(
                QStringLiteral("%1 %2x%3").arg(name).arg(step->width()).arg(step->height())));
    }
    auto* days = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    QVERIFY(days);
    const int rows = days->model()->rowCount();
    const int columns = days->model()->columnCount();
    QCOMPARE(columns, 7); // no week numbers
    const QSize cell(days->viewport()->width() / columns, days->viewport()->height() / rows);
    QVERIFY2(cell.width() >= 40 && cell.height() >= 40,
        qPrintable(QStringLiteral("day %1x%2").arg(cell.width()).arg(cell.height())));

    const QImage picture = calendar->grab().toImage();
    const auto inCalendar = [&](QWidget* w, const QRect& r) {
        return QRect(w->mapTo(calendar, r.topLeft()), r.size());
    };
    // One ground: the bar of the steps beside them and the days' table.
    QWidget* bar = calendar->findChild<QWidget*>(QStringLiteral("qt_calendar_navigationbar"));
    QVERIFY(bar);
    auto* previous = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_prevmonth"));
    const QPoint besideStep
        = inCalendar(bar, QRect(previous->geometry().right() + 3, 2, 1, 1)).topLeft();
    const QRect firstWeek = days->visualRect(days->model()->index(1, 0));
    const QPoint cellCorner = inCalendar(days->viewport(), firstWeek).topLeft() + QPoint(2, 2);
    for (const QPoint& at : { besideStep, cellCorner })
        QVERIFY2(picture.pixel(at) == qRgb(230, 230, 230),
            qPrintable(QStringLiteral("%1 at %2,%3")
                           .arg(rgbText(picture.pixel(at)))
                           .arg(at.x())
                           .arg(at.y())));

    // 29 June drawn grey, 1 July (the third column) dark.
    const auto ink = [&](int row, int column) {
        const QRect r = days->visualRect(days->model()->index(row, column));
        return darkest(picture, inCalendar(days->viewport(), r.adjusted(2, 2, -2, -2)));
    };
    const int neighbour = ink(1, 0);
    const int own = ink(1, 2);
    QVERIFY2(own < 60, qPrintable(QString::number(own)));
    QVERIFY2(neighbour > 120, qPrintable(QString::number(neighbour)));
    popup->close();
}

QTEST_MAIN(tst_calendars)
#include "tst_calendars.moc"
